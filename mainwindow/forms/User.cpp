/*
 * Shows one subscriber's card as a modal dialog with a drawn toolbar, eight tabs and a close bar,
 * all fed by the single-row query QUserdb. ShowUserCard sets UserIndex and runs exec. The show
 * handler reopens QUserdb, whose BeforeOpen builds its SQL from UserIndex, then points the shared
 * detail datasets held in Data at QUserdb and binds them to the tab grids. The notes and history
 * queries are bound and opened only when their tab is first chosen. On hide every binding is
 * released, the card's own queries are closed and UserIndex returns to 0, so the same reused
 * instance starts clean next time. The global FormUser and CardDeviceSortColumn, and the datasets
 * in Data, are state shared with the rest of the program.
 */
#include "mainwindow/forms/User.h"

#include "billing/forms/BillingHooks.h"
#include "billing/forms/OplatyDodaj.h"
#include "core/Columns.h"
#include "core/DrukarkaOperatora.h"
#include "core/OperatorCallbacks.h"
#include "mainwindow/forms/Glowny.h"

#include "core/ActivityLog.h"
#include "core/DataModule.h"
#include "core/DbIni.h"
#include "core/DedicatedSession.h"
#include "core/Funkcje.h"
#include "core/Funkcje2.h"
#include "core/Korespondencja.h"
#include "core/MessageBox.h"
#include "core/Operatorzy.h"
#include "core/Query.h"
#include "core/Session.h"
#include "core/TauronBsaIndex.h"
#include "core/forms/DefinicjeGrid.h"
#include "core/forms/GripPanel.h"
#include "core/forms/SpeedButtonEx.h"
#include "core/forms/ThemedLabel.h"
#include "core/forms/ThemedPanel.h"
#include "core/forms/ThemedSeparator.h"
#include "core/forms/UkladySiatek.h"
#include "mainwindow/UserRules.h"
#include "mainwindow/forms/Korespondencja.h"
#include "mainwindow/forms/MainWindowHooks.h"
#include "mainwindow/forms/TauronBsa.h"
#include "mainwindow/forms/UserCardUrzadzenia.h"
#include "mainwindow/forms/UserCardWplaty.h"
#include "mainwindow/forms/UserDanePodstawowe.h"
#include "mainwindow/forms/UserKartaZleceniaUmowy.h"
#include "network/forms/EdycjaDanychTerytWezly.h"
#include "output/ReportForm.h"
#include "platform/ProgramyZewnetrzne.h"
#include "printouts/DrukKartaUzytkownika.h"
#include "printouts/DrukListaNaleznosciUsera.h"
#include "printouts/forms/PismoDoUzytkownikow.h"

#include <QApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

// Global device-grid sort column shared by every card instance. LoadLayout sets it, SaveLayout
// stores it, and bindSharedDetails passes it to DBGrid1's sort mark.
int CardDeviceSortColumn = 0;
// The one card instance. ShowUserCard creates it on first use and reuses it afterwards; the
// destructor resets it only when it still points at the instance being destroyed.
TFormUser* FormUser = nullptr;

namespace {

// Subscriber key column. It is used to read the main grid's current subscriber and as the key
// passed to RefreshQuery for QUserdb.
const QString kKey = col::U_INDEX;

// Chooses which picture toolIcon paints. Print and Pdf share one printer drawing, and Pdf adds a
// badge on top of it.
enum class TIcon
{
    Refresh,
    Sms,
    Print,
    Pdf,
    Menu
};

// Toolbar pictures, drawn rather than shipped.
QIcon toolIcon(TIcon kind)
{
    // Every shape below uses pixel coordinates inside this 20x20 transparent pixmap, which matches
    // the 20x20 icon size that iconButton sets.
    QPixmap pm(20, 20);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(0x33, 0x4A, 0x68);
    switch (kind) {
    case TIcon::Refresh: {
        p.setPen(QPen(QColor(0x2E, 0x7D, 0x32), 2.2));
        // Qt arc angles are given in sixteenths of a degree. The arc starts at 40° and runs 280°
        // counterclockwise to 320°, which leaves an 80° gap on the right. The arrowhead triangle
        // is drawn next to the arc's start at the upper right.
        p.drawArc(QRectF(4, 4, 12, 12), 40 * 16, 280 * 16);
        p.setBrush(QColor(0x2E, 0x7D, 0x32));
        p.setPen(Qt::NoPen);
        p.drawPolygon(QPolygonF({QPointF(12, 2), QPointF(17.5, 5.5), QPointF(12, 9)}));
        break;
    }
    case TIcon::Sms:
        p.setBrush(QColor(0x1E, 0x88, 0xE5));
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(QRectF(2, 3, 16, 11), 3, 3);
        p.drawPolygon(QPolygonF({QPointF(5, 13), QPointF(5, 18), QPointF(10, 13)}));
        p.setBrush(Qt::white);
        // Three dots of radius 1.3, centred at x = 6, 10 and 14 on the bubble's middle line y =
        // 8.5.
        for (int i = 0; i < 3; ++i)
            p.drawEllipse(QPointF(6 + i * 4, 8.5), 1.3, 1.3);
        break;
    case TIcon::Print:
    case TIcon::Pdf:
        p.setPen(QPen(ink, 1.2));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(5.5, 2.5, 9, 6));
        p.setBrush(QColor(0x90, 0xA4, 0xAE));
        p.drawRoundedRect(QRectF(2.5, 7.5, 15, 7), 1.5, 1.5);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(5.5, 12.5, 9, 5));
        // The Pdf variant keeps the printer and lays an 11x8 red badge over its lower right
        // corner, with "PDF" centred in a 6-pixel bold font.
        if (kind == TIcon::Pdf) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0xC6, 0x28, 0x28));
            p.drawRoundedRect(QRectF(9, 10, 11, 8), 1.5, 1.5);
            p.setPen(Qt::white);
            QFont f = p.font();
            f.setPixelSize(6);
            f.setBold(true);
            p.setFont(f);
            p.drawText(QRectF(9, 10, 11, 8), Qt::AlignCenter, QStringLiteral("PDF"));
        }
        break;
    case TIcon::Menu:
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        // Three bars 2.4 pixels high at y = 4, 9 and 14, which is a 5-pixel pitch.
        for (int i = 0; i < 3; ++i)
            p.drawRoundedRect(QRectF(3, 4 + i * 5, 14, 2.4), 1, 1);
        break;
    }
    return QIcon(pm);
}

// Flat button with its text beside the icon. An empty hint falls back to the caption, and every
// caller in this file passes an empty hint.
TSpeedButtonEx* toolButton(const QString& name, const QString& caption, const QString& hint, QWidget* parent)
{
    auto* b = new TSpeedButtonEx(caption, parent);
    b->setObjectName(name);
    b->SetFlat(true);
    b->SetHint(hint.isEmpty() ? caption : hint);
    b->setMinimumHeight(28);
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    return b;
}

// Icon-only flat button with a fixed 30x28 size. With no caption, the hint is its only label.
TSpeedButtonEx* iconButton(const QString& name, TIcon icon, const QString& hint, QWidget* parent)
{
    auto* b = new TSpeedButtonEx(parent);
    b->setObjectName(name);
    b->SetFlat(true);
    b->setIcon(toolIcon(icon));
    b->setIconSize(QSize(20, 20));
    b->setToolButtonStyle(Qt::ToolButtonIconOnly);
    b->SetHint(hint);
    b->setFixedSize(30, 28);
    return b;
}

// Takes its standard icon from the parent's style, so parent must not be null.
QToolButton* navButton(QStyle::StandardPixmap pixmap, const QString& hint, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setIcon(parent->style()->standardIcon(pixmap));
    b->setToolTip(hint);
    b->setAutoRaise(true);
    b->setFixedSize(26, 26);
    return b;
}

} // namespace

// ---------------------------------------------------------------- TFormUser

TFormUser::TFormUser(QWidget* parent) : TFormEx(parent)
{
    setObjectName(QStringLiteral("FormUser"));
    setWindowTitle(QStringLiteral("Karta użytkownika"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowMinMaxButtonsHint);
    // Qt's own size grip is turned off; buildUi places a TFrameSizeGrip on the bottom panel
    // instead.
    setSizeGripEnabled(false);

    // QUserdb holds the card's one subscriber row. Its SQL is rebuilt from UserIndex on every
    // open, so a new UserIndex takes effect only at the next Close/Open, which onShow performs.
    QUserdb = std::make_unique<TQuery>();
    // If the main grid is closed or empty, UserIndex stays 0 and UserCardSql receives 0.
    QUserdb->BeforeOpen = [this](TQuery& q) {
        // Opened without a subscriber: the main grid's current one.
        if (UserIndex == 0 && Data && Data->QUserdb && Data->QUserdb->Active() && !Data->QUserdb->IsEmpty())
            UserIndex = Data->QUserdb->FieldByName(kKey)->AsInteger();
        q.SetSQL(UserCardSql(UserIndex));
    };
    // After each open, the query is passed to the basic-data page so it can show the subscriber's
    // services.
    QUserdb->AfterOpen = [this](TQuery& q) { DanePodstawowe->ShowServices(&q); };
    // Reset, cursor moves and row edits all lead to onDataChanged, so the header name, the Zmienna
    // labels and the schedule label follow every change of QUserdb.
    connect(QUserdb.get(), &TQuery::DataReset, this, [this] { onDataChanged(); });
    connect(QUserdb.get(), &TQuery::CurrentChanged, this, [this](int) { onDataChanged(); });
    connect(QUserdb.get(), &TQuery::RowChanged, this, [this](int) { onDataChanged(); });

    // Notes of the subscriber in the :U_INDEX parameter, newest date first. Ties on the same date
    // are ordered by UU_INDEX descending, so the latest note added stays on top.
    QUserUwagi = std::make_unique<TQuery>();
    QUserUwagi->SetSQL(QStringLiteral(
        "select * from UserUwagi where UU_INDEXUSER=:U_INDEX order by UU_DATADODANIA desc, UU_INDEX desc"));
    // Set because the notes are edited: bindNotes gives this query handlers for new records,
    // before post and after post.
    QUserUwagi->RequestLive = true;
    // Device history rows with action 'D' for the subscriber. This query becomes the master of
    // QMac_hist_update below.
    QMac_hist = std::make_unique<TQuery>();
    QMac_hist->SetSQL(
        QStringLiteral("select * from vMac_hist where M_INDEXUSER=:U_INDEX and M_AKCJA='D' order by "
                       "M_DATAMODYFIKACJI desc"));
    // Rows with action 'U' whose M_INDEXOLD matches the parameter. QMac_hist is made its master,
    // so it lists the updates that belong to the history row selected there.
    QMac_hist_update = std::make_unique<TQuery>();
    QMac_hist_update->SetSQL(QStringLiteral("select * from vMac_hist where M_INDEXOLD=:M_INDEXOLD and "
                                            "M_AKCJA='U' order by M_DATAMODYFIKACJI desc"));
    QMac_hist_update->SetMasterSource(QMac_hist.get());
    // The same deleted/updated pair as the device history, here for payments (O_AKCJA 'D' and 'U',
    // linked by O_INDEXOLD).
    QOplaty_hist = std::make_unique<TQuery>();
    QOplaty_hist->SetSQL(
        QStringLiteral("select * from Oplaty_hist where O_INDEXUSER=:U_INDEX and O_AKCJA='D' "
                       "order by O_DATAMODYFIKACJI DESC"));
    QOplaty_hist_update = std::make_unique<TQuery>();
    QOplaty_hist_update->SetSQL(QStringLiteral("select * from Oplaty_hist where O_INDEXOLD=:O_INDEXOLD and "
                                               "O_AKCJA='U' order by O_DATAMODYFIKACJI DESC"));
    QOplaty_hist_update->SetMasterSource(QOplaty_hist.get());

    // Replaceable file picker used by saveFilesToFolder. By default it lets the user pick one or
    // more existing files and returns an empty list when the dialog is cancelled.
    ChooseFiles = [this] {
        QFileDialog dialog(this, QStringLiteral("Wybierz plik"), QString(),
                           QStringLiteral("Wszystkie pliki (*)"));
        dialog.setFileMode(QFileDialog::ExistingFiles);
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles() : QStringList();
    };

    // buildUi must run first: bindNotes connects buttons that live on Pages, and its recount
    // writes to PageControl1.
    buildUi();
    bindNotes();
    // Fits a 1366x768 laptop screen with the desktop's title bar and panel.
    resize(ScaleByDpi(990), ScaleByDpi(700));
}

void TFormUser::bindNotes()
{
    // Writes the note count into the caption of tab 2, which buildUi adds third as the notes tab.
    const auto recount = [this](TQuery&) {
        PageControl1->setTabText(2, NotesTabCaption(CountUserNotes(UserIndex)));
    };
    // A new note is filled with the card's subscriber, today's date and empty text.
    QUserUwagi->OnNewRecord = [this](TQuery& q) {
        q.FieldByName(col::UU_INDEXUSER)->SetAsInteger(UserIndex);
        q.FieldByName(col::UU_DATADODANIA)->SetAsDate(QDate::currentDate());
        q.FieldByName(col::UU_TRESC)->SetAsString(QString());
    };
    // Runs on every post, both insert and edit, so the operator and modification time always
    // reflect the last save.
    QUserUwagi->BeforePost = [](TQuery& q) {
        q.FieldByName(col::UU_OPERATORID)->SetAsInteger(OperatorId);
        q.FieldByName(col::UU_DATAMODYFIKACJI)->SetAsDateTime(QDateTime::currentDateTime());
    };
    QUserUwagi->AfterOpen = recount;
    QUserUwagi->AfterDelete = recount;
    // After a save, the caption is recounted and the notes query is refreshed with UU_INDEX as
    // key.
    QUserUwagi->AfterPost = [recount](TQuery& q) {
        recount(q);
        RefreshQuery(&q, col::UU_INDEX);
    };
    // These notes-page buttons run the same actions as the matching items in the options menu.
    connect(Pages.PokazKatalog, &QPushButton::clicked, this,
            [this] { RunGuarded([this] { showFolder(); }); });
    connect(Pages.ZapiszWKatalogu, &QPushButton::clicked, this,
            [this] { RunGuarded([this] { saveFilesToFolder(); }); });
}

TFormUser::~TFormUser()
{
    // The shared datasets outlive the card: they must not keep pointing at its row.
    if (Data) {
        // Only datasets whose master is still this card's QUserdb are detached. A dataset that has
        // already been pointed elsewhere is left alone.
        for (TQuery* q : {Data->QMac.get(), Data->QOplaty.get(), Data->QUserFvPozycje.get(),
                          Data->QZlecenia.get(), Data->QUmowy.get(), Data->QPm.get()})
            if (q && q->MasterSource() == QUserdb.get()) q->SetMasterSource(nullptr);
    }
    // Runs before the member queries are destroyed. Each update query is detached before the
    // history query that serves as its master.
    QMac_hist_update->SetMasterSource(nullptr);
    QOplaty_hist_update->SetMasterSource(nullptr);
    QUserUwagi->SetMasterSource(nullptr);
    QMac_hist->SetMasterSource(nullptr);
    QOplaty_hist->SetMasterSource(nullptr);
    // Resets the global only when it refers to this instance.
    if (FormUser == this) FormUser = nullptr;
}

// Each of these three accessors returns null while QUserdb is closed, and also when FindField
// finds no such column.
TField* TFormUser::QUserdbU_INDEX() const
{
    return QUserdb->Active() ? QUserdb->FindField(kKey) : nullptr;
}

TField* TFormUser::QUserdbU_NRKLIENTA() const
{
    return QUserdb->Active() ? QUserdb->FindField(col::U_NRKLIENTA) : nullptr;
}

TField* TFormUser::QUserdbU_DATAKONCAUMOWY() const
{
    return QUserdb->Active() ? QUserdb->FindField(col::U_DATAKONCAUMOWY) : nullptr;
}

// Built from top to bottom: toolbar header, the tab area (the only part with stretch 1, so it
// takes the spare height), then the bottom bar with the close button.
void TFormUser::buildUi()
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* header = new TThemedPanel(this);
    header->setObjectName(QStringLiteral("PanelNaglowek"));
    header->SetThemedImage(tpiRebar);
    buildToolbar(header);
    root->addWidget(header);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    // Eight tabs side by side at the card's width, without scroll arrows.
    PageControl1->setStyleSheet(QStringLiteral("QTabBar::tab { padding: 4px 7px; }"));
    PageControl1->setUsesScrollButtons(false);
    // DBGrid1 and GripPanel1 are aliases of widgets owned by the basic-data page.
    // bindSharedDetails and the layout methods use them.
    DanePodstawowe = new TUserDanePodstawowe(PageControl1);
    DBGrid1 = DanePodstawowe->DBGrid1;
    GripPanel1 = DanePodstawowe->GripPanel1;
    // The order of the addTab calls below fixes the indices used elsewhere: 0 basic data, 1
    // payments, 2 notes (renamed by NotesTabCaption), 6 device history, 7 payment history.
    Pages = BuildUserCardPages(PageControl1);
    GripPanel3 = Pages.GripPanel3;
    SpeedButtonEx28 = Pages.SpeedButtonEx28;
    PageControl1->addTab(DanePodstawowe, QStringLiteral("Dane podstawowe"));
    PageControl1->addTab(Pages.Abonament, QStringLiteral("Abonament i wpłaty"));
    PageControl1->addTab(Pages.Notatki, QStringLiteral(" Notatki "));
    PageControl1->addTab(Pages.Pm, QStringLiteral("Płatności masowe"));
    PageControl1->addTab(Pages.Zlecenia, QStringLiteral("Zlecenia serwisowe"));
    PageControl1->addTab(Pages.Umowy, QStringLiteral("Umowy, aneksy i PZO"));
    PageControl1->addTab(Pages.HistoriaUrzadzen, QStringLiteral("Historia urządzeń"));
    PageControl1->addTab(Pages.HistoriaWplat, QStringLiteral("Historia wpłat"));
    auto* tabs = new QWidget(this);
    auto* tl = new QVBoxLayout(tabs);
    tl->setContentsMargins(6, 6, 6, 0);
    tl->addWidget(PageControl1);
    root->addWidget(tabs, 1);
    // Tab switches run onTabChanged. onShow blocks this signal while it resets the card to tab 0.
    connect(PageControl1, &QTabWidget::currentChanged, this,
            [this](int i) { RunGuarded([this, i] { onTabChanged(i); }); });

    auto* bottom = new TThemedPanel(this);
    bottom->setObjectName(QStringLiteral("PanelDol"));
    bottom->SetThemedImage(tpiNone);
    auto* bl = new QHBoxLayout(bottom);
    bl->setContentsMargins(8, 4, 22, 4);
    bl->addStretch(1);
    OkBtn = new QPushButton(QStringLiteral("Zamknij"), bottom);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    OkBtn->setMinimumWidth(96);
    OkBtn->setAutoDefault(false);
    // Closing rejects the dialog. That ends exec in ShowUserCard and hides the window, which in
    // turn runs onHide.
    connect(OkBtn, &QPushButton::clicked, this, &QDialog::reject);
    bl->addWidget(OkBtn);
    root->addWidget(bottom);

    buildMenu();
    // Right-clicking the basic-data page opens the same PopupMenu1 that the menu button shows.
    DanePodstawowe->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(DanePodstawowe, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PopupMenu1->popup(DanePodstawowe->mapToGlobal(pos)); });
    connect(DanePodstawowe, &TUserDanePodstawowe::LinkClicked, this,
            [this](const QString& field) { RunGuarded([this, field] { openLink(field); }); });
    // TERYT is edited for the row's U_INDEX, and QUserdb is refreshed only when EditUserTeryt
    // returns true.
    connect(DanePodstawowe, &TUserDanePodstawowe::TerytDoubleClicked, this, [this] {
        RunGuarded([this] {
            if (EditUserTeryt(fieldText(col::U_INDEX).toInt())) RefreshQuery(QUserdb.get(), kKey);
        });
    });
    connect(DanePodstawowe, &TUserDanePodstawowe::TauronDoubleClicked, this,
            [this] { RunGuarded([this] { tauronOrder(); }); });
    BuildUserCardOrderAndContractCommands(this);

    // The grip and the two helper objects are created last. onShow, bindSharedDetails and
    // onTabChanged call Wplaty and Urzadzenia.
    SizeGrip = new TFrameSizeGrip(bottom);
    Wplaty = new TUserCardWplaty(this);
    Urzadzenia = new TUserCardUrzadzenia(this);
}

void TFormUser::buildToolbar(QWidget* bar)
{
    auto* l = new QHBoxLayout(bar);
    l->setContentsMargins(10, 6, 8, 6);
    l->setSpacing(2);

    // Caption above the bold subscriber name. Stretch 1 lets the name take the spare toolbar
    // width, and it is elided at the end when it does not fit.
    auto* names = new QVBoxLayout;
    names->setSpacing(0);
    auto* caption = new QLabel(QStringLiteral("Użytkownik"), bar);
    QPalette cp = caption->palette();
    cp.setColor(QPalette::WindowText, cp.color(QPalette::Dark));
    caption->setPalette(cp);
    names->addWidget(caption);
    LabelUzytkownik = new TThemedLabel(bar);
    LabelUzytkownik->setObjectName(QStringLiteral("LabelUzytkownik"));
    LabelUzytkownik->SetEllipsis(tleEnd);
    QFont nf = LabelUzytkownik->font();
    nf.setBold(true);
    // The name is drawn 1.35 times larger than the default font, e.g. 9 pt becomes about 12.2 pt.
    nf.setPointSizeF(nf.pointSizeF() * 1.35);
    LabelUzytkownik->setFont(nf);
    LabelUzytkownik->setMinimumWidth(120);
    LabelUzytkownik->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    names->addWidget(LabelUzytkownik);
    l->addLayout(names, 1);
    l->addSpacing(8);

    NavFirst = navButton(QStyle::SP_MediaSkipBackward, QStringLiteral("Pierwszy"), bar);
    NavPrior = navButton(QStyle::SP_MediaSeekBackward, QStringLiteral("Poprzedni"), bar);
    NavNext = navButton(QStyle::SP_MediaSeekForward, QStringLiteral("Następny"), bar);
    NavLast = navButton(QStyle::SP_MediaSkipForward, QStringLiteral("Ostatni"), bar);
    // Step codes for navigate: -2 first, -1 prior, 1 next, 2 last. Value 2 reaches navigate's
    // default branch.
    const int steps[] = {-2, -1, 1, 2};
    QToolButton* navs[] = {NavFirst, NavPrior, NavNext, NavLast};
    for (int i = 0; i < 4; ++i) {
        l->addWidget(navs[i]);
        const int step = steps[i];
        connect(navs[i], &QToolButton::clicked, this,
                [this, step] { RunGuarded([this, step] { navigate(step); }); });
    }

    // Each call adds a new themed separator at the current end of the toolbar layout.
    const auto separator = [bar, l] {
        auto* s = new TThemedSeparator(bar);
        s->SetThemedImage(TThemedSeparatorImage::tpiToolbarSeparator);
        s->SetMargin(3);
        s->SetAutoSize(true);
        l->addWidget(s);
    };
    separator();
    SpeedButtonEx1 =
        iconButton(QStringLiteral("SpeedButtonEx1"), TIcon::Refresh, QStringLiteral("Refresh"), bar);
    l->addWidget(SpeedButtonEx1);
    separator();
    SpeedButtonEx33 = toolButton(QStringLiteral("SpeedButtonEx33"), QStringLiteral("Edytuj"), {}, bar);
    SpeedButtonEx34 = toolButton(QStringLiteral("SpeedButtonEx34"), QStringLiteral("Faktury"), {}, bar);
    SpeedButtonEx35 =
        toolButton(QStringLiteral("SpeedButtonEx35"), QStringLiteral("Polecenia zapłaty"), {}, bar);
    SpeedButtonEx5 = toolButton(QStringLiteral("SpeedButtonEx5"), QStringLiteral("Wpłata"), {}, bar);
    for (TSpeedButtonEx* b : {SpeedButtonEx33, SpeedButtonEx34, SpeedButtonEx35, SpeedButtonEx5})
        l->addWidget(b);
    separator();
    SpeedButtonEx2 =
        iconButton(QStringLiteral("SpeedButtonEx2"), TIcon::Sms, QStringLiteral("SMS do serwisanta"), bar);
    SpeedButtonEx3 = iconButton(QStringLiteral("SpeedButtonEx3"), TIcon::Print,
                                QStringLiteral("Drukuj kartę użytkownika"), bar);
    SpeedButtonEx18 =
        iconButton(QStringLiteral("SpeedButtonEx18"), TIcon::Pdf, QStringLiteral("Drukuj PDF"), bar);
    SpeedButtonEx41 =
        iconButton(QStringLiteral("SpeedButtonEx41"), TIcon::Menu, QStringLiteral("Opcje dodatkowe"), bar);
    for (TSpeedButtonEx* b : {SpeedButtonEx2, SpeedButtonEx3, SpeedButtonEx18, SpeedButtonEx41})
        l->addWidget(b);

    connect(SpeedButtonEx1, &QToolButton::clicked, this, [this] { RunGuarded([this] { RefreshAll(); }); });
    connect(SpeedButtonEx33, &QToolButton::clicked, this, [this] { RunGuarded([this] { editUser(); }); });
    connect(SpeedButtonEx34, &QToolButton::clicked, this, [this] {
        RunGuarded(
            [this] { openDocuments(QStringLiteral("Faktury użytkownika"), MainWindowHooks().openFvUser); });
    });
    connect(SpeedButtonEx35, &QToolButton::clicked, this, [this] {
        RunGuarded([this] {
            openDocuments(QStringLiteral("Polecenia zapłaty użytkownika"), MainWindowHooks().openPzUser);
        });
    });
    // RefreshAll runs after the payment dialog so the new payment appears in the card's grids.
    connect(SpeedButtonEx5, &QToolButton::clicked, this, [this] {
        RunGuarded([this] {
            AddOplata(UserIndex);
            RefreshAll();
        });
    });
    connect(SpeedButtonEx2, &QToolButton::clicked, this, [this] {
        RunGuarded([this] {
            // Stops without sending when RightDenied(3) returns true. The recipient index is read
            // from the card's row, which gives 0 on an empty card.
            if (RightDenied(3)) return;
            TSmsRequest r;
            r.RecipientKind = QStringLiteral("S");
            r.UserIndex = fieldText(col::U_INDEX).toInt();
            ShowSms(r);
        });
    });
    connect(SpeedButtonEx3, &QToolButton::clicked, this,
            [this] { RunGuarded([this] { printCard(false); }); });
    connect(SpeedButtonEx18, &QToolButton::clicked, this,
            [this] { RunGuarded([this] { printCard(true); }); });
    // The options button drops PopupMenu1 down below itself.
    connect(SpeedButtonEx41, &QToolButton::clicked, this, [this] { PopupMenuBelow(SpeedButtonEx41); });
}

void TFormUser::buildMenu()
{
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    SetPopupMenu(SpeedButtonEx41, PopupMenu1);
    // Every item is recorded in m_menuItems so MenuItem can find it by caption, and each action
    // runs through RunGuarded.
    const auto item = [this](const QString& caption, std::function<void()> action) {
        QAction* a = PopupMenu1->addAction(caption);
        m_menuItems.append(a);
        connect(a, &QAction::triggered, this, [this, action] { RunGuarded(action); });
        return a;
    };
    // The letter form receives a where clause for the row's U_INDEX, e.g. " where U_INDEX=42".
    item(QStringLiteral("Pismo do użytkownika"), [this] {
        ShowPismoDoUzytkownikow(QStringLiteral(" where U_INDEX=") +
                                    QString::number(fieldText(col::U_INDEX).toInt()),
                                QStringLiteral("Pismo do użytkownika"));
    });
    // The card's own subscriber, whatever the main grid stands on.
    item(QStringLiteral("Formularz przelewu"), [this] {
        CallForUserOrSay(BillingHooks().transferForms, UserIndex, QStringLiteral("Formularz przelewu"));
    });
    // The right check comes before the hook is looked up.
    item(QStringLiteral("Książeczka opłat"), [this] {
        if (RightDenied(3)) return;
        CallForUserOrSay(BillingHooks().paymentBooklet, UserIndex, QStringLiteral("Książeczka opłat"));
    });
    PopupMenu1->addSeparator();
    item(QStringLiteral("Eksport do książki adresowej Envelo"),
         [this] { ExportEnveloAddressBook(UserIndex, MessageBoxCallbacks()); });
    PopupMenu1->addSeparator();
    // The first two items print the dues list, to the operator's printer or to PDF; the third
    // e-mails it as a PDF.
    item(QStringLiteral("Lista należności"), [this] { printDues(false); });
    item(QStringLiteral("Lista należności do PDF"), [this] { printDues(true); });
    item(QStringLiteral("Lista należności na email"), [this] { emailDues(); });
    PopupMenu1->addSeparator();
    // The window caption appends the subscriber's full name read from the card's row.
    item(QStringLiteral("Lista wysłanych wiadomości"), [this] {
        ShowKorespondencja(UserIndex, QStringLiteral("Korespondencja ") + fieldText("vU_NazwiskoImie"));
    });
    PopupMenu1->addSeparator();
    item(QStringLiteral("Usuń uzgodnienie TERYT użytkownika"), [this] { clearTeryt(); });
    PopupMenu1->addSeparator();
    item(QStringLiteral("Wystaw notę odsetkową"), [this] {
        CallForUserOrSay(BillingHooks().interestNotes, UserIndex, QStringLiteral("Wystaw notę odsetkową"));
    });
    item(QStringLiteral("Lista not odsetkowych"), [this] {
        CallForUserOrSay(BillingHooks().interestNotesList, UserIndex,
                         QStringLiteral("Lista not odsetkowych"));
    });
    PopupMenu1->addSeparator();
    item(QStringLiteral("Zapisz plik w katalogu użytkownika"), [this] { saveFilesToFolder(); });
    item(QStringLiteral("Pokaż katalog użytkownika"), [this] { showFolder(); });
    PopupMenu1->addSeparator();
    // onShow finds this item through MenuItem by this exact caption and dereferences the result,
    // so the two strings must stay identical.
    item(QStringLiteral("Zamówienie BSA Tauron"), [this] { tauronOrder(); });
}

void TFormUser::printDues(bool pdf)
{
    const TPdfNotice notice; // a PDF is said where it went
    if (RightDenied(3)) return;
    // OperatorPrinter receives the pdf flag, and the flag is also passed to the printout.
    PrintListaNaleznosci(UserIndex, OperatorPrinter(pdf), pdf);
}

void TFormUser::emailDues()
{
    if (RightDenied(3)) return;
    // The file name and subject are built from the customer number, e.g. "123" gives
    // "NALEZNOSCI_123.pdf" and subject "NALEZNOSCI 123".
    const QString number = fieldText(col::U_NRKLIENTA);
    TPrintoutMail mail;
    mail.UserIndex = UserIndex;
    mail.Email = fieldText(col::U_EMAIL).trimmed();
    mail.FileName = QStringLiteral("NALEZNOSCI_") + number + QStringLiteral(".pdf");
    mail.Subject = QStringLiteral("NALEZNOSCI ") + number;
    // The index is copied into the callback so printing uses the subscriber the mail was set up
    // for, even after onHide has reset UserIndex to 0.
    const int user = UserIndex;
    EmailPrintout(mail, MessageBoxCallbacks(),
                  [user](const QString& printer) { PrintListaNaleznosci(user, printer, true); });
}

// Linear search by exact text. It returns the first match, or null when no item has that caption.
QAction* TFormUser::MenuItem(const QString& caption) const
{
    for (QAction* a : m_menuItems)
        if (a->text() == caption) return a;
    return nullptr;
}

void TFormUser::editUser()
{
    // Without an editor hook, the user is told that part of the program is missing and nothing
    // else happens.
    if (!MainWindowHooks().openUserEditor)
        return ShowProgramPartMissing(QStringLiteral("Edycja użytkownika"));
    const int remembered = UserIndex;
    if (remembered == 0) return;
    MainWindowHooks().openUserEditor(remembered);
    // The edit may take the subscriber out of the main grid's filter.
    if (Data && Data->QUserdb && Data->QUserdb->Active()) {
        RefreshQuery(Data->QUserdb.get(), kKey);
        // An empty main grid counts as 0 and so also closes the card. Example: the card shows 42
        // and the edit takes 42 out of the filter; after the refresh the main grid's current key
        // differs from 42, so the message appears and the dialog is rejected.
        const int now = Data->QUserdb->IsEmpty() ? 0 : Data->QUserdb->FieldByName(kKey)->AsInteger();
        if (now != remembered) {
            TMD::MessageDlg(
                QStringLiteral("Użytkownik nie jest już widoczny wśród użytkowników filtrowanych w "
                               "tabeli głównej. Karta zostanie zamknięta."),
                mtInformation, mbOK);
            reject();
            return;
        }
    }
    // Both refreshes run only when the card stays open.
    RefreshAll();
    RefreshBasicData();
}

void TFormUser::openDocuments(const QString& what, const std::function<void(int)>& opener)
{
    if (RightDenied(3)) return;
    // Right check first, then the missing-hook message, then the opener is called with the card's
    // subscriber.
    if (!opener) return ShowProgramPartMissing(what);
    opener(UserIndex);
}

QString TFormUser::fieldText(const QString& name) const
{
    // Returns an empty string when the query is closed or empty or the column is absent, so
    // callers using toInt() get 0.
    if (!QUserdb->Active() || QUserdb->IsEmpty()) return QString();
    const TField* f = QUserdb->FindField(name);
    return f ? f->AsString() : QString();
}

// Same rules as fieldText, but for the main grid's current row instead of the card's own query.
QString TFormUser::mainGridText(const TDbColumn& name) const
{
    if (!Data || !Data->QUserdb || !Data->QUserdb->Active() || Data->QUserdb->IsEmpty()) return QString();
    const TField* f = Data->QUserdb->FindField(name);
    return f ? f->AsString() : QString();
}

// ---------------------------------------------------------------- show and hide

void TFormUser::showEvent(QShowEvent* e)
{
    TFormEx::showEvent(e);
    // Spontaneous shows, which come from the window system (e.g. restoring a minimized window), do
    // not reload the card; only the show started by the program does.
    if (!e->spontaneous()) RunGuarded([this] { onShow(); });
}

void TFormUser::hideEvent(QHideEvent* e)
{
    TFormEx::hideEvent(e);
    // onHide releases everything on a non-spontaneous hide, such as the one caused by reject.
    if (!e->spontaneous()) RunGuarded([this] { onHide(); });
}

void TFormUser::onShow()
{
    SetDropShadow(ShowShadow);
    // The bounds are set on every show and scaled for the current DPI.
    setMinimumSize(ScaleByDpi(812), ScaleByDpi(300));
    setMaximumSize(ScaleByDpi(996), ScaleByDpi(800));
    const QColor face = palette().color(QPalette::Window);
    QPalette memo = DanePodstawowe->MemoUwagi->palette();
    // MemoUwagi and PanelTeryt get backgrounds blended from the window colour and white, using
    // different BlendColors weights.
    memo.setColor(QPalette::Base, BlendColors(face, Qt::white, 1, 1));
    DanePodstawowe->MemoUwagi->setPalette(memo);
    DanePodstawowe->PanelTeryt->SetColor(BlendColors(face, Qt::white, 2, 1));
    {
        // With the signal blocked, returning to tab 0 does not run onTabChanged before QUserdb has
        // been reopened below.
        const QSignalBlocker block(PageControl1);
        PageControl1->setCurrentIndex(0);
    }
    // Hidden until the BSA lookup below decides whether to show it.
    DanePodstawowe->ImageTauronBsa->hide();
    // Print type for transfer forms read from the ini, defaulting to 1.
    DanePodstawowe->GlobalRodzajWydruku = ReadIniInteger(0, QStringLiteral("RodzajWydrukuPrzelewu"), 1);

    // Close then Open, so BeforeOpen rebuilds the SQL for the current UserIndex even when the
    // query was already open.
    QUserdb->Close();
    QUserdb->Open();
    // After the open, so that a card opened for the main grid's subscriber asks about that one;
    // the range is matched afresh, as the address may have changed since the last full run.
    if (UserIndex > 0) UpdateTauronBsaIndex(UserIndex);
    // The image is shown only when UserdbAdd holds a non-empty Tauron BSA value for this
    // subscriber.
    const QString bsa = GlobalSession()->GetQueryValueAsString(
        QStringLiteral("select UADD_TAURONBSA from UserdbAdd where UADD_INDEXUSER=:p1"), {UserIndex});
    DanePodstawowe->ImageTauronBsa->setVisible(!bsa.isEmpty());
    MenuItem(QStringLiteral("Zamówienie BSA Tauron"))->setVisible(true);

    // The shared detail datasets need QUserdb open, because they take it as master and are
    // reopened at once.
    bindSharedDetails();
    PageControl1->setTabText(2, NotesTabCaption(CountUserNotes(UserIndex)));
    // Seven variable descriptions, read from ZmiennaTxtOpis1 to ZmiennaTxtOpis7, default to "Opis
    // zmiennej N". Pages.ZmiennaOpis must hold at least seven labels.
    for (int i = 0; i < 7; ++i)
        Pages.ZmiennaOpis[i]->setText(ReadIniString(0, QStringLiteral("ZmiennaTxtOpis%1").arg(i + 1),
                                                    QStringLiteral("Opis zmiennej %1").arg(i + 1)));
    onDataChanged();
    Urzadzenia->CardShown();
    // The card opening is logged only when there is a row.
    if (QUserdb->Active() && !QUserdb->IsEmpty())
        LogEventDetailed(UserCardLogText(QUserdb->FieldByName(kKey)->AsInteger()));
}

void TFormUser::bindSharedDetails()
{
    if (!Data) return;
    // Each pair is a shared dataset from Data and the tab grid that displays it.
    const std::pair<TQuery*, TCardGrid*> details[] = {{Data->QOplaty.get(), Pages.GridOplaty},
                                                      {Data->QUserFvPozycje.get(), Pages.GridSzablon},
                                                      {Data->QZlecenia.get(), Pages.GridZlecenia},
                                                      {Data->QUmowy.get(), Pages.GridUmowy},
                                                      {Data->QPm.get(), Pages.GridPm}};
    // The shared detail datasets follow the card's subscriber while it is shown.
    if (TQuery* mac = Data->QMac.get()) {
        // QMac is handled on its own because it is shown in DBGrid1 on the basic-data page, not in
        // one of the Pages grids.
        mac->SetMasterSource(QUserdb.get());
        mac->Close();
        mac->Open();
    }
    for (const auto& [q, grid] : details) {
        // A dataset missing from Data is skipped, and its grid stays unbound.
        if (!q) continue;
        // Master first, then Close/Open, so each dataset reloads for the current subscriber before
        // its grid is bound.
        q->SetMasterSource(QUserdb.get());
        q->Close();
        q->Open();
        grid->Bind(q);
    }
    DBGrid1->Bind(Data->QMac.get());
    // The sort mark comes from the global column and order loaded by LoadLayout.
    DBGrid1->SetSortMark(CardDeviceSortColumn, CardDeviceSortOrder);
    Wplaty->BulkPaymentsBound();
}

void TFormUser::onHide()
{
    // The orders-list caption hook, when present, is told the current caption before the bindings
    // go.
    if (MainWindowHooks().ordersListCaptionChanged)
        MainWindowHooks().ordersListCaptionChanged(OrdersListCaption());
    ReleaseUserCardBindings();
    // Reset last: ReleaseUserCardBindings still needs UserIndex to delete empty notes, and 0 makes
    // the next BeforeOpen fall back to the main grid.
    UserIndex = 0;
}

void TFormUser::ReleaseUserCardBindings()
{
    // Tear-down order: the basic-data view lets go of the row, the card's queries are detached,
    // the grids are unbound, the shared datasets are detached, the card's queries are closed,
    // empty notes are removed, and QUserdb closes last.
    DanePodstawowe->ShowRecord(nullptr);
    QUserUwagi->SetMasterSource(nullptr);
    QMac_hist->SetMasterSource(nullptr);
    QOplaty_hist->SetMasterSource(nullptr);
    Pages.GridNotatki->Bind(nullptr);
    for (TCardGrid* g :
         {Pages.GridMacHist, Pages.GridMacHistUpdate, Pages.GridOplatyHist, Pages.GridOplatyHistUpdate})
        g->Bind(nullptr);
    if (Data) {
        // Unlike the destructor, this clears the master of every shared dataset present, whatever
        // it currently points at.
        for (TQuery* q : {Data->QMac.get(), Data->QOplaty.get(), Data->QUserFvPozycje.get(),
                          Data->QZlecenia.get(), Data->QUmowy.get(), Data->QPm.get()})
            if (q) q->SetMasterSource(nullptr);
    }
    for (TCardGrid* g :
         {Pages.GridOplaty, Pages.GridSzablon, Pages.GridZlecenia, Pages.GridUmowy, Pages.GridPm})
        g->Bind(nullptr);
    DBGrid1->Bind(nullptr);
    for (TQuery* q : {QMac_hist_update.get(), QMac_hist.get(), QOplaty_hist_update.get(), QOplaty_hist.get(),
                      QUserUwagi.get()})
        q->Close();
    // Uses the UserIndex still set at this point; onHide clears it only afterwards.
    DeleteEmptyUserNotes(UserIndex);
    QUserdb->Close();
}

// ---------------------------------------------------------------- data

void TFormUser::onDataChanged()
{
    // A closed QUserdb leads to ShowRecord(nullptr) and empty texts.
    const TQuery* q = QUserdb->Active() ? QUserdb.get() : nullptr;
    DanePodstawowe->ShowRecord(q);
    LabelUzytkownik->SetCaption(fieldText("vU_NazwiskoImie"));
    // Each Zmienna label looks up its own bound column name and shows an empty string when the row
    // or the column is missing.
    for (TDbText* t : Pages.Zmienna) {
        const TField* f = q && !q->IsEmpty() ? q->FindField(t->Field()) : nullptr;
        t->setText(f ? f->AsString() : QString());
    }
    // The whole string is trimmed, so when the schedule date and description are both empty the
    // label reads just "Stan terminarza:".
    Pages.LabelTerminarz->setText((QStringLiteral("Stan terminarza: ") + fieldText(col::U_TERMINARZDATA) +
                                   QStringLiteral("  ") + fieldText(col::U_TERMINARZOPIS))
                                      .trimmed());
}

// Refreshes only the basic-data tab's sources: the subscriber row and the device grid's dataset.
void TFormUser::RefreshBasicData()
{
    RefreshQuery(QUserdb.get(), kKey);
    if (Data) RefreshQuery(Data->QMac.get(), col::M_INDEX);
}

// The card's row, every shared detail dataset and all of the card's own history and notes queries,
// each refreshed by its key column.
void TFormUser::RefreshAll()
{
    RefreshQuery(QUserdb.get(), kKey);
    if (Data) {
        RefreshQuery(Data->QMac.get(), col::M_INDEX);
        RefreshQuery(Data->QZlecenia.get(), col::ZS_INDEX);
        RefreshQuery(Data->QOplaty.get(), col::O_INDEX);
        RefreshQuery(Data->QUserFvPozycje.get(), col::UFV_INDEX);
        RefreshQuery(Data->QUmowy.get(), col::UM_INDEX);
        RefreshQuery(Data->QPm.get(), col::PM_INDEX);
    }
    RefreshQuery(QMac_hist.get(), col::M_INDEX);
    RefreshQuery(QMac_hist_update.get(), col::M_INDEX);
    RefreshQuery(QOplaty_hist.get(), col::O_INDEX);
    RefreshQuery(QOplaty_hist_update.get(), col::O_INDEX);
    RefreshQuery(QUserUwagi.get(), col::UU_INDEX);
}

void TFormUser::navigate(int step)
{
    // Moves the main grid's cursor, not the card's query, and does nothing when that grid is
    // missing or closed.
    if (!Data || !Data->QUserdb || !Data->QUserdb->Active()) return;
    TQuery* main = Data->QUserdb.get();
    switch (step) {
    case -2:
        main->First();
        break;
    case -1:
        main->Prior();
        break;
    case 1:
        main->Next();
        break;
    default:
        main->Last();
        break;
    }
    // On an empty main grid, UserIndex keeps its previous value.
    if (main->IsEmpty()) return;
    // The card follows the main grid.
    UserIndex = main->FieldByName(kKey)->AsInteger();
    RefreshAll();
}

void TFormUser::onTabChanged(int index)
{
    if (!QUserdb->Active()) return;
    // The first visit to a tab opens its query; later visits refresh it by key.
    const auto openOrRefresh = [](TQuery* q, const QString& key) {
        if (q->Active())
            RefreshQuery(q, key);
        else
            q->Open();
    };
    // Tabs 3 to 5 are not handled here.
    switch (index) {
    case 0:
        RefreshBasicData();
        break;
    case 1:
        Wplaty->PaymentsTabShown();
        break;
    case 2:
        // The master is set and the grid bound before opening, so the query runs for the
        // subscriber currently on the card.
        QUserUwagi->SetMasterSource(QUserdb.get());
        Pages.GridNotatki->Bind(QUserUwagi.get());
        {
            // The text takes the room; date and operator keep their width.
            QHeaderView* header = Pages.GridNotatki->Grid->horizontalHeader();
            header->setStretchLastSection(false);
            // Column 1 (the text) stretches, column 0 gets 90 and column 2 gets 110 DPI-scaled
            // pixels.
            header->setSectionResizeMode(1, QHeaderView::Stretch);
            header->resizeSection(0, ScaleByDpi(90));
            header->resizeSection(2, ScaleByDpi(110));
        }
        openOrRefresh(QUserUwagi.get(), col::UU_INDEX);
        break;
    case 6:
        // QMac_hist_update is not re-mastered here; the constructor already tied it to QMac_hist.
        QMac_hist->SetMasterSource(QUserdb.get());
        Pages.GridMacHist->Bind(QMac_hist.get());
        Pages.GridMacHistUpdate->Bind(QMac_hist_update.get());
        openOrRefresh(QMac_hist.get(), col::M_INDEX);
        openOrRefresh(QMac_hist_update.get(), col::M_INDEX);
        Urzadzenia->HistoryShown();
        break;
    case 7:
        QOplaty_hist->SetMasterSource(QUserdb.get());
        Pages.GridOplatyHist->Bind(QOplaty_hist.get());
        Pages.GridOplatyHistUpdate->Bind(QOplaty_hist_update.get());
        openOrRefresh(QOplaty_hist.get(), col::O_INDEX);
        openOrRefresh(QOplaty_hist_update.get(), col::O_INDEX);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------- commands

void TFormUser::openLink(const QString& field)
{
    // Each address field has its own map source: vU_ADR_Adres is used itself, vU_LOK_Adres2 uses
    // vU_LOK_Google, and vU_KOR_Adres uses vU_KOR_Google.
    if (field == QLatin1String("vU_ADR_Adres") || field == QLatin1String("vU_LOK_Adres2") ||
        field == QLatin1String("vU_KOR_Adres")) {
        const char* source = field == QLatin1String("vU_ADR_Adres")    ? "vU_ADR_Adres"
                             : field == QLatin1String("vU_LOK_Adres2") ? "vU_LOK_Google"
                                                                       : "vU_KOR_Google";
        const QString url = AddressMapUrl(fieldText(source));
        // No map opens when AddressMapUrl returns an empty URL.
        if (!url.isEmpty()) OpenUrl(url);
    } else if (field == QLatin1String("U_GEOLOK")) {
        // The latitude and longitude columns are passed in that order.
        OpenUrl(CoordinatesMapUrl(fieldText(col::U_GEOLOK_SZEROKOSC), fieldText(col::U_GEOLOK_DLUGOSC)));
    } else if (field == col::U_NRGG) {
        // The number is passed under the gg: scheme; when the system cannot open it, an error box
        // is shown.
        if (!QDesktopServices::openUrl(QUrl(QStringLiteral("gg:") + fieldText(col::U_NRGG))))
            TMD::MessageDlg(QStringLiteral("Błąd wywołania GG"), mtError, mbOK);
    } else if (field == col::U_EMAIL) {
        TEmailRequest r;
        r.EmailAddress = fieldText(col::U_EMAIL);
        r.RecipientName = fieldText("vU_NazwiskoImie");
        r.UserIndex = fieldText(col::U_INDEX).toInt();
        ComposeEmail(r);
    } else if (field == col::U_TEL1 || field == col::U_TEL2) {
        TSmsRequest r;
        r.UserIndex = fieldText(col::U_INDEX).toInt();
        // The SMS goes to whichever of the two phone fields was clicked.
        r.Phone1 = fieldText(field == col::U_TEL1 ? col::U_TEL1 : col::U_TEL2);
        ShowSms(r);
    }
}

void TFormUser::printCard(bool pdf)
{
    // As in printDues, the notice object exists before the right check and lives until the method
    // returns.
    const TPdfNotice notice; // a PDF is said where it went
    if (RightDenied(3)) return;
    PrintUserCard(fieldText(col::U_INDEX).toInt(), OperatorPrinter(pdf), pdf);
}

void TFormUser::clearTeryt()
{
    // After the confirmation, TERYT is cleared for the row's U_INDEX and QUserdb is refreshed so
    // the change shows.
    if (TMD::MessageDlg(QStringLiteral("Czy usunąć uzgodnienie lokalizacji wg. TERYT dla użytkownika?"),
                        mtConfirmation, mbYes | mbNo) == mrNo)
        return;
    ClearUserTeryt(fieldText(col::U_INDEX).toInt());
    RefreshQuery(QUserdb.get(), kKey);
}

void TFormUser::saveFilesToFolder()
{
    const QStringList files = ChooseFiles ? ChooseFiles() : QStringList();
    if (files.isEmpty()) return;
    // Reports how many files were copied into this subscriber's folder, as counted by
    // CopyFilesToFolder.
    const int copied = CopyFilesToFolder(files, UserFilesFolder(UserIndex));
    TMD::MessageDlg(QStringLiteral("Skopiowanych plików: \n%1").arg(copied), mtInformation, mbOK);
}

void TFormUser::showFolder()
{
    const QString folder = UserFilesFolder(UserIndex);
    // Opens the folder only when it exists; otherwise a warning names the missing path.
    if (QDir(folder).exists())
        ShellOpenFile(folder);
    else
        TMD::MessageDlg(QStringLiteral("Katalog z plikami użytkownika nie istnieje.\n") + folder, mtWarning,
                        mbOK);
}

void TFormUser::tauronOrder()
{
    if (RightDenied(2)) return;
    // The TERYT symbol is read from the main grid's current row, not from the card's own query.
    if (mainGridText(col::U_TER_SYM).isEmpty()) {
        TMD::MessageDlg(QStringLiteral("Brak uzgodnień TERYT dla użytkownika"), mtError, mbOK);
        return;
    }
    ShowTauronBsa(UserIndex);
}

// ---------------------------------------------------------------- layout

void TFormUser::LoadLayout()
{
    // The current sizes are given as defaults for the saved layout.
    TUserCardLayout defaults;
    defaults.WindowHeight = height();
    defaults.DevicePanelHeight = GripPanel1->height();
    defaults.TemplatePanelHeight = GripPanel3->height();
    const TUserCardLayout l = ReadUserCardLayout(defaults);
    // Only the height is restored; the width is left as it is.
    resize(width(), l.WindowHeight);
    CardDeviceSortOrder = l.SortOrder;
    CardDeviceSortColumn = l.SortColumn;
    CardDeviceSortFields[0] = l.SortField;
    // The grid layout is loaded before the sort mark is set, so the mark applies to the restored
    // columns.
    LoadGridLayout(this, DBGrid1);
    DBGrid1->SetSortMark(CardDeviceSortColumn, CardDeviceSortOrder);
    GripPanel1->SetSize(l.DevicePanelHeight);
    GripPanel3->SetSize(l.TemplatePanelHeight);
}

void TFormUser::SaveLayout()
{
    TUserCardLayout l;
    // A maximized window saves height 0 instead of its maximized height.
    l.WindowHeight = isMaximized() ? 0 : height();
    l.SortField = CardDeviceSortFields[0];
    l.SortColumn = CardDeviceSortColumn;
    // Only sort orders 1 and 2 are kept; any other value is saved as 0, e.g. 3 becomes 0.
    l.SortOrder = CardDeviceSortOrder == 1 || CardDeviceSortOrder == 2 ? CardDeviceSortOrder : 0;
    l.DevicePanelHeight = GripPanel1->height();
    l.TemplatePanelHeight = GripPanel3->height();
    WriteUserCardLayout(l);
}

// ---------------------------------------------------------------- entry point

void ShowUserCard(int userIndex)
{
    // Index 0 means there is no subscriber, and the card is not shown.
    if (userIndex == 0) return;
    // Created without a parent on first use, then reused for every later call.
    if (!FormUser) FormUser = new TFormUser(nullptr);
    const double start = DateTimeToDouble(QDateTime::currentDateTime());
    // Set before exec so the show handler's BeforeOpen loads this subscriber instead of falling
    // back to the main grid.
    FormUser->UserIndex = userIndex;
    FormUser->exec();
    const double end = DateTimeToDouble(QDateTime::currentDateTime());
    // The times before and after the modal exec go to UserCardShownLong. When it returns true,
    // pending messages are processed and the main grid is refreshed by key.
    if (UserCardShownLong(start, end)) {
        WaitProcessingMessages(10);
        if (Data && Data->QUserdb && Data->QUserdb->Active()) RefreshQuery(Data->QUserdb.get(), kKey);
    }
}
