#include "tests/support/HttpStub.h"

#include "tests/support/StubProcess.h"

THttpStub::THttpStub(const QString& root)
{
    m_proc = std::make_unique<QProcess>();
    m_port = StartAndReadPort(*m_proc, TestPython(),
                              {QStringLiteral("-u"),
                               QStringLiteral(ORLIX_SOURCE_DIR "/tests/support/http_files.py"),
                               QStringLiteral("--directory"), root},
                              QStringLiteral("PORT (\\d+)\n"));
}

THttpStub::~THttpStub()
{
    Stop();
}

void THttpStub::Stop()
{
    StopStub(m_proc);
}
