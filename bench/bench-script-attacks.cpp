// Harmful statements in generated spellings through "Przez mysql", "Przez
// Razedu" and a register script, as root, for any seed:
//   bench-script-attacks [--seed N] [--steps N]
// Runs the runner test's generated walk (test-registers, on the test server
// of ORLIX_TEST_SOCKET) with the seed and steps; the walk checks after every
// run that nothing beyond the program's database changed (accounts, rights,
// passwords, the database next door, the server's log settings, files).
// Prints the outcome, the first failing step's trace and the time per run.
#include "bench/common/BenchSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QString seed = QStringLiteral("20261215"), steps = QStringLiteral("300");
    const std::vector<TBenchOption> table = {BenchText("--seed", seed, "N", "the walk's seed"),
                                             BenchText("--steps", steps, "N", "steps of the walk")};
    if (!ParseBenchArgs(app.arguments(), table, [&] { return steps.toInt() > 0; })) return 2;
    const QString test = QCoreApplication::applicationDirPath() + QStringLiteral("/../tests/test-registers");
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ORLIX_ATTACK_SEED"), seed);
    env.insert(QStringLiteral("ORLIX_ATTACK_STEPS"), steps);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer timer;
    timer.start();
    p.start(test, {QStringLiteral(
                      "--gtest_filter=ScriptRunnerRights.GeneratedSpellingsChangeNothingBeyondTheDatabase")});
    if (!p.waitForFinished(-1)) {
        std::printf("%s did not run\n", qPrintable(test));
        return 2;
    }
    const QString out = QString::fromUtf8(p.readAll());
    const bool passed = p.exitCode() == 0 && out.contains(QStringLiteral("[  PASSED  ] 1 test"));
    if (!passed) std::printf("%s\n", qPrintable(out.right(6000)));
    std::printf(
        "seed %s, steps %s: %s, %.1f ms per run (user made, script run, user dropped, invariant read)\n",
        qPrintable(seed), qPrintable(steps), passed ? "nothing beyond the database changed" : "FAILED",
        double(timer.elapsed()) / steps.toDouble());
    return passed ? 0 : 1;
}
