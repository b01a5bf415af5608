/*
 * Shows and saves the program's configuration in a tabbed dialog. TKonfFields builds the rows of
 * each tab and holds their values, and this form adds the parts a key table cannot: column lists,
 * router grids, pictures, file buttons and the mail test. Each program-initiated showing reloads
 * everything from the database and empties three queues. The file and picture buttons only change
 * what is shown and append closures to m_pendingWrites and paths to m_pendingFiles. "Zapisz"
 * checks fields, router pages and files, writes everything in one transaction, and only after
 * commit runs m_afterCommit to match the local copies; any other close drops the queues.
 */
#include "mainwindow/forms/Konfiguracja.h"

#include "core/ActivityLog.h"
#include "core/Columns.h"
#include "core/DataModule.h"
#include "core/DbError.h"
#include "core/DbIni.h"
#include "core/DedicatedSession.h"
#include "core/Funkcje2.h"
#include "core/KonfiguracjaKlucze.h"
#include "core/MagazynBlob.h"
#include "core/MessageBox.h"
#include "core/Podmioty.h"
#include "core/Query.h"
#include "core/Session.h"
#include "core/forms/UkladySiatek.h"
#include "mainwindow/forms/Glowny.h"
#include "mainwindow/forms/KonfiguracjaPola.h"
#include "mainwindow/forms/KonfiguracjaRouter.h"
#include "mainwindow/forms/MainWindowHooks.h"
#include "output/Email.h"
#include "platform/ProgramyZewnetrzne.h"
#include "platform/ZipArchive.h"
#include "printouts/forms/WyborDrukarki.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>
#include <stdexcept>
#include <utility>

// When set, it answers every file choice of the dialog's buttons with the file it returns (empty
// means nothing chosen), instead of the system's open-file dialog; see chooseFile.
std::function<QString(const QString& filter)> TFormKonfiguracja::ChooseFile;

namespace {

// Why a file chosen by a button cannot be stored now, empty when it can: it
// is zipped on the side, as storing it will, to learn its stored size.
QString storedFileRefusal(const QString& path)
{
    // The same refusal serves a file that cannot be opened and one the archiver cannot pack.
    const QString unreadable =
        QStringLiteral("Nie można odczytać pliku %1. Proszę wskazać go ponownie.").arg(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return unreadable;
    file.close();
    // The temporary folder, and the trial archive in it, go away when dir leaves scope, so the
    // check leaves nothing behind.
    const QTemporaryDir dir;
    const QString zip = dir.filePath(QStringLiteral("rozmiar.zip"));
    try {
        TZipArchiver().CreateArchive(zip, {path});
    } catch (const std::exception&) {
        return unreadable;
    }
    // The packed size is what gets compared, not the file's own, so a large file that packs small
    // still passes.
    if (QFileInfo(zip).size() > MaxStoredFileSize)
        return QStringLiteral("Plik %1 jest zbyt duży (przekracza po spakowaniu 1 MB).").arg(path);
    return QString();
}

// A file the transaction was to store and did not: "Zapisz" fails whole.
void mustStore(bool stored, const QString& path)
{
    // Thrown inside the transaction of okClick, whose catch drops every queued write and reports
    // the failed save.
    if (!stored) throw std::runtime_error(QStringLiteral("Nie zapisano pliku %1").arg(path).toStdString());
}

// Tab captions in tab order, indexed by the kPage constants, so the order must match them; okClick
// also uses them to name the tab of a field that failed.
const char* const kPageCaptions[kKonfPageCount] = {"Ustawienia", "Dokumenty", "Programy zewnętrzne",
                                                   "Intrux",     "SMS",       "Dane firmy",
                                                   "Poczta",     "MikroTik",  "vOVE",
                                                   "Grafika",    "Inne",      "KSeF"};

// The rights level a page needs (a smaller number: more rights); 0: everybody.
int pageLevel(int page)
{
    switch (page) {
    case kPageDokumenty:
    case kPageDaneFirmy:
        return 1;
    case kPageIntrux:
    case kPageSms:
    case kPageMikrotik:
    case kPageVove:
        return 2;
    default:
        return 0;
    }
}

QString ksefNameKey(int which)
{
    // The settings key that holds the original name of KSeF file number which: "KSeF_", the stored
    // name, then "_Nazwa"; rowExtras matches row keys against it for which 0 to 3.
    return QStringLiteral("KSeF_") + QLatin1String(KsefStoredFiles[which]) + QStringLiteral("_Nazwa");
}

// The SMTP fields that "Wysyłanie poczty" item 1 enables.
const char* const kSmtpKeys[] = {"PocztaOrlixSerwer",    "PocztaOrlixBCC",       "PocztaOrlixUser",
                                 "PocztaOrlixFromNazwa", "PocztaOrlixFromAdres", "PocztaOrlixPort",
                                 "PocztaOrlixHaslo"};

QString text(const TKonfFields* fields, const char* key)
{
    // Reads the field as it is typed now, and falls back to the value map when the widget is
    // missing or is not a line edit.
    QWidget* w = fields->Field(QString::fromLatin1(key));
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
    return fields->Values().value(QString::fromLatin1(key)).toString();
}

} // namespace

TFormKonfiguracja::TFormKonfiguracja(QWidget* parent) : TFormEx(parent)
{
    setObjectName(QStringLiteral("FormKonfiguracja"));
    buildUi();
    // StartPage 0 selects the first tab; ShowKonfiguracja sets another before exec.
    StartPage = 0;
    // Nothing typed is kept from the designer's texts.
    for (QLineEdit* e : findChildren<QLineEdit*>())
        e->clear();
}

TFormKonfiguracja::~TFormKonfiguracja() = default;

void TFormKonfiguracja::buildUi()
{
    setWindowTitle(QStringLiteral("Konfiguracja ") + ProgramVersion);
    // Fields must exist before any page is built, because buildPage asks it for each tab's rows,
    // groups and fields.
    Fields = new TKonfFields(this);
    Fields->ChooseFolder = [this] {
        QString folder;
        BrowseForFolder(this, QStringLiteral("Wybierz katalog:"), folder);
        return folder;
    };
    // The program's own PDF printer is one of the choices: the desktop's
    // print dialog lists only the system's queues.
    Fields->ChoosePrinter = [this] { return ChoosePrinterName(this, QString()); };
    // Fields calls this for each row it builds, so the DowolnyPlikBlob row and the four KSeF name
    // rows get their buttons; other keys get none.
    Fields->RowExtras = [this](const TKonfKey& k, QWidget* parent) { return rowExtras(k.Key, parent); };

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    for (int page = 0; page < kKonfPageCount; ++page)
        PageControl1->addTab(buildPage(page), QString::fromUtf8(kPageCaptions[page]));
    // Reads the SMS gateway balance whenever the operator switches to the SMS tab while the dialog
    // shows; formShow covers a dialog that opens on that tab.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == kPageSms && isVisible()) smsPageShown();
    });

    OkBtn = new QPushButton(QStringLiteral("Zapisz"), this);
    OkBtn->setDefault(true);
    BitBtn1 = new QPushButton(QStringLiteral("Anuluj"), this);
    BitBtn1->setAutoDefault(false);
    connect(OkBtn, &QPushButton::clicked, this, [this] { RunGuarded([this] { okClick(); }); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { reject(); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OkBtn);
    buttons->addWidget(BitBtn1);
    auto* root = new QVBoxLayout(this);
    root->addWidget(PageControl1, 1);
    root->addLayout(buttons);
    resize(1040, 720);

    // Connected after all pages exist, since only then can Fields find the checkbox and the radio
    // group; formShow also calls both slots to match the loaded values.
    if (auto* numeracja = qobject_cast<QCheckBox*>(Fields->Field(QStringLiteral("NumeracjaMiesieczna"))))
        connect(numeracja, &QCheckBox::toggled, this, [this] { numeracjaChanged(); });
    if (QButtonGroup* mode = Fields->Radio(QStringLiteral("RodzajWysylaniaMaili")))
        connect(mode, &QButtonGroup::idToggled, this, [this] { pocztaModeChanged(); });
}

QWidget* TFormKonfiguracja::buildPage(int page)
{
    // Each tab is a borderless scrolling page, so a long list of rows stays reachable in a window
    // of modest size.
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll);
    auto* grid = new QGridLayout(content);
    Fields->BuildPage(page, content, grid);
    // Adds a widget as a new last row spanning both grid columns, under the rows Fields added.
    auto addWide = [grid](QWidget* w) { grid->addWidget(w, grid->rowCount(), 0, 1, 2); };

    switch (page) {
    case kPageUstawienia:
        addWide(buildColumnLists(content));
        break;
    case kPageDokumenty:
        Label152 = new QLabel(content);
        Label152->setObjectName(QStringLiteral("Label152"));
        addWide(Label152);
        break;
    case kPageProgramy: {
        // The path rows of the stored programs go first in their groups.
        struct
        {
            const char* group;
            const char* stored;
            const char* filter;
            QLineEdit** edit;
        } programs[] = {{"WinBox", "winbox.exe", "WinBox.exe (winbox.exe)", &WinboxPath},
                        {"Putty", "putty.exe", "Putty.exe (putty.exe)", &PuttyPath}};
        // For each stored program, a read-only path edit with a pick and a remove button becomes
        // the first row of that program's group; a group that is missing or not laid out as a form
        // is skipped.
        for (const auto& p : programs) {
            auto* box = Fields->Group(kPageProgramy, QString::fromLatin1(p.group));
            auto* form = box ? qobject_cast<QFormLayout*>(box->layout()) : nullptr;
            if (!form) continue;
            *p.edit = new QLineEdit(box);
            (*p.edit)->setReadOnly(true);
            (*p.edit)->setObjectName(QString::fromLatin1(p.group) + QStringLiteral("Path"));
            auto* pick = new QToolButton(box);
            pick->setText(QStringLiteral("..."));
            auto* remove = new QToolButton(box);
            remove->setText(QStringLiteral("X"));
            const QString stored = QString::fromLatin1(p.stored), filter = QString::fromLatin1(p.filter);
            // The pick button queues the upload of the chosen file under the fixed stored name,
            // and the remove button queues its deletion; nothing is written before "Zapisz".
            connect(pick, &QToolButton::clicked, this, [this, stored, filter] {
                const QString file = chooseFile(filter);
                if (!file.isEmpty()) RunGuarded([&] { StoreProgramFile(stored, file); });
            });
            connect(remove, &QToolButton::clicked, this,
                    [this, stored] { RunGuarded([&] { RemoveProgramFile(stored); }); });
            auto* row = new QWidget(box);
            auto* l = new QHBoxLayout(row);
            l->setContentsMargins(0, 0, 0, 0);
            l->addWidget(*p.edit, 1);
            l->addWidget(pick);
            l->addWidget(remove);
            form->insertRow(0, QStringLiteral("Plik"), row);
        }
        break;
    }
    case kPageIntrux:
        // formShow binds this router page to its dataset and hideEvent unbinds it; okClick asks it
        // for refusals and then for its pending writes.
        IntruxPage = new TKonfRouterPage(QStringLiteral("DBGrid1"), col::INTRUX_INDEX, col::INTRUX_NAZWA,
                                         col::INTRUX_CZYAKTYWNY, IntruxRouterFields(), content);
        addWide(IntruxPage);
        break;
    case kPageMikrotik:
        MikrotikPage =
            new TKonfRouterPage(QStringLiteral("DBGrid2"), col::MIKROTIK_INDEX, col::MIKROTIK_NAZWA,
                                col::MIKROTIK_CZYAKTYWNY, MikrotikRouterFields(), content);
        addWide(MikrotikPage);
        break;
    case kPageSms: {
        Label164 = new QLabel(content);
        Label164->setObjectName(QStringLiteral("Label164"));
        addWide(Label164);
        break;
    }
    case kPageGrafika:
        addWide(buildPictures(content));
        break;
    case kPageInne:
        Label144 = new QLabel(content);
        Label144->setObjectName(QStringLiteral("Label144"));
        addWide(Label144);
        break;
    case kPagePoczta: {
        // The test button sits in the SMTP group and is enabled only for direct sending; see
        // pocztaModeChanged.
        TestBtn = new QPushButton(QStringLiteral("Test"), content);
        TestBtn->setAutoDefault(false);
        connect(TestBtn, &QPushButton::clicked, this, [this] { RunGuarded([this] { SendTestEmail(); }); });
        auto* box = Fields->Group(kPagePoczta, QStringLiteral("Serwer SMTP"));
        if (auto* form = box ? qobject_cast<QFormLayout*>(box->layout()) : nullptr) form->addRow(TestBtn);
        break;
    }
    case kPageKsef: {
        auto* link = new QLabel(QStringLiteral("<a href=\"https://ksef.podatki.gov.pl/\">Aplikacja "
                                               "Podatnika KSeF</a>"),
                                content);
        connect(link, &QLabel::linkActivated, this, [](const QString& url) { OpenUrl(url); });
        addWide(link);
        break;
    }
    default:
        break;
    }
    // A stretch row under the last widget keeps the rows at the top when the page is taller than
    // its content.
    grid->setRowStretch(grid->rowCount(), 1);
    scroll->setWidget(content);
    return scroll;
}

QWidget* TFormKonfiguracja::buildColumnLists(QWidget* parent)
{
    auto* box = new QGroupBox(QStringLiteral("Układ siatek"), parent);
    auto* l = new QHBoxLayout(box);
    struct
    {
        const char* caption;
        QListWidget** list;
        const char* name;
    } lists[] = {{"Pokaż kolumny Uzytkowników", &LVKolumnyGrid1, "LVKolumnyGrid1"},
                 {"Pokaż kolumny Infrastruktury", &LVKolumnyGrid2, "LVKolumnyGrid2"}};
    // Two checkable lists that formShow fills from the main window's grids; their check states
    // become the column masks okClick saves.
    for (const auto& d : lists) {
        auto* col = new QVBoxLayout;
        col->addWidget(new QLabel(QString::fromUtf8(d.caption), box));
        *d.list = new QListWidget(box);
        (*d.list)->setObjectName(QString::fromLatin1(d.name));
        (*d.list)->setMinimumHeight(160);
        col->addWidget(*d.list);
        l->addLayout(col);
    }
    return box;
}

QWidget* TFormKonfiguracja::buildPictures(QWidget* parent)
{
    auto* holder = new QWidget(parent);
    auto* l = new QVBoxLayout(holder);
    struct
    {
        const char* caption;
        const char* stored;
        QLabel** image;
        QSize size;
    } pictures[] = {
        {"Plik z logo firmy na wydrukach (max 280x90 pix)", "mojelogo.jpg", &Image1, {280, 90}},
        {"Plik z banerem w stopce wydruków (max 681x37 pix)", "mojbaner.jpg", &Image6, {681, 37}}};
    // Each picture gets a fixed frame of its stated maximum size, with "+" to choose a JPEG and
    // "-" to remove it; both only queue the write.
    for (const auto& p : pictures) {
        auto* box = new QGroupBox(QString::fromUtf8(p.caption), holder);
        auto* row = new QHBoxLayout(box);
        *p.image = new QLabel(box);
        (*p.image)->setFixedSize(p.size);
        (*p.image)->setFrameShape(QFrame::StyledPanel);
        (*p.image)->setScaledContents(false);
        auto* add = new QToolButton(box);
        add->setText(QStringLiteral("+"));
        auto* remove = new QToolButton(box);
        remove->setText(QStringLiteral("-"));
        const QString stored = QString::fromLatin1(p.stored);
        connect(add, &QToolButton::clicked, this, [this, stored] {
            const QString file = chooseFile(QStringLiteral("pliki *.jpg (*.jpg)"));
            if (!file.isEmpty()) RunGuarded([&] { StorePicture(stored, file); });
        });
        connect(remove, &QToolButton::clicked, this,
                [this, stored] { RunGuarded([&] { RemovePicture(stored); }); });
        row->addWidget(*p.image);
        row->addWidget(add);
        row->addWidget(remove);
        row->addStretch();
        l->addWidget(box);
    }
    return holder;
}

QList<QWidget*> TFormKonfiguracja::rowExtras(const QString& key, QWidget* parent)
{
    // The operator's free-file row: a read-only path with pick and remove buttons; the stored
    // file's name shows in the row's own label field.
    if (key == QLatin1String("DowolnyPlikBlob")) {
        DowolnyPlikPath = new QLineEdit(parent);
        DowolnyPlikPath->setReadOnly(true);
        DowolnyPlikPath->setObjectName(QStringLiteral("DowolnyPlikPath"));
        auto* pick = new QToolButton(parent);
        pick->setText(QStringLiteral("..."));
        auto* remove = new QToolButton(parent);
        remove->setText(QStringLiteral("X"));
        connect(pick, &QToolButton::clicked, this, [this] {
            const QString file = chooseFile(QStringLiteral("Wszystkie pliki (*)"));
            if (!file.isEmpty()) RunGuarded([&] { StoreUserFile(file); });
        });
        connect(remove, &QToolButton::clicked, this, [this] { RunGuarded([this] { RemoveUserFile(); }); });
        return {DowolnyPlikPath, pick, remove};
    }
    // The four KSeF file rows: an even which takes a certificate (.crt) and an odd one a key
    // (.key); the green tick tells whether a file is stored.
    for (int which = 0; which < 4; ++which) {
        if (key != ksefNameKey(which)) continue;
        auto* pick = new QPushButton(QStringLiteral("Wskaż plik"), parent);
        pick->setAutoDefault(false);
        auto* remove = new QPushButton(QStringLiteral("Usuń"), parent);
        remove->setAutoDefault(false);
        KsefIcon[which] = new QLabel(QStringLiteral("\u2714"), parent);
        KsefIcon[which]->setObjectName(QStringLiteral("KsefIcon") + QString::number(which));
        KsefIcon[which]->setStyleSheet(QStringLiteral("color: green;"));
        const QString filter =
            which % 2 == 0 ? QStringLiteral("Certyfikat (*.crt)") : QStringLiteral("Klucz (*.key)");
        connect(pick, &QPushButton::clicked, this, [this, which, filter] {
            const QString file = chooseFile(filter);
            if (!file.isEmpty()) RunGuarded([&] { StoreKsefFile(which, file); });
        });
        connect(remove, &QPushButton::clicked, this,
                [this, which] { RunGuarded([&] { RemoveKsefFile(which); }); });
        return {KsefIcon[which], pick, remove};
    }
    // Any other key gets no extra widgets.
    return {};
}

QString TFormKonfiguracja::chooseFile(const QString& filter) const
{
    if (ChooseFile) return ChooseFile(filter);
    // The file name is emptied every time the dialog opens.
    return QFileDialog::getOpenFileName(const_cast<TFormKonfiguracja*>(this), QString(), QString(), filter);
}

// ---------------------------------------------------------------- show

void TFormKonfiguracja::showEvent(QShowEvent* e)
{
    TFormEx::showEvent(e);
    // Spontaneous show events come from the window system, as when a minimized window is restored;
    // only a show by the program reloads the dialog, so edits survive a restore.
    if (e->spontaneous()) return;
    SetDropShadow(ShowShadow);
    formShow();
}

void TFormKonfiguracja::formShow()
{
    setWindowTitle(QStringLiteral("Konfiguracja ") + ProgramVersion);
    // The real settings of company 1, never a company's overlay. A setting
    // the company's row cannot take is told and left to be mended here.
    try {
        SetCurrentPodmiot(1);
    } catch (const EDatabaseError& e) {
        TMD::MessageDlg(e.Message(), mtWarning, mbOK);
    }
    // Drops any temporary INI table of this session before the settings are read, in line with the
    // note above.
    GlobalSession()->ExecQueryNoParamCheck(QStringLiteral("DROP TEMPORARY TABLE IF EXISTS INI"));

    Label144->setText(QStringLiteral("ID Stanowiska: ") + HostId);
    for (int page = 0; page < kKonfPageCount; ++page) {
        const int level = pageLevel(page);
        // Level-0 pages always show. Example: with OperatorRightsLevel 2, the SMS page (level 2)
        // shows since 2 <= 2, while Dokumenty (level 1) stays hidden since 2 > 1.
        PageControl1->setTabVisible(page, level == 0 || OperatorRightsLevel <= level);
    }
    // A hidden start page falls back to the first tab, which needs no rights.
    PageControl1->setCurrentIndex(PageControl1->isTabVisible(StartPage) ? StartPage : 0);

    const TKonfValues values = LoadKonfiguracja();
    Fields->SetValues(values);
    // Only the global rows become read-only, and only for operators above level 1.
    Fields->SetGlobalsReadOnly(OperatorRightsLevel > 1);
    // Called directly because a loaded value equal to the widget's current one emits no toggle
    // signal, and the suffixes and SMTP fields must still match it.
    numeracjaChanged();
    pocztaModeChanged();
    // The path edits show the private folder's copy of each program when one exists, and stay
    // empty otherwise.
    WinboxPath->setText(QFile::exists(PrivateFolder + QStringLiteral("winbox.exe"))
                            ? PrivateFolder + QStringLiteral("winbox.exe")
                            : QString());
    PuttyPath->setText(QFile::exists(PrivateFolder + QStringLiteral("putty.exe"))
                           ? PrivateFolder + QStringLiteral("putty.exe")
                           : QString());
    // The free file's path edit shows only a file chosen during this showing.
    DowolnyPlikPath->clear();
    refreshKsefIcons();

    if (FormGlowny) {
        fillColumnList(LVKolumnyGrid1, FormGlowny->DBGrid1, true);
        fillColumnList(LVKolumnyGrid2, FormGlowny->findChild<QTableView*>(QStringLiteral("DBGrid2")), false);
    }
    // Each picture is first fetched from the database into the private folder; a failed fetch is
    // ignored, and whatever copy is there, or none, is shown.
    for (const char* picture : {"mojelogo.jpg", "mojbaner.jpg"}) {
        try {
            FetchFileBlob(0, QString::fromLatin1(picture));
        } catch (const std::exception&) {
        }
        showPicture(QString::fromLatin1(picture));
    }
    // A missing company name (see CompanyNameMissing) overrides the start page and opens Dane
    // firmy, if the operator's rights show that tab.
    if (CompanyNameMissing() && PageControl1->isTabVisible(kPageDaneFirmy))
        PageControl1->setCurrentIndex(kPageDaneFirmy);

    if (Data) {
        // Router datasets are opened if closed and then refreshed, so the pages compare against
        // current rows.
        for (TQuery* q : {Data->QIntruxRouter.get(), Data->QMTRouter.get()})
            if (q && !q->Active()) q->Open();
        // The pages keep what they read as the base of "only what changed".
        if (Data->QIntruxRouter) RefreshQuery(Data->QIntruxRouter.get(), col::INTRUX_INDEX);
        if (Data->QMTRouter) RefreshQuery(Data->QMTRouter.get(), col::MIKROTIK_INDEX);
        IntruxPage->Bind(Data->QIntruxRouter.get());
        MikrotikPage->Bind(Data->QMTRouter.get());
    }
    // Shows the database user, the server version and the server's host name, joined by spaces.
    Label152->setText(QStringLiteral("Podłączony do bazy jako ") +
                      GlobalSession()->GetQueryValueAsString(
                          QStringLiteral("select concat(user(), '   ', version(), '   ', @@hostname)")));
    // currentChanged fires only on a change of tab, so a dialog that opens on the SMS tab it
    // already had reads the balance here.
    if (PageControl1->currentIndex() == kPageSms) smsPageShown();
    // Every showing starts with empty queues.
    m_pendingWrites.clear();
    m_afterCommit.clear();
    m_pendingFiles.clear();
}

void TFormKonfiguracja::hideEvent(QHideEvent* e)
{
    TFormEx::hideEvent(e);
    // Any close but "Zapisz" forgets what the dialog was about to write.
    m_pendingWrites.clear();
    m_afterCommit.clear();
    m_pendingFiles.clear();
    // While hidden, the router pages have no dataset; formShow binds them again.
    if (IntruxPage) IntruxPage->Bind(nullptr);
    if (MikrotikPage) MikrotikPage->Bind(nullptr);
    // A later exec that does not go through ShowKonfiguracja opens on the first tab.
    StartPage = 0;
}

void TFormKonfiguracja::fillColumnList(QListWidget* list, QTableView* grid, bool subscriberGrid)
{
    list->clear();
    // With no grid or no model the list stays empty, and okClick then keeps the stored mask.
    if (!grid || !grid->model()) return;
    const QHeaderView* h = grid->horizontalHeader();
    for (int i = 0; i < h->count(); ++i) {
        QString title = grid->model()->headerData(i, Qt::Horizontal).toString().trimmed();
        // Example: the header "Adres +" becomes "Adres"; a trailing '-' is dropped only for the
        // subscriber grid, whose titles LongColumnTitle then lengthens.
        if (title.endsWith(QLatin1Char('+')) || (subscriberGrid && title.endsWith(QLatin1Char('-'))))
            title = title.left(title.size() - 1).trimmed();
        auto* item = new QListWidgetItem(subscriberGrid ? LongColumnTitle(title) : title, list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // One item per header section, in section order, checked when the column is visible now,
        // so each mask position matches its column.
        item->setCheckState(h->isSectionHidden(i) ? Qt::Unchecked : Qt::Checked);
    }
}

void TFormKonfiguracja::showPicture(const QString& storedName, const QString& path)
{
    // Any name other than the logo's selects the banner frame.
    QLabel* image = storedName == QLatin1String("mojelogo.jpg") ? Image1 : Image6;
    const QPixmap pixmap(path.isEmpty() ? PrivateFolder + storedName : path);
    image->setPixmap(pixmap);
    // The "shows" property holds the stored name while a picture is shown, and is empty when the
    // pixmap failed to load or was cleared.
    image->setProperty("shows", pixmap.isNull() ? QString() : storedName);
}

void TFormKonfiguracja::refreshKsefIcons()
{
    // One existence query per KSeF file: the tick shows when a shared (MB_PRIV 0) blob of that
    // stored name exists, whatever the name setting says.
    for (int which = 0; which < 4; ++which)
        KsefIcon[which]->setVisible(!GlobalSession()->IsQueryEmpty(
            QStringLiteral("select 1 from MagazynBlob where MB_PRIV=:p1 and MB_NAZWA=:p2"),
            {0, QString::fromLatin1(KsefStoredFiles[which])}));
}

void TFormKonfiguracja::numeracjaChanged()
{
    auto* numeracja = qobject_cast<QCheckBox*>(Fields->Field(QStringLiteral("NumeracjaMiesieczna")));
    // The text after the three number masks: "/Miesiąc/Rok" when monthly numbering is checked,
    // otherwise "/Rok", also when the checkbox is missing.
    const QString suffix =
        numeracja && numeracja->isChecked() ? QStringLiteral("/Miesiąc/Rok") : QStringLiteral("/Rok");
    for (const char* key : {"MaskaFvKoniec", "MaskaFvkKoniec", "MaskaUmowaKoniec"})
        if (QLabel* l = Fields->AfterLabel(QString::fromLatin1(key))) l->setText(suffix);
}

void TFormKonfiguracja::pocztaModeChanged()
{
    QButtonGroup* mode = Fields->Radio(QStringLiteral("RodzajWysylaniaMaili"));
    // Id 1 of the sending-mode group is direct sending; any other id, or a missing group, disables
    // the SMTP fields and the test button.
    const bool direct = mode && mode->checkedId() == 1;
    for (const char* key : kSmtpKeys)
        if (QWidget* w = Fields->Field(QString::fromLatin1(key))) w->setEnabled(direct);
    TestBtn->setEnabled(direct);
}

void TFormKonfiguracja::smsPageShown()
{
    QString balance;
    // A missing hook, a thrown error and an empty answer all end in the connection-error text.
    try {
        if (MainWindowHooks().smsGatewayBalance) balance = MainWindowHooks().smsGatewayBalance();
    } catch (const std::exception&) {
        balance.clear();
    }
    Label164->setText(balance.isEmpty()
                          ? QStringLiteral("Błąd połączenia z bramką SMS")
                          : QStringLiteral("Można wysłać ") + balance + QStringLiteral(" wiadomości SMS"));
}

// ---------------------------------------------------------------- save

void TFormKonfiguracja::okClick()
{
    // A value the field's mask would not take whole (a bank number short of
    // digits) would be saved and break every new subscriber's account number.
    if (const TKonfKey* k = Fields->IncompleteField()) {
        // Switches to the field's tab and focuses the field before the message, so the operator
        // sees which field is meant.
        PageControl1->setCurrentIndex(k->Page);
        QWidget* w = Fields->Field(k->Key);
        if (w) w->setFocus();
        // Several fields share a caption ("Port"): the tab and the section tell which.
        QString where = QStringLiteral(" na zakładce \"%1\"").arg(QString::fromUtf8(kPageCaptions[k->Page]));
        if (!k->Group.isEmpty()) where += QStringLiteral(", w sekcji \"%1\",").arg(k->Group.simplified());
        const auto* edit = qobject_cast<QLineEdit*>(w);
        // The typed text is quoted only for line edits that are not passwords, so a password never
        // appears in the message.
        const QString typed = edit && k->Control != TKonfControl::Password
                                  ? QStringLiteral(": \"%1\"").arg(edit->text())
                                  : QString();
        // Example: Pole "Port" na zakładce "Poczta", w sekcji "Serwer SMTP", nie jest wypełnione
        // poprawnie: "25a". Konfiguracja nie została zapisana.
        TMD::MessageDlg(QStringLiteral("Pole \"%1\"%2 nie jest wypełnione poprawnie%3. Konfiguracja nie "
                                       "została zapisana.")
                            .arg(k->Caption, where, typed),
                        mtError, mbOK);
        return;
    }
    // A router's number or bandwidth typed wrong keeps its keys and is named here, not stored as another
    // number.
    for (TKonfRouterPage* page : {IntruxPage, MikrotikPage}) {
        // A non-empty refusal names the row typed wrong; the tab of that page is shown and nothing
        // is saved.
        if (const QString refusal = page->Refusal(); !refusal.isEmpty()) {
            PageControl1->setCurrentIndex(page == IntruxPage ? int(kPageIntrux) : int(kPageMikrotik));
            TMD::MessageDlg(refusal + QStringLiteral(" Konfiguracja nie została zapisana."), mtError, mbOK);
            return;
        }
    }
    // Told before anything is written; the dialog stays open for another file or "Anuluj".
    for (const QString& path : std::as_const(m_pendingFiles)) {
        const QString refusal = storedFileRefusal(path);
        if (refusal.isEmpty()) continue;
        TMD::MessageDlg(refusal + QStringLiteral(" Konfiguracja nie została zapisana."), mtError, mbOK);
        return;
    }
    // Times the whole save; the duration is shown and logged after the try block, whether the save
    // succeeds or fails.
    StopwatchStart();
    const QDateTime started = StopwatchStartTime();
    try {
        // Everything up to commit runs in one transaction: a throw from any step, mustStore
        // included, skips commit and lands in the catch.
        TTransactionGuard transaction(GlobalSession());
        // Router writes come first, then the queued closures in the order the buttons were
        // pressed; that order matters when the free file is removed and stored again.
        IntruxPage->WritePending();
        MikrotikPage->WritePending();
        for (const auto& write : m_pendingWrites)
            write();
        auto masks = [](QListWidget* list) {
            QString mask;
            for (int i = 0; i < list->count(); ++i)
                mask += list->item(i)->checkState() == Qt::Checked ? QLatin1Char('1') : QLatin1Char('0');
            return mask;
        };
        // A list left empty was never shown (its grid had no columns yet, as
        // the device grid at the first start): its stored mask stays.
        const QString mask1 = masks(LVKolumnyGrid1), mask2 = masks(LVKolumnyGrid2);
        if (!mask1.isEmpty()) WriteIniString(OperatorId, QStringLiteral("KolumnyGrid1"), mask1);
        if (!mask2.isEmpty()) WriteIniString(OperatorId, QStringLiteral("KolumnyGrid2"), mask2);
        // The main window gets both masks, empty ones included.
        if (FormGlowny) FormGlowny->SetColumnMasks(mask1, mask2);
        // The form's values are laid over a fresh load of the stored settings, and the result is
        // saved.
        SaveKonfiguracja(Fields->ValuesOver(LoadKonfiguracja()));
        LogEvent(QStringLiteral("Edycja konfiguracji programu"));
        transaction.commit();
        m_pendingWrites.clear();
        m_pendingFiles.clear();
        // Local copies in the private folder change only after commit; std::exchange empties the
        // queue before its closures run.
        for (const auto& local : std::exchange(m_afterCommit, {}))
            local();
        ApplyWorkstationSettings();
        setResult(QDialog::Accepted);
    } catch (const std::exception&) {
        // On failure the queues are dropped and the dialog closes rejected, so nothing the
        // operator chose is kept for a later showing.
        m_pendingWrites.clear();
        m_afterCommit.clear();
        m_pendingFiles.clear();
        // The routers' dataset may show rows the rollback took back.
        for (TKonfRouterPage* page : {IntruxPage, MikrotikPage}) {
            // A failure to drop a router page's pending rows is swallowed, so the error message
            // still shows.
            try {
                page->DropPending();
            } catch (const std::exception&) {
            }
        }
        TMD::MessageDlg(QStringLiteral("Zapis konfiguracji nie powiódł się"), mtError, mbOK);
        setResult(QDialog::Rejected);
    }
    // Milliseconds from the stopwatch start to now go to the main window's label and to the
    // temporary log, on success and on failure.
    const QString elapsed =
        QString::number(started.msecsTo(QDateTime::currentDateTime())) + QStringLiteral(" ms");
    if (FormGlowny && FormGlowny->Label1) FormGlowny->Label1->setText(elapsed);
    LogTempInsert(QStringLiteral("KonfWrite "), elapsed);
    // The dialog closes either way, with the result set above.
    done(result());
}

// ---------------------------------------------------------------- file buttons

void TFormKonfiguracja::StoreProgramFile(const QString& storedName, const QString& path)
{
    // Any stored name other than winbox.exe selects PuttyPath.
    QLineEdit* edit = storedName == QLatin1String("winbox.exe") ? WinboxPath : PuttyPath;
    edit->setText(path);
    // The path is kept for okClick's size check; the write itself runs only inside the save
    // transaction.
    m_pendingFiles.append(path);
    m_pendingWrites.push_back([this, storedName, path] {
        mustStore(StoreFileBlob(0, storedName, path), path);
        // After commit the blob is fetched back into the private folder, where formShow looks for
        // the program.
        m_afterCommit.push_back([storedName] { FetchFileBlob(0, storedName); });
    });
}

void TFormKonfiguracja::RemoveProgramFile(const QString& storedName)
{
    (storedName == QLatin1String("winbox.exe") ? WinboxPath : PuttyPath)->clear();
    // The deletion is queued, and the local copy is removed only after commit, so a failed save
    // leaves it in place.
    m_pendingWrites.push_back([this, storedName] {
        GlobalSession()->ExecQuery(QStringLiteral("delete from MagazynBlob where MB_NAZWA=:p1"),
                                   {storedName});
        m_afterCommit.push_back([storedName] { QFile::remove(PrivateFolder + storedName); });
    });
}

void TFormKonfiguracja::RemoveUserFile()
{
    DowolnyPlikPath->clear();
    if (auto* l = qobject_cast<QLabel*>(Fields->Field(QStringLiteral("DowolnyPlikBlob")))) l->clear();
    // The file stored when "Zapisz" runs: a file chosen earlier in this
    // showing is written before and goes here.
    m_pendingWrites.push_back([this] {
        // The stored name is read when the write runs, so a name written by an earlier queued
        // store is the one removed.
        const QString old = ReadIniString(OperatorId, QStringLiteral("DowolnyPlikBlob"), QString());
        if (old.isEmpty()) return;
        GlobalSession()->ExecQuery(
            QStringLiteral("delete from MagazynBlob where MB_NAZWA=:p1 and MB_PRIV=:p2"), {old, OperatorId});
        WriteIniString(OperatorId, QStringLiteral("DowolnyPlikBlob"), QString());
        // The local copy is removed only after commit.
        m_afterCommit.push_back([old] { QFile::remove(PrivateFolder + old); });
    });
}

void TFormKonfiguracja::StoreUserFile(const QString& path)
{
    // A removal is queued first, so storing a file also deletes the operator's previous one; if a
    // file was already chosen in this showing, that file is stored and then deleted by this
    // removal.
    RemoveUserFile();
    const QString name = QFileInfo(path).fileName();
    DowolnyPlikPath->setText(path);
    if (auto* l = qobject_cast<QLabel*>(Fields->Field(QStringLiteral("DowolnyPlikBlob")))) l->setText(name);
    m_pendingFiles.append(path);
    m_pendingWrites.push_back([this, name, path] {
        // Stored under the file's own name and private to the operator; that name is then written
        // to the DowolnyPlikBlob setting.
        mustStore(StoreFileBlob(OperatorId, name, path), path);
        WriteIniString(OperatorId, QStringLiteral("DowolnyPlikBlob"), name);
        m_afterCommit.push_back([name] { FetchFileBlob(OperatorId, name); });
    });
}

void TFormKonfiguracja::StorePicture(const QString& storedName, const QString& path)
{
    // The chosen file shows at once from its own path; nothing is stored until "Zapisz".
    showPicture(storedName, path);
    m_pendingFiles.append(path);
    m_pendingWrites.push_back([this, storedName, path] {
        // Stored from a file of the stored name, as the printouts look it up.
        const QString copy = PrivateFolder + storedName;
        // QFile::copy does not overwrite, so an old copy is removed first; the copy is removed
        // again after storing, and the after-commit fetch brings it back from the database.
        QFile::remove(copy);
        mustStore(QFile::copy(path, copy), path);
        const bool stored = StoreFileBlob(0, storedName, copy);
        QFile::remove(copy);
        mustStore(stored, path);
        m_afterCommit.push_back([storedName] { FetchFileBlob(0, storedName); });
    });
}

void TFormKonfiguracja::RemovePicture(const QString& storedName)
{
    QLabel* image = storedName == QLatin1String("mojelogo.jpg") ? Image1 : Image6;
    image->clear();
    image->setProperty("shows", QString());
    m_pendingWrites.push_back([this, storedName] {
        GlobalSession()->ExecQuery(QStringLiteral("delete from MagazynBlob where MB_NAZWA=:p1"),
                                   {storedName});
        m_afterCommit.push_back([storedName] { QFile::remove(PrivateFolder + storedName); });
    });
}

void TFormKonfiguracja::StoreKsefFile(int which, const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    // The tick shows the chosen file at once, before any write; refreshKsefIcons resets it to the
    // stored state on the next showing.
    KsefIcon[which]->setVisible(true);
    if (auto* l = qobject_cast<QLabel*>(Fields->Field(ksefNameKey(which)))) l->setText(name);
    m_pendingFiles.append(path);
    m_pendingWrites.push_back([which, name, path] {
        // The blob keeps the fixed stored name under MB_PRIV 0, while the setting keeps the file's
        // original name for display; no local copy follows after commit.
        mustStore(StoreFileBlob(0, QString::fromLatin1(KsefStoredFiles[which]), path), path);
        WriteIniString(0, ksefNameKey(which), name);
    });
}

void TFormKonfiguracja::RemoveKsefFile(int which)
{
    KsefIcon[which]->setVisible(false);
    if (auto* l = qobject_cast<QLabel*>(Fields->Field(ksefNameKey(which)))) l->clear();
    // Deletes both the blob and its name setting within the transaction of "Zapisz".
    m_pendingWrites.push_back([which] {
        GlobalSession()->ExecQuery(
            QStringLiteral("delete from MagazynBlob where MB_PRIV=:p1 and MB_NAZWA=:p2"),
            {0, QString::fromLatin1(KsefStoredFiles[which])});
        WriteIniString(0, ksefNameKey(which), QString());
    });
}

void TFormKonfiguracja::SendTestEmail()
{
    // Disabled while sending, so a second press cannot start another test.
    TestBtn->setEnabled(false);
    // The same address serves as recipient and as sender.
    const QString address = text(Fields, "PocztaOrlixFromAdres");
    const QString subject = QStringLiteral("To jest email testowy z programu Orlix6KSeF (zażółć gęślą jaźń)");
    // Port and SSL come from the value map, not from the widgets.
    const TKonfValues v = Fields->Values();
    // The button is only on with sending "Bezpośrednio": the message goes
    // that way whatever is stored, nothing is written before "Zapisz".
    const int rc = SendEmailDirect(
        address, QString(), subject, subject, text(Fields, "PocztaOrlixBCC"),
        text(Fields, "PocztaOrlixFromNazwa"), address, text(Fields, "PocztaOrlixSerwer"),
        text(Fields, "PocztaOrlixUser"), text(Fields, "PocztaOrlixHaslo"),
        v.value(QStringLiteral("PocztaOrlixPort")).toInt(),
        v.value(QStringLiteral("PocztaOrlixSSL")).toBool() ? QStringLiteral("T") : QStringLiteral("N"), 0,
        MessageBoxCallbacks());
    // The text is chosen by rc: one for a sent message, the other for a failure.
    TellMailOutcome(rc, QStringLiteral("Wiadomość testowa została wysłana na adres ") + address,
                    QStringLiteral("Nie udało się wysłać wiadomości"), MessageBoxCallbacks());
    TestBtn->setEnabled(true);
}

// ----------------------------------------------------------------

TFormKonfiguracja* FormKonfiguracja()
{
    // Created on first use without a parent and kept for the program's life; every
    // ShowKonfiguracja reuses it.
    static TFormKonfiguracja* form = nullptr;
    if (!form) form = new TFormKonfiguracja();
    return form;
}

bool ShowKonfiguracja(int startPage)
{
    TFormKonfiguracja* form = FormKonfiguracja();
    // exec runs the dialog modally and yields true only when okClick saved and accepted.
    form->StartPage = startPage;
    return form->exec() == QDialog::Accepted;
}

bool CompanyNameMissing()
{
    // Example: U_Nazwa1 "ABC" and an empty U_Nazwa2 join to 3 characters, under 5, so the name
    // counts as missing.
    return (ReadIniString(0, QStringLiteral("U_Nazwa1"), QString()) +
            ReadIniString(0, QStringLiteral("U_Nazwa2"), QString()))
               .size() < 5;
}
