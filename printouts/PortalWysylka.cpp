#include "printouts/PortalWysylka.h"

#include "core/ActivityLog.h"
#include "core/Columns.h"
#include "core/DbIni.h"
#include "core/DedicatedSession.h"
#include "core/Funkcje.h"
#include "core/Funkcje2.h"
#include "core/ProgramExit.h"
#include "core/Query.h"
#include "core/RunLocks.h"
#include "core/Session.h"
#include "core/WorkerThreads.h"
#include "platform/FtpClient.h"
#include "platform/ZipArchive.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QVariant>
#include <cmath>
#include <condition_variable>
#include <mutex>

std::atomic<bool> PortalUploadRunning{false};

namespace {

std::mutex g_uploadMutex;
std::condition_variable g_uploadDone;

QString logStamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

QString seconds1(const QElapsedTimer& t)
{
    return QString::number(t.elapsed() / 1000.0, 'f', 1).replace(QLatin1Char('.'), QLatin1Char(',')) +
           QStringLiteral(" s");
}

QString seconds0(const QElapsedTimer& t)
{
    return QString::number(qRound64(t.elapsed() / 1000.0)) + QStringLiteral(" s");
}

QString errorOf(const std::exception& e)
{
    return QString::fromUtf8(e.what());
}

// One run: its log lines, timing, progress and outcome.
class TRun
{
public:
    TRun(const TPortalRunContext& c, const std::atomic<bool>& stop) : m_c(c), m_stop(stop) {}
    void Execute();

private:
    void log(const QString& text) { m_lines << logStamp() + QLatin1Char(' ') + text; }
    void timing(const QString& name, const QString& value)
    {
        PostToMainThread([name, value] { LogTempInsert(name, value); });
    }
    void timing(const QString& name) { timing(name, seconds1(m_watch)); }
    void step()
    {
        PostToMainThread([] {
            if (PortalUploadView().step) PortalUploadView().step();
        });
    }
    bool closing() const { return m_stop.load() || ProgramClosing.load(); }
    // One trapped step of a subscriber: its label and the message go to the log.
    bool trap(const QString& label, const std::function<void()>& work)
    {
        try {
            work();
            return true;
        } catch (const std::exception& e) {
            log(label + errorOf(e));
            return false;
        }
    }
    // Steps 5 to 13; false when the run was interrupted (nothing more happens).
    bool build(TPortalFiles& files);
    void upload();
    void saveLog();

    const TPortalRunContext& m_c;
    const std::atomic<bool>& m_stop;
    QElapsedTimer m_watch;
    QStringList m_lines;
    bool m_success = false;
    bool m_sent = false; // the package reached the server
    int m_failures = 0;  // subscribers whose files are missing or incomplete
    QString m_zip, m_work;
};

bool TRun::build(TPortalFiles& files)
{
    // The previous package goes only now that the run will make a new one.
    DeleteFilesShell(m_work);
    QFile::remove(m_zip);
    log(QStringLiteral("Przygotowanie katalogu"));
    if (!QDir().mkpath(m_work))
        throw EInOutError((QStringLiteral("Nie można utworzyć katalogu ") + m_work).toStdString());
    log(QStringLiteral("Rozpoczęcie generowania plików"));
    files.WriteNetworkFiles();
    files.LoadSubscriberRows();

    auto u = files.OpenSubscribers();
    const QSet<int> shared = files.SharedCustomerNumbers();
    timing(QStringLiteral("vOVE - początek pętli"), seconds0(m_watch));
    int sent = 0;
    try {
        for (u->First(); !u->Eof(); u->Next()) {
            QString status = QStringLiteral("B ");
            step();
            if (closing()) return false;
            const int number = u->FieldByName(col::U_NRKLIENTA)->AsInteger();
            // Sharing a folder they would see each other's documents.
            if (shared.contains(number)) {
                log(QStringLiteral("Zdublowany numer klienta ") + QString::number(number));
                ++m_failures;
                continue;
            }
            const QString nr = QString::number(number);
            if (trap(QStringLiteral("Błąd (01) "), [&] { files.AddSubscriber(*u); }))
                status += QStringLiteral("klient.add ");
            else {
                log(QStringLiteral("Operacja przerwana"));
                timing(QStringLiteral("vOVE - Błąd! (01)"));
                m_success = false;
            }
            bool ok = trap(QStringLiteral("Błąd! (A) "), [&] {
                files.WritePayments(*u);
                status += nr + QStringLiteral("\\oplaty.file ");
            });
            ok &= trap(QStringLiteral("Błąd! (B) "), [&] {
                files.WriteInvoices(*u);
                status += QStringLiteral("faktury.file ");
            });
            ok &= trap(QStringLiteral("Błąd! (C) "), [&] {
                files.WriteCorrections(*u);
                status += QStringLiteral("korekty.file ");
            });
            ok &= trap(QStringLiteral("Błąd! (C2) "), [&] { files.WriteDevices(*u); });
            if (!trap(QStringLiteral("Błąd! (03) "), [&] {
                    files.WriteInfo(*u);
                    status += QStringLiteral("info.file E");
                    log(QStringLiteral("Kopiuje pliki do katalogu użytkownika ") + nr +
                        QStringLiteral(" -> ") + status);
                })) {
                log(QStringLiteral("Operacja przerwana"));
                timing(QStringLiteral("vOVE - Błąd! (03)"));
                m_success = false;
            }
            if (!ok) ++m_failures;
            ++sent;
        }
    } catch (const std::exception& e) {
        log(QStringLiteral("Błąd! (02) ") + errorOf(e));
        log(QStringLiteral("Operacja przerwana"));
        timing(QStringLiteral("vOVE - Błąd! (pętla 02)"));
        m_success = false;
    }

    files.WriteSubscriberList();
    timing(QStringLiteral("vOVE - koniec pętli"), seconds0(m_watch));
    log(QStringLiteral("Kodowanie haseł"));
    files.WriteAdmin();
    log(QStringLiteral("Zapis zakończony"));
    log(QString(76, QLatin1Char('-')));
    log(QStringLiteral("Ilość klientów przesłanych w sesji uploadu: ") + QString::number(sent));
    log(QStringLiteral("Przygotowywanie pliku ZIP ..."));
    if (QFileInfo::exists(m_zip)) {
        log(QStringLiteral("Usuwanie poprzedniego pliku ZIP"));
        timing(QStringLiteral("vOVE - usuwanie poprzedniego pliku ZIP"));
        if (!QFile::remove(m_zip))
            throw EInOutError((QStringLiteral("Nie można usunąć pliku ") + m_zip).toStdString());
    }
    timing(QStringLiteral("vOVE - pakowanie ZIP"));
    log(QStringLiteral("Przygotowywanie pliku ZIP ..."));
    try {
        step();
        TZipArchiver zip;
        zip.CompressionLevel = 1;
        step();
        zip.CreateArchiveOfFolder(m_zip, m_work);
        step();
        step();
    } catch (const std::exception& e) {
        log(QStringLiteral("Błąd!  ") + errorOf(e));
        m_success = false;
        timing(QStringLiteral("vOVE - Błąd! (zip)"));
    }

    const QString workPath = m_c.ExportFolder + QStringLiteral("vove");
    log(QStringLiteral("Usuwanie katalogu ") + workPath);
    step();
    if (QFileInfo::exists(m_work) && !QDir(m_work).removeRecursively()) {
        log(QStringLiteral("Błąd!  ") + QStringLiteral("Nie można usunąć ") + m_work);
        log(QStringLiteral("Nie udało się usunąć katalogu tymczasowego") + workPath);
        timing(QStringLiteral("vOVE - Błąd! (usuwanie katalogu)"));
    }
    log(QStringLiteral("Gotowe: ") + m_zip);
    step();
    upload();
    step();
    return true;
}

void TRun::upload()
{
    const TPortalSettings& s = m_c.Settings;
    if (s.Address.isEmpty() || !s.SendByFtp) return;
    if (!s.PortRefusal.isEmpty()) {
        log(QStringLiteral("Błąd!  ") + s.PortRefusal);
        log(QStringLiteral("Operacja przerwana"));
        timing(QStringLiteral("vOVE - Błąd! (wysyłka FTP)"));
        m_success = false;
        return;
    }
    const QString kUploadName = QStringLiteral("ibokdata.zip.tmp");
    bool uploading = false;
    TFtpClient ftp;
    ftp.Host = s.Address;
    ftp.Port = s.Port;
    ftp.Passive = true;
    ftp.ReadTimeoutMs = 8000;
    ftp.Username = s.User;
    ftp.Password = s.Password;
    log(QStringLiteral("Łącze z FTP: ") + ftp.Host);
    try {
        ftp.Connect();
        for (const QString& segment :
             (s.Folder + QLatin1Char('/')).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
            ftp.MakeDirectoryIgnoringErrors(segment);
            ftp.ChangeDirectory(segment);
        }
        log(QStringLiteral("Wysyłam ibokdata.zip"));
        // The portal reads the live name at any moment: it only ever sees a whole package.
        uploading = true;
        ftp.Upload(m_zip, kUploadName);
        ftp.Rename(kUploadName, QStringLiteral("ibokdata.zip"));
        uploading = false;
        ftp.Disconnect();
        m_sent = true;
        log(QStringLiteral("Plik wysłany"));
        step();
    } catch (const std::exception& e) {
        log(QStringLiteral("Błąd!  ") + ftp.Host + QLatin1Char(' ') + errorOf(e));
        if (uploading) ftp.DeleteIgnoringErrors(kUploadName);
        log(QStringLiteral("Operacja przerwana"));
        timing(QStringLiteral("vOVE - Błąd! (wysyłka FTP)"));
        m_success = false;
    }
}

void TRun::saveLog()
{
    QString text;
    for (const QString& line : m_lines)
        text += line + QStringLiteral("\r\n");
    QFile f(m_c.ExportFolder + QStringLiteral("ibokdata.log"));
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(Cp1250OrUtf8(text));
}

void TRun::Execute()
{
    std::unique_ptr<TDedicatedSession> session;
    int count = 0;
    m_work = m_c.ExportFolder + QStringLiteral("vove/");
    m_zip = m_c.ExportFolder + QStringLiteral("ibokdata.zip");
    try {
        session = TDedicatedSession::OpenConnection(QStringLiteral("iboktmp"));
        for (const auto& [sql, args] :
             {std::pair{QStringLiteral("SET sql_mode = :p1;"),
                        TArgs{QStringLiteral("NO_AUTO_VALUE_ON_ZERO")}},
              std::pair{QStringLiteral("SET max_heap_table_size = 4294967295;"), TArgs{}}}) {
            try {
                session->ExecQuery(sql, args);
            } catch (const std::exception&) {
            }
        }
        // One upload at a time for the database: two workstations would build
        // and send the same full package over each other (the same names in
        // the export folder and on the portal's server). The lock goes with
        // this connection at the end of the run.
        const QVariant got =
            session
                ->OpenQuery(QStringLiteral("select GET_LOCK(:p1, 0)"), {PortalUploadLockName(session.get())})
                ->Fields(0)
                ->Value();
        if (got.isNull() || got.toInt() != 1) {
            PostToMainThread([] {
                LogEvent(PortalUploadElsewhereText);
                if (PortalUploadView().finished) PortalUploadView().finished(TPortalOutcome::Elsewhere, 0);
            });
            return;
        }
        TPortalFiles probe(*session, m_c.Settings, m_work, m_c.ExportFolder, [](const QString&) {});
        count = probe.CountSubscribers();
    } catch (const std::exception& e) {
        // No connection: nothing was made, the last package stays.
        const QString text = QStringLiteral("vOVE Błąd podczas wysyłania konfiguracji: ") + errorOf(e);
        PostToMainThread([text] { LogEvent(text); });
        return;
    }
    if (count == 0) return;

    m_watch.start();
    m_success = true;
    const int maximum = PortalProgressMaximum(count);
    PostToMainThread([maximum] {
        if (PortalUploadView().started) PortalUploadView().started(maximum);
    });
    TPortalFiles files(*session, m_c.Settings, m_work, m_c.ExportFolder,
                       [this](const QString& text) { log(text); });
    try {
        if (!build(files)) {
            PostToMainThread([] {
                if (PortalUploadView().finished) PortalUploadView().finished(TPortalOutcome::Interrupted, 0);
            });
            return;
        }
    } catch (const std::exception& e) {
        log(QStringLiteral("Błąd! ") + errorOf(e));
        m_success = false;
    }

    step();
    log(QStringLiteral("Koniec generowania ") + seconds1(m_watch));
    const TPortalOutcome outcome = !m_success        ? TPortalOutcome::Failed
                                   : !m_sent         ? TPortalOutcome::Written
                                   : m_failures == 0 ? TPortalOutcome::Sent
                                                     : TPortalOutcome::SentWithErrors;
    if (outcome == TPortalOutcome::Written) {
        // Nothing went out: the last upload's time stays what it was.
        const QString text = QStringLiteral("vOVE Zapisano konfiguracje w pliku ") +
                             QDir::toNativeSeparators(m_zip) + QStringLiteral(" (bez wysyłki FTP)");
        log(text);
        PostToMainThread([text] { LogEvent(text); });
        timing(QStringLiteral("vOVE - zapis OK"));
    } else if (m_success) {
        const QString at = logStamp();
        PostToMainThread([at] {
            LogEvent(QStringLiteral("vOVE Wysłano konfiguracje"));
            WriteIniString(0, QStringLiteral("VoveOstatniaWysylka"), at);
        });
        timing(QStringLiteral("vOVE - wysyłka OK"));
    } else {
        PostToMainThread([] { LogEvent(QStringLiteral("vOVE Błąd podczas wysyłania konfiguracji")); });
        timing(QStringLiteral("vOVE - wysyłka Błąd"));
    }
    saveLog();
    const int failures = m_failures;
    PostToMainThread([outcome, failures] {
        if (PortalUploadView().finished) PortalUploadView().finished(outcome, failures);
    });
    timing(QStringLiteral("vOVE - koniec wątku"));
}

} // namespace

const QString PortalUploadElsewhereText =
    QStringLiteral("vOVE - wysyłka danych na iBOK trwa na innym stanowisku; ta nie została rozpoczęta.");

QString PortalUploadLockName(TDedicatedSession* session)
{
    return DatabaseLockPrefix(session) + QStringLiteral(".ibokupload");
}

QColor PortalOutcomeColor(TPortalOutcome outcome)
{
    switch (outcome) {
    case TPortalOutcome::Sent:
    case TPortalOutcome::Written:
        return QColor(0, 255, 0);
    case TPortalOutcome::SentWithErrors:
        return QColor(255, 165, 0);
    case TPortalOutcome::Failed:
        return QColor(255, 0, 0);
    case TPortalOutcome::Interrupted:
    case TPortalOutcome::Elsewhere:
        break;
    }
    return QColor(192, 192, 192);
}

QString PortalOutcomeHint(TPortalOutcome outcome, int failures)
{
    switch (outcome) {
    case TPortalOutcome::Sent:
        return QStringLiteral("vOVE - wysyłka OK");
    case TPortalOutcome::Written:
        return failures == 0
                   ? QStringLiteral("vOVE - pakiet zapisany, bez wysyłki FTP")
                   : QStringLiteral("vOVE - pakiet zapisany z błędami: %1, bez wysyłki FTP").arg(failures);
    case TPortalOutcome::SentWithErrors:
        return QStringLiteral("vOVE - wysyłka z błędami: %1").arg(failures);
    case TPortalOutcome::Failed:
        return QStringLiteral("vOVE - Błąd wysyłki");
    case TPortalOutcome::Elsewhere:
        return QStringLiteral("vOVE - wysyłka trwa na innym stanowisku");
    case TPortalOutcome::Interrupted:
        break;
    }
    return QStringLiteral("vOVE Upload - przerwane");
}

TPortalUploadView& PortalUploadView()
{
    static TPortalUploadView view;
    return view;
}

int PortalProgressMaximum(int subscribers)
{
    // The default rounding of the floating-point unit takes halves to the even neighbour.
    return subscribers + int(std::nearbyint(subscribers / 10.0));
}

void TVoveWysylka::Execute(const TPortalRunContext& context, const std::atomic<bool>& stop)
{
    struct TDone
    {
        ~TDone()
        {
            {
                std::lock_guard lock(g_uploadMutex);
                PortalUploadRunning = false;
            }
            g_uploadDone.notify_all();
        }
    } done;
    TRun(context, stop).Execute();
}

bool TVoveWysylka::Create()
{
    if (IntruxSendRunning.load() || PortalUploadRunning.exchange(true)) return false;
    TPortalRunContext context;
    try {
        context.Settings = ReadPortalSettings();
        context.ExportFolder = ExportFolder;
    } catch (...) {
        PortalUploadRunning = false;
        throw;
    }
    StartWorker([context](const std::atomic<bool>& stop) { Execute(context, stop); });
    return true;
}

bool TVoveWysylka::Wait(int timeoutMs)
{
    std::unique_lock lock(g_uploadMutex);
    return g_uploadDone.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                 [] { return !PortalUploadRunning.load(); });
}
