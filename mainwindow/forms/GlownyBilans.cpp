// The main window's commands over files of balances and template items, and
// the check of the grid's tax numbers.
#include "mainwindow/forms/Glowny.h"

#include "billing/ImportSzablonow.h"
#include "billing/SaldaPlik.h"
#include "core/Funkcje2.h"
#include "core/MessageBox.h"
#include "core/OperatorCallbacks.h"

void TFormGlowny::ImportTemplateItemsCommand(const QString& format)
{
    // Only the exact string "CSV" picks the CSV dialog. Any other format, such as "RAW", gets the
    // all-files dialog, and the format is passed on unchanged.
    const bool csv = format == QLatin1String("CSV");
    const QString file =
        csv ? chooseOpenFile(QStringLiteral("Wybierz plik z pozycjami szablonów (format CSV SGT-JAMBOX)"),
                             QStringLiteral("pliki csv (*.csv)"))
            : chooseOpenFile(QStringLiteral("Wybierz plik z pozycjami szablonów (format RAW Orlix4/5 SQL)"),
                             QStringLiteral("wszystkie pliki (*)"));
    if (file.isEmpty()) return;
    if (TMD::MessageDlg(QStringLiteral("Czy chcesz zaimportować pozycje szblonów użytkowników z pliku ") +
                            file + QStringLiteral("?"),
                        mtConfirmation, mbYes | mbNo) != mrYes)
        return;
    ImportTemplateItems(file, format, MessageBoxCallbacks());
    // Runs after the import returns, so the list shows the imported template items.
    RefreshUsers();
}

void TFormGlowny::ExportBalancesCommand()
{
    // The export uses the main list's current filter and order, so the file follows the
    // subscribers as shown.
    ExportSaldaTxt(MainUserWhere, MainUserOrderBy, MessageBoxCallbacks());
}

void TFormGlowny::ImportBalancesCommand()
{
    const QString file = chooseOpenFile(QStringLiteral("Wybierz plik z zapisanymi saldami"),
                                        QStringLiteral("plik txt (*.txt);;wszystkie pliki (*)"));
    if (file.isEmpty()) return;
    if (TMD::MessageDlg(QStringLiteral("Czy na pewno chcesz zaimportować salda klientów z pliku ") + file +
                            QStringLiteral(" ?"),
                        mtConfirmation, mbYes | mbNo) != mrYes)
        return;
    // The guard's destructor refreshes the list when this scope ends, even if
    // ImportOpeningBalances throws. Balances already written before a failure are then shown.
    struct TRefresh
    {
        TFormGlowny* form;
        ~TRefresh() { form->RefreshUsers(); }
    } refresh{this};
    ImportOpeningBalances(file, MessageBoxCallbacks());
}

void TFormGlowny::InvalidNipCommand()
{
    // Checks only the subscribers currently listed in MainUserIdList.
    ListInvalidNip(MainUserIdList, MessageBoxCallbacks());
}
