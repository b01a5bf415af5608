// The address-point list page of the report window: the filter's words and
// phrase as bound values, the count, the sort cycle of the first column on
// every entry into the page, and the delete from the source's table.
#include "registers/PunktyAdresoweLista.h"
#include "core/DedicatedSession.h"
#include "core/MessageBox.h"
#include "core/Query.h"
#include "registers/forms/RaportSiis.h"
#include "tests/registers/SiisFixture.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

// These checks need no database: how the filter text splits into terms, the count caption with
// grouped thousands, and the click cycle of TPaListSort.
TEST(PunktyAdresoweListaRules, FilterTermsCountTextAndSortCycle)
{
    // Blanks before, after and between words are dropped, so "  Kowal  12 " yields exactly the two
    // terms "Kowal" and "12".
    EXPECT_EQ(PaFilterTerms(QStringLiteral("  Kowal  12 ")),
              (QStringList{QStringLiteral("Kowal"), QStringLiteral("12")}));
    // A leading double quote makes all that follows one term: the quote is dropped and the inner
    // blank is kept.
    EXPECT_EQ(PaFilterTerms(QStringLiteral("\"Kowal 12")), QStringList{QStringLiteral("Kowal 12")});
    EXPECT_TRUE(PaFilterTerms(QStringLiteral("   ")).isEmpty());
    EXPECT_EQ(PaCountText(0), QStringLiteral("Ilość PA na liście 0"));
    // Digits are grouped in threes with a space, so 1234567 reads "1 234 567".
    EXPECT_EQ(PaCountText(1234567), QStringLiteral("Ilość PA na liście 1 234 567"));
    TPaListSort sort;
    QStringList marks;
    // Traced clicks: PA_IDZASIEGU gives "+"; the lower-case name counts as the same column and
    // flips it to "-"; a third click clears it; a fourth starts again at "+"; a click on PA_GMINA
    // puts "+" there and clears the first column.
    for (const char* field : {"PA_IDZASIEGU", "pa_idzasiegu", "PA_IDZASIEGU", "PA_IDZASIEGU", "PA_GMINA"}) {
        sort.TitleClick(QLatin1String(field));
        marks << sort.Mark(QStringLiteral("PA_IDZASIEGU")) + QLatin1Char('|') +
                     sort.Mark(QStringLiteral("PA_GMINA"));
    }
    EXPECT_EQ(marks, (QStringList{QStringLiteral("+|"), QStringLiteral("-|"), QStringLiteral("|"),
                                  QStringLiteral("+|"), QStringLiteral("|+")}));
}

// Five points that differ only in PA_IDZASIEGU, among them an apostrophe, a percent sign and an
// underscore, so the tests can show that filter text is matched literally.
class PunktyAdresoweLista : public SiisTest
{
protected:
    void SetUp() override
    {
        SiisTest::SetUp();
        if (HasFatalFailure()) return;
        // The sort state from PaListSort() is assignable and persists between tests, so it is
        // reset here before any click cycle is checked.
        PaListSort() = TPaListSort();
        // The table is emptied first, so every count below is out of exactly these five rows.
        S()->ExecQuery(QStringLiteral("delete from PaDodane"));
        for (const char* id :
             {"ID_Kowalska_12", "ID_Kowalska_7", "ID_Nowa_12", "ID_O'Briena_50%", "ID_O_Briena_501"})
            InsertRow(S(), "PaDodane",
                      {{"PA_IDZASIEGU", id},
                       {"PA_TERC", 1002011},
                       {"PA_SIMC", 976712},
                       {"PA_ULIC", 20001},
                       {"PA_NR_PORZADKOWY", "1"},
                       {"PA_MEDIUM", "światłowodowe"},
                       {"PA_TECHNOLOGIA", "GPON"}});
    }
    // Runs the statement built for a filter and returns the matching identifiers; it also checks
    // that CountSql, given the same bound Args, counts the same rows.
    QStringList ids(const QString& filter)
    {
        const TPaListStatement st = PaListStatement(0, filter, PaListSort());
        QStringList out;
        std::unique_ptr<TQuery> q =
            S()->OpenQuery(st.Sql + QStringLiteral(" order by PA_IDZASIEGU"), st.Args);
        for (q->First(); !q->Eof(); q->Next())
            out << q->FieldByName(QStringLiteral("PA_IDZASIEGU"))->AsString();
        EXPECT_EQ(S()->GetQueryValueAsInteger(st.CountSql, st.Args), out.size());
        return out;
    }
};

TEST_F(PunktyAdresoweLista, EveryWordMustOccurAndAPhraseIsOneTerm)
{
    // Every word must occur: "Kowal" matches both Kowalska points, and "12" then leaves only
    // ID_Kowalska_12; ID_Nowa_12 has no "Kowal".
    EXPECT_EQ(ids(QStringLiteral("Kowal 12")), QStringList{QStringLiteral("ID_Kowalska_12")});
    EXPECT_EQ(ids(QStringLiteral("\"Nowa_12")), QStringList{QStringLiteral("ID_Nowa_12")});
    EXPECT_TRUE(ids(QStringLiteral("\"Kowal 12")).isEmpty()) << "the phrase with its blank occurs nowhere";
    // An empty filter restricts nothing, so all five points are listed.
    EXPECT_EQ(ids(QString()).size(), 5);
}

TEST_F(PunktyAdresoweLista, AnApostropheOrAWildcardIsSearchedAsTyped)
{
    // The apostrophe is bound as a value, not spliced into the SQL, so it matches itself.
    EXPECT_EQ(ids(QStringLiteral("O'Briena")), QStringList{QStringLiteral("ID_O'Briena_50%")});
    // If "%" acted as a wildcard, "50%" would also match ID_O_Briena_501; only the literal percent
    // matches.
    EXPECT_EQ(ids(QStringLiteral("50%")), QStringList{QStringLiteral("ID_O'Briena_50%")});
    EXPECT_EQ(ids(QStringLiteral("O_B")), QStringList{QStringLiteral("ID_O_Briena_501")})
        << "_ is no wildcard";
}

TEST_F(PunktyAdresoweLista, EachEntryIntoThePageMovesTheFirstColumnsSortAndUsunDeletes)
{
    TFormRaportSIIS form;
    form.show();
    const auto firstIds = [&form] {
        QStringList out;
        TQuery* q = form.QPunktyAdresowe();
        for (q->First(); !q->Eof(); q->Next())
            out << q->FieldByName(QStringLiteral("PA_IDZASIEGU"))->AsString();
        return out;
    };
    // On its first entry the page opens the query sorted ascending by the first column, and the
    // header gains "+".
    form.PageControl1->setCurrentWidget(form.TabSheet4);
    const QStringList ascending = firstIds();
    EXPECT_EQ(ascending.first(), QStringLiteral("ID_Kowalska_12"));
    EXPECT_EQ(form.DBGrid1->model()->headerData(0, Qt::Horizontal).toString(),
              QStringLiteral("Identyfikator zasięgu+"));
    EXPECT_EQ(form.Label5->text(), QStringLiteral("Ilość PA na liście 5"));
    form.PageControl1->setCurrentWidget(form.TabSheet2);
    EXPECT_FALSE(form.QPunktyAdresowe()->Active()) << "nothing shown while the page is hidden";
    form.PageControl1->setCurrentWidget(form.TabSheet4);
    // The second entry flips the order, so the reversed list equals the ascending one.
    QStringList descending = firstIds();
    std::reverse(descending.begin(), descending.end());
    EXPECT_EQ(descending, ascending);
    EXPECT_EQ(form.DBGrid1->model()->headerData(0, Qt::Horizontal).toString(),
              QStringLiteral("Identyfikator zasięgu-"));
    form.PageControl1->setCurrentWidget(form.TabSheet2);
    // The third entry clears the sort, so the header shows no sign.
    form.PageControl1->setCurrentWidget(form.TabSheet4);
    EXPECT_EQ(form.DBGrid1->model()->headerData(0, Qt::Horizontal).toString(),
              QStringLiteral("Identyfikator zasięgu"));

    // The filter is typed, and waits for a pause in the typing.
    form.Edit1->setText(QStringLiteral("Nowa"));
    // The filter is applied only after typing pauses, so the test polls for up to 3000 ms.
    EXPECT_TRUE(QTest::qWaitFor([&form] { return form.QPunktyAdresowe()->RecordCount() == 1; }, 3000));
    EXPECT_EQ(form.Label5->text(), QStringLiteral("Ilość PA na liście 1"));

    // The confirmation is answered Yes, and its text is checked through the recorded message
    // boxes.
    m_answer = mrYes;
    TMD::ClearRecorded();
    // The delete acts on the current row, which after the "Nowa" filter is the only row left.
    form.SpeedButtonEx11Click();
    ASSERT_EQ(TMD::Recorded().size(), 1);
    EXPECT_EQ(TMD::Recorded()[0].text, QStringLiteral("Czy chcesz usunąć wskazany punkt adresowy?"));
    EXPECT_TRUE(S()->IsQueryEmpty(QStringLiteral("select 1 from PaDodane where PA_IDZASIEGU='ID_Nowa_12'")));
    EXPECT_EQ(form.QPunktyAdresowe()->RecordCount(), 0);
    form.hide();
}

// The point's street code 99999 has no row in ulic, so its details read "brak ulicy" with the
// house number, and the locality name is taken from simc.
TEST_F(PunktyAdresoweLista, DetailsNameTheLocalityAndStreet)
{
    S()->ExecQuery(QStringLiteral("delete from simc"));
    S()->ExecQuery(QStringLiteral("delete from ulic"));
    // simc is reduced to one Kutno row whose code text 0976712 matches the points' PA_SIMC of
    // 976712.
    S()->ExecQuery(
        QStringLiteral("insert into simc values (1, '10', '02', '01', '1', '96', '1', 'Kutno', '0976712', "
                       "'0976712', '2025-01-01')"));
    const int key = S()->GetQueryValueAsInteger(
        QStringLiteral("select PA_INDEX from PaDodane where PA_IDZASIEGU='ID_Kowalska_7'"));
    S()->ExecQuery(
        QStringLiteral("update PaDodane set PA_ULIC=99999, PA_NR_PORZADKOWY='7' where PA_INDEX=:p1"), {key});
    EXPECT_EQ(PaDetailsText(0, key), QStringLiteral("ID_Kowalska_7\r\nKutno\r\nbrak ulicy 7\r\n0"));
}

} // namespace
