/*
 * Keeps the service-order rows of ZleceniaSerwisowe consistent without any widget. The number text
 * is the typed number plus the month and year, or the year alone, and the next number is one above
 * the period's maximum. SettleZlecenieNumber rechecks the number at save through the uncommitted
 * reader and replaces a taken one. The other functions fill a new row, stamp changes, refuse bad
 * input with a focus column, and build the SMS text, the list's bound WHERE clause and the PDF
 * name.
 */
#include "registers/ZleceniaDane.h"

#include "core/AmountText.h"
#include "core/Columns.h"
#include "core/DaneFirmy.h"
#include "core/DbIni.h"
#include "core/Funkcje.h"
#include "core/Query.h"
#include "core/RunLocks.h"
#include "core/Session.h"

#include <QDateTime>

namespace {
QString dayText(const QDate& d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}
} // namespace

QString ZlecenieNumberText(const QString& typedNumber, const QDate& registered, bool monthly)
{
    // An invalid date gives an empty text. Typed "7" in month 3 of year Y gives "7/3/Y" when
    // monthly and "7/Y" otherwise, with the month not zero-padded.
    if (!registered.isValid()) return QString();
    QString t = typedNumber;
    if (monthly) t += QLatin1Char('/') + QString::number(registered.month());
    return t + QLatin1Char('/') + QString::number(registered.year());
}

namespace {

// The reader is a parameter so the same queries serve committed reads for a new row and
// uncommitted ones at save. With a period maximum of 41 the answer is 42. The monthly query binds
// the day twice because :p1 and :p2 each take one value.
int nextNumber(const TIntReader& read, const QDate& registered, bool monthly)
{
    const QString d = dayText(registered);
    return 1 +
           (monthly
                ? read(QStringLiteral("select max(ZS_NUMER) from ZleceniaSerwisowe where "
                                      "year(ZS_DATAREJESTRACJI) = year(:p1) and month(ZS_DATAREJESTRACJI) = "
                                      "month(:p2) and ZS_NUMER is not null"),
                       {d, d})
                : read(QStringLiteral("select max(ZS_NUMER) from ZleceniaSerwisowe where "
                                      "year(ZS_DATAREJESTRACJI) = year(:p1) and ZS_NUMER is not null"),
                       {d}));
}

// The row at exceptIndex is left out so an order never collides with itself, and rows with
// ZS_INDEX 0 or below never count.
bool numberTaken(const TIntReader& read, const QString& numberText, int exceptIndex)
{
    return read(QStringLiteral(
                    "select count(*) from ZleceniaSerwisowe where ZS_NUMERTXT=:p1 and ZS_INDEX<>:p2 "
                    "and ZS_INDEX>0"),
                {numberText, exceptIndex}) > 0;
}

} // namespace

int NextZlecenieNumber(const QDate& registered, bool monthly)
{
    return nextNumber(SharedQueryInteger, registered, monthly);
}

bool ZlecenieNumberTaken(const QString& numberText, int exceptIndex)
{
    return numberTaken(SharedQueryInteger, numberText, exceptIndex);
}

TSettledNumber SettleZlecenieNumber(TQuery& q, bool monthly, bool newOrder)
{
    // An edit that keeps its number keeps it, duplicate or not.
    if (!newOrder && NumberKeptByEdit(q, col::ZS_NUMERTXT))
        return {QString(), q.FieldByName(col::ZS_NUMERTXT)->AsString()};
    // Past this save's transaction: the orders others saved meanwhile, and
    // those still uncommitted on another workstation, count as taken.
    const TIntReader read = SharedUncommittedQueryInteger;
    // The row's own index and registration date decide which rows count as duplicates and which
    // period a replacement number comes from.
    const int own = q.FieldByName(col::ZS_INDEX)->AsInteger();
    const QDate registered = q.FieldByName(col::ZS_DATAREJESTRACJI)->AsDate();
    int number = 0;
    const TSettledNumber out = SettleNumber(
        q.FieldByName(col::ZS_NUMERTXT)->AsString(),
        [&](const QString& t) { return numberTaken(read, t, own); },
        [&] { return nextNumber(read, registered, monthly); },
        [&](int n) { return ZlecenieNumberText(QString::number(n), registered, monthly); }, number);
    // Only a replaced number rewrites the row, both the integer and its text, so the two stay in
    // step. A kept text leaves both as typed.
    if (out.Replaced()) {
        q.FieldByName(col::ZS_NUMER)->SetAsInteger(number);
        q.FieldByName(col::ZS_NUMERTXT)->SetAsString(out.Given);
    }
    return out;
}

void FillNewZlecenie(TQuery& q, int userIndex, const QDate& today)
{
    // Numbering is monthly unless the setting NumeracjaMiesieczna says otherwise.
    const bool monthly = ReadIniBool(0, QStringLiteral("NumeracjaMiesieczna"), true);
    // Read from committed data when the row is opened. SettleZlecenieNumber checks it again at
    // save, since another workstation may take it meanwhile.
    const int number = NextZlecenieNumber(today, monthly);
    q.FieldByName(col::ZS_DATAREJESTRACJI)->SetAsDate(today);
    q.FieldByName(col::ZS_KWOTAPOBRANA)->SetAsInteger(0);
    q.FieldByName(col::ZS_PRZYJAL)->SetAsInteger(OperatorId);
    q.FieldByName(col::ZS_NUMER)->SetAsInteger(number);
    q.FieldByName(col::ZS_NUMERTXT)->SetAsString(ZlecenieNumberText(QString::number(number), today, monthly));
    q.FieldByName(col::ZS_INDEXUSER)->SetAsInteger(userIndex);
}

void StampZlecenie(TQuery& q)
{
    q.FieldByName(col::ZS_OPERATORID)->SetAsInteger(OperatorId);
    q.FieldByName(col::ZS_DATAMODYFIKACJI)->SetAsDateTime(QDateTime::currentDateTime());
}

TZlecenieRefusal CheckZlecenie(const QString& numberText, const QString& scope, int takenBy, int doneBy,
                               bool endDateSet)
{
    // Checks run in a fixed order and the first failure wins. Trimming makes a blank-only number
    // or scope count as missing.
    if (numberText.trimmed().isEmpty())
        return {QStringLiteral("Proszę uzupełnić numer zlecenia"), &col::ZS_NUMER};
    if (scope.trimmed().isEmpty())
        return {QStringLiteral("Proszę uzupełnić zakres zlecenia"), &col::ZS_ZAKRES};
    if (takenBy == 0) return {QStringLiteral("Proszę wpisać przyjmującego zlecenie"), &col::ZS_PRZYJAL};
    // A closed order names its technician; an open one need not.
    if (doneBy == 0 && endDateSet)
        return {QStringLiteral("Proszę wpisać osobę która wykonała zlecenie"), &col::ZS_WYKONAL};
    // An empty message means nothing was refused, and Field stays null.
    return {};
}

TZlecenieRefusal ReadZlecenieKwota(const QString& typed, Amount4& amount)
{
    TAmountTextRules rules = MoneyTextRules();
    rules.emptyIsZero = true;
    rules.emptyDecimals = true; // the field lets "12," through
    const TAmountRead read = ReadAmountText(typed, rules);
    // On refusal, amount is left untouched.
    if (!read.ok) return {FieldRefusal(QStringLiteral("Pobrana kwota"), read), &col::ZS_KWOTAPOBRANA};
    amount = read.value;
    return {};
}

QString MakeZlecenieText(int zsIndex)
{
    // The left join keeps an order whose subscriber row is missing; its subscriber lines then come
    // out empty.
    auto q = GlobalSession()->OpenQuery(
        QStringLiteral("select ZleceniaSerwisowe.*, vUserdb.* from ZleceniaSerwisowe left join vUserdb on "
                       "U_INDEX=ZS_INDEXUSER where ZS_INDEX=:p1"),
        {zsIndex});
    if (q->IsEmpty()) return QString();
    const auto s = [&q](const QString& name) { return q->FieldByName(name)->AsString(); };
    QString t =
        s(col::ZS_NUMERTXT) + QStringLiteral(" (") + s(col::ZS_DATAREJESTRACJI) + QStringLiteral(")") + kCrLf;
    t += s("vU_NazwiskoImie") + kCrLf;
    // A subscriber flagged 1 for another location gets that location's address; any other value
    // gets the registered address.
    t += (q->FieldByName(col::U_CZYINNALOKALIZACJA)->AsInteger() == 1 ? s("vU_LOK_Adres")
                                                                      : s("vU_ADR_Adres")) +
         kCrLf;
    t += s(col::U_TEL1) + QLatin1Char(' ') + s(col::U_TEL2) + kCrLf;
    return t + s(col::ZS_ZAKRES) + kCrLf;
}

QString ZlecenieSmsHeader()
{
    // The company name from the setting U_Nazwa1, then the identity's second name line only when
    // it is not empty.
    QString h = ReadIniString(0, QStringLiteral("U_Nazwa1"), QString()) + kCrLf;
    const QString second = ReadCompanyIdentity().Name2;
    if (!second.isEmpty()) h += second + kCrLf;
    return h;
}

QString ZleceniaListWhere(const TZleceniaListFilter& f, TArgs& args)
{
    // Clearing first makes placeholders start at :p1. bind answers the size after its push, so the
    // first value becomes :p1 and the fifth :p5.
    args.clear();
    const auto bind = [&args](const TArg& v) {
        args.push_back(v);
        return QStringLiteral(":p%1").arg(args.size());
    };
    // (1=1) lets every optional condition start with AND.
    QString w = QStringLiteral(" WHERE (1=1) ");
    if (!f.SearchText.isEmpty()) {
        // A bound value, its LIKE wildcards taken literally.
        const QString p = QLatin1Char('%') + EscapeLikeText(f.SearchText) + QLatin1Char('%');
        w += QStringLiteral(" AND ( (ZS_NUMERTXT LIKE ") + bind(p) +
             QStringLiteral(") \r\n OR (ZS_User LIKE ") + bind(p) +
             QStringLiteral(")\r\n OR (DATE_FORMAT(ZS_DATAREJESTRACJI, '%Y-%m-%d') LIKE ") + bind(p) +
             QStringLiteral(")\r\n OR (DATE_FORMAT(ZS_DATAZAKONCZENIA, '%Y-%m-%d') LIKE ") + bind(p) +
             QStringLiteral(")\r\n OR (ZS_KWOTAPOBRANA LIKE ") + bind(p) + QStringLiteral(") )\r\n");
    }
    // Open means an end date after today or the zero date. This part binds nothing, so the date
    // bounds keep their numbering.
    if (f.OnlyOpen)
        w +=
            QStringLiteral(" AND ((ZS_DATAZAKONCZENIA>CURDATE()) OR (ZS_DATAZAKONCZENIA='0000-00-00')) \r\n");
    // Both bounds are inclusive and are bound as yyyy-MM-dd text.
    if (f.From.isValid()) w += QStringLiteral(" AND ZS_DATAREJESTRACJI >= ") + bind(dayText(f.From));
    if (f.To.isValid()) w += QStringLiteral(" AND ZS_DATAREJESTRACJI<= ") + bind(dayText(f.To));
    return w;
}

QString ZleceniePdfFile(const QString& numberText)
{
    // The export folder is prefixed with no separator added, and number 7/3/Y becomes
    // ZLECENIE_7_3_Y.pdf. The copy leaves numberText itself unchanged.
    return ExportFolder + QStringLiteral("ZLECENIE_") +
           QString(numberText).replace(QLatin1Char('/'), QLatin1Char('_')) + QStringLiteral(".pdf");
}
