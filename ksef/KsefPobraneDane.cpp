#include "ksef/KsefPobraneDane.h"

#include "core/AmountText.h"
#include "core/Columns.h"
#include "core/DbIni.h"
#include "core/DedicatedSession.h"
#include "core/DialogPL.h"
#include "core/Funkcje.h"
#include "core/Funkcje2.h"
#include "core/Podmioty.h"
#include "core/Query.h"
#include "core/Session.h"
#include "ksef/KsefBackend.h"
#include "ksef/KsefClient.h"
#include "ksef/KsefError.h"
#include "ksef/KsefOperacje.h"
#include "ksef/KsefStan.h"
#include "ksef/KsefStream.h"
#include "ksef/KsefTabele.h"
#include "ksef/KsefWspolne.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringList>
#include <vector>

namespace {

// KSeF's longest date range of one query.
constexpr int kWindowDays = 90;

// Inserts the page's invoices not stored yet; the run log gets 14 lines each.
// A text of KSeF's as the database keeps it; a character it cannot keep is
// replaced and said, so one invoice never stops the fetch.
QString keepable(const TKsefInvoiceMetadata& m, const QString& what, const QString& text,
                 QStringList& replaced)
{
    const qsizetype at = DatabaseCharsetMisfit(text);
    if (at < 0) return text;
    const char32_t code =
        at + 1 < text.size() ? QChar::surrogateToUcs4(text[at], text[at + 1]) : text[at].unicode();
    replaced << QStringLiteral("Faktura %1 (numer KSeF %2): %3 zawiera znak „%4” (U+%5), którego baza danych "
                               "nie przechowuje; zapisano w jego miejscu „\uFFFD”.")
                    .arg(DatabaseKeepableText(m.InvoiceNumber), DatabaseKeepableText(m.KsefNumber), what,
                         text.mid(at, 2), QString::number(quint32(code), 16).toUpper());
    return DatabaseKeepableText(text);
}

int storePage(const TKsefInvoiceQueryResult& r, QStringList& runLog, QStringList& replaced)
{
    TDedicatedSession* s = GlobalSession();
    const TKsefState& st = KsefState();
    const QString ownNip = KsefOwnNip();
    int inserted = 0;
    for (const TKsefInvoiceMetadata& m : r.Invoices) {
        runLog << m.KsefNumber << m.InvoiceNumber << m.IssueDate << m.InvoicingDate << m.AcquisitionDate
               << m.PermanentStorageDate << m.SellerNip << m.SellerName << m.NetAmount << m.GrossAmount
               << m.Currency << m.VatAmount << QString::number(st.CompanyId) << QStringLiteral("---");
        // The sums as KSeF wrote them or the invoice is left out and said,
        // never stored as the server's reading of the text (0 for "abc").
        const TAmountRead net = KsefAmountRead(m.NetAmount), gross = KsefAmountRead(m.GrossAmount),
                          vat = KsefAmountRead(m.VatAmount);
        if (!net.ok || !gross.ok || !vat.ok) {
            replaced << QStringLiteral("Faktura %1 (numer KSeF %2): kwota %3; faktury nie zapisano.")
                            .arg(DatabaseKeepableText(m.InvoiceNumber), DatabaseKeepableText(m.KsefNumber),
                                 !net.ok     ? QStringLiteral("netto ") + net.reason
                                 : !gross.ok ? QStringLiteral("brutto ") + gross.reason
                                             : QStringLiteral("VAT ") + vat.reason);
            continue;
        }
        // An invoice the company issued to itself is its own sale: the program holds it already.
        if (!ownNip.isEmpty() && DigitsOnly(m.SellerNip) == ownNip) continue;
        if (!s->IsQueryEmpty(QStringLiteral("select 1 from FvKsefPobrane where FV_NRKSEF=:p1"),
                             {m.KsefNumber}))
            continue;
        QString date = KsefReceivedDate(m.InvoicingDate);
        // A text KSeF did not date as expected: the issue date rather than a zero date.
        if (!QDate::fromString(date, Qt::ISODate).isValid()) date = KsefReceivedDate(m.IssueDate);
        // Another workstation's fetch may store the same number meanwhile: the
        // unique key keeps one row, and only a row stored here is counted.
        const TExecResult stored = s->ExecQuery(
            QStringLiteral("insert ignore into FvKsefPobrane (FV_NRKSEF, FV_NUMERTXT, FV_DATAWYSTAWIENIA, "
                           "FV_NAZWISKO, FV_NIP, FV_SUMANETTO, FV_SUMABRUTTO, FV_SUMAVAT, "
                           "FV_KSEF_TYPBRAMKI, FV_PODMIOT) values (:p1, :p2, :p3, :p4, :p5, :p6, :p7, "
                           ":p8, :p9, :p10)"),
            {keepable(m, QStringLiteral("numer KSeF"), m.KsefNumber, replaced),
             keepable(m, QStringLiteral("numer faktury"), m.InvoiceNumber, replaced), date,
             keepable(m, QStringLiteral("nazwa sprzedawcy"), m.SellerName, replaced),
             keepable(m, QStringLiteral("NIP sprzedawcy"), m.SellerNip, replaced), net.value, gross.value,
             vat.value, st.Gateway, st.CompanyId});
        if (stored.RowsAffected > 0) ++inserted;
    }
    return inserted;
}

} // namespace

TAmountRead KsefAmountRead(const QString& text)
{
    // JSON numbers of KSeF: a decimal point, no grouping, grosz at most.
    TAmountTextRules rules;
    rules.decimal = QLatin1Char('.');
    rules.otherDecimal = false;
    rules.grouping = false;
    rules.sign = true;
    rules.maxWholeDigits = 14;
    return ReadAmountText(text, rules);
}

QString KsefOwnNip()
{
    return DigitsOnly(ReadIniString(0, QStringLiteral("U_NIP"), QString()));
}

QString KsefCompanyNip(int companyId)
{
    if (companyId == CurrentPodmiotId) return KsefOwnNip();
    return DigitsOnly(GlobalSession()->GetQueryValueAsString(
        QStringLiteral("select P_NIP from Podmioty where P_INDEX=:p1"), {companyId}));
}

TKsefPeriod KsefFetchPeriod(const QDateTime& now)
{
    QDateTime from = now.addDays(-30);
    const QDateTime start(KsefStartDay(), QTime(0, 0));
    if (start > from) from = start;
    return {from, now};
}

TKsefInvoiceQueryFilters KsefQueryFilters(int subjectType, const QDateTime& from, const QDateTime& to,
                                          int dateType)
{
    TKsefInvoiceQueryFilters f;
    f.SubjectType = subjectType;
    f.DateRange.DateType = dateType;
    f.DateRange.From = from;
    f.DateRange.To = to;
    f.DateRange.RestrictToPermanentStorageHwmDate = true;
    return f;
}

QString KsefReceivedDate(const QString& text)
{
    QString t = text.trimmed();
    if (t.size() == 18) t.prepend(QLatin1Char('0'));
    const bool yearFirst =
        t.size() >= 4 && t.at(0).isDigit() && t.at(1).isDigit() && t.at(2).isDigit() && t.at(3).isDigit();
    if (yearFirst) return t.left(10);
    return t.mid(6, 4) + QLatin1Char('-') + t.mid(3, 2) + QLatin1Char('-') + t.mid(0, 2);
}

TKsefReceivedWaits& KsefReceivedWaits()
{
    static TKsefReceivedWaits waits;
    return waits;
}

QDateTime KsefSyncPoint(int companyId, int subjectType, int gateway)
{
    return KsefParseDateTime(GlobalSession()->GetQueryValueAsString(
        QStringLiteral("select KSY_OD from KsefSynchronizacja where KSY_PODMIOT=:p1 and KSY_TYP=:p2 and "
                       "KSY_TYPBRAMKI=:p3"),
        {companyId, subjectType, gateway}));
}

namespace {

void writeSyncPoint(int subjectType, const QDateTime& point)
{
    const TKsefState& st = KsefState();
    const QString text = point.toUTC().toString(Qt::ISODateWithMs);
    GlobalSession()->ExecQuery(
        QStringLiteral(
            "insert into KsefSynchronizacja (KSY_PODMIOT, KSY_TYP, KSY_TYPBRAMKI, KSY_OD) values (:p1, "
            ":p2, :p3, :p4) on duplicate key update KSY_OD=:p5"),
        {st.CompanyId, subjectType, st.Gateway, text, text});
}

// One window [From, To] of a subject type, page after page; returns the point
// reached: To, or less where KSeF has not stored everything for good yet.
QDateTime syncWindow(TKsefClient& client, int type, QDateTime from, const QDateTime& to,
                     TKsefSyncResult& result, QStringList& runLog)
{
    QDateTime reached = from;
    // The numbers on the pages of one query so far: a page of it lists rows
    // after them, so one naming them again answers another request (a cache
    // keyed without the page), and the period past it would be noted as
    // fetched without its own rows.
    QSet<QString> listed;
    for (int page = 0;;) {
        const TKsefInvoiceQueryResult r = client.QueryInvoices(
            KsefQueryFilters(type, from, to, kdtPermanentStorage), page, KsefReceivedWaits().PageSize, 1);
        KsefSaveText(PrivateFolder + QStringLiteral("_listafakturRAW%1.txt").arg(type), r.RawResponse);
        if (page == 0) listed.clear();
        for (const TKsefInvoiceMetadata& m : r.Invoices)
            if (page > 0 && listed.contains(m.KsefNumber))
                throw EKsefError(QStringLiteral("Lista faktur z KSeF: strona %1 podała fakturę %2 ze strony "
                                                "wcześniejszej - nie jest to odpowiedź na to zapytanie. "
                                                "Faktury z tej strony i dalszych nie zostały zapisane - "
                                                "pobierz faktury ponownie.")
                                     .arg(page + 1)
                                     .arg(m.KsefNumber));
        for (const TKsefInvoiceMetadata& m : r.Invoices)
            listed.insert(m.KsefNumber);
        QDateTime last;
        if (!r.Invoices.isEmpty()) last = KsefParseDateTime(r.Invoices.last().PermanentStorageDate);
        if (last.isValid() && last > reached) reached = last;
        const bool more = !r.Invoices.isEmpty() && (r.HasMore || r.IsTruncated);
        if (!more) {
            // The whole window came: it is done up to what KSeF holds for good.
            const QDateTime hwm = r.PermanentStorageHwmDate;
            const QDateTime end = hwm.isValid() && hwm < to ? hwm : to;
            if (end > reached) reached = end;
        }
        {
            TTransactionGuard transaction(GlobalSession());
            runLog << QStringLiteral("Invoices.Count = %1").arg(r.Invoices.size());
            result.Inserted += storePage(r, runLog, result.Replaced);
            writeSyncPoint(type, reached);
            transaction.commit();
        }
        if (!more) return reached;
        if (r.HasMore) {
            ++page;
        } else if (last.isValid() && last > from) {
            // KSeF's cap of rows per query: on from the last row's date.
            from = last;
            page = 0;
        } else {
            ++page;
        }
    }
}

} // namespace

TKsefSyncResult KsefSyncReceivedInvoices(const QDateTime& from, const QDateTime& to)
{
    const TKsefWarningGuard warnings;
    TKsefClient& client = KsefOpenClient();
    const TKsefState& st = KsefState();
    TKsefSyncResult result;
    QStringList runLog;
    try {
        // Received invoices only: the company's own sales (subject type 1) are
        // the program's own documents, and fetching them would spend the hourly
        // query budget on thousands of rows that the list must not show.
        for (int type : {int(kstBuyer)}) {
            QDateTime point = KsefSyncPoint(st.CompanyId, type, st.Gateway);
            if (!point.isValid()) point = from;
            while (point < to) {
                const QDateTime end = qMin(to, point.addDays(kWindowDays));
                const QDateTime reached = syncWindow(client, type, point, end, result, runLog);
                // Nothing later is stored for good yet: the next run goes on from here.
                if (reached < end) break;
                point = reached;
            }
        }
    } catch (const EKsefError& e) {
        if (e.HttpStatus() != 429) throw;
        result.Limited = true;
        if (e.RetryAfterSeconds() >= 0)
            result.ResumeAt = QDateTime::currentDateTime().addSecs(e.RetryAfterSeconds());
    }
    KsefSaveText(PrivateFolder + QStringLiteral("_listafaktur.txt"),
                 runLog.join(QStringLiteral("\r\n")).toUtf8() + "\r\n");
    return result;
}

QString KsefSyncMessage(const TKsefSyncResult& result)
{
    QString text = QStringLiteral("Pobranych faktur: %1").arg(result.Inserted);
    for (const QString& r : result.Replaced)
        text += QStringLiteral("\r\n") + r;
    if (!result.Limited) return text;
    text += QStringLiteral("\r\nKSeF wstrzymał pobieranie: przekroczono limit zapytań. ");
    text += result.ResumeAt.isValid() ? QStringLiteral("Pobieranie można wznowić o %1")
                                            .arg(result.ResumeAt.toString(QStringLiteral("yyyy-MM-dd hh:mm")))
                                      : QStringLiteral("Pobieranie można wznowić za kilka minut");
    return text + QStringLiteral(" - zostanie podjęte od miejsca, w którym się zatrzymało.");
}

TKsefPackagesResult KsefDownloadReceivedPackages(const QDateTime& from, const QDateTime& to)
{
    const TKsefWarningGuard warnings;
    TKsefClient& client = KsefOpenClient();
    const TKsefReceivedWaits& waits = KsefReceivedWaits();
    TKsefPackagesResult result;
    for (int type : {int(kstSeller), int(kstBuyer)}) {
        if (type == kstBuyer) WaitProcessingMessages(waits.BetweenTypesMs);
        const QString reference = client.StartInvoiceExport(KsefQueryFilters(type, from, to));
        // KSeF prepares a package for minutes: growing pauses within the time allowed.
        TKsefExportStatus status;
        const bool ready = KsefPoll({waits.ExportPollMs}, waits.ExportBudgetMs, [&] {
            status = client.InvoiceExportStatus(reference);
            return status.Status.Code != 100;
        });
        if (!ready) {
            result.NotReady << type;
            continue;
        }
        if (status.Status.Code != 200)
            throw EKsefError(QStringLiteral("Eksport faktur nie powiódł się (%1): %2")
                                 .arg(status.Status.Code)
                                 .arg(status.Status.Description),
                             0, status.Status.Code, status.RawResponse);
        if (status.Package.Parts.isEmpty()) continue;
        result.Parts += int(status.Package.Parts.size());
        const QString file = ExportFolder + QStringLiteral("_Paczka%1.zip").arg(type);
        auto stream = KsefFactory().OpenFileStream(file, ksmCreate);
        try {
            client.DownloadExportPart(status, *stream);
        } catch (...) {
            // A package cut short is no package.
            stream.reset();
            QFile::remove(file);
            throw;
        }
    }
    return result;
}

QString KsefPackagesMessage(const TKsefPackagesResult& result, const TKsefPeriod& period)
{
    QString text = QStringLiteral("Pobranych paczek: %1\r\nza okres: (%2 - %3)")
                       .arg(result.Parts)
                       .arg(period.From.toString(QStringLiteral("yyyy-MM-dd")),
                            period.To.toString(QStringLiteral("yyyy-MM-dd")));
    if (result.Parts >= 1) text += QStringLiteral("\r\ndo katalogu: ") + ExportFolder;
    for (int type : result.NotReady)
        text += QStringLiteral(
                    "\r\nKSeF nie przygotował w ciągu %1 s paczki faktur %2 - spróbuj ponownie później.")
                    .arg(KsefReceivedWaits().ExportBudgetMs / 1000)
                    .arg(type == kstSeller ? QStringLiteral("sprzedaży") : QStringLiteral("zakupu"));
    return text;
}

namespace {

// Opens the client for the company and runs Work in a session; false without
// a certificate. With endRefused, an ending KSeF's limit refuses goes there
// (what was fetched is told first); without, it is thrown.
bool forCompany(int companyId, const std::function<void()>& work, QString* endRefused = nullptr)
{
    const TKsefCompanyScope scope;
    QString text;
    KsefInit(1, companyId, text);
    if (text == QLatin1String("Brak cert")) return false;
    if (endRefused)
        *endRefused = KsefInSessionEndRefusal(work);
    else
        KsefInSession(work);
    return true;
}

} // namespace

bool KsefFetchReceived(int companyId, const QDateTime& now, const TOperatorCallbacks& op)
{
    GlobalSession()->ExecQuery(QStringLiteral("delete from FvKsefPobrane where FV_DATAWYSTAWIENIA<:p1 "),
                               {QStringLiteral("2025-01-01")});
    const TKsefPeriod period = KsefFetchPeriod(now);
    TKsefSyncResult r;
    QString endRefused;
    if (!forCompany(
            companyId, [&] { r = KsefSyncReceivedInvoices(period.From, period.To); }, &endRefused))
        return false;
    op.Message(KsefSyncMessage(r), r.Limited ? mtWarning : mtInformation, mbOK);
    if (!endRefused.isEmpty()) op.Message(endRefused, mtWarning, mbOK);
    return true;
}

bool KsefFetchReceivedPackages(int companyId, const QDateTime& now, const TOperatorCallbacks& op)
{
    const TKsefPeriod period = KsefFetchPeriod(now);
    TKsefPackagesResult r;
    QString endRefused;
    if (!forCompany(
            companyId, [&] { r = KsefDownloadReceivedPackages(period.From, period.To); }, &endRefused))
        return false;
    op.Message(KsefPackagesMessage(r, period), mtInformation, mbOK);
    if (!endRefused.isEmpty()) op.Message(endRefused, mtWarning, mbOK);
    return true;
}

QString KsefInvoicePage(int companyId, const QString& ksefNumber, QString& result)
{
    result.clear();
    QString page;
    QString endRefused;
    const bool opened = forCompany(
        companyId,
        [&] {
            QString file;
            KsefDownloadInvoice(ksefNumber, file);
            if (!file.isEmpty() && QFileInfo(file).isFile())
                KsefXmlToHtml(file, page);
            else
                result = file;
        },
        &endRefused);
    if (!opened) result = QStringLiteral("Brak certyfikatu KSeF");
    // The page was fetched before the end was refused: it is shown, the refusal told after it.
    if (!endRefused.isEmpty()) result = result.isEmpty() ? endRefused : result + kCrLf + endRefused;
    return page;
}
