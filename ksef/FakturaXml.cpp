#include "ksef/FakturaXml.h"

#include "core/ActivityLog.h"
#include "core/Columns.h"
#include "core/DedicatedSession.h"
#include "core/Query.h"
#include "core/VatRates.h"
#include "ksef/KsefError.h"

using namespace Fa3;

namespace {

// The invoice's lines: rows first .. first + count - 1 (RecNo) of q.
void writeLines(TWriter& w, TQuery& q, int first, int count, int fvIndex, const TNotTaxed& notTaxed)
{
    const TDocRow line(q, QStringLiteral("FVP_"));
    for (int n = 1; n <= count; ++n) {
        q.SetRecNo(first + n - 1);
        w.Start("FaWiersz");
        w.Leaf("NrWierszaFa", QString::number(n));
        w.Leaf("UU_ID", QStringLiteral("F%1P%2").arg(fvIndex).arg(line.Integer(invlinecol::INDEX)));
        w.LeafIfAny("P_7", line.Text(invlinecol::NAZWAUSLUGI).trimmed());
        w.LeafIfAny("P_8A", line.Text(invlinecol::JEDNMIARY));
        w.Leaf("P_8B", line.Number(invlinecol::ILOSC));
        w.Leaf("P_9A", line.Number(invlinecol::CENANETTO));
        w.Leaf("P_11", line.Number(invlinecol::WARTOSCNETTO));
        w.Leaf("P_11A", line.Number(invlinecol::WARTOSCBRUTTO));
        const QString rateText = line.Text(invlinecol::STAWKAVAT_TXT);
        const QString rate = LineRateCode(rateText, notTaxed);
        // A line is never sent without its rate: KSeF would take it as 0.
        // Nor with a rate outside the program's groups: its value would be in
        // P_11 and in no sum of P_13/P_14 ("22%": a line of 100 and a total of 0).
        if (VatGroupOfRateText(rateText) < 0 || rate.isEmpty())
            throw EKsefError(
                QStringLiteral("Pozycja %1 faktury (%2) ma stawkę VAT „%3”, której program nie zna. "
                               "Popraw stawkę pozycji.\r\nPlik FA(3) nie został zapisany, a dokument "
                               "nie został wysłany do KSeF.")
                    .arg(n)
                    .arg(line.Text(invlinecol::NAZWAUSLUGI).trimmed(), rateText));
        w.Leaf("P_12", rate);
        w.End();
    }
}

// A per-rate pair (net, VAT) written when the group's net sum is not 0.
void writeGroup(TWriter& w, const TDocRow& doc, const char* netElement, const char* vatElement,
                const char* group)
{
    const QString net = doc.Number((QByteArray("SUMANETTO_") + group).constData());
    if (IsZeroNumber(net)) return;
    w.Leaf(netElement, net);
    if (vatElement) w.Leaf(vatElement, doc.Number((QByteArray("SUMAVAT_") + group).constData()));
}

// The document after its header and seller: doc is the invoice's row of its
// list view, its lines as writeLines takes them.
QByteArray writeInvoice(TWriter& w, const TDocRow& doc, TQuery& lines, int firstLine, int lineCount,
                        int fvIndex, const TSellerSettings& seller, const QString& paidOn, TMark m)
{
    WriteBuyer(w, doc);
    if (doc.HasOtherPartyWithNip()) WriteOtherParty(w, doc);
    const TNotTaxed notTaxed = NotTaxedOf(IdentifyParty(doc.Text(invcol::NIP)));

    w.Start("Fa");
    w.Leaf("KodWaluty", QStringLiteral("PLN"));
    w.Leaf("P_1", doc.Date(invcol::DATAWYSTAWIENIA));
    // The number exactly as printed, and as a correction cites it.
    w.Leaf("P_2", doc.Text(invcol::NUMERTXT));
    w.Leaf("P_6", doc.Date(invcol::DATAWYSTAWIENIA));
    writeGroup(w, doc, "P_13_1", "P_14_1", "A");
    writeGroup(w, doc, "P_13_2", "P_14_2", "B");
    writeGroup(w, doc, "P_13_3", "P_14_3", "D");
    writeGroup(w, doc, "P_13_6_1", nullptr, "C");
    writeGroup(w, doc, "P_13_7", nullptr, "G");
    // P_15 is the sum of the groups: the not-taxed one too.
    writeGroup(w, doc, notTaxed.total, nullptr, "NP");
    const QString gross = doc.Number(invcol::SUMABRUTTO);
    w.Leaf("P_15", gross);
    bool exempt = false;
    const TDocRow line(lines, QStringLiteral("FVP_"));
    for (int n = 0; n < lineCount && !exempt; ++n) {
        lines.SetRecNo(firstLine + n);
        exempt = IsExemptRate(line.Text(invlinecol::STAWKAVAT_TXT));
    }
    WriteAnnotations(w, gross, seller, exempt, doc.Text(invcol::NUMERTXT));
    w.Leaf("RodzajFaktury", QStringLiteral("VAT"));
    if (doc.Integer(invcol::GTU_FP) == 1) w.Leaf("FP", QStringLiteral("1"));
    Mark(m, "KSeF_1)");

    writeLines(w, lines, firstLine, lineCount, fvIndex, notTaxed);
    Mark(m, "KSeF_2)");

    WritePayment(w, doc, seller, paidOn);
    w.End(); // Fa
    w.End(); // Faktura
    Mark(m, "KSeF_3)");
    const QByteArray xml = w.Finish();
    Mark(m, "KSeF_4)");
    Mark(m, "KSeF_5)");
    return xml;
}

QString linesSql(const QString& where)
{
    return QStringLiteral("select * from FvPozycje where ") + where;
}

} // namespace

QByteArray Fa3::InvoiceDocument(TDedicatedSession* s, int fvIndex, const TSellerSettings& seller, TMark m)
{
    TWriter w;
    const auto q = BeginDocument(w, s, QStringLiteral("Fv"), QStringLiteral("FV_"), fvIndex, seller);
    if (!q) return QByteArray();
    auto lines = s->OpenQuery(linesSql(QStringLiteral("FVP_INDEXFAKTURA=:p1")), {fvIndex});
    const TDocRow doc(*q, QStringLiteral("FV_"));
    const QString paidOn = IsSettled(doc) ? PaidOnDates(s, 'F', {fvIndex}).value(fvIndex) : QString();
    return writeInvoice(w, doc, *lines, 1, lines->RecordCount(), fvIndex, seller, paidOn, m);
}

Fa3::TInvoiceRows::TInvoiceRows(TDedicatedSession* s, const std::vector<int>& fvIndexes)
{
    if (fvIndexes.empty()) return;
    QStringList keys;
    for (int fv : fvIndexes)
        keys << QString::number(fv);
    const QString list = keys.join(QLatin1Char(','));
    m_docs = s->OpenQuery(QStringLiteral("select * from vFvLista where FV_INDEX in (%1)").arg(list));
    m_doc = std::make_unique<TDocRow>(*m_docs, QStringLiteral("FV_"));
    TField* const id = m_docs->FieldByName(col::FV_INDEX);
    // The first row of each, as the invoice's own read takes it.
    QList<int> settled;
    for (m_docs->First(); !m_docs->Eof(); m_docs->Next())
        if (!m_docRow.contains(id->AsInteger())) {
            m_docRow.insert(id->AsInteger(), m_docs->RecNo());
            if (IsSettled(*m_doc)) settled << id->AsInteger();
        }
    // Only a settled invoice says when it was paid.
    m_paidOn = PaidOnDates(s, 'F', settled);
    // Each invoice's lines in the order its own read gives them: by key.
    m_lines = s->OpenQuery(
        linesSql(QStringLiteral("FVP_INDEXFAKTURA in (%1) order by FVP_INDEXFAKTURA, FVP_INDEX")).arg(list));
    TField* const owner = m_lines->FieldByName(col::FVP_INDEXFAKTURA);
    for (m_lines->First(); !m_lines->Eof(); m_lines->Next()) {
        auto& range = m_lineRows[owner->AsInteger()];
        if (range.second++ == 0) range.first = m_lines->RecNo();
    }
}

Fa3::TInvoiceRows::~TInvoiceRows() = default;

QByteArray Fa3::TInvoiceRows::Document(int fvIndex, const TSellerSettings& seller)
{
    const auto row = m_docRow.constFind(fvIndex);
    if (row == m_docRow.constEnd()) return QByteArray();
    m_docs->SetRecNo(row.value());
    TWriter w;
    WriteHeader(w);
    WriteSeller(w, seller);
    const auto lines = m_lineRows.value(fvIndex);
    return writeInvoice(w, *m_doc, *m_lines, lines.first, lines.second, fvIndex, seller,
                        m_paidOn.value(fvIndex), nullptr);
}

QString WriteKsefFvXml(int fvIndex)
{
    StopwatchStart();
    try {
        TSellerSettings seller;
        if (!MakeDocumentCompanyCurrent(QStringLiteral("Fv"), QStringLiteral("FV_"), fvIndex, seller))
            return QStringLiteral("0");
        const QByteArray xml = InvoiceDocument(GlobalSession(), fvIndex, seller, LogElapsedTime);
        if (xml.isEmpty()) return QStringLiteral("0");
        const QString path = SaveToExportFolder(KsefFvXmlName(fvIndex), xml);
        LogElapsedTime(QStringLiteral("KSeF_End)"));
        return path;
    } catch (...) {
        LogElapsedTimeQuietly(QStringLiteral("KSeF_End)"));
        throw;
    }
}

QString KsefFvXmlName(int fvIndex)
{
    return QStringLiteral("KSeF_FV_%1.xml").arg(fvIndex);
}
