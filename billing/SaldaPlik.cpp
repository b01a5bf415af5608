/*
 * Writes subscribers' balances to a "nr|saldo|" text file, reads such a file back as opening
 * balances, and lists subscribers whose NIP fails validation. The import decodes the file and
 * refuses it whole if any non-blank line fails ParseBalanceLine. Otherwise, in one transaction, it
 * writes a demand or payment per line into the work tables, copies those over the live Oplaty, Pz
 * and PzPozycje, numbers them and recomputes every balance. The work tables are dropped both on
 * success and on failure.
 */
#include "billing/SaldaPlik.h"

#include "billing/Numeracja.h"
#include "billing/Salda.h"
#include "billing/ZamkniecieOkresu.h"
#include "core/ActivityLog.h"
#include "core/AmountText.h"
#include "core/DedicatedSession.h"
#include "core/Funkcje.h"
#include "core/Funkcje2.h"
#include "core/Query.h"
#include "core/Session.h"

#include <QFile>
#include <QRegularExpression>

namespace {

// Throws EInOutError naming the file when it cannot be opened; a file without the UTF-8 mark is
// read as code page 1250.
QStringList readLines(const QString& fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Nie można odczytać pliku \"%1\": %2")
                              .arg(fileName, f.errorString())
                              .toStdString());
    QByteArray bytes = f.readAll();
    // A file saved as UTF-8 by an editor starts with its mark: read as UTF-8,
    // else the first customer number would read as "ď»ż501".
    const bool utf8 = bytes.startsWith("\xEF\xBB\xBF");
    if (utf8) bytes.remove(0, 3);
    // \r\n is tried first, so a CR LF pair counts as one break, not two with an empty line
    // between. A final line break leaves a trailing empty string, which callers skip as blank.
    return (utf8 ? QString::fromUtf8(bytes) : Cp1250ToString(bytes))
        .split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
}

// One opening document per known customer number in the working tables.
void writeOpeningDocuments(TDedicatedSession* s, const QStringList& lines, TOpeningBalancesResult& r)
{
    // One date for the whole run: every document is issued and added on it, and demands fall due
    // 14 days later.
    const QDate today = QDate::currentDate();
    const QString t = today.toString(Qt::ISODate);
    const QString remark = QStringLiteral("Bilans otwarcia z pliku");
    for (const QString& line : lines) {
        TBalanceLine b;
        // Zero balances create no document and are not counted. Unreadable lines do not reach here
        // through the import, which refuses them first.
        if (line.trimmed().isEmpty() || !ParseBalanceLine(line, b) || b.balance.isZero()) continue;
        // With limit 1, a customer number held by two subscribers gives its document to whichever
        // row the server returns first.
        auto q = s->OpenQuery(QStringLiteral("select U_INDEX from Userdb where U_NRKLIENTA=:p1 limit 1"),
                              {b.customer});
        if (q->IsEmpty()) {
            r.unknown << b.customer;
            continue;
        }
        const int user = q->Fields(0)->AsInteger();
        // The sign picks the document. "-120,50" becomes a demand of 120,50 with nothing paid or
        // settled and all 120,50 open. "120,50" becomes a payment of 120,50 whose open amount is
        // set later in replaceLiveDocuments.
        if (b.balance.raw < 0) {
            const Amount4 debt = b.balance.abs();
            const TExecResult pz = s->ExecQuery(
                QStringLiteral(
                    "insert PzTemp(PZ_INDEXUSER, PZ_DATAWYSTAWIENIA, PZ_UWAGI, PZ_DATAPLATNOSCI, "
                    "PZ_OPERATORID, PZ_FORMAPLATNOSCI,PZ_KWOTAWPLACONA, PZ_KWOTADOZAPLATY, "
                    "PZ_KWOTAROZLICZONA, PZ_KWOTADOROZLICZENIA) values (:p1, :p2, :p3,:p4, :p5, :p6, "
                    ":p7, :p8, :p9, :p10)"),
                {user, t, remark, today.addDays(14).toString(Qt::ISODate), OperatorId,
                 QStringLiteral("przelew"), 0, debt, 0, debt});
            // The item takes the demand's insert id, so it must follow that insert on the same
            // session. Quantity 1 makes both price and value equal to the debt.
            s->ExecQuery(
                QStringLiteral("insert PzPozycjeTemp(PZP_INDEXPZ, PZP_NAZWAUSLUGI, PZP_ILOSC, "
                               "PZP_JEDNMIARY, PZP_SYMBOL, PZP_WARTOSCBRUTTO, PZP_CENABRUTTO) values ( "
                               ":p1, :p2, :p3, :p4, :p5, :p6, :p7)"),
                {int(pz.InsertId), QStringLiteral("Bilans otwarcia"), 1, QStringLiteral("szt."),
                 QStringLiteral("BO"), debt, debt});
            ++r.demands;
        } else {
            s->ExecQuery(
                QStringLiteral("insert OplatyTemp(O_INDEXUSER, O_DATAWPLATY, O_UWAGI, O_OPERATORID, "
                               "O_FORMAPLATNOSCI, O_KWOTA, O_DATADODANIA) values (:p1, :p2, :p3, :p4, "
                               ":p5, :p6, :p7)"),
                {user, t, remark, OperatorId, QStringLiteral("przelew"), b.balance, t});
            ++r.payments;
        }
    }
}

// Empties the live payments and demands and copies the work tables in. select * copies the indexes
// too, so each item's PZP_INDEXPZ, taken from PzTemp's insert id, still names its demand.
void replaceLiveDocuments(TDedicatedSession* s)
{
    const QDate today = QDate::currentDate();
    s->ExecQuery(QStringLiteral("delete from Oplaty"));
    s->ExecQuery(QStringLiteral("insert into Oplaty (select * from OplatyTemp)"));
    // Items are deleted before demands and inserted after them, so every item row points at an
    // existing demand at each step.
    s->ExecQuery(QStringLiteral("delete from PzPozycje"));
    s->ExecQuery(QStringLiteral("delete from Pz"));
    s->ExecQuery(QStringLiteral("insert into Pz (select * from PzTemp)"));
    s->ExecQuery(QStringLiteral("insert into PzPozycje (select * from PzPozycjeTemp)"));
    // Number + the period of today, the payment demand's rule for company 1.
    const QString suffix = DocumentNumberText('P', QString(), 1, today);
    // MySQL applies a single-table UPDATE's assignments left to right, so concat reads O_NUMER
    // already set from O_INDEX: payment 37 gets "37" followed by the suffix. The whole amount is
    // open, as nothing is settled.
    s->ExecQuery(
        QStringLiteral("update Oplaty set O_KWOTADOROZLICZENIA = O_KWOTA, O_NUMER=O_INDEX, O_NUMERTXT = "
                       "concat(O_NUMER, :p1), O_PODMIOT=(select U_PODMIOT from Userdb where "
                       "U_INDEX=O_INDEXUSER)"),
        {suffix});
    s->ExecQuery(QStringLiteral("update Pz set PZ_NUMER = PZ_INDEX, PZ_NUMERTXT = concat(PZ_NUMER, :p1)"),
                 {suffix});
    s->ExecQuery(QStringLiteral(
        "update Pz join Userdb on U_INDEX=PZ_INDEXUSER set PZ_NAZWISKO=U_NAZWISKO, PZ_IMIE=U_IMIE, "
        "PZ_ADR_ULICA=U_ADR_ULICA, PZ_ADR_NRDOMU=U_ADR_NRDOMU, PZ_ADR_NRLOKALU=U_ADR_NRLOKALU, "
        "PZ_ADR_KOD=U_ADR_KOD, PZ_ADR_MIEJSCOWOSC=U_ADR_MIEJSCOWOSC, PZ_PODMIOT=U_PODMIOT"));
    // The sum becomes the open amount, which for these demands is the whole debt.
    s->ExecQuery(QStringLiteral("update Pz set PZ_NUMER = PZ_INDEX, PZ_SUMABRUTTO = PZ_KWOTADOROZLICZENIA"));
}

} // namespace

QString ExportSaldaTxt(const QString& userWhere, const QString& userOrderBy, const TOperatorCallbacks& op)
{
    // An empty filter becomes a condition on U_INDEX 0 rather than no condition at all. A given
    // filter and order are spliced into the statement as text.
    const QString where =
        userWhere.trimmed().isEmpty() ? QStringLiteral(" WHERE U_INDEX in (0) ") : userWhere;
    const QStringList lines = GlobalSession()->GetQueryValuesAsList(
        QStringLiteral("select concat(U_NRKLIENTA, :p1, U_SALDO, :p2) from vUserdb ") + where +
            QLatin1Char(' ') + userOrderBy,
        {QStringLiteral("|"), QStringLiteral("|")}, false, true);
    const QString path = ExportFolder + QStringLiteral("salda.txt");
    SaveCp1250Lines(path, lines);
    op.Message(QStringLiteral("Salda zapisane w pliku ") + path, mtInformation, mbOK);
    return path;
}

bool ParseBalanceLine(const QString& line, TBalanceLine& out, QString* why)
{
    auto refuse = [why](const QString& reason) {
        if (why) *why = reason;
        return false;
    };
    // Only fields closed by "|" count: what follows the last one is dropped.
    QStringList fields = line.split(QLatin1Char('|'));
    // Example: "501|-120,50|" splits into "501", "-120,50" and "", and the empty tail is dropped.
    // "501|-120,50" loses its balance this way and is refused as having none. out is written only
    // when both fields read.
    fields.removeLast();
    if (fields.isEmpty()) return refuse(QStringLiteral("brak numeru klienta zamkniętego znakiem „|”"));
    const QString customer = fields[0].trimmed();
    if (customer.isEmpty()) return refuse(QStringLiteral("brak numeru klienta"));
    // The server would compare "501x" with 501 as the number 501.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,10}$"));
    if (!digits.match(customer).hasMatch())
        return refuse(QStringLiteral("'%1' nie jest numerem klienta").arg(customer));
    if (fields.size() < 2) return refuse(QStringLiteral("brak salda zamkniętego znakiem „|”"));
    const TAmountRead read = ReadAmountText(fields[1], MoneyTextRules());
    if (!read.ok) return refuse(read.reason);
    out.customer = customer;
    out.balance = read.value;
    return true;
}

QStringList BalanceFileRefusals(const QStringList& lines)
{
    QStringList refused;
    // Line numbers in the messages count from 1 and include the blank lines skipped here.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines.at(i).trimmed().isEmpty()) continue;
        TBalanceLine b;
        QString why;
        if (!ParseBalanceLine(lines.at(i), b, &why))
            refused << QStringLiteral("wiersz %1 (%2): %3").arg(i + 1).arg(lines.at(i), why);
    }
    return refused;
}

TOpeningBalancesResult ImportOpeningBalances(const QString& fileName, const TOperatorCallbacks& op)
{
    TOpeningBalancesResult r;
    // A missing file returns done false without any message.
    if (!QFile::exists(fileName)) return r;
    TDedicatedSession* s = GlobalSession();
    // Any settlement row at all refuses the import, before the file is read.
    if (!s->IsQueryEmpty(QStringLiteral("select 1 from OplatyRozliczenia limit 1"))) {
        op.Message(QStringLiteral("Import sald przerwany: wpłaty w bazie są już rozliczone z dokumentami.\r\n"
                                  "Bilans otwarcia można zaimportować tylko do bazy bez rozliczeń."),
                   mtError, mbOK);
        return r;
    }
    // May throw from readLines; nothing has been changed by then.
    const QStringList lines = readLines(fileName);
    // A balance the file does not say plainly changes nothing: every such
    // line is named before a payment or demand is replaced.
    const QStringList refused = BalanceFileRefusals(lines);
    if (!refused.isEmpty()) {
        r.refused = refused;
        op.Message(QStringLiteral("Import salda klientów przerwany: nie odczytano wierszy pliku.\r\n") +
                       refused.join(QStringLiteral("\r\n")),
                   mtError, mbOK);
        return r;
    }
    try {
        CreateOpeningWorkTables(s);
        {
            TTransactionGuard guard(s);
            writeOpeningDocuments(s, lines, r);
            replaceLiveDocuments(s);
            // Runs on the same global session with the transaction open, so the cache is emptied
            // with DELETE, and the recomputed balances commit or fail together with the documents.
            RecalcSaldoBazy();
            guard.commit();
        }
        // Set only after the commit, so done true means both the documents and the balances are
        // stored.
        r.done = true;
    } catch (...) {
        // Any error from dropping the work tables is swallowed, so the exception rethrown is the
        // one that stopped the import.
        try {
            DropOpeningWorkTables(s);
        } catch (...) {
        }
        throw;
    }
    DropOpeningWorkTables(s);
    LogEvent(QStringLiteral("Import salda klientów z pliku ") + fileName);
    QString text = QStringLiteral("Import salda klientów zakończony.");
    if (!r.unknown.isEmpty())
        text += QStringLiteral("\r\n\r\nPominięto nieznane numery klientów: ") +
                r.unknown.join(QStringLiteral(", "));
    op.Message(text, mtInformation, mbOK);
    return r;
}

QStringList ListInvalidNip(const QString& userIdList, const TOperatorCallbacks& op)
{
    // userIdList is spliced after "U_INDEX " as text, so it must bring its own operator, such as "
    // in (3,5) ". An empty list becomes " in (0) ".
    const QString list = userIdList.trimmed().isEmpty() ? QStringLiteral(" in (0) ") : userIdList;
    auto q = GlobalSession()->OpenQuery(
        QStringLiteral("select U_NRKLIENTA, vU_NazwiskoImie, U_NIP from vUserdb where length(U_NIP)>0 and "
                       "U_INDEX ") +
        list);
    QStringList lines;
    for (; !q->Eof(); q->Next()) {
        const QString nip = q->Fields(2)->AsString();
        if (IsValidNip(nip)) continue;
        lines << q->Fields(0)->AsString() + QLatin1Char(' ') + q->Fields(1)->AsString() +
                     QStringLiteral(" -> ") + nip;
    }
    if (lines.isEmpty()) {
        op.Message(QStringLiteral("Numer NIP zweryfikowane poprawnie"), mtInformation, mbOK);
        return lines;
    }
    // The file is written only when at least one NIP fails.
    const QString path = ExportFolder + QStringLiteral("ListaBlednychNIP.txt");
    SaveCp1250OrUtf8Lines(path, lines);
    op.Message(QStringLiteral("Lista klientów z błędnymi numerami NIP zapisana do pliku: \r\n") + path +
                   QStringLiteral("\r\n\r\n") + lines.join(QStringLiteral("\r\n")),
               mtWarning, mbOK);
    return lines;
}
