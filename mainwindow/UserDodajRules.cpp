#include "mainwindow/UserDodajRules.h"

#include "core/Columns.h"
#include "core/DbIni.h"
#include "core/DedicatedSession.h"
#include "core/DialogPL.h"
#include "core/Funkcje.h"
#include "core/NetworkHelpers.h"
#include "core/Query.h"
#include "core/RachunkiBankowe.h"
#include "core/RunLocks.h"
#include "core/Session.h"
#include "core/TaxIdText.h"
#include "core/WholeNumberText.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QTime>
#include <algorithm>
#include <mutex>
#include <stdexcept>

namespace {

TField* Fld(const TQuery& q, const TDbColumn& name)
{
    return q.FieldByName(name);
}

QString Text(const TQuery& q, const TDbColumn& name)
{
    return Fld(q, name)->AsString();
}

const TDbColumn kBandwidth[][2] = {{col::U_PASMODOWNLOADNOC, col::U_PASMODOWNLOADNOCTXT},
                                   {col::U_PASMOUPLOADNOC, col::U_PASMOUPLOADNOCTXT},
                                   {col::U_PASMODOWNLOADDZIEN, col::U_PASMODOWNLOADDZIENTXT},
                                   {col::U_PASMOUPLOADDZIEN, col::U_PASMOUPLOADDZIENTXT}};

int RowIndex(const TQuery& q)
{
    return q.State() == dsInsert ? 0 : Fld(q, col::U_INDEX)->AsInteger();
}

bool numberIdentityHeld(const TIntReader& read, int customerNumber, int ownIndex);

// The lowest number from `from` on that no subscriber has; 0 when none is left.
int lowestUnusedNumber(const TIntReader& read, int from)
{
    return read(
        QStringLiteral("select coalesce(min(c.n), 0) from (select cast(:p1 as signed) as n union all "
                       "select U_NRKLIENTA + 1 from Userdb where U_NRKLIENTA >= :p2 and U_NRKLIENTA < "
                       ":p3) c where not exists (select (1) from Userdb u where u.U_NRKLIENTA = c.n)"),
        {from, from, int(CustomerNumberForm().max)});
}

// A number for a new subscriber, or the refusal when none is left.
int givenOrRefused(int number)
{
    if (number > 0) return number;
    throw std::runtime_error(NoFreeCustomerNumberText().toStdString());
}

} // namespace

int NextCustomerNumber()
{
    // Numbers below one left by old data are no base: customers start at 1.
    // The number offered is one the save will keep.
    return givenOrRefused(NextCustomerNumberPast(
        SharedQueryInteger,
        GlobalSession()->GetQueryValueAsInteger(QStringLiteral("select max(U_NRKLIENTA) from Userdb")),
        [](int n) { return numberIdentityHeld(SharedQueryInteger, n, 0); }));
}

TWholeNumberForm CustomerNumberForm()
{
    TWholeNumberForm form = CountForm();
    form.min = 1;
    // "-12" is named as out of range, not as no number.
    form.sign = true;
    // The save's binder reads no blank between thousands: "1 234" is no number there either.
    form.grouping = false;
    return form;
}

TWholeNumber ReadCustomerNumber(const QString& text)
{
    return ReadWholeNumber(QStringLiteral("Nr klienta"), text, CustomerNumberForm());
}

QString NoFreeCustomerNumberText()
{
    return QStringLiteral("Nie ma wolnego numeru klienta (1..%1)").arg(CustomerNumberForm().max);
}

int NextCustomerNumberPast(const TIntReader& read, qint64 top, const std::function<bool(int)>& held)
{
    const qint64 last = CustomerNumberForm().max;
    bool wrapped = false;
    for (qint64 n = std::max<qint64>(1, top + 1);; ++n) {
        if (n > last) {
            if (wrapped) break;
            wrapped = true;
            n = 1;
        }
        if (wrapped && (n = lowestUnusedNumber(read, int(n))) < 1) break;
        if (!held(int(n))) return int(n);
    }
    return 0;
}

void FillNewSubscriberDefaults(TQuery& q, bool waitingRoom)
{
    const QDate today = QDate::currentDate();
    Fld(q, col::U_NRKLIENTA)->SetAsInteger(NextCustomerNumber());
    Fld(q, col::U_DATADODANIA)->SetAsDate(today);
    Fld(q, col::U_DATAAKTYWACJI)->SetAsDate(today);
    Fld(q, col::U_OPERATORID)->SetAsInteger(OperatorId);
    Fld(q, col::U_INDYWTERMINPLATNOSCI)
        ->SetAsInteger(ReadIniInteger(0, QStringLiteral("TerminPlatnosci"), 14));
    Fld(q, col::U_INDYWTERMINPLATNOSCIFORMA)
        ->SetAsString(ReadIniString(0, QStringLiteral("FormaPlatnosci"), QStringLiteral("przelew")));
    const std::pair<TDbColumn, int> values[] = {{col::U_RODZAJWYDRUKUFV, 0},
                                                {col::U_AUTOMATYCZNEFAKTURY, 1},
                                                {col::U_CZYKORESPSERYJNA, 1},
                                                {col::U_CZYINDYWTERMINPLATNOSCI, 0},
                                                {col::U_OPOZNIENIEBLOKADY, 0},
                                                {col::U_WYPRZEDZENIEPOWIADOMIEN, 0},
                                                {col::U_ZAZNACZ, 0},
                                                {col::U_CZYINNALOKALIZACJA, 0},
                                                {col::U_CZYADRESDOKORESP, 0},
                                                {col::U_CZYPOMINNADRUKIBOK, 0},
                                                {col::U_CZYFIRMA, 0},
                                                {col::U_USL_INTERNET, 1},
                                                {col::U_USL_TV, 0},
                                                {col::U_USL_TELEFON, 0},
                                                {col::U_USL_RADIO, 0},
                                                {col::U_PODMIOT, 1},
                                                {col::U_CZYPOMINACWYDRUKSALDA, 0},
                                                {col::U_WSPGEORECZNIE, 0},
                                                {col::U_KOR_JST, 2},
                                                {col::U_KOR_ROLA, 8},
                                                {col::U_POCZEKALNIA, waitingRoom ? 1 : 0}};
    for (const auto& [name, value] : values)
        Fld(q, name)->SetAsInteger(value);
}

QString PortalLoginOf(qint64 customerNumber)
{
    return QStringLiteral("vove") + QStringLiteral("%1").arg(customerNumber, 5, 10, QLatin1Char('0'));
}

bool CustomerNumberInUse(const QString& customerNumber, int userIndex)
{
    return SharedUncommittedQueryInteger(
               QStringLiteral("select count(*) from Userdb where U_NRKLIENTA=:p1 and U_INDEX<>:p2"),
               {customerNumber, userIndex}) > 0;
}

namespace {

// Whether this database has the key columns of accounts and logins, asked
// once per database.
bool identityKeysPresent()
{
    static std::mutex mutex;
    static QHash<QString, bool> known;
    TDedicatedSession* s = GlobalSession();
    const QString name =
        s->Database() ? s->Database()->Params().database + s->Database()->DatabaseName() : QString();
    std::lock_guard lock(mutex);
    const auto it = known.constFind(name);
    if (it != known.constEnd()) return *it;
    const bool present = s->GetQueryValueAsInteger(
                             QStringLiteral("select count(*) from information_schema.columns where "
                                            "table_schema=database() and table_name='Userdb' and "
                                            "column_name in ('U_LOGIN_KLUCZ', 'U_NRRACHUNKU1_KLUCZ')")) == 2;
    if (present) known.insert(name, true); // an older one may be upgraded later
    return present;
}

// Bank rows not booked yet: the bank import matches each to the subscriber
// whose account it carries. Their accounts compared without blanks, as the
// statements give them grouped or not.
const QString kUnbooked = QStringLiteral("PM_DATAKSIEGOWANIA='0000-00-00'");
const QString kTransferAccount = QStringLiteral("replace(PM_NUMERRACHUNKU, ' ', '')");

// A subscriber renumbered keeps the account and login of his old number: that
// number is no longer given to anybody, or two would share them.
bool numberIdentityHeld(const TIntReader& read, int customerNumber, int ownIndex)
{
    QString account;
    if (VirtualAccountsOn()) {
        account = MakeVirtualAccountNrb(customerNumber);
        if (!IsValidNrb(account)) account.clear();
    }
    const QString digits = QString(account).remove(QLatin1Char(' '));
    // The keys' own columns where the upgrade made them: two index look-ups,
    // where comparing the account without its blanks reads every subscriber
    // (a text import asks this for each of thousands).
    if (identityKeysPresent()) {
        if (read(QStringLiteral("select count(*) from Userdb where U_INDEX<>:p1 and (U_LOGIN_KLUCZ=:p2 "
                                "or U_NRRACHUNKU1_KLUCZ=:p3)"),
                 {ownIndex, PortalLoginOf(customerNumber), digits.isEmpty() ? TArg() : TArg(digits)}) > 0)
            return true;
    } else if (read(QStringLiteral("select count(*) from Userdb where U_INDEX<>:p1 and (U_LOGIN=:p2 or "
                                   "(length(:p3)>0 and replace(U_NRRACHUNKU1, :p4, :p5)=:p6))"),
                    {ownIndex, PortalLoginOf(customerNumber), account, QStringLiteral(" "), QString(),
                     digits}) > 0) {
        return true;
    }
    // Transfers to the account not booked yet would be matched to whoever
    // gets the number (a deleted subscriber's): the number waits for them.
    return !digits.isEmpty() &&
           read(QStringLiteral("select exists(select 1 from PlatnosciMasowe where %1 and %2=:p1)")
                    .arg(kUnbooked, kTransferAccount),
                {digits}) > 0;
}

} // namespace

bool CustomerNumberFreeForNew(int customerNumber, int ownIndex)
{
    return !CustomerNumberInUse(QString::number(customerNumber), ownIndex) &&
           !numberIdentityHeld(SharedUncommittedQueryInteger, customerNumber, ownIndex);
}

QString CustomerNumberIdentityHolder(int customerNumber, int ownIndex)
{
    QString account;
    if (VirtualAccountsOn()) {
        account = MakeVirtualAccountNrb(customerNumber);
        if (!IsValidNrb(account)) account.clear();
    }
    return SubscriberIdentityClash(GlobalSession(), account, PortalLoginOf(customerNumber), ownIndex);
}

int NextFreeCustomerNumber()
{
    return givenOrRefused(NextCustomerNumberPast(
        SharedUncommittedQueryInteger,
        UncommittedQueryInteger(GlobalSession(), QStringLiteral("select max(U_NRKLIENTA) from Userdb")),
        [](int n) { return !CustomerNumberFreeForNew(n, 0); }));
}

TSettledNumber SettleCustomerNumberText(const QString& customerNumber, int ownIndex)
{
    int number = 0;
    return SettleNumber(
        customerNumber.trimmed(),
        [ownIndex](const QString& t) { return !CustomerNumberFreeForNew(t.toInt(), ownIndex); },
        NextFreeCustomerNumber, [](int n) { return QString::number(n); }, number);
}

TSettledNumber SettleCustomerNumber(TQuery& q)
{
    const TSettledNumber out = SettleCustomerNumberText(Text(q, col::U_NRKLIENTA), RowIndex(q));
    if (out.Replaced()) {
        Fld(q, col::U_NRKLIENTA)->SetAsString(out.Given);
        // The sub-account "Generuj" made of the number given up, in either
        // account field, and the portal login made of it are that number's
        // holder's: this subscriber gets those of his new number, as a new
        // subscriber without them does, not the server's refusal nor another
        // subscriber's account beside his own.
        const QString takenAccount = DigitsOnly(MakeVirtualAccountNrb(out.Taken.toInt()));
        for (const TDbColumn& column : {col::U_NRRACHUNKU1, col::U_NRRACHUNKU2}) {
            TField* account = Fld(q, column);
            if (!takenAccount.isEmpty() && DigitsOnly(account->AsString()) == takenAccount)
                account->SetAsString(QString());
        }
        TField* login = Fld(q, col::U_LOGIN);
        if (login->AsString().trimmed().compare(PortalLoginOf(out.Taken.toInt()), Qt::CaseInsensitive) == 0)
            login->SetAsString(QString());
    }
    return out;
}

QString SubscriberIdentityClash(TDedicatedSession* s, const QString& account, const QString& login,
                                int ownIndex, const QString& table)
{
    const QString holder = QStringLiteral("select U_NRKLIENTA, trim(concat(U_NAZWISKO, :p1, U_IMIE)) from %1 "
                                          "where U_INDEX<>:p2 and ")
                               .arg(table);
    // The keys' own columns where the table has them: an index look-up, where
    // comparing without blanks reads every subscriber (an import asks this
    // for each of its lines).
    const bool keyed = table == QLatin1String("Userdb") && identityKeysPresent();
    const QString accountIs =
        keyed ? QStringLiteral("U_NRRACHUNKU1_KLUCZ=") : QStringLiteral("replace(U_NRRACHUNKU1, ' ', '')=");
    const QString loginIs = keyed ? QStringLiteral("U_LOGIN_KLUCZ=") : QStringLiteral("U_LOGIN=");
    // An account names one subscriber whichever of his two fields holds it:
    // the bank import matches either.
    const QString secondIs = QStringLiteral("replace(U_NRRACHUNKU2, ' ', '')=");
    std::unique_ptr<TQuery> q;
    QString what, value;
    if (!DigitsOnly(account).isEmpty()) {
        const QString compact = QString(account).remove(QLatin1Char(' '));
        q = s->OpenQuery(holder + QStringLiteral("(") + accountIs + QStringLiteral(":p3 or ") + secondIs +
                             QStringLiteral(":p4) limit 1"),
                         {QStringLiteral(" "), ownIndex, compact, compact});
        if (!q->IsEmpty()) {
            what = QStringLiteral("Rachunek %1 ma już klient nr %2 (%3).");
            value = account.trimmed();
        }
    }
    if (what.isEmpty() && !login.isEmpty()) {
        q = s->OpenQuery(holder + loginIs + QStringLiteral(":p3 limit 1"),
                         {QStringLiteral(" "), ownIndex, login});
        if (!q->IsEmpty()) {
            what = QStringLiteral("Login %1 do portalu ma już klient nr %2 (%3).");
            value = login;
        }
    }
    if (!what.isEmpty()) return what.arg(value, q->Fields(0)->AsString(), q->Fields(1)->AsString());
    if (table != QLatin1String("Userdb")) return QString();
    // Past every transaction: a subscriber another workstation is saving
    // holds his account and login already (the table's keys make this one
    // wait for that save and then fail).
    const QString held =
        QStringLiteral("select coalesce(max(U_NRKLIENTA), -1) from Userdb where U_INDEX<>:p1 and ");
    const QString saving = QStringLiteral(" (zapisywany teraz na innym stanowisku).");
    const QString compact = QString(account).remove(QLatin1Char(' '));
    if (!DigitsOnly(compact).isEmpty()) {
        const int n =
            SharedUncommittedQueryInteger(held + QStringLiteral("(") + accountIs + QStringLiteral(":p2 or ") +
                                              secondIs + QStringLiteral(":p3)"),
                                          {ownIndex, compact, compact});
        if (n >= 0)
            return QStringLiteral("Rachunek %1 ma już klient nr %2").arg(account.trimmed()).arg(n) + saving;
    }
    if (!login.isEmpty()) {
        const int n =
            SharedUncommittedQueryInteger(held + loginIs + QStringLiteral(":p2"), {ownIndex, login});
        if (n >= 0)
            return QStringLiteral("Login %1 do portalu ma już klient nr %2").arg(login).arg(n) + saving;
    }
    return QString();
}

namespace {

// A value as the keys' collation compares plain letters: case and trailing
// blanks do not count. Other letters stay as they are, so two values equal
// here are equal to the server as well (never the other way round).
QString identityKey(const QString& value)
{
    qsizetype end = value.size();
    while (end > 0 && value[end - 1] == QLatin1Char(' '))
        --end;
    QString out = value.left(end);
    for (QChar& c : out)
        if (c.unicode() < 128) c = c.toLower();
    return out;
}

// An account whatever its blanks, as its key column holds it.
QString accountKey(const QString& account)
{
    return identityKey(QString(account).remove(QLatin1Char(' ')));
}

// The server's trim(): blanks only.
QString trimBlanks(const QString& text)
{
    qsizetype from = 0, to = text.size();
    while (from < to && text[from] == QLatin1Char(' '))
        ++from;
    while (to > from && text[to - 1] == QLatin1Char(' '))
        --to;
    return text.mid(from, to - from);
}

} // namespace

TKnownIdentities::TKnownIdentities(TDedicatedSession* s)
{
    auto q = s->OpenQuery(
        QStringLiteral("select U_NRKLIENTA, U_NRRACHUNKU1, U_LOGIN, trim(concat(U_NAZWISKO, :p1, "
                       "U_IMIE)), U_NRRACHUNKU2 from Userdb order by U_INDEX"),
        {QStringLiteral(" ")});
    m_numbers.reserve(q->RecordCount());
    for (q->First(); !q->Eof(); q->Next()) {
        const THolder holder{q->Fields(0)->AsString(), q->Fields(3)->AsString()};
        m_numbers.insert(q->Fields(0)->AsLargeInt());
        // Either field: the bank import matches both.
        for (const int field : {1, 4}) {
            const QString account = accountKey(q->Fields(field)->AsString());
            if (!account.isEmpty() && !m_accounts.contains(account)) m_accounts.insert(account, holder);
        }
        const QString login = identityKey(q->Fields(2)->AsString());
        if (!login.isEmpty() && !m_logins.contains(login)) m_logins.insert(login, holder);
    }
    for (const QString& account : s->GetQueryValuesAsList(
             QStringLiteral("select distinct PM_NUMERRACHUNKU from PlatnosciMasowe where %1 and "
                            "PM_NUMERRACHUNKU regexp '[0-9]'")
                 .arg(kUnbooked)))
        m_transfers.insert(accountKey(account));
}

QString TKnownIdentities::Clash(const QString& account, const QString& login) const
{
    if (!DigitsOnly(account).isEmpty()) {
        const auto it = m_accounts.constFind(accountKey(account));
        if (it != m_accounts.constEnd())
            return QStringLiteral("Rachunek %1 ma już klient nr %2 (%3).")
                .arg(account.trimmed(), it->number, it->name);
    }
    if (!login.isEmpty()) {
        const auto it = m_logins.constFind(identityKey(login));
        if (it != m_logins.constEnd())
            return QStringLiteral("Login %1 do portalu ma już klient nr %2 (%3).")
                .arg(login, it->number, it->name);
    }
    return QString();
}

bool TKnownIdentities::NumberFree(qint64 customerNumber, const QString& numberAccount) const
{
    return !m_numbers.contains(customerNumber) &&
           !m_logins.contains(identityKey(PortalLoginOf(customerNumber))) &&
           (numberAccount.isEmpty() || (!m_accounts.contains(accountKey(numberAccount)) &&
                                        !m_transfers.contains(accountKey(numberAccount))));
}

void TKnownIdentities::Add(qint64 customerNumber, const QString& account, const QString& login,
                           const QString& surname, const QString& firstName)
{
    const THolder holder{QString::number(customerNumber), trimBlanks(surname + QLatin1Char(' ') + firstName)};
    m_numbers.insert(customerNumber);
    const QString accountIs = accountKey(account);
    if (!accountIs.isEmpty() && !m_accounts.contains(accountIs)) m_accounts.insert(accountIs, holder);
    const QString loginIs = identityKey(login);
    if (!loginIs.isEmpty() && !m_logins.contains(loginIs)) m_logins.insert(loginIs, holder);
}

TIdentitiesTaken IdentitiesTakenElsewhere(qint64 customerNumber, const QString& numberAccount,
                                          const QString& account, const QString& login,
                                          std::optional<qint64> wanted, const QString& wantedAccount)
{
    const bool keyed = identityKeysPresent();
    const QString accountIs = keyed ? QStringLiteral("U_NRRACHUNKU1_KLUCZ=:p")
                                    : QStringLiteral("replace(U_NRRACHUNKU1, ' ', '')=:p");
    const QString loginIs = keyed ? QStringLiteral("U_LOGIN_KLUCZ=:p") : QStringLiteral("U_LOGIN=:p");
    // Each its own index look-up where the keys are there.
    const auto held = [](const QString& condition, int p) {
        return QStringLiteral("exists(select 1 from Userdb where %1%2)").arg(condition).arg(p);
    };
    const auto orNull = [](const QString& v) { return v.isEmpty() ? TArg() : TArg(v); };
    const QString numberDigits = QString(numberAccount).remove(QLatin1Char(' '));
    // A number's account that unbooked transfers carry holds the number too.
    // Values are bound in the order the text names them.
    const auto transfers = [](int p) {
        return QStringLiteral("exists(select 1 from PlatnosciMasowe where %1 and %2=:p%3)")
            .arg(kUnbooked, kTransferAccount)
            .arg(p);
    };
    const QString wantedDigits = QString(wantedAccount).remove(QLatin1Char(' '));
    const int taken = SharedUncommittedQueryInteger(
        QStringLiteral("select (%1 or %2 or %3 or %4) + 2*%5 + 4*%6 + 8*(%7 or %8 or %9 or ")
                .arg(held(QStringLiteral("U_NRKLIENTA=:p"), 1), held(loginIs, 2), held(accountIs, 3),
                     transfers(9), held(accountIs, 4), held(loginIs, 5),
                     held(QStringLiteral("U_NRKLIENTA=:p"), 6), held(loginIs, 7), held(accountIs, 8)) +
            transfers(10) + QLatin1Char(')'),
        {customerNumber, PortalLoginOf(customerNumber), orNull(numberDigits), orNull(numberDigits),
         orNull(QString(account).remove(QLatin1Char(' '))), orNull(login), wanted ? TArg(*wanted) : TArg(),
         wanted ? TArg(PortalLoginOf(*wanted)) : TArg(), orNull(wantedDigits), orNull(wantedDigits)});
    TIdentitiesTaken out;
    out.Number = taken & 1;
    out.Account = taken & 2;
    out.Login = taken & 4;
    out.Wanted = taken & 8;
    return out;
}

namespace {

QString noBlanks(const QString& v)
{
    return QString(v).remove(QLatin1Char(' '));
}

// ":p<first>, :p<first+1>, ..." for count values.
QString placeholders(int first, qsizetype count)
{
    QStringList out;
    out.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        out << QStringLiteral(":p%1").arg(first + i);
    return out.join(QStringLiteral(", "));
}

// The key columns' look-ups where the upgrade made them, else the columns themselves.
QString accountColumn()
{
    return identityKeysPresent() ? QStringLiteral("U_NRRACHUNKU1_KLUCZ")
                                 : QStringLiteral("replace(U_NRRACHUNKU1, ' ', '')");
}

QString loginColumn()
{
    return identityKeysPresent() ? QStringLiteral("U_LOGIN_KLUCZ") : QStringLiteral("U_LOGIN");
}

// Statement pieces over lists of values, every value a parameter. The pieces
// go into the text in the order they were made: parameters are bound in the
// order the text names them.
class TSetStatement
{
public:
    // "<column> in (...)" over the values.
    QString In(const QString& column, const TArgs& values)
    {
        const QString sql =
            column + QStringLiteral(" in (") + placeholders(next(), values.size()) + QLatin1Char(')');
        add(values);
        return sql;
    }
    // "field(<column>, ...)": the place of the value the row has among them (1 the first).
    QString Field(const QString& column, const TArgs& values)
    {
        const QString sql = QStringLiteral("field(") + column + QStringLiteral(", ") +
                            placeholders(next(), values.size()) + QLatin1Char(')');
        add(values);
        return sql;
    }
    TArgs Args;

private:
    int next() const { return int(Args.size()) + 1; }
    void add(const TArgs& values) { Args.insert(Args.end(), values.begin(), values.end()); }
};

} // namespace

void TIdentitiesHeld::AskNumber(qint64 customerNumber)
{
    m_numbers.insert(customerNumber, false);
}

void TIdentitiesHeld::AskLogin(const QString& login)
{
    if (!login.isEmpty()) m_logins.insert(login, false);
}

void TIdentitiesHeld::AskAccount(const QString& account)
{
    const QString digits = noBlanks(account);
    if (!digits.isEmpty()) m_accounts.insert(digits, false);
}

void TIdentitiesHeld::Read()
{
    // Accounts that unbooked transfers carry: a number making one is held.
    if (!m_accounts.isEmpty()) {
        TSetStatement st;
        TArgs accounts;
        QStringList accountOf;
        for (auto it = m_accounts.cbegin(); it != m_accounts.cend(); ++it) {
            accounts.push_back(it.key());
            accountOf << it.key();
        }
        const QString field = st.Field(kTransferAccount, accounts);
        const QString sql =
            QStringLiteral("select distinct %1 from PlatnosciMasowe where %2 and ").arg(field, kUnbooked) +
            st.In(kTransferAccount, accounts);
        for (const qint64 place : SharedUncommittedQueryIntegers(sql, st.Args))
            if (place >= 1 && place <= accountOf.size()) m_transfers.insert(accountOf[place - 1]);
    }
    // One select per kind, each an index look-up of the asked values; a row
    // found names its value by the place among them. field() names only the
    // first of the asked values equal to the row, so the logins and accounts
    // not found held are asked once more while a round finds one: another
    // spelling the collation finds equal to a held one (case, trailing
    // blanks) is then held too.
    bool first = true;
    for (;;) {
        QStringList parts;
        TSetStatement st;
        qint64 offset = 0;
        const auto ask = [&](const QString& column, const TArgs& values) {
            if (values.empty()) return;
            const QString field = st.Field(column, values);
            parts << QStringLiteral("select %1 + %2 from Userdb where ").arg(offset).arg(field) +
                         st.In(column, values);
            offset += qint64(values.size());
        };
        TArgs numbers, logins, accounts;
        std::vector<qint64> numberOf;
        QStringList loginOf, accountOf;
        if (first) {
            for (auto it = m_numbers.cbegin(); it != m_numbers.cend(); ++it) {
                numbers.push_back(it.key());
                numberOf.push_back(it.key());
            }
        }
        for (auto it = m_logins.cbegin(); it != m_logins.cend(); ++it) {
            if (it.value()) continue;
            logins.push_back(it.key());
            loginOf << it.key();
        }
        for (auto it = m_accounts.cbegin(); it != m_accounts.cend(); ++it) {
            if (it.value()) continue;
            accounts.push_back(it.key());
            accountOf << it.key();
        }
        ask(QStringLiteral("U_NRKLIENTA"), numbers);
        ask(loginColumn(), logins);
        ask(accountColumn(), accounts);
        if (parts.isEmpty()) return;
        const qint64 n = qint64(numberOf.size()), l = loginOf.size();
        bool spelledFound = false;
        for (const qint64 place :
             SharedUncommittedQueryIntegers(parts.join(QStringLiteral(" union all ")), st.Args)) {
            const qint64 i = place - 1;
            if (i < 0) continue;
            if (i < n) {
                m_numbers[numberOf[size_t(i)]] = true;
            } else if (i < n + l) {
                m_logins[loginOf[i - n]] = true;
                spelledFound = true;
            } else if (i - n - l < accountOf.size()) {
                m_accounts[accountOf[i - n - l]] = true;
                spelledFound = true;
            }
        }
        if (!spelledFound) return;
        first = false;
    }
}

std::optional<bool> TIdentitiesHeld::number(qint64 n) const
{
    const auto it = m_numbers.constFind(n);
    return it == m_numbers.constEnd() ? std::nullopt : std::optional<bool>(*it);
}

std::optional<bool> TIdentitiesHeld::login(const QString& login) const
{
    if (login.isEmpty()) return false;
    const auto it = m_logins.constFind(login);
    return it == m_logins.constEnd() ? std::nullopt : std::optional<bool>(*it);
}

std::optional<bool> TIdentitiesHeld::account(const QString& account) const
{
    const QString digits = noBlanks(account);
    if (digits.isEmpty()) return false;
    const auto it = m_accounts.constFind(digits);
    return it == m_accounts.constEnd() ? std::nullopt : std::optional<bool>(*it);
}

std::optional<TIdentitiesTaken> TIdentitiesHeld::Taken(qint64 customerNumber, const QString& numberAccount,
                                                       const QString& account, const QString& login,
                                                       std::optional<qint64> wanted,
                                                       const QString& wantedAccount) const
{
    // Held as CustomerNumberFreeForNew counts it: the number, or the login or account it makes.
    const auto numberHeld = [this](qint64 n, const QString& numberAccount) -> std::optional<bool> {
        const auto a = number(n), b = this->login(PortalLoginOf(n)), c = this->account(numberAccount);
        if (!a || !b || !c) return std::nullopt;
        return *a || *b || *c || m_transfers.contains(noBlanks(numberAccount));
    };
    const auto held = numberHeld(customerNumber, numberAccount);
    const auto accountHeld = this->account(account);
    const auto loginHeld = this->login(login);
    if (!held || !accountHeld || !loginHeld) return std::nullopt;
    TIdentitiesTaken out;
    out.Number = *held;
    out.Account = *accountHeld;
    out.Login = *loginHeld;
    if (wanted) {
        const auto w = numberHeld(*wanted, wantedAccount);
        if (!w) return std::nullopt;
        out.Wanted = *w;
    }
    return out;
}

void TIdentitiesHeld::Written(qint64 customerNumber, const QString& account, const QString& login)
{
    m_numbers.insert(customerNumber, true);
    if (!login.isEmpty()) m_logins.insert(login, true);
    if (!noBlanks(account).isEmpty()) m_accounts.insert(noBlanks(account), true);
}

bool NumbersGivenStand(const QList<int>& ownIndexes, const QList<TNumberGiven>& given,
                       const QList<TNumberGiven>& givenUp)
{
    TSetStatement st;
    QStringList checks;
    if (!given.isEmpty()) {
        TArgs own, numbers, logins, accounts;
        for (int i : ownIndexes)
            own.push_back(i);
        for (const TNumberGiven& g : given) {
            numbers.push_back(g.Number);
            logins.push_back(PortalLoginOf(g.Number));
            if (!noBlanks(g.NumberAccount).isEmpty()) accounts.push_back(noBlanks(g.NumberAccount));
        }
        // Placeholders are numbered in the order the text names them.
        QString sql = QStringLiteral("(select count(*) from Userdb where ");
        if (!own.empty())
            sql += st.In(QStringLiteral("U_INDEX"), own).prepend(QStringLiteral("not ")) +
                   QStringLiteral(" and ");
        sql += QLatin1Char('(') + st.In(QStringLiteral("U_NRKLIENTA"), numbers);
        sql += QStringLiteral(" or ") + st.In(loginColumn(), logins);
        if (!accounts.empty()) sql += QStringLiteral(" or ") + st.In(accountColumn(), accounts);
        checks << sql + QStringLiteral("))=0");
    }
    if (!givenUp.isEmpty()) {
        // Each number given up, counted once by whichever of its three is held.
        QList<qint64> distinct;
        TArgs numbers, logins, accounts;
        QList<TNumberGiven> kept;
        for (const TNumberGiven& g : givenUp)
            if (!distinct.contains(g.Number)) {
                distinct << g.Number;
                kept << g;
            }
        for (const TNumberGiven& g : kept) {
            numbers.push_back(g.Number);
            logins.push_back(PortalLoginOf(g.Number));
            // A number that makes no account: null, which no row has.
            accounts.push_back(noBlanks(g.NumberAccount).isEmpty() ? TArg()
                                                                   : TArg(noBlanks(g.NumberAccount)));
        }
        QStringList ways;
        for (const auto& [column, values] :
             {std::pair{QStringLiteral("U_NRKLIENTA"), numbers}, std::pair{loginColumn(), logins},
              std::pair{accountColumn(), accounts}}) {
            const QString field = st.Field(column, values);
            ways << QStringLiteral("select %1 as place from Userdb where ").arg(field) +
                        st.In(column, values);
        }
        // Or by unbooked transfers to its account.
        const QString field = st.Field(kTransferAccount, accounts);
        ways
            << QStringLiteral("select %1 as place from PlatnosciMasowe where %2 and ").arg(field, kUnbooked) +
                   st.In(kTransferAccount, accounts);
        checks << QStringLiteral("(select count(distinct place) from (%1) d)=%2")
                      .arg(ways.join(QStringLiteral(" union all ")))
                      .arg(kept.size());
    }
    if (checks.isEmpty()) return true;
    return SharedUncommittedQueryInteger(QStringLiteral("select ") + checks.join(QStringLiteral(" and ")),
                                         st.Args) == 1;
}

bool VirtualAccountsOn()
{
    return ReadIniString(0, QStringLiteral("U_Sub_NrKlienta"), QStringLiteral("0000")) !=
           QLatin1String("0000");
}

TVirtualAccount GiveVirtualAccount(TDedicatedSession* s, int userIndex, QString* clash)
{
    if (!VirtualAccountsOn()) return TVirtualAccount::Off;
    auto row = s->OpenQuery(QStringLiteral("select U_NRKLIENTA, U_NRRACHUNKU1 from Userdb where U_INDEX=:p1"),
                            {userIndex});
    if (row->IsEmpty()) return TVirtualAccount::Off;
    // An account of ten characters or more is the operator's own.
    if (row->Fields(1)->AsString().size() >= 10) return TVirtualAccount::Kept;
    const QString account = MakeVirtualAccountNrb(row->Fields(0)->AsInteger());
    if (!IsValidNrb(account)) return TVirtualAccount::Missing;
    // A subscriber renumbered keeps his old number's account: it is never
    // given to the next holder of that number.
    const QString held = SubscriberIdentityClash(s, account, QString(), userIndex);
    if (!held.isEmpty()) {
        if (clash) *clash = held;
        return TVirtualAccount::Held;
    }
    s->ExecQuery(QStringLiteral("update Userdb set U_NRRACHUNKU1=:p1 where U_INDEX=:p2"),
                 {account, userIndex});
    return TVirtualAccount::Given;
}

QString GivePortalLogin(TDedicatedSession* s, int userIndex, bool replace)
{
    auto row = s->OpenQuery(
        QStringLiteral("select U_NRKLIENTA, U_LOGIN, U_HASLO from Userdb where U_INDEX=:p1"), {userIndex});
    if (row->IsEmpty()) return QString();
    const bool emptyLogin = row->Fields(1)->AsString().isEmpty();
    const bool newPassword = replace || row->Fields(2)->AsString().isEmpty();
    QString login = row->Fields(1)->AsString();
    QString clash;
    if (replace || emptyLogin) {
        login = PortalLoginOf(row->Fields(0)->AsLargeInt());
        clash = SubscriberIdentityClash(s, QString(), login, userIndex);
        // Held by another (renumbered) subscriber: none rather than his.
        if (!clash.isEmpty()) login.clear();
    }
    s->ExecQuery(QStringLiteral("update Userdb set U_LOGIN=:p1, U_HASLO=if(:p2, substring(rand(), 4, 6), "
                                "U_HASLO) where U_INDEX=:p3"),
                 {login, newPassword ? 1 : 0, userIndex});
    return clash;
}

QString VirtualAccountMissingMessage(const QStringList& customerNumbers)
{
    return QStringLiteral("Nie można utworzyć numeru rachunku wirtualnego dla klienta nr %1: "
                          "sprawdź w konfiguracji numer rozliczeniowy banku (8 cyfr), numer "
                          "klienta w banku (4 cyfry) i prefix. Rachunek nie został "
                          "przypisany.")
        .arg(customerNumbers.join(QStringLiteral(", ")));
}

bool CustomerNumberTaken(const QString& customerNumber, int userIndex)
{
    return !GlobalSession()->IsQueryEmpty(
        QStringLiteral("select (1) from Userdb where U_NRKLIENTA=:p1 and U_INDEX<>:p2"),
        {customerNumber, userIndex});
}

bool NipTaken(const QString& nip, int userIndex)
{
    // The id as kept, and as older rows may keep it: with dashes, blanks or "PL".
    const TTaxId id = ReadTaxId(nip);
    // Compared without dashes and blanks, as the stored side is: a non-EU id
    // is written with its own separators ("GB123 4567 89").
    const QString kept = (id.Ok() && id.kind != TTaxId::NoId ? id.Written() : QString(nip))
                             .remove(QLatin1Char('-'))
                             .remove(QLatin1Char(' '));
    const QString polish = id.Ok() && id.kind == TTaxId::Nip ? QStringLiteral("PL") + kept : kept;
    return !GlobalSession()->IsQueryEmpty(
        QStringLiteral("select (1) from Userdb where length(U_NIP)>0 and U_INDEX<>:p1 and "
                       "replace(replace(U_NIP, :p2, :p3), :p4, :p5) in (:p6, :p7)"),
        {userIndex, "-", "", " ", "", kept, polish});
}

bool NipFieldWrong(const QString& text)
{
    return !ReadTaxId(text).Ok();
}

const std::vector<TSubscriberIdField>& SubscriberIdFields()
{
    static const std::vector<TSubscriberIdField> fields{
        {col::U_NIP, "NIP", false, 20},
        {col::U_NIP2, "NIP odbiorcy (adres do korespondencji)", false, 20},
        {col::U_NRRACHUNKU1, "Rachunek podstawowy", true, 50},
        {col::U_NRRACHUNKU2, "Rachunek dodatkowy", true, 50},
    };
    return fields;
}

QString SubscriberIdRefusal(const TSubscriberIdField& field, const QString& text, QString* kept)
{
    const QString caption = QString::fromUtf8(field.Caption);
    if (field.Account) {
        const TAccountText a = ReadAccountNumber(text);
        if (!a.Ok()) return caption + QStringLiteral(": ") + a.Reason + QLatin1Char('.');
        if (kept) *kept = a.Text;
        return QString();
    }
    const TTaxId id = ReadTaxId(text);
    if (!id.Ok()) return caption + QStringLiteral(": ") + id.Reason + QLatin1Char('.');
    const QString written = id.Written();
    if (written.size() > field.Width)
        return QStringLiteral("%1: „%2” zapisany jako „%3” ma %4 znaków, a pole mieści %5.")
            .arg(caption, text.trimmed(), written)
            .arg(written.size())
            .arg(field.Width);
    if (kept) *kept = written;
    return QString();
}

const std::vector<TSubscriberTextField>& SubscriberTextFields()
{
    static const std::vector<TSubscriberTextField> fields{
        {col::U_PESEL, "PESEL", 30},
        {col::U_NRDOWODU, "Nr dowodu", 30},
    };
    return fields;
}

QString SubscriberTextRefusal(const TSubscriberTextField& field, const QString& text)
{
    // The server would cut it without a word.
    if (text.size() <= field.Width) return QString();
    return QStringLiteral("%1: „%2” ma %3 znaków, a pole mieści %4.")
        .arg(QString::fromUtf8(field.Caption), text)
        .arg(text.size())
        .arg(field.Width);
}

QString BandwidthSummary(const QString& down, const QString& up, const QString& downNight,
                         const QString& upNight)
{
    return down + QStringLiteral(" / ") + up + QStringLiteral(" (") + downNight + QStringLiteral(" / ") +
           upNight + QLatin1Char(')');
}

namespace {

// 0 for a text that is no bandwidth: the check before the save names it.
qint64 BandwidthNumber(const TQuery& q, const TDbColumn& textField)
{
    qint64 bits = 0;
    return BandwidthTextValue(Text(q, textField), bits) ? bits : 0;
}

} // namespace

void UpdateBandwidthNumbers(TQuery& q)
{
    // A number follows its text only when the text was changed here: written
    // from a text left alone, it could disagree with the text another
    // workstation saved meanwhile.
    for (const auto& pair : kBandwidth) {
        const TField* text = Fld(q, pair[1]);
        if (q.State() == dsInsert || q.CellChanged(text->Index()))
            Fld(q, pair[0])->SetAsInteger(BandwidthNumber(q, pair[1]));
    }
}

bool BandwidthTooLow(const TQuery& q)
{
    for (const auto& pair : kBandwidth) {
        const qint64 v = BandwidthNumber(q, pair[1]);
        if (v >= 1 && v <= 127999) return true;
    }
    return false;
}

void WriteBandwidthNote(int userIndex, const QString& before, const QString& after)
{
    const QString now = QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
    GlobalSession()->ExecQuery(
        QStringLiteral("insert into UserUwagi set UU_INDEXUSER=:p1, UU_TRESC=:p2, UU_DATADODANIA=:p3, "
                       "UU_OPERATORID=:p4"),
        {userIndex,
         QStringLiteral("Zmiana pasma z: ") + before + QStringLiteral(" na: ") + after +
             QStringLiteral("  godz.:") + now,
         QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")), OperatorId});
}

const std::vector<TSubscriberDayField>& SubscriberDayFields()
{
    static const std::vector<TSubscriberDayField> fields{
        {u"U_INDYWTERMINPLATNOSCI", "Termin (dni)", 0, 999},
        {u"U_OPOZNIENIEBLOKADY", "Dodatkowe opóźnienie blokady (dni)", -999, 999},
        {u"U_WYPRZEDZENIEPOWIADOMIEN", "Dodatkowe wyprzedzenie powiadomień (dni)", -999, 999},
    };
    return fields;
}

QString SubscriberDayFieldRefusal(const TSubscriberDayField& field, const QString& text)
{
    return ReadWholeNumber(QString::fromUtf8(field.Caption), text, field.Min, field.Max, 0).Reason;
}

QString CheckSubscriberBeforeSave(TQuery& q, const QString& bandwidthAtShow, const TAskOperator& ask)
{
    const int index = RowIndex(q);
    // Tax ids and accounts typed here are kept as their one reader reads them
    // (every invoice, tax file and transfer takes them from the row), or the
    // save is refused naming the field. A value left alone stays as stored:
    // an old one the office has yet to mend must not lock the rest.
    for (const TSubscriberIdField& f : SubscriberIdFields()) {
        TField* field = Fld(q, f.Column);
        if (q.State() != dsInsert && !q.CellChanged(field->Index())) continue;
        QString kept;
        const QString refusal = SubscriberIdRefusal(f, field->AsString(), &kept);
        if (!refusal.isEmpty()) {
            ask(refusal, mtWarning, mbOK);
            return f.Column;
        }
        if (kept != field->AsString()) field->SetAsString(kept);
    }
    for (const TSubscriberTextField& f : SubscriberTextFields()) {
        const TField* field = Fld(q, f.Column);
        if (q.State() != dsInsert && !q.CellChanged(field->Index())) continue;
        if (const QString refusal = SubscriberTextRefusal(f, field->AsString()); !refusal.isEmpty()) {
            ask(refusal, mtWarning, mbOK);
            return f.Column;
        }
    }
    const QString nip = Text(q, col::U_NIP);
    const QString number = Text(q, col::U_NRKLIENTA).trimmed();
    if (number.isEmpty()) {
        ask(QStringLiteral("Proszę wpisać numer klienta"), mtWarning, mbOK);
        return col::U_NRKLIENTA;
    }
    if (CustomerNumberTaken(number, index)) {
        ask(QStringLiteral("Klient o tym numerze jest już w bazie"), mtWarning, mbOK);
        return col::U_NRKLIENTA;
    }
    // A new subscriber's number must bring him an account and a login of his
    // own: a number whose account or login a renumbered subscriber kept is
    // refused, naming him.
    if (q.State() == dsInsert) {
        const QString held = CustomerNumberIdentityHolder(number.toInt(), index);
        if (!held.isEmpty()) {
            ask(QStringLiteral("Numer klienta %1 nie może być nadany nowemu klientowi. ").arg(number) + held,
                mtWarning, mbOK);
            return col::U_NRKLIENTA;
        }
    }
    // One account and one login per subscriber: transfers and the portal tell
    // subscribers apart by them.
    // Only a value typed here is refused: a duplicate the office has yet to
    // sort out must not lock the rest of the subscriber's data.
    for (const TDbColumn& field : {col::U_NRRACHUNKU1, col::U_NRRACHUNKU2, col::U_LOGIN}) {
        if (q.State() != dsInsert && !q.CellChanged(Fld(q, field)->Index())) continue;
        const bool account = field != col::U_LOGIN;
        const QString clash = SubscriberIdentityClash(GlobalSession(), account ? Text(q, field) : QString(),
                                                      account ? QString() : Text(q, field), index);
        if (!clash.isEmpty()) {
            ask(clash, mtWarning, mbOK);
            return field;
        }
    }
    if (!nip.trimmed().isEmpty() && NipTaken(nip, index))
        ask(QStringLiteral("Klient o tym numerze NIP jest już w bazie"), mtWarning, mbOK);
    if (Text(q, col::U_NAZWISKO).trimmed().isEmpty()) {
        ask(QStringLiteral("Proszę wpisać nazwisko/nazwę klienta"), mtWarning, mbOK);
        return col::U_NAZWISKO;
    }
    QString badBandwidth;
    const QString refusal = BandwidthFieldsRefusal(
        [&](const QString& column) { return q.FieldByName(QStringLiteral("U_") + column)->AsString(); },
        &badBandwidth);
    if (!refusal.isEmpty()) {
        ask(refusal, mtWarning, mbOK);
        return QStringLiteral("U_") + badBandwidth;
    }
    if (BandwidthTooLow(q))
        ask(QStringLiteral(
                "Przynajmniej jedna z wartości pasma przydzielonego dla użytkownika jest bardzo niska"),
            mtWarning, mbOK);
    const QString atClose =
        BandwidthSummary(Text(q, col::U_PASMODOWNLOADDZIENTXT), Text(q, col::U_PASMOUPLOADDZIENTXT),
                         Text(q, col::U_PASMODOWNLOADNOCTXT), Text(q, col::U_PASMOUPLOADNOCTXT));
    if (atClose != bandwidthAtShow && index > 0) WriteBandwidthNote(index, bandwidthAtShow, atClose);
    return QString();
}

void PrepareSubscriberPost(TQuery& q)
{
    // Under the numbering lock at a new subscriber's save: past other
    // workstations' transactions, as the settling of a typed number.
    // Only a new subscriber's own default is numbered here: a number typed
    // was read at "Zapisz", and an existing subscriber is never renumbered.
    if (q.State() == dsInsert && Fld(q, col::U_NRKLIENTA)->AsInteger() < 1)
        Fld(q, col::U_NRKLIENTA)->SetAsInteger(NextFreeCustomerNumber());
    UpdateBandwidthNumbers(q);
    for (const TDbColumn& name :
         {col::U_WYPRZEDZENIEPOWIADOMIEN, col::U_OPOZNIENIEBLOKADY, col::U_INDYWTERMINPLATNOSCI})
        if (Text(q, name).trimmed().isEmpty()) Fld(q, name)->SetAsInteger(0);
    if (Fld(q, col::U_INDYWTERMINPLATNOSCI)->AsInteger() < 0)
        Fld(q, col::U_INDYWTERMINPLATNOSCI)->SetAsInteger(0);
    Fld(q, col::U_OPERATORID)->SetAsInteger(OperatorId);
    Fld(q, col::U_DATAMODYFIKACJI)->SetAsDateTime(QDateTime::currentDateTime());
}
