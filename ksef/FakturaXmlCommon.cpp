#include "ksef/FakturaXmlCommon.h"

#include "core/ActivityLog.h"
#include "core/Columns.h"
#include "core/DaneFirmy.h"
#include "core/DbIni.h"
#include "core/DedicatedSession.h"
#include "core/Funkcje.h"
#include "core/Podmioty.h"
#include "core/Query.h"
#include "core/Session.h"
#include "core/XmlText.h"
#include "ksef/KsefError.h"

#include <QDateTime>
#include <QSaveFile>
#include <QSet>
#include <QStringList>
#include <libxml/xmlwriter.h>
#include <stdexcept>

namespace Fa3 {

namespace {

const char* const kNsFa3 = "http://crd.gov.pl/wzor/2025/06/25/13775/";
const char* const kNsEtd = "http://crd.gov.pl/xml/schematy/dziedzinowe/mf/2022/01/05/eD/DefinicjeTypy/";
const char* const kNsXsi = "http://www.w3.org/2001/XMLSchema-instance";

QByteArray xmlText(const QString& text)
{
    return XmlCharactersOnly(text).toUtf8();
}

void check(int rc, const char* what)
{
    if (rc < 0) throw std::runtime_error(std::string("FA(3) XML writer: ") + what);
}

} // namespace

QString NumberText(const QByteArray& raw)
{
    // Read by hand: the package writes documents on several threads at once,
    // and this runs for every amount of every line.
    const QByteArray s = raw.trimmed();
    if (s.isEmpty()) return QStringLiteral("0");
    qsizetype i = 0;
    const bool negative = s.at(0) == '-';
    if (s.at(0) == '-' || s.at(0) == '+') ++i;
    const qsizetype wholeStart = i;
    while (i < s.size() && s.at(i) >= '0' && s.at(i) <= '9')
        ++i;
    qsizetype wholeEnd = i, fracStart = i, fracEnd = i;
    if (i < s.size() && s.at(i) == '.') {
        fracStart = ++i;
        while (i < s.size() && s.at(i) >= '0' && s.at(i) <= '9')
            ++i;
        fracEnd = i;
    }
    if (i != s.size()) {
        // Not a decimal text (a float column in exponent form): go through the value.
        bool ok = false;
        const double v = QString::fromLatin1(s).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
        if (!ok) return QString::fromLatin1(s);
        const QByteArray fixed = QByteArray::number(v, 'f', 8);
        return fixed.contains('e') ? QString::fromLatin1(s) : NumberText(fixed);
    }
    qsizetype w = wholeStart;
    while (wholeEnd - w > 1 && s.at(w) == '0')
        ++w;
    while (fracEnd > fracStart && s.at(fracEnd - 1) == '0')
        --fracEnd;
    QByteArray out = wholeEnd > w ? s.mid(w, wholeEnd - w) : QByteArray("0");
    if (fracEnd > fracStart) out += '.' + s.mid(fracStart, fracEnd - fracStart);
    if (negative && out != "0") out.prepend('-');
    return QString::fromLatin1(out);
}

QString NumberText(const TField* field)
{
    if (!field || field->IsNull()) return QStringLiteral("0");
    return NumberText(field->AsBytes());
}

bool IsZeroNumber(const QString& numberText)
{
    return numberText == QLatin1String("0");
}

QString DateText(const TField* field)
{
    if (!field) return QString();
    const QDate d = field->AsDate();
    return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

TPartyId IdentifyParty(const QString& taxNumber)
{
    return ReadTaxId(taxNumber);
}

QString PartyIdFault(const TPartyId& id)
{
    return id.Reason;
}

TPartyId IdentifyPartyFor(const QString& taxNumber, const QString& documentNumber, const QString& field)
{
    const TPartyId id = IdentifyParty(taxNumber);
    const QString fault = PartyIdFault(id);
    if (!fault.isEmpty())
        throw EKsefError(
            QStringLiteral("Dokument %1: %2 %3. Popraw go w danych dokumentu.\r\n"
                           "Plik FA(3) nie został zapisany, a dokument nie został wysłany do KSeF.")
                .arg(documentNumber, field, fault));
    return id;
}

QString PaymentFormCode(const QString& form)
{
    static const char* const keywords[] = {"got", "kart", "bon", "czek", "kredyt", "przelew", "mobiln"};
    for (int i = 0; i < 7; ++i)
        if (form.contains(QLatin1String(keywords[i]))) return QString::number(i + 1);
    if (form.size() > 1) return QStringLiteral("1");
    // A one-character form is taken as a code only when it is one.
    if (form.size() == 1 && form.at(0) >= QLatin1Char('1') && form.at(0) <= QLatin1Char('7')) return form;
    return QString();
}

QString RateCode(const QString& rateText)
{
    static const QHash<QString, QString> codes = {
        {QStringLiteral("23%"), QStringLiteral("23")}, {QStringLiteral("22%"), QStringLiteral("22")},
        {QStringLiteral("8%"), QStringLiteral("8")},   {QStringLiteral("7%"), QStringLiteral("7")},
        {QStringLiteral("5%"), QStringLiteral("5")},   {QStringLiteral("4%"), QStringLiteral("4")},
        {QStringLiteral("3%"), QStringLiteral("3")},   {QStringLiteral("0%"), QStringLiteral("0 KR")},
        {QStringLiteral("zw"), QStringLiteral("zw")},
    };
    return codes.value(rateText);
}

bool EuServicesBuyer(const TPartyId& buyer)
{
    return buyer.kind == TPartyId::VatUe && buyer.code != QLatin1String("XI");
}

TNotTaxed NotTaxedOf(const TPartyId& buyer)
{
    if (EuServicesBuyer(buyer)) return {"P_13_9", QStringLiteral("np II")};
    return {"P_13_8", QStringLiteral("np I")};
}

QString LineRateCode(const QString& rateText, const TNotTaxed& notTaxed)
{
    return rateText == QLatin1String("np") ? notTaxed.code : RateCode(rateText);
}

QString AddressLine1(const QString& street, const QString& building, const QString& flat)
{
    QString line = street + QLatin1Char(' ') + building;
    if (!flat.isEmpty()) line += QLatin1Char('/') + flat;
    return line;
}

// ---------------------------------------------------------------------------

struct TWriter::Impl
{
    xmlBufferPtr buf = nullptr;
    xmlTextWriterPtr w = nullptr;
};

TWriter::TWriter() : d(std::make_unique<Impl>())
{
    d->buf = xmlBufferCreate();
    if (!d->buf) throw std::runtime_error("FA(3) XML writer: out of memory");
    d->w = xmlNewTextWriterMemory(d->buf, 0);
    if (!d->w) {
        xmlBufferFree(d->buf);
        throw std::runtime_error("FA(3) XML writer: out of memory");
    }
    xmlTextWriterSetIndent(d->w, 1);
    xmlTextWriterSetIndentString(d->w, BAD_CAST "\t");
    check(xmlTextWriterStartDocument(d->w, "1.0", "UTF-8", nullptr), "declaration");
}

TWriter::~TWriter()
{
    if (d->w) xmlFreeTextWriter(d->w);
    if (d->buf) xmlBufferFree(d->buf);
}

void TWriter::Start(const char* name)
{
    check(xmlTextWriterStartElement(d->w, BAD_CAST name), name);
}

void TWriter::Attribute(const char* name, const QString& value)
{
    const QByteArray v = xmlText(value);
    check(xmlTextWriterWriteAttribute(d->w, BAD_CAST name, BAD_CAST v.constData()), name);
}

void TWriter::Text(const QString& text)
{
    const QByteArray v = xmlText(text);
    check(xmlTextWriterWriteString(d->w, BAD_CAST v.constData()), "text");
}

void TWriter::End()
{
    check(xmlTextWriterEndElement(d->w), "end tag");
}

void TWriter::Leaf(const char* name, const QString& text)
{
    Start(name);
    Text(text);
    End();
}

void TWriter::LeafIfAny(const char* name, const QString& text)
{
    if (!text.trimmed().isEmpty()) Leaf(name, text);
}

QByteArray TWriter::Finish()
{
    check(xmlTextWriterEndDocument(d->w), "end of document");
    check(xmlTextWriterFlush(d->w), "flush");
    return QByteArray(reinterpret_cast<const char*>(xmlBufferContent(d->buf)), xmlBufferLength(d->buf));
}

// ---------------------------------------------------------------------------

void WriteHeader(TWriter& w)
{
    w.Start("Faktura");
    w.Attribute("xmlns:etd", QString::fromLatin1(kNsEtd));
    w.Attribute("xmlns:xsi", QString::fromLatin1(kNsXsi));
    w.Attribute("xmlns", QString::fromLatin1(kNsFa3));
    w.Start("Naglowek");
    w.Start("KodFormularza");
    w.Attribute("kodSystemowy", QStringLiteral("FA (3)"));
    w.Attribute("wersjaSchemy", QStringLiteral("1-0E"));
    w.Text(QStringLiteral("FA"));
    w.End();
    w.Leaf("WariantFormularza", QStringLiteral("3"));
    // The "Z" designator means UTC, so the time must be UTC.
    w.Leaf("DataWytworzeniaFa",
           QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'")));
    w.Leaf("SystemInfo", QStringLiteral("OrlixISP"));
    w.End();
}

TSellerSettings ReadSellerSettings()
{
    auto ini = [](const char* key, const QString& def = QString()) {
        return ReadIniString(0, QString::fromLatin1(key), def);
    };
    const TCompanyIdentity c = ReadCompanyIdentity();
    TSellerSettings s;
    s.Nip = c.Nip;
    s.Name1 = c.Name1;
    s.Name2 = c.Name2;
    s.Street = c.Street;
    s.House = c.House;
    s.Flat = c.Flat;
    s.PostCode = c.PostCode;
    s.Town = c.Town;
    s.Account = ini("U_NrKonta");
    s.Bank = ini("U_NazwaBanku");
    s.SubAccountBank = ini("U_NazwaBankuSubkonta");
    s.ExemptArt113 = ReadIniBool(0, QStringLiteral("DrukujZwolnienieVat"), false);
    return s;
}

QString SellerRefusal(const TSellerSettings& seller)
{
    const TCompanyIdentity c{seller.Nip,
                             CompanyNameLine(seller.Name1),
                             CompanyNameLine(seller.Name2),
                             seller.Street,
                             seller.House,
                             seller.Flat,
                             seller.PostCode,
                             seller.Town};
    const QStringList missing = CompanyIdentityFaults(c);
    if (missing.isEmpty()) return QString();
    return QStringLiteral("W danych firmy brakuje: %1. Uzupełnij je w konfiguracji programu (Firma).\r\n"
                          "Plik FA(3) nie został zapisany, a dokument nie został wysłany do KSeF.")
        .arg(missing.join(QStringLiteral(", ")));
}

void RequireSeller(const TSellerSettings& seller)
{
    const QString refusal = SellerRefusal(seller);
    if (!refusal.isEmpty()) throw EKsefError(refusal);
}

void WriteSeller(TWriter& w, const TSellerSettings& seller)
{
    RequireSeller(seller);
    w.Start("Podmiot1");
    w.Start("DaneIdentyfikacyjne");
    w.Leaf("NIP", DigitsOnly(seller.Nip));
    w.Leaf("Nazwa", (CompanyNameLine(seller.Name1).trimmed() + QLatin1Char(' ') +
                     CompanyNameLine(seller.Name2).trimmed())
                        .trimmed());
    w.End();
    WriteAddress(w, "Adres", QStringLiteral("PL"), AddressLine1(seller.Street, seller.House, seller.Flat),
                 seller.PostCode + QLatin1Char(' ') + seller.Town, true);
    w.End();
}

void WritePartyId(TWriter& w, const TPartyId& id)
{
    switch (id.kind) {
    case TPartyId::Nip:
        w.Leaf("NIP", id.number);
        break;
    case TPartyId::VatUe:
        w.Leaf("KodUE", id.code);
        w.Leaf("NrVatUE", id.number);
        break;
    case TPartyId::ForeignId:
        w.Leaf("KodKraju", id.code);
        w.Leaf("NrID", id.number);
        break;
    case TPartyId::NoId:
        w.Leaf("BrakID", QStringLiteral("1"));
        break;
    }
}

void WriteAddress(TWriter& w, const char* element, const QString& country, const QString& line1,
                  const QString& line2, bool required)
{
    const bool blank1 = line1.trimmed().isEmpty();
    const bool blank2 = line2.trimmed().isEmpty();
    if (blank1 && blank2 && !required) return;
    w.Start(element);
    w.Leaf("KodKraju", country);
    if (blank1 && !blank2) {
        // AdresL1 may not be empty: an address of a place without street and
        // number is its postal line alone.
        w.Leaf("AdresL1", line2);
    } else {
        w.Leaf("AdresL1", line1);
        w.LeafIfAny("AdresL2", line2);
    }
    w.End();
}

// ---------------------------------------------------------------------------

TField* TDocRow::cached(const QString& name) const
{
    auto it = m_fields.constFind(name);
    if (it == m_fields.constEnd()) it = m_fields.insert(name, m_q.FieldByName(name));
    return it.value();
}

TField* TDocRow::Plain(const TDbColumn& column) const
{
    return cached(column.Text());
}

QString TDocRow::text(TField* f)
{
    return f->AsString();
}

QString TDocRow::numberText(TField* f)
{
    return NumberText(f);
}

QString TDocRow::dateText(TField* f)
{
    return DateText(f);
}

int TDocRow::integer(TField* f)
{
    return f->AsInteger();
}

bool TDocRow::HasOtherPartyWithNip() const
{
    return Integer(invcol::CZYADRESDOKORESP) == 1 && !Text(invcol::NIP2).trimmed().isEmpty();
}

void WriteBuyer(TWriter& w, const TDocRow& doc)
{
    const TPartyId id =
        IdentifyPartyFor(doc.Text(invcol::NIP), doc.Text("NUMERTXT"), QStringLiteral("NIP nabywcy"));
    w.Start("Podmiot2");
    w.Start("DaneIdentyfikacyjne");
    WritePartyId(w, id);
    w.LeafIfAny("Nazwa", (doc.Text(invcol::NAZWISKO) + QLatin1Char(' ') + doc.Text(invcol::IMIE)).trimmed());
    w.End();
    WriteAddress(w, "Adres", id.country,
                 AddressLine1(doc.Text(invcol::ADR_ULICA), doc.Text(invcol::ADR_NRDOMU),
                              doc.Text(invcol::ADR_NRLOKALU)),
                 doc.Text(invcol::ADR_KOD) + QLatin1Char(' ') + doc.Text(invcol::ADR_MIEJSCOWOSC), false);
    w.LeafIfAny("NrKlienta", doc.Plain(col::U_NRKLIENTA)->AsString());
    // JST takes only 1 or 2; anything else stored means "not a local authority".
    const bool jst = doc.HasOtherPartyWithNip() && doc.Integer(invcol::KOR_JST) == 1;
    w.Leaf("JST", jst ? QStringLiteral("1") : QStringLiteral("2"));
    w.Leaf("GV", QStringLiteral("2"));
    w.End();
}

void WriteOtherParty(TWriter& w, const TDocRow& doc)
{
    const QString internalId = doc.Text(invcol::KOR_IDWEW).trimmed();
    QString country = QStringLiteral("PL");
    w.Start("Podmiot3");
    w.Start("DaneIdentyfikacyjne");
    if (internalId.isEmpty()) {
        const TPartyId id = IdentifyPartyFor(doc.Text(invcol::NIP2), doc.Text("NUMERTXT"),
                                             QStringLiteral("NIP podmiotu trzeciego"));
        WritePartyId(w, id);
        country = id.country;
    } else {
        w.Leaf("IDWew", internalId);
    }
    w.LeafIfAny("Nazwa", doc.Text(invcol::KOR_NAZWA).trimmed());
    w.End();
    WriteAddress(w, "Adres", country,
                 AddressLine1(doc.Text(invcol::KOR_ULICA), doc.Text(invcol::KOR_NRDOMU),
                              doc.Text(invcol::KOR_NRLOKALU)),
                 doc.Text(invcol::KOR_KOD) + QLatin1Char(' ') + doc.Text(invcol::KOR_MIEJSCOWOSC), false);
    w.Leaf("Rola", QString::number(doc.Integer(invcol::KOR_ROLA)));
    w.End();
}

bool IsExemptRate(const QString& rateText)
{
    return rateText.trimmed().compare(QLatin1String("zw"), Qt::CaseInsensitive) == 0;
}

void WriteAnnotations(TWriter& w, const QString& grossText, const TSellerSettings& seller, bool exempt,
                      const QString& documentNumber)
{
    if (exempt && !seller.ExemptArt113)
        throw EKsefError(
            QStringLiteral(
                "Dokument %1 ma pozycję zwolnioną z VAT (stawka \"zw\"), a w konfiguracji programu nie "
                "wskazano podstawy zwolnienia: zaznacz \"Drukuj informację o zwolnieniu z VAT na "
                "podstawie art. 113 ust. 1 ustawy o VAT\" albo zmień stawkę pozycji.\r\n"
                "Plik FA(3) nie został zapisany, a dokument nie został wysłany do KSeF.")
                .arg(documentNumber));
    Amount4 gross;
    const bool over = Amount4::tryParse(grossText, gross) && gross > Amount4::fromRaw(15000 * Amount4::Scale);
    w.Start("Adnotacje");
    w.Leaf("P_16", QStringLiteral("2"));
    w.Leaf("P_17", QStringLiteral("2"));
    w.Leaf("P_18", QStringLiteral("2"));
    w.Leaf("P_18A", over ? QStringLiteral("1") : QStringLiteral("2"));
    w.Start("Zwolnienie");
    if (exempt) {
        w.Leaf("P_19", QStringLiteral("1"));
        w.Leaf("P_19A", QStringLiteral("art. 113 ust. 1 ustawy o VAT"));
    } else {
        w.Leaf("P_19N", QStringLiteral("1"));
    }
    w.End();
    w.Start("NoweSrodkiTransportu");
    w.Leaf("P_22N", QStringLiteral("1"));
    w.End();
    w.Leaf("P_23", QStringLiteral("2"));
    w.Start("PMarzy");
    w.Leaf("P_PMarzyN", QStringLiteral("1"));
    w.End();
    w.End();
}

QHash<int, QString> PaidOnDates(TDedicatedSession* s, char kind, const QList<int>& indexes)
{
    QHash<int, QString> out;
    if (indexes.isEmpty()) return out;
    QStringList keys;
    for (int i : indexes)
        keys << QString::number(i);
    auto q = s->OpenQuery(QStringLiteral("select OR_INDEXDOC, max(O_DATAWPLATY) from OplatyRozliczenia join "
                                         "Oplaty on O_INDEX=OR_INDEXOPLATY where OR_RODZAJDOC=:p1 and "
                                         "OR_INDEXDOC in (%1) group by OR_INDEXDOC")
                              .arg(keys.join(QLatin1Char(','))),
                          {QString(QLatin1Char(kind))});
    for (; !q->Eof(); q->Next()) {
        const QDate d = q->Fields(1)->AsDate();
        if (d.isValid()) out.insert(q->Fields(0)->AsInteger(), d.toString(QStringLiteral("yyyy-MM-dd")));
    }
    return out;
}

bool IsSettled(const TDocRow& doc)
{
    return IsZeroNumber(doc.Number(invcol::KWOTADOROZLICZENIA));
}

namespace {

// A Polish account number (NRB): 26 digits, written with blanks or dashes,
// "PL" before it at most. Anything else would lose a character unseen.
bool isNrb(const QString& account)
{
    QString a = account.trimmed();
    if (a.startsWith(QLatin1String("PL"), Qt::CaseInsensitive)) a = a.mid(2);
    int digits = 0;
    for (QChar c : a) {
        if (c.isDigit())
            ++digits;
        else if (c != QLatin1Char(' ') && c != QLatin1Char('-'))
            return false;
    }
    return digits == 26;
}

} // namespace

void WritePayment(TWriter& w, const TDocRow& doc, const TSellerSettings& seller, const QString& paidOn)
{
    const QString due = doc.Date(invcol::DATAPLATNOSCI);
    w.Start("Platnosc");
    if (IsSettled(doc) && !paidOn.isEmpty()) {
        w.Leaf("Zaplacono", QStringLiteral("1"));
        w.Leaf("DataZaplaty", paidOn);
    }
    if (!due.isEmpty()) {
        w.Start("TerminPlatnosci");
        w.Leaf("Termin", due);
        w.End();
    }
    const QString form = PaymentFormCode(doc.Text(invcol::FORMAPLATNOSCI));
    if (!form.isEmpty()) w.Leaf("FormaPlatnosci", form);

    const QString subAccount = doc.Plain(col::U_NRRACHUNKU1)->AsString();
    const bool hasSubAccount = !subAccount.trimmed().isEmpty();
    const QString account = hasSubAccount ? subAccount : seller.Account;
    QString bank =
        (!seller.SubAccountBank.trimmed().isEmpty() && hasSubAccount) ? seller.SubAccountBank : seller.Bank;
    if (bank.trimmed().isEmpty()) bank = QStringLiteral("Brak");
    if (!account.trimmed().isEmpty() && !isNrb(account))
        throw EKsefError(
            QStringLiteral("Dokument %1: %2 \"%3\" nie jest numerem rachunku (26 cyfr, bez liter). "
                           "Popraw go.\r\nPlik FA(3) nie został zapisany, a dokument nie został "
                           "wysłany do KSeF.")
                .arg(doc.Text("NUMERTXT"),
                     hasSubAccount ? QStringLiteral("numer rachunku (subkonta) odbiorcy")
                                   : QStringLiteral("numer konta firmy (ustawienie U_NrKonta)"),
                     account.trimmed()));
    const QString nrb = QStringLiteral("PL") + DigitsOnly(account);
    // NrRB must have 10 characters at least: without an account there is no block.
    if (nrb.size() >= 10) {
        w.Start("RachunekBankowy");
        w.Leaf("NrRB", nrb);
        w.Leaf("NazwaBanku", bank);
        w.End();
    }
    w.End();
}

QString SaveToExportFolder(const QString& name, const QByteArray& content)
{
    return SaveToFolder(ExportFolder, name, content);
}

QString SaveToFolder(const QString& folder, const QString& name, const QByteArray& content)
{
    QString path = folder;
    if (!path.isEmpty() && !path.endsWith(QLatin1Char('/')) && !path.endsWith(QLatin1Char('\\')))
        path += QLatin1Char('/');
    path += name;
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size() || !f.commit())
        throw std::runtime_error(
            QStringLiteral("Nie można zapisać pliku \"%1\": %2").arg(path, f.errorString()).toStdString());
    return path;
}

void LogElapsedTimeQuietly(const QString& name)
{
    try {
        LogElapsedTime(name);
    } catch (...) {
    }
}

bool MakeDocumentCompanyCurrent(const QString& table, const QString& prefix, int index,
                                TSellerSettings& seller)
{
    TDedicatedSession* s = GlobalSession();
    // Table and prefix are the writers' own constants, never user text.
    const QString key = prefix + QStringLiteral("INDEX");
    if (s->IsQueryEmpty(QStringLiteral("select 1 from %1 where %2=:p1").arg(table, key), {index}))
        return false;
    SetCurrentPodmiot(s->GetQueryValueAsInteger(
        QStringLiteral("select %1PODMIOT from %2 where %3=:p1").arg(prefix, table, key), {index}));
    seller = ReadSellerSettings();
    return true;
}

std::unique_ptr<TQuery> BeginDocument(TWriter& w, TDedicatedSession* s, const QString& table,
                                      const QString& prefix, int index, const TSellerSettings& seller)
{
    auto q =
        s->OpenQuery(QStringLiteral("select * from v%1Lista where %2INDEX=:p1").arg(table, prefix), {index});
    if (q->IsEmpty()) return nullptr;
    WriteHeader(w);
    WriteSeller(w, seller);
    return q;
}

} // namespace Fa3
