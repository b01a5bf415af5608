// Company lookup by NIP for the subscriber editor: started hidden with the
// access code + NIP and the path of the hand-over file in the caller's
// private folder; writes the answer there (or, without that path, to the
// standard output) and ends. The program folder is never written to.
// A register that does not answer ends it with exit code 0 and no file; an
// answer it cannot hand over is said on the standard error, exit code
// FerloHandOverFailedExit.
#include "core/FerloHandOverTerms.h"
#include "tools/ferlo/Ferlo.h"

#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

// The whole run, start-up and exit included, ends within this time; the
// requests share a slightly smaller budget so they end on their own first.
constexpr int FallbackMs = kFerloRunMs;
constexpr int LookupBudgetMs = kFerloRunMs - 500;

} // namespace

int main(int argc, char* argv[])
{
    // Last resort for a step that ignores its timeout (a stuck name lookup):
    // the program ends all the same, as the main program expects.
    std::thread([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(FallbackMs));
        std::_Exit(0);
    }).detach();

    curl_global_init(CURL_GLOBAL_DEFAULT);
    QCoreApplication app(argc, argv);
    // Its settings are installed beside it and only read.
    const QString folder = QCoreApplication::applicationDirPath();
    const QStringList args = QCoreApplication::arguments();
    int code = 0;
    {
        TFerlo ferlo(ReadFerloSettings(folder + QStringLiteral("/ferlo.ini")), LookupBudgetMs);
        const QString status = ferlo.Test(args.value(1), args.value(2));
        if (ferlo.HandOverFailed()) {
            std::fprintf(stderr, "%s\n", status.toUtf8().constData());
            code = FerloHandOverFailedExit;
        }
    }
    curl_global_cleanup();
    return code;
}
