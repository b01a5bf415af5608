#pragma once
// Loopback stand-ins started as helper processes: the shared start and stop,
// and a static web server on a folder of the test's files.
#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>

// python3 of the system.
QString StubPython();
// Starts the process and reads its output until the pattern's first group gives the port.
int StartStubAndReadPort(QProcess& p, const QString& program, const QStringList& args,
                         const QString& pattern);
// Kills the process (when running) and forgets it.
void StopStub(std::unique_ptr<QProcess>& p);

// A static web server on a folder of the test's files; a file "<name>.redirect"
// answers "<name>" with a redirect to the address it holds; a missing file 404.
class THttpStub
{
public:
    explicit THttpStub(const QString& root);
    ~THttpStub();
    QString Url() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }

private:
    int m_port = 0;
    std::unique_ptr<QProcess> m_proc;
};
