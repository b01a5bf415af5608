// The calculated fields of the shared datasets, asked for by row.
#include "core/Columns.h"
#include "core/DataModule.h"
#include "core/Query.h"

namespace {

// Position of the named column in the dataset, or -1 when it has no such column; every helper
// below treats -1 as absent.
int fieldIndex(const TQuery& q, const QString& name)
{
    const TField* f = q.FindField(name);
    return f ? f->Index() : -1;
}

QString cellText(const TQuery& q, int row, const QString& name)
{
    const int i = fieldIndex(q, name);
    // A missing column reads as an empty string rather than an error, so a calculated field on a
    // dataset without its source columns comes out blank.
    return i < 0 ? QString() : q.CellText(row, i);
}

QVariant cellValue(const TQuery& q, int row, const QString& name)
{
    const int i = fieldIndex(q, name);
    // Same rule as cellText but for the typed value, so a missing column gives a null variant.
    return i < 0 ? QVariant() : q.CellValue(row, i);
}

Amount4 cellAmount(const TQuery& q, int row, const QString& name)
{
    Amount4 a;
    // Whether the text parsed is not checked: the result is whatever tryParse leaves in a
    // default-constructed amount, for example for an empty cell.
    Amount4::tryParse(cellText(q, row, name), a);
    return a;
}

// Text of a lookup dataset's result field on the row whose key matches.
QVariant lookup(TQuery* ds, const QString& keyField, const QVariant& key, const QString& resultField)
{
    // A dataset that is absent or not open, or a null key, gives null without a search.
    if (!ds || !ds->Active() || !key.isValid()) return QVariant();
    const int k = fieldIndex(*ds, keyField);
    const int r = fieldIndex(*ds, resultField);
    if (k < 0 || r < 0) return QVariant();
    // Keys are compared as text, so an integer key 7 matches a cell reading "7"; the first
    // matching row wins, and the result is its text, not its typed value.
    const QString wanted = key.toString();
    for (int row = 0; row < ds->RecordCount(); ++row)
        if (ds->CellText(row, k) == wanted) return ds->CellText(row, r);
    return QVariant();
}

} // namespace

// Days past due of an unsettled document. It is null when nothing is left to settle, when the due
// date is invalid, or when today is on or before the due date; today ten days after the due date
// gives 10.
QVariant ZalegloscDni(const QDate& due, Amount4 leftToSettle, const QDate& today)
{
    if (leftToSettle <= Amount4{} || !due.isValid() || today <= due) return QVariant();
    return int(due.daysTo(today));
}

QString WezelAdres(const QString& ulica, const QString& nrDomu, const QString& nrLokalu, const QString& kod,
                   const QString& miejscowosc)
{
    // The flat number joins with a slash only when present: street S, house 5, flat 2, code K and
    // town T give "S 5/2  K T", and without a flat they give "S 5  K T".
    QString s = ulica + QLatin1Char(' ') + nrDomu;
    if (!nrLokalu.isEmpty()) s += QLatin1Char('/') + nrLokalu;
    return s + QStringLiteral("  ") + kod + QLatin1Char(' ') + miejscowosc;
}

QVariant CalcFieldValue(const TQuery& q, int row, const QString& name)
{
    // Rows outside the dataset give null before any column is read.
    if (row < 0 || row >= q.RecordCount()) return QVariant();
    // Names are uppercased first, so the mixed-case names from CalcFieldNames match the upper-case
    // literals below.
    const QString n = name.toUpper();
    // The three overdue-days fields differ only in prefix: FV_ZalegloscDni reads FV_DATAPLATNOSCI
    // and FV_KWOTADOROZLICZENIA, and a dataset without the due-date column gives null.
    for (const char* p : {"FV", "FVK", "PZ"}) {
        const QString prefix = QLatin1String(p);
        if (n == prefix + QStringLiteral("_ZALEGLOSCDNI")) {
            if (fieldIndex(q, prefix + QStringLiteral("_DATAPLATNOSCI")) < 0) return QVariant();
            return ZalegloscDni(cellValue(q, row, prefix + QStringLiteral("_DATAPLATNOSCI")).toDate(),
                                cellAmount(q, row, prefix + QStringLiteral("_KWOTADOROZLICZENIA")),
                                QDate::currentDate());
        }
    }
    if (n == QLatin1String("UFV_ZAROBEK")) {
        if (fieldIndex(q, col::UFV_WARTOSCBRUTTO) < 0) return QVariant();
        // Profit is gross value minus gross cost, returned as a double; only the value column's
        // presence is checked first.
        return (cellAmount(q, row, col::UFV_WARTOSCBRUTTO) - cellAmount(q, row, col::UFV_KOSZTBRUTTO))
            .toDouble();
    }
    if (n == QLatin1String("W_ADR_ADRES")) {
        if (fieldIndex(q, col::W_ADR_ULICA) < 0) return QVariant();
        return WezelAdres(cellText(q, row, col::W_ADR_ULICA), cellText(q, row, col::W_ADR_NRDOMU),
                          cellText(q, row, col::W_ADR_NRLOKALU), cellText(q, row, col::W_ADR_KOD),
                          cellText(q, row, col::W_ADR_MIEJSCOWOSC));
    }
    if (n == QLatin1String("OP_NAZWISKOIMIE")) {
        if (fieldIndex(q, col::OP_NAZWISKO) < 0) return QVariant();
        return cellText(q, row, col::OP_NAZWISKO) + QLatin1Char(' ') + cellText(q, row, col::OP_IMIE);
    }
    // The fields above need only q; the lookups below read shared datasets of the module and give
    // null while the module does not exist.
    if (!Data) return QVariant();
    if (n == QLatin1String("M_TYPURZADZENIA"))
        return lookup(Data->QTypUrzadzenia.get(), col::TU_INDEX, cellValue(q, row, col::M_INDEXTYPURZADZENIA),
                      col::TU_NAZWA);
    if (n == QLatin1String("M_TYPLACZA"))
        return lookup(Data->QTypLacza.get(), col::TL_INDEX, cellValue(q, row, col::M_INDEXTYPLACZA),
                      col::TL_NAZWA);
    if (n == QLatin1String("M_RODZAJURZADZENIA"))
        return lookup(Data->QRodzajUrzadzenia.get(), col::RU_INDEX, cellValue(q, row, col::M_INDEXRODZAJ),
                      col::RU_NAZWA);
    // Both operator fields resolve an operator id to its login through the same lookup dataset.
    if (n == QLatin1String("UU_OPERATOR"))
        return lookup(Data->QOperatorLookup.get(), col::OP_INDEX, cellValue(q, row, col::UU_OPERATORID),
                      col::OP_LOGIN);
    if (n == QLatin1String("IN_OPERATOR"))
        return lookup(Data->QOperatorLookup.get(), col::OP_INDEX, cellValue(q, row, col::IN_OPERATORID),
                      col::OP_LOGIN);
    if (n == QLatin1String("M_MIEJSCEPODLACZENIA"))
        return lookup(Data->QInfraLookup.get(), col::INF_INDEX,
                      cellValue(q, row, col::M_INDEXMIEJSCEPODLACZENIA), col::INF_NAZWA);
    // Any other name gives null, including a known name asked of a dataset that lacks its key
    // column.
    return QVariant();
}

// Which calculated fields a dataset offers is decided by the dataset's identity, not its name; any
// other dataset, or no module at all, gets an empty list.
QStringList CalcFieldNames(const TQuery& q)
{
    if (!Data) return {};
    if (&q == Data->QFv.get()) return {QStringLiteral("FV_ZalegloscDni")};
    if (&q == Data->QFvk.get()) return {QStringLiteral("FVK_ZalegloscDni")};
    if (&q == Data->QPz.get()) return {QStringLiteral("PZ_ZalegloscDni")};
    if (&q == Data->QUserFvPozycje.get()) return {QStringLiteral("UFV_Zarobek")};
    if (&q == Data->QWezly.get()) return {QStringLiteral("W_ADR_Adres")};
    if (&q == Data->QOperatorLookup.get()) return {QStringLiteral("OP_NazwiskoImie")};
    if (&q == Data->QMac.get())
        return {QStringLiteral("M_TypUrzadzenia"), QStringLiteral("M_TypLacza"),
                QStringLiteral("M_RodzajUrzadzenia"), QStringLiteral("M_MiejscePodlaczenia")};
    return {};
}
