#pragma once
// What the main window and its cards call in other units: the windows of
// billing, payments, KSeF and printouts, the editors, and the timers' work.
// InstallProgramHooks fills them at start-up (tests set their own); a
// command that finds its hook unset reports the program's fault
// (ShowProgramPartMissing).
#include "mainwindow/forms/GlownyTimers.h"

#include <QString>
#include <functional>

class QWidget;
class TQuery;

struct TMainWindowHooks
{
    // ---- the main window's commands
    // Replaces the subscriber card for "Przeglądaj" when set (tests).
    std::function<void(int userIndex)> openUserCard;
    // The automatic invoicing window behind "Generowanie faktur".
    std::function<void()> openInvoicingRun;
    // Opens the settings dialog on "Dane firmy" at the show when the seller
    // has no name yet (unset: the show opens nothing).
    std::function<void()> askForCompanyName;
    // The subscriber editor: a new subscriber, and the given one (true when
    // saved); the main window and the subscriber card both use the second.
    std::function<bool()> openNewUser;
    std::function<bool(int userIndex)> openUserEditor;
    // "Urządzenia - lista"; on "Podłączone do" that device when infIndex is not 0.
    std::function<void(int infIndex)> openDeviceList;
    // "Płatności masowe": the bank import window under its lock.
    std::function<void()> openBulkPayments;
    // The document lists, and one subscriber's documents (0: the subscriber
    // under the main grid's cursor).
    std::function<void()> openFvLista, openFvKorektaLista, openPzLista, openOplatyLista;
    std::function<void(int userIndex)> openFvUser, openPzUser;
    // The bulk output window behind "Wydruk faktur" and the electronic copy
    // check behind "Kopia elektroniczna (EJ)".
    std::function<void()> openBulkOutput;
    std::function<void()> openElectronicCopyCheck;
    // "KSeF" (the batch window) and "KSeF - Pobrane" (the received invoices).
    std::function<void()> openKsef;
    std::function<void()> openKsefReceived;
    // "Import baz TERYT / Punktów Adresowych" (ShowImportPa).
    std::function<void()> openImportPa;
    // The monitoring tools' writers of the network inventory behind "Plik
    // konfiguracyjny SmokePing" (version 1 or 2 into the file) and "Plik z
    // urządzeniami dla Cacti" (the device grid's devices); true when written.
    std::function<bool(int version, const QString& fileName)> writeSmokePingConfig;
    std::function<bool(const QString& fileName)> writeCactiHostsSql;
    // The script templates window ("Budowanie skryptów", the scripts bar's
    // "Konfiguruj") and the build of every active template ("Skrypty - wyślij
    // konfigurację", the bar's "Buduj skrypty" and "Wyślij konfiguracje").
    std::function<void()> openSkrypty;
    std::function<void()> buildAllSkrypty;
    // The wholesale operator's address index of every subscriber
    // (UpdateTauronBsaIndexAll), run by "Przelicz saldo bazy"; unset: skipped.
    std::function<void()> updateWholesaleAddressIndex;
    // The customer portal: "Opłaty vOVE - lista", and the upload's worker
    // (false, nothing started, while an upload or an INTRUX send runs).
    std::function<void()> openOplatyVoveLista;
    std::function<bool()> startPortalUpload;

    // ---- the dictionaries window and the device grid
    // The text-variable picker for a kind of list ("User", "Umowa", "Skrypty"):
    // true and the chosen token when the operator picked one.
    std::function<bool(const QString& kind, QString* token)> pickTextVariable;
    // The device editor behind "Edytuj" of the device grid, on that INF_INDEX;
    // true when the device was saved.
    std::function<bool(int infIndex)> editInfraDevice;
    // The device tree after a device changed: rebuilt when next shown.
    std::function<void()> infraTreeChanged;
    // Saving and restoring the device grid's sort and filters with the main
    // window's state; unset, the grid starts with its defaults.
    std::function<void(QWidget* infraTab)> saveInfraGridState;
    std::function<void(QWidget* infraTab)> loadInfraGridState;

    // ---- the subscriber card and editor
    // The card's last look at the orders recounts the main window's order-list button.
    std::function<void(const QString& caption)> ordersListCaptionChanged;
    // The subscriber device editor (0: a new device of the subscriber); true when saved.
    std::function<bool(int macIndex, int userIndex)> openDeviceEditor;
    // The same editor over a Mac row its caller opened and put into edit state
    // (a restored earlier state), under the caption; true on OK. The caller
    // asks, posts or cancels. Unset: the restore goes straight to its question.
    std::function<bool(TQuery& macRow, const QString& caption)> editDeviceRow;
    // The tariff picker of the subscriber editor: writes the chosen tariff's
    // texts by column name through write; true when a tariff was chosen.
    std::function<bool(const std::function<void(const QString& column, const QString& text)>& write)>
        pickTariff;
    // The SMS gateway's balance (GetSmsGatewayBalance) for the settings dialog; an
    // empty text or an error reads "Błąd połączenia z bramką SMS", as does an unset hook.
    std::function<QString()> smsGatewayBalance;

    // ---- the main window's timers
    TGlownyTimerHooks timers;
};

TMainWindowHooks& MainWindowHooks();

// Calls the picker, or reports the missing part; true with a token.
bool PickTextVariableOrSay(const QString& kind, QString* token);
// Calls the device editor, or reports the missing part; true when saved.
bool EditInfraDeviceOrSay(int infIndex);
// The device list on "Podłączone do" the device, after the rights check (level 2).
void OpenDeviceListOn(int infIndex);
// Opens the register import window, or reports the missing part.
void OpenImportPaOrSay(const QString& caption);
