/*
 * Starts the loopback file server as a Python child process and keeps the port it reports; with
 * TLS it first makes a test certificate in a temporary folder and points the program's HTTPS
 * authority file at that folder's CA. The destructor stops the process, then puts back the
 * authority file saved here, so the override lasts only as long as the stub.
 */
#include "tests/support/HttpStub.h"

#include "platform/HttpGet.h"
#include "tests/support/StubProcess.h"
#include "tests/support/TestCertificates.h"

#include <stdexcept>

THttpStub::THttpStub(const QString& root, TScheme scheme) : m_tls(scheme == Tls)
{
    QStringList args{QStringLiteral("-u"), QStringLiteral(ORLIX_SOURCE_DIR "/tests/support/http_files.py"),
                     QStringLiteral("--directory"), root};
    if (m_tls) {
        m_certs = std::make_unique<QTemporaryDir>();
        if (!m_certs->isValid() || !MakeServerCertificate(m_certs->path()))
            throw std::runtime_error("no test certificate for the HTTPS stub");
        args << QStringLiteral("--tls-cert") << m_certs->filePath(QStringLiteral("cert.pem"))
             << QStringLiteral("--tls-key") << m_certs->filePath(QStringLiteral("key.pem"));
        m_savedCa = HttpsCaFile();
        HttpsCaFile() = m_certs->filePath(QStringLiteral("ca.pem"));
    }
    m_proc = std::make_unique<QProcess>();
    // The port is the number the server prints on the line matching "PORT <digits>".
    m_port = StartAndReadPort(*m_proc, TestPython(), args, QStringLiteral("PORT (\\d+)\n"));
}

THttpStub::~THttpStub()
{
    Stop();
    if (m_tls) HttpsCaFile() = m_savedCa;
}

void THttpStub::Stop()
{
    StopStub(m_proc);
}
