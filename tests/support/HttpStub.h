#pragma once
// A static web server on loopback (http_files.py) on a folder of the test's
// files: a file "<name>.redirect" answers "<name>" with a 302 to the address
// it holds, a file "<name>.hang" makes "<name>" accept and never answer.
#include <QProcess>
#include <QString>
#include <memory>

class THttpStub
{
public:
    explicit THttpStub(const QString& root);
    ~THttpStub();
    QString Url() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    // Ends the server, as when the update server goes away.
    void Stop();

private:
    int m_port = 0;
    std::unique_ptr<QProcess> m_proc;
};
