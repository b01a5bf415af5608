// The main window's address-register commands: "Przez Razedu", and with Ctrl
// held the preparation of the register scripts and the direct CSV load;
// without Ctrl the import window opens through its hook.
#include "core/Funkcje2.h"
#include "core/MagazynBlob.h"
#include "core/MessageBox.h"
#include "core/Session.h"
#include "core/SqlScripts.h"
#include "core/TerytTools.h"
#include "mainwindow/forms/Glowny.h"
#include "mainwindow/forms/MainWindowHooks.h"
#include "registers/forms/ImportPa.h"
#include "tests/support/MainWindowDesk.h"
#include "tests/support/OtherWorkstation.h"
#include "tests/support/TestDb.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

class GlownyTerytTest : public MainWindowDesk
{
protected:
    void SetUp() override
    {
        MainWindowDesk::SetUp();
        m_openImportPa = MainWindowHooks().openImportPa;
        TMD::SetTestHook([this](const TMD::Shown&) { return m_answer; });
    }
    void TearDown() override
    {
        MainWindowHooks().openImportPa = m_openImportPa;
        TFormGlowny::ChooseOpenFile = nullptr;
        TFormGlowny::ChooseFolder = nullptr;
        CtrlKeyState = nullptr;
        MainWindowDesk::TearDown();
    }
    // Captions with "/" in them: the items are found by walking the menus.
    QAction* item(const QString& menu, const QString& caption)
    {
        QAction* m = form().MenuAction(menu);
        if (!m || !m->menu()) return nullptr;
        for (QAction* a : m->menu()->actions())
            if (a->text() == caption) return a;
        return nullptr;
    }
    QStringList messages() const
    {
        QStringList out;
        for (const TMD::Shown& s : TMD::Recorded())
            out << s.text;
        return out;
    }
    void write(const QString& path, const QByteArray& text)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    int m_answer = mrYes;
    std::function<void()> m_openImportPa;
};

TEST_F(GlownyTerytTest, PrzezRazeduRunsTheChosenFile)
{
    form();
    // The command needs the highest rights.
    TMD::ClearRecorded();
    TFormGlowny::ChooseOpenFile = [](const QString&, const QString&) -> QString {
        ADD_FAILURE() << "asked for a file below level 0";
        return QString();
    };
    form().MenuAction(QStringLiteral("&Plik/Wczytaj i wykonaj plik SQL/Przez Razedu"))->trigger();
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(messages()[0].startsWith(QStringLiteral("Nie masz uprawnień")));
    OperatorRightsLevel = 0;
    const QString file = m_dir.filePath(QStringLiteral("skrypt.sql"));
    write(file, "create table skrypt_t (a int);\ninsert into skrypt_t\nvalues (5);\n");
    QStringList titles;
    TFormGlowny::ChooseOpenFile = [&](const QString& title, const QString&) {
        titles << title;
        return file;
    };
    TMD::ClearRecorded();
    form().MenuAction(QStringLiteral("&Plik/Wczytaj i wykonaj plik SQL/Przez Razedu"))->trigger();
    EXPECT_EQ(titles, QStringList{QStringLiteral("Wybierz plik SQL")});
    EXPECT_EQ(S()->GetQueryValueAsInteger(QStringLiteral("select a from skrypt_t")), 5);
    // The tests' data source signs in as root; the file runs as a user of the
    // program's database alone, so there is no power to warn of.
    EXPECT_EQ(messages(),
              (QStringList{QStringLiteral("Czy na pewno wykonać zapytania SQL zawarte we wskazanym pliku?"),
                           QStringLiteral("Plik \"") + file + QStringLiteral("\" wczytany poprawnie. ")}));

    // No: nothing runs.
    m_answer = mrNo;
    write(file, "insert into skrypt_t values (6);\n");
    form().MenuAction(QStringLiteral("&Plik/Wczytaj i wykonaj plik SQL/Przez Razedu"))->trigger();
    EXPECT_EQ(S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from skrypt_t")), 1);
}

// "Przez mysql" runs any SQL file as well: level 0 only.
TEST_F(GlownyTerytTest, PrzezMysqlNeedsTheHighestRights)
{
    form();
    QStringList titles;
    TFormGlowny::ChooseOpenFile = [&](const QString& title, const QString&) {
        titles << title;
        return QString();
    };
    OperatorRightsLevel = 1;
    TMD::ClearRecorded();
    form().MenuAction(QStringLiteral("&Plik/Wczytaj i wykonaj plik SQL/Przez mysql"))->trigger();
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(messages()[0].startsWith(QStringLiteral("Nie masz uprawnień")));
    EXPECT_TRUE(titles.isEmpty());
    OperatorRightsLevel = 0;
    TMD::ClearRecorded();
    form().MenuAction(QStringLiteral("&Plik/Wczytaj i wykonaj plik SQL/Przez mysql"))->trigger();
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_EQ(titles, QStringList{QStringLiteral("Wybierz plik SQL")});
}

// "Przez mysql" with a data source's user holding rights on the whole server
// (the tests' root): the file runs, as a user of the program's database
// alone, and the operator is asked once and told nothing of powers; what the
// client then runs is tested below the window.
TEST_F(GlownyTerytTest, PrzezMysqlRunsTheFileWithoutThePowersOfTheDataSourcesUser)
{
    form();
    OperatorRightsLevel = 0;
    const QString file = m_dir.filePath(QStringLiteral("klient.sql"));
    write(file, "create table klient_t (a int);\ninsert into klient_t values (7);\n");
    TFormGlowny::ChooseOpenFile = [&](const QString&, const QString&) { return file; };
    // The client connects through the data source entry.
    std::unique_ptr<QTemporaryDir> odbcDir;
    QByteArray savedOdbc;
    ASSERT_TRUE(PointTestDataSource(DatabaseName(), odbcDir, savedOdbc));
    TMD::ClearRecorded();
    form().MenuAction(QStringLiteral("&Plik/Wczytaj i wykonaj plik SQL/Przez mysql"))->trigger();
    EXPECT_EQ(messages(),
              QStringList{QStringLiteral("Czy na pewno wykonać zapytania SQL zawarte we wskazanym pliku?")})
        << messages().join(QLatin1Char('|')).toStdString();
    RestoreOdbcIni(savedOdbc);
    EXPECT_EQ(S()->GetQueryValueAsInteger(QStringLiteral("select a from klient_t")), 7);
}

// "TERYT.sql" chosen in either script menu is the registers' load: text that
// is not register rows is refused, and while another workstation holds the
// address tables' lock the registers are neither dropped nor loaded.
TEST_F(GlownyTerytTest, TerytScriptFromEitherMenuGoesTheRegistersWay)
{
    form();
    OperatorRightsLevel = 0;
    S()->ExecQuery(QStringLiteral("insert into terc values (1, '14', '', '', '', 'mazowieckie', 'x', 'y')"));
    const QString folder = m_dir.filePath(QStringLiteral("teryt"));
    QDir().mkpath(folder);
    const QString file = folder + QStringLiteral("/TERYT.sql");
    TFormGlowny::ChooseOpenFile = [&](const QString&, const QString&) { return file; };
    TOtherWorkstation other(QStringLiteral("ws2"), DatabaseName());
    ASSERT_EQ(
        other.session->GetQueryValueAsInteger(QStringLiteral("select GET_LOCK(:p1, 1)"), {TerytLockName()}),
        1);
    const struct
    {
        const char* what;
        QByteArray text;
        QString why;
    } cases[] = {
        {"no register rows", "select 1;\n", QStringLiteral("TERYT.sql")},
        {"rows, under another workstation's import",
         "insert terc(id, woj, pow, gmi, rodz, nazwa, nazdod, stan_na) values ('7', '12', '', '', '', "
         "'MAŁOPOLSKIE', 'województwo', '2026-01-01');\n",
         TerytBusyText},
    };
    for (const char* menu : {"Przez Razedu", "Przez mysql"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(menu) + ": " + c.what);
            write(file, c.text);
            TMD::ClearRecorded();
            form()
                .MenuAction(QStringLiteral("&Plik/Wczytaj i wykonaj plik SQL/") + QLatin1String(menu))
                ->trigger();
            const QStringList shown = messages();
            ASSERT_FALSE(shown.isEmpty());
            EXPECT_TRUE(shown.last().startsWith(QStringLiteral("Błąd podczas wykonywania pliku \"") + file))
                << shown.last().toStdString();
            EXPECT_TRUE(shown.last().contains(c.why)) << shown.last().toStdString();
            for (const QString& m : shown)
                EXPECT_FALSE(m.contains(QStringLiteral("wczytany poprawnie"))) << m.toStdString();
            EXPECT_EQ(S()->GetQueryValueAsString(QStringLiteral("select group_concat(id) from terc")),
                      QStringLiteral("1"));
        }
    }
    other.session->ExecQuery(QStringLiteral("DO RELEASE_LOCK(:p1)"), {TerytLockName()});
}

TEST_F(GlownyTerytTest, WithoutCtrlTheImportWindowOpens)
{
    form();
    CtrlKeyState = [] { return false; };
    int opened = 0;
    MainWindowHooks().openImportPa = [&opened] { ++opened; };
    item(QStringLiteral("&Opcje"), QStringLiteral("Baza TERYT / PA"))->trigger();
    item(QStringLiteral("&Opcje/TERYT"), QStringLiteral("Import/uaktualnienie tabel bazy PA"))->trigger();
    EXPECT_EQ(opened, 2);

    // The hook main installs shows the window modally.
    MainWindowHooks().openImportPa = ShowImportPa;
    QString shown;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&shown] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            shown = d->windowTitle();
            d->reject();
        }
    });
    poll.start(20);
    item(QStringLiteral("&Opcje"), QStringLiteral("Baza TERYT / PA"))->trigger();
    poll.stop();
    EXPECT_EQ(shown, QStringLiteral("Import baz TERYT / Punktów Adresowych"));
}

TEST_F(GlownyTerytTest, WithCtrlTheRegisterFilesAreConverted)
{
    form();
    CtrlKeyState = [] { return true; };
    const QString folder = m_dir.filePath(QStringLiteral("TERYT_PA_SRC"));
    QDir().mkpath(folder);
    const QDir src(QStringLiteral(ORLIX_SOURCE_DIR "/tests/data/teryt"));
    for (const QString& name : src.entryList({QStringLiteral("*.zip")}, QDir::Files))
        QFile::copy(src.filePath(name), folder + QLatin1Char('/') + name);
    TFormGlowny::ChooseFolder = [&folder](const QString&) { return folder; };
    TMD::ClearRecorded();
    item(QStringLiteral("&Opcje"), QStringLiteral("Baza TERYT / PA"))->trigger();
    EXPECT_EQ(messages(), (QStringList{QStringLiteral("Czy pobrać dane z plików CSV do tabel TERYT/PA\r\n(") +
                                           folder + QStringLiteral(")?"),
                                       QStringLiteral("Uaktualnienie z CSV OK")}));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/sql/ULIC.sql.zip")));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/sql/14.csv.sql.zip")));
    ASSERT_NE(form().ButtonTest, nullptr);
    EXPECT_FALSE(form().ButtonTest->isVisible());
    EXPECT_EQ(form().ButtonTest->text(), QStringLiteral("KONIEC"));

    // A folder without the files: the error, the busy sign hidden.
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    TMD::ClearRecorded();
    item(QStringLiteral("&Opcje"), QStringLiteral("Baza TERYT / PA"))->trigger();
    ASSERT_EQ(messages().size(), 2);
    EXPECT_TRUE(messages()[1].startsWith(QStringLiteral("Błąd podczas konwertowania CSV na SQL")));
    EXPECT_FALSE(form().ButtonTest->isVisible());
}

// A folder holding the register releases but no address-point archive: the
// registers are converted, nothing is asked for the points' files.
TEST_F(GlownyTerytTest, WithCtrlAFolderOfRegistersAloneIsConverted)
{
    form();
    CtrlKeyState = [] { return true; };
    const QString folder = m_dir.filePath(QStringLiteral("TERYT_SRC"));
    QDir().mkpath(folder);
    const QDir src(QStringLiteral(ORLIX_SOURCE_DIR "/tests/data/teryt"));
    for (const QString& name : src.entryList({QStringLiteral("*.zip")}, QDir::Files))
        if (name != QLatin1String("address_points.zip"))
            QFile::copy(src.filePath(name), folder + QLatin1Char('/') + name);
    TFormGlowny::ChooseFolder = [&folder](const QString&) { return folder; };
    TMD::ClearRecorded();
    item(QStringLiteral("&Opcje"), QStringLiteral("Baza TERYT / PA"))->trigger();
    EXPECT_EQ(messages().value(1), QStringLiteral("Uaktualnienie z CSV OK"))
        << messages().join(QLatin1Char('|')).toStdString();
    for (const char* kind : {"TERC", "WMRODZ", "SIMC", "ULIC"})
        EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/sql/") + QLatin1String(kind) +
                                      QStringLiteral(".sql.zip")))
            << kind;
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/sql/02.csv.sql.zip")));
}

TEST_F(GlownyTerytTest, WithCtrlTheRegisterCsvFilesLoad)
{
    form();
    CtrlKeyState = [] { return true; };
    ASSERT_FALSE(PrivateFolder.isEmpty());
    QDir().mkpath(PrivateFolder);
    const QDir src(QStringLiteral(ORLIX_SOURCE_DIR "/tests/data/teryt"));
    for (const char* kind : {"TERC", "WMRODZ", "SIMC", "ULIC"}) {
        const QString k = QString::fromLatin1(kind);
        const QString stem = k == QLatin1String("WMRODZ") ? k + QStringLiteral("_2026-01-01")
                                                          : k + QStringLiteral("_Urzedowy_2026-01-01");
        ASSERT_TRUE(UnzipFileTo(src.filePath(stem + QStringLiteral(".zip")), PrivateFolder));
        QFile::remove(PrivateFolder + k + QStringLiteral(".csv"));
        ASSERT_TRUE(QFile::rename(PrivateFolder + stem + QStringLiteral(".csv"),
                                  PrivateFolder + k + QStringLiteral(".csv")));
    }
    // The fixture's locality without a name is for the conversion route: the
    // direct load refuses a register with an empty required field.
    QFile simc(PrivateFolder + QStringLiteral("SIMC.csv"));
    ASSERT_TRUE(simc.open(QIODevice::ReadOnly));
    const QByteArray whole = simc.readAll().replace("14;12;05;2;01;1;;0678999;0678999;2026-01-01\r\n", "");
    simc.close();
    ASSERT_TRUE(simc.open(QIODevice::WriteOnly | QIODevice::Truncate));
    simc.write(whole);
    simc.close();
    TMD::ClearRecorded();
    item(QStringLiteral("&Opcje/TERYT"), QStringLiteral("Import/uaktualnienie tabel bazy TERYT"))->trigger();
    EXPECT_EQ(messages(), QStringList{QStringLiteral("Czy pobrać dane z plików CSV do tabel TERYT?")});
    EXPECT_EQ(S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from terc")), 9);
    EXPECT_EQ(S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from ulic")), 4);
}
