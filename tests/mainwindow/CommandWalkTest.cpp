// Every command the operator can reach runs to its own code: the main menu,
// the main window's buttons and menus, and the buttons and menus of each
// window those open that is a list or the subscriber card. Any window or box
// the command opens is closed at once; questions are answered with "Nie" or
// "Anuluj". A command that says it is not available, or that its part is
// missing from the program, fails the walk with its name.
#include "core/MenuTable.h"
#include "core/MessageBox.h"
#include "core/Session.h"
#include "core/forms/ListWindow.h"
#include "core/forms/Logowanie.h"
#include "mainwindow/forms/Glowny.h"
#include "mainwindow/forms/MainWindowHooks.h"
#include "mainwindow/forms/User.h"
#include "registers/forms/RejestrLista.h"
#include "tests/support/LaptopScreen.h"
#include "tests/support/MainWindowDesk.h"
#include "tests/support/ProgramHooksInstalled.h"
#include "tests/support/RowInsert.h"
#include "tests/support/UrlRecorder.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <iostream>
#include <optional>

namespace {

// Commands whose work is still in progress elsewhere, by the caption their
// message names; each comes off this list when its work lands (the test says so).
struct TPendingCommand
{
    const char* caption;
    const char* tag;
};
const TPendingCommand kPendingCommands[] = {
    {"", ""}, // none left; an entry looks like {"Urządzenia - lista", "W3-22b"}
};

// Commands the walk does not run, with why: they end the session the walk runs in.
const char* const kNotWalked[] = {
    "&Plik/Zakończ",     // closes the main window
    "&Operator/Wyloguj", // signs the operator out and asks for a new login
};

bool saysNotAvailable(const QString& text)
{
    return text.endsWith(QStringLiteral("nie jest jeszcze dostępna w tej wersji programu.")) ||
           text == ProgramPartMissingText(text.section(QLatin1Char('"'), 1, 1));
}

QString captionOf(const QString& text)
{
    return text.section(QLatin1Char('"'), 1, 1);
}

bool isWalkable(QWidget* w)
{
    return qobject_cast<TFormUser*>(w) || qobject_cast<TListWindow*>(w) ||
           qobject_cast<TFormRejestrLista*>(w);
}

// A button that only closes its window.
bool closesItsWindow(const QAbstractButton* b)
{
    static const QStringList closing = {QStringLiteral("Zamknij"), QStringLiteral("Anuluj"),
                                        QStringLiteral("OK"), QStringLiteral("Ok"), QStringLiteral("Wyjdź")};
    return closing.contains(QString(b->text()).remove(QLatin1Char('&')).trimmed());
}

} // namespace

class CommandWalk : public MainWindowDesk
{
protected:
    void SetUp() override
    {
        MainWindowDesk::SetUp();
        m_hooks.emplace();
        // Window tests show the main window on databases without a seller name.
        MainWindowHooks().askForCompanyName = [] {};
        TMD::SetTestHook(
            [](const TMD::Shown& shown) { return TMD::CloseAnswer(TMD::StyleFor(shown.buttons)); });
        TMD::ClearRecorded();
        QObject::connect(&m_closer, &QTimer::timeout, [this] { closeWhatOpened(); });
        m_closer.start(20);
    }
    void TearDown() override
    {
        m_closer.stop();
        TMD::ClearTestHook();
        TMD::ClearRecorded();
        MainWindowDesk::TearDown();
        m_hooks.reset();
    }

    // Closes menus, boxes and windows the last command opened; a list or the
    // card is walked first, once per kind.
    void closeWhatOpened()
    {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            popup->close();
            return;
        }
        QWidget* modal = QApplication::activeModalWidget();
        if (modal) noteFit(modal);
        if (modal && !m_kept.contains(modal)) {
            const QString kind = QString::fromLatin1(modal->metaObject()->className());
            if (!m_walking && isWalkable(modal) && !m_walkedKinds.contains(kind)) {
                // Walked from the window's own loop, not from this timer's slot: the timer
                // must stay free to close what the window's commands open.
                m_walkedKinds.insert(kind);
                m_walking = true;
                m_kept.insert(modal);
                QTimer::singleShot(0, modal, [this, window = QPointer<QWidget>(modal), kind] {
                    walkWindow(window, kind);
                    m_kept.remove(window.data());
                    m_walking = false;
                    if (window) close(window);
                });
                return;
            }
            close(modal);
            return;
        }
        // Modeless windows (previews) a command left open.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && !m_kept.contains(w) && w != m_form && !qobject_cast<QMenu*>(w)) {
                noteFit(w);
                w->close();
            }
    }

    // Each kind of window once, as it first showed.
    void noteFit(QWidget* w)
    {
        const QString kind =
            QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') + w->windowTitle();
        if (m_fitChecked.contains(kind)) return;
        m_fitChecked.insert(kind);
        // ORLIX_WALK_SHOTS=<folder> keeps a picture of each window as it first showed.
        if (const QString dir = qEnvironmentVariable("ORLIX_WALK_SHOTS"); !dir.isEmpty())
            w->grab().save(QStringLiteral("%1/%2-%3.png")
                               .arg(dir)
                               .arg(m_fitChecked.size(), 2, 10, QLatin1Char('0'))
                               .arg(QString::fromLatin1(w->metaObject()->className())));
        const QString why = LaptopMisfit(w, w == m_form ? TLaptopWindow::Main : TLaptopWindow::Dialog);
        if (!why.isEmpty()) m_misfits << kind + QStringLiteral(": ") + why;
    }

    static void close(QWidget* w)
    {
        if (auto* d = qobject_cast<QDialog*>(w))
            d->reject();
        else
            w->close();
    }

    // Runs one command and takes note of what it said.
    void run(const QString& name, const std::function<void()>& fire)
    {
        ++m_run;
        // ORLIX_WALK_TRACE=1 names each command as it starts, to find one that hangs.
        if (qEnvironmentVariableIsSet("ORLIX_WALK_TRACE"))
            std::cerr << "walk: " << name.toStdString() << std::endl;
        fire();
        QTest::qWait(5);
        // A command run inside this one (a list's button) has taken its own messages already.
        const QList<TMD::Shown>& shown = TMD::Recorded();
        for (qsizetype i = m_seen; i < shown.size(); ++i)
            if (saysNotAvailable(shown[i].text)) m_failures.append({name, shown[i].text});
        m_seen = shown.size();
    }

    void walkButtonsAndMenus(QWidget* window, const QString& prefix)
    {
        const QPointer<QWidget> alive(window);
        QList<QPointer<QAbstractButton>> buttons;
        for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
            buttons << b;
        for (const QPointer<QAbstractButton>& b : buttons) {
            if (!alive) return;
            if (!b) continue;
            if (qobject_cast<QCheckBox*>(b) || qobject_cast<QRadioButton*>(b) || !b->isEnabled()) continue;
            if (b->window() != window || closesItsWindow(b) || b->text().isEmpty()) continue;
            run(prefix + QStringLiteral(" / ") + b->text(), [b] {
                if (b) b->click();
            });
        }
        if (!alive) return;
        // A window's commands may open windows of its own (a preview over a
        // modal window belongs to it) and close them again: their menus go too.
        QList<QPointer<QMenu>> menus;
        for (QMenu* menu : window->findChildren<QMenu*>())
            menus << menu;
        for (const QPointer<QMenu>& menu : menus)
            if (alive && menu && menu->parentWidget() && menu->parentWidget()->window() == window)
                walkMenu(menu, prefix + QStringLiteral(" / ") + menu->objectName());
    }

    void walkMenu(QMenu* menu, const QString& prefix)
    {
        for (QAction* a : menu->actions()) {
            if (a->isSeparator() || !a->isEnabled() || m_triggered.contains(a)) continue;
            m_triggered.insert(a);
            if (a->menu()) {
                walkMenu(a->menu(), prefix + QStringLiteral("/") + a->text());
                continue;
            }
            QPointer<QAction> alive(a);
            run(prefix + QStringLiteral("/") + a->text(), [alive] {
                if (alive) alive->trigger();
            });
        }
    }

    void walkEverything(TFormGlowny& f);

    void walkWindow(const QPointer<QWidget>& window, const QString& kind)
    {
        m_walkedWindows << kind;
        if (window) walkButtonsAndMenus(window, kind);
    }

    std::optional<ProgramHooksInstalled> m_hooks;
    QTimer m_closer;
    QSet<QWidget*> m_kept;
    QSet<QString> m_walkedKinds;
    QStringList m_walkedWindows;
    QSet<QAction*> m_triggered;
    QSet<QString> m_fitChecked;
    QStringList m_misfits;
    bool m_walking = false;
    int m_run = 0;
    qsizetype m_seen = 0;
    QList<QPair<QString, QString>> m_failures; // command, message
};

// Runs every command the walk reaches: the main menu row by row, then the
// main window's buttons and its other menus (grids, tabs, bars).
void CommandWalk::walkEverything(TFormGlowny& f)
{
    noteFit(&f);

    // The main menu, row by row.
    for (const TMenuCommand* c : f.MenuTable().commands()) {
        const QString path = c->path();
        if (std::find(std::begin(kNotWalked), std::end(kNotWalked), path) != std::end(kNotWalked)) continue;
        QAction* a = f.MenuAction(path);
        if (!a) continue; // captions holding '/' are found by the menu test
        QPointer<QAction> alive(a);
        run(path, [alive] {
            if (alive) alive->trigger();
        });
    }
    // The main window's buttons and its other menus (grids, tabs, bars).
    m_kept.insert(&f);
    for (QMenu* m : f.MainMenu1->findChildren<QMenu*>())
        for (QAction* a : m->actions())
            m_triggered.insert(a);
    walkButtonsAndMenus(&f, QStringLiteral("TFormGlowny"));
}

TEST_F(CommandWalk, NoCommandSaysItIsNotAvailable)
{
    addUser(1, 101, QStringLiteral("Kowalski"));
    TFormGlowny& f = quietForm();
    TUrlRecorder urls(
        {QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("file"), QStringLiteral("mailto")});
    OperatorRightsLevel = 0;
    walkEverything(f);

    std::cout << "Commands run: " << m_run
              << "; windows walked: " << m_walkedWindows.join(QStringLiteral(", ")).toStdString() << "\n";
    EXPECT_GE(m_run, 150);
    for (const char* kind : {"TFormUser", "TFormFvLista", "TFormPzLista", "TFormOplatyLista",
                             "TFormUmowyLista", "TFormZleceniaLista"})
        EXPECT_TRUE(m_walkedWindows.contains(QLatin1String(kind))) << kind << " was not walked";

    QSet<QString> pendingSeen;
    for (const auto& [command, text] : m_failures) {
        const QString caption = captionOf(text);
        bool pending = false;
        for (const TPendingCommand& p : kPendingCommands)
            if (caption == QString::fromUtf8(p.caption)) pending = true;
        if (pending) {
            pendingSeen.insert(caption);
            continue;
        }
        ADD_FAILURE() << command.toStdString() << ": " << text.toStdString();
    }
    for (const TPendingCommand& p : kPendingCommands)
        EXPECT_TRUE(*p.caption == 0 || pendingSeen.contains(QString::fromUtf8(p.caption)))
            << p.caption << " (" << p.tag
            << ") no longer says it is not available: cross it out of kPendingCommands";
}

// Every window and dialog the walk opens fits a 1366x768 laptop screen with
// its default and closing buttons on it. A suite of its own, so that it walks
// a program of its own process: the windows are created once per program.
class CommandWalkScreen : public CommandWalk
{
};

TEST_F(CommandWalkScreen, EveryWindowFitsALaptopScreen)
{
    // On the laptop's own screen, the main window laid out as the program
    // opens it (its saved layout, maximized by default), its frame and status bar on it.
    if (!OnLaptopScreen()) return RunOnLaptopScreen("CommandWalkScreen.EveryWindowFitsALaptopScreen", 600000);
    addUser(1, 101, QStringLiteral("Kowalski"));
    m_form = new TFormGlowny();
    FormGlowny = m_form;
    RestoreMainWindowLayout(m_form);
    ShowMainWindowStarted(*m_form);
    TFormGlowny& f = quietForm();
    TUrlRecorder urls(
        {QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("file"), QStringLiteral("mailto")});
    OperatorRightsLevel = 0;
    QTest::qWait(50);
    // Its frame is the whole screen; the title-bar margin of the other windows is the desktop's.
    const QRect screen(QPoint(0, 0), kLaptopScreen);
    EXPECT_TRUE(screen.contains(f.frameGeometry()));
    EXPECT_TRUE(screen.contains(QRect(f.StatusBar1->mapToGlobal(QPoint(0, 0)), f.StatusBar1->size())))
        << "the status bar is off the screen";
    walkEverything(f);
    std::cout << "Windows checked: " << m_fitChecked.size() << "\n";
    EXPECT_GE(m_fitChecked.size(), 40);
    for (const QString& m : m_misfits)
        ADD_FAILURE() << m.toStdString();
}
