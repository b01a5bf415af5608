#include "ksef/FakturaKorektaXml.h"

#include "core/ActivityLog.h"
#include "core/Columns.h"
#include "core/DedicatedSession.h"
#include "core/Query.h"
#include "core/VatRates.h"
#include "ksef/FakturaXmlCommon.h"
#include "ksef/KsefError.h"
#include "ksef/KsefTabele.h"

using namespace Fa3;

namespace {

enum class TCorrectionKind
{
    Lines,
    Buyer
};

const char* const kLinePairs[] = {"NAZWAUSLUGI", "JEDNMIARY",  "ILOSC",
                                  "CENANETTO",   "CENABRUTTO", "STAWKAVAT_TXT"};

// A line is changed when any compared column differs from its "_PO" value.
bool lineChanged(const TQuery& q)
{
    for (const char* name : kLinePairs) {
        const QString before = QStringLiteral("FVKP_") + QLatin1String(name);
        if (q.FieldByName(before)->AsBytes() != q.FieldByName(before + QStringLiteral("_PO"))->AsBytes())
            return true;
    }
    return false;
}

void writeLine(TWriter& w, const TQuery& q, int fvkIndex, int n, bool before, const TNotTaxed& notTaxed)
{
    const QString suffix = before ? QString() : QStringLiteral("_PO");
    auto col = [&](const char* name) {
        return q.FieldByName(QStringLiteral("FVKP_") + QLatin1String(name) + suffix);
    };
    w.Start("FaWiersz");
    w.Leaf("NrWierszaFa", QString::number(n));
    w.Leaf("UU_ID", QStringLiteral("F%1P%2").arg(fvkIndex).arg(q.FieldByName(col::FVKP_INDEX)->AsInteger()));
    w.LeafIfAny("P_7", col("NAZWAUSLUGI")->AsString().trimmed());
    w.LeafIfAny("P_8A", col("JEDNMIARY")->AsString());
    w.Leaf("P_8B", NumberText(col("ILOSC")));
    w.Leaf("P_9A", NumberText(col("CENANETTO")));
    w.Leaf("P_11", NumberText(col("WARTOSCNETTO")));
    const QString rateText = col("STAWKAVAT_TXT")->AsString();
    const QString rate = LineRateCode(rateText, notTaxed);
    // As on the invoice: no line goes out with a rate outside the program's groups.
    if (VatGroupOfRateText(rateText) < 0 || rate.isEmpty())
        throw EKsefError(
            QStringLiteral("Pozycja %1 korekty (%2) ma stawkę VAT „%3”, której program nie zna. "
                           "Popraw stawkę pozycji.\r\nPlik FA(3) nie został zapisany, a dokument "
                           "nie został wysłany do KSeF.")
                .arg(n)
                .arg(col("NAZWAUSLUGI")->AsString().trimmed(), rateText));
    w.Leaf("P_12", rate);
    if (before) w.Leaf("StanPrzed", QStringLiteral("1"));
    w.End();
}

void writeCorrectionLines(TWriter& w, TDedicatedSession* s, int fvkIndex, const TNotTaxed& notTaxed)
{
    auto q = s->OpenQuery(QStringLiteral("select * from FvkPozycje where FVKP_INDEXFAKTURA=:p1"), {fvkIndex});
    int n = 0;
    for (q->First(); !q->Eof(); q->Next()) {
        if (!lineChanged(*q)) continue;
        ++n;
        writeLine(w, *q, fvkIndex, n, true, notTaxed);
        writeLine(w, *q, fvkIndex, n, false, notTaxed);
    }
}

// DaneFaKorygowanej. Without the corrected invoice's row the correction's own
// copy of its number and date stands in, since both elements must have a value.
void writeCorrectedInvoice(TWriter& w, const TDocRow& fvk, const TQuery& fv)
{
    const TDocRow inv(fv, QStringLiteral("FV_"));
    QString date = fv.IsEmpty() ? QString() : inv.Date(invcol::DATAWYSTAWIENIA);
    QString number = fv.IsEmpty() ? QString() : inv.Text(invcol::NUMERTXT);
    const QString ksef = fv.IsEmpty() ? QString() : inv.Text("KSEF_NRKSEF").trimmed();
    if (date.isEmpty()) date = fvk.Date("DATAKORYGOWANEJ");
    if (number.trimmed().isEmpty()) number = fvk.Text("NUMERTXTKORYGOWANEJ");
    // An invoice KSeF may hold (a send under way, a package, a lost answer)
    // is not one issued outside KSeF: the correction waits for its number.
    if (ksef.isEmpty() && !fv.IsEmpty() &&
        KsefRowCountsAsSent(QString(), inv.Text("KSEF_STATUS"), inv.Text("KSEF_NRREFSESJI"),
                            inv.Text("KSEF_NRREFFAKTURY")))
        throw EKsefError(
            QStringLiteral("Dokument %1: faktura korygowana %2 nie ma jeszcze numeru KSeF (status "
                           "KSeF: \"%3\"). Odczytaj status KSeF faktury, a następnie wyślij "
                           "korektę.")
                .arg(fvk.Text(invcol::NUMERTXT), number, inv.Text("KSEF_STATUS")));
    w.Start("DaneFaKorygowanej");
    w.Leaf("DataWystFaKorygowanej", date);
    w.Leaf("NrFaKorygowanej", number);
    if (!ksef.isEmpty()) {
        w.Leaf("NrKSeF", QStringLiteral("1"));
        w.Leaf("NrKSeFFaKorygowanej", ksef);
    } else {
        w.Leaf("NrKSeFN", QStringLiteral("1"));
    }
    w.End();
}

// Podmiot2K: the buyer as the corrected invoice shows it.
void writeFormerBuyer(TWriter& w, const TQuery& fv)
{
    const bool found = !fv.IsEmpty();
    const TDocRow inv(fv, QStringLiteral("FV_"));
    auto text = [&](TInvoiceColumn column) { return found ? inv.Text(column) : QString(); };
    const TPartyId id = IdentifyPartyFor(text(invcol::NIP), found ? inv.Text("NUMERTXT") : QString(),
                                         QStringLiteral("NIP nabywcy faktury korygowanej"));
    w.Start("Podmiot2K");
    w.Start("DaneIdentyfikacyjne");
    WritePartyId(w, id);
    w.LeafIfAny("Nazwa", (text(invcol::NAZWISKO) + QLatin1Char(' ') + text(invcol::IMIE)).trimmed());
    w.End();
    WriteAddress(w, "Adres", id.country,
                 AddressLine1(text(invcol::ADR_ULICA), text(invcol::ADR_NRDOMU), text(invcol::ADR_NRLOKALU)),
                 text(invcol::ADR_KOD) + QLatin1Char(' ') + text(invcol::ADR_MIEJSCOWOSC), false);
    if (found) w.LeafIfAny("IDNabywcy", inv.Plain(col::U_NRKLIENTA)->AsString());
    w.End();
}

void writeTotals(TWriter& w, const TDocRow& doc, const TNotTaxed& notTaxed)
{
    w.Leaf("P_13_1", doc.Number(invcol::SUMANETTO_A));
    w.Leaf("P_14_1", doc.Number(invcol::SUMAVAT_A));
    w.Leaf("P_13_2", doc.Number(invcol::SUMANETTO_B));
    w.Leaf("P_14_2", doc.Number(invcol::SUMAVAT_B));
    w.Leaf("P_13_3", doc.Number(invcol::SUMANETTO_D));
    w.Leaf("P_14_3", doc.Number(invcol::SUMAVAT_D));
    w.Leaf("P_13_6_1", doc.Number(invcol::SUMANETTO_C));
    w.Leaf("P_13_7", doc.Number(invcol::SUMANETTO_G));
    // P_15 is the sum of the groups: the not-taxed one too, when the correction changes it.
    const QString notTaxedNet = doc.Number(invcol::SUMANETTO_NP);
    if (!IsZeroNumber(notTaxedNet)) w.Leaf(notTaxed.total, notTaxedNet);
}

QString writeCorrection(int fvkIndex, TCorrectionKind kind)
{
    StopwatchStart();
    try {
        TSellerSettings seller;
        if (!MakeDocumentCompanyCurrent(QStringLiteral("Fvk"), QStringLiteral("FVK_"), fvkIndex, seller))
            return QStringLiteral("0");
        const QByteArray xml = CorrectionDocument(GlobalSession(), fvkIndex, seller,
                                                  kind == TCorrectionKind::Buyer, LogElapsedTime);
        if (xml.isEmpty()) return QStringLiteral("0");
        const QString path = SaveToExportFolder(KsefFvkXmlName(fvkIndex), xml);
        LogElapsedTime(QStringLiteral("KSeF_End)"));
        return path;
    } catch (...) {
        LogElapsedTimeQuietly(QStringLiteral("KSeF_End)"));
        throw;
    }
}

} // namespace

QString WriteKsefFvkXml(int fvkIndex)
{
    return writeCorrection(fvkIndex, TCorrectionKind::Lines);
}

QString WriteKsefFvkBuyerXml(int fvkIndex)
{
    return writeCorrection(fvkIndex, TCorrectionKind::Buyer);
}

QString KsefFvkXmlName(int fvkIndex)
{
    return QStringLiteral("KSeF_FVK_%1.xml").arg(fvkIndex);
}

QByteArray Fa3::CorrectionDocument(TDedicatedSession* s, int fvkIndex, const TSellerSettings& seller,
                                   bool buyerOnly, TMark m)
{
    const TCorrectionKind kind = buyerOnly ? TCorrectionKind::Buyer : TCorrectionKind::Lines;
    TWriter w;
    const auto q = BeginDocument(w, s, QStringLiteral("Fvk"), QStringLiteral("FVK_"), fvkIndex, seller);
    if (!q) return QByteArray();
    const TDocRow doc(*q, QStringLiteral("FVK_"));
    WriteBuyer(w, doc);
    // The line correction names the correspondence recipient even without its tax number.
    const bool otherParty = kind == TCorrectionKind::Lines ? doc.Integer(invcol::CZYADRESDOKORESP) == 1
                                                           : doc.HasOtherPartyWithNip();
    if (otherParty) WriteOtherParty(w, doc);
    const TNotTaxed notTaxed = NotTaxedOf(IdentifyParty(doc.Text(invcol::NIP)));

    w.Start("Fa");
    w.Leaf("KodWaluty", QStringLiteral("PLN"));
    w.Leaf("P_1", doc.Date(invcol::DATAWYSTAWIENIA));
    w.Leaf("P_2", doc.Text(invcol::NUMERTXT));
    if (kind == TCorrectionKind::Lines) {
        w.Leaf("P_6", doc.Date(invcol::DATAWYSTAWIENIA));
        writeTotals(w, doc, notTaxed);
    }
    const QString gross = doc.Number(invcol::SUMABRUTTO);
    w.Leaf("P_15", gross);
    // The lines before and after: either one exempt makes the correction's annotation.
    const bool exempt = !s->IsQueryEmpty(
        QStringLiteral("select 1 from FvkPozycje where %1=:p1 and (trim(%2)='zw' or trim(%3)='zw')")
            .arg(col::FVKP_INDEXFAKTURA.Text(), col::FVKP_STAWKAVAT_TXT.Text(),
                 col::FVKP_STAWKAVAT_TXT_PO.Text()),
        {fvkIndex});
    WriteAnnotations(w, gross, seller, exempt, doc.Text(invcol::NUMERTXT));
    w.Leaf("RodzajFaktury", QStringLiteral("KOR"));
    w.LeafIfAny("PrzyczynaKorekty", doc.Text("POWODKOREKTY"));
    w.Leaf("TypKorekty", QStringLiteral("2"));
    auto fv = s->OpenQuery(QStringLiteral("select * from vFvLista where FV_INDEX=:p1"),
                           {doc.Integer("INDEXKORYGOWANEJ")});
    writeCorrectedInvoice(w, doc, *fv);

    if (kind == TCorrectionKind::Lines) {
        Mark(m, "KSeF_1)");
        writeCorrectionLines(w, s, fvkIndex, notTaxed);
        Mark(m, "KSeF_2)");
        WritePayment(w, doc, seller,
                     IsSettled(doc) ? PaidOnDates(s, 'K', {fvkIndex}).value(fvkIndex) : QString());
    } else {
        writeFormerBuyer(w, *fv);
    }
    w.End(); // Fa
    w.End(); // Faktura
    Mark(m, "KSeF_3)");
    const QByteArray xml = w.Finish();
    Mark(m, "KSeF_4)");
    Mark(m, "KSeF_5)");
    return xml;
}
