#pragma once
// What the main window's timers ask of the clock and of the work that comes
// with other units: the reminders, the portal posting, the update check, the
// infrastructure ping and the router state polls. An unset hook does nothing.
#include "network/MikrotikLogi.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

class TDedicatedSession;

struct TGlownyTimerHooks
{
    // The clock and the seconds since the operator's last input; tests pin both.
    std::function<QDateTime()> now;
    std::function<int()> idleSeconds;
    // The balance recount of every subscriber (unset: the balance thread).
    std::function<void()> recountAllBalances;
    // The reminder text for a day; empty when nothing is due.
    std::function<QString(const QDate& day)> buildTerminarzList;
    // Posts the unposted portal payments (0: of every subscriber); true on success.
    std::function<bool(int userIndex)> postVoveOplaty;
    // The update text appended to the caption ("" while there is no update server).
    std::function<QString()> checkForUpdates;
    // One ping pass over the infrastructure on a thread of its own; it sets
    // and clears TFormGlowny::PingRunning.
    std::function<void()> startPingInfra;
    // The ping lamp from table PingInfra; raises on database errors.
    std::function<void()> updatePingInfraLamp;
    // Router state polls, run on the poll worker's own connection; they
    // report to the window with queued calls. Each gets the current router
    // of its bar (the INTRUX one's address), read on the window's thread.
    std::function<void(TDedicatedSession& session, const QString& intruxIp)> intruxStatePoll;
    std::function<void(TDedicatedSession& session, const TRouterFtp& router)> mikrotikStatePoll;
};

QDateTime GlownyNow();
int GlownyIdleSeconds();

// The window's own state of its timers.
struct TGlownyTimerState
{
    int blinkCount = 0;
    QString blinkCaptions[2]; // "Poczekalnia", "Lista zleceń" while emptied
    // The last modification seen in Grupy, GrupyInf and Wezly, and the day
    // of the last balance recount.
    QDateTime listStamps[3];
    QDate dayStamp;
    // Display switches of the device tab read with the window's state.
    bool showIntruxBar = false;
    bool showMikrotikBar = false;
    int mikrotikStatusSkip = 0;
    // Set while a router state poll runs; shared with the worker, which may
    // outlive the window by a moment.
    std::shared_ptr<std::atomic<bool>> routerPollRunning = std::make_shared<std::atomic<bool>>(false);
    // Set while the update check runs on its worker.
    std::shared_ptr<std::atomic<bool>> updateCheckRunning = std::make_shared<std::atomic<bool>>(false);
};

// True when the global setting RozliczenieWplatVove ("yyyy-MM-dd hh:mm:ss")
// lies more than five minutes before now; an unreadable value counts as long ago.
bool VovePostingDue(const QString& lastPosting, const QDateTime& now);
// "vOVE " + the first 16 characters of RozliczenieWplatVove.
QString VoveLabelText();
// The information about companies whose contracts reached their turnover
// limit; empty when none did.
QString CompanyLimitText();
