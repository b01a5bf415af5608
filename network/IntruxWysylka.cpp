#include "network/IntruxWysylka.h"

#include "core/ActivityLog.h"
#include "core/DbIni.h"
#include "core/DedicatedSession.h"
#include "core/DialogPL.h"
#include "core/Operatorzy.h"
#include "core/ProgramExit.h"
#include "core/Query.h"
#include "core/Session.h"
#include "core/WorkerThreads.h"
#include "network/IntruxPliki.h"
#include "network/NetworkHooks.h"
#include "platform/FtpClient.h"

#include <QColor>
#include <QElapsedTimer>
#include <QFile>
#include <condition_variable>
#include <mutex>

namespace {

std::mutex g_sendMutex;
std::condition_variable g_sendDone;

QString networkNowText()
{
    return NetworkNow().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

void status(const QString& text)
{
    PostToMainThread([text] {
        if (NetworkHooks().sendStatusText) NetworkHooks().sendStatusText(text);
    });
}

void log(const QString& text)
{
    PostToMainThread([text] { LogEvent(text); });
}

void redLamp()
{
    PostToMainThread([] {
        if (NetworkHooks().intruxLampShow)
            NetworkHooks().intruxLampShow(QColor(255, 0, 0), QStringLiteral("Błąd wysyłania konfiguracji!"));
    });
}

void timing(const QElapsedTimer& watch)
{
    const QString value =
        QString::number(watch.elapsed() / 1000.0, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(',')) +
        QStringLiteral(" s");
    PostToMainThread([value] { LogTempInsert(QStringLiteral("IntruxWysylka "), value); });
}

void emptyFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EFtpError((QStringLiteral("Nie można zapisać pliku ") + path).toStdString());
}

// The router's row as it is now: the operator may have changed it since the pass began.
bool reread(TDedicatedSession& s, TIntruxRouter& r)
{
    auto q = s.OpenQuery(QStringLiteral("select * from IntruxRouter where INTRUX_INDEX=:p1"), {r.Index});
    if (q->IsEmpty()) return false;
    r = IntruxRouterFromRow(*q);
    return true;
}

} // namespace

TIntruxSendOutcome SendIntruxConfig(TDedicatedSession& session, const TIntruxRouter& row, TFtpClient& ftp,
                                    const TIntruxSendContext& context, const std::atomic<bool>& stop)
{
    TIntruxRouter r = row;
    if (!reread(session, r)) return TIntruxSendOutcome::Skipped;
    QElapsedTimer watch;
    watch.start();
    const QString lockCopy = context.Folder + QStringLiteral("orlix(") + r.Ip + QStringLiteral(").lock");
    QFile::remove(lockCopy);
    if (r.Ip.isEmpty() || r.Login.isEmpty() || r.Password.isEmpty()) return TIntruxSendOutcome::Skipped;

    ftp.Disconnect();
    ftp.Host = r.Ip;
    ftp.Passive = true;
    ftp.SetPort(r.Port);
    ftp.Username = r.Login;
    ftp.Password = r.Password;

    // Any failure here, a refused login as much as a missing file, counts as unlocked.
    bool locked = false;
    try {
        ftp.Connect();
        log(r.Name + QStringLiteral(" Sprawdzam czy Intrux pozwoli na wysłanie nowej konfiguracji"));
        ftp.Download(QStringLiteral("orlix.lock"), lockCopy);
        locked = true;
    } catch (const EFtpError&) {
    }
    ftp.Disconnect();
    if (locked) {
        log(r.Name + QStringLiteral(" Upload zablokowany przez router"));
        status(QStringLiteral("Możliwość wysłania konfiguracji zablokowana przez router"));
        return TIntruxSendOutcome::Locked;
    }

    log(r.Name + QStringLiteral(" Budowanie plików konfiguracyjnych"));
    try {
        QStringList refused;
        const bool built = WriteIntruxFiles(
            session, r, context.Folder, context.Menus,
            [&stop] { return stop.load() || ProgramClosing.load(); }, &refused);
        if (!built) {
            status(QStringLiteral("# Przerwano # - (") + networkNowText() + QLatin1Char(')'));
            return TIntruxSendOutcome::Aborted;
        }
        if (!refused.isEmpty()) {
            for (const QString& line : refused)
                log(r.Name + QStringLiteral(" INTRUX - pominięto: ") + line);
            const QString text = r.Name + QStringLiteral(": urządzenia pominięte w konfiguracji INTRUX\r\n") +
                                 refused.join(QStringLiteral("\r\n"));
            PostToMainThread([text] { NetworkHooks().sendOperatorTalk.Message(text, mtWarning, mbOK); });
        }
    } catch (const std::exception& e) {
        // This router is left as it was; the next one is still handled.
        const QString error = QString::fromUtf8(e.what());
        log(r.Name + QStringLiteral(" Błąd budowania plików konfiguracyjnych: ") + error);
        status(QStringLiteral("# Błąd budowania plików konfiguracyjnych! # - (") + networkNowText() +
               QStringLiteral(") ") + r.Name + QStringLiteral(": ") + error);
        redLamp();
        return TIntruxSendOutcome::BuildFailed;
    }

    TIntruxSendOutcome outcome = TIntruxSendOutcome::Sent;
    try {
        ftp.Connect();
        for (const auto& [local, remote] : IntruxUploads(r, context.Folder))
            ftp.Upload(local, remote);
        // The lock goes last: the agent applies only a complete set.
        const QString lock = context.Folder + QStringLiteral("orlix.lock");
        emptyFile(lock);
        ftp.Upload(lock, QStringLiteral("orlix.lock"));
        ftp.Disconnect();
        const QString at = networkNowText();
        status(QStringLiteral("Wysłano konfiguracje INTRUX: ") + at);
        PostToMainThread([at] { WriteIniString(0, QStringLiteral("OstatniaWysylkaIntrux"), at); });
        log(r.Name + QStringLiteral(" Wysłano konfiguracje INTRUX: ") + at);
    } catch (const std::exception& e) {
        log(ftp.Host + QLatin1Char(' ') + QString::fromUtf8(e.what()));
        ftp.Disconnect();
        redLamp();
        status(QStringLiteral("# Błąd wysyłania konfiguracji! # - (") + networkNowText() + QLatin1Char(')'));
        outcome = TIntruxSendOutcome::Failed;
    }
    timing(watch);
    return outcome;
}

void TIntruxWysylka::Execute(const TIntruxSendContext& context, const std::atomic<bool>& stop)
{
    try {
        auto session = TDedicatedSession::OpenConnection(QStringLiteral("intruxtmp"));
        std::vector<TIntruxRouter> routers;
        auto q = session->OpenQuery(QStringLiteral("select * from IntruxRouter order by INTRUX_NAZWA"));
        for (q->First(); !q->Eof(); q->Next())
            routers.push_back(IntruxRouterFromRow(*q));
        TFtpClient ftp;
        for (const TIntruxRouter& r : routers) {
            if (!r.Active) continue;
            if (SendIntruxConfig(*session, r, ftp, context, stop) == TIntruxSendOutcome::Aborted) break;
        }
    } catch (const std::exception& e) {
        // No connection or no router list: nothing was sent anywhere.
        const QString error = QString::fromUtf8(e.what());
        log(QStringLiteral("Wysyłanie konfiguracji INTRUX przerwane: ") + error);
        status(QStringLiteral("# Błąd wysyłania konfiguracji! # - (") + networkNowText() +
               QStringLiteral(") ") + error);
    }
}

bool TIntruxWysylka::Create()
{
    if (IntruxSendRunning.exchange(true)) return false;
    TIntruxSendContext context;
    try {
        context.Folder = PrivateFolder;
        context.Menus = ReadSmokePingMenus();
    } catch (...) {
        IntruxSendRunning = false;
        throw;
    }
    StartWorker([context](const std::atomic<bool>& stop) {
        // Cleared however the pass ends.
        struct TDone
        {
            ~TDone()
            {
                {
                    std::lock_guard lock(g_sendMutex);
                    IntruxSendRunning = false;
                }
                g_sendDone.notify_all();
            }
        } done;
        Execute(context, stop);
    });
    return true;
}

bool TIntruxWysylka::Wait(int timeoutMs)
{
    std::unique_lock lock(g_sendMutex);
    return g_sendDone.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                               [] { return !IntruxSendRunning.load(); });
}

void StartIntruxSend()
{
    if (RightDenied(4) || IntruxSendRunning || GlobalSession()->InTransaction()) return;
    if (NetworkHooks().sendOperatorTalk.Message(QStringLiteral("Czy chcesz wysłać konfigurację Intrux?"),
                                                mtConfirmation, mbYes | mbNo) != mrYes)
        return;
    TIntruxWysylka::Create();
}
