#include "mainwindow/forms/Glowny.h"

#include "billing/SaldoBazy.h"
#include "core/ActivityLog.h"
#include "core/Columns.h"
#include "core/DataModule.h"
#include "core/DbIni.h"
#include "core/DedicatedSession.h"
#include "core/FolderyProgramu.h"
#include "core/Funkcje.h"
#include "core/Funkcje2.h"
#include "core/MessageBox.h"
#include "core/Operatorzy.h"
#include "core/Podmioty.h"
#include "core/ProgramExit.h"
#include "core/Query.h"
#include "core/Session.h"
#include "core/VatRates.h"
#include "core/forms/GripPanel.h"
#include "core/forms/OperatorZmienHaslo.h"
#include "core/forms/UkladySiatek.h"
#include "ksef/KsefOperacje.h"
#include "mainwindow/forms/GlownyInfraTab.h"
#include "mainwindow/forms/GlownyUserGrid.h"
#include "mainwindow/forms/MainWindowHooks.h"
#include "mainwindow/forms/User.h"
#include "platform/PrivateFolder.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QTreeWidget>

std::atomic<bool> TFormGlowny::PingRunning{false};
TFormGlowny* FormGlowny = nullptr;

namespace {

const QString kGrid1Section = QStringLiteral("TFormGlownyDBGrid1");

// Waits processing window messages (timers and clicks go on meanwhile).
void ProcessFor(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

} // namespace

TFormGlowny::TFormGlowny(QWidget* parent) : TFormEx(parent)
{
    setObjectName(QStringLiteral("FormGlowny"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Orlix6 KSeF (%1) ").arg(ProgramVersion));
    formCreate();
}

TFormGlowny::~TFormGlowny()
{
    if (Data && Data->QUserdb) {
        Data->QUserdb->BeforeOpen = nullptr;
        Data->QUserdb->AfterOpen = [](TQuery&) {
            if (Data && Data->UpdateStatusBar) Data->UpdateStatusBar();
        };
    }
    if (Data && Data->UpdateStatusBar && FormGlowny == this) Data->UpdateStatusBar = nullptr;
    MainWindowHooks().loadInfraGridState = nullptr;
    if (m_connectedOthers) {
        if (Data) Data->UserGroupsChanged = Data->InfraGroupsChanged = nullptr;
        MainWindowHooks().ordersListCaptionChanged = nullptr;
    }
}

void TFormGlowny::connectOtherWindows()
{
    // A group added, renamed or deleted in the dictionaries shows in the filter
    // list at once, keeping the operator's checks.
    if (Data) {
        Data->UserGroupsChanged = [this] {
            RunGuarded([this] {
                SaveListViewChecks(GrupyUserListView);
                WczytajSortowanieUser();
            });
        };
        Data->InfraGroupsChanged = [this] {
            RunGuarded([this] {
                if (InfraGroupsReload) InfraGroupsReload();
            });
        };
    }
    // The card's last look at the orders recounts the order-list button.
    MainWindowHooks().ordersListCaptionChanged = [this](const QString& caption) {
        SpeedButtonEx29->setText(caption);
    };
    m_connectedOthers = true;
}

void TFormGlowny::formCreate()
{
    StopwatchStart();
    OperatorRightsLevel = 1;

    // The private folder: also where private sessions make theirs. It lies in
    // the user's own folder; the program folder is not the program's to
    // write. Without it nothing the program writes would have a place, so the
    // start ends here, saying why.
    const QString priv = UserPrivateFolder();
    const QString why = PrepareWriteFolder(priv);
    if (!why.isEmpty()) {
        TMD::MessageDlg(QStringLiteral("Nie można utworzyć katalogu prywatnego programu:\r\n") + priv +
                            QStringLiteral("\r\n(") + why +
                            QStringLiteral(").\r\nProgram zapisuje tam swoje pliki i bez niego nie zostanie "
                                           "uruchomiony."),
                        mtError, mbOK);
        HaltProgram(11);
    }
    PrivateFolder = priv;
    DefaultSessionPrivateDir = PrivateFolder;
    HostId = GetHostId();

    createTimers();
    connect(TimerSzukajUser, &QTimer::timeout, this, [this] {
        TimerSzukajUser->stop();
        RunGuarded([this] { RefreshUsers(); });
    });

    buildUi();
    PageControl1->setCurrentIndex(0);
    Label4->clear();

    // Time away from the program is measured; coming back after more than
    // 90 s re-reads the grid.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive) {
            StartIdleStopwatch();
            return;
        }
        if (!LoginSucceeded || !isVisible()) return;
        QTimer::singleShot(50, this, [this] {
            if (!isActiveWindow() || Closing) return;
            if (LogIdleTime() > 90) RunGuarded([this] { RefreshUsers(); });
        });
    });
}

namespace {

QMargins frameOf(QWidget* w)
{
    QMargins frame(w->geometry().left() - w->frameGeometry().left(),
                   w->geometry().top() - w->frameGeometry().top(),
                   w->frameGeometry().right() - w->geometry().right(),
                   w->frameGeometry().bottom() - w->geometry().bottom());
    // Not framed yet: the title bar as the style draws one.
    if (frame.top() <= 0) frame.setTop(w->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, w));
    return frame;
}

// Where no window manager maximizes it (a bare X server, a remote session)
// the window keeps its first or saved size: 800 lines on a laptop's 768 put
// the status bar below the screen. No larger than the screen's available
// area with the frame, not below the minimum; moved onto it.
bool fitUnmaximized(QWidget* w)
{
    if (w->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) return false;
    const QScreen* s = w->screen();
    if (!s) return false;
    const QMargins frame = frameOf(w);
    const QRect avail = s->availableGeometry();
    const QSize room = avail.marginsRemoved(frame).size();
    if (room.isEmpty()) return false;
    const QSize size = w->size().boundedTo(room).expandedTo(w->minimumSize());
    const bool resized = size != w->size();
    if (resized) w->resize(size);
    const QSize outer = size.grownBy(frame);
    const QPoint at = w->frameGeometry().topLeft();
    const QPoint in(qBound(avail.left(), at.x(), qMax(avail.left(), avail.right() + 1 - outer.width())),
                    qBound(avail.top(), at.y(), qMax(avail.top(), avail.bottom() + 1 - outer.height())));
    if (in != at) w->move(in);
    return resized || in != at;
}

// Maximized where nobody acts on it (no window manager): Qt says maximized,
// the window keeps its size. It takes the screen's free area itself; where a
// manager maximized it already, this changes nothing.
void fitMaximized(QWidget* w)
{
    if (!(w->windowState() & Qt::WindowMaximized) || (w->windowState() & Qt::WindowFullScreen)) return;
    const QScreen* s = w->screen();
    if (!s) return;
    const QRect room = s->availableGeometry();
    if (room.contains(w->frameGeometry()) && w->frameGeometry().size() == room.size()) return;
    const QMargins frame = w->isVisible() ? frameOf(w) : QMargins();
    const QRect inner = room.marginsRemoved(frame);
    if (!inner.isEmpty() && w->geometry() != inner) w->setGeometry(inner);
}

} // namespace

void TFormGlowny::showEvent(QShowEvent* e)
{
    TFormEx::showEvent(e);
    if (e->spontaneous()) return;
    RunGuarded([this] { formShow(); });
    fitUnmaximized(this);
    fitMaximized(this);
}

void TFormGlowny::changeEvent(QEvent* e)
{
    TFormEx::changeEvent(e);
    if (e->type() != QEvent::WindowStateChange || !isVisible()) return;
    // After the platform's own step (a restore puts back the normal size),
    // or at once where none comes (no window manager).
    m_fitAfterStateChange = true;
    QTimer::singleShot(0, this, [this] { fitAfterStateChange(false); });
}

void TFormGlowny::moveEvent(QMoveEvent* e)
{
    TFormEx::moveEvent(e);
    fitAfterStateChange(true);
}

void TFormGlowny::fitAfterStateChange(bool afterMove)
{
    if (!m_fitAfterStateChange || !isVisible()) return;
    fitMaximized(this);
    const bool moved = fitUnmaximized(this);
    // Only the platform's own steps (a resize, then a move that may put the
    // window off the screen again): once a move leaves it on the screen, the
    // operator's later moves are his.
    if (afterMove && !moved && !(windowState() & Qt::WindowMaximized)) m_fitAfterStateChange = false;
}

void TFormGlowny::formShow()
{
    if (!LoginSucceeded) return;
    m_closed = false;
    TimerBudujOkna->start();

    if (QAction* a = MenuAction(QStringLiteral("&Narzędzia/vOVE v5")))
        a->setVisible(QDate::currentDate() >= QDate(2026, 4, 1));
    PingRunning = false;
    VoveRunning = false;
    IntruxRunning = false;
    Closing = false;
    setWindowTitle(QStringLiteral("Orlix6 KSeF (") + ProgramVersion + QStringLiteral(") "));

    applyFolders();

    Label1->setVisible(false);
    const QStringList families = QFontDatabase::families();
    if (families.contains(QStringLiteral("MS Sans Serif")))
        LogEvent(QStringLiteral("Czcionka MS Sans Serif obecna w systemie"));
    if (families.contains(QStringLiteral("Inconsolata")))
        LogEvent(QStringLiteral("Czcionka Inconsolata obecna w systemie"));

    TQuery* q = Data ? Data->QUserdb.get() : nullptr;
    if (q) {
        q->BeforeOpen = [this](TQuery& query) { BuildUserQuery(query); };
        // The shown keys are published before the status bar reads them.
        q->AfterOpen = [this](TQuery& query) {
            MainUserIdList = UserIdListText(DistinctKeys(query, col::U_INDEX));
            MainUserWhere = UserWhereText(MainUserIdList);
            UpdateStatusBar();
        };
        Data->UpdateStatusBar = [this] { UpdateStatusBar(); };
    }
    connectOtherWindows();
    SetVatRateTexts(QDate::currentDate());

    try {
        LoadMainWindowState();
    } catch (const std::exception&) {
    }
    // The card's size, panels and device sort are the operator's too.
    try {
        if (FormUser) FormUser->LoadLayout();
    } catch (const std::exception&) {
    }

    if (q) {
        q->Close();
        q->Open();
        const int rekord =
            TDbIni(QStringLiteral("app"), OperatorId).ReadInteger(kGrid1Section, QStringLiteral("Rekord"), 0);
        if (rekord != 0) q->Locate(col::U_INDEX, TArg(rekord));
    }
    colourGroupList();
    resizeEvent(nullptr);

    TimerRefresh2->start();
    TimerRefresh->start();
    if (MainWindowHooks().askForCompanyName) MainWindowHooks().askForCompanyName();
    TimerAktualizacja->setInterval(90000);
    if (ReadIniBool(OperatorId, QStringLiteral("SprawdzajAktualizacje"), true)) TimerAktualizacja->start();
    UpdateButtonCounters();
    Label3->clear();
    TimerPoStarcie->setInterval(10);
    TimerPoStarcie->start();
    TimerOtworzTabele->setInterval(5);
    TimerOtworzTabele->start();
    TimerCron->setInterval(3000);
    TimerCron->start();

    if (q) attachGrid();
    if (auto* infra = qobject_cast<TGlownyInfraTab*>(TabInfrastruktura)) {
        infra->Start();
        restoreInfraRow();
    }
    stampLists();
    ResetPingInfra();
}

void TFormGlowny::applyFolders()
{
    // Export and archive folders; a separator is always appended, and a
    // relative setting lies in the user's folder, not in the start folder.
    ExportFolder =
        ProgramWriteFolder(ReadIniString(OperatorId, QStringLiteral("KatalogEksportow"), QString()),
                           QStringLiteral("orlix_eksporty"));
    ArchiveFolder = ProgramWriteFolder(ReadIniString(OperatorId, QStringLiteral("KatalogArch"), QString()),
                                       QStringLiteral("orlix_archiwizacja"));
    // A folder that cannot be written to is said now, not at the first
    // export that silently leaves no file.
    const struct
    {
        const QString& folder;
        const char* what;
    } folders[] = {{ExportFolder, "Katalog eksportów i wydruków PDF"},
                   {ArchiveFolder, "Katalog archiwizacji"}};
    for (const auto& f : folders) {
        const QString why = PrepareWriteFolder(f.folder);
        if (why.isEmpty()) continue;
        const QString text = QString::fromUtf8(f.what) + QStringLiteral(" ") + f.folder +
                             QStringLiteral(" jest niedostępny (") + why +
                             QStringLiteral("). Proszę wskazać inny w konfiguracji programu.");
        LogEvent(text.left(200));
        TMD::MessageDlg(text, mtWarning, mbOK);
    }
    // Older installations made the program's own folders 0755; they hold
    // subscribers' data, keys and archives. Those left in the program folder
    // by an installation that wrote there are no longer used, but still hold
    // what it wrote.
    for (const QString& base : {UserDataFolder(), ProgramFolder()}) {
        QStringList tightened;
        for (const char* own : {"orlix_priv", "orlix_eksporty", "orlix_archiwizacja"})
            if (TightenProgramFolder(base + QLatin1String(own))) tightened << QLatin1String(own);
        if (!tightened.isEmpty())
            LogEvent(QStringLiteral("Foldery programu dostępne odtąd tylko dla właściciela (0700): ") +
                     tightened.join(QStringLiteral(", ")) + QStringLiteral(" w ") + base);
    }
}

void TFormGlowny::ApplyWorkstationSettings()
{
    applyFolders();
    // Balances and the grid follow settings that change what they count.
    TSaldoBazy::Create(0);
    if (Data && Data->QUserdb && Data->QUserdb->Active()) RefreshQuery(Data->QUserdb.get(), col::U_INDEX);
    // The status bar drops or shows its statistics by "StatystykiDolnegoPaska".
    UpdateStatusBar();
    if (Data) Data->CheckTerytDatabase();
}

void TFormGlowny::SetColumnMasks(const QString& mask1, const QString& mask2)
{
    if (!mask1.isEmpty()) {
        m_columnMask1 = mask1;
        ApplyColumnMask(DBGrid1, mask1);
    }
    if (auto* grid2 = findChild<QTableView*>(QStringLiteral("DBGrid2")); grid2 && grid2->model())
        ApplyColumnMask(grid2, mask2);
}

void ApplyWorkstationSettings()
{
    if (FormGlowny) FormGlowny->ApplyWorkstationSettings();
}

void TFormGlowny::reject()
{
    // Escape does not close the desk; "Zakończ" and the window's close do.
    if (m_closed) TFormEx::reject();
}

void TFormGlowny::closeEvent(QCloseEvent* e)
{
    if (!m_closed) {
        if (LoginSucceeded && !FormCloseQuery()) {
            e->ignore();
            return;
        }
        m_closed = true;
        formClose();
    }
    e->accept();
    TFormEx::closeEvent(e);
}

void TFormGlowny::formClose()
{
    // The open windows' timers (this one's refreshes, checks and searches)
    // read the database this close ends with: none may tick from here on, or
    // a tick after the close reports a lost connection.
    for (QWidget* window : QApplication::topLevelWidgets())
        for (QTimer* t : window->findChildren<QTimer*>())
            t->stop();
    // Nothing here may stop the program from ending: the first failure
    // skips the rest silently.
    try {
        ProcessFor(50);
        try {
            GlobalSession()->RollbackOpenTransaction();
        } catch (...) {
        }
        TQuery* q = Data ? Data->QUserdb.get() : nullptr;
        if (q && q->Active() && LoginSucceeded) {
            SaveMainWindowState();
            SaveGridLayout(this, DBGrid1);
            if (FormUser) FormUser->SaveLayout();
        }
        LogEvent(QStringLiteral("Wylogowanie z systemu operatora ") + OperatorLogin + QStringLiteral(" (ID") +
                 QString::number(OperatorId) + QStringLiteral(")"));
        for (const char* ext :
             {"", "bmp", "crt", "key", "txt", "xml", "html", "param", "bat", "zip", "out", "jpg", "exe"})
            DeleteFilesByExtension(PrivateFolder, QLatin1String(ext));
        detachGrid();

        // Background threads get up to 7 s to see the flags and finish.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        QElapsedTimer wait;
        wait.start();
        while (wait.elapsed() < 7000 && (PingRunning || VoveRunning))
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        ProcessFor(50);
        QApplication::restoreOverrideCursor();
        if (Data) Data->CloseDatasets();
        ProcessFor(50);
        if (Data && Data->Database) Data->Database->Close();
    } catch (...) {
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
    }
}

void TFormGlowny::DeleteFilesByExtension(const QString& folder, const QString& extension)
{
    if (folder.isEmpty()) return;
    QDir dir(folder);
    const QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& fi : files) {
        const QString name = fi.fileName();
        const int dot = name.lastIndexOf(QLatin1Char('.'));
        const QString ext = dot < 0 ? QString() : name.mid(dot + 1);
        // An empty extension means files without one ("name" but also "name.").
        if (ext.compare(extension, Qt::CaseInsensitive) != 0) continue;
        QFile::remove(fi.absoluteFilePath());
    }
}

QList<TGripPanel*> TFormGlowny::gripPanels() const
{
    // The device-grid panel and the button panel, where the window has them.
    QList<TGripPanel*> out;
    for (const char* name : {"GripPanel1", "GripPanel3"})
        if (auto* panel = findChild<TGripPanel*>(QLatin1String(name))) out << panel;
    return out;
}

QString ColumnMask(const QTableView* grid)
{
    QString mask;
    const QHeaderView* h = grid->horizontalHeader();
    for (int i = 0; i < h->count(); ++i)
        mask += h->isSectionHidden(i) ? QLatin1Char('0') : QLatin1Char('1');
    return mask;
}

void ApplyColumnMask(QTableView* grid, const QString& mask)
{
    QHeaderView* h = grid->horizontalHeader();
    // A mask of another length belongs to another version of the grid (or to
    // none at all): applied, it would hide columns it never named.
    if (mask.size() != h->count()) return;
    for (int i = 0; i < h->count(); ++i)
        h->setSectionHidden(i, mask.mid(i, 1) != QLatin1String("1"));
}
