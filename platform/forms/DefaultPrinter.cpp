/*
 * Keeps, for this process only, a chosen default printer and a list of printer names the program
 * provides itself, both guarded by one mutex. DefaultPrinterName prefers the choice over the CUPS
 * default. KnownPrinterNames merges the CUPS queues with the registered names.
 * SelectDefaultPrinter accepts only a name from that merged list. DefaultPrinterEntry formats
 * whatever DefaultPrinterName yields.
 */
#include "platform/forms/DefaultPrinter.h"

#include <QPrinterInfo>
#include <mutex>

namespace {
std::mutex g_mutex;
QString g_chosen;
QStringList g_programPrinters;
} // namespace

QString DefaultPrinterName()
{
    {
        // The lock is held only while the choice is read, so the CUPS lookup below runs without
        // it.
        std::lock_guard lock(g_mutex);
        if (!g_chosen.isEmpty()) return g_chosen;
    }
    return QPrinterInfo::defaultPrinterName();
}

void RegisterProgramPrinter(const QString& name)
{
    std::lock_guard lock(g_mutex);
    // Empty names are ignored and duplicates are kept out; the comparison is case-sensitive, so
    // "PDF" and "pdf" would both be stored.
    if (!name.isEmpty() && !g_programPrinters.contains(name)) g_programPrinters.append(name);
}

QStringList KnownPrinterNames()
{
    // The system list is fetched before locking, so the CUPS query never runs under the mutex.
    QStringList names = QPrinterInfo::availablePrinterNames();
    std::lock_guard lock(g_mutex);
    for (const QString& n : g_programPrinters)
        if (!names.contains(n)) names.append(n);
    return names;
}

bool SelectDefaultPrinter(const QString& name)
{
    // KnownPrinterNames takes the mutex itself, so the check must run before the lock below;
    // locking first would relock the non-recursive std::mutex on the same thread. The match is
    // exact, letter case included.
    if (name.isEmpty() || !KnownPrinterNames().contains(name)) return false;
    std::lock_guard lock(g_mutex);
    g_chosen = name;
    return true;
}

QString DefaultPrinterEntry()
{
    const QString name = DefaultPrinterName();
    if (name.isEmpty()) return QString();
    // For a name CUPS does not know, the returned info is empty, so the entry becomes "name,,".
    const QPrinterInfo info = QPrinterInfo::printerInfo(name);
    // A program printer has no CUPS entry: its driver and port stay empty.
    return name + QLatin1Char(',') + info.makeAndModel() + QLatin1Char(',') + info.location();
}
