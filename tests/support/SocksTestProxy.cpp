#include "tests/support/SocksTestProxy.h"

#include <QFile>
#include <QRegularExpression>

TSocksTestProxy::TSocksTestProxy(const QStringList& extraArgs)
{
    const QStringList args =
        QStringList{QStringLiteral(ORLIX_SOURCE_DIR "/tests/support/socks5_proxy.py"),
                    QStringLiteral("--log"), m_dir.filePath(QStringLiteral("requests.log"))} +
        extraArgs;
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start(QStringLiteral("/usr/bin/python3"), args);
    if (!m_process.waitForStarted(10000)) {
        m_error = QStringLiteral("python3 did not start");
        return;
    }
    QByteArray out;
    while (!out.contains('\n') && m_process.waitForReadyRead(15000))
        out += m_process.readAllStandardOutput();
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("PORT (\\d+)")).match(QString::fromUtf8(out));
    if (m.hasMatch())
        m_port = m.captured(1).toInt();
    else
        m_error = QStringLiteral("no port: ") + QString::fromUtf8(out + m_process.readAllStandardError());
}

TSocksTestProxy::~TSocksTestProxy()
{
    if (m_process.state() == QProcess::NotRunning) return;
    m_process.closeWriteChannel(); // the script ends when its input closes
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(2000);
    }
}

QStringList TSocksTestProxy::Requests() const
{
    QFile f(m_dir.filePath(QStringLiteral("requests.log")));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

TScopedEnv::TScopedEnv(const char* name, const QByteArray& value)
    : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
{
    qputenv(name, value);
}

TScopedEnv::~TScopedEnv()
{
    if (m_had)
        qputenv(m_name, m_old);
    else
        qunsetenv(m_name);
}
