#include "tests/support/HttpStub.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <stdexcept>

QString StubPython()
{
    return QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                 : QStringLiteral("python3");
}

int StartStubAndReadPort(QProcess& p, const QString& program, const QStringList& args, const QString& pattern)
{
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    QElapsedTimer t;
    t.start();
    QByteArray out;
    const QRegularExpression re(pattern);
    while (t.elapsed() < 20000) {
        p.waitForReadyRead(100);
        out += p.readAll();
        const QRegularExpressionMatch m = re.match(QString::fromUtf8(out));
        if (m.hasMatch()) return m.captured(1).toInt();
        if (p.state() == QProcess::NotRunning) break;
    }
    throw std::runtime_error(
        ("stand-in did not start: " + program + " " + QString::fromUtf8(out)).toStdString());
}

void StopStub(std::unique_ptr<QProcess>& p)
{
    if (p && p->state() != QProcess::NotRunning) {
        p->kill();
        p->waitForFinished(5000);
    }
    p.reset();
}

THttpStub::THttpStub(const QString& root)
{
    m_proc = std::make_unique<QProcess>();
    m_port = StartStubAndReadPort(*m_proc, StubPython(),
                                  {QStringLiteral("-u"),
                                   QStringLiteral(ORLIX_SOURCE_DIR "/tests/support/http_files.py"),
                                   QStringLiteral("--directory"), root},
                                  QStringLiteral("PORT (\\d+)\n"));
}

THttpStub::~THttpStub()
{
    StopStub(m_proc);
}
