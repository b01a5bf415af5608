#include "registers/RaportFxx.h"

#include "core/ActivityLog.h"
#include "core/Amount4.h"
#include "core/Columns.h"
#include "core/DedicatedSession.h"
#include "core/Funkcje.h"
#include "core/Funkcje2.h"
#include "registers/SiisDane.h"
#include "registers/SiisLinie.h"

#include <QElapsedTimer>
#include <QSaveFile>
#include <stdexcept>

namespace {

const QString kFxxArrow = QStringLiteral("  -->  ");

void dropFxxTables(TDedicatedSession* s) noexcept
{
    for (const char* t : {"TmpSIIS", "TmpFxx"}) {
        try {
            s->ExecQuery(QStringLiteral("DROP TEMPORARY TABLE IF EXISTS ") + QLatin1String(t));
        } catch (...) {
        }
    }
}

// The technology groups: label, medium pattern, technology pattern (empty: any).
struct TFxxGroup
{
    const char* label;
    const char* medium;
    const char* medium2;
    const char* technology;
};
const TFxxGroup kFxxGroups[] = {{"przewodowej", "%kablowe%", "%światłowodowe%", ""},
                                {"przewodowej TVK modem kablowy", "%kablowe współosiowe%", "", ""},
                                {"przewodowej Ethernet(LAN)", "%kablowe parowe%", "", "%Ethernet%"},
                                {"przewodowej FTTH", "%światłowodowe%", "", ""},
                                {"bezprzewodowej", "%radiowe%", "", ""},
                                {"bezprzewodowej WLAN (WiFi)", "%radiowe%", "", "%WiFi%"}};

// The condition of a group over a table with U_SIIS_MEDIUM and U_SIIS_TECHNOLOGIA, with its values.
QString fxxGroupCondition(const TFxxGroup& g, TArgs& args)
{
    QString c = QStringLiteral(" and (U_SIIS_MEDIUM like ?");
    args.push_back(QString::fromUtf8(g.medium));
    if (*g.medium2) {
        c += QStringLiteral(" or U_SIIS_MEDIUM like ?");
        args.push_back(QString::fromUtf8(g.medium2));
    }
    c += QLatin1Char(')');
    if (*g.technology) {
        c += QStringLiteral(" and U_SIIS_TECHNOLOGIA like ?");
        args.push_back(QString::fromUtf8(g.technology));
    }
    return c;
}

// "?" numbered as :p1, :p2 ... in text order.
QString fxxNumbered(const QString& sql)
{
    QString out;
    int n = 0;
    for (const QChar c : sql)
        out += c == QLatin1Char('?') ? QStringLiteral(":p") + QString::number(++n) : QString(c);
    return out;
}

class TFxxReport
{
public:
    TFxxReport(TDedicatedSession* s, const TFxxRequest& r) : m_s(s), m_r(r)
    {
        const int y = r.SiisDate.year();
        m_yearFrom = QStringLiteral("%1-01-01").arg(y);
        m_yearTo = QStringLiteral("%1-12-31").arg(y);
    }

    QStringList Build()
    {
        createSets();
        m_lines << QString() << QStringLiteral("Dla daty: ") + date(m_r.ReferenceDate);
        customers();
        changes(QStringLiteral("Zestawienie klientów aktywowanych - podłączenia ("),
                QStringLiteral("Aktywowani"), col::U_DATAAKTYWACJI);
        changes(QStringLiteral("Zestawienie klientów deaktywowanych - rezygnacje ("),
                QStringLiteral("Deaktywowani"), col::U_DATADEAKTYWACJI);
        if (!m_r.Short) {
            breakdowns();
            users();
        }
        revenues(nullptr);
        if (!m_r.Short)
            for (const TFxxGroup& g : kFxxGroups)
                revenues(&g);
        m_lines << QString() << QStringLiteral("----- KONIEC RAPORTU -----");
        return m_lines;
    }

private:
    static QString date(const QDate& d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }
    void header(const QString& title) { m_lines << separator() << title << separator(); }
    static QString separator() { return QString(124, QLatin1Char('-')); }
    void line(const QString& label, const QString& value) { m_lines << label + kFxxArrow + value; }
    int count(const QString& sql, const TArgs& args = {})
    {
        return m_s->GetQueryValueAsInteger(fxxNumbered(sql), args);
    }
    Amount4 sum(const QString& sql, const TArgs& args)
    {
        return Amount4::fromDouble(m_s->GetQueryValueAsFloat(fxxNumbered(sql), args));
    }

    void createSets()
    {
        const QString house = QStringLiteral("if(u.U_CZYINNALOKALIZACJA=1, u.U_LOK_NRDOMU, u.U_ADR_NRDOMU)");
        // The full version: a working device on an infrastructure device and an address matched to TERYT.
        const QString devices =
            m_r.Short
                ? QStringLiteral(
                      "left join (select M_INDEXUSER, min(if(M_INDEXMIEJSCEPODLACZENIA>0, M_INDEX, "
                      "null)) as FXX_MAC from Mac group by M_INDEXUSER)")
                : QStringLiteral("join (select M_INDEXUSER, min(M_INDEX) as FXX_MAC from Mac where "
                                 "M_CZYZAWIESZONE=0 and M_INDEXMIEJSCEPODLACZENIA>0 group by M_INDEXUSER)");
        m_s->ExecQuery(
            QStringLiteral(
                "create temporary table TmpFxx (index (U_INDEX), index (U_CZYFIRMA), index "
                "(U_SIIS_MEDIUM(50)), index (U_SIIS_TECHNOLOGIA(50))) select u.U_INDEX, u.U_CZYFIRMA, ") +
                house + QStringLiteral(" as U_NumerPorzadkowy, ") +
                SiisAddressColumnsSql(QStringLiteral("u."), QStringLiteral("U")) +
                QStringLiteral(
                    ", i.INF_INDEXWEZLA as U_SIIS_INDEXWEZLA, w.W_IDENTYFIKATOR as U_SIIS_IDWEZLA, "
                    "w.W_MEDIUMTRANSMISYJNEWEZLA as U_SIIS_MEDIUM, w.W_TECHNOLOGIADOSTEPOWA as "
                    "U_SIIS_TECHNOLOGIA, ") +
                SiisActiveSql(QStringLiteral(":p1"), QStringLiteral(":p2")) +
                QStringLiteral(" as U_Aktywny from Userdb u ") + devices +
                QStringLiteral(
                    " m on m.M_INDEXUSER=u.U_INDEX left join Mac mc on mc.M_INDEX=m.FXX_MAC left join "
                    "Infrastruktura i on i.INF_INDEX=mc.M_INDEXMIEJSCEPODLACZENIA left join Wezly w on "
                    "w.W_INDEX=i.INF_INDEXWEZLA") +
                (m_r.Short ? QString() : QStringLiteral(" where char_length(u.U_TER_SYM_UL)>4")) +
                QStringLiteral(" having U_Aktywny='1' order by u.U_INDEX"),
            {date(m_r.ReferenceDate), date(m_r.ReferenceDate)});
        m_s->ExecQuery(
            QStringLiteral("create temporary table TmpSIIS (index (U_INDEX), index (U_CZYFIRMA), index "
                           "(U_SIIS_MEDIUM(50)), index "
                           "(U_SIIS_TECHNOLOGIA(50))) engine=InnoDB select U_INDEX, U_CZYFIRMA, "
                           "U_SIIS_MEDIUM, U_SIIS_TECHNOLOGIA "
                           "from TmpFxx where length(U_SIIS_MEDIUM)>0 and length(U_SIIS_TECHNOLOGIA)>0"));
    }

    void customers()
    {
        header(QStringLiteral("Zestawienie klientów w rozbiciu na firmy i konsumentów"));
        line(QStringLiteral("FIRMY"),
             QString::number(count(QStringLiteral("select count(*) from TmpFxx where U_CZYFIRMA=1"))));
        line(QStringLiteral("KONSUMENCI"),
             QString::number(count(QStringLiteral("select count(*) from TmpFxx where U_CZYFIRMA<>1"))));
        line(QStringLiteral("RAZEM"), QString::number(count(QStringLiteral("select count(*) from TmpFxx"))));
        m_lines << QString();
    }

    void changes(const QString& title, const QString& label, const QString& column)
    {
        header(title + m_yearFrom + QStringLiteral(" - ") + date(m_r.SiisDate) + QLatin1Char(')'));
        const QString base = QStringLiteral("select count(*) from Userdb where ") + column +
                             QStringLiteral(">=? and ") + column + QStringLiteral("<=?");
        const TArgs period = {m_yearFrom, date(m_r.SiisDate)};
        const int privateCount = count(base + QStringLiteral(" and U_CZYFIRMA=0"), period);
        const int business = count(base + QStringLiteral(" and U_CZYFIRMA=1"), period);
        line(label + QStringLiteral(" (ogółem)"), FxxUsers(privateCount + business));
        line(label + QStringLiteral(" (konsumenci)"), FxxUsers(privateCount));
        line(label + QStringLiteral(" (biznes)"), FxxUsers(business));
        m_lines << QString();
    }

    void breakdowns()
    {
        const struct
        {
            const char* title;
            const char* columns;
            const char* order;
        } blocks[] = {
            {"Zestawienie klientów w rozbiciu na medium transmisyjne", "U_SIIS_MEDIUM", "U_SIIS_MEDIUM"},
            {"Zestawienie klientów w rozbiciu na technologię dostępu", "U_SIIS_TECHNOLOGIA",
             "U_SIIS_TECHNOLOGIA"},
            {"Zestawienie klientów w rozbiciu na węzły sieci", "U_SIIS_IDWEZLA", "U_SIIS_IDWEZLA"},
            {"Zestawienie klientów w rozbiciu na województwa", "U_TER_Wojewodztwo", "U_TER_Wojewodztwo"},
            {"Zestawienie klientów w rozbiciu na powiaty", "U_TER_Wojewodztwo, U_TER_Powiat",
             "U_TER_Wojewodztwo, U_TER_Powiat"},
            {"Zestawienie klientów w rozbiciu na gminy", "U_TER_Wojewodztwo, U_TER_Powiat, U_TER_Gmina",
             "U_TER_Wojewodztwo, U_TER_Powiat, U_TER_Gmina"},
            {"Zestawienie klientów w rozbiciu na miejscowości",
             "U_TER_Wojewodztwo, U_TER_Powiat, U_TER_Gmina, U_TER_Miejscowosc",
             "U_TER_Wojewodztwo, U_TER_Powiat, U_TER_Gmina, U_TER_Miejscowosc"},
            {"Zestawienie klientów w rozbiciu na miejscowości i tchnologię dostępu",
             "U_TER_Miejscowosc, U_SIIS_TECHNOLOGIA",
             "U_TER_Wojewodztwo, U_TER_Powiat, U_TER_Gmina, U_TER_Miejscowosc, U_SIIS_TECHNOLOGIA"},
            {"Zestawienie klientów w rozbiciu na miejscowości i medium transmisyjne",
             "U_TER_Miejscowosc, U_SIIS_MEDIUM",
             "U_TER_Wojewodztwo, U_TER_Powiat, U_TER_Gmina, U_TER_Miejscowosc, U_SIIS_MEDIUM"}};
        for (const auto& b : blocks) {
            header(QString::fromUtf8(b.title));
            const QStringList columns = QString::fromLatin1(b.columns).split(QStringLiteral(", "));
            QStringList parts;
            for (const QString& c : columns)
                parts << QStringLiteral("nullif(") + c + QStringLiteral(", '')");
            // One text per group, its values joined by the arrow; concat_ws leaves a missing one out.
            m_lines << m_s->GetQueryValuesAsList(
                QStringLiteral("select concat_ws(:p1, ") + parts.join(QStringLiteral(", ")) +
                    QStringLiteral(", count(*)) from TmpFxx group by ") + QLatin1String(b.order) +
                    QStringLiteral(" order by ") + QLatin1String(b.order),
                {kFxxArrow});
            m_lines << QString();
        }
    }

    void users()
    {
        header(QStringLiteral("Zestawienie liczby użytkowników dostępu do sieci Internet"));
        const auto group = [this](const QString& label, const QString& condition, const TArgs& args) {
            TArgs a = args;
            const int privateCount =
                count(QStringLiteral("select count(*) from TmpFxx where U_CZYFIRMA=0") + condition, a);
            const int business =
                count(QStringLiteral("select count(*) from TmpFxx where U_CZYFIRMA=1") + condition, a);
            line(label + QStringLiteral(" (ogółem)"), FxxUsers(privateCount + business));
            line(label + QStringLiteral(" (konsumenci)"), FxxUsers(privateCount));
            line(label + QStringLiteral(" (biznes)"), FxxUsers(business));
            m_lines << separator() << QString();
        };
        group(QStringLiteral("Liczba użytkowników"), QString(), {});
        for (size_t i = 1; i < std::size(kFxxGroups); ++i) {
            TArgs args;
            const QString c = fxxGroupCondition(kFxxGroups[i], args);
            group(QStringLiteral("Liczba użytkowników w technologii ") +
                      QString::fromUtf8(kFxxGroups[i].label),
                  c, args);
        }
    }

    // Invoices and payment demands of the year of TmpSIIS's subscribers (of one technology group).
    void revenues(const TFxxGroup* g)
    {
        TArgs groupArgs;
        const QString groupCondition = g ? fxxGroupCondition(*g, groupArgs) : QString();
        const auto invoices = [&](const QString& kind) {
            TArgs a = {m_yearFrom, m_yearTo};
            a.insert(a.end(), groupArgs.begin(), groupArgs.end());
            return sum(
                QStringLiteral("select sum(FV_SUMANETTO) from Fv join TmpSIIS on U_INDEX=FV_INDEXUSER where "
                               "FV_DATAWYSTAWIENIA>=? and FV_DATAWYSTAWIENIA<=? and ") +
                    kind + groupCondition,
                a);
        };
        const Amount4 fvPrivate = invoices(QStringLiteral("U_CZYFIRMA=0"));
        const Amount4 fvBusiness = invoices(QStringLiteral("U_CZYFIRMA=1"));
        TArgs a = {m_yearFrom, m_yearTo};
        a.insert(a.end(), groupArgs.begin(), groupArgs.end());
        // Payment demands are gross; they go with the private subscribers.
        const Amount4 demands = sum(
            QStringLiteral("select sum(PZ_KWOTADOZAPLATY/1.23) from Pz join TmpSIIS on U_INDEX=PZ_INDEXUSER "
                           "where PZ_DATAWYSTAWIENIA>=? and PZ_DATAWYSTAWIENIA<=?") +
                (g ? QStringLiteral(" and U_CZYFIRMA=0") : QString()) + groupCondition,
            a);
        const QString label =
            g ? QStringLiteral("Przychody z usług w technologii ") + QString::fromUtf8(g->label)
              : QStringLiteral("Przychody z usług");
        if (!g) header(QStringLiteral("Zestawienie przychodów z usług dostępu do sieci Internet (netto)"));
        m_lines << QStringLiteral("Faktury:");
        line(label + QStringLiteral(" (ogółem)"), amount(fvPrivate + fvBusiness));
        line(label + QStringLiteral(" (konsumenci)"), amount(fvPrivate));
        line(label + QStringLiteral(" (biznes)"), amount(fvBusiness));
        m_lines << QString() << QStringLiteral("Faktury i polecenia zapłaty:");
        line(label + QStringLiteral(" (ogółem)"), amount(fvPrivate + fvBusiness + demands));
        line(label + QStringLiteral(" (konsumenci)"), amount(fvPrivate + demands));
        line(label + QStringLiteral(" (biznes)"), amount(fvBusiness));
        m_lines << separator() << QString();
    }

    static QString amount(Amount4 v) { return FxxAmount(v.roundedTo(2).toDouble()); }

    TDedicatedSession* m_s;
    TFxxRequest m_r;
    QString m_yearFrom, m_yearTo;
    QStringList m_lines;
};

} // namespace

QString FxxUsers(qint64 count)
{
    return BlankGroupedNumber(count) + QStringLiteral(" użytkowników");
}

QString FxxAmount(double value)
{
    const qint64 cents = qint64(std::llround(value * 100.0));
    const qint64 whole = (cents < 0 ? -cents : cents) / 100;
    const qint64 part = (cents < 0 ? -cents : cents) % 100;
    return (cents < 0 ? QStringLiteral("-") : QString()) + BlankGroupedNumber(whole) + QLatin1Char(',') +
           QStringLiteral("%1").arg(part, 2, 10, QLatin1Char('0')) + QStringLiteral(" zł");
}

QStringList BuildRaportFxx(const TFxxRequest& request)
{
    TDedicatedSession* s = GlobalSession();
    dropFxxTables(s);
    struct TDropAtEnd
    {
        TDedicatedSession* s;
        ~TDropAtEnd() { dropFxxTables(s); }
    } dropAtEnd{s};
    return TFxxReport(s, request).Build();
}

QString RunRaportFxx(const TFxxRequest& request, QStringList* lines)
{
    QElapsedTimer watch;
    watch.start();
    const QStringList built = BuildRaportFxx(request);
    if (lines) *lines = built;
    const QString path = request.Folder + FxxFileName;
    // The regulator reads it in code page 1250: a letter it lacks is refused, not left out.
    RequireCp1250Lines(path, built);
    QByteArray bytes;
    for (const QString& l : built)
        bytes += StringToCp1250(l) + "\r\n";
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        throw std::runtime_error(("Nie można zapisać pliku " + path).toStdString());
    LogTempInsert(QStringLiteral("RaportFxx "), ReportSecondsText(watch.elapsed()));
    return path;
}
