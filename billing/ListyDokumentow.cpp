#include "billing/ListyDokumentow.h"

#include "core/Columns.h"
#include "core/DocumentKinds.h"
#include "core/Query.h"

QString TDocumentSearchColumn::Of(const TDocumentKind& kind) const
{
    struct Under
    {
        const TDocumentKind& kind;
        QString operator()(TDocColumn c) const { return kind.Col(c); }
        QString operator()(TInvoiceColumn c) const { return kind.Col(c); }
        QString operator()(TKsefColumn c) const { return kind.KsefCol(c); }
        QString operator()(const char* c) const { return kind.ViewCol(c); }
    };
    return std::visit(Under{kind}, m_column);
}

TListConfig DocumentListConfig(const TDocumentKind& kind, std::initializer_list<TDocumentSearchColumn> search)
{
    TListConfig c;
    c.View = QLatin1String(kind.ListView);
    c.KeyField = kind.Col(doccol::INDEX);
    for (const TDocumentSearchColumn& column : search)
        c.SearchColumns << column.Of(kind);
    c.TieBreak = kind.ViewCol("User");
    c.NumberField = kind.Col(doccol::NUMERTXT);
    c.NumberKeys = {kind.ViewCol("Year"), kind.ViewCol("Month"), kind.Col(doccol::NUMER)};
    return c;
}

std::vector<TGridColumn> DocumentListColumns(const TDocumentKind& kind)
{
    std::vector<TGridColumn> rows{MakeGridColumn(kind.Col(doccol::DATAWYSTAWIENIA), "Data wyst."),
                                  MakeGridColumn(kind.Col(doccol::NUMERTXT), "Numer"),
                                  MakeGridColumn(kind.ViewCol("User"), "Odbiorca"),
                                  MakeGridColumn(kind.Col(doccol::SUMABRUTTO), "Kwota brutto"),
                                  MakeGridColumn(kind.Col(doccol::KWOTADOROZLICZENIA), "Do rozliczenia"),
                                  MakeGridColumn(kind.Col(doccol::DATAPLATNOSCI), "Data płatności"),
                                  MakeGridColumn(kind.Col(doccol::FORMAPLATNOSCI), "Forma płatności"),
                                  MakeGridColumn(kind.ViewCol("PoTerminie"), "Po terminie")};
    if (kind.GoesToKsef()) rows.push_back(MakeGridColumn(kind.KsefCol(ksefcol::STATUS), "Status KSeF"));
    return rows;
}

void AddDocumentListFilters(TListCondition& c, const TDocumentKind& kind, const TDocumentListFilter& f)
{
    if (f.overdue)
        c.Add(
            QStringLiteral(" AND ( if((datediff(CURDATE() , %1) > 0) and (%2 > 0), datediff(CURDATE() , %1), "
                           "NULL) ) \r\n")
                .arg(kind.Col(doccol::DATAPLATNOSCI), kind.Col(doccol::KWOTADOROZLICZENIA)));
    if (f.from) c.AddDateFrom(kind.Col(doccol::DATAWYSTAWIENIA), *f.from);
    if (f.to) c.AddDateTo(kind.Col(doccol::DATAWYSTAWIENIA), *f.to);
    if (f.mainUsers) c.AddMainUsers(kind.Col(doccol::INDEXUSER), *f.mainUsers);
    if (f.cashOnly)
        c.Add(QStringLiteral(" AND %1 LIKE ?").arg(kind.Col(doccol::FORMAPLATNOSCI)),
              {QStringLiteral("%got_w%")});
    if (f.offline)
        c.Add(QStringLiteral(" AND %1 LIKE ?").arg(kind.KsefCol(ksefcol::STATUS)),
              {QStringLiteral("OFFLINE")});
}

std::function<QString(const TQuery&)> DocumentListTotals(const TDocumentKind& kind)
{
    return
        [open = kind.Col(doccol::KWOTADOROZLICZENIA), gross = kind.Col(doccol::SUMABRUTTO)](const TQuery& q) {
            return DocumentTotalsText(q.RecordCount(), SumListColumn(q, open), SumListColumn(q, gross));
        };
}

std::function<QColor(const TQuery&, int row)> DocumentListOverdueColor(const TDocumentKind& kind)
{
    return [overdue = kind.ViewCol("PoTerminie")](const TQuery& q, int row) {
        const TField* f = q.FindField(overdue);
        // The days may come as a decimal ("3.0000" from a division in the view).
        return f && q.Cell(row, f->Index()).toDouble() > 0 ? QColor(Qt::red) : QColor();
    };
}
