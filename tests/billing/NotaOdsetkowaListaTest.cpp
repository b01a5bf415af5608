// The interest notes list: its caption and main-grid box for one subscriber,
// the overdue filter and "Rozlicz", the search with a pasted apostrophe and
// percent sign, delete and "Wyczyść" (asked, logged, only the listed notes).
#include "billing/forms/NotaOdsetkowaLista.h"
#include "core/MessageBox.h"
#include "core/Query.h"
#include "tests/billing/BillingFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

namespace {

class NotaOdsetkowaListaTest : public BillingTest
{
protected:
    void SetUp() override
    {
        BillingTest::SetUp();
        if (HasFatalFailure()) return;
        TMD::SetTestHook([this](const TMD::Shown&) { return answer; });
        TMD::ClearRecorded();
        user = AddUser(1, 4);
        other = AddUser(1, 5);
    }
    void TearDown() override
    {
        TMD::ClearTestHook();
        BillingTest::TearDown();
    }
    // A note of the subscriber with one line; due Days from today.
    int addNote(int who, const char* amount, int dueDays, const QString& number)
    {
        const QDate today = QDate::currentDate();
        S()->ExecQuery(
            QStringLiteral("insert into Nota (NO_INDEXUSER, NO_DATAWYSTAWIENIA, NO_DATAPLATNOSCI, "
                           "NO_KWOTADOZAPLATY, NO_NUMER, NO_NUMERTXT, NO_FORMAPLATNOSCI) values (:p1, "
                           ":p2, :p3, :p4, 1, :p5, 'przelew')"),
            {who, today.addDays(-20).toString(Qt::ISODate), today.addDays(dueDays).toString(Qt::ISODate),
             A(amount), number});
        const int id = Int(QStringLiteral("select last_insert_id()"));
        S()->ExecQuery(
            QStringLiteral("insert into NotaPozycje (NOP_INDEXNOTA, NOP_INDEXDOC, NOP_KWOTAODSETEK) "
                           "values (:p1, 1, :p2)"),
            {id, A(amount)});
        return id;
    }
    QStringList shown() const
    {
        QStringList out;
        for (const TMD::Shown& s : TMD::Recorded())
            out << s.text;
        return out;
    }
    int user = 0, other = 0;
    int answer = mrYes;
};

TEST_F(NotaOdsetkowaListaTest, FromTheCardTheListIsTheSubscribersWithoutTheMainGridBox)
{
    addNote(user, "15", 5, QStringLiteral("1/3/2025"));
    addNote(other, "20", 5, QStringLiteral("2/3/2025"));
    TFormNotaOdsetkowaLista list;
    list.CheckBoxGlowna->setChecked(true);
    list.UserIndex = user;
    list.show();
    EXPECT_EQ(list.windowTitle(), QStringLiteral("Noty odsetkowe"));
    EXPECT_FALSE(list.CheckBoxGlowna->isVisible());
    EXPECT_FALSE(list.CheckBoxGlowna->isChecked());
    EXPECT_EQ(list.Query()->RecordCount(), 1);
    EXPECT_EQ(list.LabelSuma->text(), QStringLiteral("Pozycji 1 ; Do rozliczenia 15,00 zł z 15,00 zł"));
    list.hide();
    EXPECT_EQ(list.UserIndex, 0);
    list.show();
    EXPECT_EQ(list.windowTitle(), QStringLiteral("Noty odsetkowe - lista"));
    EXPECT_TRUE(list.CheckBoxGlowna->isVisible());
    EXPECT_EQ(list.Query()->RecordCount(), 2);
    list.hide();
}

TEST_F(NotaOdsetkowaListaTest, SettledInFullANoteLeavesTheOverdueListAndItsRed)
{
    const int late = addNote(user, "15", -3, QStringLiteral("1/3/2025"));
    addNote(user, "20", 5, QStringLiteral("2/3/2025"));
    TFormNotaOdsetkowaLista list;
    list.show();
    QTest::mouseClick(list.CheckBoxPoTerminie, Qt::LeftButton);
    ASSERT_EQ(list.Query()->RecordCount(), 1);
    EXPECT_EQ(list.CurrentKey(), late);
    const QVariant colour = list.DBGrid1->model()->index(0, 0).data(Qt::ForegroundRole);
    EXPECT_EQ(colour.value<QColor>(), QColor(Qt::red));
    list.Rozlicz();
    EXPECT_EQ(list.Query()->RecordCount(), 0);
    EXPECT_EQ(Money(QStringLiteral("select NO_KWOTAWPLACONA from Nota where NO_INDEX=:p1"), {late}), A("15"));
    // Nothing of the payments was touched.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Oplaty")), 0);
    list.hide();
}

TEST_F(NotaOdsetkowaListaTest, APastedApostropheAndPercentAreSearchedAsText)
{
    S()->ExecQuery(QStringLiteral("update Userdb set U_NAZWISKO=:p1 where U_INDEX=:p2"),
                   {QStringLiteral("O'Brien 100%"), other});
    addNote(user, "15", 5, QStringLiteral("1/3/2025"));
    const int obrien = addNote(other, "20", 5, QStringLiteral("2/3/2025"));
    TFormNotaOdsetkowaLista list;
    list.show();
    list.Edit1->setText(QStringLiteral("O'Brien 100%"));
    list.TimerSzukajTimer();
    ASSERT_EQ(list.Query()->RecordCount(), 1);
    EXPECT_EQ(list.CurrentKey(), obrien);
    // Typed in the grid, characters stay out of the search; Backspace empties it.
    list.DBGrid1->setFocus();
    QTest::keyClicks(list.DBGrid1, QStringLiteral("x"));
    EXPECT_EQ(list.Edit1->text(), QStringLiteral("O'Brien 100%"));
    QTest::keyClick(list.DBGrid1, Qt::Key_Backspace);
    EXPECT_EQ(list.Edit1->text(), QString());
    list.TimerSzukajTimer();
    EXPECT_EQ(list.Query()->RecordCount(), 2);
    list.hide();
}

TEST_F(NotaOdsetkowaListaTest, DeleteAsksThenRemovesTheNoteWithItsLinesAndLogsIt)
{
    const int note = addNote(user, "15", 5, QStringLiteral("1/3/2025"));
    TFormNotaOdsetkowaLista list;
    list.show();
    answer = mrNo;
    list.Usun();
    EXPECT_EQ(shown(), QStringList{QStringLiteral("Czy usunąć wybrnaną notę?")});
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Nota")), 1);
    answer = mrYes;
    list.Usun();
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Nota")), 0);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from NotaPozycje")), 0);
    EXPECT_EQ(list.Query()->RecordCount(), 0);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Log where LOG_OPIS like :p1"),
                  {QStringLiteral("%Usunięcie Noty ID=%1 %").arg(note)}),
              1);
    list.hide();
}

TEST_F(NotaOdsetkowaListaTest, ClearingOneSubscribersListRemovesOnlyHisNotesAfterAsking)
{
    const int a1 = addNote(user, "15", 5, QStringLiteral("1/3/2025"));
    const int a2 = addNote(user, "16", 5, QStringLiteral("2/3/2025"));
    const int b = addNote(other, "20", 5, QStringLiteral("3/3/2025"));
    TFormNotaOdsetkowaLista list;
    list.UserIndex = user;
    list.show();
    answer = mrNo;
    list.Wyczysc();
    EXPECT_EQ(shown(), QStringList{QStringLiteral("Czy usunąć wszystkie noty widoczne na liście (2)?")});
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Nota")), 3);
    answer = mrYes;
    list.Wyczysc();
    EXPECT_EQ(S()->GetQueryValuesAsList(QStringLiteral("select NO_INDEX from Nota")),
              QStringList{QString::number(b)});
    EXPECT_EQ(S()->GetQueryValuesAsList(QStringLiteral("select NOP_INDEXNOTA from NotaPozycje")),
              QStringList{QString::number(b)});
    for (const int gone : {a1, a2})
        EXPECT_EQ(Int(QStringLiteral("select count(*) from Log where LOG_OPIS like :p1"),
                      {QStringLiteral("%Usunięcie Noty ID=%1 %").arg(gone)}),
                  1);
    EXPECT_EQ(list.Query()->RecordCount(), 0);
    const QString dir = TestOutputDir(QStringLiteral("notes"));
    QDir().mkpath(dir);
    list.hide();
    list.show();
    // The main-grid box is back: its row is laid out again before the look.
    QApplication::processEvents();
    list.grab().save(QDir(dir).filePath(QStringLiteral("noty_lista.png")));
    list.hide();
}

} // namespace
