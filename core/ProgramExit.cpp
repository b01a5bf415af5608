#include "core/ProgramExit.h"

#include "core/WorkerThreads.h"

#include <cstdio>
#include <cstdlib>

std::atomic<bool> ProgramClosing{false};

namespace {
TProgramTerminator g_terminator;
}

void HaltProgram(int code)
{
    throw EProgramExit(code);
}

void SetProgramTerminator(TProgramTerminator t)
{
    g_terminator = std::move(t);
}

void TerminateProgram(int code)
{
    if (g_terminator) return g_terminator(code);
    // A balance run still going rolls back and a poll lets go of its
    // connection before the process is gone.
    StopAndJoinWorkers();
    std::fflush(nullptr);
    std::_Exit(code);
}
