// Harmful statements in generated spellings through "Przez mysql", "Przez
// Razedu" and a register script, as root, for any seed:
//   bench-script-attacks [--seed N] [--steps N] [--scripts N]
// Runs the runner tests' generated walks (test-registers, on the test server
// of ORLIX_TEST_SOCKET) with the seed: Steps runs through the three paths,
// each checked that nothing beyond the program's database changed (accounts,
// rights, passwords, the database next door, the server's log settings,
// files); Scripts generated scripts read by the program and run on the
// server, judged by the server's own counters of statements run and by the
// files outside its datadir. Prints the outcome, the first failing trace and
// the time per run.
#include "bench/common/BenchSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    quint32 seedNumber = 20261215u;
    int stepsNumber = 300, scriptsNumber = 100000;
    const std::vector<TBenchOption> table = {
        BenchNumber("--seed", seedNumber, "the walk's seed"),
        BenchNumber("--steps", stepsNumber, "steps of the walk"),
        BenchNumber("--scripts", scriptsNumber, "generated scripts read and run on the server")};
    if (!ParseBenchArgs(app.arguments(), table, [&] { return stepsNumber > 0; })) return 2;
    // The test reads them back as decimal text: never the typed text itself.
    const QString seed = QString::number(seedNumber), steps = QString::number(stepsNumber),
                  scripts = QString::number(scriptsNumber);
    const QString test = QCoreApplication::applicationDirPath() + QStringLiteral("/../tests/test-registers");
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ORLIX_ATTACK_SEED"), seed);
    env.insert(QStringLiteral("ORLIX_ATTACK_STEPS"), steps);
    env.insert(QStringLiteral("ORLIX_ATTACK_SCRIPTS"), scripts);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer timer;
    timer.start();
    p.start(test, {QStringLiteral(
                      "--gtest_filter=ScriptRunnerRights.GeneratedSpellingsChangeNothingBeyondTheDatabase:"
                      "ScriptRunnerRights.GeneratedScriptsRunOnlyRecognisedStatementsOnTheServer")});
    if (!p.waitForFinished(-1)) {
        std::printf("%s did not run\n", qPrintable(test));
        return 2;
    }
    const QString out = QString::fromUtf8(p.readAll());
    const bool passed = p.exitCode() == 0 && out.contains(QStringLiteral("[  PASSED  ] 2 tests"));
    if (!passed) std::printf("%s\n", qPrintable(out.right(6000)));
    for (const QString& line : out.split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("generated scripts:")) || line.contains(QLatin1String(" ms)")))
            std::printf("%s\n", qPrintable(line));
    std::printf("seed %s, steps %s, scripts %s: %s in %.1f s\n", qPrintable(seed), qPrintable(steps),
                qPrintable(scripts), passed ? "nothing beyond the database changed" : "FAILED",
                double(timer.elapsed()) / 1000.0);
    return passed ? 0 : 1;
}
