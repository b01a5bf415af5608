#pragma once
// What the printouts take from other units; set by
// InstallProgramHooks and by tests. An unset hook leaves its feature off.
#include <QString>
#include <functional>
#include <memory>

class TReportDocument;

struct TPrintoutHooks
{
    // Reads a stored report file for the preview's stored-report mode; set by
    // the unit that writes such files.
    std::function<std::shared_ptr<TReportDocument>(const QString& path)> storedReportLoader;
};

TPrintoutHooks& PrintoutHooks();
