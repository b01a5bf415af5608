/*
 * Expands "<#NAME>" tokens in a template into text read from one database record, chosen by a kind
 * ("Mac", "Skrypty", "User" or "Umowa") and an id, and builds the per-kind list of tokens with
 * descriptions that a picker shows. TExpansion opens the record once per expansion and lends its
 * columns, its subscriber index and its session to the value functions. Rules() holds the static
 * token table in groups A to D. Expand keeps only the rules allowed for the kind, then makes a
 * single pass over the template, escaping plain values for rich text while letting values already
 * marked as RTF through unchanged. TextVariableList trims and extends the kBase entries per kind,
 * and FillTextVariableTable copies that list into a temporary in-memory table of the given
 * session.
 */
#include "core/TextVariables.h"

#include "core/Amount4.h"
#include "core/Columns.h"
#include "core/DbIni.h"
#include "core/DedicatedSession.h"
#include "core/Funkcje.h"
#include "core/KwotaSlownie.h"
#include "core/ProgramHooks.h"
#include "core/Query.h"
#include "core/Session.h"
#include "platform/Rtf.h"

#include <QDate>
#include <QTime>
#include <cmath>
#include <memory>
#include <utility>

namespace {

// The line break of lists and "<#ENTER>": the rich-text paragraph word, also
// used in plain-text templates.
const QString kPar = QStringLiteral("\\par ");
// Separates the two fields of one list line, such as IP and MAC in "<#IPMACALL>": the IP, two
// spaces, then the MAC.
const QString kListSeparator = QStringLiteral("  ");

// Picks the SQL of the single record an expansion reads, with the id bound to :p1. Device kinds
// read the Mac row joined to its subscriber, infrastructure, authorization, profile and interface.
// "User" reads the subscriber joined to its contract with the latest UM_DATASTART, limited to one
// row. "Umowa" reads the contract with its subscriber. Any other kind gets nullptr, so no record
// is opened and every column reads as empty.
const char* RecordQuery(const QString& kind)
{
    if (kind == QLatin1String("Mac") || kind == QLatin1String("Skrypty"))
        return "select * from Mac left join Userdb on U_INDEX=M_INDEXUSER left join Infrastruktura on "
               "INF_INDEX=M_INDEXMIEJSCEPODLACZENIA left join Autoryzacja on AUT_INDEX=M_INDEXAUTORYZACJA "
               "left join Profil on PROFIL_INDEX=M_INDEXPROFIL left join Interface on "
               "INTERFACE_INDEX=M_INDEXINTERFACE  where M_INDEX=:p1";
    if (kind == QLatin1String("User"))
        return "select * from Userdb left join Umowy on UM_INDEXUSER=U_INDEX where U_INDEX=:p1 order by "
               "UM_DATASTART desc limit 1";
    if (kind == QLatin1String("Umowa"))
        return "select * from Umowy left join Userdb on U_INDEX=UM_INDEXUSER where UM_INDEX=:p1";
    return nullptr;
}

// "Mac" and "Skrypty" share one record query, rule group C and most of the picker list.
bool IsDeviceKind(const QString& kind)
{
    return kind == QLatin1String("Mac") || kind == QLatin1String("Skrypty");
}

// "1234,50": two decimals, decimal comma, optionally grouped in thousands.
QString MoneyText(Amount4 amount, bool grouped)
{
    // The amount is rounded to two decimals and its raw value divided by 100 gives cents. The sign
    // is kept apart, and the digits use the magnitude. For example, 123456 cents gives whole 1234
    // and remainder 56, so "1234,56", or "1 234,56" when grouped, while -5 cents gives "-0,05".
    const qint64 cents = amount.roundedTo(2).raw / 100;
    const qint64 whole = (cents < 0 ? -cents : cents) / 100;
    QString digits = QString::number(whole);
    // Inserts a space every three digits counting from the right: "1234567" gets a space at 4 and
    // then at 1, giving "1 234 567"; numbers of up to three digits are left alone.
    if (grouped)
        for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
            digits.insert(i, QLatin1Char(' '));
    // The first arg fills the sign and the digits; the second pads the cent remainder to two
    // digits with zeros, so 7 cents read ",07".
    return QStringLiteral("%1%2,%3")
        .arg(cents < 0 ? QStringLiteral("-") : QString(), digits)
        .arg((cents < 0 ? -cents : cents) % 100, 2, 10, QLatin1Char('0'));
}

// One expansion: the record and what its tokens read from it.
class TExpansion
{
public:
    // The record query runs once here, so every column token in one expansion reads the same row.
    // All later queries go through the global session held in m_s.
    TExpansion(const QString& kind, int id, bool rtf)
        : m_kind(kind), m_id(id), m_s(GlobalSession()), m_rtf(rtf)
    {
        if (const char* sql = RecordQuery(kind)) m_record = m_s->OpenQuery(QString::fromUtf8(sql), {id});
    }

    const QString& Kind() const { return m_kind; }
    TDedicatedSession* Session() const { return m_s; }

    // A column of the record as text; empty without a record or column.
    QString Col(const TDbColumn& name) const
    {
        const TField* f = field(name);
        return f ? f->AsString() : QString();
    }
    // The record's column as an integer; 0 without a record or column, which the flag tests below
    // treat as "no".
    int ColInt(const TDbColumn& name) const
    {
        const TField* f = field(name);
        return f ? f->AsInteger() : 0;
    }
    // The record's column as an amount; a default Amount4 without a record or column.
    Amount4 ColMoney(const TDbColumn& name) const
    {
        const TField* f = field(name);
        return f ? f->AsCurrency() : Amount4{};
    }

    // The subscriber the record belongs to.
    int UserIndex() const
    {
        // For "User" the id is the subscriber itself, and for "Umowa" it comes from the contract's
        // UM_INDEXUSER. Device kinds read M_INDEXUSER, and so does any other kind, which has no
        // record and therefore gets 0.
        if (m_kind == QLatin1String("User")) return m_id;
        if (m_kind == QLatin1String("Umowa")) return ColInt(col::UM_INDEXUSER);
        return ColInt(col::M_INDEXUSER);
    }

    // Rows of a query about the subscriber, one line each, separated by "\par ".
    QString List(const char* sql, const std::function<QString(const TQuery&)>& line, TArgs args = {}) const
    {
        // Without explicit arguments, the subscriber index binds to :p1. TemplateItems passes its
        // own full list instead.
        if (args.empty()) args = {UserIndex()};
        auto q = m_s->OpenQuery(QString::fromUtf8(sql), args);
        QString out;
        // Every row becomes one line. In RTF mode each line is escaped here, before the unescaped
        // "\par " is appended.
        for (q->First(); !q->Eof(); q->Next())
            out += (m_rtf ? EscapeRtfText(line(*q)) : line(*q)) + kPar;
        // Drops the trailing separator; with no rows the result stays empty.
        out.chop(kPar.size());
        // The value is marked in both modes. In RTF mode this keeps Expand from escaping the lines
        // and "\par " a second time. In plain mode the mark changes nothing, and the write
        // callback still applies.
        MarkRtf();
        return out;
    }

    // A value that is RTF already (its own "\par " breaks, its lines escaped):
    // the expansion inserts it as it is.
    void MarkRtf() const { m_valueIsRtf = true; }
    // Asked after each value, and cleared.
    bool TakeRtfMark() const { return std::exchange(m_valueIsRtf, false); }

private:
    // Null when the kind has no query or the query returned no row; otherwise the column is looked
    // up by name in the single record.
    const TField* field(const TDbColumn& name) const
    {
        if (!m_record || m_record->IsEmpty()) return nullptr;
        return m_record->FindField(name);
    }

    QString m_kind;
    int m_id;
    TDedicatedSession* m_s;
    bool m_rtf;
    // Mutable because value functions only get a const TExpansion& but must be able to mark their
    // result as RTF.
    mutable bool m_valueIsRtf = false;
    // Owned by the expansion and freed with it; stays null for kinds without a record query.
    std::unique_ptr<TQuery> m_record;
};

// Reads a column of the current row of a list query; the column must be in that query's select
// list, because the field is used without a check.
QString F(const TQuery& q, const TDbColumn& name)
{
    return q.FieldByName(name)->AsString();
}

// A program setting by key, with an empty default.
QString Setting(const char* key)
{
    return ReadIniString(0, QString::fromLatin1(key), QString());
}

// Street and house [+ "/" flat].
QString StreetHouse(const TExpansion& e, const TDbColumn& street, const TDbColumn& house,
                    const TDbColumn& flat)
{
    // A flat that is not empty is joined with a slash: street "S", house "5", flat "3" give "S
    // 5/3", while an empty flat gives "S 5".
    QString s = e.Col(street) + QLatin1Char(' ') + e.Col(house);
    if (!e.Col(flat).isEmpty()) s += QLatin1Char('/') + e.Col(flat);
    return s;
}

// Gives street, house and flat, then ", ", the postal code, a space and the town, all from the
// main U_ADR columns.
QString MainAddress(const TExpansion& e)
{
    return StreetHouse(e, col::U_ADR_ULICA, col::U_ADR_NRDOMU, col::U_ADR_NRLOKALU) + QStringLiteral(", ") +
           e.Col(col::U_ADR_KOD) + QLatin1Char(' ') + e.Col(col::U_ADR_MIEJSCOWOSC);
}

// A "select (1)" probe runs first, so a subscriber without payments yields an empty string rather
// than a read from an empty result. Otherwise the newest payment by O_DATAWPLATY is used, with the
// higher O_INDEX breaking ties. The amount column is formatted with thousands grouping; other
// columns come back as text.
QString LastPayment(const TExpansion& e, const TDbColumn& column)
{
    const QString tail =
        QStringLiteral(" from Oplaty where O_INDEXUSER=:p1 order by O_DATAWPLATY DESC, O_INDEX DESC");
    const int user = e.UserIndex();
    if (e.Session()->IsQueryEmpty(QStringLiteral("select (1)") + tail, {user})) return QString();
    auto q = e.Session()->OpenQuery(QStringLiteral("select %1").arg(column.View()) + tail, {user});
    const TField* f = q->Fields(0);
    return column == col::O_KWOTA ? MoneyText(f->AsCurrency(), true) : f->AsString();
}

// With no start the result is empty; with a start but no end the contract counts as indefinite.
// Otherwise ISO dates are parsed and the day count is divided by 30: 365 days give 12.17, so "12";
// 75 days give 2.5, so "2". An unparsable date makes QDate::daysTo return 0, so "0".
QString Months(const TExpansion& e)
{
    const QString start = e.Col(col::UM_DATASTART);
    if (start.isEmpty()) return QString();
    const QString end = e.Col(col::UM_DATAKONIEC);
    if (end.isEmpty()) return QStringLiteral("czas nieokreślony");
    const qint64 days = QDate::fromString(start, Qt::ISODate).daysTo(QDate::fromString(end, Qt::ISODate));
    // Halves go to the even number.
    return QString::number(qint64(std::nearbyint(double(days) / 30.0)));
}

// Joins town, street and house with underscores, and the flat too when there is one, then strips
// Polish letters. An installation elsewhere puts " _" after the town ("town _street_house"); the
// main address has a plain "_" ("town_street_house").
QString InstallAddressWord(const TExpansion& e)
{
    const bool other = e.ColInt(col::U_CZYINNALOKALIZACJA) == 1;
    // The installation address when elsewhere, else the main one.
    auto c = [&](const TDbColumn& lok, const TDbColumn& adr) { return e.Col(other ? lok : adr); };
    const QString town = c(col::U_LOK_MIEJSCOWOSC, col::U_ADR_MIEJSCOWOSC);
    const QString street = c(col::U_LOK_ULICA, col::U_ADR_ULICA);
    const QString house = c(col::U_LOK_NRDOMU, col::U_ADR_NRDOMU);
    const QString flat = c(col::U_LOK_NRLOKALU, col::U_ADR_NRLOKALU);
    QString s = other ? town + QStringLiteral(" _") + street + QLatin1Char('_') + house
                      : town + QLatin1Char('_') + street + QLatin1Char('_') + house;
    if (!flat.isEmpty()) s += QLatin1Char('_') + flat;
    return StripPolishLetters(s);
}

// A flag text of exactly "0" builds the address from the main columns. There the town goes before
// the street only when the post office differs from it, and the line ends with the code and the
// post office. Any other flag value, including an empty one without a record, uses the
// correspondence name and address columns.
QString CorrespondenceAddress(const TExpansion& e)
{
    if (e.Col(col::U_CZYADRESDOKORESP) == QLatin1String("0")) {
        const QString street =
            e.Col(col::U_ADR_POCZTA) == e.Col(col::U_ADR_MIEJSCOWOSC)
                ? e.Col(col::U_ADR_ULICA)
                : e.Col(col::U_ADR_MIEJSCOWOSC) + QStringLiteral(", ") + e.Col(col::U_ADR_ULICA);
        QString s = street + QLatin1Char(' ') + e.Col(col::U_ADR_NRDOMU);
        if (!e.Col(col::U_ADR_NRLOKALU).isEmpty()) s += QLatin1Char('/') + e.Col(col::U_ADR_NRLOKALU);
        return s + QStringLiteral(", ") + e.Col(col::U_ADR_KOD) + QLatin1Char(' ') + e.Col(col::U_ADR_POCZTA);
    }
    return e.Col(col::U_KOR_NAZWA) + QLatin1Char(' ') +
           StreetHouse(e, col::U_KOR_ULICA, col::U_KOR_NRDOMU, col::U_KOR_NRLOKALU) + QStringLiteral(", ") +
           e.Col(col::U_KOR_KOD) + QLatin1Char(' ') + e.Col(col::U_KOR_MIEJSCOWOSC);
}

// When U_CZYINNALOKALIZACJA is 1, gives the location name, two spaces, then that location's
// street, house, code and town; otherwise the main address.
QString InstallAddress(const TExpansion& e)
{
    if (e.ColInt(col::U_CZYINNALOKALIZACJA) != 1) return MainAddress(e);
    return e.Col(col::U_LOK_NAZWA) + QStringLiteral("  ") +
           StreetHouse(e, col::U_LOK_ULICA, col::U_LOK_NRDOMU, col::U_LOK_NRLOKALU) + QStringLiteral(", ") +
           e.Col(col::U_LOK_KOD) + QLatin1Char(' ') + e.Col(col::U_LOK_MIEJSCOWOSC);
}

// Lists the subscriber's invoice template items that are active and not one-time, ordered by name,
// start and end. The full form joins name, quantity, gross value with a currency suffix, and start
// and end dates with their labels, separated by four spaces by concat_ws. The names-only form
// gives just UFV_NAZWAUSLUGI under the same alias, so one line reader serves both.
QString TemplateItems(const TExpansion& e, bool namesOnly)
{
    const char* sql =
        namesOnly ? "select UFV_NAZWAUSLUGI as UFV_Pozycja from UserFvPozycje where UFV_CZYAKTYWNA<>0 and "
                    "UFV_CZYJEDNORAZOWA<>1 and UFV_INDEXUSER=:p1 order by UFV_NAZWAUSLUGI, UFV_DATASTART, "
                    "UFV_DATAEND"
                  : "select concat_ws('    ', UFV_NAZWAUSLUGI, UFV_ILOSC, concat(UFV_WARTOSCBRUTTO, :p0), "
                    "if(UFV_DATASTART>0, concat(:p1, UFV_DATASTART), :p2), if(UFV_DATAEND>0, concat(:p3, "
                    "UFV_DATAEND), :p4)) as UFV_Pozycja from UserFvPozycje where UFV_CZYAKTYWNA<>0 and "
                    "UFV_CZYJEDNORAZOWA<>1 and UFV_INDEXUSER=:p10 order by UFV_NAZWAUSLUGI, UFV_DATASTART, "
                    "UFV_DATAEND";
    // Six values bound for the full form's placeholders, ending with the subscriber index; the
    // names-only form binds only the subscriber.
    TArgs args = namesOnly ? TArgs{e.UserIndex()} : TArgs{QStringLiteral(" zł"),
                                                          QStringLiteral(" od  "),
                                                          QString(),
                                                          QStringLiteral(" do  "),
                                                          QString(),
                                                          e.UserIndex()};
    return e.List(
        sql, [](const TQuery& q) { return q.FieldByName(QStringLiteral("UFV_Pozycja"))->AsString(); }, args);
}

// The hook is called with the subscriber index; RuleAvailable keeps the rule out of the expansion
// while the hook is empty.
QString UnpaidList(const TExpansion& e, const std::function<QString(int)>& hook)
{
    return hook(e.UserIndex());
}

using TValue = QString (*)(const TExpansion&);

// One token: Group decides which kinds may use it, and Value computes its text from the expansion.
struct TRule
{
    char Group; // 'A' contract, 'B' subscriber lists, 'C' device, 'D' every kind
    const char* Token;
    TValue Value;
};

// Builds a rule whose value is a record column as text; the lambda captures nothing, so it
// converts to the TValue function pointer.
#define COL(token, column)                                                                                   \
    {                                                                                                        \
        token, [](const TExpansion& e) { return e.Col(column); }                                             \
    }

// The tests in the order they run at one position.
const std::vector<TRule>& Rules()
{
    // Built once on the first call and shared afterwards. Every token ends at its only '>', so at
    // most one token can match at a position, and the order only affects how many are tried.
    static const std::vector<TRule> rules = [] {
        std::vector<TRule> r;
        // Tags each pair of a list with its group; the groups are appended in the order A, B, C,
        // D.
        auto add = [&r](char group, std::initializer_list<std::pair<const char*, TValue>> list) {
            for (const auto& [token, value] : list)
                r.push_back({group, token, value});
        };
        add('A', {COL("<#UMOWA_NUMER>", col::UM_NUMERTXT),
                  COL("<#UMOWA_OPIS>", col::UM_OPIS),
                  {"<#UMOWA_OPISANEKS>",
                   [](const TExpansion& e) {
                       // The annex description appears only when UM_CZYANEKS is nonzero; otherwise
                       // the token becomes empty.
                       return e.ColInt(col::UM_CZYANEKS) != 0 ? e.Col(col::UM_ANEKSOPIS) : QString();
                   }},
                  {"<#UMOWA_ILEMIESIECY>", Months},
                  COL("<#UMOWA_DATAZAWARCIA>", col::UM_DATAZAWARCIA),
                  COL("<#UMOWA_DATAPOCZATKU>", col::UM_DATASTART),
                  {"<#UMOWA_DATAKONCA>",
                   [](const TExpansion& e) {
                       // An empty contract end is written as an indefinite term.
                       const QString end = e.Col(col::UM_DATAKONIEC);
                       return end.isEmpty() ? QStringLiteral("na czas nieokreślony") : end;
                   }},
                  COL("<#UMOWA_TYTUL>", col::UM_TYTUL),
                  COL("<#UMOWA_UWAGI>", col::UM_UWAGI)});
        add('B',
            {{"<#ZOBOWIAZANIALISTA_RTF>",
              [](const TExpansion& e) {
                  // Marked before the hook runs because the hook returns RTF, which must not be
                  // escaped; the TXT variant is not marked, so in RTF mode its text is escaped.
                  e.MarkRtf();
                  return UnpaidList(e, ProgramHooks().unpaidDocumentsRtf);
              }},
             {"<#ZOBOWIAZANIALISTA_TXT>",
              [](const TExpansion& e) { return UnpaidList(e, ProgramHooks().unpaidDocumentsText); }},
             COL("<#NIPODBIORCY>", col::U_NIP2),
             {"<#IPMACALL>",
              [](const TExpansion& e) {
                  // One line per device of the subscriber, giving the IP, two spaces and the MAC.
                  return e.List("select M_MAC, M_IP from Mac where M_INDEXUSER=:p1", [](const TQuery& q) {
                      return F(q, col::M_IP) + kListSeparator + F(q, col::M_MAC);
                  });
              }},
             {"<#MACALL>",
              [](const TExpansion& e) {
                  return e.List("select M_MAC from Mac where M_INDEXUSER=:p1",
                                [](const TQuery& q) { return F(q, col::M_MAC); });
              }},
             {"<#IPALL>",
              [](const TExpansion& e) {
                  return e.List("select M_IP from Mac where M_INDEXUSER=:p1",
                                [](const TQuery& q) { return F(q, col::M_IP); });
              }},
             {"<#IPMACALLOPER>",
              [](const TExpansion& e) {
                  // Same as "<#IPMACALL>" but only for devices whose M_CZYURZADZENIEKLIENTA is not
                  // 1.
                  return e.List(
                      "select M_MAC, M_IP from Mac where M_INDEXUSER=:p1 and M_CZYURZADZENIEKLIENTA<>1",
                      [](const TQuery& q) { return F(q, col::M_IP) + kListSeparator + F(q, col::M_MAC); });
              }},
             {"<#MACALLOPER>",
              [](const TExpansion& e) {
                  return e.List("select M_MAC from Mac where M_INDEXUSER=:p1 and M_CZYURZADZENIEKLIENTA<>1",
                                [](const TQuery& q) { return F(q, col::M_MAC); });
              }},
             {"<#IPALLOPER>",
              [](const TExpansion& e) {
                  return e.List("select M_IP from Mac where M_INDEXUSER=:p1 and M_CZYURZADZENIEKLIENTA<>1",
                                [](const TQuery& q) { return F(q, col::M_IP); });
              }},
             {"<#MACTYPALLOPER>",
              [](const TExpansion& e) {
                  // Reads the view vMac, which supplies TU_NAZWA beside the MAC; one line per
                  // device gives the MAC, two spaces and the type name.
                  return e.List(
                      "select M_MAC, TU_NAZWA from vMac where M_INDEXUSER=:p1 and M_CZYURZADZENIEKLIENTA<>1",
                      [](const TQuery& q) {
                          return F(q, col::M_MAC) + kListSeparator + F(q, col::TU_NAZWA);
                      });
              }},
             {"<#PUBIPALL>",
              [](const TExpansion& e) {
                  return e.List("select M_PUBIP from Mac where M_INDEXUSER=:p1",
                                [](const TQuery& q) { return F(q, col::M_PUBIP); });
              }},
             {"<#SZABLONALL>", [](const TExpansion& e) { return TemplateItems(e, false); }},
             {"<#SZABLONNAZWAALL>", [](const TExpansion& e) { return TemplateItems(e, true); }}});
        add('C', {COL("<#MAC_INFRA>", col::INF_MAC),
                  COL("<#IP_INFRA>", col::INF_IP),
                  COL("<#NAZWA_INFRA>", col::INF_NAZWA),
                  COL("<#PORT_INFRA>", col::INF_PORT),
                  COL("<#MAC>", col::M_MAC),
                  COL("<#IP>", col::M_IP),
                  COL("<#PORTPODLACZENIA_INFRA>", col::M_PORTPODLACZENIADOINFRA),
                  {"<#IP_PORT>",
                   [](const TExpansion& e) {
                       // A port stored as "0" is written as "80"; an empty port stays empty.
                       const QString port = e.Col(col::M_PORT);
                       return port == QLatin1String("0") ? QStringLiteral("80") : port;
                   }},
                  COL("<#ZAZNACZ>", col::U_ZAZNACZ),
                  COL("<#ZAWIESZONE>", col::M_CZYZAWIESZONE),
                  COL("<#ID_URZADZENIA>", col::M_INDEX),
                  COL("<#PUBIP>", col::M_PUBIP),
                  COL("<#PASMODOWNDZIENTXT>", col::M_PASMODOWNLOADDZIENTXT),
                  COL("<#PASMOUPDZIENTXT>", col::M_PASMOUPLOADDZIENTXT),
                  COL("<#PASMODOWNNOCTXT>", col::M_PASMODOWNLOADNOCTXT),
                  COL("<#PASMOUPNOCTXT>", col::M_PASMOUPLOADNOCTXT),
                  COL("<#PASMODOWNDZIEN>", col::M_PASMODOWNLOADDZIEN),
                  COL("<#PASMOUPDZIEN>", col::M_PASMOUPLOADDZIEN),
                  COL("<#PASMODOWNNOC>", col::M_PASMODOWNLOADNOC),
                  COL("<#PASMOUPNOC>", col::M_PASMOUPLOADNOC),
                  COL("<#ID>", col::M_INDEX),
                  COL("<#MAC_LOGIN>", col::M_LOGIN),
                  COL("<#MAC_HASLO>", col::M_HASLO),
                  COL("<#MAC_AUTORYZACJA>", col::AUT_NAZWA),
                  COL("<#MAC_PROFIL>", col::PROFIL_NAZWA),
                  COL("<#MAC_INTERFACE>", col::INTERFACE_NAZWA),
                  {"<#ADRESINSTAL_SKR>", InstallAddressWord}});
        add('D',
            {{"<#ENTER>",
              [](const TExpansion& e) {
                  // Marked so that RTF mode inserts "\par " as a paragraph break instead of
                  // escaping its backslash.
                  e.MarkRtf();
                  return kPar;
              }},
             {"<#OPERATOR>",
              [](const TExpansion& e) {
                  // The name of the operator bound from OperatorId, first name and surname joined
                  // by a space, read by a query of its own on each use.
                  return e.Session()->GetQueryValueAsString(
                      QStringLiteral(
                          "select concat_ws(' ', OP_IMIE, OP_NAZWISKO) from Operator where OP_INDEX=:p1"),
                      {OperatorId});
              }},
             {"<#OSTATNIA_WPLATA_DATA>",
              [](const TExpansion& e) { return LastPayment(e, col::O_DATAWPLATY); }},
             {"<#OSTATNIA_WPLATA_KWOTA>", [](const TExpansion& e) { return LastPayment(e, col::O_KWOTA); }},
             {"<#AKTUALNADATA>",
              [](const TExpansion&) { return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")); }},
             {"<#AKTUALNYCZAS>",
              [](const TExpansion&) { return QTime::currentTime().toString(QStringLiteral("HH:mm:ss")); }},
             {"<#SALDO>", [](const TExpansion& e) { return MoneyText(e.ColMoney(col::U_SALDO), false); }},
             {"<#SALDOZALEGLE>",
              [](const TExpansion& e) { return MoneyText(e.ColMoney(col::U_SALDOZALEGLE), false); }},
             COL("<#BLOKUJ>", col::U_BLOKUJ),
             COL("<#POWIADAMIAJ>", col::U_POWIADAMIAJ),
             {"<#NUMERRACHUNKU>",
              [](const TExpansion& e) {
                  // The subscriber's own account number when set, else the account from the
                  // U_NrKonta setting.
                  const QString own = e.Col(col::U_NRRACHUNKU1);
                  return own.isEmpty() ? Setting("U_NrKonta") : own;
              }},
             {"<#DATAKONCAUMOWY>",
              [](const TExpansion& e) {
                  // An empty end date is written as an indefinite term in capitals.
                  const QString end = e.Col(col::U_DATAKONCAUMOWY);
                  return end.isEmpty() ? QStringLiteral("CZAS NIEOKREŚLONY") : end;
              }},
             {"<#USERNAZWA>",
              [](const TExpansion& e) {
                  // Surname first, then first name.
                  return e.Col(col::U_NAZWISKO) + QLatin1Char(' ') + e.Col(col::U_IMIE);
              }},
             {"<#NRKLIENTA>",
              [](const TExpansion& e) {
                  // The number is padded with zeros to four digits: 7 becomes "0007", 42 becomes
                  // "0042", and 1234 stays. The padding is picked from the integer but put before
                  // the column's text, so without a record the result is "000".
                  const int n = e.ColInt(col::U_NRKLIENTA);
                  const char* pad = n < 10 ? "000" : n < 100 ? "00" : n < 1000 ? "0" : "";
                  return QLatin1String(pad) + e.Col(col::U_NRKLIENTA);
              }},
             {"<#ADRES>", MainAddress},
             {"<#ADRESKORESP>", CorrespondenceAddress},
             {"<#ADRESINSTAL>", InstallAddress},
             {"<#TELEFONY>",
              [](const TExpansion& e) {
                  // Both phone fields are always joined by " ; ", even when one is empty.
                  return e.Col(col::U_TEL1) + QStringLiteral(" ; ") + e.Col(col::U_TEL2);
              }},
             COL("<#NRDOWODU>", col::U_NRDOWODU),
             COL("<#PESEL>", col::U_PESEL),
             COL("<#NIP>", col::U_NIP),
             COL("<#EMAIL>", col::U_EMAIL),
             {"<#BANK>",
              [](const TExpansion& e) {
                  // The sub-account bank name is used only when the subscriber has an own account
                  // number and that setting is set; otherwise the main bank name setting is used.
                  const QString sub = Setting("U_NazwaBankuSubkonta");
                  return !e.Col(col::U_NRRACHUNKU1).isEmpty() && !sub.isEmpty() ? sub
                                                                                : Setting("U_NazwaBanku");
              }},
             COL("<#LOGIN>", col::U_LOGIN),
             COL("<#HASLO>", col::U_HASLO),
             COL("<#PASMOUPDZIENUSER>", col::U_PASMOUPLOADDZIEN),
             COL("<#PASMODOWNDZIENUSER>", col::U_PASMODOWNLOADDZIEN),
             COL("<#PASMOUPDZIENUSERTXT>", col::U_PASMOUPLOADDZIENTXT),
             COL("<#PASMODOWNDZIENUSERTXT>", col::U_PASMODOWNLOADDZIENTXT),
             {"<#ABONAMENT>",
              [](const TExpansion& e) { return MoneyText(e.ColMoney(col::U_KWOTAABONAMENTU), false); }},
             {"<#ABONAMENTSLOWNIE>",
              [](const TExpansion& e) {
                  // The subscription amount in words, rounded to two decimals first, as for
                  // "<#ABONAMENT>".
                  return AmountInWords(e.ColMoney(col::U_KWOTAABONAMENTU).roundedTo(2));
              }},
             {"<#FIRMANAZWA>",
              [](const TExpansion&) { return Setting("U_Nazwa1") + QLatin1Char(' ') + Setting("U_Nazwa2"); }},
             {"<#FIRMAADRES>",
              [](const TExpansion&) {
                  // The provider's address from settings: street and house, "/flat" when
                  // U_NrLokalu is set, then code and town.
                  QString s = Setting("U_Ulica") + QLatin1Char(' ') + Setting("U_NrDomu");
                  if (!Setting("U_NrLokalu").isEmpty()) s += QLatin1Char('/') + Setting("U_NrLokalu");
                  return s + QStringLiteral(", ") + Setting("U_KodPocztowy") + QLatin1Char(' ') +
                         Setting("U_Miejscowosc");
              }},
             {"<#FIRMAREGON>", [](const TExpansion&) { return Setting("U_REGON"); }},
             {"<#FIRMANIP>", [](const TExpansion&) { return Setting("U_NIP"); }},
             COL("<#PASMOUPNOCUSER>", col::U_PASMOUPLOADNOC),
             COL("<#PASMODOWNNOCUSER>", col::U_PASMODOWNLOADNOC),
             COL("<#PASMOUPNOCUSERTXT>", col::U_PASMOUPLOADNOCTXT),
             COL("<#PASMODOWNNOCUSERTXT>", col::U_PASMODOWNLOADNOCTXT),
             COL("<#NOTATKA>", col::U_NOTATKA),
             COL("<#NOTATKA2>", col::U_NOTATKA2),
             COL("<#ZMIENNAUZYTKOWNIKA_1>", col::U_ZMIENNATXT1),
             COL("<#ZMIENNAUZYTKOWNIKA_2>", col::U_ZMIENNATXT2),
             COL("<#ZMIENNAUZYTKOWNIKA_3>", col::U_ZMIENNATXT3),
             COL("<#ZMIENNAUZYTKOWNIKA_4>", col::U_ZMIENNATXT4),
             COL("<#ZMIENNAUZYTKOWNIKA_5>", col::U_ZMIENNATXT5),
             COL("<#ZMIENNAUZYTKOWNIKA_6>", col::U_ZMIENNATXT6),
             COL("<#ZMIENNAUZYTKOWNIKA_7>", col::U_ZMIENNATXT7)});
        return r;
    }();
    return rules;
}

#undef COL

// Groups A and B need a subscriber or contract record, group C needs a device record, and group D
// (or any other letter) applies to every kind. An unknown kind therefore keeps only D, whose
// columns read empty.
bool GroupEnabled(char group, const QString& kind)
{
    switch (group) {
    case 'A':
    case 'B':
        return kind == QLatin1String("User") || kind == QLatin1String("Umowa");
    case 'C':
        return IsDeviceKind(kind);
    default:
        return true;
    }
}

// A token whose value comes from a hook that is not set yet stays as it is.
bool RuleAvailable(const TRule& rule)
{
    // Checked on each expansion, so a hook set later takes effect at the next call; until then the
    // token stays in the text as typed.
    if (qstrcmp(rule.Token, "<#ZOBOWIAZANIALISTA_RTF>") == 0) return bool(ProgramHooks().unpaidDocumentsRtf);
    if (qstrcmp(rule.Token, "<#ZOBOWIAZANIALISTA_TXT>") == 0) return bool(ProgramHooks().unpaidDocumentsText);
    return true;
}

} // namespace

namespace {

using TValueWrite = std::function<QString(const QString& value, QStringView before)>;

// Each call opens its own record and filters the rules again. Tokens that query further, such as
// lists, payments and the operator, run their queries once per occurrence.
QString Expand(const QString& kind, int id, const QString& templateText, bool rtf,
               const TValueWrite& write = nullptr)
{
    const TExpansion e(kind, id, rtf);
    // Holds each allowed rule with its token as a QString, in Rules() order, for the matching
    // loop.
    std::vector<std::pair<const TRule*, QString>> rules;
    for (const TRule& r : Rules())
        if (GroupEnabled(r.Group, kind) && RuleAvailable(r))
            rules.emplace_back(&r, QString::fromLatin1(r.Token));

    // One pass over the template: each token becomes its value once, and a value
    // is never read for tokens. A subscriber named "<#HASLO>" is that text, not a
    // password, and a note holding its own token does not grow.
    QString text;
    text.reserve(templateText.size());
    const QStringView tpl(templateText);
    // p moves by the token's length after a match and by one character otherwise.
    for (qsizetype p = 0; p < tpl.size();) {
        bool replaced = false;
        // Rules are tried only where "<#" starts. Any other character, or an unknown token, is
        // copied one character at a time and so stays in the output literally.
        if (tpl[p] == QLatin1Char('<') && p + 1 < tpl.size() && tpl[p + 1] == QLatin1Char('#')) {
            for (const auto& [rule, token] : rules) {
                if (!tpl.mid(p).startsWith(token)) continue;
                // Value must run before TakeRtfMark: the mark is set while the value is made and
                // cleared right after, so it cannot reach the next token.
                const QString value = rule->Value(e);
                const bool valueIsRtf = e.TakeRtfMark();
                // In RTF mode unmarked values are escaped and the write callback is skipped. In
                // plain mode the callback, when present, gets the value and the template text
                // before the token (not the output so far); without it the value goes in
                // unchanged.
                text += rtf && !valueIsRtf ? EscapeRtfText(value) : write ? write(value, tpl.left(p)) : value;
                p += token.size();
                replaced = true;
                break;
            }
        }
        if (!replaced) text += tpl[p++];
    }
    return text;
}

} // namespace

// Plain-text expansion: values are inserted without escaping, and "<#ENTER>" still gives "\par ".
QString ExpandTextVariables(const QString& kind, int id, const QString& templateText)
{
    return Expand(kind, id, templateText, false);
}

// Rich-text expansion: plain values are escaped, while lists, "<#ENTER>" and the RTF unpaid list
// go in unchanged.
QString ExpandTextVariablesRtf(const QString& kind, int id, const QString& templateText)
{
    return Expand(kind, id, templateText, true);
}

// Same as the plain-text expansion.
QString ExpandTemplateVariables(const QString& kind, int id, const QString& templateText)
{
    return ExpandTextVariables(kind, id, templateText);
}

// Plain-text expansion where every value passes through write, which sees the template text before
// its token.
QString ExpandTemplateVariables(const QString& kind, int id, const QString& templateText,
                                const TValueWrite& write)
{
    return Expand(kind, id, templateText, false, write);
}

// ---------------------------------------------------------------- the picker's lists

namespace {

// One picker row: a token and its description, both UTF-8 literals.
struct TEntry
{
    const char* Token;
    const char* Description;
};

// The order is the picker's order and is relied on by TextVariableList, which removes ranges
// between named tokens. Moving an entry changes what each kind loses.
const TEntry kBase[] = {
    {"<#IPALL>", "Lista adresów IP urządzeń użytkownika"},
    {"<#MACALL>", "Lista adresów MAC urządzeń użytkownika"},
    {"<#OSTATNIA_WPLATA_KWOTA>", "Kwota ostatniej wpłaty"},
    {"<#OSTATNIA_WPLATA_DATA>", "Data ostatniej wpłaty"},
    {"<#AKTUALNADATA>", "Aktualna data"},
    {"<#AKTUALNYCZAS>", "Aktualny czas"},
    {"<#SALDO>", "Kwota salda"},
    {"<#SALDOZALEGLE>", "Kwota salda zaległego"},
    {"<#BLOKUJ>", "Obecność na liście blokowanych"},
    {"<#POWIADAMIAJ>", "Obecność na liście powiadamianych"},
    {"<#NUMERRACHUNKU>", "Rachunek bankowy"},
    {"<#DATAKONCAUMOWY>", "Data końca aktualnej umowy użytkownika"},
    {"<#USERNAZWA>", "Nazwa użytkownika"},
    {"<#NRKLIENTA>", "Numer klienta"},
    {"<#ADRES>", "Adres klienta"},
    {"<#ADRESINSTAL>", "Adres instalacji"},
    {"<#TELEFONY>", "Numery telefonów"},
    {"<#NRDOWODU>", "Numer dowodu"},
    {"<#PESEL>", "Nr PESEL"},
    {"<#NIP>", "Nr NIP"},
    {"<#EMAIL>", "Adres email"},
    {"<#BANK>", "Nazwa banku"},
    {"<#LOGIN>", "Login"},
    {"<#HASLO>", "Hasło"},
    {"<#PASMODOWNDZIENUSER>", "Pasmo download dzień usera"},
    {"<#PASMOUPDZIENUSER>", "Pasmo uploadu dzień usera"},
    {"<#PASMODOWNNOCUSER>", "Pasmo download noc usera"},
    {"<#PASMOUPNOCUSER>", "Pasmo uploadu noc usera"},
    {"<#ABONAMENT>", "Kwota abonamentu"},
    {"<#ABONAMENTSLOWNIE>", "Kwota abonamentu słownie"},
    {"<#FIRMANAZWA>", "Nazwa usługodawcy"},
    {"<#FIRMAADRES>", "Adres usługodawcy"},
    {"<#FIRMANIP>", "NIP usługodawcy"},
    {"<#FIRMAREGON>", "REGON usługodawcy"},
    {"<#NOTATKA>", "Pole Notatka"},
    {"<#NOTATKA2>", "Pole notatka2"},
    {"<#SZABLONALL>", "Lista pozycji szablonu faktury usera"},
    {"<#IPMACALL>", "Lista IP i MACów usera"},
    {"<#PUBIPALL>", "Lista publicznych adresów IP usera"},
    {"<#IPALLOPER>", "Lista adresów IP urządzeń usera których właścicielem jest operator"},
    {"<#MACALLOPER>", "Lista adresów MAC urządzeń usera których właścicielem jest operator"},
    {"<#IPMACALLOPER>", "Lista IP i MACów usera których właścicielem jest operator"},
    {"<#MACTYPALLOPER>", "Lista MACów i typów urządzeń usera których właścicielem jest operator"},
    {"<#SZABLONNAZWAALL>", "Lista nazw pozycji szablonu faktury usera"},
    {"<#OPERATOR>", "Imię i nazwisko zalogowanego operatora programu"},
    {"<#ENTER>", "Przejście do nowej linii"},
    {"<#ZOBOWIAZANIALISTA_RTF>", "Lista nierozliczonych zobowiązań użytkownika - format RTF"},
    {"<#ZOBOWIAZANIALISTA_TXT>", "Lista nierozliczonych zobowiązań użytkownika - format TXT"},
    {"<#PASMODOWNDZIENUSERTXT>", "Pasmo download dzień usera (\"literalnie\")"},
    {"<#PASMOUPDZIENUSERTXT>", "Pasmo uploadu dzień usera (\"literalnie\")"},
    {"<#PASMODOWNNOCUSERTXT>", "Pasmo download noc usera (\"literalnie\")"},
    {"<#PASMOUPNOCUSERTXT>", "Pasmo uploadu noc usera (\"literalnie\")"},
    {"<#ADRESKORESP>", "Adres korespondencyjny"},
    // The seven subscriber variables go here, described by the settings.
    {"<#NIPODBIORCY>", "Numer NIP odbiorcy umieszczany na fakturze"},
};

// Appended after the trimmed base list for "Umowa" only.
const TEntry kContract[] = {
    {"<#UMOWA_NUMER>", "Numer umowy"},
    {"<#UMOWA_OPIS>", "Opis umowy"},
    {"<#UMOWA_UWAGI>", "Uwagi do umowy"},
    {"<#UMOWA_DATAZAWARCIA>", "Data zawarcia umowy"},
    {"<#UMOWA_DATAPOCZATKU>", "Data początku umowy"},
    {"<#UMOWA_DATAKONCA>", "Data końca umowy"},
    {"<#UMOWA_TYTUL>", "Tytuł umowy"},
    {"<#UMOWA_OPISANEKS>", "Opis do której umowy odnosi się aneks"},
    {"<#UMOWA_ILEMIESIECY>", "Czas trwania umowy w miesiącach"},
};

// The last entry is skipped for "Mac" and picked by index for "Skrypty", so it must stay last.
const TEntry kDevice[] = {
    {"<#IP>", "Adres IP"},
    {"<#IP_PORT>", "Port"},
    {"<#PUBIP>", "Publiczny adres IP"},
    {"<#MAC>", "Adres MAC"},
    {"<#PASMODOWNDZIEN>", "Pasmo download dzień urządzenia"},
    {"<#PASMOUPDZIEN>", "Pasmo upload dzień urządzenia"},
    {"<#PASMODOWNNOC>", "Pasmo download noc urządzenia"},
    {"<#PASMOUPNOC>", "Pasmo upload noc urządzenia"},
    {"<#PORTPODLACZENIA_INFRA>", "Port podłączenia do urządzenia infrastruktury"},
    {"<#PORT_INFRA>", "Port powiazanego urządzenia infrastruktury"},
    {"<#IP_INFRA>", "Adres IP powiazanego urządzenia infrastruktury"},
    {"<#MAC_INFRA>", "Adres MAC powiazanego urządzenia infrastruktury"},
    {"<#NAZWA_INFRA>", "Nazwa powiazanego urządzenia infrastruktury"},
    {"<#ID>", "Unikatowy numer ID urządzenia klienta"},
    {"<#MAC_LOGIN>", "Login urządzenia"},
    {"<#MAC_HASLO>", "Hasło urządzenia"},
    {"<#MAC_AUTORYZACJA>", "Rodzaj autoryzacji urządzenia"},
    {"<#PASMODOWNDZIENTXT>", "Pasmo download dzień urządzenia (\"literalnie\")"},
    {"<#PASMOUPDZIENTXT>", "Pasmo upload dzień urządzenia (\"literalnie\")"},
    {"<#PASMODOWNNOCTXT>", "Pasmo download noc urządzenia (\"literalnie\")"},
    {"<#PASMOUPNOCTXT>", "Pasmo upload noc urządzenia (\"literalnie\")"},
    {"<#MAC_INTERFACE>", "Interface przypisany do urządzenia"},
    {"<#MAC_PROFIL>", "Profil przypisany do urządzenia"},
    {"<#ZAZNACZ>", "Status zaznaczenia użytkownika"},
    {"<#ZAWIESZONE>", "Status zawieszenia urządzenia"},
    {"<#BLOKUJTXT>", "Obecność na liście blokowanych = \"blokowani\""},
    {"<#ADRESINSTAL_SKR>", "Adres instalacji jako ciąg znaków z podkreślnikami"},
    {"<#IDTXT>", "Unikatowe ID \"opisowe\" urządzenia klienta"},
};

// Converts both UTF-8 literals into a list row.
void Append(std::vector<TTextVariable>& list, const TEntry& e)
{
    list.push_back({QString::fromUtf8(e.Token), QString::fromUtf8(e.Description)});
}

// Inserts the seven subscriber variables just before "<#NIPODBIORCY>", each described by its
// ZmiennaTxtOpisN setting or by a numbered default.
std::vector<TTextVariable> BaseList()
{
    std::vector<TTextVariable> list;
    for (const TEntry& e : kBase) {
        if (qstrcmp(e.Token, "<#NIPODBIORCY>") == 0)
            for (int i = 1; i <= 7; ++i)
                list.push_back({QStringLiteral("<#ZMIENNAUZYTKOWNIKA_%1>").arg(i),
                                ReadIniString(0, QStringLiteral("ZmiennaTxtOpis%1").arg(i),
                                              QStringLiteral("Opis zmiennej %1").arg(i))});
        Append(list, e);
    }
    return list;
}

// Removes the entries from first to last (both included, in list order).
void RemoveRange(std::vector<TTextVariable>& list, const char* first, const char* last)
{
    auto at = [&list](const char* token) {
        return std::find_if(list.begin(), list.end(),
                            [token](const TTextVariable& v) { return v.Token == QLatin1String(token); });
    };
    const auto from = at(first);
    const auto to = at(last);
    if (from != list.end() && to != list.end() && from <= to) list.erase(from, to + 1);
}

} // namespace

// "User" and any unlisted kind get the whole base list. "Umowa" loses the nine entries from the
// last payment amount through the account number and gains the contract entries. Device kinds lose
// the 26 entries from the last payment amount through "<#PASMOUPNOCUSER>", plus the amount in
// words, and gain every device entry except the last. "Skrypty" further drops "<#IPALL>",
// "<#MACALL>", "<#ENTER>" and the eight entries from "<#SZABLONALL>" to "<#SZABLONNAZWAALL>", then
// appends the last device entry.
std::vector<TTextVariable> TextVariableList(const QString& kind)
{
    std::vector<TTextVariable> list = BaseList();
    if (kind == QLatin1String("Umowa")) {
        RemoveRange(list, "<#OSTATNIA_WPLATA_KWOTA>", "<#NUMERRACHUNKU>");
        for (const TEntry& e : kContract)
            Append(list, e);
    } else if (IsDeviceKind(kind)) {
        RemoveRange(list, "<#OSTATNIA_WPLATA_KWOTA>", "<#PASMOUPNOCUSER>");
        RemoveRange(list, "<#ABONAMENTSLOWNIE>", "<#ABONAMENTSLOWNIE>");
        for (const TEntry& e : kDevice)
            if (qstrcmp(e.Token, "<#IDTXT>") != 0) Append(list, e);
        if (kind == QLatin1String("Skrypty")) {
            for (const char* t : {"<#IPALL>", "<#MACALL>", "<#ENTER>"})
                RemoveRange(list, t, t);
            RemoveRange(list, "<#SZABLONALL>", "<#SZABLONNAZWAALL>");
            Append(list, kDevice[std::size(kDevice) - 1]);
        }
    }
    return list;
}

// The table is temporary, so each connection has its own copy, and it is created only once per
// connection. Truncating it first makes a repeated call replace the rows instead of adding to
// them.
void FillTextVariableTable(TDedicatedSession* session, const QString& kind)
{
    session->ExecQuery(
        QStringLiteral("CREATE TEMPORARY TABLE IF NOT EXISTS `Zmienne`(`Z_INDEX` INT NOT NULL AUTO_INCREMENT "
                       ",`Z_NAZWA` VARCHAR(100) NOT NULL ,`Z_OPIS` VARCHAR(255) NOT NULL, PRIMARY KEY "
                       "(Z_INDEX)) ENGINE = MEMORY COLLATE utf8_polish_ci"));
    session->ExecQuery(QStringLiteral("TRUNCATE TABLE `Zmienne`"));
    QStringList rows;
    TArgs args;
    for (const TTextVariable& v : TextVariableList(kind)) {
        // Each row takes the next two numbered placeholders: the first row binds ":p1, :p2", the
        // second ":p3, :p4", in the order the token and description are pushed.
        if (v.Token.isEmpty()) continue;
        // Descriptions come from settings the operator types: bound, never spliced.
        rows << QStringLiteral("(:p%1, :p%2)").arg(args.size() + 1).arg(args.size() + 2);
        args.push_back(v.Token);
        args.push_back(v.Description);
    }
    // With no rows the table is left empty after the truncation, with no insert; otherwise all
    // rows go into one statement.
    if (rows.isEmpty()) return;
    session->ExecQuery(QStringLiteral("insert into Zmienne (Z_NAZWA, Z_OPIS) values ") +
                           rows.join(QStringLiteral(", ")),
                       args);
}
