// The text-variable picker: the lists per kind, descriptions from settings
// kept as typed, and the token handed over through the clipboard.
#include "core/forms/ZmienneTekstowe.h"
#include "core/DbIni.h"
#include "core/MessageBox.h"
#include "core/Query.h"
#include "core/TextVariables.h"
#include "tests/support/TestDb.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

// Each test runs on a database with the upgraded schema; every message box is answered with OK and
// recorded, and the record starts empty.
class ZmienneTekstowe : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        LoadUpgradedSchema();
        TMD::SetTestHook([](const TMD::Shown&) { return mrOk; });
        TMD::ClearRecorded();
    }
    void TearDown() override
    {
        // The message hook is removed before the database is torn down, so no later test sees it.
        TMD::ClearTestHook();
        DbTest::TearDown();
    }
    static QStringList tokens(const QString& kind)
    {
        QStringList out;
        // Tokens come in the order the list gives them, which the table comparisons below depend
        // on.
        for (const TTextVariable& v : TextVariableList(kind))
            out << v.Token;
        return out;
    }
    QStringList tableTokens()
    {
        // Ordered by Z_INDEX, so comparing with tokens() checks the table keeps the list's order
        // as well as its content.
        return S()->GetQueryValuesAsList(QStringLiteral("select Z_NAZWA from Zmienne order by Z_INDEX"));
    }
};

TEST_F(ZmienneTekstowe, EachKindListsItsOwnTokens)
{
    struct TCase
    {
        const char* Kind;
        std::vector<const char*> In;
        std::vector<const char*> Out;
    };
    const TCase cases[] = {
        {"User",
         {"<#SALDO>", "<#IPALL>", "<#ZMIENNAUZYTKOWNIKA_7>", "<#NIPODBIORCY>"},
         {"<#UMOWA_NUMER>", "<#IP>"}},
        {"Umowa",
         {"<#UMOWA_NUMER>", "<#UMOWA_ILEMIESIECY>", "<#DATAKONCAUMOWY>"},
         {"<#SALDO>", "<#NUMERRACHUNKU>"}},
        {"Mac",
         {"<#IP>", "<#BLOKUJTXT>", "<#ENTER>", "<#IPALL>", "<#ABONAMENT>"},
         {"<#IDTXT>", "<#SALDO>", "<#PASMOUPNOCUSER>", "<#ABONAMENTSLOWNIE>"}},
        {"Skrypty",
         {"<#IDTXT>", "<#BLOKUJTXT>", "<#ADRESINSTAL_SKR>", "<#FIRMANAZWA>"},
         {"<#ENTER>", "<#IPALL>", "<#MACALL>", "<#SZABLONALL>", "<#MACTYPALLOPER>", "<#SZABLONNAZWAALL>"}},
    };
    for (const TCase& c : cases) {
        const QStringList list = tokens(QString::fromLatin1(c.Kind));
        for (const char* t : c.In)
            EXPECT_TRUE(list.contains(QString::fromLatin1(t))) << c.Kind << " lacks " << t;
        for (const char* t : c.Out)
            EXPECT_FALSE(list.contains(QString::fromLatin1(t))) << c.Kind << " has " << t;
        QStringList unique = list;
        // removeDuplicates returns how many it dropped; 0 means no token appears twice in a kind.
        EXPECT_EQ(unique.removeDuplicates(), 0) << c.Kind;
    }
    // User and Umowa list the same number of tokens, 61.
    EXPECT_EQ(tokens(QStringLiteral("User")).size(), 61);
    EXPECT_EQ(tokens(QStringLiteral("Umowa")).size(), 61);
}

TEST_F(ZmienneTekstowe, DescriptionWithApostropheIsStoredAsTyped)
{
    // The setting ZmiennaTxtOpis3 becomes the description of <#ZMIENNAUZYTKOWNIKA_3>, and its
    // apostrophes must reach the table unchanged.
    WriteIniString(0, QStringLiteral("ZmiennaTxtOpis3"), QStringLiteral("Kod 'PIN'"));
    FillTextVariableTable(S(), QStringLiteral("Skrypty"));
    EXPECT_EQ(S()->GetQueryValueAsString(
                  QStringLiteral("select Z_OPIS from Zmienne where Z_NAZWA='<#ZMIENNAUZYTKOWNIKA_3>'")),
              QStringLiteral("Kod 'PIN'"));
    EXPECT_EQ(tableTokens(), tokens(QStringLiteral("Skrypty")));
    // A refill replaces the list, for the kind asked.
    FillTextVariableTable(S(), QStringLiteral("Umowa"));
    EXPECT_EQ(tableTokens(), tokens(QStringLiteral("Umowa")));
}

TEST_F(ZmienneTekstowe, InsertPutsTheTokenOnTheClipboardCancelLeavesIt)
{
    // A known text on the clipboard shows whether a pick changed it.
    QApplication::clipboard()->setText(QStringLiteral("schowek"));
    WriteIniString(0, QStringLiteral("ZmiennaTxtOpis3"), QStringLiteral("Kod 'PIN'"));
    // Pick runs the dialog modally and blocks, so each check is queued with singleShot(0) on the
    // form and runs inside the dialog's event loop.
    TFormZmienneTekstowe* f = FormZmienneTekstowe();
    QString shownFirst;
    int rows = 0;
    // Anuluj: nothing picked, the clipboard as it was.
    QTimer::singleShot(0, f, [&] {
        rows = f->DBGrid1->model()->rowCount();
        shownFirst = f->DBText1->text();
        QTest::mouseClick(f->BitBtn2, Qt::LeftButton);
    });
    QString token;
    EXPECT_FALSE(TFormZmienneTekstowe::Pick(QStringLiteral("Umowa"), &token));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("schowek"));
    EXPECT_EQ(rows, 61);
    // The label shows the first token by name order, so the grid opens sorted by Z_NAZWA on its
    // first row.
    EXPECT_EQ(shownFirst,
              S()->GetQueryValueAsString(QStringLiteral("select Z_NAZWA from Zmienne order by Z_NAZWA")));
    // The query is closed when the window closes.
    EXPECT_FALSE(f->QZmienne->Active()) << "closed with the window";

    // A double click on a row inserts it, for the kind of this call; the
    // description from the settings shows as typed.
    QString described, clicked;
    QTimer::singleShot(0, f, [&] {
        const QAbstractItemModel* m = f->DBGrid1->model();
        // The row is found by its token in column 0, and column 1 holds the description shown for
        // it.
        for (int r = 0; r < m->rowCount(); ++r)
            if (m->index(r, 0).data().toString() == QLatin1String("<#ZMIENNAUZYTKOWNIKA_3>"))
                described = m->index(r, 1).data().toString();
        // Row 1 is used, so the pick is not simply whatever row was current on opening.
        clicked = m->index(1, 0).data().toString();
        f->DBGrid1->setCurrentIndex(m->index(1, 0));
        emit f->DBGrid1->doubleClicked(m->index(1, 0));
        if (f->isVisible()) f->reject(); // the test fails instead of waiting
    });
    EXPECT_TRUE(TFormZmienneTekstowe::Pick(QStringLiteral("Skrypty"), &token));
    EXPECT_FALSE(clicked.isEmpty());
    EXPECT_EQ(token, clicked);
    EXPECT_EQ(QApplication::clipboard()->text(), token);
    EXPECT_EQ(described, QStringLiteral("Kod 'PIN'"));

    // "Wstaw" takes the current row.
    QTimer::singleShot(0, f, [&] {
        // Locating a token moves the current row, and the label follows it before the insert
        // button is clicked.
        f->QZmienne->Locate(QStringLiteral("Z_NAZWA"), QStringLiteral("<#IDTXT>"));
        EXPECT_EQ(f->DBText1->text(), QStringLiteral("<#IDTXT>"));
        QTest::mouseClick(f->BitBtn1, Qt::LeftButton);
        if (f->isVisible()) f->reject();
    });
    EXPECT_TRUE(TFormZmienneTekstowe::Pick(QStringLiteral("Skrypty"), &token));
    EXPECT_EQ(token, QStringLiteral("<#IDTXT>"));
    // None of the three picks showed a message box.
    EXPECT_TRUE(TMD::Recorded().isEmpty());
}
