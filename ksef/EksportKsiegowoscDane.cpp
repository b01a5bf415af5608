#include "ksef/EksportKsiegowoscDane.h"

#include "core/Columns.h"
#include "core/DbIni.h"
#include "core/Funkcje.h"
#include "core/Funkcje2.h"
#include "core/Podmioty.h"
#include "core/Query.h"
#include "core/Session.h"
#include "core/TaxIdText.h"
#include "ksef/JpkCommon.h"

#include <QFile>
#include <QHash>
#include <utility>

namespace {

const QString kFrom = QStringLiteral(" from vFvLista left join Userdb on FV_INDEXUSER=Userdb.U_INDEX ");
// The columns the records use: every column of both would be read into texts.
const QString kEdiColumns = QStringLiteral(
    "select FV_NUMER, FV_NUMERTXT, FV_NAZWISKO, FV_IMIE, FV_ADR_ULICA, FV_ADR_NRDOMU, FV_ADR_NRLOKALU, "
    "FV_INDEXUSER, FV_ADR_MIEJSCOWOSC, FV_ADR_KOD, FV_NIP, FV_DATAWYSTAWIENIA, FV_DATAPLATNOSCI, "
    "FV_SUMANETTO, FV_SUMAVAT, FV_SUMABRUTTO, FV_FORMAPLATNOSCI, FV_SUMANETTO_A, FV_SUMAVAT_A, "
    "FV_SUMABRUTTO_A, FV_SUMANETTO_B, FV_SUMAVAT_B, FV_SUMABRUTTO_B, FV_SUMANETTO_C, FV_SUMAVAT_C, "
    "FV_SUMABRUTTO_C, FV_SUMANETTO_D, FV_SUMAVAT_D, FV_SUMABRUTTO_D, FV_SUMANETTO_G, FV_SUMAVAT_G, "
    "FV_SUMABRUTTO_G, FV_SUMANETTO_NP, FV_SUMAVAT_NP, FV_SUMABRUTTO_NP, Userdb.U_NRRACHUNKU1");
const QString kOrder = QStringLiteral(" order by FV_Year, FV_Month, FV_NUMER, FV_DATAWYSTAWIENIA");

// "yyyymmdd" + the time: 14 digits.
QString ediDate(const QString& isoDate)
{
    return DigitsOnly(isoDate).left(8) + QStringLiteral("000000");
}

QString ediDate(const QDate& d)
{
    return d.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("000000");
}

struct TVatGroup
{
    const char* Code;
    int Rate;
    TDbColumn Net;
    TDbColumn Vat;
    TDbColumn Gross;
};
// The order the accounting program expects the rate lines in.
const TVatGroup kGroups[] = {{"23", 23, col::FV_SUMANETTO_A, col::FV_SUMAVAT_A, col::FV_SUMABRUTTO_A},
                             {"8", 8, col::FV_SUMANETTO_B, col::FV_SUMAVAT_B, col::FV_SUMABRUTTO_B},
                             {"0", 0, col::FV_SUMANETTO_C, col::FV_SUMAVAT_C, col::FV_SUMABRUTTO_C},
                             {"5", 5, col::FV_SUMANETTO_D, col::FV_SUMAVAT_D, col::FV_SUMABRUTTO_D},
                             {"zw", 0, col::FV_SUMANETTO_G, col::FV_SUMAVAT_G, col::FV_SUMABRUTTO_G},
                             {"np", 0, col::FV_SUMANETTO_NP, col::FV_SUMAVAT_NP, col::FV_SUMABRUTTO_NP}};

class TEdiWriter
{
public:
    TEdiWriter(const QString& variant, const QDateTime& now)
        : m_gt(variant == QLatin1String("GT")), m_now(now)
    {
        m_places = m_gt ? 4 : 2;
    }

    TEdiResult Write(const TAccountingPeriod& period);

private:
    QString money(Amount4 v) const { return FixedAmount(v, m_places); }
    QString field(TQuery&, const TDbColumn& column) { return byName(column)->AsString(); }
    Amount4 amount(TQuery&, const TDbColumn& column) { return byName(column)->AsCurrency(); }
    // Looked up by the name's address: each column's name is one static text,
    // and a month of invoices asks for each some thirty thousand times.
    TField* byName(const TDbColumn& column)
    {
        TField*& f = m_byName[column.Name];
        if (!f) f = (*m_fields)(column);
        return f;
    }
    QString zero() const { return m_gt ? QStringLiteral("0.0000") : QStringLiteral("0.00"); }
    QString info(const TAccountingPeriod& period) const;
    void invoice(TQuery& q);
    void contractor(const QString& code, const QString& line, const QString& issued);
    void section(const char* name, const QStringList& lines, int emptyAfter);

    bool m_gt;
    QDateTime m_now;
    int m_places;
    QString m_companyAccount;
    QStringList m_out;
    QStringList m_contractors, m_groups, m_endDates;
    QStringList m_faults; // tax ids the program cannot read, each naming its document
    // Per buyer's code: its KONTRAHENCI line and the issue date that line is from.
    QHash<QString, std::pair<qsizetype, QString>> m_contractorAt;
    TFieldCache* m_fields = nullptr;
    QHash<const char16_t*, TField*> m_byName;
};

QString TEdiWriter::info(const TAccountingPeriod& period) const
{
    auto ini = [](const char* key) { return ReadIniString(0, QLatin1String(key), QString()); };
    const QStringList f{EdiQuoted(m_gt ? QStringLiteral("1.05.4") : QStringLiteral("1.05")),
                        QStringLiteral("0"),
                        QStringLiteral("1250"),
                        EdiQuoted(QStringLiteral("ORLIX")),
                        EdiQuoted(QStringLiteral("ORLIX")),
                        EdiQuoted(ini("U_Nazwa1")),
                        EdiQuoted(ini("U_Nazwa1")),
                        EdiQuoted(ini("U_Miejscowosc")),
                        EdiQuoted(ini("U_KodPocztowy")),
                        EdiQuoted(ini("U_Ulica") + QLatin1Char(' ') + ini("U_NrDomu")),
                        EdiQuoted(ini("U_NIP")),
                        EdiQuoted(QStringLiteral("MAG")),
                        EdiQuoted(QStringLiteral("MG")),
                        m_gt ? EdiQuoted(QStringLiteral("Magazyn główny")) : QString(),
                        QString(),
                        QStringLiteral("1"),
                        ediDate(period.From),
                        ediDate(period.To),
                        EdiQuoted(QStringLiteral("Orlix6KSeF")),
                        m_now.toString(QStringLiteral("yyyyMMddHHmmss")),
                        EdiQuoted(QStringLiteral("Polska")),
                        m_gt ? EdiQuoted(QStringLiteral("PL")) : QString(),
                        QString(),
                        QStringLiteral("0")};
    return f.join(QLatin1Char(','));
}

void TEdiWriter::invoice(TQuery& q)
{
    // Quotes and line breaks are the quoting's business (EdiQuoted).
    const QString name = field(q, col::FV_NAZWISKO) + QLatin1Char(' ') + field(q, col::FV_IMIE);
    QString address = field(q, col::FV_ADR_ULICA);
    if (!field(q, col::FV_ADR_NRDOMU).isEmpty()) address += QLatin1Char(' ') + field(q, col::FV_ADR_NRDOMU);
    if (!field(q, col::FV_ADR_NRLOKALU).isEmpty())
        address += QLatin1Char('/') + field(q, col::FV_ADR_NRLOKALU);
    // The buyer's code links the invoice to its KONTRAHENCI and GRUPY lines: the
    // subscriber's key, the same in both variants; a name would be cut to the
    // code's 20 characters and merge namesakes.
    const QString user = field(q, col::FV_INDEXUSER);
    const TTaxId buyerId = ReadTaxId(field(q, col::FV_NIP));
    if (!buyerId.Ok())
        m_faults
            << QStringLiteral("dokument %1: NIP nabywcy %2").arg(field(q, col::FV_NUMERTXT), buyerId.Reason);
    const QString buyerNip = buyerId.Written();
    // The buyer's country and the member state's prefix as his tax id names
    // them: an Austrian buyer reaches the books as Austrian, not Polish.
    const QString country = EdiQuoted(BuyerCountryName(buyerId));
    const QString euPrefix = EdiQuoted(BuyerEuPrefix(buyerId));
    const QString town = field(q, col::FV_ADR_MIEJSCOWOSC);
    const QString issue = ediDate(field(q, col::FV_DATAWYSTAWIENIA));
    const QString due = ediDate(field(q, col::FV_DATAPLATNOSCI));
    const QString gross = money(amount(q, col::FV_SUMABRUTTO));
    const QString e;
    const bool gt = m_gt;

    QStringList f{
        EdiQuoted(QStringLiteral("FS")), QStringLiteral("1"), QStringLiteral("0"), field(q, col::FV_NUMER), e,
        e, EdiQuoted(field(q, col::FV_NUMERTXT)), e, e, e, e, EdiQuoted(user), EdiQuoted(name),
        EdiQuoted(name), EdiQuoted(town), EdiQuoted(field(q, col::FV_ADR_KOD)), EdiQuoted(address),
        EdiQuoted(buyerNip), gt ? EdiQuoted(QStringLiteral("Sprzedaż")) : e,
        gt ? EdiQuoted(QStringLiteral("Sprzedaż dla klienta")) : e,
        // The place of issue is a text like any other: unquoted, a comma in the
        // town would add a field and shift every amount and date after it.
        gt ? EdiQuoted(town) : e, issue, issue, issue, QStringLiteral("1"), QStringLiteral("0"),
        EdiQuoted(QStringLiteral("detaliczna")), money(amount(q, col::FV_SUMANETTO)),
        money(amount(q, col::FV_SUMAVAT)), gross, gt ? QStringLiteral("0.0000") : QStringLiteral("0.000000"),
        gt ? QStringLiteral("\"\"") : e, zero(), EdiQuoted(field(q, col::FV_FORMAPLATNOSCI)), due, gross,
        gross, QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("1"), gt ? QStringLiteral("0") : e,
        EdiQuoted(gt ? QStringLiteral(";Szef") : QStringLiteral(";Szef Firmy")), e, e, zero(), zero(),
        EdiQuoted(QStringLiteral("PLN")), gt ? QStringLiteral("1.0000") : QStringLiteral("1.000"), e, e,
        gt ? EdiQuoted(QStringLiteral("nr zamówienia:")) : e, e, gt ? QStringLiteral("0") : e,
        QStringLiteral("0"), QStringLiteral("0"), e, zero(), e,
        gt ? QStringLiteral("0.0000") : QStringLiteral("0"), gt ? country : e, gt ? euPrefix : e,
        QStringLiteral("0")};

    m_out << QStringLiteral("[NAGLOWEK]") << f.join(QLatin1Char(',')) << QString()
          << QStringLiteral("[ZAWARTOSC]");
    for (const TVatGroup& g : kGroups) {
        const Amount4 net = amount(q, g.Net);
        if (net <= Amount4{}) continue;
        const QString sums = money(net) + QLatin1Char(',') + money(amount(q, g.Vat)) + QLatin1Char(',') +
                             money(amount(q, g.Gross));
        QString line = EdiQuoted(QLatin1String(g.Code)) + QLatin1Char(',') +
                       FixedAmount(Amount4::fromInt(g.Rate), m_places) + QLatin1Char(',') + sums;
        if (m_gt) {
            line += QLatin1Char(',') + sums;
            for (int i = 0; i < 10; ++i)
                line += QStringLiteral(",0.0000");
        }
        m_out << line;
    }
    m_out << QString() << QString();

    if (m_gt) {
        // One line per distinct text, in the order the invoices first name it.
        QStringList c{QStringLiteral("0"),
                      EdiQuoted(user),
                      EdiQuoted(name),
                      EdiQuoted(name),
                      EdiQuoted(town),
                      EdiQuoted(field(q, col::FV_ADR_KOD)),
                      EdiQuoted(field(q, col::FV_ADR_ULICA)),
                      EdiQuoted(buyerNip)};
        c.resize(c.size() + 19); // fields 9..27 stay empty
        c << country << euPrefix << QStringLiteral("0");
        contractor(user, c.join(QLatin1Char(',')), field(q, col::FV_DATAWYSTAWIENIA));
        m_endDates << EdiQuoted(field(q, col::FV_NUMERTXT)) + QLatin1Char(',') + due;
    } else {
        QString account = field(q, col::U_NRRACHUNKU1);
        if (account.isEmpty()) account = m_companyAccount;
        QStringList c{QStringLiteral("2"),
                      EdiQuoted(user),
                      EdiQuoted(name),
                      EdiQuoted(name),
                      EdiQuoted(town),
                      EdiQuoted(field(q, col::FV_ADR_KOD)),
                      EdiQuoted(field(q, col::FV_ADR_ULICA)),
                      EdiQuoted(QString()),
                      EdiQuoted(QString())};
        c.resize(c.size() + 17); // fields 10..26 stay empty
        c << EdiQuoted(account) << country << euPrefix << QStringLiteral("0");
        contractor(user, c.join(QLatin1Char(',')), field(q, col::FV_DATAWYSTAWIENIA));
    }
}

// One KONTRAHENCI record (and one group line) per buyer's code: the
// accounting program keys contractors by it, so a buyer whose data changed
// within the period is listed once, with the data of the latest invoice.
void TEdiWriter::contractor(const QString& code, const QString& line, const QString& issued)
{
    auto it = m_contractorAt.find(code);
    if (it == m_contractorAt.end()) {
        m_contractorAt.insert(code, {m_contractors.size(), issued});
        m_contractors << line;
        m_groups << EdiQuoted(code) + QLatin1Char(',') + EdiQuoted(QStringLiteral("Podstawowa"));
        return;
    }
    // Invoices come by number within the month: on an equal date the later one wins.
    if (issued < it->second) return;
    it->second = issued;
    m_contractors[it->first] = line;
}

void TEdiWriter::section(const char* name, const QStringList& lines, int emptyAfter)
{
    m_out << QStringLiteral("[NAGLOWEK]") << EdiQuoted(QLatin1String(name)) << QString()
          << QStringLiteral("[ZAWARTOSC]") << lines;
    for (int i = 0; i < emptyAfter; ++i)
        m_out << QString();
}

TEdiResult TEdiWriter::Write(const TAccountingPeriod& period)
{
    TEdiResult r;
    m_companyAccount = ReadIniString(0, QStringLiteral("U_NrKonta"), QString());
    m_out << QStringLiteral("[INFO]") << info(period) << QString();
    auto q = GlobalSession()->OpenQuery(kEdiColumns + kFrom + AccountingWhere(period) + kOrder,
                                        AccountingArgs(period));
    TFieldCache fields(*q);
    m_fields = &fields;
    m_out.reserve(q->RecordCount() * 10 + 100);
    for (q->First(); !q->Eof(); q->Next()) {
        invoice(*q);
        ++r.Count;
    }
    m_fields = nullptr;
    if (!m_faults.isEmpty()) {
        r.Count = 0;
        r.Message = QStringLiteral("Eksport nie został wykonany, plik nie został zapisany. Popraw dane "
                                   "dokumentów:\r\n") +
                    m_faults.join(QStringLiteral("\r\n"));
        return r;
    }
    section("KONTRAHENCI", m_contractors, 3);
    section("GRUPYKONTRAHENTOW", m_groups, 2);
    if (m_gt) {
        section("CECHYKONTRAHENTOW", {}, 1);
        section("DODATKOWEKONTRAHENTOW", {}, 1);
        section("IDENTYFIKATORYPLATNOSCI", {}, 1);
        section("DATYZAKONCZENIA", m_endDates, 2);
        section("NUMERYIDENTYFIKACYJNENABYWCOW", {}, 2);
    }
    r.FileName = ExportFolder + QStringLiteral("eksport.epp");
    SaveCp1250Lines(r.FileName, m_out);
    r.Message = QStringLiteral("Eksport zakończony. Wyeksportowano %1 dokumentów do pliku \r\n%2")
                    .arg(r.Count)
                    .arg(r.FileName);
    return r;
}

} // namespace

QString BuyerCountryName(const TTaxId& id)
{
    static const QHash<QString, QString> names = {
        {"AT", "Austria"},  {"BE", "Belgia"},    {"BG", "Bułgaria"},          {"CY", "Cypr"},
        {"CZ", "Czechy"},   {"DK", "Dania"},     {"EE", "Estonia"},           {"FI", "Finlandia"},
        {"FR", "Francja"},  {"EL", "Grecja"},    {"ES", "Hiszpania"},         {"NL", "Holandia"},
        {"IE", "Irlandia"}, {"LT", "Litwa"},     {"LU", "Luksemburg"},        {"LV", "Łotwa"},
        {"MT", "Malta"},    {"DE", "Niemcy"},    {"PT", "Portugalia"},        {"RO", "Rumunia"},
        {"SK", "Słowacja"}, {"SI", "Słowenia"},  {"SE", "Szwecja"},           {"HU", "Węgry"},
        {"IT", "Włochy"},   {"HR", "Chorwacja"}, {"XI", "Irlandia Północna"},
    };
    switch (id.kind) {
    case TTaxId::Nip:
    case TTaxId::NoId:
        return QStringLiteral("Polska");
    case TTaxId::VatUe:
        return names.value(id.code, id.code);
    case TTaxId::ForeignId:
        break;
    }
    return id.code;
}

QString BuyerEuPrefix(const TTaxId& id)
{
    switch (id.kind) {
    case TTaxId::Nip:
    case TTaxId::NoId:
        return QStringLiteral("PL");
    case TTaxId::VatUe:
        return id.code;
    case TTaxId::ForeignId:
        break;
    }
    return QString();
}

QString AccountingWhere(const TAccountingPeriod& period)
{
    if (!Jpk::IsUserIdList(period.UserIdList))
        throw std::runtime_error("Nieprawidłowa lista użytkowników tabeli głównej");
    QString w = QStringLiteral(" where FV_DATAWYSTAWIENIA>=:p101 and FV_DATAWYSTAWIENIA<=:p102 ");
    if (!period.UserIdList.trimmed().isEmpty())
        w += QStringLiteral(" and FV_INDEXUSER ") + period.UserIdList.trimmed() + QLatin1Char(' ');
    if (period.Podmiot > 0) w += QStringLiteral(" and coalesce(FV_PODMIOT, 1)=:p103 ");
    return w;
}

TArgs AccountingArgs(const TAccountingPeriod& period)
{
    TArgs a{period.From.toString(Qt::ISODate), period.To.toString(Qt::ISODate)};
    if (period.Podmiot > 0) a.push_back(period.Podmiot);
    return a;
}

int CountAccountingDocuments(const TAccountingPeriod& period)
{
    return GlobalSession()->GetQueryValueAsInteger(
        QStringLiteral("select count(*) from Fv left join Userdb on FV_INDEXUSER=Userdb.U_INDEX") +
            AccountingWhere(period),
        AccountingArgs(period));
}

std::vector<int> AccountingCompanies(const TAccountingPeriod& period)
{
    auto q = GlobalSession()->OpenQuery(
        QStringLiteral("select distinct coalesce(FV_PODMIOT, 1) as P from Fv left join Userdb on "
                       "FV_INDEXUSER=Userdb.U_INDEX") +
            AccountingWhere(period) + QStringLiteral(" order by 1"),
        AccountingArgs(period));
    std::vector<int> out;
    for (q->First(); !q->Eof(); q->Next())
        out.push_back(q->FieldByName(QStringLiteral("P"))->AsInteger());
    return out;
}

QString AccountingInvoiceIds(const TAccountingPeriod& period)
{
    return GlobalSession()
        ->GetQueryValuesAsList(
            QStringLiteral("select FV_INDEX from Fv left join Userdb on FV_INDEXUSER=Userdb.U_INDEX") +
                AccountingWhere(period) + QStringLiteral(" order by FV_INDEX"),
            AccountingArgs(period))
        .join(QLatin1Char(','));
}

bool MakeAccountingCompanyCurrent(TAccountingPeriod& period, const TOperatorCallbacks& op)
{
    if (period.Podmiot > 0) {
        SetCurrentPodmiot(period.Podmiot);
        return true;
    }
    const std::vector<int> companies = AccountingCompanies(period);
    if (companies.size() > 1) {
        QStringList names;
        for (int id : companies) {
            const QString code = GlobalSession()->GetQueryValueAsString(
                QStringLiteral("select P_SKROT from Podmioty where P_INDEX=:p1"), {id});
            names << (code.isEmpty() ? QString::number(id) : code);
        }
        op.Message(QStringLiteral("W wybranym okresie są dokumenty kilku podmiotów (%1). Wybierz podmiot, "
                                  "którego dokumenty mają trafić do pliku.")
                       .arg(names.join(QStringLiteral(", "))),
                   mtWarning, mbOK);
        return false;
    }
    SetCurrentPodmiot(companies.empty() ? 1 : companies.front());
    return true;
}

TEdiResult WriteEdiEpp(const QString& variant, const TAccountingPeriod& period, const QDateTime& now)
{
    TEdiWriter w(variant, now);
    return w.Write(period);
}

QString EdiQuoted(const QString& text)
{
    // One pass into one buffer: every field of a month's file goes through here.
    // A quote is written twice, as the format reads it; a line break (CR LF,
    // CR or LF) is one blank, so "Kowalski" and "Jan" on two lines stay two words.
    QString out(text.size() * 2 + 2, Qt::Uninitialized);
    QChar* o = out.data();
    qsizetype n = 0;
    o[n++] = QLatin1Char('"');
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('"')) {
            o[n++] = c;
            o[n++] = c;
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) ++i;
            o[n++] = QLatin1Char(' ');
        } else {
            o[n++] = c;
        }
    }
    o[n++] = QLatin1Char('"');
    out.truncate(n);
    return out;
}

QString PlainTextCell(const QString& text)
{
    QString t = text;
    for (QChar& c : t)
        if (c == QLatin1Char(';') || c == QLatin1Char('\r') || c == QLatin1Char('\n')) c = QLatin1Char(' ');
    return t;
}

QString FixedAmount(Amount4 value, int places, QChar point)
{
    const Amount4 r = value.roundedTo(places);
    qint64 raw = r.raw < 0 ? -r.raw : r.raw;
    const qint64 whole = raw / Amount4::Scale;
    QString frac = QStringLiteral("%1").arg(raw % Amount4::Scale, 4, 10, QLatin1Char('0')).left(places);
    QString text = QString::number(whole);
    if (places > 0) text += point + frac;
    if (r.raw < 0) text.prepend(QLatin1Char('-'));
    return text;
}

TField* TFieldCache::operator()(const QString& name)
{
    auto it = m_fields.constFind(name);
    if (it != m_fields.constEnd()) return it.value();
    TField* f = m_query.FieldByName(name);
    m_fields.insert(name, f);
    return f;
}
