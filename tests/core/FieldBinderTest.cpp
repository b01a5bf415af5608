// An editor's number fields go to their columns as the program reads them:
// a text that does not read is not written and is named with its field's
// caption, never left to the server (which stores "7,5" in a count as 8,
// "1O" as 1 and "abc" as 0).
#include "core/forms/FieldBinder.h"
#include "core/Columns.h"
#include "core/Query.h"
#include "tests/support/TestDb.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>
#include <gtest/gtest.h>

class FieldBinderNumbers : public DbTest
{
};

TEST_F(FieldBinderNumbers, NumbersReadByTheProgramOrTheSaveIsRefusedNamingTheField)
{
    // The two columns as the schema declares them, in a table of this test's own.
    S()->ExecQuery(QStringLiteral("create table Userdb (U_INDEX int not null auto_increment primary key, "
                                  "U_NRKLIENTA int not null, U_NAZWISKO varchar(125) not null, U_KOSZT "
                                  "decimal(16,2) not null default 0, U_MAXZALEGLOSC int default null)"));
    S()->ExecQuery(QStringLiteral("insert into Userdb set U_NRKLIENTA=5, U_NAZWISKO='Nowak', U_KOSZT=1, "
                                  "U_MAXZALEGLOSC=3"));
    QWidget page;
    auto* grid = new QGridLayout(&page);
    auto* count = new QLineEdit(&page);
    auto* money = new QLineEdit(&page);
    grid->addWidget(new QLabel(QStringLiteral("Maksymalna zaległość"), &page), 0, 0);
    grid->addWidget(count, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Koszt:"), &page), 1, 0);
    grid->addWidget(money, 1, 1);
    TFieldBinder binder;
    binder.Text(count, col::U_MAXZALEGLOSC);
    binder.Text(money, col::U_KOSZT);
    const struct
    {
        const char* count;
        const char* money;
        const char* refusal; // "" = stored
        const char* stored;  // "count|money" after the save
    } cases[] = {
        {"14", "12,50", "", "14|12.50"},
        {"1 000", "1 234,56 ", "", "1000|1234.56"},
        {"7,5", "1", "Maksymalna zaległość: '7,5' nie jest poprawną liczbą", "3|1.00"},
        {"1O", "1", "Maksymalna zaległość: '1O' nie jest poprawną liczbą", "3|1.00"},
        {"abc", "1", "Maksymalna zaległość: 'abc' nie jest poprawną liczbą", "3|1.00"},
        {"3", "79,995", "Koszt: '79,995' nie jest poprawną kwotą", "3|1.00"},
        {"3", "79.995", "Koszt: '79.995' nie jest poprawną kwotą", "3|1.00"},
        {"3", "1O9,00", "Koszt: '1O9,00' nie jest poprawną kwotą", "3|1.00"},
        {"3", "12,5000000", "", "3|12.50"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count + std::string(" / ") + c.money);
        S()->ExecQuery(QStringLiteral("update Userdb set U_KOSZT=1, U_MAXZALEGLOSC=3"));
        auto q = S()->OpenLiveQuery(QStringLiteral("select * from Userdb where U_NRKLIENTA=5"));
        binder.Load(*q);
        count->setText(QString::fromUtf8(c.count));
        money->setText(QString::fromUtf8(c.money));
        q->Edit();
        const QString refused = binder.Store(*q);
        EXPECT_TRUE(*c.refusal ? refused.startsWith(QString::fromUtf8(c.refusal)) : refused.isEmpty())
            << refused.toStdString();
        if (refused.isEmpty())
            q->Post();
        else
            q->Cancel();
        EXPECT_EQ(S()->GetQueryValueAsString(QStringLiteral(
                      "select concat(U_MAXZALEGLOSC, '|', U_KOSZT) from Userdb where U_NRKLIENTA=5")),
                  QString::fromUtf8(c.stored));
    }
}
