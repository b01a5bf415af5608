// Rows of the readers' entry-point table (tests/support/ReaderCases.h) that
// need a database: editors' number fields that reach their column through
// TFieldBinder::Store. Each text is read as the editor's "Zapisz" reads it
// (the editor's own check first, then Store), the row is posted and the value
// read back from the server; the same generator and fixed seed as the rows
// that need none.
#include "core/Columns.h"
#include "core/Query.h"
#include "core/forms/FieldBinder.h"
#include "mainwindow/UserDodajRules.h"
#include "registers/ZleceniaDane.h"
#include "tests/support/ReaderCases.h"
#include "tests/support/RowInsert.h"
#include "tests/support/TestDb.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>
#include <algorithm>
#include <gtest/gtest.h>
#include <iostream>
#include <list>
#include <memory>

namespace {

// An editor's field under its caption, bound to its column of one live row.
struct TBoundField
{
    TBoundField(TDedicatedSession* s, const QString& table, const QString& key, int id,
                const TDbColumn& column, const QString& caption)
        : session(s), edit(new QLineEdit(&page)), column(column),
          readBack(
              QStringLiteral("select concat(%1) from %2 where %3=%4").arg(column.Text(), table, key).arg(id))
    {
        auto* grid = new QGridLayout(&page);
        grid->addWidget(new QLabel(caption, &page), 0, 0);
        grid->addWidget(edit, 0, 1);
        binder.Text(edit, column);
        q = s->OpenLiveQuery(QStringLiteral("select * from %1 where %2=:p1").arg(table, key), {id});
        binder.Load(*q);
    }

    TReadOutcome read(const QString& text)
    {
        if (before)
            if (const QString refused = before(text); !refused.isEmpty()) return {false, {}, refused};
        q->Edit();
        edit->setText(text);
        if (const QString refused = binder.Store(*q); !refused.isEmpty()) {
            q->Cancel();
            return {false, {}, refused};
        }
        q->Post();
        // The next text is compared with what the row now holds, as an editor opened on it would.
        binder.Load(*q);
        Amount4 stored;
        const QString value = session->GetQueryValueAsString(readBack);
        if (!Amount4::tryParse(value, stored)) return {false, {}, QStringLiteral("zapisano „%1”").arg(value)};
        return {true, stored, QString()};
    }

    TDedicatedSession* session;
    QWidget page;
    QLineEdit* edit;
    TDbColumn column;
    QString readBack;
    TFieldBinder binder;
    std::unique_ptr<TQuery> q;
    // The editor's own check before Store; "" when the text passes it.
    std::function<QString(const QString&)> before;
};

class BinderReaderEntryPoints : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        LoadSchema();
        ASSERT_FALSE(HasFatalFailure());
        const int user = InsertRow(S(), "Userdb", {{"U_NRKLIENTA", 5}, {"U_NAZWISKO", "Nowak"}});
        const int order = InsertRow(S(), "ZleceniaSerwisowe",
                                    {{"ZS_INDEXUSER", user},
                                     {"ZS_NUMER", 1},
                                     {"ZS_NUMERTXT", "1/1/2026"},
                                     {"ZS_DATAREJESTRACJI", "2026-01-02"},
                                     {"ZS_ZAKRES", "Wymiana routera"}});
        // The subscriber editor's day fields: its check of whole days, then Store.
        for (const TSubscriberDayField& day : SubscriberDayFields()) {
            const QString caption = QString::fromUtf8(day.Caption);
            auto& f = m_fields.emplace_back(std::make_unique<TBoundField>(
                S(), QStringLiteral("Userdb"), QStringLiteral("U_INDEX"), user,
                *std::find_if(std::begin(kDayColumns), std::end(kDayColumns),
                              [&](const TDbColumn& c) { return c.View() == QStringView(day.Column); }),
                caption));
            f->before = [day](const QString& t) { return SubscriberDayFieldRefusal(day, t); };
            TNumberForm form;
            form.decimals.clear();
            form.grouping = false;
            form.maxDecimals = 0;
            form.sign = true;
            form.minusOnly = true;
            form.nonNegative = day.Min >= 0;
            form.emptyIsZero = true;
            form.maxWhole = day.Max;
            m_places.push_back("Edycja abonenta: " + caption.toStdString());
            m_entries.push_back({m_places.back().c_str(), "SubscriberDayFieldRefusal, TFieldBinder::Store",
                                 form, [p = f.get()](const QString& t) { return p->read(t); }, caption});
        }
        // The service order editor's collected amount: "Zapisz" reads it, then Store.
        {
            auto& f = m_fields.emplace_back(std::make_unique<TBoundField>(
                S(), QStringLiteral("ZleceniaSerwisowe"), QStringLiteral("ZS_INDEX"), order,
                col::ZS_KWOTAPOBRANA, QStringLiteral("Pobrana kwota")));
            f->before = [](const QString& t) {
                Amount4 v;
                return ReadZlecenieKwota(t, v).Message;
            };
            TNumberForm form;
            form.sign = true;
            form.currency = true;
            form.maxWholeDigits = 14;
            form.emptyIsZero = true;
            form.emptyDecimals = true;
            m_entries.push_back({"Zlecenie serwisowe: Pobrana kwota (zapis wiersza)",
                                 "ReadZlecenieKwota, TFieldBinder::Store", form,
                                 [p = f.get()](const QString& t) { return p->read(t); },
                                 QStringLiteral("Pobrana kwota")});
        }
    }
    // Store alone, for every editor that binds a number column through it:
    // a count (int) and an amount (decimal(16,2)) with no check of the editor's own before it.
    void addStoreAlone()
    {
        const int user = InsertRow(S(), "Userdb", {{"U_NRKLIENTA", 6}, {"U_NAZWISKO", "Kowal"}});
        const int order = InsertRow(S(), "ZleceniaSerwisowe",
                                    {{"ZS_INDEXUSER", user},
                                     {"ZS_NUMER", 2},
                                     {"ZS_NUMERTXT", "2/1/2026"},
                                     {"ZS_DATAREJESTRACJI", "2026-01-02"},
                                     {"ZS_ZAKRES", "Wymiana anteny"}});
        const QString count = QStringLiteral("Liczba");
        auto& c = m_fields.emplace_back(std::make_unique<TBoundField>(
            S(), QStringLiteral("Userdb"), QStringLiteral("U_INDEX"), user, col::U_OPOZNIENIEBLOKADY, count));
        TNumberForm whole;
        whole.decimals.clear();
        whole.grouping = false;
        whole.maxDecimals = 0;
        whole.sign = true;
        whole.minusOnly = true;
        whole.emptyIsZero = true;
        whole.maxWhole = 2147483647;
        m_entries.push_back({"Edytory: liczba w kolumnie int", "TFieldBinder::Store (ReadWholeNumber)", whole,
                             [p = c.get()](const QString& t) { return p->read(t); }, count});
        const QString amount = QStringLiteral("Kwota");
        auto& a = m_fields.emplace_back(
            std::make_unique<TBoundField>(S(), QStringLiteral("ZleceniaSerwisowe"),
                                          QStringLiteral("ZS_INDEX"), order, col::ZS_KWOTAPOBRANA, amount));
        m_entries.push_back({"Edytory: kwota w kolumnie decimal(16,2)",
                             "TFieldBinder::Store (ReadAmountText)", m_entries.back().form,
                             [p = a.get()](const QString& t) { return p->read(t); }, amount});
        TNumberForm money;
        money.sign = true;
        money.currency = true;
        money.maxWholeDigits = 14;
        money.emptyIsZero = true;
        money.emptyDecimals = true;
        m_entries.back().form = money;
    }
    void TearDown() override
    {
        m_entries.clear();
        m_fields.clear();
        DbTest::TearDown();
    }

    static constexpr TDbColumn kDayColumns[] = {col::U_INDYWTERMINPLATNOSCI, col::U_OPOZNIENIEBLOKADY,
                                                col::U_WYPRZEDZENIEPOWIADOMIEN};
    std::vector<std::unique_ptr<TBoundField>> m_fields;
    std::list<std::string> m_places;
    std::vector<TReaderEntry> m_entries;
};

} // namespace

// The texts the server read as 8, 1 and 0, and the one it refused in English:
// refused in Polish naming the field by the editor's path, and by Store
// alone as well (any editor binding a count through it).
TEST_F(BinderReaderEntryPoints, DayFieldTextsTheServerMisreadAreRefusedInPolishNamingTheField)
{
    for (size_t i = 0; i < 3; ++i) {
        for (const bool storeAlone : {false, true}) {
            if (storeAlone) m_fields[i]->before = nullptr;
            for (const char* typed : {"7,5", "1O", "abc", "3O"}) {
                SCOPED_TRACE(std::string(m_entries[i].place) + (storeAlone ? " (Store) " : " ") + typed);
                const TReadOutcome r = m_entries[i].read(QString::fromUtf8(typed));
                EXPECT_FALSE(r.ok) << r.value.toSqlText().toStdString();
                EXPECT_TRUE(r.refusal.startsWith(m_entries[i].names + QStringLiteral(": „") +
                                                 QString::fromUtf8(typed)))
                    << r.refusal.toStdString();
            }
        }
    }
}

TEST_F(BinderReaderEntryPoints, GeneratedTextsReadAsWrittenOrAreRefusedNeverAsAnotherNumber)
{
    addStoreAlone();
    ASSERT_EQ(m_entries.size(), 6u);
    const TGeneratorRun run = RunReaderGenerator(m_entries, 20261215u, 8);
    std::cout << "texts " << run.texts << ", read " << run.read << ", refused " << run.refused << "\n";
    EXPECT_TRUE(run.faults.isEmpty()) << run.faults.join(u'\n').toStdString();
    EXPECT_GT(run.texts, 1000);
    EXPECT_GT(run.read, 0);
    EXPECT_GT(run.refused, 0);
}
