#include "billing/ListyDokumentow.h"

#include "core/DocumentKinds.h"
#include "core/Query.h"

TListConfig DocumentListConfig(const TDocumentKind& kind, std::initializer_list<const char*> search)
{
    TListConfig c;
    c.View = QLatin1String(kind.ListView);
    c.KeyField = kind.Col("INDEX");
    for (const char* column : search)
        c.SearchColumns << kind.Col(column);
    c.TieBreak = kind.Col("User");
    c.NumberField = kind.Col("NUMERTXT");
    c.NumberKeys = {kind.Col("Year"), kind.Col("Month"), kind.Col("NUMER")};
    return c;
}

void AddDocumentListFilters(TListCondition& c, const TDocumentKind& kind, const TDocumentListFilter& f)
{
    if (f.overdue)
        c.Add(
            QStringLiteral(" AND ( if((datediff(CURDATE() , %1) > 0) and (%2 > 0), datediff(CURDATE() , %1), "
                           "NULL) ) \r\n")
                .arg(kind.Col("DATAPLATNOSCI"), kind.Col("KWOTADOROZLICZENIA")));
    if (f.from) c.AddDateFrom(kind.Col("DATAWYSTAWIENIA"), *f.from);
    if (f.to) c.AddDateTo(kind.Col("DATAWYSTAWIENIA"), *f.to);
    if (f.mainUsers) c.AddMainUsers(kind.Col("INDEXUSER"), *f.mainUsers);
    if (f.cashOnly)
        c.Add(QStringLiteral(" AND %1 LIKE ?").arg(kind.Col("FORMAPLATNOSCI")), {QStringLiteral("%got_w%")});
    if (f.offline)
        c.Add(QStringLiteral(" AND %1 LIKE ?").arg(kind.Col("KSEF_STATUS")), {QStringLiteral("OFFLINE")});
}

std::function<QString(const TQuery&)> DocumentListTotals(const TDocumentKind& kind)
{
    return [open = kind.Col("KWOTADOROZLICZENIA"), gross = kind.Col("SUMABRUTTO")](const TQuery& q) {
        return DocumentTotalsText(q.RecordCount(), SumListColumn(q, open), SumListColumn(q, gross));
    };
}

std::function<QColor(const TQuery&, int row)> DocumentListOverdueColor(const TDocumentKind& kind)
{
    return [overdue = kind.Col("PoTerminie")](const TQuery& q, int row) {
        const TField* f = q.FindField(overdue);
        // The days may come as a decimal ("3.0000" from a division in the view).
        return f && q.Cell(row, f->Index()).toDouble() > 0 ? QColor(Qt::red) : QColor();
    };
}
