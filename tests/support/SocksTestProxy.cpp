#include "tests/support/SocksTestProxy.h"

#include "tests/support/ScriptStandIn.h"

#include <QFile>

TSocksTestProxy::TSocksTestProxy(const QStringList& extraArgs)
{
    const QStringList args =
        QStringList{QStringLiteral(ORLIX_SOURCE_DIR "/tests/support/socks5_proxy.py"),
                    QStringLiteral("--log"), m_dir.filePath(QStringLiteral("requests.log"))} +
        extraArgs;
    m_port = StartScriptStandIn(m_process, args, m_error);
}

TSocksTestProxy::~TSocksTestProxy()
{
    StopScriptStandIn(m_process);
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
