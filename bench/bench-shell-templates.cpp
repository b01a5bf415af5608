// Shell templates against generated hostile values, for any seed:
//   bench-shell-templates [--seed N] [--steps N] [--values N]
// Each step draws a set of values (the fixed hostile ones first) and, for
// every place of the template tests (second shells among them: sh -c, bash -c,
// eval, trap, a pipe or a here-document into sh, ssh), with the template's
// lines typed in LF and in CR LF, builds the file as a build does: the
// template's text read as the build reads it, each value refused or written
// where it stands, the lines ended as the file gets them. A value is taken
// exactly when the place may hold it (letters, digits, . , - _ / : @ +, a
// blank in a comment; only a number where a reader may take it for a
// program); the file is run by every shell installed (sh, dash,
// bash, busybox sh) with a PATH of stand-ins: each must print every taken
// value as typed and run none of their commands; a place the build refuses
// must be refused. Prints the notes x places, the scripts run, the failures
// (with the first one's seed, place, shell and script) and the time per script.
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

// The template's line with the value where <#NOTATKA> stands, or the refused
// character; the footer follows the line, as in the file.
QString withValue(const QString& text, const QString& before, const QString& footer, const QString& value,
                  QString& refused)
{
    const qsizetype at = text.indexOf(QStringLiteral("<#NOTATKA>"));
    const QString head = text.left(at);
    const QString after = text.mid(at + 10) + QLatin1Char('\n') + footer;
    const QString written = SkryptValue(TSkryptValues::Shell, value, before + head, after);
    refused = SkryptValueRefused(TSkryptValues::Shell, value, before + head, after);
    return head + written + text.mid(at + 10);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    quint32 seed = 20261215u;
    int steps = 20, count = 24;
    const std::vector<TBenchOption> table = {
        {QStringLiteral("--seed"), [&](const QString& v) { seed = quint32(BenchWhole(v, UINT32_MAX)); },
         false, QStringLiteral("N"), QStringLiteral("the values' seed (%1)").arg(seed)},
        BenchNumber("--steps", steps, "steps, each a set of values run at every place, LF and CR LF"),
        BenchNumber("--values", count, "values a step (the fixed hostile ones first)")};
    if (!ParseBenchArgs(app.arguments(), table, [&] { return steps >= 0 && count > 0; })) return 2;
    QRandomGenerator random(seed);
    long notes = 0, refusedNotes = 0;
    int scripts = 0, failures = 0;
    QElapsedTimer timer;
    timer.start();
    const auto fail = [&](int step, const TShellTemplatePlace& place, const char* what,
                          const QString& detail) {
        if (failures++ == 0)
            std::printf("failure: seed %u, step %d, place \"%s\": %s\n%s\n", seed, step, place.Name, what,
                        qPrintable(detail));
    };
    for (int step = 0; step < steps; ++step) {
        QStringList values;
        for (int i = 0; i < count; ++i)
            values << HostileShellValue(random, step == 0 ? i : count + i);
        for (const TShellTemplatePlace& place : ShellTemplatePlaces()) {
            // A line leaving a quote open, or a header a command's middle, is refused by the
            // build as a whole, not value by value.
            if (!std::strcmp(place.Refused, "zostawia otwarty") ||
                !std::strcmp(place.Refused, "nagłówek kończy się w środku polecenia"))
                continue;
            for (const char* end : {"\n", "\r\n"}) {
                const auto typed = [&](const char* text) {
                    return SkryptTemplateText(
                        TSkryptValues::Shell,
                        QString::fromUtf8(text).replace(QLatin1Char('\n'), QString::fromLatin1(end)));
                };
                const QString header =
                    *place.Header ? typed(place.Header) +
                                        SkryptTemplateText(TSkryptValues::Shell, QString::fromLatin1(end))
                                  : QString();
                const QString body = typed(place.Body);
                const QString footer = typed(place.Footer);
                QStringList lines, taken;
                bool refusedPlace = false;
                try {
                    for (const QString& v : values) {
                        ++notes;
                        QString refused;
                        const QString line = withValue(body, header, footer, v, refused);
                        if (refused.isEmpty() != ShellSafeValue(v, place))
                            fail(step, place, "a value refused or taken against the rule", v);
                        if (!refused.isEmpty()) {
                            ++refusedNotes;
                            continue;
                        }
                        lines << line;
                        taken << v;
                    }
                } catch (const EDatabaseError&) {
                    refusedPlace = true;
                }
                if (refusedPlace != bool(*place.Refused)) {
                    fail(step, place, refusedPlace ? "refused" : "built", body);
                    continue;
                }
                if (refusedPlace) continue;
                const QString text = SkryptText(header, lines, footer, TSkryptValues::Shell);
                if (text.contains(QLatin1Char('\r'))) fail(step, place, "a CR in a shell file", text);
                for (const TShell& shell : InstalledShells()) {
                    ++scripts;
                    const TShellRun run = RunShellScript(text.split(QLatin1Char('\n')), &shell);
                    const bool ok = run.Finished && !run.CommandRan &&
                                    (!place.Compare || run.Output == ExpectedShellOutput(place, taken));
                    if (!ok)
                        fail(step, place,
                             qPrintable(shell.Name + (run.CommandRan ? QStringLiteral(": a command ran")
                                                                     : QStringLiteral(": other output"))),
                             text + QStringLiteral("--- printed:\n") + run.Output);
                }
            }
        }
    }
    std::printf("seed %u, steps %d, values %d: %ld notes x places (%ld refused), %d scripts run by %zu "
                "shells, %d failures, %.1f ms per script\n",
                seed, steps, count, notes, refusedNotes, scripts, InstalledShells().size(), failures,
                scripts ? double(timer.elapsed()) / scripts : 0.0);
    return failures ? 1 : 0;
}
