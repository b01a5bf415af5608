#include "printouts/WydrukDokumentowDane.h"

#include "core/Columns.h"
#include "core/DocumentKinds.h"
#include "core/Query.h"

#include <QHash>
#include <QStringList>

namespace {

constexpr TBulkKind bulkKindOf(const TDocumentKind& k)
{
    return {k.Table, k.Prefix, k.PdfStem, k.BlobKind, k.ListView, k.KsefTable};
}

// In the order of "Rodzaj dokumentu" (TBulkKindId).
constexpr TBulkKind kBulkKinds[] = {bulkKindOf(DocumentKind('F')), bulkKindOf(DocumentKind('P')),
                                    bulkKindOf(DocumentKind('K'))};

// A range end: digits only (the edits let a comma through, which is no number).
qint64 RangeNumber(const QString& text)
{
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    if (!ok || text.trimmed().startsWith(QLatin1Char('+')) || text.trimmed().startsWith(QLatin1Char('-')))
        throw EBulkCriteriaError(
            QStringLiteral("Zakres numerów dokumentów musi składać się z liczb całkowitych (wpisano \"%1\")")
                .arg(text));
    return n;
}

} // namespace

QString TBulkKind::DocumentHead() const
{
    QString head = QStringLiteral("select %1.*, Userdb.*").arg(QLatin1String(Table));
    if (KsefTable) head += QStringLiteral(", %1.*").arg(QLatin1String(KsefTable));
    head += QStringLiteral(" from %1 left join Userdb on U_INDEX=%2 ")
                .arg(QLatin1String(Table), Col(doccol::INDEXUSER));
    if (KsefTable)
        head += QStringLiteral("left join %1 on %2KSEF_IDFAKTURY=%2INDEX ")
                    .arg(QLatin1String(KsefTable), QLatin1String(Prefix));
    return head;
}

QString TBulkKind::CountHead() const
{
    return QStringLiteral("select count(*) from %1 left join Userdb on U_INDEX=%2 ")
        .arg(QLatin1String(Table), Col(doccol::INDEXUSER));
}

QString TBulkKind::PdfNameHead() const
{
    return QStringLiteral("select %1 from %2 left join Userdb on Userdb.U_INDEX=%3 ")
        .arg(ViewCol("NumerPdf"), QLatin1String(ListView), Col(doccol::INDEXUSER));
}

QString TBulkKind::Order() const
{
    return QStringLiteral(" order by %1, %2 ").arg(Col(doccol::DATAWYSTAWIENIA), Col(doccol::NUMER));
}

const TBulkKind& BulkKind(int kind)
{
    return kBulkKinds[kind >= bkInvoice && kind <= bkCorrection ? kind : bkInvoice];
}

QString TBulkRun::RefusedText(bool stopped) const
{
    constexpr int kShown = 20;
    QStringList lines;
    if (stopped) lines << QStringLiteral("Wydruk przerwany. Dokumentów wydrukowanych: %1").arg(DoneCount);
    lines << QStringLiteral("Nie wydrukowano dokumentów: %1").arg(Refused.size());
    // Every break a label knows (U+2028, U+0085, VT, ...) as a blank: one line a document.
    for (const QString& line : Refused.mid(0, kShown))
        lines << line.simplified();
    if (Refused.size() > kShown)
        lines << QStringLiteral("… i %1 kolejnych (w dzienniku zdarzeń)").arg(Refused.size() - kShown);
    return lines.join(QStringLiteral("\r\n"));
}

QString BulkPdfFileName(int kind, const QString& numberText)
{
    return QLatin1String(BulkKind(kind).PdfStem) +
           QString(numberText).replace(QLatin1Char('/'), QLatin1Char('_')) + QStringLiteral(".pdf");
}

TBulkSql BuildBulkSql(const TBulkCriteria& c)
{
    const TBulkKind& k = BulkKind(c.Kind);
    TBulkSql s;
    s.Kind = c.Kind;
    s.Company = c.Company;
    s.Head = k.DocumentHead();
    s.CountHead = k.CountHead();
    s.PdfHead = k.PdfNameHead();
    s.Order = k.Order();
    QString& f = s.Filter;
    f = QStringLiteral(" where (1=1) ");
    static const char* const marks[] = {
        "",
        " and (length(Userdb.U_EMAIL)>0 and Userdb.U_CZYKORESPSERYJNA=1) ",
        " and (length(Userdb.U_EMAIL)=0 or Userdb.U_CZYKORESPSERYJNA<>1) ",
        " and Userdb.U_CZYKORESPSERYJNA=1 ",
        " and Userdb.U_CZYKORESPSERYJNA<>1 ",
    };
    if (c.Mark > 0 && c.Mark < 5) f += QLatin1String(marks[c.Mark]);
    const QString date = k.Col(doccol::DATAWYSTAWIENIA);
    if (c.FromOn) {
        f += QStringLiteral(" and %1>=:p%2 ").arg(date).arg(s.Args.size() + 1);
        s.Args.push_back(c.From.toString(QStringLiteral("yyyy-MM-dd")));
    }
    if (c.ToOn) {
        f += QStringLiteral(" and %1<=:p%2 ").arg(date).arg(s.Args.size() + 1);
        s.Args.push_back(c.To.toString(QStringLiteral("yyyy-MM-dd")));
    }
    if (c.NumbersOn && !c.NumberFrom.isEmpty() && !c.NumberTo.isEmpty()) {
        const qint64 from = RangeNumber(c.NumberFrom);
        const qint64 to = RangeNumber(c.NumberTo);
        f += QStringLiteral(" and %1>=:p%2 and %1<=:p%3 ")
                 .arg(k.Col(doccol::NUMER))
                 .arg(s.Args.size() + 1)
                 .arg(s.Args.size() + 2);
        s.Args.push_back(static_cast<long long>(from));
        s.Args.push_back(static_cast<long long>(to));
    }
    f += QStringLiteral(" and %1=:p%2 ").arg(k.Col(doccol::PODMIOT)).arg(s.Args.size() + 1);
    s.Args.push_back(c.Company);
    // The id list is the main grid's own text of integer keys.
    if (c.MainGridOnly) f += QStringLiteral(" and Userdb.U_INDEX ") + c.MainUserIds;
    if (c.CompanyMarked)
        f += c.CompanyMarkNegated ? QStringLiteral(" and Userdb.U_CZYFIRMA<>1 ")
                                  : QStringLiteral(" and Userdb.U_CZYFIRMA=1 ");
    return s;
}

int CountBulkDocuments(TDedicatedSession* session, const TBulkSql& sql)
{
    return session->GetQueryValueAsInteger(sql.CountHead + sql.Filter, sql.Args);
}

QSet<int> BulkDocumentsMailedBefore(TDedicatedSession* session, int kind, const QList<int>& ids,
                                    const QString& folder)
{
    QSet<int> out;
    if (ids.isEmpty()) return out;
    const TBulkKind& k = BulkKind(kind);
    TArgs args;
    QStringList marks;
    for (int id : ids) {
        args.push_back(id);
        marks << QStringLiteral(":p");
    }
    // A mail is the subscriber's own address and the document's own file.
    QHash<QString, int> docOfMail;
    auto q =
        session->OpenQuery(QStringLiteral("select %1, %2, %3 from %4 where %1 in (%5)")
                               .arg(k.Col(doccol::INDEX), k.Col(doccol::INDEXUSER), k.Col(doccol::NUMERTXT),
                                    QLatin1String(k.Table), marks.join(QLatin1Char(','))),
                           args);
    TArgs files;
    QStringList fileMarks;
    for (; !q->Eof(); q->Next()) {
        const QString file = folder + BulkPdfFileName(kind, q->Fields(2)->AsString());
        docOfMail.insert(q->Fields(1)->AsString() + QLatin1Char('|') + file, q->Fields(0)->AsInteger());
        files.push_back(file);
        fileMarks << QStringLiteral(":p");
    }
    if (files.empty()) return out;
    auto sent = session->OpenQuery(
        QStringLiteral(
            "select distinct EMW_INDEXUSER, EMW_ZALACZNIK from WyslaneEmail where EMW_ZALACZNIK in (%1)")
            .arg(fileMarks.join(QLatin1Char(','))),
        files);
    for (; !sent->Eof(); sent->Next()) {
        const auto it =
            docOfMail.constFind(sent->Fields(0)->AsString() + QLatin1Char('|') + sent->Fields(1)->AsString());
        if (it != docOfMail.constEnd()) out.insert(*it);
    }
    return out;
}
