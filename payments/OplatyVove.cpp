#include "payments/OplatyVove.h"

#include "billing/AutoFv.h"
#include "billing/Numeracja.h"
#include "billing/Rozliczenia.h"
#include "core/ActivityLog.h"
#include "core/Columns.h"
#include "core/DbIni.h"
#include "core/DedicatedSession.h"
#include "core/Query.h"
#include "core/RunLocks.h"
#include "core/Session.h"
#include "payments/KsiegowaniePm.h"

#include <QDate>
#include <vector>

namespace {

TVovePostingResult g_last;

} // namespace

QString VovePostingLockName()
{
    return LoadDatabaseUniqueId() + QStringLiteral("ibokplatnosci");
}

const TVovePostingResult& LastVovePosting()
{
    return g_last;
}

bool PostVoveOplata(int paymentIndex)
{
    TDedicatedSession* s = GlobalSession();
    auto row = s->OpenQuery(QStringLiteral("select OplatyVove.*, U_PODMIOT, U_AUTOMATYCZNEFAKTURY from "
                                           "OplatyVove left join Userdb on U_INDEX=O_INDEXUSER where "
                                           "O_INDEX=:p1"),
                            {paymentIndex});
    if (row->IsEmpty() || row->FieldByName(col::O_CZYZAKSIEGOWANA)->AsInteger() != 0) return false;
    const int user = row->FieldByName(col::O_INDEXUSER)->AsInteger();
    // A payment of a subscriber who is gone would settle against nothing.
    if (user == 0 || row->FieldByName(col::U_PODMIOT)->IsNull()) return false;
    const int podmiot = row->FieldByName(col::U_PODMIOT)->AsInteger();
    const QDate paid = row->FieldByName(col::O_DATAWPLATY)->AsDate();
    if (!paid.isValid()) return false;
    const Amount4 amount = row->FieldByName(col::O_KWOTA)->AsCurrency();
    const bool invoicedPerPayment = row->FieldByName(col::U_AUTOMATYCZNEFAKTURY)->AsInteger() == 3;
    const QString description = row->FieldByName(col::O_OPISPLATNOSCI)->AsString();

    TTransactionGuard guard(s);
    // Deleted on another workstation since the read: the payment waits
    // unposted instead of belonging to nobody.
    if (!LockSubscriberRow(s, user)) {
        guard.rollback();
        LogEvent(QStringLiteral("Wpłata ID=%1 z iBOKu nie zaksięgowana: jej użytkownik został w międzyczasie "
                                "usunięty na innym stanowisku")
                     .arg(paymentIndex));
        return false;
    }
    TNumberReservation nr('O', paid, podmiot, s);
    const TExecResult ins = s->ExecQuery(
        QStringLiteral(
            "insert Oplaty(O_INDEXUSER, O_DATAWPLATY, O_UWAGI, O_OPERATORID, O_FORMAPLATNOSCI, O_KWOTA, "
            "O_INDEX_PM, O_KWOTADOROZLICZENIA, O_NUMER, O_NUMERTXT, O_DATADODANIA, O_PODMIOT) values "
            "( :p1, :p2, :p3, :p4, :p5, :p6, :p7, :p8, :p9, :p10, :p11, :p12)"),
        {user, paid.toString(Qt::ISODate),
         QStringLiteral("VOVE_automat ID: %1\r\n").arg(paymentIndex) + description, OperatorId,
         QStringLiteral("przelew"), amount, -1, amount, nr.Number(),
         OplataNumberText(nr.Number(), podmiot, paid), QDate::currentDate().toString(Qt::ISODate), podmiot});
    nr.Release();
    const int oplata = int(ins.InsertId);
    if (!SettleOplata(oplata, user)) {
        guard.rollback();
        return false;
    }
    // Posted meanwhile by a run that did not see the lock: its payment stays the only one.
    const TExecResult marked = s->ExecQuery(
        QStringLiteral("update OplatyVove set O_DATAKSIEGOWANIA=CURDATE(), O_INDEXOPLATA=:p1, O_PODMIOT=:p2, "
                       "O_CZYZAKSIEGOWANA=1 where O_INDEX=:p3 and O_CZYZAKSIEGOWANA=0"),
        {oplata, podmiot, paymentIndex});
    if (marked.RowsAffected != 1) {
        guard.rollback();
        return false;
    }
    if (invoicedPerPayment) {
        try {
            IssueAutoFv(user, QStringLiteral("VOVE_automat: %1").arg(paymentIndex), amount);
        } catch (const std::exception& e) {
            // The payment waits for the next run together with its invoice.
            guard.rollback();
            LogEvent(QStringLiteral("Wpłata ID=%1 z iBOKu nie zaksięgowana: ").arg(paymentIndex) +
                     QString::fromUtf8(e.what()));
            return false;
        }
    }
    guard.commit();
    return true;
}

bool PostVoveOplaty(int paymentIndex)
{
    g_last = {};
    TDedicatedSession* s = GlobalSession();
    if (s->InTransaction()) return false;
    TNamedLock ibok(s, &VovePostingLockName);
    TPmPostingLock bank(s);
    if (!ibok.Free() || !bank.Free()) return false;

    TTransactionGuard guard(s);
    // Between the test and the take another workstation may have come first.
    if (!ibok.Take() || !bank.Take()) return false;
    const QString filter = paymentIndex == 0 ? QString() : QStringLiteral(" and O_INDEX=:p1 ");
    const TArgs args = paymentIndex == 0 ? TArgs{} : TArgs{paymentIndex};
    std::vector<int> waiting;
    auto q = s->OpenQuery(QStringLiteral("select O_INDEX from OplatyVove where O_CZYZAKSIEGOWANA=0 ") +
                              filter + QStringLiteral(" order by O_DATAWPLATY, O_INDEX"),
                          args);
    for (q->First(); !q->Eof(); q->Next())
        waiting.push_back(q->Fields(0)->AsInteger());
    TVovePostingResult result;
    for (int index : waiting) {
        if (PostVoveOplata(index)) {
            ++result.Posted;
            LogEvent(QStringLiteral("Zaksięgowanie wpłaty ID=%1 dla opłaty z zARIz").arg(index));
        } else {
            ++result.Failed;
            LogEvent(
                QStringLiteral("Nieudana próba aksięgowanie wpłaty ID=%1 dla opłaty z zARIz").arg(index));
        }
    }
    guard.commit();
    g_last = result;
    return true;
}
