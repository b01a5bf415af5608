/*
 * Builds the records of each SIIS section as pairs of a section code and its list of fields. Each
 * BuildSection function runs an existence test and a row loop, most of them through siisSection,
 * which also writes the start and count lines. The queries go to GlobalSession and read either the
 * stored tables Wezly, GrupyInterfejsow and Infrastruktura or the temporary sets vSiisWezly,
 * vSiisUslugi and vSiis, which must already exist for that session. A record that names a node is
 * checked against TSiisReported and, when the node is not reported, is skipped with a log line.
 * TSiisLookups caches the single-value node lookups within one builder, and the field helpers turn
 * stored text into the file's values.
 */
#include "registers/SiisSekcje.h"

#include "core/TaxIdText.h"

#include "core/Columns.h"
#include "core/DedicatedSession.h"
#include "core/Funkcje.h"
#include "core/NetworkHelpers.h"
#include "core/Query.h"
#include "registers/SiisDane.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

// These texts are compared with stored values (W_POL_WLASNOSC in LK and P), so they must match the
// stored text character for character.
const QString kSiisOwn = QStringLiteral("Własna");
const QString kSiisFibre = QStringLiteral("światłowodowe");
const QString kSiisLicensedRadio =
    QStringLiteral("radiowe na częstotliwości wymagającej uzyskanie pozwolenia radiowego");
// siisCableOwnership swaps this value for the cable-joint text below when it fills the ownership
// fields of an LK record.
const QString kSiisSharedNode = QStringLiteral("Węzeł współdzielony z innym podmiotem");
const QString kSiisCableJoint = QStringLiteral("Element infrastruktury zapewniający łączenie kabli");
// In WW, a node with this ownership gets no foreign-entity reference.
const QString kSiisOwnNode = QStringLiteral("Węzeł własny");
const QString kSiisTak = QStringLiteral("Tak");
const QString kSiisNie = QStringLiteral("Nie");

void siisProgress(const TSiisOptions& o, const QString& text)
{
    // The callback is optional: an empty std::function means no progress output.
    if (o.Progress) o.Progress(text);
}

QString siisCountLine(const QString& code, size_t n)
{
    return code + QStringLiteral(" Wygenerowanych wpisów: ") + QString::number(n);
}

QString siisNoDataLine(const QString& code)
{
    return code + QStringLiteral(" Wygenerowanych wpisów: 0 -> brak pasujących danych w bazie");
}

// The common frame of a builder: its start line, the existence test, the
// records and the count (written also when the section fails, before the
// error goes on to the run).
TSiisRecords siisSection(const TSiisOptions& o, const QString& code, const QString& existsSql,
                         const TArgs& args, const std::function<void(TSiisRecords&)>& body)
{
    siisProgress(o, QStringLiteral("Start sekcji ") + code);
    // The existence test runs before the body. When it finds no row, the section writes the
    // no-data line and returns no records without running its main query.
    if (GlobalSession()->IsQueryEmpty(existsSql, args)) {
        siisProgress(o, siisNoDataLine(code));
        return {};
    }
    TSiisRecords out;
    // The records built before a failure are counted in the log, and then the exception goes on to
    // the run, so a broken section still says how far it got.
    try {
        body(out);
    } catch (...) {
        siisProgress(o, siisCountLine(code, out.size()));
        throw;
    }
    siisProgress(o, siisCountLine(code, out.size()));
    return out;
}

// Every row of the statement, in its order.
void siisEachRow(const QString& sql, const TArgs& args, const std::function<void(TQuery&)>& row)
{
    // The query object is freed when this function returns, and also when the row callback throws.
    std::unique_ptr<TQuery> q = GlobalSession()->OpenQuery(sql, args);
    for (q->First(); !q->Eof(); q->Next())
        row(*q);
}

// Single-row lookups of the nodes' table, each asked once per builder.
class TSiisLookups
{
public:
    QString Identifier(int wIndex)
    {
        // Each function below runs its statement once per key and returns the cached text on later
        // calls. The cache lives only as long as the builder's TSiisLookups.
        return cached(m_ids, wIndex, QStringLiteral("select W_IDENTYFIKATOR from Wezly where W_INDEX=:p1"));
    }
    // A reference to another row: its identifier as that row's own record writes it.
    QString ReferenceId(int wIndex) { return SiisId(Identifier(wIndex)); }
    // The identifier of the foreign entity of node wIndex, as its PO record writes it.
    QString ForeignEntityOf(int wIndex)
    {
        // The inner select resolves the node's W_INDEXPODMIOTUOBCEGO, and the outer one takes that
        // entity's identifier. SiisId is applied after the cache, so the cache holds the raw text.
        return SiisId(cached(m_foreign, wIndex,
                             QStringLiteral("select W_IDENTYFIKATOR from Wezly where W_INDEX=(select "
                                            "W_INDEXPODMIOTUOBCEGO from Wezly where W_INDEX=:p1 limit 1)")));
    }
    QString Ownership(int wIndex)
    {
        return cached(m_ownership, wIndex,
                      QStringLiteral("select W_WLASNOSCSTRUKTURY from Wezly where W_INDEX=:p1"));
    }
    QString NodeType(int wIndex)
    {
        return cached(m_types, wIndex, QStringLiteral("select W_TYPREKORDU from Wezly where W_INDEX=:p1"));
    }
    QString FirstGroupId(int wIndex)
    {
        // The first group is the one with the lowest GIF_INDEX, the same rule vSiisWezly uses for
        // its join.
        return cached(
            m_group, wIndex,
            QStringLiteral("select GIF_IDENTYFIKATOR from GrupyInterfejsow where GIF_INDEXWEZLA=:p1 "
                           "order by GIF_INDEX limit 1"));
    }
    QString FirstGroupCapacity(int wIndex)
    {
        // The server adds GIF_MAXUP and GIF_MAXDOWN, and the sum arrives as text.
        return cached(m_capacity, wIndex,
                      QStringLiteral("select GIF_MAXUP+GIF_MAXDOWN from GrupyInterfejsow where "
                                     "GIF_INDEXWEZLA=:p1 order by GIF_INDEX limit 1"));
    }

private:
    static QString cached(QHash<int, QString>& cache, int key, const QString& sql)
    {
        auto it = cache.find(key);
        // A key's result is stored even when it is an empty string, so a missing row is not asked
        // for again.
        if (it == cache.end()) it = cache.insert(key, GlobalSession()->GetQueryValueAsString(sql, {key}));
        return *it;
    }
    // One map per lookup, because the same node index stands for a different statement in each.
    QHash<int, QString> m_ids, m_foreign, m_ownership, m_types, m_group, m_capacity;
};

// The nodes the file reports (WW and WO records): a record that names
// another node names one of them, or it is left out and named in the log.
class TSiisReported
{
public:
    // The set is read from vSiisWezly once, when the builder constructs it, even when the section
    // later finds no data.
    TSiisReported() : m_nodes(SiisReportedNodes(GlobalSession())) {}
    bool Node(int wIndex) const { return m_nodes.contains(wIndex); }
    // Both ends of a link are nodes of the file; else the log says which is not, and why.
    bool Link(const TSiisOptions& o, const QString& code, int node, const QString& nodeId, int parent,
              const QString& parentId) const
    {
        using TEnd = std::pair<int, QString>;
        // The node end is tested first, then the parent. Only the first end that fails is logged,
        // so a link with two bad ends gives one line. The quoted id in the message is the failing
        // end's identifier.
        for (const auto& [end, id] : {TEnd(node, nodeId), TEnd(parent, parentId)})
            if (!Node(end)) {
                siisProgress(
                    o, QStringLiteral("%1: pominięto połączenie \"%2\" - \"%3\": \"%4\" – %5")
                           .arg(code, nodeId, parentId, id, SiisUnreportedReason(GlobalSession(), end)));
                return false;
            }
        return true;
    }

private:
    QSet<int> m_nodes;
};

QString siisText(TQuery& q, const QString& field)
{
    return q.FieldByName(field)->AsString();
}

int siisInt(TQuery& q, const QString& field)
{
    return q.FieldByName(field)->AsInteger();
}

QString siisYesNoField(TQuery& q, const TDbColumn& field)
{
    // Only the stored value 1 gives "Tak"; 0, 2 or any other value gives "Nie".
    return SiisYesNo(siisInt(q, field));
}

// The cable ownership as the link records name it.
QString siisCableOwnership(const QString& ownership)
{
    return ownership == kSiisSharedNode ? kSiisCableJoint : ownership;
}

bool siisNumber(const QString& text, double* value)
{
    bool ok = false;
    *value = DecimalCommaToPoint(text.trimmed()).toDouble(&ok);
    return ok && std::isfinite(*value);
}

// The address block of the node records: voivodeship .. postcode.
QStringList siisNodeAddress(TQuery& q, bool withFallback)
{
    // W_TER_SYM_UL serves twice: SiisStreet uses it to choose the street, and its first five
    // characters fill the last field.
    const QString symUl = siisText(q, col::W_TER_SYM_UL);
    // WW and WO pass true, so a street missing from TERYT falls back to the typed W_ADR_ULICA. The
    // ZS node rows pass false and take the derived W_TER_Ulica as it is.
    return {siisText(q, "W_TER_Wojewodztwo"),
            siisText(q, "W_TER_Powiat"),
            siisText(q, "W_TER_Gmina"),
            siisText(q, col::W_TER_JST).left(7),
            siisText(q, "W_TER_Miejscowosc"),
            siisText(q, col::W_TER_SYM),
            withFallback ? SiisStreet(siisText(q, "W_TER_Ulica"), symUl, siisText(q, col::W_ADR_ULICA))
                         : siisText(q, "W_TER_Ulica"),
            symUl.left(5)};
}

// The entity address of DP and PO: commune code .. postcode.
QStringList siisEntityAddress(TQuery& q)
{
    const QString symUl = siisText(q, col::W_TER_SYM_UL);
    // The street name here is W_TER_SYM_UL from its ninth character on, untrimmed, unlike
    // SiisTerytStreet, which trims blanks.
    return {siisText(q, col::W_TER_JST).left(7),
            siisText(q, col::W_ADR_MIEJSCOWOSC),
            siisText(q, col::W_TER_SYM),
            SiisStreet(symUl.mid(8), symUl, siisText(q, col::W_ADR_ULICA)),
            symUl.left(5),
            siisText(q, col::W_ADR_NRDOMU),
            siisText(q, col::W_ADR_KOD)};
}

// The stored Wezly table has every row of a kind. The derived vSiisWezly holds only the nodes that
// passed its filter: W_TER_SYM_UL longer than 4 characters and a non-empty W_TYPREKORDU.
const QString kSiisNodesOfType =
    QStringLiteral("select * from Wezly where W_TYPREKORDU=:p1 order by W_INDEX");
const QString kSiisDerivedNodesOfType =
    QStringLiteral("select * from vSiisWezly where W_TYPREKORDU=:p1 order by W_INDEX");

} // namespace

QString TSiisOptions::VoipFlag() const
{
    return Voip ? kSiisTak : kSiisNie;
}

QString TSiisOptions::IptvFlag() const
{
    return Iptv ? kSiisTak : kSiisNie;
}

// ---------------------------------------------------------------- field rules

QString SiisYesNo(int value)
{
    return value == 1 ? kSiisTak : kSiisNie;
}

QString SiisId(const QString& identifier)
{
    // Blanks become underscores so that an identifier is written the same wherever it appears:
    // "Wezel 1" gives "Wezel_1".
    return ReplaceAll(identifier, QStringLiteral(" "), QStringLiteral("_"));
}

QString SiisLinkId(const QString& first, const QString& separator, const QString& second)
{
    // The parts are joined, spaces are replaced, and the result is cut to 100 characters: "A 1",
    // "#+PS+#" and "B" give "A_1#+PS+#B".
    return SiisId(first + separator + second).left(100);
}

QString SiisBandText(const QString& band, const QString& fallback)
{
    double v = 0;
    if (!siisNumber(band, &v)) return fallback;
    return QString::number(v, 'f', 5);
}

QString SiisCapacity(const QString& stored)
{
    // Only the leading digits count: "1000 Mb/s 20" gives "1000". A text that does not start with
    // digits, after optional white space, gives an empty string.
    static const QRegularExpression leading(QStringLiteral("^\\s*(\\d+)"));
    const QRegularExpressionMatch m = leading.match(stored);
    return m.hasMatch() ? m.captured(1) : QString();
}

QString ReportTaxId(const QString& nip, bool abroad, const QString& whose)
{
    const TTaxId id = ReadTaxId(nip);
    QString fault = id.Reason;
    // A reason from ReadTaxId always fails. Otherwise a number that is neither a Polish NIP nor
    // NoId fails unless the entity is marked as abroad.
    if (fault.isEmpty() && !abroad && id.kind != TTaxId::Nip && id.kind != TTaxId::NoId)
        fault = QStringLiteral("„%1” nie jest polskim numerem NIP, a podmiot nie jest zaznaczony jako "
                               "zagraniczny")
                    .arg(nip.trimmed());
    // The throw goes through siisSection, so the file is not written and the message names the
    // entity and what is wrong with its number.
    if (!fault.isEmpty())
        throw std::runtime_error(
            QStringLiteral("%1: NIP %2. Popraw go w danych podmiotu; plik nie został zapisany.")
                .arg(whose, fault)
                .toStdString());
    return id.Written();
}

QString SiisCableKm(const QString& metres)
{
    double v = 0;
    // Unparsable metres give "1.0".
    if (!siisNumber(metres, &v)) return QStringLiteral("1.0");
    const QString km = QString::number(v / 1000.0, 'f', 1);
    // A length that rounds to zero kilometres is written as "0.1": 40 m gives 0.04 and "0.0", and
    // so "0.1", while 1260 m gives "1.3".
    return km == QLatin1String("0.0") ? QStringLiteral("0.1") : km;
}

QString SiisCapacityAfterReserve(const QString& capacity, int reservedPercent)
{
    double v = 0;
    // Unparsable capacity gives "0". Otherwise the reserve is taken off and the result rounded:
    // 1000 with 20 gives 800, and 155 with 15 gives 131.75 and so 132.
    if (!siisNumber(capacity, &v)) return QStringLiteral("0");
    return QString::number(std::llround(v * (1.0 - reservedPercent / 100.0)));
}

QStringList SiisServiceFields(const QString& group, const QString& building, const QList<int>& classCounts,
                              int total, const TSiisOptions& o)
{
    // Ten leading fields: the group, the building, fixed "Tak"/"Nie" flags with the VoIP and IPTV
    // options in their places, an empty field and "0".
    QStringList f = {group,    building, kSiisNie,     o.VoipFlag(), kSiisNie,
                     kSiisTak, kSiisNie, o.IptvFlag(), QString(),    QStringLiteral("0")};
    // Twenty class counts follow, with an extra "0" inserted before the eleventh. Counts missing
    // from classCounts are written as 0, and two empty fields close the record, for 33 fields in
    // all.
    for (int i = 0; i < 20; ++i) {
        if (i == 10) f << QStringLiteral("0");
        const int n = i < classCounts.size() ? classCounts[i] : 0;
        // When total is 0, the fourth count is written as "1" instead of the count.
        f << (i == 3 && total == 0 ? QStringLiteral("1") : QString::number(n));
    }
    f << QString() << QString();
    return f;
}

namespace {

// TRIM of the server: blanks only, not other white space.
QString siisTrimBlanks(QStringView text)
{
    // Only U+0020 is stripped, so a tab or a line break at the edge stays, as the server's TRIM
    // leaves it.
    qsizetype from = 0, to = text.size();
    while (from < to && text[from] == QLatin1Char(' '))
        ++from;
    while (to > from && text[to - 1] == QLatin1Char(' '))
        --to;
    return text.mid(from, to - from).toString();
}

} // namespace

// The columns are utf8mb3, every character one UTF-16 unit: the positions
// count as the server's do.
TSiisTerytNames SiisTerytNames(const QString& jst)
{
    // SQL substring(x, 21) is 1-based, so 20 characters are skipped here; the clamp gives an empty
    // view for a shorter line.
    QStringView line = QStringView(jst).mid(std::min<qsizetype>(20, jst.size()));
    const qsizetype bar = line.indexOf(QLatin1Char('|'));
    // As with substring_index(..., '|', 1), the text ends at the first bar, and a line without one
    // is kept whole.
    if (bar >= 0) line = line.left(bar);
    QStringView items[4];
    int n = 0;
    // At most four comma-separated items are taken, and n counts how many were found. Item k ends
    // at the k-th comma, so text after a fourth comma is ignored, as in the SQL.
    for (qsizetype from = 0; n < 4;) {
        const qsizetype comma = line.indexOf(QLatin1Char(','), from);
        items[n++] = line.mid(from, comma < 0 ? line.size() - from : comma - from);
        if (comma < 0) break;
        from = comma + 1;
    }
    TSiisTerytNames names;
    names.Locality = siisTrimBlanks(items[0]);
    // A missing item stays empty, as the SQL's '' does: "Miasto, Woj, Pow" gives n = 3 and an
    // empty Commune.
    if (n > 1) names.Voivodeship = siisTrimBlanks(items[1]);
    if (n > 2) names.County = siisTrimBlanks(items[2]);
    if (n > 3) names.Commune = siisTrimBlanks(items[3]);
    return names;
}

QString SiisTerytStreet(const QString& symUl)
{
    // SQL substring(x, 9) skips 8 characters, so the street name starts at index 8.
    return siisTrimBlanks(QStringView(symUl).mid(std::min<qsizetype>(8, symUl.size())));
}

QString SiisHouseNumber(const QString& number)
{
    const bool hasDigit = std::any_of(number.begin(), number.end(), [](QChar c) { return c.isDigit(); });
    // An empty number, "0" or a number with no digit at all becomes "1": "bn" gives "1", and "12a"
    // stays.
    if (number.isEmpty() || number == QLatin1String("0") || !hasDigit) return QStringLiteral("1");
    return number;
}

QString SiisStreet(const QString& streetName, const QString& symUl, const QString& typedStreet)
{
    // A TERYT street name wins. Without one, a symbol starting "99999" gives "BRAK ULICY", and
    // anything else gives the typed street.
    if (!streetName.isEmpty()) return streetName;
    return symUl.left(5) == QLatin1String("99999") ? QStringLiteral("BRAK ULICY") : typedStreet;
}

// ---------------------------------------------------------------- sections

TSiisRecords BuildSectionDP(const TSiisOptions& o)
{
    const QString code = QStringLiteral("DP");
    return siisSection(
        o, code, QStringLiteral("select (1) from Wezly where W_TYPREKORDU=:p1"), {code},
        [&](TSiisRecords& out) {
            // The existence test accepts any DP row, but only the one with the lowest W_INDEX
            // becomes the record.
            siisEachRow(QStringLiteral("select * from Wezly where W_TYPREKORDU=:p1 order by "
                                       "W_INDEX limit 1"),
                        {code}, [&](TQuery& q) {
                            QStringList f = {siisText(q, col::W_EX_NAZWAPODMIOTU),
                                             ReportTaxId(siisText(q, col::W_EX_NIP), false,
                                                         QStringLiteral("DP: podmiot „%1”")
                                                             .arg(siisText(q, col::W_EX_NAZWAPODMIOTU))),
                                             siisText(q, col::W_EX_REGON),
                                             siisText(q, col::W_EX_RPT),
                                             QString(),
                                             siisText(q, col::W_EX_KRS),
                                             siisText(q, col::W_EX_WOJEWODZTWO),
                                             siisText(q, col::W_EX_POWIAT),
                                             siisText(q, col::W_EX_GMINA)};
                            // siisEntityAddress adds seven fields, from the commune code to the
                            // postcode.
                            f << siisEntityAddress(q);
                            f << QString() << siisText(q, col::W_EX_EMAIL);
                            // Six fixed "Tak" fields.
                            for (int i = 0; i < 6; ++i)
                                f << kSiisTak;
                            f << siisText(q, col::W_EX_KONTAKTIMIE) << siisText(q, col::W_EX_KONTAKTNAZWISKO)
                              << siisText(q, col::W_EX_TELEFON) << QString() << siisText(q, col::W_EX_EMAIL);
                            out.push_back({code, f});
                        });
        });
}

TSiisRecords BuildSectionPO(const TSiisOptions& o)
{
    const QString code = QStringLiteral("PO");
    return siisSection(
        o, code, QStringLiteral("select (1) from Wezly where W_TYPREKORDU=:p1"), {code},
        [&](TSiisRecords& out) {
            // Every PO row of the stored table becomes a record.
            siisEachRow(kSiisNodesOfType, {code}, [&](TQuery& q) {
                QStringList f = {
                    SiisId(siisText(q, col::W_IDENTYFIKATOR)),
                    siisText(q, col::W_EX_NAZWAPODMIOTU),
                    ReportTaxId(
                        siisText(q, col::W_EX_NIP), siisInt(q, col::W_EX_CZYPOZAPL) != 0,
                        QStringLiteral("PO: podmiot obcy „%1”").arg(siisText(q, col::W_IDENTYFIKATOR))),
                    siisText(q, col::W_EX_REGON),
                    siisText(q, col::W_EX_RPT),
                    siisText(q, col::W_EX_WOJEWODZTWO),
                    siisText(q, col::W_EX_POWIAT),
                    siisText(q, col::W_EX_GMINA)};
                f << siisEntityAddress(q) << QString();
                out.push_back({code, f});
            });
        });
}

TSiisRecords BuildSectionWW(const TSiisOptions& o)
{
    const QString code = QStringLiteral("WW");
    TSiisLookups look;
    return siisSection(o, code, QStringLiteral("select (1) from vSiisWezly where W_TYPREKORDU=:p1"), {code},
                       [&](TSiisRecords& out) {
                           // Reads vSiisWezly, so only WW rows that passed the set's filter are
                           // written.
                           siisEachRow(kSiisDerivedNodesOfType, {code}, [&](TQuery& q) {
                               const QString ownership = siisText(q, col::W_WLASNOSCSTRUKTURY);
                               const int foreign = siisInt(q, col::W_INDEXPODMIOTUOBCEGO);
                               // The third field stays empty for a node of own ownership or one
                               // with no foreign entity index; otherwise it names the foreign
                               // entity as its own record writes it.
                               QStringList f = {SiisId(siisText(q, col::W_IDENTYFIKATOR)), ownership,
                                                ownership == kSiisOwnNode || foreign <= 0
                                                    ? QString()
                                                    : look.ReferenceId(foreign),
                                                QString()};
                               f << siisNodeAddress(q, true);
                               f << siisText(q, col::W_ADR_NRDOMU) << siisText(q, col::W_ADR_KOD) << QString()
                                 << QString() << siisText(q, col::W_TYPOBIEKTU)
                                 << siisYesNoField(q, col::W_CZYMOZLIWOSCUDOSTPOW)
                                 << siisYesNoField(q, col::W_CZYMOZLIWOSINSTANTEN)
                                 << siisYesNoField(q, col::W_CZYWSPOLFINANUE) << QString() << QString();
                               out.push_back({code, f});
                           });
                       });
}

TSiisRecords BuildSectionWO(const TSiisOptions& o)
{
    const QString code = QStringLiteral("WO");
    TSiisLookups look;
    return siisSection(o, code, QStringLiteral("select (1) from vSiisWezly where W_TYPREKORDU=:p1"), {code},
                       [&](TSiisRecords& out) {
                           siisEachRow(kSiisDerivedNodesOfType, {code}, [&](TQuery& q) {
                               const int foreign = siisInt(q, col::W_INDEXPODMIOTUOBCEGO);
                               // WO uses W_PODSTAWAKORZYSTANIA where WW uses the ownership, and it
                               // fills the reference whenever a foreign entity index is set.
                               QStringList f = {SiisId(siisText(q, col::W_IDENTYFIKATOR)),
                                                siisText(q, col::W_PODSTAWAKORZYSTANIA),
                                                foreign > 0 ? look.ReferenceId(foreign) : QString()};
                               f << siisNodeAddress(q, true);
                               f << siisText(q, col::W_ADR_NRDOMU) << siisText(q, col::W_ADR_KOD) << QString()
                                 << QString() << siisText(q, col::W_TYPOBIEKTU) << QString();
                               out.push_back({code, f});
                           });
                       });
}

TSiisRecords BuildSectionI(const TSiisOptions& o)
{
    const QString code = QStringLiteral("I");
    // Interface groups of every node that is not WO. The left join keeps a group whose node row is
    // missing, with null W_ columns, and the Node check below then skips it.
    const QString from = QStringLiteral(
        " from GrupyInterfejsow left join Wezly on W_INDEX=GIF_INDEXWEZLA where GIF_INDEXWEZLA not in "
        "(select W_INDEX from Wezly where W_TYPREKORDU=:p1)");
    const TArgs args = {QStringLiteral("WO")};
    const TSiisReported reported;
    return siisSection(o, code, QStringLiteral("select (1)") + from, args, [&](TSiisRecords& out) {
        siisEachRow(
            QStringLiteral("select *") + from + QStringLiteral(" order by GIF_INDEX"), args, [&](TQuery& q) {
                // An interface belongs to a node of the file.
                const int node = siisInt(q, col::GIF_INDEXWEZLA);
                // The group's node must be in the reported set; otherwise the interface is left
                // out and the log names the node's reason.
                if (!reported.Node(node)) {
                    siisProgress(o, QStringLiteral("I: pominięto interfejs \"%1\" węzła \"%2\": %3")
                                        .arg(siisText(q, col::GIF_IDENTYFIKATOR),
                                             siisText(q, col::W_IDENTYFIKATOR),
                                             SiisUnreportedReason(GlobalSession(), node)));
                    return;
                }
                const QString medium = siisText(q, col::GIF_MEDIUM);
                out.push_back(
                    {code,
                     {SiisId(siisText(q, col::GIF_IDENTYFIKATOR)), SiisId(siisText(q, col::W_IDENTYFIKATOR)),
                      siisYesNoField(q, col::GIF_CZYSZKIELETOWA),
                      siisYesNoField(q, col::GIF_CZYDYSTRYBUCYJNA), siisYesNoField(q, col::GIF_CZYDOSTEPOWA),
                      medium,
                      medium == QLatin1String("radiowe")
                          ? SiisBandText(siisText(q, col::GIF_PASMO), QString())
                          : QString(),
                      siisText(q, col::GIF_TECHNOLOGIA), siisText(q, col::GIF_MAXDOWN),
                      siisText(q, col::GIF_MAXUP), siisText(q, col::GIF_LICZBAINTER),
                      siisText(q, col::GIF_LICZBAINTERWYKORZYSTANYCH),
                      siisText(q, col::GIF_LICZBAINTERWOLNYCH),
                      siisYesNoField(q, col::GIF_CZYMOZLIWOSCUDOSTINT), QString(), QString()}});
            });
    });
}

TSiisRecords BuildSectionZ(const TSiisOptions& o)
{
    const QString code = QStringLiteral("Z");
    // Radio stations with a positive sector width that are not marked suspended
    // (INF_CZYZAWIESZONE<>1).
    const QString from = QStringLiteral(
        " from Infrastruktura left join Wezly on W_INDEX=INF_INDEXWEZLA left join GrupyInterfejsow on "
        "GIF_INDEX=INF_INDEXGRINTERFEJSOW where GIF_MEDIUM=:p1 and INF_SZERKATOWA>0  and "
        "INF_CZYZAWIESZONE<>1");
    const TArgs args = {QStringLiteral("radiowe")};
    TSiisLookups look;
    const TSiisReported reported;
    return siisSection(o, code, QStringLiteral("select (1)") + from, args, [&](TSiisRecords& out) {
        siisEachRow(
            QStringLiteral("select *") + from + QStringLiteral(" order by INF_INDEX"), args, [&](TQuery& q) {
                // The station's node and its interface's node are nodes of the
                // file, the latter one whose interfaces section I reports.
                for (const int node : {siisInt(q, col::INF_INDEXWEZLA), siisInt(q, col::GIF_INDEXWEZLA)})
                    if (!reported.Node(node) || look.NodeType(node) == QLatin1String("WO")) {
                        siisProgress(
                            o, QStringLiteral("Z: pominięto stację \"%1\" węzła \"%2\": %3")
                                   .arg(siisText(q, col::INF_NAZWA), siisText(q, col::W_IDENTYFIKATOR),
                                        reported.Node(node) ? QStringLiteral("interfejs węzła obcego")
                                                            : SiisUnreportedReason(GlobalSession(), node)));
                        return;
                    }
                // Only the stored value 1 counts as licensed, and only then is the permit number
                // written.
                const bool licensed = siisInt(q, col::INF_CZYPOZWOLENIE) == 1;
                out.push_back(
                    {code,
                     {SiisId(siisText(q, col::INF_NAZWA)), SiisId(siisText(q, col::W_IDENTYFIKATOR)),
                      SiisId(siisText(q, col::GIF_IDENTYFIKATOR)), SiisYesNo(licensed ? 1 : 0),
                      licensed ? siisText(q, col::INF_NUMERPOZWOLENIA) : QString(),
                      siisText(q, col::INF_AZYMUTSEKTORA), siisText(q, col::INF_SZERKATOWA), QString(),
                      siisText(q, col::INF_PROMIENZASIEGU), siisText(q, col::INF_MAXDOWNLOAD), QString(),
                      QString()}});
            });
    });
}

TSiisRecords BuildSectionPS(const TSiisOptions& o)
{
    const QString code = QStringLiteral("PS");
    // Nodes whose parent is a WO node: each becomes a PS link from the node to that parent.
    const QString from = QStringLiteral(
        " from Wezly where W_INDEXWEZLANADRZEDNEGO in (select W_INDEX from Wezly where W_TYPREKORDU=:p1)");
    const TArgs args = {QStringLiteral("WO")};
    TSiisLookups look;
    const TSiisReported reported;
    return siisSection(o, code, QStringLiteral("select (1)") + from, args, [&](TSiisRecords& out) {
        siisEachRow(
            QStringLiteral("select *") + from + QStringLiteral(" order by W_INDEX"), args, [&](TQuery& q) {
                const int parent = siisInt(q, col::W_INDEXWEZLANADRZEDNEGO);
                const QString node = siisText(q, col::W_IDENTYFIKATOR), parentId = look.Identifier(parent);
                if (!reported.Link(o, code, siisInt(q, col::W_INDEX), node, parent, parentId)) return;
                // The parent's first interface group gives both the group field and the capacity,
                // and the capacity is written twice.
                const QString capacity = look.FirstGroupCapacity(parent);
                out.push_back({code,
                               {SiisLinkId(node, QStringLiteral("#+PS+#"), parentId), SiisId(node),
                                SiisId(parentId), SiisId(look.FirstGroupId(parent)), kSiisTak, o.VoipFlag(),
                                QString(), capacity, capacity, QString(), QString()}});
            });
    });
}

TSiisRecords BuildSectionLK(const TSiisOptions& o)
{
    const QString code = QStringLiteral("LK");
    // LK takes the rows with W_POL_RODZAJ 1 and LB the rows with 0, each only when a parent is
    // set.
    const QString from = QStringLiteral(" from Wezly where W_POL_RODZAJ=:p1 and W_INDEXWEZLANADRZEDNEGO>0");
    TSiisLookups look;
    const TSiisReported reported;
    return siisSection(o, code, QStringLiteral("select (1)") + from, {1}, [&](TSiisRecords& out) {
        siisEachRow(
            QStringLiteral("select *") + from + QStringLiteral(" order by W_INDEX"), {1}, [&](TQuery& q) {
                const int parent = siisInt(q, col::W_INDEXWEZLANADRZEDNEGO);
                const QString node = siisText(q, col::W_IDENTYFIKATOR), parentId = look.Identifier(parent);
                if (!reported.Link(o, code, siisInt(q, col::W_INDEX), node, parent, parentId)) return;
                const QString ownership = siisText(q, col::W_POL_WLASNOSC);
                const QString medium = siisText(q, col::W_POL_MEDIUMKABLOWO);
                // For fibre, the fibre-type, count and extra fields get fixed values; for any
                // other medium they stay empty.
                const bool fibre = medium == kSiisFibre;
                // "Inne" is written only when passive access is "Tak".
                const QString passive = siisYesNoField(q, col::W_POL_DOSTEPPASYWINFRA);
                out.push_back({code,
                               {SiisLinkId(node, QStringLiteral("#+LK+#"), parentId),
                                ownership,
                                ownership != kSiisOwn ? look.ForeignEntityOf(parent) : QString(),
                                siisCableOwnership(look.Ownership(parent)),
                                SiisId(parentId),
                                siisCableOwnership(siisText(q, col::W_WLASNOSCSTRUKTURY)),
                                SiisId(node),
                                medium,
                                fibre ? QStringLiteral("G.652") : QString(),
                                fibre ? QStringLiteral("4") : QString(),
                                fibre ? QStringLiteral("1") : QString(),
                                siisYesNoField(q, col::W_POL_CZYWSPOLFINANUE),
                                passive,
                                passive == kSiisTak ? QStringLiteral("Inne") : QString(),
                                fibre ? kSiisNie : QString(),
                                QString(),
                                siisYesNoField(q, col::W_POL_CZYMOZUDOSTPRZEP),
                                siisText(q, col::W_POL_RODZAJTRAKTU),
                                SiisCableKm(siisText(q, col::W_POL_DLKABLA)),
                                QString(),
                                QString()}});
            });
    });
}

TSiisRecords BuildSectionLB(const TSiisOptions& o)
{
    const QString code = QStringLiteral("LB");
    const QString from = QStringLiteral(" from Wezly where W_POL_RODZAJ=:p1 and W_INDEXWEZLANADRZEDNEGO>0");
    TSiisLookups look;
    const TSiisReported reported;
    return siisSection(o, code, QStringLiteral("select (1)") + from, {0}, [&](TSiisRecords& out) {
        siisEachRow(
            QStringLiteral("select *") + from + QStringLiteral(" order by W_INDEX"), {0}, [&](TQuery& q) {
                const QString node = siisText(q, col::W_IDENTYFIKATOR);
                const int parent = siisInt(q, col::W_INDEXWEZLANADRZEDNEGO);
                const QString parentId = look.Identifier(parent);
                if (!reported.Link(o, code, siisInt(q, col::W_INDEX), node, parent, parentId)) return;
                const QString medium = siisText(q, col::W_POL_MEDIUMBEZPRZ);
                const QString stored = siisText(q, col::W_POL_PRZEPUSTOWOSC);
                // When the stored capacity has no leading number, the stored text is written as it
                // is.
                const QString capacity = SiisCapacity(stored);
                out.push_back(
                    {code,
                     {SiisLinkId(node, QStringLiteral("#+LB+#"), parentId), SiisId(parentId), SiisId(node),
                      medium, medium == kSiisLicensedRadio ? siisText(q, col::W_NUMERPOZWOLENIA) : QString(),
                      SiisBandText(siisText(q, col::W_POL_PASMORADIOWE), QStringLiteral("5.00000")),
                      siisText(q, col::W_POL_SYSTEMTRNSMIS), capacity.isEmpty() ? stored : capacity,
                      siisYesNoField(q, col::W_POL_CZYMOZUDOSTPRZEP), QString(), QString()}});
            });
    });
}

TSiisRecords BuildSectionP(const TSiisOptions& o)
{
    const QString code = QStringLiteral("P");
    // P takes every node with a parent, whatever its kind. Its link identifier puts the parent
    // first, the reverse of PS, LK and LB.
    const QString from = QStringLiteral(" from Wezly where W_INDEXWEZLANADRZEDNEGO>0");
    TSiisLookups look;
    const TSiisReported reported;
    return siisSection(o, code, QStringLiteral("select (1)") + from, {}, [&](TSiisRecords& out) {
        siisEachRow(
            QStringLiteral("select *") + from + QStringLiteral(" order by W_INDEX"), {}, [&](TQuery& q) {
                const int parent = siisInt(q, col::W_INDEXWEZLANADRZEDNEGO);
                const QString node = siisText(q, col::W_IDENTYFIKATOR), parentId = look.Identifier(parent);
                if (!reported.Link(o, code, siisInt(q, col::W_INDEX), node, parent, parentId)) return;
                QString ownership = siisText(q, col::W_POL_WLASNOSC);
                // An empty ownership counts as own, so the foreign-entity field stays empty.
                if (ownership.isEmpty()) ownership = kSiisOwn;
                // The editor stores "1000 Mb/s 20": the number is the capacity.
                QString capacity = SiisCapacity(siisText(q, col::W_POL_PRZEPUSTOWOSC));
                // A missing or zero capacity becomes 100. With ReservedPercent 20, the next field
                // is then 80.
                if (capacity.isEmpty() || capacity == QLatin1String("0")) capacity = QStringLiteral("100");
                out.push_back(
                    {code,
                     {SiisLinkId(parentId, QStringLiteral("#+P+#"), node), ownership,
                      ownership != kSiisOwn ? look.ForeignEntityOf(parent) : QString(), SiisId(parentId),
                      SiisId(node), kSiisTak, kSiisTak, kSiisTak, kSiisTak, o.VoipFlag(), QString(), capacity,
                      SiisCapacityAfterReserve(capacity, o.ReservedPercent), QString(), QString()}});
            });
    });
}

namespace {

// The part of a ZS record after the address, the same for subscribers and nodes.
QStringList siisTerminationTail(const QString& medium, const QString& technology, const QString& voip,
                                const QString& iptv, const QString& down, const QString& up)
{
    // Fifteen fields: two empty, the medium and technology, fixed flags with VoIP and IPTV in
    // their places, an empty field, download and upload, and two empty fields.
    return {QString(), QString(), medium,    technology, kSiisNie, voip,      kSiisNie, kSiisTak,
            kSiisNie,  iptv,      QString(), down,       up,       QString(), QString()};
}

} // namespace

TSiisRecords BuildSectionZS(const TSiisOptions& o)
{
    const QString code = QStringLiteral("ZS");
    // ZS does not use siisSection: it has two sources and no single existence test. It still logs
    // its count before rethrowing.
    siisProgress(o, QStringLiteral("Start sekcji ") + code);
    TSiisRecords out;
    try {
        // Buildings with users: one record per building, from its first subscriber.
        const QString where = QStringLiteral(
            " from vSiisUslugi where length(U_SIIS_IDWEZLA)>0 and length(U_TER_SYM_UL)>4 and U_Pasmo>0");
        {
            // The building identifier is compared as the server sorts it: "14" and
            // "14 " (or "15b" and "15B") are one building there and in section U.
            qint64 last = -1;
            // Few localities, many buildings: each locality line is split once.
            QHash<QString, TSiisTerytNames> localities;
            // dense_rank numbers the buildings in the server's collation order. The rows come by
            // building and then by U_INDEX, so the first row of each rank is the subscriber with
            // the lowest index.
            siisEachRow(
                QStringLiteral(
                    "select U_SIIS_IDWEZLA, U_TER_SYM_UL, U_SIIS_IDBUDYNKU, U_TER_JST, U_TER_SYM, "
                    "U_CZYINNALOKALIZACJA, U_LOK_ULICA, U_ADR_ULICA, U_LOK_NRDOMU, U_ADR_NRDOMU, "
                    "U_LOK_KOD, U_ADR_KOD, U_SIIS_MEDIUM, U_SIIS_TECHNOLOGIA, U_SIIS_MAXDOWN, "
                    "U_SIIS_MAXUP, dense_rank() over (order by U_SIIS_IDBUDYNKU) as SiisBudynekNr") +
                    where + QStringLiteral(" order by U_SIIS_IDBUDYNKU, U_INDEX"),
                {}, [&](TQuery& q) {
                    const qint64 buildingNo = q.FieldByName(QStringLiteral("SiisBudynekNr"))->AsLargeInt();
                    // Comparing ranks instead of identifier texts treats "15b" and "15B" as one
                    // building, as the server does.
                    if (buildingNo == last) return;
                    last = buildingNo;
                    const QString building = siisText(q, "U_SIIS_IDBUDYNKU");
                    // A subscriber with another location (U_CZYINNALOKALIZACJA = 1) takes the LOK
                    // street, house number and postcode instead of the ADR ones.
                    const bool elsewhere = siisInt(q, col::U_CZYINNALOKALIZACJA) == 1;
                    const QString symUl = siisText(q, col::U_TER_SYM_UL);
                    const QString jst = siisText(q, col::U_TER_JST);
                    // Each distinct U_TER_JST text is split once and reused for every later
                    // building with the same text.
                    auto names = localities.constFind(jst);
                    if (names == localities.constEnd()) names = localities.insert(jst, SiisTerytNames(jst));
                    QStringList f = {
                        building,
                        kSiisOwn,
                        QString(),
                        QString(),
                        SiisId(siisText(q, "U_SIIS_IDWEZLA")),
                        names->Voivodeship,
                        names->County,
                        names->Commune,
                        jst.left(7),
                        names->Locality,
                        siisText(q, col::U_TER_SYM),
                        SiisStreet(SiisTerytStreet(symUl), symUl,
                                   siisText(q, elsewhere ? col::U_LOK_ULICA : col::U_ADR_ULICA)),
                        symUl.left(5),
                        SiisHouseNumber(siisText(q, elsewhere ? col::U_LOK_NRDOMU : col::U_ADR_NRDOMU)),
                        siisText(q, elsewhere ? col::U_LOK_KOD : col::U_ADR_KOD)};
                    // Medium, technology and speeds come from the interface group through which
                    // vSiisUslugi reached the subscriber.
                    f << siisTerminationTail(siisText(q, "U_SIIS_MEDIUM"), siisText(q, "U_SIIS_TECHNOLOGIA"),
                                             o.VoipFlag(), o.IptvFlag(), siisText(q, "U_SIIS_MAXDOWN"),
                                             siisText(q, "U_SIIS_MAXUP"));
                    out.push_back({code, f});
                });
        }
        // Nodes of the file with an interface group whose building has no user.
        siisEachRow(
            QStringLiteral("select * from vSiisWezly where not exists (select 1 from vSiisUslugi where "
                           "U_SIIS_IDBUDYNKU=W_SIIS_IDBUDYNKU) and GIF_INDEX is not null and "
                           "(W_TYPREKORDU='WW' or W_TYPREKORDU='WO') order by W_INDEX"),
            {}, [&](TQuery& q) {
                // A node whose building holds a subscriber is already covered by that building's
                // record, and a node without an interface group has no medium to report.
                QStringList f = {siisText(q, "W_SIIS_IDBUDYNKU"), kSiisOwn, QString(), QString(),
                                 SiisId(siisText(q, col::W_IDENTYFIKATOR))};
                f << siisNodeAddress(q, false);
                // The node's house number goes through the same normalisation as the subscribers',
                // so an empty one becomes "1".
                f << SiisHouseNumber(siisText(q, col::W_ADR_NRDOMU)) << siisText(q, col::W_ADR_KOD);
                f << siisTerminationTail(siisText(q, col::GIF_MEDIUM), siisText(q, col::GIF_TECHNOLOGIA),
                                         o.VoipFlag(), kSiisNie, siisText(q, col::GIF_MAXDOWN),
                                         siisText(q, col::GIF_MAXUP));
                out.push_back({code, f});
            });
    } catch (...) {
        siisProgress(o, siisCountLine(code, out.size()));
        throw;
    }
    // The zero line has two blanks after the code, and it is written only after both queries have
    // run.
    if (out.empty())
        siisProgress(o,
                     code + QStringLiteral("  Wygenerowanych wpisów: 0 -> brak pasujących danych w bazie"));
    else
        siisProgress(o, siisCountLine(code, out.size()));
    return out;
}

namespace {

// sum(...) of one class column over the subscribers' bandwidths; M is the
// editor's, so "100M" is exactly the 100 M class.
QString siisClassSum(int column)
{
    // Columns 23 to 32 are the business classes and map onto the private ones by subtracting 11:
    // 25 becomes 14.
    const bool business = column > 21;
    const qint64 M = kBandwidthMega;
    const QString x = QStringLiteral("U_Pasmo");
    QString cond;
    // The classes split U_Pasmo at M, 2M, 10M, 20M, 30M and 100M, with exact-value classes at 2M,
    // 30M and 100M. For example, 1.5M falls in 13, 2M in 14 and 150M in the default class 21.
    switch (business ? column - 11 : column) {
    case 12:
        cond = QStringLiteral("%1<=%2").arg(x).arg(M);
        break;
    case 13:
        cond = QStringLiteral("%1>%2 and %1<%3").arg(x).arg(M).arg(2 * M);
        break;
    case 14:
        cond = QStringLiteral("%1=%2").arg(x).arg(2 * M);
        break;
    case 15:
        cond = QStringLiteral("%1>%2 and %1<=%3").arg(x).arg(2 * M).arg(10 * M);
        break;
    case 16:
        cond = QStringLiteral("%1>%2 and %1<=%3").arg(x).arg(10 * M).arg(20 * M);
        break;
    case 17:
        cond = QStringLiteral("%1>%2 and %1<%3").arg(x).arg(20 * M).arg(30 * M);
        break;
    case 18:
        cond = QStringLiteral("%1=%2").arg(x).arg(30 * M);
        break;
    case 19:
        cond = QStringLiteral("%1>%2 and %1<%3").arg(x).arg(30 * M).arg(100 * M);
        break;
    case 20:
        cond = QStringLiteral("%1=%2").arg(x).arg(100 * M);
        break;
    default:
        cond = QStringLiteral("%1>%2").arg(x).arg(100 * M);
        break;
    }
    // The server sums the boolean per row, counting the subscribers of the group with the matching
    // U_CZYFIRMA and bandwidth: column 25 gives "sum(U_CZYFIRMA=1 and U_Pasmo=2M)".
    return QStringLiteral("sum(U_CZYFIRMA=%1 and %2)").arg(business ? 1 : 0).arg(cond);
}

QList<int> siisClassColumns()
{
    // Twenty columns: 12 to 21, then 23 to 32, with 22 left out.
    QList<int> c;
    for (int i = 12; i <= 21; ++i)
        c << i;
    for (int i = 23; i <= 32; ++i)
        c << i;
    return c;
}

} // namespace

TSiisRecords BuildSectionU(const TSiisOptions& o)
{
    const QString code = QStringLiteral("U");
    // The test reads vSiis, which holds at most one row, so the whole section is written or
    // skipped depending on whether that row exists.
    return siisSection(
        o, code,
        QStringLiteral("select (1) from vSiis where length(U_SIIS_IDWEZLA)>0 and length(U_TER_SYM_UL)>4"), {},
        [&](TSiisRecords& out) {
            // One row per service group, counted straight from the subscriber set.
            QString sums;
            // Each class becomes an aliased sum, P12 to P21 and P23 to P32, in the order
            // siisClassColumns gives.
            for (int c : siisClassColumns())
                sums += QStringLiteral(", ") + siisClassSum(c) + QStringLiteral(" as P%1").arg(c);
            qint64 total = 0;
            // The class columns found once: a record has twenty of them.
            std::vector<TField*> classFields;
            siisEachRow(
                QStringLiteral("select U_SIIS_IDGRUPYUSLUG, min(U_SIIS_IDBUDYNKU) as U_SIIS_IDBUDYNKU") +
                    sums +
                    QStringLiteral(
                        ", sum(U_Pasmo>0) as PSUMA from vSiisUslugi where length(U_SIIS_IDWEZLA)>0 "
                        "and length(U_TER_SYM_UL)>4 group by U_SIIS_IDGRUPYUSLUG order by "
                        "U_SIIS_IDGRUPYUSLUG"),
                {}, [&](TQuery& q) {
                    // The field objects are looked up on the first row and reused for the later
                    // rows of the same query, so each name is looked up once and not once per row.
                    if (classFields.empty())
                        for (int c : siisClassColumns())
                            classFields.push_back(q.FieldByName(QStringLiteral("P%1").arg(c)));
                    QList<int> counts;
                    for (TField* f : classFields)
                        counts << f->AsInteger();
                    // PSUMA counts the group's subscribers with a positive bandwidth. It feeds
                    // SiisServiceFields' total and the running sum.
                    const int users = siisInt(q, "PSUMA");
                    total += users;
                    out.push_back(
                        {code, SiisServiceFields(siisText(q, "U_SIIS_IDGRUPYUSLUG"),
                                                 siisText(q, "U_SIIS_IDBUDYNKU"), counts, users, o)});
                });
            // The grand total is reported once, after every group has been read, and only when a
            // ShowTotal callback is set.
            if (o.ShowTotal) o.ShowTotal(QString::number(total));
        });
}
