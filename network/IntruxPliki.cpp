#include "network/IntruxPliki.h"

#include "core/Columns.h"
#include "core/DedicatedSession.h"
#include "core/Funkcje.h"
#include "core/Funkcje2.h"
#include "core/NetworkHelpers.h"
#include "core/Query.h"
#include "network/MikrotikKonfig.h"
#include "network/NetworkHooks.h"

#include <QFile>
#include <QHash>
#include <cmath>

namespace {

const QString kZeroDate = QStringLiteral("0000-00-00");
const QString kAuto = QStringLiteral("auto");

struct TFileName
{
    TIntruxFile file;
    const char* stem;
    const char* remote;
};
const TFileName kFiles[] = {
    {TIntruxFile::Client, "client_qv", "client.cfg"},
    {TIntruxFile::Block, "mserv_qv", "mserv_qv.cfg"},
    {TIntruxFile::PubIp, "ipf_qv", "ipf.cfg"},
    {TIntruxFile::SmokePing, "smokeping_qv", "smokeping.in"},
    {TIntruxFile::Classes, "climit_qv", "climit.cfg"},
    {TIntruxFile::Monitoring, "monit_qv", "monit.cfg"},
};

const TFileName& fileName(TIntruxFile file)
{
    for (const TFileName& f : kFiles)
        if (f.file == file) return f;
    return kFiles[0];
}

// The integer nearest to the number, a half going to the even neighbour.
QString rounded(double value)
{
    return QString::number(qint64(std::nearbyint(value)));
}

// A bandwidth number times the correction (per 100000) and, for a night
// value, times the night factor (per 100). The products are whole numbers and
// the one division is exact to the last bit, so halves stay halves.
QString corrected(qint64 number, int correction, int nightPercent = 100)
{
    return rounded(double(number) * correction * nightPercent / 10000000.0);
}

bool autoText(const QString& text)
{
    return text.isEmpty() || text == QLatin1String("0");
}

QString lettersAndDigits(const QString& text)
{
    QString out;
    for (QChar c : StripPolishLetters(text))
        if ((c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
            (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
            (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            out += c;
    return out;
}

QString mac(const QString& text)
{
    return !text.isEmpty() && text != QLatin1String("00:00:00:00:00:00") && text.size() == 17 ? text
                                                                                              : QString();
}

QString orZero(const QString& text)
{
    return text.isEmpty() ? QStringLiteral("0") : text;
}

// A dictionary read once per build: key -> name.
class TLookup
{
public:
    TLookup(TDedicatedSession& s, const char* sql)
    {
        auto q = s.OpenQuery(QLatin1String(sql));
        for (int r = 0; r < q->RecordCount(); ++r)
            m_names.insert(q->CellText(r, 0).toInt(), q->CellText(r, 1));
    }
    // "0" for the key text "0" and for a key no row has.
    QString operator()(const QString& keyText) const
    {
        if (keyText == QLatin1String("0")) return QStringLiteral("0");
        bool ok = false;
        const int key = keyText.toInt(&ok);
        const auto it = ok ? m_names.constFind(key) : m_names.cend();
        return it == m_names.cend() ? QStringLiteral("0") : it.value();
    }

private:
    QHash<int, QString> m_names;
};

struct TLookups
{
    explicit TLookups(TDedicatedSession& s)
        : Interface(s, "select INTERFACE_INDEX, INTERFACE_NAZWA from Interface"),
          Wan(s, "select WAN_INDEX, WAN_NAZWA from Wan"),
          Auth(s, "select AUT_INDEX, AUT_NAZWA from Autoryzacja")
    {
    }
    TLookup Interface, Wan, Auth;
};

// Reads the current row's columns by name.
class TRow
{
public:
    explicit TRow(const TQuery& q) : m_q(q) {}
    QString text(const TDbColumn& name) const { return m_q.FieldByName(name)->AsString(); }
    qint64 number(const TDbColumn& name) const { return m_q.FieldByName(name)->AsLargeInt(); }

private:
    const TQuery& m_q;
};

// The connection limit: the column's text; from version 11 a class "C" + hundreds, "C0" from 950 up.
QString connectionLimit(const TIntruxRouter& r, qint64 connections, const QString& text, bool emergency)
{
    if (r.Version < 11) return text == QLatin1String("0") ? QStringLiteral("0") : text;
    QString c = QStringLiteral("C") + rounded(connections / 100.0);
    if (emergency && r.Emergency && r.EmergencyConnections > 0)
        c = QStringLiteral("C") + rounded(r.EmergencyConnections / 100.0);
    if (connections >= 950) c = QStringLiteral("C0");
    return c;
}

// The fields after the two pairs that subscriber and infrastructure lines share.
struct TLineTail
{
    QString Limit, Mac, Mac2, Interface, Translation, Wan, Id, Auth, Login, Password;
};

QString clientLine(const QString& prefix, const QString& ip, const QString& day, const QString& night,
                   const TLineTail& t)
{
    QString mac2 = mac(t.Mac2);
    if (!mac2.isEmpty()) mac2.prepend(QLatin1Char(','));
    QString m = mac(t.Mac);
    if (m.isEmpty()) m = QStringLiteral("0");
    return prefix + ip + QLatin1Char(' ') + day + QLatin1Char(' ') + night + QLatin1Char(' ') + t.Limit +
           QLatin1Char(' ') + (m + mac2).toLower() + QLatin1Char(' ') + t.Interface.toLower() +
           QLatin1Char(' ') + t.Translation.toUpper() + QLatin1Char(' ') + t.Wan.toUpper() +
           QLatin1Char(' ') + t.Id + QLatin1Char(' ') + t.Auth.toLower() + QLatin1Char(' ') +
           orZero(t.Login) + QLatin1Char(' ') + orZero(t.Password);
}

// A blank or a control character would split the line into more fields, or into two lines.
bool splitsTheLine(const QString& text)
{
    for (QChar c : text)
        if (c.isSpace() || c.category() == QChar::Other_Control) return true;
    return false;
}

// Why the agent would misread the device's client line, with the rules the
// MikroTik build applies to the same device; empty when the line is sound.
QString refusal(const QString& ip, const TLineTail& t)
{
    const auto quoted = [](const QString& v) {
        QString shown = v;
        for (QChar& c : shown)
            if (c.category() == QChar::Other_Control) c = QLatin1Char(' ');
        return QStringLiteral(" \"") + shown + QLatin1Char('"');
    };
    if (!IsRouterIpv4(ip)) return QStringLiteral("niepoprawny adres IP") + quoted(ip);
    // A text the file would carry as it is must be a MAC; any other the file writes as "0".
    for (const QString& m : {t.Mac, t.Mac2})
        if (!mac(m).isEmpty() && !IsRouterMac(m)) return QStringLiteral("niepoprawny adres MAC") + quoted(m);
    if (splitsTheLine(t.Login))
        return QStringLiteral("login ze spacją lub znakiem sterującym") + quoted(t.Login);
    if (splitsTheLine(t.Password)) return QStringLiteral("hasło ze spacją lub znakiem sterującym");
    const std::pair<const char*, const QString*> names[] = {
        {"nazwa interfejsu", &t.Interface}, {"nazwa łącza WAN", &t.Wan}, {"nazwa autoryzacji", &t.Auth}};
    for (const auto& [what, name] : names)
        if (splitsTheLine(*name))
            return QString::fromUtf8(what) + QStringLiteral(" ze spacją") + quoted(*name);
    return QString();
}

// Blanks and control characters of a text that must stay one field, as "_" (the monitoring names).
QString oneField(QString text)
{
    for (QChar& c : text)
        if (c.isSpace() || c.category() == QChar::Other_Control) c = QLatin1Char('_');
    return text;
}

QString authorisation(const TLookups& l, const QString& keyText)
{
    return keyText == QLatin1String("brak") ? QStringLiteral("0") : l.Auth(keyText);
}

void subscriberDevices(TDedicatedSession& s, const TIntruxRouter& r, const TLookups& l, TIntruxTexts& out,
                       const std::function<bool()>& aborted, bool& stopped)
{
    auto q = s.OpenQuery(
        QStringLiteral(
            "select Mac.*, Userdb.* from Mac left join Userdb on U_INDEX=M_INDEXUSER where "
            "M_CZYDODACDOINTRUXA=1 and  (U_DATADEAKTYWACJI > CURDATE() or U_DATADEAKTYWACJI=:p1) and "
            "(U_DATAAKTYWACJI <= CURDATE() and U_DATAAKTYWACJI<>:p2) and (M_DATAPODLACZENIA<=CURDATE() "
            "and M_DATAPODLACZENIA<>:p3) and M_INDEXINTRUX=:p4 order by M_INDEXUSER"),
        {kZeroDate, kZeroDate, kZeroDate, r.Index});
    const TRow row(*q);
    int n = 0;
    qint64 previousUser = -1;
    for (q->First(); !q->Eof(); q->Next()) {
        if (aborted && aborted()) {
            stopped = true;
            return;
        }
        const qint64 user = row.number(col::M_INDEXUSER);
        n = user == previousUser ? n + 1 : 1;
        previousUser = user;
        const QString arrears = row.text(col::U_MAXZALEGLOSC);
        const int night = arrears.isEmpty() || arrears.toLongLong() <= 0 ? r.CorrNight : 100;
        const bool firstOrEvery = n == 1 || r.BandwidthEveryIp;

        const QString uDdT = row.text(col::U_PASMODOWNLOADDZIENTXT),
                      uDuT = row.text(col::U_PASMOUPLOADDZIENTXT),
                      uNdT = row.text(col::U_PASMODOWNLOADNOCTXT), uNuT = row.text(col::U_PASMOUPLOADNOCTXT);
        const qint64 uDd = row.number(col::U_PASMODOWNLOADDZIEN), uDu = row.number(col::U_PASMOUPLOADDZIEN);
        QString dd, du, nd, nu, prefix;
        bool zeroPairs = false;
        if (!uDdT.isEmpty() || !uDuT.isEmpty()) {
            dd = corrected(uDd, r.CorrDown);
            du = corrected(uDu, r.CorrUp);
            if (uNdT.isEmpty() && uNuT.isEmpty()) {
                nd = corrected(uDd, r.CorrDown, night);
                nu = corrected(uDu, r.CorrUp, night);
                if (autoText(uDdT)) dd = nd = kAuto;
                if (autoText(uDuT)) du = nu = kAuto;
            } else {
                nd = autoText(uNdT) ? kAuto : corrected(row.number(col::U_PASMODOWNLOADNOC), r.CorrDown);
                nu = autoText(uNuT) ? kAuto : corrected(row.number(col::U_PASMOUPLOADNOC), r.CorrUp);
                if (autoText(uDdT)) dd = kAuto;
                if (autoText(uDuT)) du = kAuto;
            }
            if (!firstOrEvery) {
                prefix = QStringLiteral("-");
                zeroPairs = true;
            }
        } else {
            const auto device = [&](const TDbColumn& text, const TDbColumn& number, int correction,
                                    int percent) {
                return row.text(text).isEmpty() ? kAuto : corrected(row.number(number), correction, percent);
            };
            dd = device(col::M_PASMODOWNLOADDZIENTXT, col::M_PASMODOWNLOADDZIEN, r.CorrDown, 100);
            du = device(col::M_PASMOUPLOADDZIENTXT, col::M_PASMOUPLOADDZIEN, r.CorrUp, 100);
            nd = device(col::M_PASMODOWNLOADNOCTXT, col::M_PASMODOWNLOADNOC, r.CorrDown, night);
            nu = device(col::M_PASMOUPLOADNOCTXT, col::M_PASMOUPLOADNOC, r.CorrUp, night);
        }
        if (!(!uDdT.isEmpty() && !uDuT.isEmpty()) && !row.text(col::M_PASMODOWNLOADDZIENTXT).isEmpty() &&
            !row.text(col::M_PASMOUPLOADDZIENTXT).isEmpty())
            prefix.clear();
        if (r.Emergency) {
            if (!r.EmergencyUp.isEmpty()) {
                const QString e = BandwidthTextToNumber(r.EmergencyUp);
                if (uDu > e.toLongLong() || uDuT.isEmpty()) du = e;
            }
            if (!r.EmergencyDown.isEmpty()) {
                const QString e = BandwidthTextToNumber(r.EmergencyDown);
                if (uDd > e.toLongLong() || uDdT.isEmpty()) dd = e;
            }
            nd = dd;
            nu = du;
            zeroPairs = !firstOrEvery;
            prefix = firstOrEvery ? QString() : QStringLiteral("-");
        }
        const int blokuj = int(row.number(col::U_BLOKUJ));
        if (blokuj == 1 && r.BlockDown != 0 && r.BlockUp != 0 && r.Blocks) {
            dd = nd = QString::number(r.BlockDown);
            du = nu = QString::number(r.BlockUp);
            zeroPairs = false;
            prefix = firstOrEvery ? QString() : QStringLiteral("-");
        }
        const QString zero = QStringLiteral("0/0");
        const QString day = zeroPairs ? zero : dd + QLatin1Char('/') + du;
        const QString nightPair = zeroPairs ? zero : nd + QLatin1Char('/') + nu;

        const QString connectionsText = row.text(col::M_ILOSCPOLACZEN);
        TLineTail t;
        t.Limit = connectionLimit(r, row.number(col::M_ILOSCPOLACZEN), connectionsText, true);
        t.Mac = row.text(col::M_MAC);
        t.Mac2 = row.text(col::M_MAC2);
        const QString interfaceKey = row.text(col::M_INDEXINTERFACE);
        t.Interface = l.Interface(interfaceKey);
        t.Translation = row.number(col::M_BEZNAT) == 1 ? QStringLiteral("PUB") : QStringLiteral("0");
        const QString wanKey = row.text(col::M_INDEXWAN);
        if (!r.ForceEmergencyWan)
            t.Wan = l.Wan(wanKey);
        else if (row.text(col::M_UWAGI).left(9) == QLatin1String("WAN=const"))
            t.Wan = l.Wan(wanKey);
        else
            t.Wan = l.Wan(r.EmergencyWan);
        t.Id = row.text(col::U_INDEX) + QLatin1Char('_') + QString::number(n) + QLatin1Char('_') +
               lettersAndDigits(row.text(col::U_NAZWISKO) + row.text(col::U_IMIE));
        t.Auth = authorisation(l, row.text(col::M_INDEXAUTORYZACJA));
        t.Login = row.text(col::M_LOGIN);
        t.Password = row.text(col::M_HASLO);

        const QString ip = row.text(col::M_IP);
        const QString why = ip.isEmpty() ? QString() : refusal(ip, t);
        if (!why.isEmpty())
            out.Refused << QStringLiteral("Abonent %1, urządzenie %2: ")
                                   .arg(row.text(col::M_INDEXUSER), row.text(col::M_INDEX)) +
                               why;
        else if (!ip.isEmpty())
            out.Client += clientLine(prefix, ip, day, nightPair, t) + QLatin1Char('\n');
        // A device without an address has nothing the router could block; a
        // device left out for its account is still blocked by its address.
        if (r.Blocks && !ip.isEmpty() && IsRouterIpv4(ip)) {
            if (row.number(col::M_CZYZAWIESZONE) == 1) {
                out.Block += ip + QStringLiteral(" A\n");
            } else {
                if (row.number(col::U_POWIADAMIAJ) == 1 && blokuj == 0)
                    out.Block += ip + QStringLiteral(" B\n");
                if (blokuj == 1) out.Block += ip + QStringLiteral(" C\n");
            }
        }
        const QString pub = row.text(col::M_PUBIP).trimmed();
        if (r.PubIp && r.Version >= 8 && !ip.isEmpty() && why.isEmpty() && !pub.isEmpty()) {
            QString line = pub + QLatin1Char(' ') + ip + QStringLiteral(" all ") + connectionsText +
                           QStringLiteral(" 1");
            const QString snat = row.text(col::M_SNAT);
            if (!snat.isEmpty())
                line += QLatin1Char(' ') + l.Interface(interfaceKey) + QLatin1Char(' ') + snat;
            out.PubIp += line + QLatin1Char('\n');
        }
    }
}

void monitoring(TDedicatedSession& s, const TIntruxRouter& r, TIntruxTexts& out)
{
    out.Monitoring = QStringLiteral("# Orlix6KSeF ") +
                     NetworkNow().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) + QLatin1Char('\n');
    auto q = s.OpenQuery(QStringLiteral("select * from Infrastruktura where INF_CZYINTRUXMONITORING=1 and "
                                        "INF_CZYZAWIESZONE <> 1 and (INF_DATADODANIADOBAZY <= CURDATE() and "
                                        "INF_DATADODANIADOBAZY<>:p1) order by INF_NAZWA"),
                         {kZeroDate});
    const TRow row(*q);
    for (q->First(); !q->Eof(); q->Next()) {
        const QString ip = row.text(col::INF_IP);
        if (!IsValidIpAddress(ip)) continue;
        if (row.number(col::INF_INDEXINTRUX) != r.Index && row.number(col::INF_CZYDODACDOINTRUXA) == 1)
            continue;
        out.Monitoring +=
            ip + QStringLiteral(" 0 fping ") + oneField(row.text(col::INF_NAZWA)) + QLatin1Char('\n');
    }
}

void infrastructure(TDedicatedSession& s, const TIntruxRouter& r, const TLookups& l, TIntruxTexts& out)
{
    auto q =
        s.OpenQuery(QStringLiteral("select * from Infrastruktura where INF_CZYDODACDOINTRUXA=1 and "
                                   "INF_CZYZAWIESZONE <> 1 and INF_POMINPING <> 1 and (INF_DATADODANIADOBAZY "
                                   "<= CURDATE() and INF_DATADODANIADOBAZY<>:p1) order by INF_INDEX"),
                    {kZeroDate});
    const TRow row(*q);
    for (q->First(); !q->Eof(); q->Next()) {
        // Every value takes the download correction, the upload ones too.
        const auto value = [&](const TDbColumn& text, const TDbColumn& number) {
            return row.text(text).isEmpty() ? kAuto : corrected(row.number(number), r.CorrDown);
        };
        const QString day = value(col::INF_PASMODOWNLOADDZIENTXT, col::INF_PASMODOWNLOADDZIEN) +
                            QLatin1Char('/') + value(col::INF_PASMOUPLOADDZIENTXT, col::INF_PASMOUPLOADDZIEN);
        const QString night = value(col::INF_PASMODOWNLOADNOCTXT, col::INF_PASMODOWNLOADNOC) +
                              QLatin1Char('/') + value(col::INF_PASMOUPLOADNOCTXT, col::INF_PASMOUPLOADNOC);
        const QString connectionsText = row.text(col::INF_ILOSCPOLACZEN);
        TLineTail t;
        t.Limit = connectionLimit(r, row.number(col::INF_ILOSCPOLACZEN), connectionsText, false);
        t.Mac = row.text(col::INF_MAC);
        t.Mac2 = row.text(col::INF_MAC2);
        t.Interface = l.Interface(row.text(col::INF_INDEXINTERFACE));
        t.Translation = row.number(col::INF_BEZNAT) == 1 ? QStringLiteral("PUB") : QStringLiteral("0");
        t.Wan = r.ForceEmergencyWan && r.EmergencyWan == QLatin1String("0")
                    ? QStringLiteral("0")
                    : l.Wan(row.text(col::INF_INDEXWAN));
        t.Id = QStringLiteral("INF_") + row.text(col::INF_INDEX) + QLatin1Char('_') +
               lettersAndDigits(row.text(col::INF_NAZWA));
        t.Auth = authorisation(l, row.text(col::INF_INDEXAUTORYZACJA));
        t.Login = row.text(col::INF_LOGIN);
        t.Password = row.text(col::INF_HASLO);
        const QString ip = row.text(col::INF_IP);
        const QString why = ip.isEmpty() ? QString() : refusal(ip, t);
        if (!why.isEmpty()) {
            out.Refused << QStringLiteral("Infrastruktura, urządzenie INF_") + row.text(col::INF_INDEX) +
                               QStringLiteral(": ") + why;
        } else if (!ip.isEmpty()) {
            QString function = StripPolishLetters(row.text(col::INF_FUNKCJA));
            function.removeIf([](QChar c) { return c.isSpace() || c.category() == QChar::Other_Control; });
            out.Client += clientLine(QString(), ip, day, night, t) + QLatin1Char(' ') + orZero(function) +
                          QLatin1Char('\n');
        }
        const QString pub = row.text(col::INF_PUBIP).trimmed();
        if (r.PubIp && r.Version >= 8 && !ip.isEmpty() && why.isEmpty() && !pub.isEmpty())
            out.PubIp += pub + QLatin1Char(' ') + ip + QStringLiteral(" all ") + connectionsText +
                         QStringLiteral(" 1\n");
    }
}

} // namespace

TIntruxRouter IntruxRouterFromRow(const TQuery& q)
{
    const TRow row(q);
    TIntruxRouter r;
    r.Index = int(row.number(col::INTRUX_INDEX));
    r.Name = row.text(col::INTRUX_NAZWA);
    r.Ip = row.text(col::INTRUX_IP);
    r.Port = row.text(col::INTRUX_PORT);
    r.Login = row.text(col::INTRUX_LOGIN);
    r.Password = row.text(col::INTRUX_HASLO);
    r.Version = int(row.number(col::INTRUX_WERSJA));
    r.Active = row.number(col::INTRUX_CZYAKTYWNY) == 1;
    r.CorrDown = int(row.number(col::INTRUX_KORPASMADOWN));
    r.CorrUp = int(row.number(col::INTRUX_KORPASMAUP));
    r.CorrNight = int(row.number(col::INTRUX_KORPASMANOCTERMINOWI));
    r.BandwidthEveryIp = row.number(col::INTRUX_CZYPASMODLAKAZDEGOIP) == 1;
    r.Blocks = row.number(col::INTRUX_CZYBLOKADY) == 1;
    r.BlockDown = int(row.number(col::INTRUX_BLOKOWANIDOWN));
    r.BlockUp = int(row.number(col::INTRUX_BLOKOWANIUP));
    r.Emergency = row.number(col::INTRUX_CZYOGRANICZAWARYJ) == 1;
    r.EmergencyDown = row.text(col::INTRUX_PASMOAWARIADOWN);
    r.EmergencyUp = row.text(col::INTRUX_PASMOAWARIAUP);
    r.EmergencyConnections = int(row.number(col::INTRUX_POLACZENIAAWARIA));
    r.ForceEmergencyWan = row.number(col::INTRUX_CZYWYMUSWANAWARIA) == 1;
    r.EmergencyWan = row.text(col::INTRUX_INDEXWANAWARIA);
    r.PubIp = row.number(col::INTRUX_CZYPUBIP) == 1;
    r.Infra = row.number(col::INTRUX_CZYDOLACZINFRA) == 1;
    r.Monitoring = row.number(col::INTRUX_CZYPLIKMONITORINGU) == 1;
    return r;
}

QString IntruxLocalFile(TIntruxFile file, const QString& routerIp, const QString& folder)
{
    return folder + QLatin1String(fileName(file).stem) + QStringLiteral(" (") + routerIp +
           QStringLiteral(").cfg");
}

QString IntruxRemoteName(TIntruxFile file)
{
    return QLatin1String(fileName(file).remote);
}

bool BuildIntruxTexts(TDedicatedSession& session, const TIntruxRouter& router, TIntruxTexts& texts,
                      const std::function<bool()>& aborted)
{
    texts = TIntruxTexts();
    const TLookups lookups(session);
    bool stopped = false;
    subscriberDevices(session, router, lookups, texts, aborted, stopped);
    if (stopped) return false;
    if (router.Version >= 10 && router.Monitoring) monitoring(session, router, texts);
    if (router.Infra) infrastructure(session, router, lookups, texts);
    if (router.Version >= 11)
        for (int k = 0; k <= 9; ++k)
            texts.Classes +=
                QStringLiteral("C%1=\"%2;%3\"\n").arg(k).arg(k * 100).arg(rounded(k * 100 / 10.0));
    return true;
}

bool WriteIntruxFiles(TDedicatedSession& session, const TIntruxRouter& router, const QString& folder,
                      const TSmokePingMenus& menus, const std::function<bool()>& aborted,
                      QStringList* refused)
{
    TIntruxTexts texts;
    if (!BuildIntruxTexts(session, router, texts, aborted)) return false;
    if (refused) *refused = texts.Refused;
    const QString smokePing = IntruxLocalFile(TIntruxFile::SmokePing, router.Ip, folder);
    // A file an earlier build for version 11 or 15 left would travel to a router that reads none.
    if (QFile::exists(smokePing) && !QFile::remove(smokePing))
        throw std::runtime_error(("Nie można usunąć pliku " + smokePing).toStdString());
    const std::pair<TIntruxFile, const QString*> files[] = {
        {TIntruxFile::Client, &texts.Client},         {TIntruxFile::Block, &texts.Block},
        {TIntruxFile::PubIp, &texts.PubIp},           {TIntruxFile::Classes, &texts.Classes},
        {TIntruxFile::Monitoring, &texts.Monitoring},
    };
    for (const auto& [file, text] : files)
        SaveCp1250OrUtf8Text(IntruxLocalFile(file, router.Ip, folder), *text);
    if (router.Version == 11 || router.Version == 15)
        WriteSmokePingConfig(router.Version == 11 ? 1 : 2, smokePing, session, menus);
    return true;
}

QList<QPair<QString, QString>> IntruxUploads(const TIntruxRouter& router, const QString& folder)
{
    QList<QPair<QString, QString>> out;
    const auto add = [&](TIntruxFile file, bool onlyWhenThere) {
        const QString local = IntruxLocalFile(file, router.Ip, folder);
        if (!onlyWhenThere || QFile::exists(local)) out.append({local, IntruxRemoteName(file)});
    };
    add(TIntruxFile::Client, false);
    add(TIntruxFile::Block, false);
    add(TIntruxFile::PubIp, false);
    if (router.Version >= 11) {
        add(TIntruxFile::SmokePing, true);
        add(TIntruxFile::Classes, true);
    }
    if (router.Version >= 10 && router.Monitoring) add(TIntruxFile::Monitoring, true);
    return out;
}
