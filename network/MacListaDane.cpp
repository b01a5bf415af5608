/*
 * Supplies the data side of the device list. MacListaConfig describes the vMac view with its
 * search and sort, and AddMacListaFilters appends each checked filter to the list condition.
 * MacRowStateAt reads a vMac row into TMacRowState, which decides the row's activity and colour.
 * The SMS, e-mail and bulk-move statements take the WHERE text that VisibleDevicesWhereOf builds
 * from the rows read, so they cover only the devices the grid holds.
 */
#include "network/MacListaDane.h"

#include "core/Columns.h"
#include "core/DataModule.h"
#include "core/DbIni.h"
#include "core/DedicatedSession.h"
#include "core/Funkcje.h"
#include "core/NetworkHelpers.h"
#include "core/Query.h"

#include <QSet>

TListConfig MacListaConfig()
{
    TListConfig c;
    c.View = QStringLiteral("vMac");
    c.KeyField = col::M_INDEX;
    c.SearchColumns = {col::M_MAC,
                       col::M_MAC2,
                       col::M_IP,
                       col::M_SNAT,
                       col::M_LOGIN,
                       col::M_PUBIP,
                       col::INF_NAZWA,
                       col::WAN_NAZWA,
                       col::TL_NAZWA,
                       col::RU_NAZWA,
                       col::TU_NAZWA,
                       col::U_IMIE,
                       QStringLiteral("DATE_FORMAT(M_DATAPODLACZENIA, '%Y-%m-%d')"),
                       QStringLiteral("DATE_FORMAT(M_DATAPRZYDZIELENIAPUBIP, '%Y-%m-%d')"),
                       QStringLiteral("M_User"),
                       col::U_NAZWISKO};
    c.FormattedSearchColumns = {col::M_MAC, col::M_MAC2};
    c.FormattedSearchAt = 2;
    c.SearchFormat = MacListaSearchAsMac;
    // Pasted text is bound and its "%" and "_" are only characters.
    c.LiteralSearch = true;
    c.SortGroups = {{col::M_IP, {col::M_IP1, col::M_IP2, col::M_IP3, col::M_IP4}},
                    {col::INF_NAZWA,
                     {col::INF_NAZWA, col::M_PORTPODLACZENIADOINFRA, QStringLiteral("M_User"), QString()}}};
    return c;
}

QString MacListaSearchAsMac(const QString& text)
{
    // Both settings are read at each call; without them the separator is ":" and LiteryMAC is 0.
    return FormatMacAddress(text, ReadIniString(0, QStringLiteral("SeparatorMAC"), QStringLiteral(":")),
                            ReadIniInteger(0, QStringLiteral("LiteryMAC"), 0));
}

namespace {

// MainInfraWhere is the program's own text; still, only a list of keys passes.
bool IsInfraKeyWhere(const QString& where)
{
    // Only this exact head followed by a text that IsInKeyList accepts passes. Anything else falls
    // back to the no-device condition in AddMacListaFilters.
    static const QString head = QStringLiteral(" WHERE (1=1) AND INF_INDEX ");
    return where.startsWith(head) && IsInKeyList(where.mid(head.size()));
}

} // namespace

void AddMacListaFilters(TListCondition& c, const TMacListaFilter& f, TDedicatedSession& s)
{
    const QString connected = col::M_DATAPODLACZENIA;
    if (f.From) c.AddDateFrom(connected, *f.From);
    if (f.To) c.AddDateTo(connected, *f.To);
    if (f.Intrux) c.Add(QStringLiteral(" AND M_CZYDODACDOINTRUXA = 1 "));
    if (f.Mikrotik) c.Add(QStringLiteral(" AND M_CZYDODACDOMT = 1 "));
    if (f.Skrypty) c.Add(QStringLiteral(" AND M_CZYDODACDOSKRYPTOW = 1 "));
    // This is the negation of MacRowActive's date and suspension test, with '0000-00-00' as the
    // empty date. A row matches if it is suspended, its owner was deactivated on or before today,
    // the owner's activation is empty or still to come, or the connection date is empty or still
    // to come.
    if (f.Nieaktywne)
        c.Add(QStringLiteral(
            " AND ((M_CZYZAWIESZONE = 1) or ((U_DATADEAKTYWACJI <= CURDATE()) and (U_DATADEAKTYWACJI <> "
            "'0000-00-00')) or ((U_DATAAKTYWACJI > CURDATE()) or (U_DATAAKTYWACJI = '0000-00-00')) or "
            "((M_DATAPODLACZENIA > CURDATE()) or (M_DATAPODLACZENIA = '0000-00-00'))) "));
    if (f.Podlaczone)
        c.Add(QStringLiteral(" AND M_INDEXMIEJSCEPODLACZENIA=") +
              QString::number(InfraIndexByName(s, f.PodlaczoneName)));
    if (f.MainUsers) c.AddMainUsers(col::M_INDEXUSER, f.MainUserIdList);
    if (f.MainInfra) {
        // A device grid not read yet shows no device.
        const QString where = IsInfraKeyWhere(f.MainInfraWhere)
                                  ? f.MainInfraWhere
                                  : QStringLiteral(" WHERE (1=1) AND INF_INDEX in (0) ");
        c.Add(QStringLiteral(" AND (M_INDEXMIEJSCEPODLACZENIA in (select INF_INDEX from Infrastruktura") +
              where + QStringLiteral(")) "));
    }
}

int InfraIndexByName(TDedicatedSession& s, const QString& name)
{
    // Compared whole: a "_" in the name is no wildcard that picks another device.
    if (name.isEmpty()) return 0;
    return s.GetQueryValueAsInteger(
        QStringLiteral(
            "select INF_INDEX from Infrastruktura where INF_NAZWA = :p1 order by INF_INDEX limit 1"),
        {name});
}

QStringList InfraNameList(TDedicatedSession& s)
{
    QStringList names;
    auto q = s.OpenQuery(QStringLiteral("select distinct INF_NAZWA from Infrastruktura order by INF_NAZWA"));
    for (q->First(); !q->Eof(); q->Next())
        names << q->Fields(0)->AsString();
    names.removeDuplicates();
    names.removeAll(QString());
    // The empty name is removed wherever the sort put it and appended once, so the blank choice is
    // always last.
    names << QString();
    return names;
}

QString InfraNameOf(TDedicatedSession& s, int infIndex)
{
    if (infIndex <= 0) return {};
    return s.GetQueryValueAsString(
        QStringLiteral("select INF_NAZWA from Infrastruktura where INF_INDEX=:p1 limit 1"), {infIndex});
}

int MainGridInfraIndex()
{
    const TQuery* q = Data && Data->QInfra ? Data->QInfra.get() : nullptr;
    if (!q || !q->Active() || q->IsEmpty()) return 0;
    return q->FieldByName(col::INF_INDEX)->AsInteger();
}

QString VisibleDevicesWhereOf(const TQuery& q)
{
    // The -1 keeps the id list non-empty, so a grid with no rows read still gives valid SQL.
    return ListIdWhere(q, col::M_INDEX, QStringLiteral("-1"));
}

QString MacListaLabelText(const TQuery& q)
{
    const int rows = q.Active() ? q.RecordCount() : 0;
    QSet<QByteArray> owners;
    // Owners are counted as distinct raw cells, with nulls left out: rows with owners 5, 5 and 7
    // give "Urządzeń: 3   Użytkowników: 2". A closed query gives zeros.
    if (const TField* f = q.Active() ? q.FindField(col::M_INDEXUSER) : nullptr)
        for (int r = 0; r < rows; ++r)
            if (!q.CellIsNull(r, f->Index())) owners.insert(q.Cell(r, f->Index()));
    return QStringLiteral("Urządzeń: ") + QString::number(rows) + QStringLiteral("   Użytkowników: ") +
           QString::number(owners.size());
}

namespace {

QDate cellDate(const TQuery& q, int row, const TDbColumn& field)
{
    const TField* f = q.FindField(field);
    if (!f || q.CellIsNull(row, f->Index())) return {};
    // Only the first ten characters are parsed, so a value with a time part reads as its day.
    // '0000-00-00' or any unparsable text gives the invalid date that stands for empty.
    return QDate::fromString(QString::fromLatin1(q.Cell(row, f->Index())).left(10), Qt::ISODate);
}

QByteArray cell(const TQuery& q, int row, const QString& field)
{
    const TField* f = q.FindField(field);
    // A missing column reads as empty bytes: the flags read false, and vU_Aktywny, not being "0",
    // reads as active.
    return f ? q.Cell(row, f->Index()) : QByteArray();
}

} // namespace

TMacRowState MacRowStateAt(const TQuery& q, int row)
{
    TMacRowState r;
    r.Zaznaczone = cell(q, row, col::M_CZYZAZNACZONE) == "1";
    r.Zawieszone = cell(q, row, col::M_CZYZAWIESZONE) == "1";
    r.Aktywacja = cellDate(q, row, col::U_DATAAKTYWACJI);
    r.Deaktywacja = cellDate(q, row, col::U_DATADEAKTYWACJI);
    r.Podlaczenie = cellDate(q, row, col::M_DATAPODLACZENIA);
    r.UserActive = cell(q, row, QStringLiteral("vU_Aktywny")) != "0";
    return r;
}

bool MacRowActive(const TMacRowState& r, const QDate& today)
{
    // Example: not suspended, activation yesterday, connection today and no deactivation gives
    // active. A deactivation today, or an empty activation date, makes the row inactive.
    // UserActive is not consulted.
    return !r.Zawieszone && (!r.Deaktywacja.isValid() || r.Deaktywacja > today) && r.Aktywacja.isValid() &&
           r.Aktywacja <= today && r.Podlaczenie.isValid() && r.Podlaczenie <= today;
}

QColor MacRowTextColor(const TMacRowState& r, const QDate& today)
{
    // Inactivity wins over the flag, so an inactive flagged device is grey rather than red.
    if (!MacRowActive(r, today)) return BlendColors(Qt::gray, Qt::white, 1, 1);
    return r.Zaznaczone ? QColor(Qt::red) : QColor();
}

namespace {

QString owners(const QString& visibleWhere)
{
    // visibleWhere goes into the subquery as it is, so it must carry its own WHERE, as the text
    // from VisibleDevicesWhereOf does.
    return QStringLiteral("U_INDEX in (select distinct M_INDEXUSER from vMac ") + visibleWhere +
           QStringLiteral(") ");
}

} // namespace

TMacOwnersSql MacOwnersSmsSql(const QString& visibleWhere)
{
    // Count and list share one condition, so the number shown before sending matches the rows
    // listed. A number longer than 8 characters in either telephone field qualifies.
    const QString cond =
        QStringLiteral("where (Length(U_TEL1) > 8 or Length(U_TEL2) > 8) and ") + owners(visibleWhere);
    return {QStringLiteral("select count(*) from vUserdb ") + cond,
            QStringLiteral("select U_INDEX, U_TEL1, U_TEL2 from vUserdb ") + cond};
}

TMacOwnersSql MacOwnersEmailSql(const QString& visibleWhere)
{
    const QString cond = QStringLiteral("where Length(U_EMAIL) > 5 and ") + owners(visibleWhere);
    return {QStringLiteral("select count(*) from vUserdb ") + cond,
            QStringLiteral("select U_INDEX, U_EMAIL from vUserdb ") + cond};
}

qint64 MoveListedDevices(TDedicatedSession& s, const QString& visibleWhere, int targetInfraIndex)
{
    // visibleWhere runs here against Mac rather than vMac, so it may name only Mac columns; the
    // target index is bound.
    return s
        .ExecQuery(QStringLiteral("update Mac set M_INDEXMIEJSCEPODLACZENIA=:p1 ") + visibleWhere,
                   {targetInfraIndex})
        .RowsAffected;
}
