/*
 * Runs the read_mail.py helper under python3, writes the raw message to its standard input, and
 * copies the single JSON object it prints into a TMailReadBack.
 */
#include "tests/support/MailReadBack.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

TMailReadBack ReadMailBack(const QByteArray& raw)
{
    TMailReadBack r;
    QProcess python;
    python.start(QStringLiteral("python3"), {QStringLiteral(ORLIX_SOURCE_DIR "/tests/support/read_mail.py")});
    if (!python.waitForStarted(10000)) return r;
    python.write(raw);
    python.closeWriteChannel();
    // Failing to start within 10 s, not finishing within 30 s, a nonzero exit or an empty object
    // each leaves ran false and every field at its default.
    if (!python.waitForFinished(30000) || python.exitCode() != 0) return r;
    const QJsonObject o = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    if (o.isEmpty()) return r;
    r.ran = true;
    for (const QJsonValue& d : o[QStringLiteral("defects")].toArray())
        r.defects << d.toString();
    r.subject = o[QStringLiteral("subject")].toString();
    r.from = o[QStringLiteral("from")].toString();
    r.parts = o[QStringLiteral("parts")].toArray();
    r.longestHeaderLine = o[QStringLiteral("longest_header_line")].toInt();
    return r;
}
