#include "tests/support/RouterStubs.h"

#include "core/DedicatedSession.h"
#include "core/Session.h"
#include "network/MikrotikKonfig.h"
#include "network/MikrotikWysylka.h"
#include "platform/FtpClient.h"

#include "platform/DnsLookup.h"
#include "tests/support/StubProcess.h"
#include "tests/support/TestDb.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>
#include <QThread>
#include <QUdpSocket>
#include <stdexcept>

namespace {

QHash<int, TFtpRouterStub*>& stubs()
{
    static QHash<int, TFtpRouterStub*> byPort;
    return byPort;
}

} // namespace

TFtpRouterStub::TFtpRouterStub(const QString& name, const QString& user, const QString& password,
                               const QString& logText, bool readOnly, int cutUploadsAfter,
                               const QString& cutOnly)
{
    // One folder per process: the suites run side by side, and fixtures share names.
    m_root =
        TestOutputDir(name.contains(QLatin1Char('/'))
                          ? name
                          : QStringLiteral("mikrotik/%1/").arg(QCoreApplication::applicationPid()) + name);
    QDir(m_root).removeRecursively();
    QDir().mkpath(m_root);
    m_logFile = m_root + QStringLiteral(".logtext");
    QFile::remove(m_logFile);
    SetLogText(logText);
    m_faultFile = m_root + QStringLiteral(".fault");
    QFile::remove(m_faultFile);
    m_uploadLog = m_root + QStringLiteral(".uploads");
    QFile::remove(m_uploadLog);
    m_state = m_root + QStringLiteral(".state");
    {
        QFile state(m_state);
        if (state.open(QIODevice::WriteOnly | QIODevice::Truncate)) state.write("{}");
    }
    QStringList args{
        QStringLiteral("-B"),           QStringLiteral(ORLIX_SOURCE_DIR "/tests/support/ftp_router.py"),
        QStringLiteral("--root"),       m_root,
        QStringLiteral("--user"),       user,
        QStringLiteral("--password"),   password,
        QStringLiteral("--log-file"),   m_logFile,
        QStringLiteral("--upload-log"), m_uploadLog,
        QStringLiteral("--state"),      m_state,
        QStringLiteral("--fault-file"), m_faultFile};
    m_readOnly = readOnly;
    if (readOnly) args << QStringLiteral("--read-only");
    if (cutUploadsAfter > 0) args << QStringLiteral("--cut-after") << QString::number(cutUploadsAfter);
    if (!cutOnly.isEmpty()) args << QStringLiteral("--cut-only") << cutOnly;
    m_proc = std::make_unique<QProcess>();
    m_port = StartAndReadPort(*m_proc, TestPython(), args, QStringLiteral("PORT (\\d+)\n"));
    stubs().insert(m_port, this);
    // Every send to a router a test plays is checked, from whichever window it starts.
    if (!MikrotikSentHook()) {
        MikrotikSentHook() = [](const TMikrotikRouter& r, TMikrotikSendOutcome) {
            CheckRouterAgreesWithStored(r.Index);
        };
        m_installedCheck = true;
    }
}

TFtpRouterStub::~TFtpRouterStub()
{
    if (m_installedCheck) MikrotikSentHook() = nullptr;
    if (stubs().value(m_port) == this) stubs().remove(m_port);
    StopStub(m_proc);
    // The folder is this process's: nothing else reads it after the stand-in.
    if (m_root.contains(QStringLiteral("/mikrotik/%1/").arg(QCoreApplication::applicationPid()))) {
        QDir(m_root).removeRecursively();
        for (const QString& f : {m_logFile, m_faultFile, m_uploadLog, m_state})
            QFile::remove(f);
    }
}

TFtpRouterStub* TFtpRouterStub::AtPort(int port)
{
    return stubs().value(port);
}

QStringList TFtpRouterStub::StateDifferences(const QStringList& storedLines, bool compareFiles) const
{
    QTemporaryDir dir;
    QStringList args{QStringLiteral("-B"),
                     QStringLiteral(ORLIX_SOURCE_DIR "/tests/support/routeros_state.py"),
                     QStringLiteral("compare"), m_state};
    for (qsizetype i = 0; i < storedLines.size(); ++i) {
        const QString path = dir.filePath(QStringLiteral("stored%1.txt").arg(i));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) return {QStringLiteral("cannot write ") + path};
        f.write(storedLines.at(i).toUtf8());
        args << path;
    }
    if (compareFiles) args << QStringLiteral("--files");
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(TestPython(), args);
    if (!p.waitForFinished(30000)) return {QStringLiteral("routeros_state.py did not finish")};
    const QStringList out = QString::fromUtf8(p.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (p.exitCode() != 0 && out.isEmpty()) return {QStringLiteral("routeros_state.py failed")};
    return out;
}

void TFtpRouterStub::SetLogText(const QString& text)
{
    QFile f(m_logFile);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(text.toLatin1());
}

void TFtpRouterStub::SetFault(const QString& fault)
{
    QFile f(m_faultFile);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(fault.toLatin1());
}

QStringList TFtpRouterStub::Uploads() const
{
    QFile f(m_uploadLog);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QByteArray TFtpRouterStub::File(const QString& name) const
{
    QFile f(m_root + QLatin1Char('/') + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray TFtpRouterStub::Received(const QString& name) const
{
    QFile f(m_uploadLog + QLatin1Char('-') + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool TFtpRouterStub::Has(const QString& name) const
{
    return QFileInfo::exists(m_root + QLatin1Char('/') + name);
}

TDnsStub::TDnsStub(const QStringList& records)
{
    const QString dnsmasq = QFileInfo::exists(QStringLiteral("/usr/sbin/dnsmasq"))
                                ? QStringLiteral("/usr/sbin/dnsmasq")
                                : QStringLiteral("dnsmasq");
    const QString probeName = records.isEmpty() ? QString() : records.first().section(QLatin1Char(','), 0, 0);
    // The free port is given back just before the resolver takes it, so a
    // parallel test may take it first: then another port is tried.
    QByteArray output;
    for (int attempt = 0; attempt < 3; ++attempt) {
        {
            QUdpSocket probe;
            probe.bind(QHostAddress::LocalHost, 0);
            m_port = probe.localPort();
        }
        QStringList args{QStringLiteral("--keep-in-foreground"), QStringLiteral("--conf-file=/dev/null"),
                         QStringLiteral("--no-resolv"),          QStringLiteral("--no-hosts"),
                         QStringLiteral("--bind-interfaces"),    QStringLiteral("--listen-address=127.0.0.1"),
                         QStringLiteral("--pid-file="),          QStringLiteral("--port=%1").arg(m_port)};
        for (const QString& r : records)
            args << QStringLiteral("--host-record=") + r;
        m_proc = std::make_unique<QProcess>();
        m_proc->setProcessChannelMode(QProcess::MergedChannels);
        m_proc->start(dnsmasq, args);
        if (!m_proc->waitForStarted(5000)) throw std::runtime_error("dnsmasq did not start");
        // Ready once it answers one of its own names.
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 5000 && m_proc->state() != QProcess::NotRunning) {
            if (probeName.isEmpty() ||
                !LookupARecord(probeName, {QStringLiteral("127.0.0.1"), m_port}, 200, 1).isEmpty())
                return;
            QThread::msleep(50);
        }
        output += m_proc->readAll();
        StopStub(m_proc);
    }
    throw std::runtime_error(("dnsmasq does not answer: " + output).toStdString());
}

TDnsStub::~TDnsStub()
{
    StopStub(m_proc);
}

void CheckRouterAgreesWithStored(int routerIndex)
{
    TDedicatedSession* db = GlobalSession();
    const QString ip = db->GetQueryValueAsString(
        QStringLiteral("select MIKROTIK_IP from MTRouter where MIKROTIK_INDEX=:p1"), {routerIndex});
    const QString port = db->GetQueryValueAsString(
        QStringLiteral("select MIKROTIK_PORT from MTRouter where MIKROTIK_INDEX=:p1"), {routerIndex});
    const TFtpRouterStub* router = TFtpRouterStub::AtPort(FtpPortFromText(port));
    // No router there to hold anything, or one that takes nothing (the router behind it is another stand-in).
    if (ip != QLatin1String("127.0.0.1") || !router || router->ReadOnly()) return;
    // Every router of the office that this stand-in plays holds its objects there.
    QStringList stored;
    const QStringList sharing = db->GetQueryValuesAsList(
        QStringLiteral("select MIKROTIK_INDEX from MTRouter where MIKROTIK_IP=:p1 and MIKROTIK_PORT=:p2"),
        {ip, port});
    for (const QString& other : sharing) {
        if (MikrotikFullSendDue(other.toInt())) return; // unknown until the full send
        stored << db->GetQueryValuesAsList(
                        QStringLiteral("select MC_P1 from MTconf where MC_INDEXMT=:p1 order by MC_INDEX"),
                        {other.toInt()})
                      .join(QLatin1Char('\n'));
    }
    const QStringList differences = router->StateDifferences(stored, sharing.size() == 1);
    if (!differences.isEmpty())
        ADD_FAILURE() << "router " << routerIndex << " differs from its stored configuration after a send:\n"
                      << differences.join(QLatin1Char('\n')).toStdString();
}
