#pragma once

#include <QByteArray>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

// A stand-in written as a Python script: started with Debian's interpreter,
// it prints "PORT n" once it listens and ends when its input closes.
// Returns the port, or 0 with the reason in error.
inline int StartScriptStandIn(QProcess& process, const QStringList& args, QString& error)
{
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(QStringLiteral("/usr/bin/python3"), args);
    if (!process.waitForStarted(10000)) {
        error = QStringLiteral("python3 did not start");
        return 0;
    }
    QByteArray out;
    while (!out.contains('\n') && process.waitForReadyRead(15000))
        out += process.readAllStandardOutput();
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("PORT (\\d+)")).match(QString::fromUtf8(out));
    if (m.hasMatch()) return m.captured(1).toInt();
    error = QStringLiteral("no port: ") + QString::fromUtf8(out + process.readAllStandardError());
    return 0;
}

inline void StopScriptStandIn(QProcess& process)
{
    if (process.state() == QProcess::NotRunning) return;
    process.closeWriteChannel(); // the script ends when its input closes
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(2000);
    }
}
