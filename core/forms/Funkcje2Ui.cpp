// The parts of the shared helpers that drive widgets, printers and the main
// window; the rest of Funkcje2.h is widget-free.
#include "core/ActivityLog.h"
#include "core/Funkcje.h"
#include "core/Funkcje2.h"
#include "core/ProgramExit.h"
#include "core/ProgramHooks.h"
#include "core/WorkerThreads.h"
#include "core/forms/DateTimePicker.h"
#include "platform/forms/DefaultPrinter.h"
#include "platform/forms/ForegroundWindow.h"
#include "platform/forms/SystemSound.h"
#include "platform/forms/TaskbarFlash.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QTreeWidget>
#include <chrono>
#include <thread>

namespace {

// Asks the program hook each time it is called; returns nullptr while no hook is registered.
QWidget* mainWindow()
{
    return ProgramHooks().mainWindow ? ProgramHooks().mainWindow() : nullptr;
}

} // namespace

// ---------------------------------------------------------------- printers

void SetDefaultPrinter(const QString& printerName)
{
    // A printer that cannot be selected raises EOSError, with the name quoted in the message.
    if (!SelectDefaultPrinter(printerName))
        throw EOSError(QStringLiteral("Nieprawidłowa nazwa drukarki: \"%1\"").arg(printerName).toStdString());
}

QString GetDefaultPrinterDevice()
{
    // The entry is cut to at most 255 characters.
    return DefaultPrinterEntry().left(255);
}

// ---------------------------------------------------------------- desktop

QString GetForegroundWindowTitle()
{
    return ForegroundWindowCaption().trimmed();
}

void ShowStepInMainWindow(int step)
{
    // Without a main window, or without a Label1 child in it, nothing is shown.
    QWidget* w = mainWindow();
    if (!w) return;
    if (auto* label = w->findChild<QLabel*>(QStringLiteral("Label1")))
        label->setText(QString::number(step) + QStringLiteral(" -> ") + GetForegroundWindowTitle());
}

bool IsDatePickerChecked(const TDateTimePicker* picker)
{
    // False for a null picker, an unchecked picker or an invalid date.
    return picker && picker->Checked() && picker->Date().isValid();
}

void SetPopupMenu(QWidget* control, QMenu* menu)
{
    // The menu is kept as a dynamic property of the control; a null control is ignored and a null
    // menu leaves no usable menu.
    if (control) control->setProperty("PopupMenu", QVariant::fromValue<QObject*>(menu));
}

QMenu* PopupMenuOf(const QWidget* control)
{
    if (!control) return nullptr;
    // Yields nullptr when the property was never set or holds something other than a QMenu.
    return qobject_cast<QMenu*>(control->property("PopupMenu").value<QObject*>());
}

void PopupMenuBelow(QWidget* control)
{
    // Only buttons and labels open a menu this way.
    if (!qobject_cast<QAbstractButton*>(control) && !qobject_cast<QLabel*>(control)) return;
    QMenu* menu = PopupMenuOf(control);
    if (!menu) return;
    menu->setProperty("Tag", 1);
    // The menu opens under the control's bottom-left corner, moved 10 pixels to the left.
    menu->popup(control->mapToGlobal(QPoint(0, control->height())) - QPoint(10, 0));
}

void BeepAsync()
{
    PlayDefaultSound();
}

// Ten rounds of about 500 ms each (ten 50 ms slices); each odd round starts a 500 ms flash, so at
// most five flashes over about five seconds. Returns the number of rounds begun, counting one cut
// short by the stop flag.
int FlashMainWindowThread(const std::atomic<bool>* stop)
{
    int steps = 0;
    for (int i = 1; i <= 10; ++i) {
        // Odd toggles switch the flash on, even ones off (its 500 ms run out).
        if (i % 2 == 1) FlashTaskbarEntry([]() -> QWidget* { return mainWindow(); }, 500);
        ++steps;
        // A worker being joined leaves at once: the flash runs out by itself.
        for (int slice = 0; slice < 10; ++slice) {
            if (stop && stop->load()) return steps;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // Program closing is checked only after even rounds, so a flash started in the round
        // before has already run out.
        if (i % 2 == 0 && ProgramClosing.load()) break;
    }
    return steps;
}

void FlashMainWindowAsync()
{
    // Joined at program end like every worker.
    StartWorker([](const std::atomic<bool>& stop) { FlashMainWindowThread(&stop); });
}

// ---------------------------------------------------------------- list views

int CountCheckedItems(const QTreeWidget* listView)
{
    // Counts only top-level items, judged by the check state of tree column 0.
    if (!listView) return 0;
    int n = 0;
    for (int i = 0; i < listView->topLevelItemCount(); ++i)
        if (listView->topLevelItem(i)->checkState(0) == Qt::Checked) ++n;
    return n;
}

QStringList* GetCheckedItemTexts(const QTreeWidget* listView, QStringList* list, int column)
{
    ORLIX_ASSERT(listView && list && column >= 1, "GetCheckedItemTexts: brak listy lub kolumna < 1");
    // In builds where the assertion does nothing, bad arguments return the list unchanged.
    if (!listView || !list || column < 1) return list;
    for (int i = 0; i < listView->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = listView->topLevelItem(i);
        if (item->checkState(0) != Qt::Checked) continue;
        // Column 1 is the caption (tree column 0); sub-item k is tree column k + 1.
        const int treeColumn = column - 1;
        // A checked item without that column adds an empty string, so the list keeps one entry per
        // checked item.
        list->append(treeColumn < item->columnCount() ? item->text(treeColumn) : QString());
    }
    return list;
}

// When set, this replaces the folder dialog and its result is used as the chosen folder.
std::function<QString(const QString& title)> BrowseForFolderHook;

bool BrowseForFolder(QWidget* owner, const QString& title, QString& folder)
{
    // The folder is overwritten even on cancel, with an empty string; the result is true only for
    // a non-empty folder.
    folder = BrowseForFolderHook
                 ? BrowseForFolderHook(title)
                 : QFileDialog::getExistingDirectory(owner, title, QString(), QFileDialog::ShowDirsOnly);
    return !folder.isEmpty();
}

std::function<QString(const QString& title, const QString& filter)> BrowseForOpenFileHook;

QString BrowseForOpenFile(QWidget* owner, const QString& title, const QString& filter)
{
    if (BrowseForOpenFileHook) return BrowseForOpenFileHook(title, filter);
    // Without an owner the dialog is parented to the main window, which BrowseForFolder does not
    // do.
    return QFileDialog::getOpenFileName(owner ? owner : mainWindow(), title, QString(), filter);
}
