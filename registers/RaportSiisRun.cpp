#include "registers/RaportSiisRun.h"

#include "core/ActivityLog.h"
#include "core/DedicatedSession.h"
#include "registers/SiisDane.h"
#include "registers/SiisLinie.h"

#include <QElapsedTimer>
#include <functional>
#include <utility>

namespace {

using TSiisBuilder = TSiisRecords (*)(const TSiisOptions&);

const std::pair<const char*, TSiisBuilder> kSiisSectionBuilders[] = {
    {"DP", BuildSectionDP}, {"PO", BuildSectionPO}, {"WW", BuildSectionWW}, {"WO", BuildSectionWO},
    {"I", BuildSectionI},   {"Z", BuildSectionZ},   {"PS", BuildSectionPS}, {"LK", BuildSectionLK},
    {"LB", BuildSectionLB}, {"P", BuildSectionP},   {"ZS", BuildSectionZS}, {"U", BuildSectionU}};

} // namespace

QStringList SiisSectionOrder()
{
    QStringList codes;
    for (const auto& [code, builder] : kSiisSectionBuilders)
        codes << QLatin1String(code);
    return codes;
}

TSiisRunResult RunSiisReport(const TSiisRunRequest& r)
{
    QElapsedTimer watch;
    watch.start();
    const auto progress = [&r](const QString& text) {
        if (r.Options.Progress) r.Options.Progress(text);
    };
    progress(QStringLiteral("Przygotowanie danych dla daty ") +
             r.ReportDate.toString(QStringLiteral("yyyy-MM-dd")));

    QStringList lines;
    {
        TSiisDerivedSets sets(GlobalSession(), r.ReportDate, progress);
        progress(QStringLiteral("Początek generowania pliku"));
        for (const auto& [code, builder] : kSiisSectionBuilders) {
            if (!r.Sections.contains(QLatin1String(code))) continue;
            for (const TSiisRecord& rec : builder(r.Options))
                lines << QuotedLine(rec.Code, rec.Fields);
        }
    }
    progress(QStringLiteral("Suma wygenerowanych wpisów: ") + QString::number(lines.size()));

    TSiisRunResult result;
    result.Lines = int(lines.size());
    result.CsvPath = r.Folder + SiisFileName;
    result.ControlPath = r.Folder + SiisControlFileName;
    WriteReportWithControlCopy(result.CsvPath, result.ControlPath, lines, progress);
    LogTempInsert(QStringLiteral("RaportSIIS "), ReportSecondsText(watch.elapsed()));
    progress(QStringLiteral("Koniec"));
    return result;
}
