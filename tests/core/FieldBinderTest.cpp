// An editor's number fields go to their columns as the program reads them:
// when a changed text does not read nothing is written and the field is named
// with its caption, never left to the server (which stores "7,5" in a count
// as 8, "1O" as 1 and "abc" as 0).
#include "core/forms/FieldBinder.h"
#include "core/Columns.h"
#include "core/Query.h"
#include "tests/support/TestDb.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>
#include <gtest/gtest.h>

// Binds line edits to number columns of a live Userdb row and checks how typed texts are read when
// saved. Each test creates its own table, loads the row into the binder, types into the edits,
// calls Store while the query is in Edit, then posts on an empty result or cancels on a refusal.
// It then reads the row back with SQL. A refusal message begins with the caption of the label in
// the same grid row, and RefusedControl points at the edit that was refused.
class FieldBinderNumbers : public DbTest
{
};

TEST_F(FieldBinderNumbers, NumbersReadByTheProgramOrTheSaveIsRefusedNamingTheFieldAndWritingNothing)
{
    // The columns as the schema declares them, in a table of this test's own.
    S()->ExecQuery(QStringLiteral("create table Userdb (U_INDEX int not null auto_increment primary key, "
                                  "U_NRKLIENTA int not null, U_NAZWISKO varchar(125) not null, U_KOSZT "
                                  "decimal(16,2) not null default 0, U_MAXZALEGLOSC int default null, "
                                  "U_GEOLOK_SZEROKOSC decimal(16,7) not null default 0)"));
    S()->ExecQuery(QStringLiteral("insert into Userdb set U_NRKLIENTA=5, U_NAZWISKO='Nowak', U_KOSZT=1, "
                                  "U_MAXZALEGLOSC=3"));
    // The edits and labels are parented to page and freed with it; the layout places each label
    // beside its edit in the same row.
    QWidget page;
    auto* grid = new QGridLayout(&page);
    auto* count = new QLineEdit(&page);
    auto* money = new QLineEdit(&page);
    auto* geo = new QLineEdit(&page);
    grid->addWidget(new QLabel(QStringLiteral("Maksymalna zaległość"), &page), 0, 0);
    grid->addWidget(count, 0, 1);
    // The caption's own colon is not doubled: this label gives refusals starting "Koszt: ".
    grid->addWidget(new QLabel(QStringLiteral("Koszt:"), &page), 1, 0);
    grid->addWidget(money, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Szer."), &page), 2, 0);
    grid->addWidget(geo, 2, 1);
    TFieldBinder binder;
    binder.Text(count, col::U_MAXZALEGLOSC);
    binder.Text(money, col::U_KOSZT);
    binder.Text(geo, col::U_GEOLOK_SZEROKOSC);
    const struct
    {
        const char* count;
        const char* money;
        const char* geo;
        const char* refusal; // "" = stored
        const char* stored;  // "count|money|geo" after the save
    } cases[] = {
        {"14", "12,50", "52.2297", "", "14|12.50|52.2297000"},
        {" 14 ", "1 234,56 zł", "52,229", "", "14|1234.56|52.2290000"},
        {"", "12,", "-21,0122", "", "NULL|12.00|-21.0122000"},
        {"3", "12,50", "52,229700000", "", "3|12.50|52.2297000"},
        {"3", "-12345678901234,99", "-0,0000001", "", "3|-12345678901234.99|-0.0000001"},
        // Each refusal leaves the row as it was, the money typed beside it too.
        {"7,5", "2", "0", "Maksymalna zaległość: „7,5” nie jest liczbą całkowitą", "3|1.00|0.0000000"},
        {"1O", "2", "0", "Maksymalna zaległość: „1O” nie jest liczbą całkowitą", "3|1.00|0.0000000"},
        {"abc", "2", "0", "Maksymalna zaległość: „abc” nie jest liczbą całkowitą", "3|1.00|0.0000000"},
        {"3000000000", "2", "0", "Maksymalna zaległość: 3000000000 jest poza zakresem", "3|1.00|0.0000000"},
        {"3", "79,995", "0", "Koszt: '79,995' nie jest poprawną kwotą: więcej niż 2 miejsca",
         "3|1.00|0.0000000"},
        {"3", "12,500", "0", "Koszt: '12,500' nie jest poprawną kwotą: więcej niż 2 miejsca",
         "3|1.00|0.0000000"},
        {"3", "79.995", "0", "Koszt: '79.995' nie jest poprawną kwotą: „.” przed trzema cyframi",
         "3|1.00|0.0000000"},
        {"3", "1O9,00", "0", "Koszt: '1O9,00' nie jest poprawną kwotą: „O” nie jest cyfrą",
         "3|1.00|0.0000000"},
        {"3", "123456789012345", "0",
         "Koszt: '123456789012345' nie jest poprawną kwotą: liczba jest zbyt duża", "3|1.00|0.0000000"},
        {"3", "2", "52,22971234", "Szer.: '52,22971234' nie jest poprawną liczbą: więcej niż 7 miejsc",
         "3|1.00|0.0000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.count) + " / " + c.money + " / " + c.geo);
        // Each round resets the row, so a refused save must leave exactly 3|1.00|0.0000000.
        S()->ExecQuery(QStringLiteral("update Userdb set U_KOSZT=1, U_MAXZALEGLOSC=3, U_GEOLOK_SZEROKOSC=0"));
        auto q = S()->OpenLiveQuery(QStringLiteral("select * from Userdb where U_NRKLIENTA=5"));
        binder.Load(*q);
        count->setText(QString::fromUtf8(c.count));
        money->setText(QString::fromUtf8(c.money));
        geo->setText(QString::fromUtf8(c.geo));
        q->Edit();
        // Refusal must report the same message Store gives, and the second Store call below must
        // give it again.
        EXPECT_EQ(binder.Refusal(*q), binder.Store(*q));
        const QString refused = binder.Store(*q);
        EXPECT_TRUE(*c.refusal ? refused.startsWith(QString::fromUtf8(c.refusal)) : refused.isEmpty())
            << refused.toStdString();
        if (*c.refusal) {
            // Maps the field named at the start of the message to the edit the binder must report.
            const QLineEdit* named = refused.startsWith(QStringLiteral("Koszt"))  ? money
                                     : refused.startsWith(QStringLiteral("Szer")) ? geo
                                                                                  : count;
            EXPECT_EQ(binder.RefusedControl(), named);
        }
        if (*c.refusal) {
            // Nothing of a refused save went to the row, the readable money beside it neither.
            for (const TDbColumn& column : {col::U_MAXZALEGLOSC, col::U_KOSZT, col::U_GEOLOK_SZEROKOSC})
                EXPECT_FALSE(q->CellChanged(q->FieldByName(column)->Index())) << column.Text().toStdString();
            q->Cancel();
        } else {
            q->Post();
        }
        // coalesce makes a NULL count show as NULL, and the decimals show at their column scale.
        EXPECT_EQ(
            S()->GetQueryValueAsString(QStringLiteral(
                "select concat(coalesce(U_MAXZALEGLOSC, 'NULL'), '|', U_KOSZT, '|', U_GEOLOK_SZEROKOSC) from "
                "Userdb where U_NRKLIENTA=5")),
            QString::fromUtf8(c.stored));
    }
}

// Texts at the edges of what a number field is typed with: each reads as the
// number it says or is refused naming the field, never another number; an
// emptied field of a column that may be NULL (a port, an overdue count)
// stores no number, as it showed, instead of 0.
TEST_F(FieldBinderNumbers, EdgeTextsReadAsTheySayOrAreRefusedAndAnEmptiedNullableColumnIsNull)
{
    // U_NRKLIENTA is a non-null int, unlike the nullable overdue count, so an emptied field is
    // tested on both kinds.
    S()->ExecQuery(QStringLiteral("create table Userdb (U_INDEX int not null auto_increment primary key, "
                                  "U_NRKLIENTA int not null, U_MAXZALEGLOSC int default null, U_KOSZT "
                                  "decimal(16,2) not null default 0, U_GEOLOK_DLUGOSC decimal(16,7) not "
                                  "null default 0)"));
    S()->ExecQuery(QStringLiteral("insert into Userdb set U_NRKLIENTA=5, U_MAXZALEGLOSC=3, U_KOSZT=1"));
    QWidget page;
    auto* grid = new QGridLayout(&page);
    const TDbColumn columns[] = {col::U_NRKLIENTA, col::U_MAXZALEGLOSC, col::U_KOSZT, col::U_GEOLOK_DLUGOSC};
    const char* captions[] = {"Nr klienta", "Zaległość", "Koszt", "Dł."};
    TFieldBinder binder;
    QLineEdit* edits[4];
    // Captions are set beside each edit, so every refusal can be checked to start with its field's
    // caption.
    for (int i = 0; i < 4; ++i) {
        grid->addWidget(new QLabel(QString::fromUtf8(captions[i]), &page), i, 0);
        grid->addWidget(edits[i] = new QLineEdit(&page), i, 1);
        binder.Text(edits[i], columns[i]);
    }
    const struct
    {
        int field;
        const char* typed;
        // The int field refuses a plus sign, digits outside ASCII, inner spaces and hex, but trims
        // a trailing no-break space. Money and coordinate accept a plus, and the coordinate
        // accepts a Unicode minus. 2147483647 is accepted and one more is refused.
        const char* stored; // nullptr: refused naming the field; "NULL": no number
    } cases[] = {
        {0, "2147483647", "2147483647"},
        {0, "2147483648", nullptr},
        {0, "-2147483648", "-2147483648"},
        {0, "-0", "0"},
        {0, "+5", nullptr},
        {0, " 5", "5"},
        {0, "5 ", "5"},
        {0, "\u0665", nullptr},     // Arabic five
        {0, "\uff15", nullptr},     // full-width five
        {0, "1\u00a0000", nullptr}, // thousands with a no-break space
        {0, "1 000", nullptr},
        {0, "0x10", nullptr},
        {0, "5\u00a0", "5"},
        {1, "", "NULL"},
        {1, " ", "NULL"},
        {1, "0", "0"},
        {2, "+5", "5.00"},
        {2, "1\u00a0000,50", "1000.50"},
        {2, "-0,00", "0.00"},
        {2, "\uff15", nullptr},
        {2, "5,-", nullptr},
        {3, "21,0122", "21.0122000"},
        {3, "21.0122", "21.0122000"},
        {3, "+21,0122", "21.0122000"},
        {3, "\u221221,0122", "-21.0122000"},
        {3, "-21.012200000000000", "-21.0122000"},
        {3, "21,01220001", nullptr},
        {3, "52\u00b013'", nullptr},
        {3, "21,0122 E", nullptr},
        {3, "1 000", nullptr},
        {3, "21.01.22", nullptr},
        {3, "1234567890", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(captions[c.field]) + " „" + c.typed + "”");
        S()->ExecQuery(QStringLiteral("update Userdb set U_NRKLIENTA=5, U_MAXZALEGLOSC=3, U_KOSZT=1, "
                                      "U_GEOLOK_DLUGOSC=0"));
        auto q = S()->OpenLiveQuery(QStringLiteral("select * from Userdb"));
        binder.Load(*q);
        // The snapshot taken before typing lets a refusal be checked to change no column at all.
        const QString before = S()->GetQueryValueAsString(QStringLiteral(
            "select concat_ws('|', U_NRKLIENTA, coalesce(U_MAXZALEGLOSC, 'NULL'), U_KOSZT, U_GEOLOK_DLUGOSC) "
            "from Userdb"));
        edits[c.field]->setText(QString::fromUtf8(c.typed));
        q->Edit();
        const QString refused = binder.Store(*q);
        if (!c.stored) {
            EXPECT_TRUE(refused.startsWith(QString::fromUtf8(captions[c.field]) + QStringLiteral(": ")))
                << refused.toStdString();
            q->Cancel();
            EXPECT_EQ(S()->GetQueryValueAsString(QStringLiteral(
                          "select concat_ws('|', U_NRKLIENTA, coalesce(U_MAXZALEGLOSC, 'NULL'), U_KOSZT, "
                          "U_GEOLOK_DLUGOSC) from Userdb")),
                      before);
            // A refused case has nothing stored to compare, so the rest of the round is skipped.
            continue;
        }
        // ASSERT stops the test so an unexpected refusal is never followed by a post.
        ASSERT_EQ(refused, QString());
        q->Post();
        // Only the edited column is read back, with NULL shown as the word.
        EXPECT_EQ(S()->GetQueryValueAsString(
                      QStringLiteral("select coalesce(%1, 'NULL') from Userdb").arg(columns[c.field].Text())),
                  QString::fromUtf8(c.stored));
    }
}
