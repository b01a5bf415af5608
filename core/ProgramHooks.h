#pragma once
// What the widget-free layers ask of the layers above them: set once at
// start-up (InstallProgramHooks) and by tests. An unset hook does nothing.
#include <QString>
#include <functional>

class QWidget;
struct TEmailRequest;
struct TSmsRequest;

struct TProgramHooks
{
    // Starts the background recount of the subscribers' balances.
    std::function<void()> startBalanceRecount;
    // The main window once it exists (nullptr before and after).
    std::function<QWidget*()> mainWindow;
    // Shows the step counter in the main window's status.
    std::function<void(int step)> showStepInStatus;
    // The archive lamp (TArchiveLamp as int) and its hint.
    std::function<void(int lamp, const QString& hint)> archiveLamp;
    // The main window's fourth status panel (archive and restore results).
    std::function<void(const QString& text)> archiveStatus;
    // The subscriber's unsettled documents as a rich-text and a plain list,
    // for the "<#ZOBOWIAZANIALISTA_RTF>"/"_TXT" text variables; while unset
    // those two tokens stay in the text as they are.
    std::function<QString(int userIndex)> unpaidDocumentsRtf;
    std::function<QString(int userIndex)> unpaidDocumentsText;
    // The counters on the main window's buttons, after a change they count.
    std::function<void()> updateButtonCounters;
    // The dictionaries window on its page (3: the e-mail templates).
    std::function<void(int page)> showDefinicje;
    // The SMS window and the e-mail composer, shown modally for a request
    // (ShowSms, ComposeEmail of core/Korespondencja.h; unset, they report the
    // missing program part).
    std::function<void(const TSmsRequest&)> showSms;
    std::function<void(const TEmailRequest&)> composeEmail;
};

TProgramHooks& ProgramHooks();
