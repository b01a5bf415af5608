// Shell templates against generated hostile values, for any seed:
//   bench-shell-templates [--seed N] [--steps N] [--values N]
// Each step draws a set of values (the fixed hostile ones first), writes them
// at every place of the template tests as a build writes them (the header,
// one line per value, the footer), and runs the script by sh with a PATH of
// "cat" alone: sh must print every value as typed and run none of their
// commands; a place the build refuses must be refused. Prints the steps,
// the scripts run, the failures (with the first one's seed, place and script)
// and the time per script.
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
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--seed")) seed = quint32(std::strtoul(argv[i + 1], nullptr, 10));
        if (!std::strcmp(argv[i], "--steps")) steps = std::atoi(argv[i + 1]);
        if (!std::strcmp(argv[i], "--values")) count = std::atoi(argv[i + 1]);
    }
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
