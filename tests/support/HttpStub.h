#pragma once
// A static web server on loopback (http_files.py) on a folder of the test's
// files: a file "<name>.redirect" answers "<name>" with a 302 to the address
// it holds, a file "<name>.hang" makes "<name>" accept and never answer, a
// file "<name>.trickle" makes "<name>" send a byte every 0.1 s. With Tls the
// server speaks HTTPS with a certificate of a test authority, which the
// program's transfers trust while the server lives.
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>

class THttpStub
{
public:
    enum TScheme
    {
        Plain,
        Tls
    };
    explicit THttpStub(const QString& root, TScheme scheme = Plain);
    ~THttpStub();
    QString Url() const
    {
        return QStringLiteral("%1://127.0.0.1:%2")
            .arg(m_tls ? QStringLiteral("https") : QStringLiteral("http"))
            .arg(m_port);
    }
    // Ends the server, as when the update server goes away.
    void Stop();

private:
    int m_port = 0;
    bool m_tls = false;
    QString m_savedCa;
    std::unique_ptr<QTemporaryDir> m_certs;
    std::unique_ptr<QProcess> m_proc;
};
