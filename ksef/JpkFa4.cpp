// JPK_FA (4): the invoices of a period with their lines, as the tax office
// requests them. Corrections are not part of it.
#include "core/Columns.h"
#include "core/Funkcje.h"
#include "core/Query.h"
#include "ksef/Jpk.h"
#include "ksef/JpkCommon.h"

#include <QDateTime>
#include <tuple>

using namespace Jpk;

namespace {

const QString kLabel = QStringLiteral("JPK_FA(4)");

// Builds one element line in the tns namespace from the indent, the opening tag, the value exactly
// as given and the closing tag. For example, tns(i8, "P_15", "123.00") gives eight spaces followed
// by <tns:P_15>123.00</tns:P_15>. The value is not escaped here, so callers wrap free text in Esc.
QString tns(const QString& indent, const QString& name, const QString& value)
{
    return indent + QStringLiteral("<tns:") + name + QLatin1Char('>') + value + QStringLiteral("</tns:") +
           name + QLatin1Char('>');
}

// Like tns, but with a fixed twelve-space indent and the etd prefix. It is called only for the
// seller's address elements, which sit three levels deep inside AdresPodmiotu.
QString etd(const QString& name, const QString& value)
{
    return QStringLiteral("            <etd:") + name + QLatin1Char('>') + value + QStringLiteral("</etd:") +
           name + QLatin1Char('>');
}

// Indents for the first, second and third levels of nesting under the root element.
const QString i4 = QStringLiteral("    ");
const QString i8 = QStringLiteral("        ");
const QString i12 = QStringLiteral("            ");

// The seller's address elements the schema requires.
void checkAddress(TSettingFaults& faults, const TSeller& s)
{
    // Every blank required element is collected before any fault is added, so one message lists
    // them all, e.g. "U_Powiat, U_Gmina". Text made only of spaces counts as blank. Ulica is not
    // required: writeHeader leaves it out when blank.
    QStringList missing;
    const std::pair<const QString*, const char*> required[] = {{&s.Wojewodztwo, "U_Wojewodztwo"},
                                                               {&s.Powiat, "U_Powiat"},
                                                               {&s.Gmina, "U_Gmina"},
                                                               {&s.NrDomu, "U_NrDomu"},
                                                               {&s.Miejscowosc, "U_Miejscowosc"},
                                                               {&s.KodPocztowy, "U_KodPocztowy"}};
    for (const auto& [value, key] : required)
        if (value->trimmed().isEmpty()) missing << QLatin1String(key);
    if (!missing.isEmpty())
        faults.Add(QStringLiteral("adres firmy jest niepełny (ustawienia: %1).")
                       .arg(missing.join(QStringLiteral(", "))));
}

// Joins the buyer's address as "street house/flat, code town", with the "/flat" part only when
// NrLokalu is non-empty. For example, Lipowa, 5, 2, 00-001 gives "Lipowa 5/2, 00-001 …", and with
// no flat "Lipowa 5, 00-001 …". Angle brackets are then removed from the whole text.
QString buyerAddress(const TDoc& d)
{
    return RemoveAngleBrackets(
        d.Ulica + QLatin1Char(' ') + d.NrDomu +
        (d.NrLokalu.isEmpty() ? QStringLiteral(", ") : QLatin1Char('/') + d.NrLokalu + QStringLiteral(", ")) +
        d.Kod + QLatin1Char(' ') + d.Miejscowosc);
}

// The rate as the schema lists it ("23%" is 23); nothing for a text it does not know.
QString rate(const QString& text)
{
    // The list is built once. Lookup is case-sensitive and done after every '%' is removed and the
    // ends are trimmed. So " 8 %" gives "8", while "ZW" or "8.0" give an empty string, which
    // WriteJpkFa4 refuses.
    static const QStringList known = {QStringLiteral("23"), QStringLiteral("22"), QStringLiteral("8"),
                                      QStringLiteral("7"),  QStringLiteral("5"),  QStringLiteral("4"),
                                      QStringLiteral("3"),  QStringLiteral("0"),  QStringLiteral("zw"),
                                      QStringLiteral("oo"), QStringLiteral("np")};
    const QString r = QString(text).remove(QLatin1Char('%')).trimmed();
    return known.contains(r) ? r : QString();
}

// Writes the XML declaration, the opening root element with its namespaces, Naglowek and Podmiot1.
// The root element is left open here and is closed at the end of WriteJpkFa4.
void writeHeader(TOutFile& out, const TPeriod& period, const TSeller& s)
{
    const QString schemaNs = QStringLiteral("http://jpk.mf.gov.pl/wzor/2022/02/17/02171/");
    out.Line(QStringLiteral("<?xml version=\"1.0\" encoding =\"utf-8\"?>"));
    // %1 is filled in twice with the same schema namespace: once in the schema location and once
    // as xmlns:tns.
    out.Line(QStringLiteral(
                 "<tns:JPK xsi:schemaLocation=\"%1 "
                 "https://www.gov.pl/attachment/aaa27be2-3663-46cd-bf53-f8925f0170b3\" xmlns:tns=\"%1\" "
                 "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                 "xmlns:etd=\"http://crd.gov.pl/xml/schematy/dziedzinowe/mf/2018/08/24/eD/DefinicjeTypy/\" "
                 "xmlns:kck=\"http://crd.gov.pl/xml/schematy/dziedzinowe/mf/2013/05/23/eD/KodyCECHKRAJOW/\" "
                 "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
                 "xmlns:msxsl=\"urn:schemas-microsoft-com:xslt\" xmlns:usr=\"urn:the-xml-files:xslt\">")
                 .arg(schemaNs));
    out.Line(i4 + QStringLiteral("<tns:Naglowek>"));
    out.Line(i8 + QStringLiteral("<tns:KodFormularza kodSystemowy=\"JPK_FA (4)\" wersjaSchemy=\"1-0\">JPK_FA"
                                 "</tns:KodFormularza>"));
    out.Line(tns(i8, QStringLiteral("WariantFormularza"), QStringLiteral("4")));
    out.Line(tns(i8, QStringLiteral("CelZlozenia"), QStringLiteral("1")));
    // The generation time is the machine's local time, written without a zone.
    out.Line(tns(i8, QStringLiteral("DataWytworzeniaJPK"),
                 QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"))));
    out.Line(tns(i8, QStringLiteral("DataOd"), period.From.toString(QStringLiteral("yyyy-MM-dd"))));
    out.Line(tns(i8, QStringLiteral("DataDo"), period.To.toString(QStringLiteral("yyyy-MM-dd"))));
    out.Line(tns(i8, QStringLiteral("KodUrzedu"), s.KodUS));
    out.Line(i4 + QStringLiteral("</tns:Naglowek>"));
    out.Line(i4 + QStringLiteral("<tns:Podmiot1>"));
    out.Line(i8 + QStringLiteral("<tns:IdentyfikatorPodmiotu>"));
    out.Line(tns(i12, QStringLiteral("NIP"), s.Nip));
    // The name is cleaned by SafeFileNameText and then escaped, which is the same text that each
    // invoice's P_3C receives through sellerName.
    out.Line(tns(i12, QStringLiteral("PelnaNazwa"), Esc(SafeFileNameText(s.Nazwa))));
    out.Line(i8 + QStringLiteral("</tns:IdentyfikatorPodmiotu>"));
    out.Line(i8 + QStringLiteral("<tns:AdresPodmiotu>"));
    out.Line(etd(QStringLiteral("KodKraju"), QStringLiteral("PL")));
    out.Line(etd(QStringLiteral("Wojewodztwo"), Esc(s.Wojewodztwo)));
    out.Line(etd(QStringLiteral("Powiat"), Esc(s.Powiat)));
    out.Line(etd(QStringLiteral("Gmina"), Esc(s.Gmina)));
    // Only the street is optional. The other address elements are always written, and checkAddress
    // has already refused blank ones.
    if (!s.Ulica.trimmed().isEmpty()) out.Line(etd(QStringLiteral("Ulica"), Esc(s.Ulica)));
    out.Line(etd(QStringLiteral("NrDomu"), Esc(s.NrDomu)));
    out.Line(etd(QStringLiteral("Miejscowosc"), Esc(s.Miejscowosc)));
    out.Line(etd(QStringLiteral("KodPocztowy"), Esc(s.KodPocztowy)));
    out.Line(i8 + QStringLiteral("</tns:AdresPodmiotu>"));
    out.Line(i4 + QStringLiteral("</tns:Podmiot1>"));
}

// Writes one Faktura element for one document. sellerName and sellerAddress are built once by the
// caller and passed in for every invoice.
void writeInvoice(TOutFile& out, const TDoc& d, const TSeller& s, const QString& sellerName,
                  const QString& sellerAddress)
{
    // opt writes an element only when the value is not blank after trimming. It escapes the value
    // itself, so callers pass raw text.
    auto opt = [&](const char* name, const QString& value) {
        if (!value.trimmed().isEmpty()) out.Line(tns(i8, QLatin1String(name), Esc(value)));
    };
    out.Line(i4 + QStringLiteral("<tns:Faktura>"));
    out.Line(tns(i8, QStringLiteral("KodWaluty"), QStringLiteral("PLN")));
    // P_1 and P_6 both take the document's date, so the issue date and the sale date are written
    // as the same day.
    out.Line(tns(i8, QStringLiteral("P_1"), d.Date));
    out.Line(tns(i8, QStringLiteral("P_2A"), Esc(d.NumerTxt)));
    opt("P_3A", SafeFileNameText(d.User));
    // buyerAddress always adds ", " and spaces, so P_3B is written even when every part of the
    // buyer's address is empty.
    opt("P_3B", buyerAddress(d));
    out.Line(tns(i8, QStringLiteral("P_3C"), Esc(sellerName)));
    out.Line(tns(i8, QStringLiteral("P_3D"), Esc(sellerAddress)));
    out.Line(tns(i8, QStringLiteral("P_4A"), QStringLiteral("PL")));
    out.Line(tns(i8, QStringLiteral("P_4B"), s.Nip));
    // With no buyer identifier, neither P_5A nor P_5B is written. For an EU VAT buyer the code and
    // the bare number are written separately; any other kind writes only P_5B, with the identifier
    // as Written() returns it.
    const Fa3::TPartyId buyer = BuyerId(kLabel, d);
    if (buyer.kind == Fa3::TPartyId::VatUe) opt("P_5A", buyer.code);
    // P_5A takes EU codes only: another country's code stays in the number.
    if (buyer.kind != Fa3::TPartyId::NoId)
        opt("P_5B", buyer.kind == Fa3::TPartyId::VatUe ? buyer.number : buyer.Written());
    out.Line(tns(i8, QStringLiteral("P_6"), d.Date));
    // Net and VAT of a rate go together (the schema pairs them); fields 7..0 are A net..G.
    const auto& f = d.Fields;
    // Each row names the net element, its field index, the VAT element and its index. A pair is
    // written as soon as either amount is non-zero, so a net of 100 with a VAT of 0 still writes
    // both, with the VAT as 0.
    const std::tuple<const char*, int, const char*, int> pairs[] = {
        {"P_13_1", 7, "P_14_1", 8}, {"P_13_2", 5, "P_14_2", 6}, {"P_13_3", 3, "P_14_3", 4}};
    for (const auto& [net, n, vat, v] : pairs)
        if (!f[size_t(n)].isZero() || !f[size_t(v)].isZero()) {
            out.Line(tns(i8, QLatin1String(net), Number(f[size_t(n)])));
            out.Line(tns(i8, QLatin1String(vat), Number(f[size_t(v)])));
        }
    // These groups have no VAT element. Each is written only when its own field is non-zero; index
    // 0 is the exempt group that the P_19 check below tests.
    const std::pair<const char*, int> singles[] = {{"P_13_5", 1}, {"P_13_6", 2}, {"P_13_7", 0}};
    for (const auto& [name, i] : singles)
        if (!f[size_t(i)].isZero()) out.Line(tns(i8, QLatin1String(name), Number(f[size_t(i)])));
    // This is the document's gross total, and WriteJpkFa4 adds the same value to WartoscFaktur.
    out.Line(tns(i8, QStringLiteral("P_15"), Number(d.SumaBrutto)));
    // These flags are written as false for every invoice, whatever the document holds.
    for (const char* flag : {"P_16", "P_17", "P_18", "P_18A"})
        out.Line(tns(i8, QLatin1String(flag), QStringLiteral("false")));
    // An exempt sale (group G) says so with its basis, as the invoice does.
    if (!f[0].isZero()) {
        // An exempt amount needs a legal basis. Without the setting, the refusal names the
        // document; with it, P_19A always carries the same fixed article text.
        if (!s.ZwolnienieArt113)
            Refuse(kLabel,
                   QStringLiteral("dokument %1 ma sprzedaż zwolnioną z VAT (stawka \"zw\"), a w konfiguracji "
                                  "programu nie wskazano podstawy zwolnienia (\"Drukuj informację o "
                                  "zwolnieniu z VAT na podstawie art. 113 ust. 1 ustawy o VAT\").")
                       .arg(d.NumerTxt));
        out.Line(tns(i8, QStringLiteral("P_19"), QStringLiteral("true")));
        out.Line(tns(i8, QStringLiteral("P_19A"), QStringLiteral("art. 113 ust. 1 ustawy o VAT")));
    } else {
        out.Line(tns(i8, QStringLiteral("P_19"), QStringLiteral("false")));
    }
    // These flags are also always false, and every invoice is typed VAT.
    for (const char* flag : {"P_20", "P_21", "P_22", "P_23", "P_106E_2", "P_106E_3"})
        out.Line(tns(i8, QLatin1String(flag), QStringLiteral("false")));
    out.Line(tns(i8, QStringLiteral("RodzajFaktury"), QStringLiteral("VAT")));
    out.Line(i4 + QStringLiteral("</tns:Faktura>"));
}

} // namespace

// FileName is "0" until Commit succeeds. On any exception it is set back to "0" and the exception
// is rethrown, so a caller never sees the name of a partly written file.
void WriteJpkFa4(const QString& UserIdFilter, int PodmiotIndex, QString& FileName, const QDate& DateFrom,
                 const QDate& DateTo)
{
    FileName = QStringLiteral("0");
    try {
        // All setting checks add to one TSettingFaults before RefuseIfAny, so the seller's faults
        // are gathered together before anything is read or written.
        const TPeriod period = BeginPeriod(UserIdFilter, PodmiotIndex, DateFrom, DateTo);
        const TSeller seller = ReadSeller();
        TSettingFaults faults(kLabel);
        CheckKodUS(faults, seller);
        CheckNip(faults, seller);
        CheckCompany(faults, seller, int(TCompanyPart::Name) | int(TCompanyPart::Address));
        checkAddress(faults, seller);
        faults.RefuseIfAny();

        // The invoice reader and the line query share the same PeriodWhere and PeriodArgs for
        // invoices, so the lines belong to the invoices of the period. Each line brings its
        // invoice number for P_2B, and lines come in FVP_INDEX order.
        TDocReader invoices(TKind::Invoice, period);
        auto lines = GlobalSession()->OpenQuery(
            QStringLiteral(
                "select FVP_INDEX, FVP_NAZWAUSLUGI, FVP_JEDNMIARY, FVP_ILOSC, FVP_CENANETTO, "
                "FVP_CENABRUTTO, FVP_RABATKWOTA, FVP_WARTOSCNETTO, FVP_WARTOSCBRUTTO, FVP_STAWKAVAT_TXT, "
                "FV_NUMERTXT from FvPozycje join Fv on FV_INDEX=FVP_INDEXFAKTURA") +
                PeriodWhere(TKind::Invoice, period) + QStringLiteral(" order by FVP_INDEX"),
            PeriodArgs(period));
        // The schema wants at least one invoice and one line.
        if (invoices.Count() == 0)
            Refuse(kLabel, QStringLiteral("w okresie %1 - %2 nie wystawiono żadnej faktury.")
                               .arg(DateFrom.toString(QStringLiteral("yyyy-MM-dd")),
                                    DateTo.toString(QStringLiteral("yyyy-MM-dd"))));
        if (lines->IsEmpty())
            Refuse(kLabel, QStringLiteral("faktury z okresu %1 - %2 nie mają pozycji.")
                               .arg(DateFrom.toString(QStringLiteral("yyyy-MM-dd")),
                                    DateTo.toString(QStringLiteral("yyyy-MM-dd"))));

        // The file name is a fixed prefix plus AliasName(), then "_" and the company's short name
        // only when that name is non-empty, then ".xml". With an empty short name there is no
        // trailing underscore.
        const QString suffix = CompanyShortName(PodmiotIndex);
        TOutFile out(QStringLiteral("JPK_FA4_Orlix6KSeF_") + AliasName() +
                     (suffix.isEmpty() ? QString() : QLatin1Char('_') + suffix) + QStringLiteral(".xml"));
        writeHeader(out, period, seller);
        Mark("JPKfa_1)");

        // Built once for every P_3C and P_3D. Unlike the header, this address uses Poczta rather
        // than Miejscowosc and includes the street even when it is blank.
        const QString sellerName = SafeFileNameText(seller.Nazwa);
        const QString sellerAddress = seller.Ulica + QLatin1Char(' ') + seller.NrDomu + QStringLiteral(", ") +
                                      seller.KodPocztowy + QLatin1Char(' ') + seller.Poczta;
        TDoc doc;
        int count = 0;
        // The count and gross are summed in the same loop that writes each invoice, so FakturaCtrl
        // matches exactly the Faktura elements written. The gross total is printed with two
        // decimals by Fixed2.
        Amount4 gross;
        while (invoices.Next(doc)) {
            writeInvoice(out, doc, seller, sellerName, sellerAddress);
            ++count;
            gross += doc.SumaBrutto;
        }
        out.Line(i4 + QStringLiteral("<tns:FakturaCtrl>"));
        out.Line(tns(i8, QStringLiteral("LiczbaFaktur"), QString::number(count)));
        out.Line(tns(i8, QStringLiteral("WartoscFaktur"), Fixed2(gross)));
        out.Line(i4 + QStringLiteral("</tns:FakturaCtrl>"));
        Mark("JPKfa_2)");

        // Each column is looked up once, and the field pointers are reused for every row as the
        // cursor moves.
        TField* numer = lines->FieldByName(col::FV_NUMERTXT);
        TField* name = lines->FieldByName(col::FVP_NAZWAUSLUGI);
        TField* unit = lines->FieldByName(col::FVP_JEDNMIARY);
        TField* stawka = lines->FieldByName(col::FVP_STAWKAVAT_TXT);
        TField* lineGross = lines->FieldByName(col::FVP_WARTOSCBRUTTO);
        // amounts and amountFields are parallel: amountFields[i] belongs to amounts[i], so both
        // must keep the same order. Every amount is written on every row, zero included.
        const std::pair<const char*, TDbColumn> amounts[] = {
            {"P_8B", col::FVP_ILOSC},        {"P_9A", col::FVP_CENANETTO},
            {"P_9B", col::FVP_CENABRUTTO},   {"P_10", col::FVP_RABATKWOTA},
            {"P_11", col::FVP_WARTOSCNETTO}, {"P_11A", col::FVP_WARTOSCBRUTTO}};
        std::vector<TField*> amountFields;
        for (const auto& a : amounts)
            amountFields.push_back(lines->FieldByName(a.second));
        int lineCount = 0;
        Amount4 linesGross;
        // Each row is one FakturaWiersz element. P_7 and P_8A are left out when blank, and P_12
        // comes last, after the amounts.
        for (lines->First(); !lines->Eof(); lines->Next()) {
            out.Line(i4 + QStringLiteral("<tns:FakturaWiersz>"));
            out.Line(tns(i8, QStringLiteral("P_2B"), Esc(numer->AsString())));
            if (!name->AsString().trimmed().isEmpty())
                out.Line(tns(i8, QStringLiteral("P_7"), Esc(name->AsString())));
            if (!unit->AsString().trimmed().isEmpty())
                out.Line(tns(i8, QStringLiteral("P_8A"), Esc(unit->AsString())));
            for (size_t i = 0; i < amountFields.size(); ++i)
                out.Line(tns(i8, QLatin1String(amounts[i].first), Number(amountFields[i]->AsCurrency())));
            const QString r = rate(stawka->AsString());
            // A line without its rate would count as none: the file is refused, naming the invoice.
            if (r.isEmpty())
                throw EJpkRefused(
                    QStringLiteral("Faktura %1, pozycja „%2” ma stawkę VAT „%3”, której program nie "
                                   "zna. Popraw stawkę pozycji; plik JPK nie został zapisany.")
                        .arg(numer->AsString(), name->AsString().trimmed(), stawka->AsString()));
            // The rate written is the normalised one, e.g. "23%" in the database becomes 23.
            out.Line(tns(i8, QStringLiteral("P_12"), r));
            out.Line(i4 + QStringLiteral("</tns:FakturaWiersz>"));
            ++lineCount;
            // The lines' gross is summed from FVP_WARTOSCBRUTTO, the same column as P_11A. It is
            // independent of the invoices' SumaBrutto total above.
            linesGross += lineGross->AsCurrency();
        }
        out.Line(i4 + QStringLiteral("<tns:FakturaWierszCtrl>"));
        out.Line(tns(i8, QStringLiteral("LiczbaWierszyFaktur"), QString::number(lineCount)));
        out.Line(tns(i8, QStringLiteral("WartoscWierszyFaktur"), Fixed2(linesGross)));
        out.Line(i4 + QStringLiteral("</tns:FakturaWierszCtrl>"));
        // This closes the root element that writeHeader opened.
        out.Line(QStringLiteral("</tns:JPK>"));
        Mark("JPKfa_3)");
        Mark("JPKfa_4)");
        Mark("JPKfa_5)");
        // FileName takes Commit's result only after the whole XML has been written. Any earlier
        // exception leaves it as "0" through the catch below.
        FileName = out.Commit();
        Mark("JPKfa_End)");
    } catch (...) {
        FileName = QStringLiteral("0");
        Mark("JPKfa_End)");
        throw;
    }
}
