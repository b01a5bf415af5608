// The document and payment lists on a generated ISP:
//   bench-lists [--subscribers N] [--months M] [--mails N] [--database NAME] [--socket PATH] [--regenerate]
// Default: 20,000 subscribers with 12 months of billing history, generated on
// the first run and reused. For each list (invoices, payment demands,
// corrections, payments) it times, through the list's own window code
// (statement, dataset, model under a shown grid, totals line): the opening
// with the default filters (the three months up to the history's end), a
// search refresh and a filter toggle; and the same SELECT fetched with bare
// Connector/C side by side. Prints <list>_<step>_ms, _bare_ms (medians of
// seven rounds), _ratio (the median of the rounds' own ratios) and the worst
// ratio. The sent e-mails (--mails N, default 100,000, made when the table
// holds another count) are timed the same way as "korespondencja": opened
// for everybody, a search and one day's mails.
#include "bench/common/BenchSupport.h"
#include "bench/common/Generator.h"
#include "billing/forms/FvKorektaLista.h"
#include "billing/forms/FvLista.h"
#include "billing/forms/OplatyLista.h"
#include "billing/forms/PzLista.h"
#include "core/DedicatedSession.h"
#include "core/MessageBox.h"
#include "core/Query.h"
#include "core/Session.h"
#include "core/VatRates.h"
#include "core/forms/DateTimePicker.h"
#include "mainwindow/forms/Korespondencja.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTableView>
#include <algorithm>
#include <cstdio>
#include <mysql.h>

namespace {

// The statement with its bound values written in (numbers and our own texts only).
QString literal(const TListSql& sql)
{
    QString text = sql.Sql;
    for (int i = int(sql.Args.size()); i >= 1; --i) {
        const TArg& a = sql.Args[size_t(i - 1)];
        const QString v = a.kind() == TArg::Kind::Text
                              ? QLatin1Char('\'') +
                                    QString(a.textValue()).replace(QLatin1Char('\''), QStringLiteral("''")) +
                                    QLatin1Char('\'')
                              : QString::number(a.intValue());
        text.replace(QStringLiteral(":p") + QString::number(i), v);
    }
    return text;
}

// Fetches every row with the client library alone, touching every cell.
double bareFetchMs(MYSQL* m, const QString& sql)
{
    QElapsedTimer t;
    t.start();
    const QByteArray q = sql.toUtf8();
    if (mysql_real_query(m, q.constData(), q.size()) != 0) throw std::runtime_error(mysql_error(m));
    MYSQL_RES* res = mysql_store_result(m);
    const unsigned n = mysql_num_fields(res);
    qint64 bytes = 0;
    while (MYSQL_ROW row = mysql_fetch_row(res)) {
        const unsigned long* len = mysql_fetch_lengths(res);
        for (unsigned i = 0; i < n; ++i)
            bytes += row[i] ? qint64(len[i]) : 0;
    }
    mysql_free_result(res);
    return bytes >= 0 ? MsSince(t) : 0;
}

struct TStep
{
    const char* name;
    std::function<void(TListWindow&)> run;
};

double worst = 0;

void measure(const char* list, TListWindow& w, MYSQL* bare, const std::vector<TStep>& steps)
{
    for (const TStep& step : steps) {
        std::vector<double> own, raw, ratios;
        for (int round = 0; round < 7; ++round) {
            if (std::string(step.name) == "open") w.hide();
            QElapsedTimer t;
            t.start();
            step.run(w);
            // The grid paints what the model now holds.
            w.DBGrid1->viewport()->repaint();
            own.push_back(MsSince(t));
            raw.push_back(bareFetchMs(bare, literal(w.CurrentStatement())));
            // Each round's pair is measured back to back, so a busy moment of
            // a shared machine weighs on both sides of its ratio alike.
            if (raw.back() > 0) ratios.push_back(own.back() / raw.back());
        }
        const double a = MedianOf(own), b = MedianOf(raw), r = ratios.empty() ? 0 : MedianOf(ratios);
        worst = std::max(worst, r);
        std::printf("%s_%s_rows: %d\n", list, step.name, w.Query()->RecordCount());
        std::printf("%s_%s_ms: %.1f\n%s_%s_bare_ms: %.1f\n%s_%s_ratio: %.2f\n", list, step.name, a, list,
                    step.name, b, list, step.name, r);
    }
}

// Mails spread over the last year, to every subscriber, with bodies of a
// few hundred characters; kept while the count is the one asked for.
void ensureMails(TDedicatedSession* s, int count)
{
    if (s->GetQueryValueAsInteger(QStringLiteral("select count(*) from WyslaneEmail")) == count) return;
    s->ExecQuery(QStringLiteral("delete from WyslaneEmail"));
    const int users =
        std::max(1, s->GetQueryValueAsInteger(QStringLiteral("select max(U_INDEX) from Userdb")));
    for (int done = 0; done < count; done += 10000) {
        const int n = std::min(10000, count - done);
        s->ExecQuery(
            QStringLiteral("insert into WyslaneEmail (EMW_EMAIL, EMW_TEMAT, EMW_TRESC, EMW_ZALACZNIK, "
                           "EMW_DATAWYSYLKI, EMW_OPERATORID, EMW_INDEXUSER) select concat('klient', seq, "
                           "'@orlix.test'), concat('Faktura ', seq % 997, '/2026'), concat('Dzień dobry,', "
                           "repeat(' w załączniku przesyłamy dokument do zapłaty.', 8)), concat('FV_', seq % "
                           "997, '_2026.pdf'), NOW() - interval ((seq + :p1) % 525600) minute, 1, 1 + (seq + "
                           ":p2) % :p3 from seq_1_to_%1")
                .arg(n),
            {done, done, users});
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int mails = 100000;
    TGeneratedIspBench bench("lists", 20000, 12);
    if (!bench.Parse(app.arguments(), {BenchNumber("--mails", mails, "sent e-mails in the mail list")}))
        return 2;

    const TConnectionParams& params = bench.Params;
    try {
        TMD::SetTestHook([](const TMD::Shown& shown) {
            std::fprintf(stderr, "message: %s\n", qPrintable(shown.text));
            return mrOk;
        });
        TDedicatedSession* s = bench.Open();
        if (!s) return 1;
        // The default filters: three months back from the history's last day.
        const QDate to = QDate::fromString(
            s->GetQueryValueAsString(QStringLiteral("select max(FV_DATAWYSTAWIENIA) from Fv")), Qt::ISODate);
        const QDate from = to.addMonths(-3);
        std::printf("period: %s - %s\n", qPrintable(from.toString(Qt::ISODate)),
                    qPrintable(to.toString(Qt::ISODate)));

        MYSQL* bare = BenchBareConnect(params);

        const auto steps = [&](QCheckBox* toggle) {
            return std::vector<TStep>{
                {"open",
                 [&](TListWindow& w) {
                     w.DateFrom->SetDate(from);
                     w.DateTo->SetDate(to);
                     w.show();
                 }},
                {"search",
                 [](TListWindow& w) {
                     w.Edit1->setText(QStringLiteral("Kowal"));
                     w.TimerSzukajTimer();
                 }},
                {"filter", [toggle](TListWindow&) { toggle->click(); }},
            };
        };
        {
            TFormFvLista w;
            measure("fv", w, bare, steps(w.CheckBoxPoTerminie));
        }
        {
            TFormPzLista w;
            measure("pz", w, bare, steps(w.CheckBoxPoTerminie));
        }
        {
            TFormFvKorektaLista w;
            measure("fvk", w, bare, steps(w.CheckBoxPoTerminie));
        }
        {
            TFormOplatyLista w;
            measure("oplaty", w, bare, steps(w.CheckBoxGotowkowe));
        }
        {
            ensureMails(s, mails);
            std::printf("mails: %d\n", mails);
            const QDate day = QDate::currentDate().addDays(-3);
            TFormKorespondencja w;
            measure("korespondencja", w, bare,
                    {{"open",
                      [](TListWindow& k) {
                          k.Edit1->clear();
                          k.DateFrom->SetChecked(false);
                          k.show();
                      }},
                     {"search",
                      [](TListWindow& k) {
                          k.Edit1->setText(QStringLiteral("Faktura 12/"));
                          k.TimerSzukajTimer();
                      }},
                     {"day", [day](TListWindow& k) {
                          k.Edit1->clear();
                          k.DateFrom->SetDate(day);
                          k.DateFrom->SetChecked(true);
                          k.TimerSzukajTimer();
                      }}});
        }
        mysql_close(bare);
        std::printf("worst_ratio: %.2f\n", worst);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
    return 0;
}
