// InstallProgramHooks, as main calls it, fills the hooks through which the
// windows reach each other's subsystems.
#include "mainwindow/forms/InstallHooks.h"

#include "billing/forms/BillingHooks.h"
#include "core/ProgramHooks.h"
#include "ksef/KsefOperacje.h"
#include "ksef/forms/KsefPobrane.h"
#include "mainwindow/forms/MainWindowHooks.h"
#include "network/NetworkHooks.h"
#include "network/forms/HistoriaIp.h"
#include "network/forms/MacLista.h"
#include "output/ReportForm.h"
#include "platform/PlatformContext.h"
#include "printouts/PortalWysylka.h"
#include "registers/forms/RegistersHooks.h"

#include <gtest/gtest.h>

// Calls InstallProgramHooks the way main does. It then checks that every hook listed in the table
// converts to true, meaning something was installed in it. The table covers the program,
// main-window, billing, network, registers, device-list, IP history, KSeF, portal-upload, report
// and platform hook sets. For sendOperatorTalk and KsefOperator, only the member named message is
// checked, not the whole object. Each failing entry prints its name, so a hook left empty is named
// directly in the output. After the checks, askForCompanyName is cleared, since the hook tables
// outlive this test within the process.
TEST(InstallProgramHooks, FillsEveryHookOfTheSubsystemsItWires)
{
    InstallProgramHooks();
    // These references are taken after installation, so each flag below reflects what
    // InstallProgramHooks set.
    const TMainWindowHooks& mw = MainWindowHooks();
    const TBillingHooks& billing = BillingHooks();
    const TProgramHooks& program = ProgramHooks();
    // A local table that pairs a label with the converted flag. A hook added to the wiring needs
    // its own row here, or this test will not notice when it stays empty.
    const struct
    {
        // This label appears in the failure message. Entries from different hook sets that share a
        // member name are prefixed, as with "history showUserCard".
        const char* name;
        bool set;
    } hooks[] = {
        {"startBalanceRecount", bool(program.startBalanceRecount)},
        {"mainWindow", bool(program.mainWindow)},
        {"showStepInStatus", bool(program.showStepInStatus)},
        {"archiveLamp", bool(program.archiveLamp)},
        {"archiveStatus", bool(program.archiveStatus)},
        {"updateButtonCounters", bool(program.updateButtonCounters)},
        {"showDefinicje", bool(program.showDefinicje)},
        {"unpaidDocumentsRtf", bool(program.unpaidDocumentsRtf)},
        {"unpaidDocumentsText", bool(program.unpaidDocumentsText)},
        {"showSms", bool(program.showSms)},
        {"composeEmail", bool(program.composeEmail)},
        {"openInvoicingRun", bool(mw.openInvoicingRun)},
        {"askForCompanyName", bool(mw.askForCompanyName)},
        {"pickTextVariable", bool(mw.pickTextVariable)},
        {"openNewUser", bool(mw.openNewUser)},
        {"openUserEditor", bool(mw.openUserEditor)},
        {"openBulkPayments", bool(mw.openBulkPayments)},
        {"openFvLista", bool(mw.openFvLista)},
        {"openFvKorektaLista", bool(mw.openFvKorektaLista)},
        {"openPzLista", bool(mw.openPzLista)},
        {"openDeviceList", bool(mw.openDeviceList)},
        {"device list editDevice", bool(MacListaHooks().editDevice)},
        {"device list showUserCard", bool(MacListaHooks().showUserCard)},
        {"openOplatyLista", bool(mw.openOplatyLista)},
        {"openFvUser", bool(mw.openFvUser)},
        {"openPzUser", bool(mw.openPzUser)},
        {"openBulkOutput", bool(mw.openBulkOutput)},
        {"openElectronicCopyCheck", bool(mw.openElectronicCopyCheck)},
        {"openKsef", bool(mw.openKsef)},
        {"openKsefReceived", bool(mw.openKsefReceived)},
        {"openImportPa", bool(mw.openImportPa)},
        {"editInfraDevice", bool(mw.editInfraDevice)},
        {"pickTariff", bool(mw.pickTariff)},
        {"openDeviceEditor", bool(mw.openDeviceEditor)},
        {"editDeviceRow", bool(mw.editDeviceRow)},
        {"infraTreeChanged", bool(mw.infraTreeChanged)},
        {"updateWholesaleAddressIndex", bool(mw.updateWholesaleAddressIndex)},
        {"openSkrypty", bool(mw.openSkrypty)},
        {"buildAllSkrypty", bool(mw.buildAllSkrypty)},
        {"importPaGml", bool(RegistersHooks().importPaGml)},
        {"importPaFromUsers", bool(RegistersHooks().importPaFromUsers)},
        {"importPaFromSiis", bool(RegistersHooks().importPaFromSiis)},
        {"importPaBsa", bool(RegistersHooks().importPaBsa)},
        {"writeSmokePingConfig", bool(mw.writeSmokePingConfig)},
        {"writeCactiHostsSql", bool(mw.writeCactiHostsSql)},
        {"startPingInfra", bool(mw.timers.startPingInfra)},
        {"updatePingInfraLamp", bool(mw.timers.updatePingInfraLamp)},
        {"buildTerminarzList", bool(mw.timers.buildTerminarzList)},
        {"showUserCard", bool(billing.showUserCard)},
        {"printCorrection", bool(billing.printCorrection)},
        {"printDemand", bool(billing.printDemand)},
        {"printCashReceipt", bool(billing.printCashReceipt)},
        {"editPayment", bool(billing.editPayment)},
        {"exportMkrp", bool(billing.exportMkrp)},
        {"paymentCall", bool(billing.paymentCall)},
        {"interestNotes", bool(billing.interestNotes)},
        {"interestNotesList", bool(billing.interestNotesList)},
        {"paymentBooklet", bool(billing.paymentBooklet)},
        {"transferForms", bool(billing.transferForms)},
        {"intruxStatePoll", bool(mw.timers.intruxStatePoll)},
        {"mikrotikStatePoll", bool(mw.timers.mikrotikStatePoll)},
        {"intruxLampShow", bool(NetworkHooks().intruxLampShow)},
        {"indicatorShow", bool(NetworkHooks().indicatorShow)},
        {"indicatorBarActive", bool(NetworkHooks().indicatorBarActive)},
        {"showScriptsBar", bool(NetworkHooks().showScriptsBar)},
        {"sendStatusText", bool(NetworkHooks().sendStatusText)},
        {"sendOperatorTalk", bool(NetworkHooks().sendOperatorTalk.message)},
        {"nodeListChanged", bool(NetworkHooks().nodeListChanged)},
        {"network pickTextVariable", bool(NetworkHooks().pickTextVariable)},
        {"printList", bool(KsefPobraneHooks().printList)},
        {"printZleceniaSummary", bool(RegistersHooks().printZleceniaSummary)},
        {"KsefOperator", bool(KsefOperator().message)},
        {"checkForUpdates", bool(mw.timers.checkForUpdates)},
        {"platform warning", bool(PlatformContext().warning)},
        {"sendSms", bool(RegistersHooks().sendSms)},
        {"printZlecenieCard", bool(RegistersHooks().printZlecenieCard)},
        {"smsGatewayBalance", bool(mw.smsGatewayBalance)},
        {"history showUserCard", bool(HistoriaIpHooks().showUserCard)},
        {"history editInfraDevice", bool(HistoriaIpHooks().editInfraDevice)},
        {"history infraDeviceSaved", bool(HistoriaIpHooks().infraDeviceSaved)},
        {"showUsersTotal", bool(RegistersHooks().showUsersTotal)},
        {"postVoveOplaty", bool(mw.timers.postVoveOplaty)},
        {"openOplatyVoveLista", bool(mw.openOplatyVoveLista)},
        {"startPortalUpload", bool(mw.startPortalUpload)},
        {"portal started", bool(PortalUploadView().started)},
        {"portal step", bool(PortalUploadView().step)},
        {"portal finished", bool(PortalUploadView().finished)},
        {"report preview", bool(ReportFormHooks().preview)},
        {"report printProgress", bool(ReportFormHooks().printProgress)},
    };
    // Each entry is checked separately with EXPECT, so every hook left empty is reported in one
    // run rather than stopping at the first.
    for (const auto& h : hooks)
        EXPECT_TRUE(h.set) << h.name;
    // Window tests show the main window on databases without a seller name (as the test runner leaves it).
    MainWindowHooks().askForCompanyName = nullptr;
}
