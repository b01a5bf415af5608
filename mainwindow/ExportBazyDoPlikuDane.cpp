#include "mainwindow/ExportBazyDoPlikuDane.h"

#include "billing/Salda.h"
#include "core/ActivityLog.h"
#include "core/Amount4.h"
#include "core/AmountText.h"
#include "core/ColumnFit.h"
#include "core/Columns.h"
#include "core/DbError.h"
#include "core/DedicatedSession.h"
#include "core/Funkcje.h"
#include "core/Funkcje2.h"
#include "core/ImportedText.h"
#include "core/NetworkHelpers.h"
#include "core/PreparedQuery.h"
#include "core/Query.h"
#include "core/RachunkiBankowe.h"
#include "core/RunLocks.h"
#include "core/Session.h"
#include "core/TaxIdText.h"
#include "core/VatRates.h"
#include "mainwindow/UserDodajRules.h"

#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <array>
#include <optional>

namespace {

// A number text as the server reads it into an integer column: leading
// blanks, a sign and the digits that follow; anything else counts as 0.
qint64 LeadingInteger(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+')))
        negative = text[i++] == QLatin1Char('-');
    qint64 v = 0;
    for (; i < text.size() && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); ++i)
        v = v * 10 + (text[i].unicode() - '0');
    return negative ? -v : v;
}

const TDbColumn kUserFields[] = {col::U_NRKLIENTA,
                                 col::U_NAZWISKO,
                                 col::U_IMIE,
                                 col::U_TEL1,
                                 col::U_TEL2,
                                 col::U_EMAIL,
                                 col::U_NRDOWODU,
                                 col::U_PESEL,
                                 col::U_NIP,
                                 col::U_NRRACHUNKU1,
                                 col::U_LOGIN,
                                 col::U_HASLO,
                                 col::U_ADR_KOD,
                                 col::U_ADR_POCZTA,
                                 col::U_ADR_MIEJSCOWOSC,
                                 col::U_ADR_ULICA,
                                 col::U_ADR_NRDOMU,
                                 col::U_ADR_NRLOKALU,
                                 col::U_AUTOMATYCZNEFAKTURY,
                                 col::U_DATADODANIA,
                                 col::U_DATAAKTYWACJI,
                                 col::U_UWAGI};
const TDbColumn kTariffFields[] = {col::U_PASMODOWNLOADDZIENTXT, col::U_PASMOUPLOADDZIENTXT,
                                   col::U_PASMODOWNLOADNOCTXT, col::U_PASMOUPLOADNOCTXT};
const TDbColumn kItemFields[] = {col::UFV_NAZWAUSLUGI, col::UFV_ILOSC,         col::UFV_JEDNMIARY,
                                 col::UFV_SYMBOL,      col::UFV_STAWKAVAT_TXT, col::UFV_CENABRUTTO,
                                 col::UFV_OPIS,        col::UFV_CZYAKTYWNA,    col::UFV_DATASTART,
                                 col::UFV_DATAEND,     col::UFV_KOSZTBRUTTO,   col::UFV_CZYJEDNORAZOWA};
const TDbColumn kDeviceFields[] = {col::M_MAC,          col::M_IP,    col::M_PORT,
                                   col::M_PUBIP,        col::M_UWAGI, col::M_DATAPODLACZENIA,
                                   col::M_CZYZAWIESZONE};
// Decimal columns travel with the decimal comma.
const TDbColumn kDecimalFields[] = {col::UFV_ILOSC, col::UFV_CENABRUTTO, col::UFV_KOSZTBRUTTO};

constexpr int kUserCount = 22, kTariffCount = 4, kItemCount = 12, kDeviceCount = 7;
// Subscribers asked about in one look-up of the numbers, accounts and logins.
constexpr size_t kLinesPerLookUp = 250;

bool isDecimal(const TDbColumn& name)
{
    for (const TDbColumn& d : kDecimalFields)
        if (d == name) return true;
    return false;
}

// The first line of a file whose values carry their line breaks escaped.
// Older files lack it and are read as they always were; an older import
// passes over it as a record it does not know.
QString escapedMark(QChar sep)
{
    return QStringLiteral("E") + sep + QStringLiteral("1") + sep;
}

// A value's line breaks and backslashes as two-character escapes: a record
// stays on one line, and what was written is read back as it was.
QString escapeValue(const QString& v)
{
    QString out;
    out.reserve(v.size());
    for (QChar c : v) {
        if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else if (c == QLatin1Char('\r'))
            out += QStringLiteral("\\r");
        else
            out += c;
    }
    return out;
}

QString unescapeValue(const QString& v)
{
    if (!v.contains(QLatin1Char('\\'))) return v;
    QString out;
    out.reserve(v.size());
    for (qsizetype i = 0; i < v.size(); ++i) {
        const QChar c = v[i];
        if (c != QLatin1Char('\\') || i + 1 == v.size()) {
            out += c;
            continue;
        }
        const QChar n = v[++i];
        if (n == QLatin1Char('n'))
            out += QLatin1Char('\n');
        else if (n == QLatin1Char('r'))
            out += QLatin1Char('\r');
        else
            out += n;
    }
    return out;
}

class TLineWriter
{
public:
    TLineWriter(QChar sep, QStringList& out) : m_sep(sep), m_out(out) {}

    // The record's line, each value escaped; a value holding the separator is refused.
    template <size_t N>
    void Record(const char* letter, TQuery& q, const TDbColumn (&fields)[N], const QString& customer)
    {
        QString line = QLatin1String(letter) + m_sep;
        for (const TDbColumn& f : fields) {
            QString v = q.FieldByName(f)->AsString();
            if (isDecimal(f)) v.replace(QLatin1Char('.'), QLatin1Char(','));
            if (v.contains(m_sep))
                throw ETextTransferRefused(
                    QStringLiteral(
                        "Klient nr %1: pole %2 zawiera znak separatora \"%3\". Wybierz inny separator.")
                        .arg(customer, f.Text(), QString(m_sep))
                        .toStdString());
            const QString escaped = escapeValue(v);
            if (escaped.size() != v.size()) m_escaped = true;
            line += escaped + m_sep;
        }
        m_out << line;
    }
    // Whether a value carried a line break or a backslash, written escaped.
    bool Escaped() const { return m_escaped; }

private:
    QChar m_sep;
    bool m_escaped = false;
    QStringList& m_out;
};

QString idList()
{
    const QString list = MainUserIdList.trimmed();
    // Spliced into the statement: only a list of keys, and nobody for anything else.
    return IsInKeyList(list) ? QLatin1Char(' ') + list + QLatin1Char(' ') : QStringLiteral(" in (0) ");
}

QString orderBy()
{
    static const QRegularExpression order(QStringLiteral("^\\s*order by [A-Za-z0-9_., ]*$"),
                                          QRegularExpression::CaseInsensitiveOption);
    return order.match(MainUserOrderBy).hasMatch() ? MainUserOrderBy : QString();
}

// Fields of a line: at each separator the collected text; text after the
// last separator does not count. An escaped file's values are read back as
// written; an older file's are trimmed, as they always were.
QStringList splitLine(const QString& line, QChar sep, bool escaped)
{
    QStringList fields;
    qsizetype start = 0;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] != sep) continue;
        const QString v = line.mid(start, i - start);
        fields << (escaped ? unescapeValue(v) : v.trimmed());
        start = i + 1;
    }
    return fields;
}

[[noreturn]] void refuse(int lineNo, const QString& what)
{
    throw ETextTransferRefused(QStringLiteral("Wiersz %1, %2.").arg(lineNo).arg(what).toStdString());
}

// What a "U" line is stored with, and what the operator is told of it.
struct TLineIdentity
{
    QString Number; // as the file gives it, or the next free one
    bool Renumbered = false;
    QString Account, Login;
    QString AccountOfFile;   // what the row keeps should the account given turn out held
    bool GivenLogin = false; // the login of the number, given by the program
    bool NewPassword = false;
    bool AccountMissing = false; // the settings make no account of the number
    QStringList Replaced;        // whose the file's account or login was
};

// A "U" line's values as the file gives them, for the look-up of its block.
struct TLineAhead
{
    qint64 Wanted = 0;
    QString Account, Login;
};

// The customer numbering lock over a run of subscribers: taken once for
// many, and let go every half second for an editor elsewhere to number its
// subscriber within its wait. The numbers, accounts and logins are read once
// for the run and kept with the rows it adds; what other workstations wrote
// meanwhile is looked up past every transaction once for a block of lines,
// before the block's rows are written, and the block's numbers are checked
// once more after them.
class TNumberingInTurns
{
public:
    // A run once more line by line starts its search for free numbers where
    // the first began (top), as if it had settled each line in its turn.
    TNumberingInTurns(TDedicatedSession* s, bool accounts, bool perLine, qint64 top)
        : m_s(s), m_accounts(accounts), m_perLine(perLine), m_known(s), m_top(top)
    {
    }
    void Hold()
    {
        if (m_lock && m_held.elapsed() < 500) return;
        if (m_lock) m_top = -1; // while the lock was free, others may have numbered
        m_lock.reset();
        m_ahead.reset();
        m_lock.emplace(m_s, QString::fromLatin1(CustomerNumberingLock));
        m_held.start();
    }
    // The "U" lines of the next block, each asked about with the block's one
    // look-up before the block's rows are written. Line by line (perLine),
    // each is asked about on its own right before its row.
    void Foresee(std::vector<TLineAhead> lines)
    {
        m_coming = std::move(lines);
        m_next = 0;
        m_ahead.reset();
    }
    // The block's numbers as they stand now, past every transaction: none
    // taken by another row since the block's look-up, none given up for
    // being held that was let go meanwhile. False: the block is to be settled
    // again line by line.
    bool BlockStands()
    {
        const bool stands = m_perLine || NumbersGivenStand(m_rowsOfBlock, m_givenInBlock, m_givenUpInBlock);
        m_rowsOfBlock.clear();
        m_givenInBlock.clear();
        m_givenUpInBlock.clear();
        return stands;
    }
    // The number as the file gives it, or the next free one when it is taken
    // (by a subscriber, or by the account or login another kept: uncommitted
    // rows of others count); the file's account and login unless another
    // subscriber or an earlier line holds them, in which case the line gets
    // those of its own number, as a new subscriber in the editor does.
    TLineIdentity Settle(const QString& numberText, const QString& account, const QString& login,
                         const QString& password)
    {
        const qint64 wanted = LeadingInteger(numberText);
        if (m_top < 0) {
            m_top = UncommittedQueryInteger(m_s, QStringLiteral("select max(U_NRKLIENTA) from Userdb"));
            if (m_firstTop < 0) m_firstTop = m_top;
        }
        bool renumber = !m_known.NumberFree(wanted, accountOf(wanted));
        // What was read for the run may have been given up elsewhere since
        // (the holder deleted): asked with the next free one's look-up.
        bool confirm = renumber;
        for (;;) {
            qint64 number = wanted;
            if (renumber) {
                number = NextCustomerNumberPast(
                    [this](const QString& sql, const TArgs& args) {
                        return UncommittedQueryInteger(m_s, sql, args);
                    },
                    m_top, [this](int n) { return !m_known.NumberFree(n, accountOf(n)); });
                if (number < 1) throw ETextTransferRefused(NoFreeCustomerNumberText().toStdString());
            }
            const QString numberAccount = accountOf(number);
            TLineIdentity id;
            id.Number = renumber ? QString::number(number) : numberText;
            id.Renumbered = renumber;
            id.Account = account;
            id.Login = login;
            if (renumber) {
                // The account and login the old number made belong to the
                // number's holder (given him now or later): this subscriber
                // gets those of his new number.
                if (m_accounts && !account.isEmpty() &&
                    DigitsOnly(account) == DigitsOnly(MakeVirtualAccountNrb(int(wanted))))
                    id.Account.clear();
                if (login == PortalLoginOf(wanted)) {
                    id.Login.clear();
                    id.GivenLogin = true;
                }
            }
            // An account or login another subscriber holds (one renumbered,
            // or an earlier line) would send this one's payments or portal
            // to him.
            QString accountHeld = m_known.Clash(id.Account, QString());
            if (!accountHeld.isEmpty()) id.Account.clear();
            QString loginHeld = m_known.Clash(QString(), id.Login);
            if (!loginHeld.isEmpty()) id.Login.clear();
            const TIdentitiesTaken elsewhere =
                confirm
                    ? takenElsewhere(number, numberAccount, id.Account, id.Login, wanted, accountOf(wanted))
                    : takenElsewhere(number, numberAccount, id.Account, id.Login, std::nullopt, QString());
            if (confirm && !elsewhere.Wanted) {
                renumber = confirm = false;
                continue;
            }
            confirm = false;
            if (elsewhere.Number) {
                // Saved on another workstation since the run began.
                m_known.TakeNumber(number);
                renumber = true;
                continue;
            }
            // Held past this session's view: the holder is read as the
            // editor reads him; one gone meanwhile is left to the keys.
            if (elsewhere.Account) {
                accountHeld = SubscriberIdentityClash(m_s, id.Account, QString(), 0);
                if (!accountHeld.isEmpty()) id.Account.clear();
            }
            if (elsewhere.Login) {
                loginHeld = SubscriberIdentityClash(m_s, QString(), id.Login, 0);
                if (!loginHeld.isEmpty()) id.Login.clear();
            }
            for (const QString& held : {accountHeld, loginHeld})
                if (!held.isEmpty()) id.Replaced << held;
            if (!loginHeld.isEmpty()) id.GivenLogin = true;
            id.AccountOfFile = id.Account;
            if (id.GivenLogin) {
                id.Login = PortalLoginOf(number);
                id.NewPassword = password.isEmpty();
            }
            // An account of ten characters or more is the operator's own.
            if (m_accounts && id.Account.size() < 10) {
                if (numberAccount.isEmpty())
                    id.AccountMissing = true;
                else
                    id.Account = numberAccount;
            }
            m_top = std::max(m_top, number);
            if (id.Renumbered) m_givenUpInBlock << TNumberGiven{wanted, accountOf(wanted)};
            m_givenInBlock << TNumberGiven{number, numberAccount};
            return id;
        }
    }
    qint64 FirstTop() const { return m_firstTop; }
    // A line written: it holds its number, account and login for the lines after it.
    void Added(const TLineIdentity& id, int userIndex, const QString& surname, const QString& firstName)
    {
        m_known.Add(LeadingInteger(id.Number), id.Account, id.Login, surname, firstName);
        if (m_ahead) m_ahead->Written(LeadingInteger(id.Number), id.Account, id.Login);
        m_rowsOfBlock << userIndex;
        ++m_next;
    }
    // The database's keys refused the row (another workstation took the
    // account or login since the look-up): what the other holds is not given.
    bool Refused(TLineIdentity& id)
    {
        bool found = false;
        const QString accountHeld = SubscriberIdentityClash(m_s, id.Account, QString(), 0);
        if (!accountHeld.isEmpty()) {
            id.Account = id.AccountOfFile == id.Account ? QString() : id.AccountOfFile;
            id.Replaced << accountHeld;
            found = true;
        }
        const QString loginHeld = SubscriberIdentityClash(m_s, QString(), id.Login, 0);
        if (!loginHeld.isEmpty()) {
            id.Login.clear();
            id.Replaced << loginHeld;
            found = true;
        }
        return found;
    }

private:
    // From the block's look-up where it asked about every value, else on its own.
    TIdentitiesTaken takenElsewhere(qint64 number, const QString& numberAccount, const QString& account,
                                    const QString& login, std::optional<qint64> wanted,
                                    const QString& wantedAccount)
    {
        if (!m_perLine) {
            if (!m_ahead) lookAhead();
            if (const auto taken =
                    m_ahead->Taken(number, numberAccount, account, login, wanted, wantedAccount))
                return *taken;
        }
        return IdentitiesTakenElsewhere(number, numberAccount, account, login, wanted, wantedAccount);
    }
    // One look-up for the lines of the block not written yet: the numbers as
    // the file gives them and the next free ones a renumbered line would
    // get, with the logins and accounts they make, and the lines' own.
    void lookAhead()
    {
        m_ahead.emplace();
        const qsizetype left = qsizetype(m_coming.size()) - qsizetype(m_next);
        for (size_t i = m_next; i < m_coming.size(); ++i) {
            const TLineAhead& line = m_coming[i];
            askNumber(line.Wanted);
            m_ahead->AskAccount(line.Account);
            m_ahead->AskLogin(line.Login);
        }
        qint64 n = m_top;
        for (qsizetype given = 0; given < left; ++given) {
            do
                ++n;
            while (!m_known.NumberFree(n, accountOf(n)));
            askNumber(n);
        }
        m_ahead->Read();
    }
    void askNumber(qint64 n)
    {
        m_ahead->AskNumber(n);
        m_ahead->AskLogin(PortalLoginOf(n));
        m_ahead->AskAccount(accountOf(n));
    }
    // The virtual account a new subscriber of the number gets; empty when
    // the settings make none.
    QString accountOf(qint64 number)
    {
        if (!m_accounts) return QString();
        auto it = m_accountOf.constFind(number);
        if (it == m_accountOf.constEnd()) {
            const QString account = MakeVirtualAccountNrb(int(number), 1);
            it = m_accountOf.insert(number, IsValidNrb(account) ? account : QString());
        }
        return *it;
    }
    TDedicatedSession* m_s;
    bool m_accounts;
    bool m_perLine;
    TKnownIdentities m_known;
    QHash<qint64, QString> m_accountOf; // the settings' reading costs three statements
    std::optional<TNumberingLock> m_lock;
    QElapsedTimer m_held;
    qint64 m_top = -1; // the highest number in use this turn; -1 unknown
    qint64 m_firstTop = -1;
    std::vector<TLineAhead> m_coming; // the block's "U" lines
    size_t m_next = 0;                // the first of them not written yet
    std::optional<TIdentitiesHeld> m_ahead;
    QList<int> m_rowsOfBlock;
    QList<TNumberGiven> m_givenInBlock, m_givenUpInBlock;
};

bool duplicateKey(const EDatabaseError& e)
{
    return std::find(e.ErrorCodes().begin(), e.ErrorCodes().end(), 1062) != e.ErrorCodes().end();
}

// What the operator is told of the server's refusal of a line's row: the
// line, and for a key that holds each value once the field and the value;
// the statement with its values goes to the activity log instead.
QString serverRefusal(const EDatabaseError& e, int lineNo, const QString& table)
{
    // A value may hold quotes and line breaks of its own.
    static const QRegularExpression entry(QStringLiteral("Duplicate entry '(.*)' for key '([^']*)'"),
                                          QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = entry.match(e.Message());
    if (duplicateKey(e) && m.hasMatch()) {
        QString key = m.captured(2);
        key = key.mid(key.lastIndexOf(QLatin1Char('.')) + 1); // "table.key" on some servers
        QStringList fields;
        try {
            fields = GlobalSession()->GetQueryValuesAsList(
                QStringLiteral("select column_name from information_schema.statistics where "
                               "table_schema=database() and table_name=:p1 and index_name=:p2 order by "
                               "seq_in_index"),
                {table, key});
        } catch (const EDatabaseError&) {
        }
        // A key kept on a column of its own ("U_LOGIN_KLUCZ") stands for the field it is made of.
        for (QString& f : fields)
            if (f.endsWith(QStringLiteral("_KLUCZ"))) f.chop(6);
        return QStringLiteral(
                   "Wiersz %1, pole %2: wartość „%3” jest już zapisana w innym wierszu bazy, a pole "
                   "przyjmuje każdą wartość tylko raz (szczegóły w logu programu).")
            .arg(lineNo)
            .arg(fields.isEmpty() ? key : fields.join(QStringLiteral(", ")), m.captured(1));
    }
    const int code = e.ErrorCodes().empty() ? 0 : e.ErrorCodes().front();
    return QStringLiteral(
               "Wiersz %1: serwer bazy danych odmówił zapisu (błąd %2; szczegóły w logu programu).")
        .arg(lineNo)
        .arg(code);
}

// The line being written and the table of its row, for a server error's message.
struct TImportPlace
{
    int Line = 0; // none: between lines, or at the end of the run
    QString Table;
};

QStringList columnList(const TDbColumn* names, int count)
{
    QStringList out;
    for (int i = 0; i < count; ++i)
        out << names[i];
    return out;
}

} // namespace

int ExportUsersToText(const TTextTransferOptions& o)
{
    TDedicatedSession* s = GlobalSession();
    const QString ids = idList();
    const int total =
        s->GetQueryValueAsInteger(QStringLiteral("select count(*) from vUserdb where U_INDEX") + ids);
    auto users = s->OpenQuery(QStringLiteral("select * from vUserdb where U_INDEX") + ids + orderBy());
    QStringList lines;
    TLineWriter w(o.Separator, lines);
    int count = 0;
    for (users->First(); !users->Eof(); users->Next()) {
        const int user = users->FieldByName(col::U_INDEX)->AsInteger();
        const QString customer = users->FieldByName(col::U_NRKLIENTA)->AsString();
        w.Record("U", *users, kUserFields, customer);
        if (o.Records.contains(QLatin1Char('T'))) w.Record("T", *users, kTariffFields, customer);
        if (o.Records.contains(QLatin1Char('A'))) {
            auto items = s->OpenQuery(
                QStringLiteral("select * from UserFvPozycje where UFV_INDEXUSER=:p1 order by UFV_INDEX"),
                {user});
            for (items->First(); !items->Eof(); items->Next())
                w.Record("A", *items, kItemFields, customer);
        }
        if (o.Records.contains(QLatin1Char('I'))) {
            auto devices = s->OpenQuery(
                QStringLiteral("select * from Mac where M_INDEXUSER=:p1 order by M_INDEX"), {user});
            for (devices->First(); !devices->Eof(); devices->Next())
                w.Record("I", *devices, kDeviceFields, customer);
        }
        ++count;
        if (o.Progress) o.Progress(count, total);
    }
    // The mark only where a value needs it: a file without escapes keeps the
    // layout an older installation reads, line for line.
    if (w.Escaped()) lines.prepend(escapedMark(o.Separator));
    if (o.Write) {
        QFile::remove(o.FileName);
        // The import reads UTF-8 as well: a name 1250 cannot hold goes whole.
        SaveCp1250OrUtf8Lines(o.FileName, lines);
    }
    return count;
}

namespace {

TTextImportResult importUsersFromText(const TTextTransferOptions& o, TImportPlace& at)
{
    TTextImportResult r;
    QFile file(o.FileName);
    if (!file.exists() || !file.open(QIODevice::ReadOnly)) return r;
    r.FileFound = true;
    const QByteArray bytes = file.readAll();
    file.close();
    // A NUL would end up inside a name, and a UTF-16 file holds no line of
    // ours: both are refused before anything is stored.
    const TForeignBytes foreign = FindForeignBytes(bytes);
    if (foreign.utf16)
        refuse(1, QStringLiteral("plik jest zapisany w kodowaniu UTF-16; import przyjmuje pliki w kodowaniu "
                                 "Windows-1250 lub UTF-8"));
    if (foreign.nulLine) refuse(int(foreign.nulLine), QStringLiteral("znak NUL w tekście"));
    // A file from another program may come in UTF-8; ours are in code page
    // 1250. A byte that is a character in neither is refused by its line.
    const TImportedText read = ReadImportedFile(bytes);
    if (!read.Ok()) refuse(int(read.Line), read.Why);
    QString text = read.Text;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QStringList lines = text.split(QLatin1Char('\n'));
    const bool escaped = !lines.isEmpty() && lines[0] == escapedMark(o.Separator);
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    TDedicatedSession* s = GlobalSession();
    // The session's empty SQL mode would cut or zero a value that does not
    // fit: each one is checked against its column before the insert.
    const TColumnFit userFit(s, QStringLiteral("Userdb")), itemFit(s, QStringLiteral("UserFvPozycje")),
        deviceFit(s, QStringLiteral("Mac"));
    const QStringList userColumns =
        columnList(kUserFields, kUserCount) + QStringList{col::U_OPERATORID, col::U_GRUPA1};
    const QStringList tariffColumns = columnList(kTariffFields, kTariffCount);
    const QStringList itemColumns = columnList(kItemFields, kItemCount);
    const QStringList deviceColumns = columnList(kDeviceFields, kDeviceCount);
    auto check = [](const TColumnFit& fit, const QStringList& columns, TArgs& values, int lineNo) {
        const QString misfit = fit.FirstMisfit(columns, values);
        if (!misfit.isEmpty()) refuse(lineNo, misfit);
    };
    const bool accounts = VirtualAccountsOn();
    // Each line is split, and a "U" line's account read, once: the block's
    // look-up ahead and the line's own turn (in either pass) share them.
    std::vector<std::optional<QStringList>> splitOnce(size_t(lines.size()));
    const auto fieldsOf = [&](int i) -> QStringList& {
        std::optional<QStringList>& f = splitOnce[size_t(i)];
        if (!f) f = splitLine(lines[i], o.Separator, escaped);
        return *f;
    };
    QHash<int, TAccountText> accountOfLine;
    const auto accountOf = [&](int i, const QString& text) {
        auto it = accountOfLine.constFind(i);
        if (it == accountOfLine.constEnd()) it = accountOfLine.insert(i, ReadAccountNumber(text));
        return *it;
    };
    // Each line is told once, should the run start again line by line.
    int told = 0;
    const auto progress = [&](int done) {
        if (o.Progress && done > told) o.Progress(done, int(lines.size()));
        told = std::max(told, done);
    };
    // The statements of every line, sent to the server once for the run.
    TPreparedQuery insertUser(
        s, QStringLiteral("insert Userdb (U_NRKLIENTA, U_NAZWISKO, U_IMIE, U_TEL1, U_TEL2, U_EMAIL, "
                          "U_NRDOWODU, "
                          "U_PESEL, U_NIP, U_NRRACHUNKU1, U_LOGIN, U_HASLO, U_ADR_KOD, U_ADR_POCZTA,  "
                          "U_ADR_MIEJSCOWOSC, U_ADR_ULICA, U_ADR_NRDOMU, U_ADR_NRLOKALU, "
                          "U_AUTOMATYCZNEFAKTURY, "
                          "U_DATADODANIA, U_DATAAKTYWACJI, U_UWAGI, U_OPERATORID, U_GRUPA1) values "
                          "(:p1, :p2, :p3, "
                          ":p4, :p5, :p6, :p7, :p8, :p9, :p10, :p11, if(:p12, substring(rand(), 4, 6), "
                          ":p13), :p14, :p15, :p16, :p17, :p18, :p19, :p20, :p21, :p22, :p23, :p24, "
                          ":p25)"));
    TPreparedQuery updateTariff(
        s, QStringLiteral("update Userdb set U_PASMODOWNLOADDZIENTXT=:p1, U_PASMOUPLOADDZIENTXT=:p2, "
                          "U_PASMODOWNLOADNOCTXT=:p3, U_PASMOUPLOADNOCTXT=:p4, "
                          "U_PASMODOWNLOADDZIEN=:p5, U_PASMOUPLOADDZIEN=:p6, "
                          "U_PASMODOWNLOADNOC=:p7, U_PASMOUPLOADNOC=:p8 where U_INDEX=:p9"));
    TPreparedQuery insertItem(
        s, QStringLiteral("insert UserFvPozycje (UFV_NAZWAUSLUGI, UFV_ILOSC, UFV_JEDNMIARY, UFV_SYMBOL, "
                          "UFV_STAWKAVAT_TXT, UFV_CENABRUTTO, UFV_OPIS, UFV_CZYAKTYWNA, UFV_DATASTART, "
                          "UFV_DATAEND, UFV_KOSZTBRUTTO, UFV_CZYJEDNORAZOWA, UFV_OPERATORID, "
                          "UFV_INDEXUSER, UFV_STAWKAVAT, UFV_CENANETTO, UFV_WARTOSCBRUTTO, UFV_WARTOSCNETTO, "
                          "UFV_KWOTAVAT) values (:p1, :p2, :p3, :p4, :p5, :p6, :p7, :p8, :p9, :p10, "
                          ":p11, :p12, :p13, :p14, :p15, :p16, :p17, :p18, :p19)"));
    TPreparedQuery insertDevice(
        s, QStringLiteral("insert Mac (M_MAC, M_IP, M_PORT, M_PUBIP, M_UWAGI, M_DATAPODLACZENIA, "
                          "M_CZYZAWIESZONE, M_OPERATORID, M_INDEXUSER, M_IP1, M_IP2, M_IP3, M_IP4) values "
                          "(:p1, :p2, :p3, :p4, :p5, :p6, :p7, :p8, :p9, :p10, :p11, :p12, :p13)"));
    const TTextImportResult none = r;
    // Block by block; once more line by line when another workstation changed
    // a block's numbers between its look-up and its rows.
    qint64 firstTop = -1;
    for (const bool perLine : {false, true}) {
        r = none;
        QStringList renumbered;
        TTransactionGuard guard(s);
        // Let go before the commit: the rows are there for the others' readers.
        TNumberingInTurns numbering(s, accounts, perLine, firstTop);
        int current = 0;
        int blockLeft = 0; // "U" lines of the block still to come
        bool stands = true;
        for (int i = 0; i < lines.size(); ++i) {
            progress(i + 1);
            const QString& line = lines[i];
            // A short line is passed over, but not a last line without its
            // line break: that is a line cut within its first fields ("A|In").
            if (line.size() < 6 && (i != lines.size() - 1 || line.trimmed().isEmpty())) continue;
            // Taken, not copied: what is kept is the look-up's window ahead.
            QStringList f = std::move(fieldsOf(i));
            splitOnce[size_t(i)].reset();
            if (f.isEmpty()) continue;
            const int lineNo = i + 1;
            const QString letter = f[0];
            int expected = 0;
            if (letter == QLatin1String("U"))
                expected = kUserCount;
            else if (letter == QLatin1String("T"))
                expected = kTariffCount;
            else if (letter == QLatin1String("A"))
                expected = kItemCount;
            else if (letter == QLatin1String("I"))
                expected = kDeviceCount;
            else
                continue;
            // A value that held the separator would shift every later field.
            if (f.size() - 1 > expected)
                throw ETextTransferRefused(QStringLiteral("Wiersz %1: rekord \"%2\" ma %3 pól zamiast %4.")
                                               .arg(i + 1)
                                               .arg(letter)
                                               .arg(f.size() - 1)
                                               .arg(expected)
                                               .toStdString());
            // Every line ends with the separator: text after the last one is
            // a line cut short, whose rest would be lost.
            const QString tail = line.mid(line.lastIndexOf(o.Separator) + 1).trimmed();
            const int cutAt = int(f.size()); // the field the text belongs to
            // The last line without its line break and short of fields was
            // cut at a separator: the fields it lacks are not the defaults a
            // shorter line of an older file takes.
            const bool unbroken = i == lines.size() - 1;
            if (!tail.isEmpty() || ((letter == QLatin1String("U") || unbroken) && f.size() - 1 < expected)) {
                const TDbColumn* names = letter == QLatin1String("U")   ? kUserFields
                                         : letter == QLatin1String("T") ? kTariffFields
                                         : letter == QLatin1String("A") ? kItemFields
                                                                        : kDeviceFields;
                refuse(lineNo, QStringLiteral("pole %1: wiersz jest urwany, brak pól od tego miejsca")
                                   .arg(names[std::min(cutAt, expected) - 1].Text()));
            }
            at.Line = lineNo;
            at.Table = letter == QLatin1String("A")   ? QStringLiteral("UserFvPozycje")
                       : letter == QLatin1String("I") ? QStringLiteral("Mac")
                                                      : QStringLiteral("Userdb");
            const qsizetype given = f.size();
            while (f.size() < 31)
                f << QString();
            if (letter == QLatin1String("U")) {
                if (blockLeft == 0) {
                    stands = numbering.BlockStands();
                    if (!stands) break;
                    std::vector<TLineAhead> coming;
                    for (int j = i; j < lines.size() && coming.size() < kLinesPerLookUp; ++j) {
                        if (lines[j].size() < 6) continue;
                        const QStringList& u = fieldsOf(j);
                        if (u.isEmpty() || u[0] != QLatin1String("U")) continue;
                        const TAccountText account = accountOf(j, u.value(10));
                        coming.push_back({LeadingInteger(u.value(1)),
                                          account.Ok() ? account.Text : u.value(10), u.value(11)});
                    }
                    blockLeft = int(coming.size());
                    numbering.Foresee(std::move(coming));
                }
                QString number = f[1];
                TArgs given{number};
                const QString misfit = userFit.FirstMisfit({userColumns[0]}, given);
                if (!misfit.isEmpty()) refuse(lineNo, misfit);
                // Read as the subscriber editor reads it: what it refuses at
                // "Zapisz" ("+5", 0, -5) no file makes a subscriber of.
                const TWholeNumber customer = ReadCustomerNumber(number);
                if (!customer.Ok())
                    refuse(lineNo,
                           QStringLiteral("pole %1: %2").arg(col::U_NRKLIENTA.Text(), customer.Reason));
                number = QString::number(customer.Value);
                // The tax id and the account as their one reader reads them:
                // the row keeps that one form, and a text that reads as
                // neither stops the import naming its line and field.
                const TTaxId nip = ReadTaxId(f[9]);
                if (!nip.Ok())
                    refuse(lineNo, QStringLiteral("pole %1: %2").arg(col::U_NIP.Text(), nip.Reason));
                f[9] = nip.Written();
                const TAccountText account = accountOf(i, f[10]);
                accountOfLine.remove(i);
                if (!account.Ok())
                    refuse(lineNo,
                           QStringLiteral("pole %1: %2").arg(col::U_NRRACHUNKU1.Text(), account.Reason));
                f[10] = account.Text;
                if (f[19].isEmpty()) f[19] = QStringLiteral("1");
                if (f[20].isEmpty()) f[20] = today;
                if (f[21].isEmpty()) f[21] = today;
                TArgs a{number};
                for (int k = 2; k <= kUserCount; ++k)
                    a.push_back(f[k]);
                a.push_back(OperatorId);
                a.push_back(o.GroupId);
                a[11] = TArg::Secret(a[11]); // U_HASLO: never in an error text
                check(userFit, userColumns, a, lineNo);
                // A number already taken gets the next free one under the
                // lock and past the transactions the editor and the copy
                // use: a subscriber saved on another workstation meanwhile
                // counts, and the row is written before the lock goes.
                numbering.Hold();
                TLineIdentity id = numbering.Settle(number, a[9].textValue(), a[10].textValue(), f[12]);
                if (id.Renumbered)
                    renumbered
                        << QStringLiteral("nr %1 -> %2 (%3 %4)").arg(f[1], id.Number, f[2], f[3]).trimmed();
                number = id.Number;
                a[0] = number;
                TExecResult added;
                for (int attempt = 1;; ++attempt) {
                    a[9] = id.Account;
                    a[10] = id.Login;
                    TArgs values = a;
                    // A login the program gives comes with a password when the line has none.
                    values.insert(values.begin() + 11, id.NewPassword);
                    try {
                        added = insertUser.Exec(values);
                        break;
                    } catch (const EDatabaseError& e) {
                        // The table's keys are the last word on accounts and
                        // logins: one taken since the look-up is not given.
                        if (attempt > 1 || !duplicateKey(e) || !numbering.Refused(id)) throw;
                    }
                }
                numbering.Added(id, int(added.InsertId), f[2], f[3]);
                --blockLeft;
                for (const QString& held : id.Replaced)
                    r.IdentitiesReplaced << QStringLiteral("nr %1: %2").arg(number, held);
                if (id.AccountMissing) r.AccountsMissing << QString::number(LeadingInteger(number));
                current = int(added.InsertId);
                r.LastUserId = current;
                ++r.Imported;
            } else if (current == 0 || !o.Records.contains(letter)) {
                continue;
            } else if (letter == QLatin1String("T")) {
                TArgs texts{f[1], f[2], f[3], f[4]};
                check(userFit, tariffColumns, texts, lineNo);
                qint64 bits = 0;
                for (int k = 1; k <= kTariffCount; ++k)
                    if (!BandwidthTextValue(f[k], bits))
                        refuse(lineNo, QStringLiteral("pole %1: \"%2\" nie jest prędkością (np. 512k, 20M)")
                                           .arg(kTariffFields[k - 1].Text(), f[k]));
                updateTariff.Exec({f[1], f[2], f[3], f[4], BandwidthTextToNumber(f[1]),
                                   BandwidthTextToNumber(f[2]), BandwidthTextToNumber(f[3]),
                                   BandwidthTextToNumber(f[4]), current});
            } else if (letter == QLatin1String("A")) {
                if (f[2].isEmpty()) f[2] = QStringLiteral("1");
                if (f[3].isEmpty()) f[3] = QStringLiteral("szt.");
                // A line that ends before its rate takes the usual one; a rate
                // written is read by the program's one reader or refused.
                if (given <= 5) {
                    f[5] = QStringLiteral("23%");
                } else {
                    const TVatRateText rate = ReadVatRateText(f[5]);
                    if (!rate.Ok()) refuse(lineNo, QStringLiteral("pole UFV_STAWKAVAT_TXT: ") + rate.Reason);
                    f[5] = rate.Text;
                }
                if (f[6].isEmpty()) f[6] = QStringLiteral("0");
                TArgs given;
                for (int k = 1; k <= kItemCount; ++k)
                    given.push_back(f[k]);
                check(itemFit, itemColumns, given, lineNo);
                const Amount4 quantity = ReadTextTransferNumber(f[2], col::UFV_ILOSC, 3, lineNo);
                const Amount4 price = ReadTextTransferNumber(f[6], col::UFV_CENABRUTTO, 2, lineNo);
                const Amount4 cost = f[11].isEmpty()
                                         ? Amount4{}
                                         : ReadTextTransferNumber(f[11], col::UFV_KOSZTBRUTTO, 2, lineNo);
                const Amount4 factor = VatRateFactor(f[5]);
                const long double fac = factor.toLongDouble();
                const Amount4 netPrice = Amount4::fromLongDouble(price.toLongDouble() / fac);
                const Amount4 gross = Amount4::fromLongDouble(price.toLongDouble() * quantity.toLongDouble());
                const Amount4 net = Amount4::fromLongDouble(gross.toLongDouble() / fac);
                insertItem.Exec({f[1], quantity, f[3], f[4], f[5], price, f[7], f[8], f[9], f[10], cost,
                                 f[12], OperatorId, current, factor, netPrice, gross, net, gross - net});
            } else if (letter == QLatin1String("I")) {
                TArgs given;
                for (int k = 1; k <= kDeviceCount; ++k)
                    given.push_back(f[k]);
                check(deviceFit, deviceColumns, given, lineNo);
                int a = 0, b = 0, c = 0, d = 0;
                SplitIpOctets(f[2].isEmpty() ? QStringLiteral("0.0.0.0") : f[2], a, b, c, d);
                if (f[6].isEmpty()) f[6] = today;
                if (f[7].isEmpty()) f[7] = QStringLiteral("0");
                // An empty port stays empty: the column holds no port then.
                const TArg port = f[3].isEmpty() ? TArg() : TArg(f[3]);
                insertDevice.Exec(
                    {f[1], f[2], port, f[4], f[5], f[6], f[7], OperatorId, current, a, b, c, d});
            }
        }
        at.Line = 0;
        if (!stands || !numbering.BlockStands()) {
            firstTop = numbering.FirstTop();
            continue; // the guard takes the rows back
        }
        // The customer number feeds the virtual account: who got a new one is
        // written down with the run, not left to be found out from the bank.
        r.Renumbered = renumbered;
        if (o.Write) {
            for (const QString& one : renumbered)
                LogEvent(QStringLiteral("Import z pliku txt: nowy numer klienta ") + one);
            for (const QString& one : r.IdentitiesReplaced)
                LogEvent(QStringLiteral("Import z pliku txt: ") + one);
            guard.commit();
        } else {
            guard.rollback();
        }
        break;
    }
    RecalcSaldoBazy();
    return r;
}

} // namespace

TTextImportResult ImportUsersFromText(const TTextTransferOptions& o)
{
    TImportPlace at;
    try {
        return importUsersFromText(o, at);
    } catch (const EDatabaseError& e) {
        // The server's own refusal of a line's row (a key of the installation,
        // a trigger): rolled back by now and told by its line; the statement
        // goes to the log. A lost connection and a busy numbering go on as they are.
        if (at.Line == 0 || e.ErrorCodes().empty() || IsConnectionLostError(e) ||
            dynamic_cast<const ENumberingBusy*>(&e))
            throw;
        LogEventInParts(QStringLiteral("Import z pliku txt: wiersz %1").arg(at.Line),
                        e.Message().simplified());
        throw ETextTransferRefused(serverRefusal(e, at.Line, at.Table).toStdString());
    }
}

// A number of an "A" line as the export writes it ("108,00", "1,5"): a
// decimal comma, no grouping, at most the decimals its column keeps ("79,995"
// is no price, not 80,00).
Amount4 ReadTextTransferNumber(const QString& text, const TDbColumn& column, int decimals, int lineNo)
{
    TAmountTextRules rules;
    rules.sign = true;
    rules.grouping = false;
    rules.maxDecimals = decimals;
    rules.numberWord = decimals != 2;
    rules.maxWholeDigits = 16 - decimals;
    const TAmountRead read = ReadAmountText(text, rules);
    if (!read.ok) refuse(lineNo, QStringLiteral("pole %1: %2").arg(column.Text(), read.reason));
    if (text.contains(QLatin1Char('.')))
        refuse(lineNo, QStringLiteral("pole %1: \"%2\" nie jest liczbą z przecinkiem dziesiętnym")
                           .arg(column.Text(), text));
    return read.value;
}
