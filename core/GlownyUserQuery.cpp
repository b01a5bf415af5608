/*
 * Builds the SQL for the main subscriber grid from a filter: a WHERE part with numbered bound
 * parameters, an ORDER BY from up to four sort fields, and an optional LIMIT range. Search words
 * are matched with LIKE against a fixed list of columns and view expressions. A click on a column
 * title cycles that column's sort order and expands composite columns into several sort fields.
 * The rest works out a row's colours from the subscriber's flags and dates, and sets, clears or
 * counts the U_ZAZNACZONY_TEMP ticks in Userdb.
 */
#include "core/GlownyUserQuery.h"

#include "core/Columns.h"
#include "core/Funkcje.h"
#include "core/Query.h"

#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cmath>

// Sort fields come from the grid's columns and the stored settings; only a
// plain column name may reach the ORDER BY text.
bool IsSqlIdentifier(const QString& s)
{
    // The static pattern is compiled once, and its anchors make it match the whole string:
    // "U_NAZWISKO" passes, while "U_NAZWISKO DESC", an empty string or a leading digit fail.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(s).hasMatch();
}

QString LikePattern(const QString& word)
{
    // The % on both sides lets the word match anywhere in the value, so "Kowal" matches
    // "Kowalski".
    return QStringLiteral("%") + EscapeLikeText(word) + QStringLiteral("%");
}

QString BindArg(TArgs& args, const TArg& value)
{
    args.push_back(value);
    // The placeholder is numbered by the new size, so the first value becomes :p1 and the second
    // :p2. Names follow push order, so clearing args means rebuilding every placeholder text made
    // from them.
    return QStringLiteral(":p") + QString::number(args.size());
}

QString DateLike(const QString& column)
{
    // The date is turned into yyyy-mm-dd text so that a typed fragment such as "2020-03" can match
    // it through LIKE.
    return QStringLiteral("DATE_FORMAT(") + column + QStringLiteral(", '%Y-%m-%d')");
}

QString GroupSlotsClause(const QString& columnPrefix, const QList<int>& ids, bool showMode)
{
    // With show mode, ids {3,7} and prefix U_GRUPA, each slot gives " (U_GRUPA1=3 OR U_GRUPA1=7) "
    // and the ten slots are ORed: any slot holding any id selects the row. In hide mode each slot
    // gives (col<>3 AND col<>7), ANDed, so no slot may hold any id.
    QStringList idTexts;
    for (int id : ids)
        idTexts << QString::number(id);
    QStringList conds;
    for (int k = 1; k <= 10; ++k) {
        const QString col = columnPrefix + QString::number(k);
        if (showMode)
            conds << QStringLiteral(" (") + col + QLatin1Char('=') +
                         idTexts.join(kCrLf + QStringLiteral(" OR ") + col + QLatin1Char('=')) +
                         QStringLiteral(") ");
        else
            conds << QStringLiteral(" (") + col + QStringLiteral("<>") +
                         idTexts.join(kCrLf + QStringLiteral(" AND ") + col + QStringLiteral("<>")) +
                         QStringLiteral(") ");
    }
    const QString joiner = kCrLf + (showMode ? QStringLiteral(" OR ") : QStringLiteral(" AND "));
    return QStringLiteral(" AND( ") + QLatin1Char(' ') + conds.join(joiner) + QLatin1Char(' ') +
           QStringLiteral(" )") + kCrLf;
}

QStringList SortOrderParts(const std::array<QString, 4>& fields, int order)
{
    QStringList parts;
    // Order 0 means unsorted and gives no parts. Otherwise 1 means ASC and any other value DESC.
    if (order == 0) return parts;
    // Empty fields and anything that is not a plain identifier are dropped. For example
    // {U_NAZWISKO, U_IMIE, "", ""} with order 2 gives "U_NAZWISKO DESC" and "U_IMIE DESC".
    for (const QString& field : fields)
        if (!field.isEmpty() && IsSqlIdentifier(field))
            parts << field + (order == 1 ? QStringLiteral(" ASC") : QStringLiteral(" DESC"));
    return parts;
}

namespace {

// State 1 selects active rows: activated on or before today and not deactivated by today. State 2
// selects the rest. State 3 selects only the waiting room, and any other value leaves the waiting
// room out.
QString StateClause(int state, const QDate& today, TArgs& args)
{
    const QString d = today.toString(QStringLiteral("yyyy-MM-dd"));
    switch (state) {
    case 1: {
        // Today's date is bound twice because each placeholder uses its own argument.
        const QString a = BindArg(args, d);
        const QString b = BindArg(args, d);
        return QStringLiteral(" AND (((U_DATAAKTYWACJI<>'0000-00-00') AND ( U_DATAAKTYWACJI <=") + a +
               QStringLiteral(" )) AND (( U_DATADEAKTYWACJI = 0 ) OR (U_DATADEAKTYWACJI >") + b +
               QStringLiteral(")))") + kCrLf + QStringLiteral(" AND (U_POCZEKALNIA <> 1)") + kCrLf;
    }
    case 2: {
        const QString a = BindArg(args, d);
        const QString b = BindArg(args, d);
        return QStringLiteral(" AND (((U_DATAAKTYWACJI<>'0000-00-00') AND ( U_DATAAKTYWACJI >") + a +
               QStringLiteral(" )) OR (U_DATAAKTYWACJI='0000-00-00') OR (( U_DATADEAKTYWACJI <=") + b +
               QStringLiteral(" ) AND ( U_DATADEAKTYWACJI <>'0000-00-00' )))") + kCrLf +
               QStringLiteral(" AND (U_POCZEKALNIA <> 1)") + kCrLf;
    }
    case 3:
        return QStringLiteral(" AND (U_POCZEKALNIA = 1)") + kCrLf;
    default:
        return QStringLiteral(" AND (U_POCZEKALNIA <> 1)") + kCrLf;
    }
}

} // namespace

const QStringList& UserSearchExpressions()
{
    // The list is built on the first call and then reused. Its order matters, because
    // BuildUserQuery puts exprs[0] first in each word's group and closes the group after the last
    // one. The collate utf8_bin entries compare bytes, so they match case-sensitively.
    static const QStringList list = [] {
        QStringList l{col::U_IMIE,
                      col::U_NAZWISKO,
                      QStringLiteral("vU_NazwiskoImie"),
                      QStringLiteral("vU_DownUpAll"),
                      QStringLiteral("vU_ADR_UlicaNr collate utf8_bin"),
                      QStringLiteral("vU_ADR_Adres collate utf8_bin"),
                      QStringLiteral("vU_KOR_Adres2 collate utf8_bin"),
                      QStringLiteral("vU_LOK_Adres collate utf8_bin"),
                      QStringLiteral("vU_ADR_UlicaNr"),
                      QStringLiteral("vU_ADR_UlicaNrPelny collate utf8_bin"),
                      QStringLiteral("vU_LOK_UlicaNr"),
                      QStringLiteral("vU_LOK_UlicaNrPelny collate utf8_bin"),
                      QStringLiteral("vU_KOR_UlicaNr"),
                      QStringLiteral("vU_KOR_UlicaNrPelny collate utf8_bin")};
        for (const TDbColumn& c : {col::U_TEL1,
                                   col::U_TEL2,
                                   col::U_EMAIL,
                                   col::U_NRDOWODU,
                                   col::U_PESEL,
                                   col::U_NIP,
                                   col::U_NRRACHUNKU1,
                                   col::U_NRRACHUNKU2,
                                   col::U_ADR_ULICA,
                                   col::U_ADR_MIEJSCOWOSC,
                                   col::U_ADR_POCZTA,
                                   col::U_KOR_POCZTA,
                                   col::U_LOK_POCZTA,
                                   col::U_ADR_KOD,
                                   col::U_LOK_NAZWA,
                                   col::U_LOK_ULICA,
                                   col::U_LOK_MIEJSCOWOSC,
                                   col::U_LOK_KOD,
                                   col::U_KOR_NAZWA,
                                   col::U_KOR_ULICA,
                                   col::U_KOR_MIEJSCOWOSC,
                                   col::U_KOR_KOD,
                                   col::U_UWAGI,
                                   col::U_NOTATKA,
                                   col::U_NRGG,
                                   col::U_LOGIN,
                                   col::U_HASLO,
                                   col::U_NRKLIENTA})
            l << c;
        for (const TDbColumn& c : {col::U_DATADEAKTYWACJI, col::U_DATADODANIA, col::U_DATAWYKLUCZENIAZBLOKAD,
                                   col::U_TERMINARZDATA, col::U_DATAKONCAUMOWY})
            l << DateLike(c);
        l << col::U_INDYWTERMINPLATNOSCIFORMA << QStringLiteral("U_SIIS_ID") << QStringLiteral("U_SIIS_ID2")
          << col::U_NOTATKA2;
        return l;
    }();
    return list;
}

void UserGridTitleClick(TUserSort& sort, int columnIndex, const QString& field)
{
    sort.Column = columnIndex;
    // A composite column stores its first part: read it back as the column.
    QString first = sort.Fields[0];
    if (first == col::U_NAZWISKO)
        first = QStringLiteral("vU_NazwiskoImie");
    else if (first == col::U_ADR_ULICA)
        first = QStringLiteral("vU_ADR_UlicaNr");
    else if (first == col::U_PASMODOWNLOADDZIEN)
        first = QStringLiteral("vU_DownUpAll");
    if (first.compare(field, Qt::CaseInsensitive) == 0) {
        // Repeated clicks on one column cycle the order 1 (ascending) to 2 (descending) to 0
        // (unsorted) and back to 1. A different column starts at 1.
        sort.Order = sort.Order == 1 ? 2 : sort.Order == 2 ? 0 : 1;
    } else {
        sort.Order = 1;
        sort.Fields[0] = field;
    }
    // The lambda overwrites only as many leading slots as it is given, starting at Fields[0].
    auto set = [&sort](std::initializer_list<TDbColumn> fields) {
        int k = 0;
        for (const TDbColumn& f : fields)
            sort.Fields[size_t(k++)] = f;
    };
    // A first click on "vU_NazwiskoImie" leaves Order 1 with Fields[0]=U_NAZWISKO and
    // Fields[1]=U_IMIE.
    if (field == QLatin1String("vU_NazwiskoImie"))
        set({col::U_NAZWISKO, col::U_IMIE});
    else if (field == QLatin1String("vU_ADR_UlicaNr"))
        set({col::U_ADR_ULICA, col::U_ADR_NRDOMU, col::U_ADR_NRLOKALU});
    else if (field == col::U_ADR_MIEJSCOWOSC)
        set({col::U_ADR_MIEJSCOWOSC, col::U_ADR_ULICA, col::U_ADR_NRDOMU, col::U_ADR_NRLOKALU});
    else if (field == QLatin1String("vU_DownUpAll"))
        set({col::U_PASMODOWNLOADDZIEN, col::U_PASMOUPLOADDZIEN, col::U_PASMODOWNLOADNOC,
             col::U_PASMOUPLOADNOC});
}

QString SortSign(int order)
{
    // Gives "+" for ascending, "-" for descending and nothing for unsorted.
    return order == 1 ? QStringLiteral("+") : order == 2 ? QStringLiteral("-") : QString();
}

TUserQuery BuildUserQuery(const TUserFilter& f, const QDate& today)
{
    TUserQuery out;
    TArgs& args = out.Args;
    // "(1=1)" lets every later condition start with AND.
    QString where = QStringLiteral(" WHERE (1=1) ");

    const QString t = f.Search.trimmed();
    if (!t.isEmpty()) {
        // With ExcludeWords each expression becomes NOT LIKE and they are joined by AND, so a word
        // must appear in none of them. Otherwise any one expression may match.
        const QString j = f.ExcludeWords ? QStringLiteral("AND") : QStringLiteral("OR");
        const QString n = f.ExcludeWords ? QStringLiteral("NOT") : QString();
        // A leading quote makes the rest of the text one phrase, spaces included. Otherwise each
        // space-separated word is searched on its own.
        const QStringList words = t.startsWith(QLatin1Char('"')) ? QStringList{t.mid(1)}
                                                                 : SplitToStringList(QStringLiteral(" "), t);
        where += QStringLiteral(" AND ( ");
        const QStringList& exprs = UserSearchExpressions();
        // The search is limited to the sorted column only while a sort is active and that column's
        // name is a plain identifier.
        const bool inSorted = f.SortedColumnOnly && f.Sort.Order != 0 && IsSqlIdentifier(f.SortedColumnField);
        for (int i = 0; i < words.size(); ++i) {
            const QString pattern = LikePattern(words[i]);
            // The groups of the second and later words are ANDed, so every word must be found.
            const QString o = i == 0 ? QStringLiteral("(") : QStringLiteral("AND (");
            if (inSorted) {
                where += QLatin1Char(' ') + o + QStringLiteral(" (") + f.SortedColumnField +
                         QLatin1Char(' ') + n + QStringLiteral(" LIKE ") + BindArg(args, pattern) +
                         QStringLiteral("))") + kCrLf;
                continue;
            }
            where += QLatin1Char(' ') + o + QStringLiteral(" (") + exprs[0] + QLatin1Char(' ') + n +
                     QStringLiteral(" LIKE ") + BindArg(args, pattern) + QStringLiteral(") ") + kCrLf;
            for (int c = 1; c < exprs.size(); ++c) {
                // Only the last expression closes both its own parenthesis and the word's group.
                const bool last = c + 1 == exprs.size();
                where += QLatin1Char(' ') + j + QStringLiteral(" (") + exprs[c] + QLatin1Char(' ') + n +
                         QStringLiteral(" LIKE ") + BindArg(args, pattern) +
                         (last ? QStringLiteral("))") : QStringLiteral(")")) + kCrLf;
            }
        }
        // "tauron.show" lists the subscribers with a wholesale order instead.
        if (!words.isEmpty() && words.last() == QLatin1String("tauron.show")) {
            where = QStringLiteral(" where (length(UADD_TAURONBSA)>5 ");
            // The replaced WHERE has none of the earlier placeholders, so their arguments are
            // dropped too. Later ones are numbered from :p1 again.
            args.clear();
        }
        where += QStringLiteral(" ) ");
    }

    // The group clause is added only for a non-empty id list.
    if (!f.GroupIds.isEmpty())
        where += GroupSlotsClause(QStringLiteral("U_GRUPA"), f.GroupIds, f.GroupShowMode);
    where += StateClause(f.State, today, args);

    if (f.Zalegle) {
        where += QStringLiteral(" AND ( U_SALDOZALEGLE > 0 ) ") + kCrLf;
        if (f.ZalegleKind == 1) where += QStringLiteral(" AND ( U_BLOKUJ > 0 ) ") + kCrLf;
        if (f.ZalegleKind == 2)
            where += QStringLiteral(" AND ( U_POWIADAMIAJ > 0 and U_BLOKUJ = 0) ") + kCrLf;
    }
    if (f.Terminarz) where += QStringLiteral(" AND ( U_TERMINARZDATA > 0 ) ") + kCrLf;
    if (f.BezAbonamentu) where += QStringLiteral(" AND ( U_KWOTAABONAMENTU = 0) ") + kCrLf;
    if (f.BezFakturowania) where += QStringLiteral(" AND ( U_AUTOMATYCZNEFAKTURY = 0 ) ") + kCrLf;
    if (f.BezTeryt) where += QStringLiteral(" AND ( U_TER_SYM_UL = '' ) ") + kCrLf;
    if (f.BezUrzadzen)
        where += QStringLiteral(" AND ( (select count(*) from Mac where M_INDEXUSER=U_INDEX) = 0 ) ") + kCrLf;
    if (f.Firma)
        where += (f.FirmaNegacja ? QStringLiteral(" AND ( U_CZYFIRMA = 0 ) ")
                                 : QStringLiteral(" AND ( U_CZYFIRMA = 1 ) ")) +
                 kCrLf;
    if (f.ZaznaczeniWKarcie) where += QStringLiteral(" AND ( U_ZAZNACZ = 1 ) ") + kCrLf;
    if (f.Zaznaczeni)
        where += (f.ZaznaczeniNegacja ? QStringLiteral(" AND ( U_ZAZNACZONY_TEMP = 0 ) ")
                                      : QStringLiteral(" AND ( U_ZAZNACZONY_TEMP = 1 ) ")) +
                 kCrLf;
    if (f.Podmiot)
        where += QStringLiteral(" AND ( U_PODMIOT = ") + BindArg(args, f.PodmiotId) + QStringLiteral(" ) ") +
                 kCrLf;
    if (f.Geo) {
        if (f.GeoKind == 0)
            where += QStringLiteral(" AND (U_GEOLOK_SZEROKOSC=0 or U_GEOLOK_DLUGOSC=0) ") + kCrLf;
        else if (f.GeoKind == 1)
            where += QStringLiteral(" AND (U_GEOLOK_SZEROKOSC<>0 and U_GEOLOK_DLUGOSC<>0) ") + kCrLf;
        else if (f.GeoKind == 2)
            where += QStringLiteral(" AND U_WSPGEORECZNIE=1 ") + kCrLf;
    }

    QString order;
    {
        const QStringList parts = SortOrderParts(f.Sort.Fields, f.Sort.Order);
        if (!parts.isEmpty()) {
            order = QStringLiteral(" order by ") + parts.join(QStringLiteral(", "));
            // Unless the sort already starts with the surname, surname and first name are added as
            // tie-breakers.
            if (f.Sort.Fields[0] != col::U_NAZWISKO) order += QStringLiteral(", U_NAZWISKO ASC, U_IMIE ASC ");
        }
    }

    QString limit;
    if (f.Range) {
        bool ok1 = false, ok2 = false;
        const int first = f.RangeFirst.trimmed().toInt(&ok1);
        const int count = f.RangeCount.trimmed().toInt(&ok2);
        // RangeFirst counts from 1 and MySQL's offset from 0. For example "11" and "20" give "
        // LIMIT 10,20". Text that does not parse falls back to 1 for either number.
        limit = ok1 ? QStringLiteral(" LIMIT ") + QString::number(qMax(0, first - 1))
                    : QStringLiteral(" LIMIT 1");
        limit += ok2 ? QStringLiteral(",") + QString::number(qMax(0, count)) : QStringLiteral(", 1");
    }

    out.Where = where;
    out.Order = order;
    out.Limit = limit;
    // @i is reset to 0 in a derived table, so RowCount numbers the returned rows from 1 in output
    // order.
    out.Sql = QStringLiteral(
                  "SELECT convert((@i := @i + 1), UNSIGNED) as RowCount, vUserdb.* FROM (select @i := 0) "
                  "Trc, vUserdb ") +
              where + order + limit;
    return out;
}

void ApplyUserQuery(TQuery& query, const TUserQuery& built)
{
    // The text is set before the arguments are bound, so the :pN names exist when they are bound.
    query.SetSQL(built.Sql);
    query.BindArgs(built.Args);
}

QString UserIdListText(const QStringList& ids)
{
    QStringList all = ids;
    // The "0" keeps the list from being empty: no ids gives " in (0) ", which is valid SQL.
    all << QStringLiteral("0");
    return QStringLiteral(" in (") + all.join(QLatin1Char(',')) + QStringLiteral(") ");
}

QString UserWhereText(const QString& idList)
{
    // For example ids {5,8} give " WHERE U_INDEX in (5,8,0) ".
    return QStringLiteral(" WHERE U_INDEX") + idList;
}

QStringList DistinctKeys(const TQuery& query, const QString& keyField)
{
    QStringList out;
    // A missing field gives an empty list.
    const TField* f = query.FindField(keyField);
    if (!f) return out;
    const int col = f->Index();
    QSet<QString> seen;
    const int n = query.RecordCount();
    out.reserve(n);
    seen.reserve(n);
    for (int r = 0; r < n; ++r) {
        const QString v = query.CellText(r, col);
        // Empty values and repeats are skipped, and the first occurrence keeps its place in record
        // order.
        if (v.isEmpty() || seen.contains(v)) continue;
        seen.insert(v);
        out << v;
    }
    return out;
}

// ---------------------------------------------------------------- row look

QColor ColorFromTColor(unsigned bgr)
{
    // Red is in the low byte and blue in the high one. For example 0x66DDFF gives red 0xFF, green
    // 0xDD and blue 0x66.
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

bool UserInactive(const TUserRowData& row, const QDate& today)
{
    // A row counts as inactive when it is deactivated on or before today, activated only later, or
    // has no activation date at all.
    if (row.DataDeaktywacji.isValid() && today >= row.DataDeaktywacji) return true;
    if (row.DataAktywacji.isValid() && today < row.DataAktywacji) return true;
    return !row.DataAktywacji.isValid();
}

TUserRowLook UserRowLook(const TUserRowData& row, const QDate& today, const QColor& windowColor)
{
    TUserRowLook look;
    const QColor white(255, 255, 255);
    const QColor yellow = ColorFromTColor(0x66DDFF);
    if (row.Poczekalnia) {
        // The longer the wait, the more orange.
        int e = row.DataDodania.isValid() ? int(std::lround(double(row.DataDodania.daysTo(today)) + 1)) : 360;
        // Entries up to three days old get weight 0, and the weight is capped at 360.
        if (e <= 3) e = 0;
        e = std::min(e, 360);
        look.Background = BlendColors(ColorFromTColor(0x4080FF), white, e, 50);
        look.WaitingRoom = true;
        return look;
    }
    // Later rules override earlier ones. Blocking replaces the reminder background, the grey of
    // inactive rows replaces the red of marked rows, and a due terminarz date replaces both
    // backgrounds.
    if (row.Powiadamiaj) look.Background = BlendColors(yellow, white, 1, 1);
    if (row.Blokuj) look.Background = yellow;
    if (row.Zaznacz) look.Font = QColor(255, 0, 0);
    if (UserInactive(row, today)) look.Font = ColorFromTColor(0xC0C0C0);
    if (row.TerminarzData.isValid() && today >= row.TerminarzData)
        look.Background = row.Powiadamiaj ? BlendColors(ColorFromTColor(0x008000), yellow, 1, 5)
                                          : BlendColors(ColorFromTColor(0x008000), white, 1, 2);
    Q_UNUSED(windowColor);
    return look;
}

// ---------------------------------------------------------------- ticks

void ToggleUserTick(int userIndex, bool ticked)
{
    // The row is set to the opposite of ticked: a ticked row is cleared and an unticked one is
    // set.
    GlobalSession()->ExecQuery(
        ticked ? QStringLiteral("update Userdb set U_ZAZNACZONY_TEMP=0 where U_INDEX=:p1")
               : QStringLiteral("update Userdb set U_ZAZNACZONY_TEMP=1 where U_INDEX=:p1"),
        {userIndex});
}

void TickUsers(const QString& mainUserWhere, bool tick)
{
    // The WHERE part is made of numbers only (the shown keys).
    const QString where = mainUserWhere.isEmpty() ? UserWhereText(UserIdListText({})) : mainUserWhere;
    GlobalSession()->ExecQuery((tick ? QStringLiteral("update Userdb set U_ZAZNACZONY_TEMP=1 ")
                                     : QStringLiteral("update Userdb set U_ZAZNACZONY_TEMP=0 ")) +
                               where);
}

void ClearAllUserTicks()
{
    // "where 1=1" covers every row in Userdb.
    GlobalSession()->ExecQuery(QStringLiteral("update Userdb set U_ZAZNACZONY_TEMP=0 where 1=1"));
}

int CountTickedUsers()
{
    // Counts the ticked rows across all of Userdb, not only the rows in the grid.
    return GlobalSession()->GetQueryValueAsInteger(
        QStringLiteral("select count(1) from Userdb where U_ZAZNACZONY_TEMP=1"));
}
