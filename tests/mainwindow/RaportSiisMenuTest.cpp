// "Narzędzia" -> "Raport SIIS / SIDUSIS" in the running program: the report
// window opens modally at level 1, its SIIS run writes into the export
// folder, and the users' total reaches the main window's label; its PIT
// run and coordinate buttons work there too.
#include "core/DataModule.h"
#include "core/MessageBox.h"
#include "core/Session.h"
#include "core/forms/DateTimePicker.h"
#include "mainwindow/forms/Glowny.h"
#include "mainwindow/forms/InstallHooks.h"
#include "mainwindow/forms/MainWindowHooks.h"
#include "registers/RaportSiisRun.h"
#include "registers/forms/RaportSiis.h"
#include "registers/forms/RegistersHooks.h"
#include "tests/support/MainWindowDesk.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

namespace {

// The program as main starts it, its export folder one of the test's own.
class RaportSiisMenu : public MainWindowDesk
{
protected:
    void SetUp() override
    {
        MainWindowDesk::SetUp();
        if (HasFatalFailure()) return;
        InstallProgramHooks();
        MainWindowHooks().askForCompanyName = nullptr;
        m_savedFolder = ExportFolder;
        ExportFolder = m_dir.path() + QStringLiteral("/eksport/");
        QDir().mkpath(ExportFolder);
    }
    void TearDown() override
    {
        TMD::ClearTestHook();
        ExportFolder = m_savedFolder;
        MainWindowDesk::TearDown();
    }
    // The caption holds a "/": the item is looked up in its menu by caption.
    QAction* command()
    {
        QAction* tools = form().MenuAction(QStringLiteral("&Narzędzia"));
        if (!tools || !tools->menu()) return nullptr;
        for (QAction* a : tools->menu()->actions())
            if (a->text() == QStringLiteral("Raport SIIS / SIDUSIS")) return a;
        return nullptr;
    }
    QString m_savedFolder;
};

TEST_F(RaportSiisMenu, TheToolsMenuOpensTheReportWindowWhoseRunWritesTheFile)
{
    TFormGlowny& f = form();
    // The report window checks the register itself when it is shown.
    Data->TerytAvailable = false;
    EXPECT_EQ(f.MenuTable().find(QStringLiteral("&Narzędzia/Raport SIIS / SIDUSIS"))->level, 1);
    QAction* command = this->command();
    ASSERT_NE(command, nullptr);

    TMD::SetTestHook([](const TMD::Shown&) { return 0; });
    bool shown = false;
    QTimer::singleShot(0, [&] {
        auto* w = qobject_cast<TFormRaportSIIS*>(QApplication::activeModalWidget());
        if (!w) return;
        shown = true;
        for (int box = 1; box <= 12; ++box)
            w->CheckBox[size_t(box)]->setChecked(box == 1);
        w->RaportSIIS1->trigger();
        w->OkBtn->click();
    });
    command->trigger();
    EXPECT_TRUE(shown);
    EXPECT_TRUE(QFile::exists(ExportFolder + SiisFileName));
    EXPECT_TRUE(QFile::exists(ExportFolder + SiisControlFileName));
    ASSERT_FALSE(TMD::Recorded().isEmpty());
    EXPECT_EQ(TMD::Recorded().last().text, QStringLiteral("Plik z raportem wygenerowany w ") + ExportFolder);

    RegistersHooks().showUsersTotal(QStringLiteral("42"));
    EXPECT_EQ(f.Label1->text(), QStringLiteral("42"));
}

// The PIT side of the same window: "Przypisz wsp. geo." fills a subscriber's
// coordinates from the address points, "Raport PIT" writes the files with the
// subscriber at its point, "Usuń wsp. geo." clears them after its question.
using RaportPitMenu = RaportSiisMenu;

TEST_F(RaportPitMenu, TheReportWindowsPitButtonsWorkAsTheProgramOpensIt)
{
    form();
    S()->ExecQuery(
        QStringLiteral("insert into Podmioty (P_INDEX, P_SKROT, P_CZYAKTYWNY) values (1, 'KUT', 1) "
                       "on duplicate key update P_SKROT='KUT'"));
    S()->ExecQuery(
        QStringLiteral("insert into pa (id, terc, simc, ulic, nr_porzadkowy, szerokosc_geo, dlugosc_geo, "
                       "woj_txt) values (7, 1002011, 976712, 20001, '3', 52.2301234, 19.356789, '10')"));
    S()->ExecQuery(
        QStringLiteral("insert into Wezly (W_TYPREKORDU, W_IDENTYFIKATOR) values ('PE', 'Szafa A')"));
    S()->ExecQuery(QStringLiteral("insert into Infrastruktura (INF_NAZWA, INF_INDEXWEZLA) values ('DSLAM', "
                                  "(select W_INDEX from Wezly))"));
    addUser(1, 41, QStringLiteral("Kowalski"));
    S()->ExecQuery(QStringLiteral(
        "update Userdb set U_PODMIOT=1, U_TER_JST='1002011 - 0976712 - Kutno', U_TER_SYM='0976712', "
        "U_TER_SYM_UL='20001 - ul. Henryka Sienkiewicza', U_ADR_NRDOMU='3', U_DATAAKTYWACJI='2020-01-01', "
        "U_DATADEAKTYWACJI='0000-00-00', U_USL_INTERNET=1, U_PASMODOWNLOADDZIEN=104857600 where U_INDEX=1"));
    S()->ExecQuery(
        QStringLiteral("insert into Mac (M_INDEXUSER, M_INDEXMIEJSCEPODLACZENIA) values (1, (select "
                       "INF_INDEX from Infrastruktura))"));

    QAction* command = this->command();
    ASSERT_NE(command, nullptr);

    TMD::SetTestHook([](const TMD::Shown&) { return mrYes; });
    TMD::ClearRecorded();
    QString placeAfterFill, placeAfterClear;
    bool shown = false;
    QTimer::singleShot(0, [&] {
        auto* w = qobject_cast<TFormRaportSIIS*>(QApplication::activeModalWidget());
        if (!w) return;
        shown = true;
        const QString place =
            QStringLiteral("select concat(U_GEOLOK_SZEROKOSC, ' ', U_GEOLOK_DLUGOSC) from Userdb");
        w->SpeedButtonEx13->click();
        placeAfterFill = S()->GetQueryValueAsString(place);
        w->DateTimePicker2->SetDate(QDate(2025, 12, 31));
        w->Edit2->setText(QStringLiteral("abc"));
        w->CheckBox22->setChecked(false);
        w->RaportPIT1->trigger();
        w->SpeedButtonEx14->click();
        placeAfterClear = S()->GetQueryValueAsString(place);
        w->OkBtn->click();
    });
    command->trigger();
    EXPECT_TRUE(shown);
    QStringList texts;
    for (const TMD::Shown& s : TMD::Recorded())
        texts << s.text;
    // The end of the PIT run names the files' folder, then its notes (the
    // companies of the fixture have no tax id).
    ASSERT_EQ(texts.size(), 3) << texts.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(texts[0], QStringLiteral("Przypisano do klientów 1 nowych współrzędnych geograficznych"));
    EXPECT_TRUE(texts[1].startsWith(QStringLiteral("Pliki wygenerowane w ") + ExportFolder))
        << texts[1].toStdString();
    EXPECT_EQ(texts[2], QStringLiteral("Czy chcesz usunąć wszystkie współrzędne geograficzne klientów?"));
    EXPECT_EQ(placeAfterFill, QStringLiteral("52.2301234 19.3567890"));
    EXPECT_EQ(placeAfterClear, QStringLiteral("0.0000000 0.0000000"));
    QFile ua(ExportFolder + QStringLiteral("abc_PIT06_UA_uslugi_w_adresachKUT_20251231.csv"));
    ASSERT_TRUE(ua.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = ua.readAll().split('\n');
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(
        lines[1].startsWith("\"AD1_1002011_0976712_20001_3_11\",\"PE_Szafa A\",\"\",\"1002011\",\"0976712\","
                            "\"20001\",\"3\",\"52.23012\",\"19.35679\","))
        << lines[1].toStdString();
    EXPECT_TRUE(QFile::exists(ExportFolder + QStringLiteral("abc_PIT01_PO_podmioty_obce_20251231.csv")));
}

} // namespace
