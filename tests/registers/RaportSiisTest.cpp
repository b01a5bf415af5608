// The SIIS run and its window: the files against their golden copies, the
// empty report, a failed run, two workstations at once, and the window's
// options, foreign entities and remembered settings.
#include "registers/forms/RaportSiis.h"
#include "core/DbIni.h"
#include "core/DedicatedSession.h"
#include "core/MessageBox.h"
#include "core/Query.h"
#include "core/Session.h"
#include "core/forms/DateTimePicker.h"
#include "registers/RaportSiisDane.h"
#include "registers/RaportSiisRun.h"
#include "registers/SiisDane.h"
#include "registers/forms/RegistersHooks.h"
#include "tests/registers/SiisFixture.h"
#include "tests/support/OtherWorkstation.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

const QString kSiisGolden = QStringLiteral(ORLIX_SOURCE_DIR "/tests/data/siis/");

class RaportSiis : public SiisTest
{
protected:
    void SetUp() override
    {
        SiisTest::SetUp();
        if (HasFatalFailure()) return;
        AddNetwork();
        m_out = TestOutputDir(QStringLiteral("siis"));
    }
    TSiisRunRequest request(const QSet<QString>& sections = {})
    {
        TSiisRunRequest r;
        r.ReportDate = QDate(2025, 12, 31);
        const QStringList all = SiisSectionOrder();
        r.Sections = sections.isEmpty() ? QSet<QString>(all.begin(), all.end()) : sections;
        r.Folder = m_folder;
        r.Options.Progress = [this](const QString& t) { m_progress << t; };
        return r;
    }
    // The written file compared with its golden copy; the test output keeps it.
    void expectGolden(const QString& name, const QString& keptAs)
    {
        const QByteArray bytes = ReadReportFile(m_folder + name);
        QFile::remove(m_out + QLatin1Char('/') + keptAs);
        QFile::copy(m_folder + name, m_out + QLatin1Char('/') + keptAs);
        const QByteArray expected = ReadReportFile(kSiisGolden + name);
        ASSERT_FALSE(expected.isEmpty()) << name.toStdString();
        EXPECT_EQ(bytes.toStdString(), expected.toStdString()) << name.toStdString();
    }
    QString m_out;
    QStringList m_progress;
};

TEST_F(RaportSiis, BothFilesMatchTheirGoldenCopies)
{
    const TSiisRunResult r = RunSiisReport(request());
    EXPECT_EQ(r.Lines, 31);
    expectGolden(SiisFileName, SiisFileName);
    expectGolden(SiisControlFileName, SiisControlFileName);
    const QByteArray control = ReadReportFile(m_folder + SiisControlFileName);
    EXPECT_TRUE(control.startsWith("[1]  DP,")) << control.left(20).toStdString();
    EXPECT_FALSE(ReadReportFile(m_folder + SiisFileName).startsWith("\xEF\xBB\xBF")) << "no byte-order mark";
    EXPECT_TRUE(m_progress.contains(QStringLiteral("Suma wygenerowanych wpisów: 31")));
    EXPECT_EQ(m_progress.last(), QStringLiteral("Koniec"));
    EXPECT_FALSE(S()->IsQueryEmpty(QStringLiteral("select 1 from LogTemp where LT_NAZWA='RaportSIIS '")));
    // The sets are gone with the run.
    EXPECT_THROW(S()->ExecQuery(QStringLiteral("select 1 from vSiis")), std::exception);
}

TEST_F(RaportSiis, NoSectionTickedWritesBothFilesEmpty)
{
    QFile old(m_folder + SiisFileName);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("stary raport\r\n");
    old.close();
    TSiisRunRequest r = request();
    r.Sections = {QStringLiteral("none")};
    EXPECT_EQ(RunSiisReport(r).Lines, 0);
    EXPECT_TRUE(QFile::exists(m_folder + SiisControlFileName));
    EXPECT_EQ(ReadReportFile(m_folder + SiisFileName), QByteArray());
    EXPECT_EQ(ReadReportFile(m_folder + SiisControlFileName), QByteArray());
    EXPECT_TRUE(m_progress.contains(QStringLiteral("Suma wygenerowanych wpisów: 0")));
}

TEST_F(RaportSiis, AFailedRunLeavesTheFilesAsTheyWere)
{
    RunSiisReport(request());
    const QByteArray before = ReadReportFile(m_folder + SiisFileName);
    // Section Z reads a column that is no longer there.
    S()->ExecQuery(QStringLiteral("alter table Infrastruktura drop column INF_MAXDOWNLOAD"));
    m_progress.clear();
    EXPECT_THROW(RunSiisReport(request()), std::exception);
    EXPECT_TRUE(m_progress.contains(QStringLiteral("Z Wygenerowanych wpisów: 0")));
    EXPECT_EQ(ReadReportFile(m_folder + SiisFileName), before);
    EXPECT_EQ(QDir(m_folder).entryList(QDir::Files), (QStringList{SiisFileName, SiisControlFileName}))
        << "no temporary file stays behind";
    EXPECT_THROW(S()->ExecQuery(QStringLiteral("select 1 from vSiisWezly")), std::exception);
}

TEST_F(RaportSiis, TwoWorkstationsRunAtOnceEachOnItsOwnSets)
{
    TOtherWorkstation other(QStringLiteral("siis_other"), DatabaseName());
    // A hand-made view of the shared schema with one of the sets' names.
    S()->ExecQuery(QStringLiteral("create view vSiis as select 1 as x"));
    CreateSiisDerivedSets(S(), QDate(2025, 12, 31));
    // The other workstation's report date sees nobody active yet.
    CreateSiisDerivedSets(other.session.get(), QDate(2019, 1, 1));
    EXPECT_EQ(S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from vSiisUslugi")), 7);
    EXPECT_EQ(other.session->GetQueryValueAsInteger(QStringLiteral("select count(*) from vSiisUslugi")), 0);
    DropSiisDerivedSets(other.session.get());
    EXPECT_EQ(S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from vSiisUslugi")), 7);
    DropSiisDerivedSets(S());

    // A whole run while the other workstation holds sets of its own.
    CreateSiisDerivedSets(other.session.get(), QDate(2019, 1, 1));
    RunSiisReport(request());
    expectGolden(SiisFileName, QStringLiteral("siis_two_workstations.csv"));
    EXPECT_EQ(other.session->GetQueryValueAsInteger(QStringLiteral("select count(*) from vSiisWezly")), 7);
    DropSiisDerivedSets(other.session.get());
    EXPECT_EQ(S()->GetQueryValueAsInteger(QStringLiteral(
                  "select count(*) from information_schema.views where table_schema=database() and "
                  "table_name='vSiis'")),
              1)
        << "the shared schema's view survives";
    EXPECT_EQ(S()->GetQueryValueAsInteger(QStringLiteral("select x from vSiis")), 1);
}

TEST_F(RaportSiis, BuildingTheSetsLeavesAnOpenTransactionOpen)
{
    {
        TTransactionGuard tx(S());
        S()->ExecQuery(QStringLiteral("insert into Log (LOG_OPIS) values ('w transakcji')"));
        CreateSiisDerivedSets(S(), QDate(2025, 12, 31));
        DropSiisDerivedSets(S());
        EXPECT_TRUE(S()->InTransaction());
    }
    EXPECT_TRUE(S()->IsQueryEmpty(QStringLiteral("select 1 from Log where LOG_OPIS='w transakcji'")));
}

// ---------------------------------------------------------------- the window

class RaportSiisWindow : public RaportSiis
{
protected:
    void SetUp() override
    {
        RaportSiis::SetUp();
        if (HasFatalFailure()) return;
        m_savedHook = RegistersHooks().showUsersTotal;
        RegistersHooks().showUsersTotal = [this](const QString& t) { m_total = t; };
        m_form = new TFormRaportSIIS();
        m_form->show();
    }
    void TearDown() override
    {
        if (m_form) {
            m_form->hide();
            delete m_form;
        }
        RegistersHooks().showUsersTotal = m_savedHook;
        RaportSiis::TearDown();
    }
    QStringList messages() const
    {
        QStringList out;
        for (const TMD::Shown& s : TMD::Recorded())
            out << s.text;
        return out;
    }
    TFormRaportSIIS* m_form = nullptr;
    std::function<void(const QString&)> m_savedHook;
    QString m_total;
};

TEST_F(RaportSiisWindow, TheMenuRunWritesTheTickedSectionsWithTheWindowsOptions)
{
    EXPECT_EQ(m_form->windowTitle(), QStringLiteral("Raport SIIS / SIDUSIS"));
    EXPECT_EQ(m_form->PopupMenu1->actions().size(), 8);
    for (int box = 1; box <= 12; ++box)
        m_form->CheckBox[size_t(box)]->setChecked(box == 12); // P only
    m_form->DateTimePicker1->SetDate(QDate(2025, 12, 31));
    m_form->CheckBox13->setChecked(true);
    m_form->ComboBox1->setCurrentText(QStringLiteral("10"));
    TMD::ClearRecorded();
    m_form->RaportSIIS1->trigger();
    EXPECT_EQ(messages(), QStringList{QStringLiteral("Plik z raportem wygenerowany w ") + m_folder});
    const QStringList lines =
        QString::fromUtf8(ReadReportFile(m_folder + SiisFileName)).split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 4) << "three P records and the last line end";
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("P,\"Węzeł_Główny#+P+#WW-2\"")));
    EXPECT_TRUE(lines[0].contains(QStringLiteral(",\"Tak\",\"\",\"1000\",\"900\",")));
    EXPECT_TRUE(m_form->SpeedButtonEx7->isEnabled());
    EXPECT_EQ(m_form->PageControl1->currentWidget(), m_form->TabSheet5);
    const QString memo = m_form->Memo3->toPlainText();
    EXPECT_TRUE(memo.contains(QStringLiteral("  Start\n")));
    EXPECT_TRUE(memo.contains(QStringLiteral("  P Wygenerowanych wpisów: 3\n")));

    // Section U reports its total to the main window.
    m_form->CheckBox[10]->setChecked(true);
    m_form->RaportSIIS1->trigger();
    EXPECT_EQ(m_total, QStringLiteral("7"));
}

TEST_F(RaportSiisWindow, WithoutTheRegisterNothingIsWritten)
{
    Data->TerytAvailable = false;
    TMD::ClearRecorded();
    m_form->RaportSIIS1->trigger();
    EXPECT_EQ(messages(),
              QStringList{QStringLiteral("Brak dostępu do bazy TERYT lub baza niezaimportowana")});
    EXPECT_FALSE(QFile::exists(m_folder + SiisFileName));
}

TEST_F(RaportSiisWindow, AFailingRunSaysSoAndEnablesTheMenuAgain)
{
    S()->ExecQuery(QStringLiteral("alter table Infrastruktura drop column INF_MAXDOWNLOAD"));
    TMD::ClearRecorded();
    m_form->RaportSIIS1->trigger();
    EXPECT_EQ(messages(), QStringList{QStringLiteral("Błąd podczas generowania Raportu SIIS")});
    EXPECT_TRUE(
        m_form->Memo3->toPlainText().contains(QStringLiteral("  Błąd podczas generowania Raportu SIIS")));
    EXPECT_TRUE(m_form->SpeedButtonEx7->isEnabled());
    EXPECT_FALSE(QFile::exists(m_folder + SiisFileName));
}

TEST_F(RaportSiisWindow, AForeignEntityWithNodesIsNotDeleted)
{
    TQuery* list = m_form->QWezlyPodmiotyObce();
    ASSERT_TRUE(list->Active());
    ASSERT_EQ(list->RecordCount(), 1);
    TMD::ClearRecorded();
    m_form->UsunPodmiot();
    EXPECT_EQ(messages(), QStringList{QStringLiteral(
                              "Nie można usunąć podmiotu obcego do którego przypisane są węzły.")});
    EXPECT_EQ(list->RecordCount(), 1);

    S()->ExecQuery(QStringLiteral("update Wezly set W_INDEXPODMIOTUOBCEGO=0"));
    m_answer = mrNo;
    m_form->UsunPodmiot();
    EXPECT_EQ(list->RecordCount(), 1) << "answered No";
    m_answer = mrYes;
    TMD::ClearRecorded();
    m_form->UsunPodmiot();
    EXPECT_EQ(messages(), QStringList{QStringLiteral("Czy usunąć wybrnany podmiot?")});
    EXPECT_EQ(list->RecordCount(), 0);
    EXPECT_FALSE(S()->IsQueryEmpty(QStringLiteral("select 1 from Log where LOG_OPIS like :p1"),
                                   {QStringLiteral("%Usunięcie podmiotu obcego ID=%1%").arg(m_po)}));
    TMD::ClearRecorded();
    m_form->UsunPodmiot();
    m_form->EdytujPodmiot();
    EXPECT_TRUE(TMD::Recorded().isEmpty()) << "nothing to do on an empty list";
}

TEST_F(RaportSiisWindow, SettingsAreRememberedBetweenShowings)
{
    EXPECT_EQ(m_form->DateTimePicker1->Date(), LastYearEnd(QDate::currentDate()));
    EXPECT_TRUE(m_form->CheckBox17->isChecked());
    m_form->DateTimePicker1->SetDate(QDate(2024, 12, 31));
    m_form->DateTimePicker2->SetDate(QDate(2023, 6, 30));
    m_form->Edit2->setText(QStringLiteral("abc"));
    m_form->CheckBox17->setChecked(false);
    m_form->ComboBox2->setCurrentIndex(2);
    m_form->hide();
    EXPECT_FALSE(m_form->QWezlyPodmiotyObce()->Active());
    delete m_form;
    m_form = new TFormRaportSIIS();
    m_form->show();
    EXPECT_EQ(m_form->DateTimePicker1->Date(), QDate(2024, 12, 31));
    EXPECT_EQ(m_form->DateTimePicker2->Date(), QDate(2023, 6, 30));
    EXPECT_EQ(m_form->Edit2->text(), QStringLiteral("abc"));
    EXPECT_FALSE(m_form->CheckBox17->isChecked());
    EXPECT_EQ(m_form->ComboBox2->currentIndex(), 2);
    EXPECT_EQ(ReadIniString(OperatorId, QStringLiteral("TFormRaportSIISDateTimePicker1"), QString()),
              QStringLiteral("2024-12-31"));
    // The prefix goes into file names: "/" is not taken.
    m_form->Edit2->clear();
    QTest::keyClicks(m_form->Edit2, QStringLiteral("a/b"));
    EXPECT_EQ(m_form->Edit2->text(), QStringLiteral("ab"));
}

} // namespace
