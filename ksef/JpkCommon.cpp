/*
 * Shared helpers for the JPK writers, which build each file from the documents of one period.
 * BeginPeriod checks the inputs, makes the company current and returns the TPeriod. Every
 * statement here then takes its conditions from PeriodWhere and its parameter values from
 * PeriodArgs, so the two must agree. The seller's settings come from ReadSeller, and the Check
 * functions note faults in one TSettingFaults, which refuses the file once, naming them all.
 * TDocReader, ReadGtuCodes and SumDeclaration supply the rows, GTU masks and sums. The number
 * formatters and TOutFile turn them into the buffered file that Commit puts in place.
 */
#include "ksef/JpkCommon.h"

#include "core/ActivityLog.h"
#include "core/Columns.h"
#include "core/DaneFirmy.h"
#include "core/DataModule.h"
#include "core/DbIni.h"
#include "core/DocumentKinds.h"
#include "core/Funkcje.h"
#include "core/Podmioty.h"
#include "core/Query.h"
#include "core/Session.h"
#include "core/VatRates.h"
#include "core/XmlText.h"
#include "ksef/FakturaXmlCommon.h"
#include "ksef/Jpk.h"

#include <QDateTime>
#include <QRegularExpression>
#include <stdexcept>

namespace Jpk {

// The K_ numbers of the nine amounts, index for index with kFieldColumns and kIsVat: index 4 is
// K_16, the VAT of group D.
const std::array<int, kFieldCount> kFieldNumbers = {10, 11, 13, 15, 16, 17, 18, 19, 20};

namespace {

// Columns of the nine register amounts, in field order.
const TInvoiceColumn kFieldColumns[kFieldCount] = {
    invcol::SUMANETTO_G, invcol::SUMANETTO_NP, invcol::SUMANETTO_C, invcol::SUMANETTO_D, invcol::SUMAVAT_D,
    invcol::SUMANETTO_B, invcol::SUMAVAT_B,    invcol::SUMANETTO_A, invcol::SUMAVAT_A};
// Which of them are VAT (the rest are net values).
constexpr bool kIsVat[kFieldCount] = {false, false, false, false, true, false, true, false, true};

// ISO date text, used both for the :p1/:p2 date arguments and in refusal messages.
QString iso(const QDate& d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace

// Text of spaces only counts as empty, and so as no subscriber filter at all.
bool IsUserIdList(const QString& text)
{
    return text.trimmed().isEmpty() || IsInKeyList(text);
}

// Both checks throw before SetCurrentPodmiot runs, so bad input leaves the current company as it
// was. A podmiot of 0 or less sets no company and adds no company condition.
TPeriod BeginPeriod(const QString& userIdFilter, int podmiot, const QDate& from, const QDate& to)
{
    StopwatchStart();
    // The list is spliced into the statements.
    if (!IsUserIdList(userIdFilter))
        throw std::invalid_argument("JPK: the subscriber list is not a list of keys");
    if (!from.isValid() || !to.isValid()) throw std::invalid_argument("JPK: the period has no valid dates");
    if (podmiot > 0) SetCurrentPodmiot(podmiot);
    TPeriod p;
    // The list is stored trimmed, behind one space, so PeriodWhere can append it straight after
    // the column name: "in (1,2) " becomes " in (1,2)", giving "FV_INDEXUSER in (1,2)".
    p.UserIdFilter = userIdFilter.trimmed().isEmpty() ? QString() : QLatin1Char(' ') + userIdFilter.trimmed();
    p.Podmiot = podmiot;
    p.From = from;
    p.To = to;
    return p;
}

namespace {

// Prefix and ViewName are read from the record of document kind 'F' (invoices) or 'K'
// (corrections).
const TDocumentKind& DocumentKindOf(TKind kind)
{
    return DocumentKind(kind == TKind::Invoice ? 'F' : 'K');
}

} // namespace

QString Prefix(TKind kind)
{
    return QString::fromLatin1(DocumentKindOf(kind).Prefix);
}

QString ViewName(TKind kind)
{
    return QString::fromLatin1(DocumentKindOf(kind).ListView);
}

// The base tables, not the list views, since the line tables are joined on them in CheckLineRates
// and ReadGtuCodes.
QString TableName(TKind kind)
{
    return kind == TKind::Invoice ? QStringLiteral("Fv") : QStringLiteral("Fvk");
}

// Placeholders are fixed: :p1 and :p2 are the dates and :p3 exists only when Podmiot > 0. The
// subscriber list is spliced in as text and takes no parameter, so a caller adding its own
// parameters numbers them from the size of PeriodArgs plus one.
QString PeriodWhere(TKind kind, const TPeriod& period)
{
    const QString p = Prefix(kind);
    QString w = QStringLiteral(" where %1DATAWYSTAWIENIA>=:p1 and %1DATAWYSTAWIENIA<=:p2").arg(p);
    if (!period.UserIdFilter.isEmpty()) w += QStringLiteral(" and %1INDEXUSER").arg(p) + period.UserIdFilter;
    if (period.Podmiot > 0) w += QStringLiteral(" and %1PODMIOT=:p3").arg(p);
    return w;
}

// Two values, or three with a company, matching PeriodWhere's :p1..:p3. From and to may differ
// from the period's own dates, as when SumDeclaration sums a quarter.
TArgs PeriodArgs(const TPeriod& period, const QDate& from, const QDate& to)
{
    TArgs a{iso(from), iso(to)};
    if (period.Podmiot > 0) a.emplace_back(period.Podmiot);
    return a;
}

TArgs PeriodArgs(const TPeriod& period)
{
    return PeriodArgs(period, period.From, period.To);
}

// All keys are read at scope 0. An unset U_KodUS reads as "0000", which CheckKodUS then rejects.
// Address fields are kept untrimmed.
TSeller ReadSeller()
{
    auto s = [](const char* key, const QString& def = QString()) {
        return ReadIniString(0, QLatin1String(key), def);
    };
    TSeller r;
    r.KodUS = s("U_KodUS", QStringLiteral("0000")).trimmed();
    const TCompanyIdentity company = ReadCompanyIdentity();
    r.Company = company;
    r.Nip = company.NipDigits();
    r.Nazwa = company.Name();
    r.ZwolnienieArt113 = ReadIniBool(0, QStringLiteral("DrukujZwolnienieVat"), false);
    r.Email = s("U_EmailJPK").trimmed();
    r.OsobaFizyczna = ReadIniBool(0, QStringLiteral("OsobaFizycznaJPK"), false);
    r.Imie = s("ImieJPK").trimmed();
    r.Nazwisko = s("NazwiskoJPK").trimmed();
    r.DataUrodzenia = s("DataUrodzeniaJPK").trimmed();
    r.Ulica = s("U_Ulica");
    r.NrDomu = s("U_NrDomu");
    r.KodPocztowy = s("U_KodPocztowy");
    r.Poczta = s("U_Poczta");
    r.Wojewodztwo = s("U_Wojewodztwo");
    r.Powiat = s("U_Powiat");
    r.Gmina = s("U_Gmina");
    r.Miejscowosc = s("U_Miejscowosc");
    return r;
}

// Never returns: the refusal always leaves by exception.
void Refuse(const QString& fileLabel, const QString& reason)
{
    throw EJpkRefused(QStringLiteral("Plik %1 nie został utworzony: %2").arg(fileLabel, reason));
}

// One reason is shown on its own. Several become a list: reasons "a" and "b" give "popraw
// ustawienia:\r\n- a\r\n- b".
void TSettingFaults::RefuseIfAny() const
{
    if (m_reasons.isEmpty()) return;
    // Refuse throws, so the list form below is reached only with two or more reasons.
    if (m_reasons.size() == 1) Refuse(m_label, m_reasons.first());
    Refuse(m_label, QStringLiteral("popraw ustawienia:\r\n- ") + m_reasons.join(QStringLiteral("\r\n- ")));
}

void CheckNip(TSettingFaults& faults, const TSeller& s)
{
    // A NIP of the wrong length is noted once here, and the return skips the company check of the
    // same NIP.
    if (s.Nip.size() != 10) {
        faults.Add(
            QStringLiteral("NIP firmy (ustawienie U_NIP) musi mieć 10 cyfr, a ma %1.").arg(s.Nip.size()));
        return;
    }
    CheckCompany(faults, s, int(TCompanyPart::Nip));
}

// All wrong parts go into a single fault, joined with commas.
void CheckCompany(TSettingFaults& faults, const TSeller& s, int parts)
{
    const QStringList wrong = CompanyIdentityFaults(s.Company, parts);
    if (wrong.isEmpty()) return;
    faults.Add(QStringLiteral("w danych firmy brakuje lub jest błędne: %1. Uzupełnij je w konfiguracji "
                              "programu (Firma).")
                   .arg(wrong.join(QStringLiteral(", "))));
}

void CheckKodUS(TSettingFaults& faults, const TSeller& s)
{
    static const QRegularExpression fourDigits(QStringLiteral("^\\d{4}$"));
    // "0000" matches four digits but is ReadSeller's default for an unset code, so it is rejected
    // as well.
    if (s.KodUS == QLatin1String("0000") || !fourDigits.match(s.KodUS).hasMatch())
        faults.Add(QStringLiteral("kod urzędu skarbowego (ustawienie U_KodUS) ma wartość \"%1\". Wpisz "
                                  "czterocyfrowy kod swojego urzędu skarbowego w danych firmy.")
                       .arg(s.KodUS));
}

// An empty address is a fault only when the structure requires it; a non-empty one is always
// checked.
void CheckEmail(TSettingFaults& faults, const TSeller& s, bool required)
{
    // Non-space first and last characters with an '@' between them: "a@b" passes, while "x@" and "
    // a@b" fail.
    static const QRegularExpression mail(QStringLiteral("^\\S.*@.*\\S$"));
    if (s.Email.isEmpty()) {
        if (required) faults.Add(QStringLiteral("brak adresu e-mail do JPK (ustawienie U_EmailJPK)."));
        return;
    }
    if (s.Email.size() < 3 || !mail.match(s.Email).hasMatch())
        faults.Add(
            QStringLiteral("adres e-mail \"%1\" (ustawienie U_EmailJPK) jest niepoprawny.").arg(s.Email));
}

void CheckPerson(TSettingFaults& faults, const TSeller& s)
{
    // Only a taxpayer marked as a natural person needs these settings.
    if (!s.OsobaFizyczna) return;
    // The exact format is required: "1980-5-3" does not parse and counts as missing.
    const QDate born = QDate::fromString(s.DataUrodzenia, QStringLiteral("yyyy-MM-dd"));
    if (s.Imie.isEmpty() || s.Nazwisko.isEmpty() || !born.isValid())
        faults.Add(QStringLiteral("dane podatnika będącego osobą fizyczną są niepełne (ustawienia "
                                  "ImieJPK, NazwiskoJPK, DataUrodzeniaJPK w formacie rrrr-mm-dd)."));
}

void CheckYearFrom(const QString& fileLabel, const QDate& from, int firstYear)
{
    // Only the start year is compared, so a period starting in the first year passes whatever its
    // end.
    if (from.year() < firstYear)
        Refuse(fileLabel,
               QStringLiteral("ta struktura dotyczy okresów od %1 roku, a wybrany okres zaczyna się %2.")
                   .arg(firstYear)
                   .arg(iso(from)));
}

// The lines are read from the line tables joined to the base tables, while PeriodWhere's columns
// carry the document prefix. Each known rate text is bound as its own parameter after the
// period's: with a company, :p1..:p3 are the period and the rates start at :p4.
void CheckLineRates(const QString& fileLabel, const TPeriod& period)
{
    QStringList found;
    const struct
    {
        TKind Kind;
        const char *Lines, *LinePrefix;
    } kinds[] = {{TKind::Invoice, "FvPozycje", "FVP_"}, {TKind::Correction, "FvkPozycje", "FVKP_"}};
    for (const auto& k : kinds) {
        TArgs args = PeriodArgs(period);
        QStringList marks;
        for (const QString& t : VatRateTexts()) {
            marks << QStringLiteral(":p%1").arg(args.size() + 1);
            args.push_back(t);
        }
        auto q = GlobalSession()->OpenQuery(
            QStringLiteral(
                "select %1NUMERTXT, group_concat(distinct concat('„', %2STAWKAVAT_TXT, '”') separator "
                "', ') from %3 join %4 on %1INDEX=%2INDEXFAKTURA")
                    .arg(Prefix(k.Kind), QLatin1String(k.LinePrefix), QLatin1String(k.Lines),
                         TableName(k.Kind)) +
                PeriodWhere(k.Kind, period) +
                QStringLiteral(" and %1STAWKAVAT_TXT not in (%2) group by %3INDEX order by %3INDEX")
                    .arg(QLatin1String(k.LinePrefix), marks.join(QLatin1Char(',')), Prefix(k.Kind)),
            args);
        // One entry per document: its number followed by its distinct unknown rates in quotes,
        // e.g. a number then (rate, rate).
        for (q->First(); !q->Eof(); q->Next())
            found << q->Fields(0)->AsString() + QStringLiteral(" (") + q->Fields(1)->AsString() +
                         QLatin1Char(')');
    }
    if (found.isEmpty()) return;
    Refuse(fileLabel,
           QStringLiteral("pozycje dokumentów %1 mają stawkę VAT, której program nie zna, więc ich "
                          "sprzedaż nie trafiłaby do pliku. Popraw stawki tych pozycji.")
               .arg(found.join(QStringLiteral(", "))));
}

// ---------------------------------------------------------------- documents

QString DocumentsSql(TKind kind, const TPeriod& period)
{
    // The fixed columns come first and the nine amount columns last. TDocReader finds them all by
    // name, through the kind's column names, so every name it looks up must be in this list.
    const QString p = Prefix(kind);
    QString cols =
        QStringLiteral("%1INDEX, %1NUMERTXT, %1DATAWYSTAWIENIA, %1NIP, %1User, %1SUMAVAT, %1SUMABRUTTO, "
                       "%1GTU_FP, %1GTU_EE, %1GTU_TP, %1KSEF_NRKSEF, %1KSEF_STATUS, %1ADR_ULICA, "
                       "%1ADR_NRDOMU, %1ADR_NRLOKALU, %1ADR_KOD, %1ADR_MIEJSCOWOSC")
            .arg(p);
    // Appended in kFieldColumns order, the same order TDocReader resolves into m_fields.
    for (const TInvoiceColumn& c : kFieldColumns)
        cols += QStringLiteral(", ") + DocumentKindOf(kind).Col(c);
    return QStringLiteral("select ") + cols + QStringLiteral(" from ") + ViewName(kind) +
           PeriodWhere(kind, period) + QStringLiteral(" order by %1DATAWYSTAWIENIA, %1NUMER").arg(p);
}

// One statement is opened per reader, and every field is resolved by name here, once, so Next only
// reads values.
TDocReader::TDocReader(TKind kind, const TPeriod& period) : m_kind(kind)
{
    const TDocumentKind& k = DocumentKindOf(kind);
    m_query = GlobalSession()->OpenQuery(DocumentsSql(kind, period), PeriodArgs(period));
    auto f = [&](const QString& name) { return m_query->FieldByName(name); };
    m_index = f(k.Col(doccol::INDEX));
    m_numer = f(k.Col(doccol::NUMERTXT));
    m_date = f(k.Col(doccol::DATAWYSTAWIENIA));
    m_nip = f(k.Col(invcol::NIP));
    m_user = f(k.ViewCol("User"));
    m_vat = f(k.Col(invcol::SUMAVAT));
    m_brutto = f(k.Col(doccol::SUMABRUTTO));
    m_fp = f(k.Col(invcol::GTU_FP));
    m_ee = f(k.Col(invcol::GTU_EE));
    m_tp = f(k.Col(invcol::GTU_TP));
    m_nrKsef = f(k.KsefCol(ksefcol::NRKSEF));
    m_status = f(k.KsefCol(ksefcol::STATUS));
    m_ulica = f(k.Col(doccol::ADR_ULICA));
    m_nrDomu = f(k.Col(doccol::ADR_NRDOMU));
    m_nrLokalu = f(k.Col(doccol::ADR_NRLOKALU));
    m_kod = f(k.Col(doccol::ADR_KOD));
    m_miejscowosc = f(k.Col(doccol::ADR_MIEJSCOWOSC));
    for (int i = 0; i < kFieldCount; ++i)
        m_fields[size_t(i)] = f(k.Col(kFieldColumns[i]));
}

TDocReader::~TDocReader() = default;

// Opens no new statement: the next Next goes back to the first row of the same query, for a second
// pass over it.
void TDocReader::Rewind()
{
    m_started = false;
}

int TDocReader::Count() const
{
    return m_query->RecordCount();
}

// The first call after construction or Rewind moves to the first row, and each later call moves to
// the next.
bool TDocReader::Next(TDoc& d, bool amountsOnly)
{
    if (!m_started) {
        m_query->First();
        m_started = true;
    } else {
        m_query->Next();
    }
    if (m_query->Eof()) return false;
    d.Kind = m_kind;
    for (int i = 0; i < kFieldCount; ++i)
        d.Fields[size_t(i)] = m_fields[size_t(i)]->AsCurrency();
    d.SumaVat = m_vat->AsCurrency();
    d.Fp = m_fp->AsInteger() == 1;
    // The sums need it too: K_12 holds the buyer's services taxed in his EU country.
    d.Nip = m_nip->AsString();
    // With amountsOnly, the other members of d keep whatever they held before.
    if (amountsOnly) return true;
    d.Index = m_index->AsInteger();
    d.NumerTxt = m_numer->AsString();
    d.Date = m_date->AsString();
    d.User = m_user->AsString();
    d.SumaBrutto = m_brutto->AsCurrency();
    d.Ee = m_ee->AsInteger() == 1;
    d.Tp = m_tp->AsInteger() == 1;
    d.NrKsef = m_nrKsef->AsString();
    d.KsefStatus = m_status->AsString();
    d.Ulica = m_ulica->AsString();
    d.NrDomu = m_nrDomu->AsString();
    d.NrLokalu = m_nrLokalu->AsString();
    d.Kod = m_kod->AsString();
    d.Miejscowosc = m_miejscowosc->AsString();
    return true;
}

// Looks up the kind's map by document index; a document none of whose lines has a code gives mask
// 0.
unsigned TGtuMap::Of(const TDoc& doc) const
{
    const auto& m = doc.Kind == TKind::Invoice ? Invoices : Corrections;
    const auto it = m.find(doc.Index);
    return it == m.end() ? 0u : it->second;
}

// Both halves carry the same PeriodWhere, so the union takes the period's arguments twice, one
// copy per half. The literal first column, 0 or 1, tells invoices from corrections.
TGtuMap ReadGtuCodes(const TPeriod& period)
{
    auto half = [&](TKind kind, const char* kindNo, const char* lines, const char* lp) {
        return QStringLiteral(
                   "select distinct %1, %2INDEXFAKTURA, %2GTU from %3 join %4 on %5INDEX=%2INDEXFAKTURA")
                   .arg(QLatin1String(kindNo), QLatin1String(lp), QLatin1String(lines), TableName(kind),
                        Prefix(kind)) +
               PeriodWhere(kind, period) +
               QStringLiteral(" and %1GTU between 1 and 13").arg(QLatin1String(lp));
    };
    TArgs args = PeriodArgs(period);
    // A copy is taken because inserting a vector's own range into that vector is not allowed.
    const TArgs second = args;
    args.insert(args.end(), second.begin(), second.end());
    auto q = GlobalSession()->OpenQuery(half(TKind::Invoice, "0", "FvPozycje", "FVP_") +
                                            QStringLiteral(" union all ") +
                                            half(TKind::Correction, "1", "FvkPozycje", "FVKP_"),
                                        args);
    TGtuMap map;
    TField* kind = q->Fields(0);
    TField* doc = q->Fields(1);
    TField* code = q->Fields(2);
    for (q->First(); !q->Eof(); q->Next()) {
        auto& m = kind->AsInteger() == 0 ? map.Invoices : map.Corrections;
        // Code k sets bit k-1: GTU 1 gives 1 and GTU 13 gives 4096. The SQL keeps codes to 1..13,
        // so the shift stays within 0..12, and several codes on one document combine by OR.
        m[doc->AsInteger()] |= 1u << (code->AsInteger() - 1);
    }
    return map;
}

void TDeclaration::Add(const TDoc& doc)
{
    // Documents with the FP flag count in no declaration sum.
    if (doc.Fp) return;
    for (int i = 0; i < kFieldCount; ++i) {
        // Each amount goes into its own field and into either Vat or Net: net A 100 and VAT A 23
        // add 100 to Net and 23 to Vat.
        Fields[size_t(i)] += doc.Fields[size_t(i)];
        (kIsVat[i] ? Vat : Net) += doc.Fields[size_t(i)];
    }
    // Fields[1] is K_11, the not-taxed net.
    if (EuServicesBuyer(doc.Nip)) EuServices += doc.Fields[1];
    SumaVat += doc.SumaVat;
}

// Merges sums already filtered, so no FP check is repeated here.
void TDeclaration::Add(const TDeclaration& o)
{
    for (int i = 0; i < kFieldCount; ++i)
        Fields[size_t(i)] += o.Fields[size_t(i)];
    Net += o.Net;
    Vat += o.Vat;
    EuServices += o.EuServices;
    SumaVat += o.SumaVat;
}

// From and to replace the period's dates in the arguments, so one period can be summed over
// another span, such as its quarter. Each kind runs one sum statement and one listing statement,
// and the two results are added into total.
TDeclaration SumDeclaration(const TPeriod& period, const QDate& from, const QDate& to)
{
    TDeclaration total;
    for (TKind kind : {TKind::Invoice, TKind::Correction}) {
        const QString p = Prefix(kind);
        QString cols = QStringLiteral("sum(%1SUMAVAT)").arg(p);
        for (const TInvoiceColumn& c : kFieldColumns)
            cols += QStringLiteral(", sum(") + DocumentKindOf(kind).Col(c) + QLatin1Char(')');
        auto q = GlobalSession()->OpenQuery(QStringLiteral("select ") + cols + QStringLiteral(" from ") +
                                                ViewName(kind) + PeriodWhere(kind, period) +
                                                QStringLiteral(" and %1GTU_FP<>1").arg(p),
                                            PeriodArgs(period, from, to));
        TDeclaration d;
        // Column 0 is the VAT sum, so amount i is read from column i + 1.
        d.SumaVat = q->Fields(0)->AsCurrency();
        for (int i = 0; i < kFieldCount; ++i) {
            d.Fields[size_t(i)] = q->Fields(i + 1)->AsCurrency();
            (kIsVat[i] ? d.Vat : d.Net) += d.Fields[size_t(i)];
        }
        // Which buyer holds an EU VAT number is the reader's to say, not the server's.
        const QString np = DocumentKindOf(kind).Col(invcol::SUMANETTO_NP);
        // Only rows with a non-zero not-taxed net are listed, because only they can add to
        // EuServices.
        auto eu = GlobalSession()->OpenQuery(
            QStringLiteral("select %1, %2 from ").arg(DocumentKindOf(kind).Col(invcol::NIP), np) +
                ViewName(kind) + PeriodWhere(kind, period) +
                QStringLiteral(" and %1GTU_FP<>1 and %2<>0").arg(p, np),
            PeriodArgs(period, from, to));
        for (eu->First(); !eu->Eof(); eu->Next())
            if (EuServicesBuyer(eu->Fields(0)->AsString())) d.EuServices += eu->Fields(1)->AsCurrency();
        total.Add(d);
    }
    return total;
}

// ---------------------------------------------------------------- formats

QString Number(Amount4 value)
{
    // Amount4 holds the value times 10000. The magnitude is formed as -(raw + 1) + 1, so the most
    // negative raw is not negated directly. Raw 1005000 gives whole 100 and fraction "5000",
    // trimmed to "5": "100.5"; raw -123400 gives "-12.34".
    const bool negative = value.raw < 0;
    const quint64 a = negative ? quint64(-(value.raw + 1)) + 1 : quint64(value.raw);
    QString s = QString::number(a / 10000);
    quint64 frac = a % 10000;
    if (frac) {
        QString f = QStringLiteral("%1").arg(frac, 4, 10, QLatin1Char('0'));
        while (f.endsWith(QLatin1Char('0')))
            f.chop(1);
        s += QLatin1Char('.') + f;
    }
    return negative ? QLatin1Char('-') + s : s;
}

QString Fixed2(Amount4 value)
{
    // Rounded to cents first; a zero whole part is left out. Raw -5000 gives "-.50", raw 12345000
    // gives "1234.50" and zero gives ".00".
    const Amount4 r = value.roundedTo(2);
    const bool negative = r.raw < 0;
    const quint64 a = negative ? quint64(-(r.raw + 1)) + 1 : quint64(r.raw);
    const quint64 whole = a / 10000;
    const QString cents = QStringLiteral("%1").arg((a % 10000) / 100, 2, 10, QLatin1Char('0'));
    return (negative ? QStringLiteral("-") : QString()) + (whole ? QString::number(whole) : QString()) +
           QLatin1Char('.') + cents;
}

qint64 RoundZl(Amount4 value)
{
    // Half is added to the magnitude and the result truncated: raw 25000 (2.5) gives 3, -25000
    // gives -3 and 24999 gives 2.
    return value.raw >= 0 ? (value.raw + 5000) / 10000 : -((-value.raw + 5000) / 10000);
}

// Returns only when PartyIdFault is empty; otherwise the file is refused, naming the document's
// number.
Fa3::TPartyId BuyerId(const QString& fileLabel, const TDoc& d)
{
    const Fa3::TPartyId id = Fa3::IdentifyParty(d.Nip);
    const QString fault = Fa3::PartyIdFault(id);
    if (!fault.isEmpty())
        Refuse(fileLabel, QStringLiteral("dokument %1: NIP nabywcy %2. Popraw go w danych dokumentu.")
                              .arg(d.NumerTxt, fault));
    return id;
}

bool EuServicesBuyer(const QString& nip)
{
    return Fa3::EuServicesBuyer(Fa3::IdentifyParty(nip));
}

QString BuyerNip(const QString& fileLabel, const TDoc& d)
{
    const Fa3::TPartyId id = BuyerId(fileLabel, d);
    // Both a party without an identifier and an empty number are written "brak".
    return id.kind == Fa3::TPartyId::NoId || id.number.isEmpty() ? QStringLiteral("brak") : id.number;
}

QString BuyerTaxNumber(const QString& fileLabel, const TDoc& d)
{
    // A file without a country field keeps the code in the number, as the VAT
    // number is written ("DE123456789").
    const Fa3::TPartyId id = BuyerId(fileLabel, d);
    return id.kind == Fa3::TPartyId::NoId ? QStringLiteral("brak") : id.Written();
}

QString NowUtc()
{
    // The format has no zone, so the "Z" is appended by hand; the time is already UTC.
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('Z');
}

QString AliasName()
{
    const QString a = CurrentOdbcAlias();
    // An empty alias and any letter case of the default name both give one spelling.
    if (a.isEmpty() || a.compare(QLatin1String("ORLIX4SQL"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Orlix4SQL");
    return a;
}

QString CompanyShortName(int podmiot)
{
    // Numbers below 2 give empty text without a query.
    if (podmiot < 2) return QString();
    return GlobalSession()
        ->GetQueryValueAsString(QStringLiteral("select P_SKROT from Podmioty where P_INDEX=:p1"), {podmiot})
        .trimmed();
}

QString Esc(const QString& text)
{
    return XmlEscape(text);
}

// ---------------------------------------------------------------- file

TOutFile::TOutFile(const QString& name)
{
    // A separator is added only when the folder is non-empty and lacks one; an empty folder leaves
    // the bare name.
    m_path = ExportFolder;
    if (!m_path.isEmpty() && !m_path.endsWith(QLatin1Char('/')) && !m_path.endsWith(QLatin1Char('\\')))
        m_path += QLatin1Char('/');
    m_path += name;
    m_file.setFileName(m_path);
    // With the fallback off, a temporary file that cannot be made fails open here instead of
    // writing the target directly.
    m_file.setDirectWriteFallback(false);
    if (!m_file.open(QIODevice::WriteOnly))
        throw std::runtime_error(QStringLiteral("Nie można zapisać pliku \"%1\": %2")
                                     .arg(m_path, m_file.errorString())
                                     .toStdString());
    // Room for one flush threshold of 1 MiB, which Put checks against.
    m_buffer.reserve(1 << 20);
}

void TOutFile::Put(const QString& text)
{
    // Names pass through SafeFileNameText in some structures, not XmlEscape:
    // the characters XML does not allow go here, whatever wrote the text.
    m_buffer += XmlCharactersOnly(text).toUtf8();
    // Written out in chunks of at least 1 MiB rather than on each call.
    if (m_buffer.size() >= (1 << 20)) flush();
}

void TOutFile::Line(const QString& text)
{
    Put(text);
    // The line end bypasses Put's character filter and its size check, so the buffer may exceed
    // the threshold by two bytes until the next Put.
    m_buffer += "\r\n";
}

void TOutFile::flush()
{
    if (m_buffer.isEmpty()) return;
    // A short write is an error, reported with the path and the file's error text.
    if (m_file.write(m_buffer) != m_buffer.size())
        throw std::runtime_error(QStringLiteral("Nie można zapisać pliku \"%1\": %2")
                                     .arg(m_path, m_file.errorString())
                                     .toStdString());
    m_buffer.clear();
}

QString TOutFile::Commit()
{
    // The buffer must be written out before commit renames the temporary file into place.
    flush();
    if (!m_file.commit())
        throw std::runtime_error(QStringLiteral("Nie można zapisać pliku \"%1\": %2")
                                     .arg(m_path, m_file.errorString())
                                     .toStdString());
    return m_path;
}

void Mark(const char* name)
{
    // The quiet variant, so a failed timing log does not replace an exception already on its way.
    Fa3::LogElapsedTimeQuietly(QLatin1String(name));
}

} // namespace Jpk
