#include "tests/support/BirStub.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <stdexcept>

namespace {

// One register entry with a fixed Łódź address and type "P". Only the NIP, REGON, name and flat
// number vary between entries.
QJsonObject birCompany(const QString& nip, const QString& regon, const QString& name, const QString& flat)
{
    return QJsonObject{{"Regon", regon},
                       {"Nip", nip},
                       {"Nazwa", name},
                       {"Miejscowosc", QStringLiteral("Łódź")},
                       {"KodPocztowy", QStringLiteral("90-001")},
                       {"Ulica", QStringLiteral("ul. Piotrkowska")},
                       {"NrNieruchomosci", QStringLiteral("12a")},
                       {"NrLokalu", flat},
                       {"Typ", QStringLiteral("P")}};
}

} // namespace

// Companies are keyed by NIP, and each value is an array so that one NIP can map to more than one
// entity.
QJsonObject BirRegisterScenario()
{
    QJsonObject companies;
    companies["5261040828"] = QJsonArray{birCompany("5261040828", "000331501", "A & B", "")};
    // The NIP shared by two entities: the second one has a flat number.
    companies["7740001454"] = QJsonArray{birCompany("7740001454", "610188201", "Pierwsza Sp. z o.o.", ""),
                                         birCompany("7740001454", "61018820100035", "Druga", "5")};
    companies["1132853869"] = QJsonArray{birCompany("1132853869", "140806789", "Lokal Sp. j.", "14")};
    return QJsonObject{{"key", BirDefaultKey}, {"companies", companies}};
}

TBirStub::TBirStub(const QString& dir, const QJsonObject& scenario) : m_dir(dir)
{
    QDir().mkpath(dir);
    QFile f(dir + QStringLiteral("/scenario.json"));
    // A throw here leaves no object behind, so the destructor never runs for a stub that failed to
    // start.
    if (!f.open(QIODevice::WriteOnly)) throw std::runtime_error("scenario");
    f.write(QJsonDocument(scenario).toJson());
    f.close();
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                   "-keyout", dir + "/key.pem", "-out", CaFile(), "-days", "2", "-subj", "/CN=localhost",
                   "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost"});
    // A timeout after 60 s, or a nonzero exit code, throws with openssl's error output as the
    // message.
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
        throw std::runtime_error("openssl: " + openssl.readAllStandardError().toStdString());
    // Separate channels keep stdout for the port line alone and keep stderr for the error message
    // at the end.
    m_proc.setProcessChannelMode(QProcess::SeparateChannels);
    // -B stops Python from writing bytecode files next to the script in the source tree.
    m_proc.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-B"), QStringLiteral(ORLIX_SOURCE_DIR "/tests/tools/stub/bir_stub.py"),
                  "--scenario", f.fileName(), "--cert", CaFile(), "--key", dir + "/key.pem", "--log",
                  LogFile()});
    QElapsedTimer t;
    t.start();
    QByteArray out;
    // Polls for up to 30 s in 100 ms waits and gathers stdout, because the "PORT n" line can
    // arrive in pieces. The loop stops early if the process exits. For example, "PORT 43211\n"
    // sets m_port to 43211.
    while (t.elapsed() < 30000 && m_proc.state() != QProcess::NotRunning) {
        m_proc.waitForReadyRead(100);
        out += m_proc.readAllStandardOutput();
        const auto m = QRegularExpression(QStringLiteral("PORT (\\d+)\n")).match(QString::fromUtf8(out));
        if (m.hasMatch()) {
            m_port = m.captured(1).toInt();
            return;
        }
    }
    // Reached when 30 s pass or the script exits before it prints a port line.
    throw std::runtime_error("stand-in did not start: " + m_proc.readAllStandardError().toStdString());
}

TBirStub::~TBirStub()
{
    // Waiting after the kill lets the process be reaped before the QProcess is destroyed.
    m_proc.kill();
    m_proc.waitForFinished(5000);
}

QString TBirStub::Url() const
{
    return QStringLiteral("https://127.0.0.1:%1").arg(m_port) + BirServicePath;
}

QList<QJsonObject> TBirStub::Requests() const
{
    QList<QJsonObject> out;
    QFile f(LogFile());
    // With no log file, because nothing was logged yet or ClearLog removed it, the result is an
    // empty list.
    if (!f.open(QIODevice::ReadOnly)) return out;
    // Each non-empty line is parsed as one JSON object. A line that does not parse gives an empty
    // object in its place.
    for (const QByteArray& line : f.readAll().split('\n'))
        if (!line.isEmpty()) out << QJsonDocument::fromJson(line).object();
    return out;
}

void TBirStub::ClearLog() const
{
    // Until the stub writes again, Requests returns an empty list.
    QFile::remove(LogFile());
}
