// The main menu is built from its table: every command has a caption and a
// rights level, the menu bar holds exactly the table's commands, a command
// without its action reports the missing part and a guarded one refuses a
// weaker operator.
#include "core/MenuTable.h"
#include "core/MessageBox.h"
#include "core/Operatorzy.h"
#include "core/Session.h"
#include "ksef/forms/EksportKsiegowosc.h"
#include "mainwindow/forms/Glowny.h"
#include "mainwindow/forms/MainWindowHooks.h"
#include "registers/forms/EwidencjaSprzedazy.h"
#include "tests/support/MainWindowDesk.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <iostream>

namespace {

// The item of a table row in the built menu bar; nullptr when it is missing.
// Captions may hold '/', so the menu path and the caption are looked up apart.
QAction* itemOf(const TFormGlowny& f, const TMenuCommand& c)
{
    QList<QAction*> actions = f.MainMenu1->actions();
    for (const QString& part : c.menu.split(QLatin1Char('/'))) {
        QMenu* sub = nullptr;
        for (QAction* a : actions)
            if (a->menu() && a->text() == part) sub = a->menu();
        if (!sub) return nullptr;
        actions = sub->actions();
    }
    for (QAction* a : actions)
        if (!a->menu() && !a->isSeparator() && a->text() == c.caption) return a;
    return nullptr;
}

int countItems(const QList<QAction*>& actions)
{
    int n = 0;
    for (QAction* a : actions) {
        if (a->menu())
            n += countItems(a->menu()->actions());
        else if (!a->isSeparator())
            ++n;
    }
    return n;
}

} // namespace

class GlownyMenu : public MainWindowDesk
{
protected:
    void SetUp() override
    {
        MainWindowDesk::SetUp();
        m_level = OperatorRightsLevel;
        TMD::SetTestHook([](const TMD::Shown&) { return 0; });
        TMD::ClearRecorded();
        // A command that wrongly gets through must not leave its window open.
        QObject::connect(&m_closer, &QTimer::timeout, [] {
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) d->reject();
        });
        m_closer.start(50);
    }
    void TearDown() override
    {
        m_closer.stop();
        OperatorRightsLevel = m_level;
        TMD::ClearTestHook();
        TMD::ClearRecorded();
        MainWindowDesk::TearDown();
    }
    int m_level = 0;
    QTimer m_closer;
};

TEST_F(GlownyMenu, EveryCommandOfTheTableHasCaptionLevelAndItsItem)
{
    TFormGlowny& f = form();
    const std::vector<const TMenuCommand*> commands = f.MenuTable().commands();
    ASSERT_FALSE(commands.empty());
    QStringList paths;
    for (const TMenuCommand* c : commands) {
        SCOPED_TRACE(c->path().toStdString());
        EXPECT_FALSE(c->caption.trimmed().isEmpty());
        EXPECT_FALSE(c->menu.isEmpty());
        EXPECT_TRUE(c->level == kNoRightsCheck || (c->level >= 0 && c->level <= 4)) << c->level;
        QAction* a = itemOf(f, *c);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->shortcut(), c->shortcut);
        EXPECT_FALSE(paths.contains(c->path())) << "twice in the table";
        paths << c->path();
    }
    // The bar holds nothing the table does not list.
    EXPECT_EQ(countItems(f.MainMenu1->actions()), int(commands.size()));
    // The keys the operator knows.
    EXPECT_EQ(f.MenuTable().find(QStringLiteral("&Baza użytkowników/Szukaj"))->shortcut,
              QKeySequence(Qt::CTRL | Qt::Key_F));
    EXPECT_EQ(f.MenuTable().find(QStringLiteral("&Narzędzia/Odśwież bazy"))->shortcut,
              QKeySequence(Qt::Key_F5));

    const QStringList missing = f.MenuTable().withoutAction();
    std::cout << "Main menu commands still without an action (" << missing.size() << " of " << commands.size()
              << "):\n";
    for (const QString& p : missing)
        std::cout << "  " << p.toStdString() << "\n";
}

// Whatever the operator's level, a command without its action shows the
// missing-part error with its caption; an item the system binds nothing to stays silent.
TEST_F(GlownyMenu, CommandsWithoutActionSaySoAndUnboundItemsStaySilent)
{
    TFormGlowny& f = form();
    OperatorRightsLevel = 4;
    int unbound = 0;
    for (const TMenuCommand* c : f.MenuTable().commands()) {
        if (c->action) continue;
        SCOPED_TRACE(c->path().toStdString());
        TMD::ClearRecorded();
        itemOf(f, *c)->trigger();
        if (c->noAction) {
            ++unbound;
            EXPECT_TRUE(TMD::Recorded().isEmpty());
            continue;
        }
        ASSERT_EQ(TMD::Recorded().size(), 1);
        EXPECT_EQ(TMD::Recorded()[0].text,
                  ProgramPartMissingText(QString(c->caption).remove(QLatin1Char('&'))));
    }
    EXPECT_EQ(unbound, 4); // three of the device menu, one of "TERYT"
}

// A command with a level refuses an operator one level weaker with the one
// warning and does nothing else (its action may check again inside, silently
// the second time it is never reached).
TEST_F(GlownyMenu, GuardedCommandsRefuseAWeakerOperatorOnce)
{
    TFormGlowny& f = form();
    int guarded = 0;
    for (const TMenuCommand* c : f.MenuTable().commands()) {
        if (!c->action || c->level == kNoRightsCheck) continue;
        SCOPED_TRACE(c->path().toStdString());
        ++guarded;
        OperatorRightsLevel = c->level + 1;
        TMD::ClearRecorded();
        itemOf(f, *c)->trigger();
        ASSERT_EQ(TMD::Recorded().size(), 1);
        EXPECT_EQ(TMD::Recorded()[0].text, RightDeniedMessage(c->level));
        EXPECT_EQ(TMD::Recorded()[0].kind, mtWarning);
    }
    EXPECT_GE(guarded, 10);
}

// The accountant's exports open from "Opcje", each its own window.
TEST_F(GlownyMenu, AccountingExportCommandsOpenTheirWindows)
{
    TFormGlowny& f = form();
    OperatorRightsLevel = 1;
    const QString menu = QStringLiteral("&Opcje/Eksport dokumentów sprzedaży (biuro rachunkowe)");
    struct
    {
        const char* caption;
        std::function<bool(QWidget*)> is;
    } cases[] = {
        {"Pliki wymiany danych", [](QWidget* w) { return qobject_cast<TFormEksportKsiegowosc*>(w); }},
        {"Ewidencje i JPK", [](QWidget* w) { return qobject_cast<TFormEwidencjaSprzedazy*>(w); }}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        const TMenuCommand* row = f.MenuTable().find(menu + QLatin1Char('/') + QString::fromUtf8(c.caption));
        ASSERT_NE(row, nullptr);
        bool opened = false;
        QTimer::singleShot(0, [&] {
            QWidget* w = QApplication::activeModalWidget();
            opened = w && c.is(w);
            if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
        });
        TMD::ClearRecorded();
        itemOf(f, *row)->trigger();
        EXPECT_TRUE(opened);
        EXPECT_TRUE(TMD::Recorded().isEmpty());
    }
}

// The bulk output window is reached from the menu and the side button alike.
TEST_F(GlownyMenu, BulkOutputOpensFromTheMenuAndTheSideButton)
{
    TFormGlowny& f = form();
    OperatorRightsLevel = 1;
    const TMainWindowHooks saved = MainWindowHooks();
    int opened = 0;
    MainWindowHooks().openBulkOutput = [&] { ++opened; };
    TMD::ClearRecorded();
    itemOf(f, *f.MenuTable().find(
                  QStringLiteral("&Narzędzia/Operacje masowe/Drukuj i wyślij dokumenty z wybranego okresu")))
        ->trigger();
    EXPECT_EQ(opened, 1);
    QAbstractButton* button = nullptr;
    for (QAbstractButton* b : f.findChildren<QAbstractButton*>())
        if (b->text() == QStringLiteral("Wydruk faktur")) button = b;
    ASSERT_NE(button, nullptr);
    button->click();
    EXPECT_EQ(opened, 2);
    EXPECT_TRUE(TMD::Recorded().isEmpty());
    MainWindowHooks() = saved;
}

// The files for outside services are written from "Opcje" and "Operacje
// masowe"; the monitoring files go through the network inventory's writers.
TEST_F(GlownyMenu, ExportCommandsWriteTheirFiles)
{
    TFormGlowny& f = form();
    OperatorRightsLevel = 1;
    addUser(1, 1, QStringLiteral("Kowalski"));
    S()->ExecQuery(QStringLiteral("update Userdb set U_TEL1='600100200' where U_INDEX=1"));
    const QString savedFolder = ExportFolder, savedWhere = MainUserWhere;
    const TMainWindowHooks savedHooks = MainWindowHooks();
    ExportFolder = m_dir.path() + QStringLiteral("/eksport/");
    MainUserWhere = QStringLiteral(" WHERE U_INDEX in (1,0) ");
    QStringList smokePing;
    MainWindowHooks().writeSmokePingConfig = [&](int version, const QString& file) {
        smokePing << QStringLiteral("%1 %2").arg(version).arg(file);
        return true;
    };
    MainWindowHooks().writeCactiHostsSql = [&](const QString& file) {
        return QFile(file).open(QIODevice::WriteOnly);
    };
    TMD::SetTestHook([](const TMD::Shown& s) { return s.kind == mtConfirmation ? int(mrYes) : 0; });
    const struct
    {
        const char* path;
        const char* file;
    } cases[] = {
        {"&Opcje/Plik adresowy dla GoogleMaps", "GoogleMaps.tsv"},
        {"&Opcje/Plik kontaktów dla GoogleContacts", "GoogleContacts.csv"},
        {"&Narzędzia/Operacje masowe/Eksport do książki adresowej Envelo", "KsiazkaAdresowaEnvelo.csv"},
        {"&Opcje/Plik z urządzeniami dla Cacti", "Cacti.sql"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const TMenuCommand* row = f.MenuTable().find(QString::fromUtf8(c.path));
        ASSERT_NE(row, nullptr);
        itemOf(f, *row)->trigger();
        EXPECT_TRUE(QFile::exists(ExportFolder + QLatin1String(c.file)));
    }
    itemOf(f, *f.MenuTable().find(QStringLiteral("&Opcje/Plik konfiguracyjny SmokePing")))->trigger();
    EXPECT_EQ(smokePing,
              (QStringList{QStringLiteral("1 ") + ExportFolder + QStringLiteral("smokeping.txt"),
                           QStringLiteral("2 ") + ExportFolder + QStringLiteral("smokeping2.txt")}));
    MainWindowHooks() = savedHooks;
    ExportFolder = savedFolder;
    MainUserWhere = savedWhere;
}
