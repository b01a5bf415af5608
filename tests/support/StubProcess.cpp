#include "tests/support/StubProcess.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <stdexcept>

QString TestPython()
{
    return QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                 : QStringLiteral("python3");
}

int StartAndReadPort(QProcess& p, const QString& program, const QStringList& args, const QString& pattern)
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
