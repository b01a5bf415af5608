#include "billing/NotyOdsetkoweDane.h"

#include "billing/Numeracja.h"
#include "core/ActivityLog.h"
#include "core/AmountText.h"
#include "core/Columns.h"
#include "core/DbIni.h"
#include "core/DedicatedSession.h"
#include "core/DocumentKinds.h"
#include "core/ListStatement.h"
#include "core/Query.h"
#include "core/Session.h"

#include <algorithm>

namespace {

const TDocumentKind& kNotaKind = DocumentKind('N');

QString notyIso(const QDate& d)
{
    return d.toString(Qt::ISODate);
}

// One generation at a time in the database: the notes' keys are shifted past
// the highest one, which two runs must not read alike.
class TNotyLock
{
public:
    explicit TNotyLock(TDedicatedSession* s) : m_s(s), m_name(NamedLockPrefix(s) + QStringLiteral(".noty"))
    {
        const QVariant got =
            m_s->OpenQuery(QStringLiteral("select GET_LOCK(:p1, 10)"), {m_name})->Fields(0)->Value();
        if (got.isNull() || got.toInt() != 1)
            throw EDatabaseError(QStringLiteral("Noty odsetkowe są właśnie generowane na innym stanowisku. "
                                                "Proszę spróbować ponownie."));
        m_held = true;
    }
    ~TNotyLock()
    {
        try {
            Release();
        } catch (...) {
        }
    }
    TNotyLock(const TNotyLock&) = delete;
    TNotyLock& operator=(const TNotyLock&) = delete;
    void Release()
    {
        if (!m_held) return;
        m_held = false;
        m_s->ExecQuery(QStringLiteral("DO RELEASE_LOCK(:p1)"), {m_name});
    }

private:
    TDedicatedSession* m_s;
    QString m_name;
    bool m_held = false;
};

// The connection's working tables go whatever happens to the run.
struct TNotyTempTables
{
    TDedicatedSession* s;
    void drop() const
    {
        s->ExecQuery(QStringLiteral("drop temporary table if exists NotaPrzeniesioneTemp"));
        s->ExecQuery(QStringLiteral("drop temporary table if exists NotaParyTemp"));
        s->ExecQuery(QStringLiteral("drop temporary table if exists NotaPozycjeTemp"));
        s->ExecQuery(QStringLiteral("drop temporary table if exists NotaTemp"));
    }
    ~TNotyTempTables()
    {
        try {
            drop();
        } catch (...) {
        }
    }
};

QString notyNumberRefusal(const QString& caption, const QString& text)
{
    return QStringLiteral("%1: \"%2\" nie jest poprawną liczbą.").arg(caption, text);
}

// Ids of a list as the text of an "in (...)": numbers only.
QString notaIdList(const std::vector<int>& ids)
{
    QStringList parts;
    for (const int id : ids)
        parts << QString::number(id);
    return parts.join(QLatin1Char(','));
}

} // namespace

std::optional<Amount4> ParseNotaNumber(const QString& text)
{
    // The window lets only digits and one comma through; a point is read as
    // the comma, "15," is 15; more decimals than a rate or an amount keeps are refused.
    TAmountTextRules rules;
    rules.grouping = false;
    rules.emptyDecimals = true;
    const TAmountRead read = ReadAmountText(text, rules);
    if (!read.ok) return std::nullopt;
    return read.value;
}

QString NotaNumberSuffix(const QDate& issueDate)
{
    return DocumentNumberText('N', QString(), 0, issueDate);
}

TNotyResult GenerateInterestNotes(const TNotyInput& in, const std::function<void(int step)>& step)
{
    TNotyResult r;
    TDedicatedSession* s = in.session ? in.session : GlobalSession();
    const auto at = [&step](int n) {
        if (step) step(n);
    };
    // A rate or minimum that is no number stops the run before anything is read.
    const std::optional<Amount4> rate = ParseNotaNumber(in.rateText);
    if (!rate) {
        r.refusal = notyNumberRefusal(QStringLiteral("Stopa roczna oprocentowania"), in.rateText);
        return r;
    }
    const std::optional<Amount4> minimum = ParseNotaNumber(in.minimumText);
    if (!minimum) {
        r.refusal = notyNumberRefusal(QStringLiteral("Minimalna kwota Noty"), in.minimumText);
        return r;
    }

    at(1);
    TListCondition users;
    if (in.userIndex != 0)
        users.Add(QStringLiteral(" AND U_INDEX=?"), {in.userIndex});
    else
        users.AddMainUsers(col::U_INDEX, in.mainUserIdList);

    at(2);
    TNotyLock lock(s);
    // Held to the commit: nobody numbers notes of the period meanwhile.
    TNumberReservation reservation(kNotaKind.NumberingLetter, in.issueDate, 0, s);
    const int base = reservation.Number() - 1;

    TNotyTempTables temp{s};
    // Read committed: the run locks the rows it writes, not the settlements it reads.
    if (!s->InTransaction()) s->ExecQuery(QStringLiteral("SET TRANSACTION ISOLATION LEVEL READ COMMITTED"));
    TTransactionGuard transaction(s);

    at(3);
    s->ExecQuery(QStringLiteral("drop temporary table if exists NotaParyTemp"));
    s->ExecQuery(QStringLiteral("drop temporary table if exists NotaPozycjeTemp"));
    // A late settlement is charged per invoice and payment, whatever its
    // links became since: "Zaksięguj ponownie wszystkie", a payment or
    // invoice edited, a correction or a bank row posted again delete the
    // links and make new ones for the same money, with another date or delay.
    // A pair's due charge is its late amount times its delay; what earlier
    // notes charged it (amount times days of their lines) is taken off, and
    // only the rest is charged now: the extra days of a delay made longer on
    // what was charged, and the money not charged yet at the whole delay.
    // Links of no payment stand apart by their settlement date. A bank row
    // posted again is the same payment under a new key.
    s->ExecQuery(
        QStringLiteral(
            "create temporary table NotaParyTemp as SELECT r.OR_INDEXDOC, r.OR_INDEXOPLATY, "
            "if(r.OR_INDEXOPLATY=0, r.OR_DATAROZLICZENIA, :p1) as PARA_DATA, "
            "max(r.OR_DATAROZLICZENIA) as PARA_DATAWPLATY, coalesce(max(O_INDEX_PM), 0) as PARA_PM, "
            "max(r.OR_INDEX) as PARA_LINK, sum(r.OR_KWOTAROZLICZONA) as PARA_KWOTA, max(r.OR_SPOZNIENIE) as "
            "PARA_DNI, cast(0 as decimal(30,4)) as PARA_NALICZONO, 0 as PARA_DNINALICZONE, cast(0 as "
            "decimal(30,4)) as PARA_PRZENIESIONO FROM "
            "OplatyRozliczenia r left join Oplaty on O_INDEX=r.OR_INDEXOPLATY WHERE r.OR_SPOZNIENIE>0 and "
            "r.OR_RODZAJDOC=:p2 and r.OR_INDEXDOC in (select OR_INDEXDOC from OplatyRozliczenia where "
            "OR_SPOZNIENIE>0 and OR_RODZAJDOC=:p3 and OR_DATADODANIA>=:p4 and OR_DATADODANIA<=:p5) group by "
            "r.OR_INDEXDOC, r.OR_INDEXOPLATY, PARA_DATA having max(r.OR_DATADODANIA>=:p6 and "
            "r.OR_DATADODANIA<=:p7)=1"),
        {QStringLiteral("0000-00-00"), QStringLiteral("F"), QStringLiteral("F"), notyIso(in.from),
         notyIso(in.to), notyIso(in.from), notyIso(in.to)});
    // A line is the pair's by its payment, by the bank row the payment came
    // from, or (made before lines named their payment) by its settlement date.
    const QString pairLines =
        QStringLiteral("from NotaPozycje where NOP_INDEXDOC=p.OR_INDEXDOC and ((NOP_INDEXOPLATY<>0 and "
                       "NOP_INDEXOPLATY=p.OR_INDEXOPLATY) or (NOP_INDEXPM<>0 and NOP_INDEXPM=p.PARA_PM) or "
                       "(NOP_INDEXOPLATY=0 and NOP_DATAROZLICZENIA=p.PARA_DATAWPLATY))");
    s->ExecQuery(QStringLiteral("update NotaParyTemp p set PARA_NALICZONO=(select "
                                "coalesce(sum(NOP_KWOTAROZLICZONA*NOP_SPOZNIENIE), 0) ") +
                 pairLines +
                 QStringLiteral("), PARA_DNINALICZONE=(select coalesce(max(greatest(0, "
                                "datediff(NOP_DATAROZLICZENIA, NOP_DATAPLATNOSCI))), 0) ") +
                 pairLines + QStringLiteral(")"));
    // Money a payment moved from one invoice to another ("Zaksięguj ponownie
    // wszystkie" after a due date changed the order of its invoices) was
    // charged where it sat before: what earlier notes charged a payment on an
    // invoice (in money, C / Dc) beyond what that payment still settles of it
    // is not charged as new money on the payment's other invoices. Only the
    // payment's own subscriber's invoices count: a bank row posted to another
    // subscriber since is his late money, whatever the first one was charged.
    s->ExecQuery(QStringLiteral("drop temporary table if exists NotaPrzeniesioneTemp"));
    s->ExecQuery(QStringLiteral(
        "create temporary table NotaPrzeniesioneTemp as SELECT o.O_INDEX as P_OPLATA, n.NOP_INDEXDOC as "
        "P_DOC, greatest(0, if(max(greatest(0, datediff(n.NOP_DATAROZLICZENIA, n.NOP_DATAPLATNOSCI)))>0, "
        "ceiling(sum(n.NOP_KWOTAROZLICZONA*n.NOP_SPOZNIENIE) * 100 / max(greatest(0, "
        "datediff(n.NOP_DATAROZLICZENIA, n.NOP_DATAPLATNOSCI)))) / 100, 0) - coalesce((select "
        "sum(OR_KWOTAROZLICZONA) from OplatyRozliczenia where OR_INDEXDOC=n.NOP_INDEXDOC and OR_RODZAJDOC "
        "in ('F', '') and OR_INDEXOPLATY=o.O_INDEX), 0)) as P_KWOTA FROM NotaPozycje n join Oplaty o on "
        "(n.NOP_INDEXOPLATY<>0 and o.O_INDEX=n.NOP_INDEXOPLATY) or (n.NOP_INDEXPM<>0 and "
        "o.O_INDEX_PM=n.NOP_INDEXPM) join Fv on FV_INDEX=n.NOP_INDEXDOC and FV_INDEXUSER=o.O_INDEXUSER "
        "WHERE o.O_INDEX in (select OR_INDEXOPLATY from NotaParyTemp) group by "
        "o.O_INDEX, n.NOP_INDEXDOC"));
    s->ExecQuery(
        QStringLiteral("update NotaParyTemp p set PARA_PRZENIESIONO=(select coalesce(sum(P_KWOTA), 0) "
                       "from NotaPrzeniesioneTemp where P_OPLATA=p.OR_INDEXOPLATY and "
                       "P_DOC<>p.OR_INDEXDOC) where p.OR_INDEXOPLATY<>0"));
    // Per pair: A the late amount, D its delay, C what notes charged, Dc the
    // delay they charged up to and Ac = C / Dc the amount they charged it on
    // (rounded up to the grosz, so that the lines never add up past A × D).
    // The extra days: Ac for D - Dc days (all of A on fewer days when A fell
    // below Ac). The money: A - Ac for D days (C's rest over D when D fell
    // below Dc), less what the payment moved here from its other invoices.
    // Together never more than A × D - C.
    // The interest of each line as the database rounds it. No ALTER on the
    // working tables: it would commit the run's transaction half-way.
    const auto lines = [&](const QString& amount, const QString& days, const QString& when) {
        const QString money = QStringLiteral("cast(%1 as decimal(16,2))").arg(amount);
        return QStringLiteral(
                   "SELECT U_INDEX, 0 as NOP_INDEXNOTA, l.OR_INDEX, l.OR_INDEXDOC, p.OR_INDEXOPLATY, "
                   "p.PARA_PM, "
                   "l.OR_DATAPLATNOSCIDOC, l.OR_DATAROZLICZENIA, l.OR_NUMERDOCTXT, FV_DATAWYSTAWIENIA, %1 as "
                   "NOP_KWOTANOWA, %2 as OR_SPOZNIENIE, Round((%2 / 365) * :p1 / 100 * %1, 2) as "
                   "NOP_KWOTAODSETEK FROM (select *, if(PARA_DNINALICZONE>0, ceiling(PARA_NALICZONO * 100 / "
                   "PARA_DNINALICZONE) / 100, 0) as PARA_AC, PARA_KWOTA * PARA_DNI - PARA_NALICZONO as "
                   "PARA_RESZTA "
                   "from NotaParyTemp) p join OplatyRozliczenia l on l.OR_INDEX=p.PARA_LINK left join Fv on "
                   "FV_INDEX=l.OR_INDEXDOC left join Userdb on U_INDEX=FV_INDEXUSER WHERE p.PARA_RESZTA>0 "
                   "and "
                   "(%3)")
            .arg(money, days, when);
    };
    s->ExecQuery(QStringLiteral("create temporary table NotaPozycjeTemp as ") +
                     lines(QStringLiteral("if(PARA_KWOTA>=PARA_AC, PARA_AC, PARA_KWOTA)"),
                           QStringLiteral("cast(if(PARA_KWOTA>=PARA_AC, PARA_DNI - PARA_DNINALICZONE, "
                                          "floor(PARA_RESZTA / PARA_KWOTA)) as signed)"),
                           QStringLiteral("PARA_DNI>PARA_DNINALICZONE and PARA_AC>0")),
                 {*rate});
    s->ExecQuery(QStringLiteral("insert into NotaPozycjeTemp ") +
                     lines(QStringLiteral("least(if(PARA_DNI>=PARA_DNINALICZONE, PARA_KWOTA - PARA_AC, "
                                          "truncate(PARA_RESZTA / PARA_DNI, 2)), PARA_KWOTA - PARA_AC - "
                                          "PARA_PRZENIESIONO)"),
                           QStringLiteral("PARA_DNI"),
                           QStringLiteral("(PARA_DNI>=PARA_DNINALICZONE and PARA_KWOTA>PARA_AC) or "
                                          "PARA_DNI<PARA_DNINALICZONE")),
                 {*rate});
    s->ExecQuery(QStringLiteral("delete from NotaPozycjeTemp where NOP_KWOTANOWA<=0 or OR_SPOZNIENIE<=0"));

    at(4);
    s->ExecQuery(QStringLiteral("drop temporary table if exists NotaTemp"));
    s->ExecQuery(QStringLiteral("create temporary table NotaTemp like Nota"));

    at(5);
    TArgs args = users.Args();
    args.push_back(*minimum);
    s->ExecQuery(QStringLiteral("insert into NotaTemp(NO_INDEXUSER) select U_INDEX from NotaPozycjeTemp ") +
                     users.Text() +
                     QStringLiteral(" group by U_INDEX having sum(NOP_KWOTAODSETEK)>=:pm order by U_INDEX"),
                 args);

    at(6);
    s->ExecQuery(QStringLiteral("update NotaTemp set NO_NUMER=NO_INDEX + :p1"), {base});

    at(7);
    s->ExecQuery(QStringLiteral("update NotaTemp set NO_INDEX=NO_INDEX + coalesce((select max(NO_INDEX) from "
                                "Nota),0) order by NO_INDEX desc"));

    at(8);
    s->ExecQuery(QStringLiteral("update NotaPozycjeTemp set NOP_INDEXNOTA=coalesce((select NO_INDEX from "
                                "NotaTemp where NO_INDEXUSER=U_INDEX limit 1), 0)"));

    at(9);
    s->ExecQuery(
        QStringLiteral(
            "update NotaTemp set NO_DATAWYSTAWIENIA=:p1, NO_DATAPLATNOSCI=:p2, NO_OPROCENTOWANIE=:p3, "
            "NO_WYSTAWIL=:p4, NO_NUMERTXT=concat(NO_NUMER, :p5), NO_FORMAPLATNOSCI=:p6, "
            "NO_KWOTAWPLACONA=0, NO_KWOTADOZAPLATY=coalesce((select sum(NOP_KWOTAODSETEK) from "
            "NotaPozycjeTemp where NOP_INDEXNOTA=NO_INDEX), 0), NO_UWAGI=:p7, NO_TERMINDNI=:p8 "),
        {notyIso(in.issueDate), notyIso(in.dueDate), *rate, QString::number(OperatorId),
         NotaNumberSuffix(in.issueDate), in.paymentForm,
         QStringLiteral("Za okres od : ") + notyIso(in.from) + QStringLiteral(" do ") + notyIso(in.to),
         int(in.issueDate.daysTo(in.dueDate))});

    at(10);
    s->ExecQuery(QStringLiteral("insert into Nota select * from NotaTemp"));

    at(11);
    r.lines =
        int(s->ExecQuery(
                 QStringLiteral("insert into NotaPozycje (NOP_INDEXNOTA, NOP_INDEXDOC, "
                                "NOP_KWOTAODSETEK, NOP_SPOZNIENIE, NOP_DATAPLATNOSCI, "
                                "NOP_DATAROZLICZENIA, NOP_NUMERDOCTXT, NOP_KWOTAROZLICZONA, "
                                "NOP_DATADOC, NOP_INDEXROZLICZENIA, NOP_INDEXOPLATY, NOP_INDEXPM) "
                                "select NOP_INDEXNOTA, OR_INDEXDOC, NOP_KWOTAODSETEK, OR_SPOZNIENIE, "
                                "OR_DATAPLATNOSCIDOC, OR_DATAROZLICZENIA, OR_NUMERDOCTXT, "
                                "NOP_KWOTANOWA, FV_DATAWYSTAWIENIA, OR_INDEX, OR_INDEXOPLATY, PARA_PM from "
                                "NotaPozycjeTemp where NOP_INDEXNOTA>0 order by OR_INDEX"))
                .RowsAffected);
    for (const QString& id :
         s->GetQueryValuesAsList(QStringLiteral("select NO_INDEX from NotaTemp order by NO_NUMER")))
        r.notes.push_back(id.toInt());
    transaction.commit();
    reservation.Release();
    lock.Release();

    at(12);
    temp.drop();
    return r;
}

// ---------------------------------------------------------------- remembered inputs

namespace {

const QString kNotyKey = QStringLiteral("TFormNotyOdsetkowe");

QDate notyRememberedDate(const char* control, const QDate& fallback)
{
    const QDate d =
        QDate::fromString(ReadIniString(0, kNotyKey + QLatin1String(control), QString()), Qt::ISODate);
    return d.isValid() ? d : fallback;
}

} // namespace

TNotyRemembered ReadNotyRemembered(const QDate& today)
{
    TNotyRemembered r;
    r.from = notyRememberedDate("DateTimePicker3", today.addDays(-180));
    r.to = notyRememberedDate("DateTimePicker4", today);
    r.rateText = ReadIniString(0, kNotyKey + QStringLiteral("Edit1"), r.rateText);
    r.issueDate = std::min(notyRememberedDate("DateTimePicker1", today), today);
    r.days = ReadIniInteger(0, kNotyKey + QStringLiteral("Dni"), r.days);
    r.dueDate = notyRememberedDate("DateTimePicker2", today.addDays(r.days));
    r.paymentForm = ReadIniString(0, kNotyKey + QStringLiteral("ComboBox1"), r.paymentForm);
    r.minimumText = ReadIniString(0, kNotyKey + QStringLiteral("Edit2"), r.minimumText);
    return r;
}

void RememberNotyInputs(const TNotyInput& in)
{
    try {
        TTransactionGuard t(GlobalSession());
        WriteIniString(0, kNotyKey + QStringLiteral("DateTimePicker3"), notyIso(in.from));
        WriteIniString(0, kNotyKey + QStringLiteral("DateTimePicker4"), notyIso(in.to));
        WriteIniString(0, kNotyKey + QStringLiteral("Edit1"), in.rateText);
        WriteIniString(0, kNotyKey + QStringLiteral("DateTimePicker1"), notyIso(in.issueDate));
        WriteIniString(0, kNotyKey + QStringLiteral("DateTimePicker2"), notyIso(in.dueDate));
        WriteIniString(0, kNotyKey + QStringLiteral("Dni"), QString::number(in.issueDate.daysTo(in.dueDate)));
        WriteIniString(0, kNotyKey + QStringLiteral("ComboBox1"), in.paymentForm);
        WriteIniString(0, kNotyKey + QStringLiteral("Edit2"), in.minimumText);
        t.commit();
    } catch (const std::exception&) {
        // Remembering is a convenience: the notes are made without it.
    }
}

// ---------------------------------------------------------------- the list's actions

void DeleteNota(int noIndex)
{
    TDedicatedSession* s = GlobalSession();
    TTransactionGuard t(s);
    LogEvent(QStringLiteral("Usunięcie Noty ID=") + QString::number(noIndex));
    s->ExecQuery(QStringLiteral("delete from NotaPozycje where NOP_INDEXNOTA=:p1"), {noIndex});
    if (s->ExecQuery(QStringLiteral("delete from Nota where NO_INDEX=:p1"), {noIndex}).RowsAffected == 0)
        throw EDatabaseError(
            QStringLiteral("Nota ID=%1 została już usunięta na innym stanowisku.").arg(noIndex));
    t.commit();
}

bool SettleNotaInFull(int noIndex)
{
    return GlobalSession()
               ->ExecQuery(
                   QStringLiteral("update Nota set NO_KWOTAWPLACONA=NO_KWOTADOZAPLATY where NO_INDEX=:p1 "
                                  "and NO_KWOTADOZAPLATY>NO_KWOTAWPLACONA"),
                   {noIndex})
               .RowsAffected > 0;
}

int DeleteNotes(const std::vector<int>& noIndexes)
{
    if (noIndexes.empty()) return 0;
    TDedicatedSession* s = GlobalSession();
    TTransactionGuard t(s);
    for (const int id : noIndexes)
        LogEvent(QStringLiteral("Usunięcie Noty ID=") + QString::number(id));
    const QString ids = notaIdList(noIndexes);
    s->ExecQuery(QStringLiteral("delete from NotaPozycje where NOP_INDEXNOTA in (%1)").arg(ids));
    const int removed =
        int(s->ExecQuery(QStringLiteral("delete from Nota where NO_INDEX in (%1)").arg(ids)).RowsAffected);
    t.commit();
    return removed;
}

// ---------------------------------------------------------------- what stored notes charged

namespace {

// A line is measured by the links of its invoice while the invoice is there,
// or when it was issued after the last period closing (so deleted since).
QString notaLineMeasured(const QString& alias)
{
    return QStringLiteral("(%1NOP_INDEXDOC in (select FV_INDEX from Fv) or %1NOP_DATADOC > coalesce((select "
                          "max(I_VALUE) from INI where I_IDENT='ZamkniecieOkresu'), '0000-00-00'))")
        .arg(alias);
}

// The payment a line or a link is of: a bank row posted again is the same payment.
QString notaPaymentOf(const QString& pm, const QString& oplata)
{
    return QStringLiteral("if(%1>0, concat('PM', %1), concat('O', %2))").arg(pm, oplata);
}

} // namespace

QStringList NotesBeyondLateness(int userIndex, TDedicatedSession* s)
{
    if (!s) s = GlobalSession();
    if (userIndex <= 0 ||
        s->IsQueryEmpty(QStringLiteral("select (1) from Nota where NO_INDEXUSER=:p1 limit 1"), {userIndex}))
        return {};
    // Amount-days charged against amount-days linked late: per invoice, and
    // per invoice and payment for the lines that name their payment.
    const QString charged = QStringLiteral("sum(NOP_SPOZNIENIE*NOP_KWOTAROZLICZONA)");
    const QString linked = QStringLiteral("(select coalesce(sum(OR_SPOZNIENIE*OR_KWOTAROZLICZONA), 0) from "
                                          "OplatyRozliczenia %1 where OR_INDEXDOC=n.k and OR_RODZAJDOC in "
                                          "('F', '') and OR_SPOZNIENIE>0%2)");
    const QString invoices =
        QStringLiteral("select n.k from (select NOP_INDEXDOC k, %1 dni from NotaPozycje join Nota m on "
                       "m.NO_INDEX=NOP_INDEXNOTA where m.NO_INDEXUSER=:p2 and %2 group by NOP_INDEXDOC) n "
                       "where n.dni > %3")
            .arg(charged, notaLineMeasured(QString()), linked.arg(QString(), QString()));
    const QString pairs =
        QStringLiteral("select n.k, n.w from (select NOP_INDEXDOC k, %1 w, %2 dni from NotaPozycje join Nota "
                       "m on m.NO_INDEX=NOP_INDEXNOTA where m.NO_INDEXUSER=:p2 and (NOP_INDEXOPLATY>0 or "
                       "NOP_INDEXPM>0) and %3 group by 1, 2) n where n.dni > %4")
            .arg(
                notaPaymentOf(QStringLiteral("NOP_INDEXPM"), QStringLiteral("NOP_INDEXOPLATY")), charged,
                notaLineMeasured(QString()),
                linked.arg(QStringLiteral("join Oplaty on O_INDEX=OR_INDEXOPLATY"),
                           QStringLiteral(" and ") +
                               notaPaymentOf(QStringLiteral("O_INDEX_PM"), QStringLiteral("OR_INDEXOPLATY")) +
                               QStringLiteral("=n.w")));
    // The notes of the payments that fell short, the ones to delete; the
    // invoice's notes only when no payment of it did (lines that name none).
    const QString notes = QStringLiteral("select NO_NUMERTXT from Nota where NO_INDEXUSER=:p1 and exists "
                                         "(select 1 from NotaPozycje x where x.NOP_INDEXNOTA=NO_INDEX and %1 "
                                         "and %2) order by NO_INDEX")
                              .arg(notaLineMeasured(QStringLiteral("x.")));
    const QStringList fellShort = s->GetQueryValuesAsList(
        notes.arg(
            QStringLiteral("(x.NOP_INDEXOPLATY>0 or x.NOP_INDEXPM>0) and (x.NOP_INDEXDOC, %1) in (%2)")
                .arg(notaPaymentOf(QStringLiteral("x.NOP_INDEXPM"), QStringLiteral("x.NOP_INDEXOPLATY")),
                     pairs)),
        {userIndex, userIndex});
    if (!fellShort.isEmpty()) return fellShort;
    return s->GetQueryValuesAsList(notes.arg(QStringLiteral("x.NOP_INDEXDOC in (%1)").arg(invoices)),
                                   {userIndex, userIndex});
}

QString NoteKeptText(const QString& action, const QStringList& notes)
{
    if (notes.size() == 1)
        return QStringLiteral(
                   "%1, gdyż nota odsetkowa %2 nalicza odsetki za spóźnienie wpłat, którego po tej "
                   "zmianie by nie było. Najpierw należy usunąć notę.")
            .arg(action, notes.first());
    return QStringLiteral("%1, gdyż noty odsetkowe %2 naliczają odsetki za spóźnienie wpłat, którego po tej "
                          "zmianie by nie było. Najpierw należy usunąć te noty.")
        .arg(action, notes.join(QStringLiteral(", ")));
}

void RefuseLostNoteLateness(int userIndex, const QString& action)
{
    const QStringList notes = NotesBeyondLateness(userIndex);
    if (!notes.isEmpty()) throw ENoteKept(NoteKeptText(action, notes));
}

QStringList NotesLosingLatenessAtClosing(const QDate& date)
{
    const QString d = notyIso(date);
    return GlobalSession()->GetQueryValuesAsList(
        QStringLiteral("select NO_NUMERTXT from Nota where exists (select 1 from NotaPozycje join Fv on "
                       "FV_INDEX=NOP_INDEXDOC join Oplaty on O_INDEX=NOP_INDEXOPLATY or (NOP_INDEXPM>0 and "
                       "O_INDEX_PM=NOP_INDEXPM) where NOP_INDEXNOTA=NO_INDEX and FV_DATAWYSTAWIENIA>:p1 and "
                       "O_DATADODANIA<=:p2) order by NO_INDEX"),
        {d, d});
}
