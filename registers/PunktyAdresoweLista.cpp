/*
 * Builds what the address-point list shows. A source index picks a view to read from and a table
 * to delete from, both clamped to the four sources. PaFilterTerms splits the typed filter, and
 * PaListStatement turns each term into bound LIKEs over the search columns and adds the sort held
 * by the single TPaListSort that TitleClick updates. The returned select and count share one
 * argument list. Details and deletion address a single row by PA_INDEX through the global session.
 */
#include "registers/PunktyAdresoweLista.h"

#include "core/Columns.h"
#include "core/Funkcje.h"
#include "core/ListStatement.h"
#include "core/Query.h"
#include "registers/SiisLinie.h"

#include <QRegularExpression>
#include <algorithm>

namespace {

const char* const kPaListSources[][3] = {{"Własne", "vPaDodane", "PaDodane"},
                                         {"Tauron", "vPaDodaneTauron", "PaDodaneTauron"},
                                         {"Fiberhost", "vPaDodaneFiberhost", "PaDodaneFiberhost"},
                                         {"Nexera", "vPaDodaneNexera", "PaDodaneNexera"}};

// An out-of-range source falls to the nearest one: -1 reads Własne and 7 reads Nexera.
int paSourceIndex(int source)
{
    return std::clamp(source, 0, 3);
}

// Each filter term is tried against all nine columns.
const QString kPaSearchColumns[] = {
    col::PA_IDZASIEGU, col::PA_MIEJSCOWOSC, col::PA_GMINA, col::PA_ULICA,        col::PA_NR_PORZADKOWY,
    col::PA_MEDIUM,    col::PA_TECHNOLOGIA, "PA_PASMO",    col::PA_RODZAJZASIEGU};

} // namespace

QStringList PaListSources()
{
    QStringList out;
    for (const auto& s : kPaListSources)
        out << QString::fromUtf8(s[0]);
    return out;
}

QString PaListView(int source)
{
    return QLatin1String(kPaListSources[paSourceIndex(source)][1]);
}

QString PaListTable(int source)
{
    return QLatin1String(kPaListSources[paSourceIndex(source)][2]);
}

QStringList PaFilterTerms(const QString& filter)
{
    const QString t = filter.trimmed();
    if (t.isEmpty()) return {};
    // A leading quote keeps the rest, blanks included, as one term, and a lone quote gives no
    // term. Otherwise "  ab  cd " gives "ab" and "cd".
    if (t.startsWith(QLatin1Char('"'))) {
        const QString phrase = t.mid(1);
        return phrase.isEmpty() ? QStringList() : QStringList{phrase};
    }
    return t.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

void TPaListSort::TitleClick(const QString& field)
{
    // Field names compare ignoring case, so a click on "pa_gmina" after "PA_GMINA" still cycles
    // the order.
    if (Field.compare(field, Qt::CaseInsensitive) == 0) {
        Order = Order == TPaSort::Ascending    ? TPaSort::Descending
                : Order == TPaSort::Descending ? TPaSort::None
                                               : TPaSort::Ascending;
    } else {
        Field = field;
        Order = TPaSort::Ascending;
    }
}

QString TPaListSort::Mark(const QString& field) const
{
    if (Order == TPaSort::None || Field.compare(field, Qt::CaseInsensitive) != 0) return {};
    return Order == TPaSort::Ascending ? QStringLiteral("+") : QStringLiteral("-");
}

TPaListSort& PaListSort()
{
    // One function-static instance, so the sort survives reopening the window.
    static TPaListSort sort;
    return sort;
}

TPaListStatement PaListStatement(int source, const QString& filter, const TPaListSort& sort)
{
    TListCondition c;
    const QStringList terms = PaFilterTerms(filter);
    if (!terms.isEmpty()) {
        c.Add(QStringLiteral(" AND ( "));
        // Terms are ANDed and each term's columns are ORed. Two terms yield ( (9 LIKEs) AND (9
        // LIKEs) ) with 18 values in order.
        for (int i = 0; i < terms.size(); ++i) {
            const QString like = QLatin1Char('%') + EscapeLikeText(terms[i]) + QLatin1Char('%');
            QStringList alternatives;
            TArgs args;
            for (const QString& column : kPaSearchColumns) {
                alternatives << column + QStringLiteral(" LIKE ?");
                args.push_back(like);
            }
            c.Add((i == 0 ? QStringLiteral("(") : QStringLiteral("AND (")) +
                      alternatives.join(QStringLiteral(" OR ")) + QStringLiteral(") "),
                  args);
        }
        c.Add(QStringLiteral(" ) "));
    }
    // The sort field comes from the grid's own columns, never from typed text.
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    QString order;
    // An unsorted list, or a field that is not a plain identifier, adds no order by.
    if (sort.Order != TPaSort::None && plainName.match(sort.Field).hasMatch())
        order = QStringLiteral(" order by ") + sort.Field +
                (sort.Order == TPaSort::Ascending ? QStringLiteral(" ASC") : QStringLiteral(" DESC"));
    const QString from = QStringLiteral(" from ") + PaListView(source) + QLatin1Char(' ');
    // The count reuses the same condition and arguments without the order.
    return {QStringLiteral("select * ") + from + c.Text() + order,
            QStringLiteral("select count(PA_INDEX) ") + from + c.Text(), c.Args()};
}

QString PaCountText(qint64 count)
{
    return QStringLiteral("Ilość PA na liście ") + BlankGroupedNumber(count);
}

QString PaDetailsText(int source, int paIndex)
{
    // lpad restores the 7-digit SIMC and 5-digit ULIC codes that the lookup tables use. PA_ULIC
    // 99999 reads "brak ulicy", and a name that is not found reads empty. The doubled backslashes
    // reach MySQL as \r\n line breaks.
    return GlobalSession()->GetQueryValueAsString(
        QStringLiteral(
            "select concat(PA_IDZASIEGU, '\\r\\n', coalesce((select nazwa from simc where sym=lpad(PA_SIMC, "
            "7, '0') limit 1), ''), '\\r\\n', if(PA_ULIC=99999, 'brak ulicy', coalesce((select nazwa from "
            "ulic where sym_ul=lpad(PA_ULIC, 5, '0') and sym=lpad(PA_SIMC, 7, '0') limit 1), '')), ' ', "
            "PA_NR_PORZADKOWY, '\\r\\n', coalesce(PA_UWAGI, '')) from ") +
            PaListView(source) + QStringLiteral(" where PA_INDEX=:p1"),
        {paIndex});
}

void DeletePaPoint(int source, int paIndex)
{
    GlobalSession()->ExecQuery(QStringLiteral("delete from ") + PaListTable(source) +
                                   QStringLiteral(" where PA_INDEX=:p1"),
                               {paIndex});
}
