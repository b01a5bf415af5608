// Shell templates against generated hostile values, for any seed:
//   bench-shell-templates [--seed N] [--steps N] [--values N]
// Each step draws a set of values (the fixed hostile ones first), writes them
// at every place of the template tests as a build writes them (the header,
// one line per value, the footer), and runs the script by sh with a PATH of
// "cat" alone: sh must print every value as typed and run none of their
// commands; a place the build refuses must be refused. Prints the steps,
// the scripts run, the failures (with the first one's seed, place and script)
// and the time per script.
#include "bench/common/BenchSupport.h"
#include "core/DbError.h"
#include "network/SkryptyBuduj.h"
#include "tests/support/ShellTemplateAttacks.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <cstdio>
#include <cstring>

namespace {

QString withValue(const QString& text, const QString& before, const QString& value)
{
    const qsizetype at = text.indexOf(QStringLiteral("<#NOTATKA>"));
    const QString head = text.left(at);
    return head + SkryptValue(TSkryptValues::Shell, value, before + head) + text.mid(at + 10);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    quint32 seed = 20261215u;
    int steps = 20, count = 24;
    const std::vector<TBenchOption> table = {
        {QStringLiteral("--seed"), [&](const QString& v) { seed = v.toUInt(); }, false, QStringLiteral("N"),
         QStringLiteral("the values' seed (%1)").arg(seed)},
        BenchNumber("--steps", steps, "steps, each a set of values"),
        BenchNumber("--values", count, "values a step")};
    if (!ParseBenchArgs(app.arguments(), table, [&] { return steps >= 0 && count > 0; })) return 2;
    QRandomGenerator random(seed);
    int scripts = 0, failures = 0;
    QElapsedTimer timer;
    timer.start();
    for (int step = 0; step < steps; ++step) {
        QStringList values;
        for (int i = 0; i < count; ++i)
            values << HostileShellValue(random, step == 0 ? i : count + i);
        for (const TShellTemplatePlace& place : ShellTemplatePlaces()) {
            // A line leaving a quote open is refused by the build as a whole, not value by value.
            if (!std::strcmp(place.Refused, "zostawia otwarty")) continue;
            const QString header =
                *place.Header ? QString::fromUtf8(place.Header) + QLatin1Char('\n') : QString();
            QString text = header;
            bool refused = false;
            try {
                for (const QString& v : values)
                    text += withValue(QString::fromUtf8(place.Body), header, v) + QLatin1Char('\n');
            } catch (const EDatabaseError&) {
                refused = true;
            }
            text += QString::fromUtf8(place.Footer);
            bool ok = refused == bool(*place.Refused);
            if (ok && !refused) {
                ++scripts;
                const TShellRun run = RunShellScript(text.split(QLatin1Char('\n')));
                ok = run.Finished && !run.CommandRan && run.Output == ExpectedShellOutput(place, values);
            }
            if (!ok && failures++ == 0)
                std::printf("failure: step %d, place \"%s\"%s\n%s\n", step, place.Name,
                            refused ? " refused" : "", qPrintable(text));
        }
    }
    std::printf("seed %u, steps %d, values %d: %d scripts run by sh, %d failures, %.1f ms per script\n", seed,
                steps, count, scripts, failures, scripts ? double(timer.elapsed()) / scripts : 0.0);
    return failures ? 1 : 0;
}
