/*
 * Drives one month of the office's work through the program's own functions and forms. The
 * automatic run issues each active company's invoices and payment demands, and the other steps
 * work on the keys it returns. Invoices go to KSeF as offline sends, singles and bulk packages,
 * and UPOs are fetched. Two corrections and a payment demand are issued by hand. Bank statements
 * are written from the documents and imported, then come the balance job, JPK files, registers,
 * bulk PDF/mail output and ini settings. Forms are driven by scripts that `whenShown` queues
 * before a modal dialog opens. CPU is read for the processes whose ids `MonthWatchCpu` stored.
 */
#include "bench/month/MonthCycle.h"

#include "bench/common/BenchSupport.h"
#include "bench/common/GeneratorBilling.h"
#include "billing/FvAutomatDane.h"
#include "billing/Pozycje.h"
#include "billing/SaldoBazy.h"
#include "billing/forms/FvKorektaWystaw.h"
#include "billing/forms/FvkKorygujPozycje.h"
#include "billing/forms/PzDodajPozycje.h"
#include "billing/forms/PzWystaw.h"
#include "core/DbError.h"
#include "core/DbIni.h"
#include "core/Funkcje.h"
#include "core/MessageBox.h"
#include "core/Podmioty.h"
#include "core/Query.h"
#include "core/RachunkiBankowe.h"
#include "core/Session.h"
#include "core/forms/DateTimePicker.h"
#include "ksef/Jpk.h"
#include "ksef/KsefHttp.h"
#include "ksef/KsefOperacje.h"
#include "ksef/KsefWsad.h"
#include "ksef/KsefWspolne.h"
#include "output/SmtpClient.h"
#include "payments/forms/ImportPlatnosciMasowych.h"
#include "platform/CodePage.h"
#include "platform/PlatformContext.h"
#include "platform/forms/PdfPrinter.h"
#include "printouts/PaczkaKsef.h"
#include "printouts/WydrukDokumentowDane.h"
#include "printouts/forms/WydrukDokumentow.h"
#include "registers/EwidencjaDane.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTimer>
#include <algorithm>
#include <map>
#include <optional>

namespace {

// Prefix of the text the KSeF send functions leave on success; only `startsWith` is tested, so the
// reference number after it is ignored.
const QString kSent = QStringLiteral("Faktura wysłana do KSeF pod Nr referenc.: ");
// Prefix of a successful UPO fetch; the rest of the text after it is kept as the saved file's
// path.
const QString kUpoSaved = QStringLiteral("Zapisano UPO: ");

QString iso(const QDate& d)
{
    // Dates are bound into queries as ISO text, e.g. 2025-05-01.
    return d.toString(Qt::ISODate);
}

// The month's last day: the office dates what it issues by hand in the month it closes.
QDate monthEnd(const QDate& issue)
{
    // E.g. issue 2025-05-01 gives 2025-05-31, and 2024-02-01 gives 2024-02-29.
    return QDate(issue.year(), issue.month(), issue.daysInMonth());
}

// The run's invoices by issuing company, in key order (one read, not one per invoice).
std::map<int, QList<int>> byCompany(const QList<int>& invoices)
{
    // An empty list returns an empty map, so the range query below never runs without a min and
    // max.
    std::map<int, QList<int>> out;
    if (invoices.isEmpty()) return out;
    // One range query from the smallest to the largest key; rows between them that are not in the
    // list are read but never grouped.
    const auto [lo, hi] = std::minmax_element(invoices.begin(), invoices.end());
    QHash<int, int> company;
    auto q = GlobalSession()->OpenQuery(
        QStringLiteral("select FV_INDEX, FV_PODMIOT from Fv where FV_INDEX between :p1 and :p2"), {*lo, *hi});
    for (; !q->Eof(); q->Next())
        company.insert(q->Fields(0)->AsInteger(), q->Fields(1)->AsInteger());
    for (int fv : invoices)
        out[company.value(fv)] << fv;
    return out;
}

// How many of the invoices carry a KSeF number.
int numberedCount(const QList<int>& invoices)
{
    // The same min..max range read as `byCompany`, filtered by the set; each matching FvKsef row
    // adds one, and a KSeF number of 15 characters or fewer after trimming counts as none.
    if (invoices.isEmpty()) return 0;
    const auto [lo, hi] = std::minmax_element(invoices.begin(), invoices.end());
    const QSet<int> wanted(invoices.begin(), invoices.end());
    int n = 0;
    auto q = GlobalSession()->OpenQuery(QStringLiteral("select FV_KSEF_IDFAKTURY from FvKsef where "
                                                       "FV_KSEF_IDFAKTURY between :p1 and :p2 and "
                                                       "length(trim(FV_KSEF_NRKSEF))>15"),
                                        {*lo, *hi});
    for (; !q->Eof(); q->Next())
        n += wanted.contains(q->Fields(0)->AsInteger());
    return n;
}

// The bulk output's KSeF package of the company's invoices of the month.
QString buildPackage(int company, const QDate& issue, TMonthKsefResult& r)
{
    // Criteria as on the bulk output form: KSeF output, invoices dated from the issue day to the
    // month's end, one company.
    TBulkCriteria c;
    c.Output = boKsef;
    c.Kind = bkInvoice;
    c.FromOn = c.ToOn = true;
    c.From = issue;
    c.To = monthEnd(issue);
    c.Company = company;
    const TBulkSql sql = BuildBulkSql(c);
    TBulkRun run;
    // The found count is set on the run before the package is built from the same SQL.
    run.FoundCount = CountBulkDocuments(GlobalSession(), sql);
    const QString path = BuildKsefPackage(GlobalSession(), sql, company, run);
    // The build's problems and saved count add into the caller's result; an empty path is read by
    // the caller as no package.
    r.problems << run.Problems;
    r.batched += run.SavedCount;
    return path;
}

// A modal dialog's script runs once the dialog is up; whatever it leaves open is cancelled.
void whenShown(QWidget* dialog, QPushButton* cancel, const std::function<void()>& steps)
{
    // A zero-time shot runs on the event loop, which turns only once the modal dialog's own loop
    // has started, so this must be queued before the call that opens the dialog. The cancel click
    // ends the modal loop if the script left it open, so the caller always gets control back.
    QTimer::singleShot(0, dialog, [dialog, cancel, steps] {
        steps();
        if (dialog->isVisible()) cancel->click();
    });
}

// "Koryguj" on the editor's current line with the after-values set by `fill`, then "Zapisz".
int correctFirstLine(int fv, const QDate& date, const std::function<void(TFormFvkKorygujPozycje*)>& fill)
{
    // Both scripts are queued before anything opens: the editor's before `StartFvCorrection`, and
    // the line dialog's before `Koryguj` opens it.
    TFormFvKorektaWystaw* ed = FormFvKorektaWystaw();
    whenShown(ed, ed->AnulujBtn, [ed, date, fill] {
        ed->DataWystawienia->SetDate(date);
        TFormFvkKorygujPozycje* dlg = ed->LineDialog();
        whenShown(dlg, dlg->AnulujBtn, [dlg, fill] {
            fill(dlg);
            dlg->ZapiszBtn->click();
        });
        ed->Koryguj();
        ed->ZapiszBtn->click();
    });
    // The result is the saved correction's key; the caller treats 0 as not saved.
    return StartFvCorrection(fv, false);
}

} // namespace

namespace {
// Process ids of the database server and the stub, read by `MonthCpuNow`; both stay 0 until
// `MonthWatchCpu` is called.
qint64 g_serverPid = 0, g_stubPid = 0;
} // namespace

void MonthWatchCpu(qint64 serverPid, qint64 stubPid)
{
    g_serverPid = serverPid;
    g_stubPid = stubPid;
}

TMonthCpu MonthCpuNow()
{
    // Own CPU first, then server, then stub, in the order `TMonthCpu` is built from.
    return {BenchOwnCpuS(), BenchProcessCpuS(g_serverPid), BenchProcessCpuS(g_stubPid)};
}

QDate MonthIssueDate(const QDate& today)
{
    // First day of the previous month: today 2025-06-30 gives 2025-05-01, and 2025-01-15 gives
    // 2024-12-01.
    return QDate(today.year(), today.month(), 1).addMonths(-1);
}

TMonthRun MonthInvoicingRun(const QDate& issue)
{
    TMonthRun out;
    TDedicatedSession* s = GlobalSession();
    // One automatic run per active company, in key order.
    for (const QString& podmiot : s->GetQueryValuesAsList(
             QStringLiteral("select P_INDEX from Podmioty where P_CZYAKTYWNY=1 order by P_INDEX"))) {
        TFvAutomatCallbacks cb;
        cb.ask = [](const QString&) { return true; };
        // Every question is answered yes; an error throws and aborts the remaining companies.
        cb.error = [](const QString& text) { throw EDatabaseError(text); };
        const TFvAutomatResult r = RunFvAutomat(BenchRunInput(issue, podmiot.toInt()), cb);
        // A run that did not commit adds nothing.
        if (!r.committed) continue;
        // The run's keys lie between its first and last, not every key between them is used.
        for (const QString& fv : s->GetQueryValuesAsList(
                 QStringLiteral(
                     "select FV_INDEX from Fv where FV_INDEX between :p1 and :p2 order by FV_INDEX"),
                 {r.f1, r.f2}))
            out.invoices << fv.toInt();
        // Demands are read the same way, from the run's first to its last demand key.
        for (const QString& pz : s->GetQueryValuesAsList(
                 QStringLiteral(
                     "select PZ_INDEX from Pz where PZ_INDEX between :p1 and :p2 order by PZ_INDEX"),
                 {r.p1, r.p2}))
            out.demands << pz.toInt();
        // Line counts add up across all companies.
        out.lines += r.lines;
    }
    return out;
}

TMonthKsefResult MonthSendInvoicesToKsef(const QList<int>& invoices, const QDate& issue,
                                         const TMonthKsefOptions& o)
{
    TMonthKsefResult r;
    // Totals kept by the KSeF layer; the differences at the end give this month's share.
    const qint64 limitWaitBefore = KsefLimitWaitedMs();
    const qint64 exchangeBefore = KsefExchangeMs();
    QElapsedTimer phase;
    TMonthCpu phaseCpu = MonthCpuNow();
    // Adds the wall time and CPU since the last lap into the given bucket, then restarts both, so
    // consecutive phases never overlap.
    auto lap = [&phase, &phaseCpu](double& into, TMonthCpu& cpu) {
        into += phase.nsecsElapsed() / 1e9;
        phase.restart();
        const TMonthCpu now = MonthCpuNow();
        cpu += now - phaseCpu;
        phaseCpu = now;
    };
    // The batch window's pauses are for the operator's eyes.
    const TKsefBatchWaits waits = KsefBatchWaits();
    // Zeroed for the whole send and restored after the sign-in run ends.
    KsefBatchWaits() = TKsefBatchWaits{0, 0};
    const auto companies = byCompany(invoices);
    bool first = true;
    // The office's run of sends: each company signs in once.
    std::optional<TKsefSignInRun> run(std::in_place);
    for (const auto& [company, docs] : companies) {
        QString text;
        phase.start();
        phaseCpu = MonthCpuNow();
        // Two invoices registered offline (KSeF unreachable at the desk), sent with the singles.
        const int offline = first ? std::min<int>(o.offline, int(docs.size())) : 0;
        first = false;
        for (int i = 0; i < offline; ++i) {
            KsefSendFvOffline(docs[i], text);
            if (text != QStringLiteral("Faktura wysłana do KSeF w trybie OFFLINE"))
                r.problems << QStringLiteral("offline %1: %2").arg(docs[i]).arg(text);
            else
                ++r.offline;
        }
        // The singles include the offline ones: with offline 2 and `onlinePerCompany` 3, docs 0–4
        // go online; later companies send docs 0–2.
        const int singles = std::min<int>(offline + o.onlinePerCompany, int(docs.size()));
        KsefInit(1, company, text);
        KsefInSession([&] {
            for (int i = 0; i < singles; ++i) {
                KsefSendFv(docs[i], text);
                // A failed send is recorded, and its status check is skipped.
                if (!text.startsWith(kSent)) {
                    r.problems << QStringLiteral("online %1: %2").arg(docs[i]).arg(text);
                    continue;
                }
                ++r.online;
                KsefCheckFvStatus(docs[i], text);
            }
        });
        lap(r.singlesS, r.singlesCpu);
        // The rest as the office sends them: the bulk output's package, sent from the batch window.
        const QString package = buildPackage(company, issue, r);
        lap(r.packageBuildS, r.packageBuildCpu);
        if (!package.isEmpty()) {
            r.packageFiles << package;
            const TKsefSendOutcome sent = KsefSendPackageFile(package, MessageBoxCallbacks());
            lap(r.packageSendS, r.packageSendCpu);
            // A log index of 0 means the package was not sent, and no status is read for it.
            if (sent.LogIndex == 0) {
                r.problems << QStringLiteral("package not sent: ") + package;
            } else {
                ++r.packages;
                // At most `o.statusRounds` rounds (none when 0), stopping once every invoice of
                // the company, singles included, carries a number.
                for (int round = 0; round < o.statusRounds; ++round) {
                    // A package over one session's cap went as several sessions.
                    for (int row : sent.LogIndexes)
                        KsefReadLogRowStatuses(row, MessageBoxCallbacks());
                    if (numberedCount(docs) == docs.size()) break;
                }
            }
            lap(r.packageStatusS, r.packageStatusCpu);
        }
        // Singles still without a number (KSeF was slow) get their status read again.
        for (int i = 0; i < singles; ++i)
            if (numberedCount({docs[i]}) == 0) {
                KsefInit(1, company, text);
                KsefInSession([&] { KsefCheckFvStatus(docs[i], text); });
            }
        lap(r.singlesS, r.singlesCpu);
    }
    run.reset();
    KsefBatchWaits() = waits;
    // Milliseconds to seconds, e.g. 2500 gives 2.5.
    r.limitWaitS = (KsefLimitWaitedMs() - limitWaitBefore) / 1e3;
    r.exchangeS = (KsefExchangeMs() - exchangeBefore) / 1e3;
    return r;
}

// The first `perCompany` invoices of each company, fewer if it has fewer; one `KsefInit` per
// company and no `KsefInSession` wrapper here.
void MonthFetchUpos(const QList<int>& invoices, TMonthKsefResult& r, int perCompany)
{
    for (const auto& [company, docs] : byCompany(invoices)) {
        QString text;
        KsefInit(1, company, text);
        for (int fv : docs.mid(0, perCompany)) {
            // Cleared so the prefix test reads only this invoice's answer.
            text.clear();
            KsefGetFvUpo(fv, text);
            if (text.startsWith(kUpoSaved))
                r.upoFiles[fv] = text.mid(kUpoSaved.size());
            else
                r.problems << QStringLiteral("UPO %1: %2").arg(fv).arg(text);
        }
    }
}

// Finds two invoices, corrects the first one's quantity and the second one's VAT rate, sends both
// to KSeF with their UPOs, then issues one demand by hand.
TMonthCorrections MonthCorrectAndDemand(const QList<int>& invoices, const QDate& issue)
{
    TMonthCorrections r;
    TDedicatedSession* s = GlobalSession();
    // The first two invoices of the run whose first line is one unit at 23%.
    for (int fv : invoices) {
        const QString first = s->GetQueryValueAsString(
            QStringLiteral("select concat(FVP_ILOSC, '|', FVP_STAWKAVAT_TXT) from FvPozycje where "
                           "FVP_INDEXFAKTURA=:p1 order by FVP_INDEX limit 1"),
            {fv});
        // The first line's quantity and rate joined as text, so "1.000|23%" must match exactly.
        if (first != QStringLiteral("1.000|23%")) continue;
        if (!r.quantityInvoice)
            r.quantityInvoice = fv;
        else if (!r.rateInvoice) {
            r.rateInvoice = fv;
            break;
        }
    }
    // With fewer than two matches nothing is corrected, not even the first one found.
    if (!r.rateInvoice) {
        r.problems << QStringLiteral("no invoices to correct");
        return r;
    }
    // The after-quantity is typed with a decimal comma, as in the form.
    r.quantity = correctFirstLine(r.quantityInvoice, monthEnd(issue), [](TFormFvkKorygujPozycje* d) {
        d->Po.Ilosc->setText(QStringLiteral("0,5"));
    });
    r.rate = correctFirstLine(r.rateInvoice, monthEnd(issue), [](TFormFvkKorygujPozycje* d) {
        // If "8%" is not in the list, `findText` gives -1 and the selection is cleared.
        d->Po.StawkaVat->setCurrentIndex(d->Po.StawkaVat->findText(QStringLiteral("8%")));
    });
    std::optional<TKsefSignInRun> run(std::in_place);
    // Each correction: company from Fvk, sign-in, send, status check; the status is read even
    // after a failed send, and the UPO is fetched outside the session.
    for (int k : {r.quantity, r.rate}) {
        if (k == 0) {
            r.problems << QStringLiteral("correction not saved");
            continue;
        }
        const int company =
            s->GetQueryValueAsInteger(QStringLiteral("select FVK_PODMIOT from Fvk where FVK_INDEX=:p1"), {k});
        QString text;
        KsefInit(1, company, text);
        KsefInSession([&] {
            KsefSendFvk(k, text);
            if (!text.startsWith(kSent)) r.problems << QStringLiteral("correction %1: %2").arg(k).arg(text);
            KsefCheckFvkStatus(k, text);
        });
        // Cleared so the UPO prefix test sees only this call's text.
        text.clear();
        KsefGetFvkUpo(k, text);
        if (text.startsWith(kUpoSaved))
            r.upoFiles[k] = text.mid(kUpoSaved.size());
        else
            r.problems << QStringLiteral("UPO of correction %1: %2").arg(k).arg(text);
    }
    run.reset();

    // A payment demand by hand: the installation of a second socket for a subscriber billed by demands.
    const int user = s->GetQueryValueAsInteger(
        QStringLiteral("select PZ_INDEXUSER from Pz where PZ_DATAWYSTAWIENIA=:p1 order by PZ_INDEX limit 1"),
        {iso(issue)});
    if (user == 0) {
        r.problems << QStringLiteral("no subscriber billed by payment demands");
        return r;
    }
    TFormPzWystaw* ed = FormPzWystaw();
    // The same scripted pattern: date at the month's end, then one line worth 50,00 gross.
    whenShown(ed, ed->AnulujBtn, [ed, issue] {
        ed->DataWystawienia->SetDate(monthEnd(issue));
        TFormPzDodajPozycje* dlg = ed->LineDialog();
        whenShown(dlg, dlg->AnulujBtn, [dlg] {
            dlg->Nazwa->setText(QStringLiteral("Instalacja dodatkowego gniazda"));
            dlg->Ilosc->setText(QStringLiteral("1"));
            dlg->CenaBrutto->setText(QStringLiteral("50,00"));
            dlg->Rabat->setText(QStringLiteral("0"));
            dlg->ZapiszBtn->click();
        });
        ed->DodajBtn->click();
        ed->ZapiszBtn->click();
    });
    // The new demand's key, 0 when it was not saved.
    r.demand = IssueNewPz(user);
    if (r.demand == 0) r.problems << QStringLiteral("payment demand not saved");
    return r;
}

// ---- step 4: the bank

namespace {

// Keeps only the digits, e.g. "PL 61 1090…" gives "611090…", so the 26-digit check later sees the
// bare number.
QString digitsOf(const QString& account)
{
    QString d;
    for (const QChar c : account)
        if (c.isDigit()) d += c;
    return d;
}

// "84.00" with two decimals, as banks write amounts; a decimal comma when asked.
QString grosze(Amount4 a, QChar point = QLatin1Char('.'))
{
    // Every comma in the form's money text becomes `point`, so passing ',' leaves the text
    // unchanged.
    return MoneyEditText(a).replace(QLatin1Char(','), point);
}

// mBank's MT940: the sub-account travels as the IPH identifier, its last twelve digits.
QByteArray mt940Statement(const QList<TMonthTransfer>& rows, const QDate& day)
{
    // E.g. 2025-06-05 gives 250605; the statement opens with a zero credit balance.
    const QString d = day.toString(QStringLiteral("yyMMdd"));
    QString out = QStringLiteral(":20:ST%1\r\n:60F:C%1PLN0,00\r\n").arg(d);
    int n = 0;
    // Starts at zero, so the closing balance equals the sum of this part's rows.
    Amount4 closing; // the bank's balances add up: the reader checks them
    for (const TMonthTransfer& t : rows) {
        closing += t.amount;
        // Value date in yyMMdd, entry date in MMdd, credit, with the amount written with a comma.
        out += QStringLiteral(":61:%1%2CN%3NTRFNONREF\r\n911-TRANSAKCJA IPH\r\n")
                   .arg(t.date.toString(QStringLiteral("yyMMdd")), t.date.toString(QStringLiteral("MMdd")),
                        grosze(t.amount, QLatin1Char(',')));
        // The last twelve account digits follow "XX"; payer and title are upper-cased, and TNR
        // numbers rows from 1 in each part.
        out += QStringLiteral(":86:911 TRANSAKCJA; ID IPH: XX%1; OD: %2 \r\n; TYT.: %3; TNR: %4\r\n")
                   .arg(t.account.right(12), t.payer.toUpper(), t.title.toUpper())
                   .arg(++n);
    }
    out += QStringLiteral(":62F:C%1PLN%2\r\n:64:C%1PLN%2\r\n").arg(d, grosze(closing, QLatin1Char(',')));
    // Written in the CP1250 code page, as are the delimited lines.
    return StringToCp1250(out);
}

// BZWBK's delimited lines: number|ddmmyyyy|amount|payer|account|title after one header line.
QByteArray delimitedStatement(const QList<TMonthTransfer>& rows)
{
    // Rows are numbered from 1 after the header, with dates as ddMMyyyy (e.g. 05062025) and the
    // amount with a point.
    QString out = QStringLiteral("K|naglowek|1|2|3|4\r\n");
    int n = 0;
    for (const TMonthTransfer& t : rows)
        out += QStringLiteral("%1|%2|%3|%4|%5|%6\r\n")
                   .arg(++n)
                   .arg(t.date.toString(QStringLiteral("ddMMyyyy")), grosze(t.amount), t.payer, t.account,
                        t.title);
    return StringToCp1250(out);
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // A failed open or a short write throws, which stops the remaining parts.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        throw EDatabaseError(QStringLiteral("Nie można zapisać pliku ") + path);
}

// The import refuses a file above 512,000 bytes: the rows go into as few
// parts under that size as they fit, named stem.txt, stem_2.txt, ...
QStringList writeParts(const QString& stem, const QList<TMonthTransfer>& rows,
                       const std::function<QByteArray(const QList<TMonthTransfer>&)>& statement)
{
    constexpr qsizetype kLimit = 512000;
    QStringList files;
    // Empty rows write no file.
    for (qsizetype from = 0; from < rows.size();) {
        qsizetype count = rows.size() - from;
        QByteArray bytes = statement(rows.mid(from, count));
        // A single row over the limit is written anyway.
        while (bytes.size() > kLimit && count > 1) {
            // Shrinks in proportion, with a tenth kept in reserve: 3000 rows in 1,200,000 bytes
            // gives 3000*512000/1200000 = 1280, *9/10 = 1152, +1 = 1153.
            count = count * kLimit / bytes.size() * 9 / 10 + 1;
            bytes = statement(rows.mid(from, count));
        }
        // The first part has no suffix; the second is stem_2.txt because `files` then holds one
        // name.
        const QString path = stem +
                             (files.isEmpty() ? QString() : QStringLiteral("_%1").arg(files.size() + 1)) +
                             QStringLiteral(".txt");
        writeFile(path, bytes);
        files << path;
        from += count;
    }
    return files;
}

} // namespace

TMonthStatements MonthWriteStatements(const QList<int>& invoices, const QList<int>& demands,
                                      const QString& folder)
{
    TMonthStatements r;
    TDedicatedSession* s = GlobalSession();
    QList<TMonthTransfer> mt940, delimited;
    QDate last;
    int i = 0;
    // Columns: user, account, name, due date, payment form, gross, number. Missing documents and
    // cash payments are skipped before `i` advances.
    auto plan = [&](const QString& sql, int index) {
        auto q = s->OpenQuery(sql, {index});
        if (q->IsEmpty() || q->Fields(4)->AsString() == QStringLiteral("gotówka")) return;
        TMonthTransfer t;
        t.user = q->Fields(0)->AsInteger();
        t.account = digitsOf(q->Fields(1)->AsString());
        t.payer = q->Fields(2)->AsString();
        const QDate due = q->Fields(3)->AsDate();
        const Amount4 gross = q->Fields(5)->AsCurrency();
        t.title = QStringLiteral("Opłata za ") + q->Fields(6)->AsString();
        t.amount = gross;
        // Every tenth planned document in turn: 6 pays 9 days late, 7 half a day early, 8 twenty
        // more 3 days early, 9 not at all, the rest exactly a day before the due date.
        switch (i++ % 10) {
        case 6:
            t.kind = QStringLiteral("late");
            t.date = due.addDays(9);
            break;
        case 7:
            t.kind = QStringLiteral("partial");
            t.date = due.addDays(-1);
            // Integer division rounds down: raw 840150 gives 4200, then 420000.
            t.amount = Amount4::fromRaw(gross.raw / 200 * 100); // half, whole grosz down
            break;
        case 8:
            t.kind = QStringLiteral("over");
            t.date = due.addDays(-3);
            t.amount = gross + Amount4::fromInt(20);
            break;
        case 9:
            return; // not paid this month
        default:
            t.kind = QStringLiteral("exact");
            t.date = due.addDays(-1);
        }
        // Accounts that are not 26 digits and amounts that are not positive are dropped after `i`
        // has counted them.
        if (t.account.size() != 26 || t.amount <= Amount4{}) return;
        // `last` is the latest payment date, and every MT940 part is dated with it. Odd `i` goes
        // to MT940 and even to delimited, so the first planned document goes to MT940.
        if (!last.isValid() || t.date > last) last = t.date;
        (i % 2 ? mt940 : delimited) << t;
    };
    const QString who = QStringLiteral("U_INDEX, U_NRRACHUNKU1, concat_ws(' ', U_IMIE, U_NAZWISKO), ");
    for (int fv : invoices)
        plan(QStringLiteral("select ") + who +
                 QStringLiteral("FV_DATAPLATNOSCI, FV_FORMAPLATNOSCI, FV_SUMABRUTTO, FV_NUMERTXT from Fv "
                                "join Userdb on U_INDEX=FV_INDEXUSER where FV_INDEX=:p1"),
             fv);
    for (int pz : demands)
        plan(QStringLiteral("select ") + who +
                 QStringLiteral("PZ_DATAPLATNOSCI, PZ_FORMAPLATNOSCI, PZ_SUMABRUTTO, PZ_NUMERTXT from Pz "
                                "join Userdb on U_INDEX=PZ_INDEXUSER where PZ_INDEX=:p1"),
             pz);
    // Both lists are needed, since the extra rows copy their first entries.
    if (mt940.isEmpty() || delimited.isEmpty()) return r;
    // Money for an account no subscriber has stays with the office to sort out.
    TMonthTransfer unknown = mt940.first();
    unknown.kind = QStringLiteral("unknown");
    unknown.user = 0;
    unknown.account = digitsOf(CompleteNrb(QStringLiteral("105010250000999999999999")));
    unknown.payer = QStringLiteral("Nieznany Wpłacający");
    unknown.amount = Amount4::fromInt(77);
    mt940 << unknown;
    // The same transfer listed twice: the customer did pay twice.
    TMonthTransfer twice = delimited.first();
    twice.kind = QStringLiteral("duplicate");
    delimited << twice;

    // Every MT940 part is dated with the latest payment day found above.
    r.mt940Files =
        writeParts(folder + QStringLiteral("wyciag_mbank"), mt940,
                   [last](const QList<TMonthTransfer>& rows) { return mt940Statement(rows, last); });
    r.delimitedFiles = writeParts(folder + QStringLiteral("wyciag_bzwbk"), delimited, delimitedStatement);
    // Both lists, extra rows included, MT940 first.
    r.transfers = mt940 + delimited;
    return r;
}

TMonthBankResult MonthImportStatements(const TMonthStatements& st)
{
    TMonthBankResult r;
    // Nothing is imported without MT940 files.
    if (st.mt940Files.isEmpty()) return r;
    LoadDatabaseUniqueId();
    TFormImportPlatnosciMasowych* form = FormImportPlatnosciMasowych();
    // Message boxes recorded before the import, so only those raised by it are collected
    // afterwards.
    const int shownBefore = int(TMD::Recorded().size());
    auto importFile = [form](const QString& path, const QString& layout) {
        form->EditSciezka->setText(path);
        form->ComboFormat->setCurrentText(layout);
        form->ButtonImportuj->click();
    };
    // The script imports every part per format, posts all, reads the counter, imports the first
    // MT940 part again, then saves.
    whenShown(form, form->ButtonAnuluj, [&] {
        for (const QString& file : st.mt940Files)
            importFile(file, QStringLiteral("mBank"));
        for (const QString& file : st.delimitedFiles)
            importFile(file, QStringLiteral("BZWBK"));
        form->ButtonZaksiegujWszystkie->click();
        r.counterAfterPosting = form->LabelCounter->text();
        // The same statement once more, as happens when two people download it.
        importFile(st.mt940Files.first(), QStringLiteral("mBank"));
        form->ButtonZapisz->click();
    });
    // Shows the form modally, which lets the queued script run.
    OpenImportPlatnosciMasowych();
    for (int i = shownBefore; i < TMD::Recorded().size(); ++i)
        r.messages << TMD::Recorded().at(i).text;
    // Posted means a booking date other than the zero date.
    r.posted = GlobalSession()->GetQueryValueAsInteger(
        QStringLiteral("select count(*) from PlatnosciMasowe where PM_DATAKSIEGOWANIA<>'0000-00-00'"));
    return r;
}

// The register's footer column of the gross sums.
constexpr int kRegisterGross = 10;

bool MonthNextMorning(int timeoutMs)
{
    // Starts the balance job and returns whether it finished within `timeoutMs`.
    TSaldoBazy::Create(0);
    return TSaldoBazy::WaitAll(timeoutMs);
}

TMonthTaxFiles MonthTaxFiles(const QDate& issue)
{
    TMonthTaxFiles r;
    const QDate end = monthEnd(issue);
    for (const QString& company : GlobalSession()->GetQueryValuesAsList(
             QStringLiteral("select P_INDEX from Podmioty where P_CZYAKTYWNY=1 order by P_INDEX"))) {
        // Starts as "0" and is passed to the JPK writer; whatever it holds afterwards is listed,
        // one per active company.
        QString file = QStringLiteral("0");
        WriteJpkV7M3(QString(), company.toInt(), file, issue, end);
        r.jpkFiles << file;
    }
    for (TRegisterKind kind : {TRegisterKind::Invoices, TRegisterKind::Corrections}) {
        TRegisterRequest request;
        request.Kind = kind;
        request.DateFrom = issue;
        request.DateTo = end;
        // An empty register leaves its gross at its default.
        if (RegisterIsEmpty(request)) continue;
        const TRegisterData data(request);
        (kind == TRegisterKind::Invoices ? r.registerGross : r.registerCorrectionsGross) =
            data.Folio(data.PageCount() - 1).Total[kRegisterGross];
    }
    return r;
}

TMonthBulkResult MonthBulkOutput(const QDate& issue, bool mail)
{
    TMonthBulkResult r;
    TFormWydrukDokumentow* form = FormWydrukDokumentow();
    // Shown without a modal loop, so the runs below proceed directly and the form is hidden at the
    // end.
    form->show();
    for (const QString& company : GlobalSession()->GetQueryValuesAsList(
             QStringLiteral("select P_SKROT from Podmioty where P_CZYAKTYWNY=1 order by P_INDEX"))) {
        // Companies are selected by short name, active ones in key order.
        form->ComboBox2->setCurrentText(company);
        form->RadioGroup1->button(boPdfPrinter)->click();
        form->RadioGroup2->button(bkInvoice)->click();
        // Button 1 when mailing, 0 otherwise.
        form->RadioGroup4->button(mail ? 1 : 0)->click();
        form->DateTimePicker1->SetChecked(true);
        form->DateTimePicker1->SetDate(issue);
        form->DateTimePicker2->SetChecked(true);
        form->DateTimePicker2->SetDate(monthEnd(issue));
        form->RunBulkOutput();
        // Each company's run counts add into the month's totals.
        r.found += form->LastRun.FoundCount;
        r.printed += form->LastRun.DoneCount;
        r.mailed += form->LastRun.SentCount;
        r.problems << form->LastRun.Problems;
    }
    form->hide();
    return r;
}

void MonthMailSettings(int port, const QString& certificate, const QString& user, const QString& password)
{
    WriteIniString(0, QString::fromLatin1(MailCertificateSetting), certificate);
    // The mail server is the local host on the given port.
    WriteIniString(0, QStringLiteral("PocztaOrlixSerwer"), QStringLiteral("127.0.0.1"));
    WriteIniInteger(0, QStringLiteral("PocztaOrlixPort"), port);
    WriteIniString(0, QStringLiteral("PocztaOrlixUser"), user);
    WriteIniString(0, QStringLiteral("PocztaOrlixHaslo"), password);
    WriteIniString(0, QStringLiteral("PocztaOrlixFromAdres"), QStringLiteral("biuro@siec.example.pl"));
    WriteIniInteger(0, QStringLiteral("RodzajWysylaniaMaili"), 1);
    WriteIniString(OperatorId, QStringLiteral("DrukarkaPDF"), ProgramPdfPrinterName);
    // The PDF printer writes where the program's export folder is.
    PlatformContext().exportFolder = [] { return ExportFolder; };
    PlatformContext().privateFolder = [] { return PrivateFolder; };
}

void MonthSellerSettings()
{
    const std::pair<const char*, const char*> seller[] = {{"U_NIP", "999-999-99-99"},
                                                          {"U_Nazwa1", "Sieć Kampinoska"},
                                                          {"U_Nazwa2", "Sp. z o.o."},
                                                          {"U_Ulica", "ul. Warszawska"},
                                                          {"U_NrDomu", "12"},
                                                          {"U_KodPocztowy", "05-092"},
                                                          {"U_Miejscowosc", "Łomianki"},
                                                          {"U_Poczta", "Łomianki"},
                                                          {"U_KodUS", "1435"},
                                                          {"U_EmailJPK", "biuro@siec.example.pl"},
                                                          {"U_Wojewodztwo", "mazowieckie"},
                                                          {"U_Powiat", "warszawski zachodni"},
                                                          {"U_Gmina", "Łomianki"}};
    for (const auto& [key, value] : seller)
        WriteIniString(0, QString::fromLatin1(key), QString::fromUtf8(value));
    // Company key 2 gets a NIP, tax office and address details different from the seller's ini
    // values.
    GlobalSession()->ExecQuery(
        QStringLiteral("update Podmioty set P_NIP=:p1, P_KODUS=:p2, P_EMAILJPK=:p3, P_WOJEWODZTWO=:p4, "
                       "P_POWIAT=:p5, P_GMINA=:p6, P_POCZTA=:p7 where P_INDEX=2"),
        {QStringLiteral("1111111111"), QStringLiteral("1435"), QStringLiteral("tv@siec.example.pl"),
         QStringLiteral("mazowieckie"), QStringLiteral("warszawski zachodni"), QStringLiteral("Łomianki"),
         QStringLiteral("Łomianki")});
}
