// Every member of every hook struct is set once the program has started as
// main starts it (the hooks installed, then the main window shown), unless it
// is named below as one the program leaves empty on purpose. A struct that
// gains a member fails the count check until the member is listed here.
#include "billing/forms/BillingHooks.h"
#include "core/ProgramHooks.h"
#include "ksef/KsefOperacje.h"
#include "ksef/forms/KsefPobrane.h"
#include "mainwindow/forms/MainWindowHooks.h"
#include "network/NetworkHooks.h"
#include "network/forms/DrzewoInfra.h"
#include "network/forms/HistoriaIp.h"
#include "network/forms/MacLista.h"
#include "output/ReportForm.h"
#include "platform/PlatformContext.h"
#include "printouts/PortalWysylka.h"
#include "printouts/PrintoutHooks.h"
#include "registers/forms/RegistersHooks.h"
#include "tests/support/MainWindowDesk.h"
#include "tests/support/ProgramHooksInstalled.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

// Hooks that the other work in progress sets; each one comes off this list
// when its work lands (the test says so).
struct TPendingHook
{
    // Fully qualified member name as hookStructs() spells it.
    const char* name;
    // Tag of the work that will set the member, shown to readers only.
    const char* tag;
};
// Holds one empty entry so the array is never empty. isIn cannot match it, because every listed
// name starts with a non-empty prefix, and the final check lets the empty name through.
const TPendingHook kPendingHooks[] = {
    {"", ""}, // none left; an entry looks like {"MainWindowHooks.openDeviceList", "W3-22b"}
};

// Members the program leaves empty on purpose, with why.
struct TOptionalHook
{
    const char* name;
    const char* why;
};
// Each name here may stay unset after start-up without failing the test. It must still name a
// member listed in hookStructs(), which the end of the test checks.
const TOptionalHook kOptionalHooks[] = {
    {"MainWindowHooks.openUserCard", "replaces the subscriber card for tests; unset, the card opens"},
    {"MainWindowHooks.saveInfraGridState",
     "the main window writes the device grid's state with its own (SaveInfraTabState)"},
    {"MainWindowHooks.timers.now", "the test clock; unset, the system clock"},
    {"MainWindowHooks.timers.idleSeconds", "the test clock; unset, the operator's real idle time"},
    {"MainWindowHooks.timers.recountAllBalances", "unset, the day change starts the balance thread itself"},
    {"NetworkHooks.now", "the test clock of the export date lines; unset, the system clock"},
    {"NetworkHooks.sendOperatorTalk.progress", "the router sends have no progress line of their own"},
    {"KsefOperator.progress", "set by the KSeF window while one of its operations runs"},
    {"PrintoutHooks.storedReportLoader",
     "printouts stored by the earlier installation cannot be drawn; the contract printing says so"},
};

// Linear search by name. It serves both lists through their shared name field.
template <class T> bool isIn(const T& list, const std::string& name)
{
    for (const auto& row : list)
        if (name == row.name) return true;
    return false;
}

// One hook struct: its members by name and whether each is set.
struct TStruct
{
    const char* name;
    // Compared against the member count times kFunction plus nestedBytes to catch unlisted
    // members.
    size_t size;        // sizeof the struct
    size_t nestedBytes; // sizeof the members that are structs of their own, listed apart
    // Each member's qualified name, paired with whether its std::function had a target when the
    // list was built.
    std::vector<std::pair<std::string, bool>> members;
};

// Size of one std::function. The count check assumes every listed member is a std::function of
// this size.
constexpr size_t kFunction = sizeof(std::function<void()>);

// Stringizes the member name after the prefix, and converts the member to bool, which for a
// std::function is true when it holds a target.
#define HOOK(prefix, s, m) std::pair<std::string, bool>(std::string(prefix) + #m, bool(s.m))

// Reads the hooks' state at the moment it is called, so it must run after the program has started
// in the test. It is called twice below, with nothing set in between.
std::vector<TStruct> hookStructs()
{
    // Bound by reference so the structs are not copied. Each member's bool is taken when the list
    // is built.
    const TProgramHooks& p = ProgramHooks();
    const TMainWindowHooks& mw = MainWindowHooks();
    // timers is a struct nested in TMainWindowHooks. It gets its own entry, and its size goes into
    // the parent's nestedBytes.
    const TGlownyTimerHooks& t = mw.timers;
    const TBillingHooks& b = BillingHooks();
    const TRegistersHooks& r = RegistersHooks();
    const TPrintoutHooks& pr = PrintoutHooks();
    const TNetworkHooks& n = NetworkHooks();
    // sendOperatorTalk is nested in TNetworkHooks the same way, so TOperatorCallbacks is that
    // struct's nestedBytes.
    const TOperatorCallbacks& talk = n.sendOperatorTalk;
    const THistoriaIpHooks& h = HistoriaIpHooks();
    const TKsefPobraneHooks& kp = KsefPobraneHooks();
    // KsefOperator has the same type as sendOperatorTalk but is listed as a separate struct, with
    // its own prefix.
    const TOperatorCallbacks& ko = KsefOperator();
    const TPortalUploadView& pv = PortalUploadView();
    const TPlatformContext& pc = PlatformContext();
    const TMacListaHooks& ml = MacListaHooks();
    const TReportFormHooks& rf = ReportFormHooks();
    // The prefixes end in '.', so the macro yields names such as "MainWindowHooks.openUserCard",
    // spelled as the two lists spell them.
    const char* P = "ProgramHooks.";
    const char* M = "MainWindowHooks.";
    const char* T = "MainWindowHooks.timers.";
    const char* B = "BillingHooks.";
    const char* R = "RegistersHooks.";
    const char* N = "NetworkHooks.";
    return {
        {"TProgramHooks",
         sizeof(TProgramHooks),
         0,
         {HOOK(P, p, startBalanceRecount), HOOK(P, p, mainWindow), HOOK(P, p, showStepInStatus),
          HOOK(P, p, archiveLamp), HOOK(P, p, archiveStatus), HOOK(P, p, unpaidDocumentsRtf),
          HOOK(P, p, unpaidDocumentsText), HOOK(P, p, updateButtonCounters), HOOK(P, p, showDefinicje),
          HOOK(P, p, showSms), HOOK(P, p, composeEmail)}},
        {"TMainWindowHooks",
         sizeof(TMainWindowHooks),
         sizeof(TGlownyTimerHooks),
         {HOOK(M, mw, openUserCard),
          HOOK(M, mw, openInvoicingRun),
          HOOK(M, mw, askForCompanyName),
          HOOK(M, mw, openNewUser),
          HOOK(M, mw, openUserEditor),
          HOOK(M, mw, openBulkPayments),
          HOOK(M, mw, openFvLista),
          HOOK(M, mw, openFvKorektaLista),
          HOOK(M, mw, openPzLista),
          HOOK(M, mw, openOplatyLista),
          HOOK(M, mw, openFvUser),
          HOOK(M, mw, openPzUser),
          HOOK(M, mw, openBulkOutput),
          HOOK(M, mw, openElectronicCopyCheck),
          HOOK(M, mw, openKsef),
          HOOK(M, mw, openKsefReceived),
          HOOK(M, mw, openImportPa),
          HOOK(M, mw, writeSmokePingConfig),
          HOOK(M, mw, writeCactiHostsSql),
          HOOK(M, mw, openSkrypty),
          HOOK(M, mw, buildAllSkrypty),
          HOOK(M, mw, updateWholesaleAddressIndex),
          HOOK(M, mw, openOplatyVoveLista),
          HOOK(M, mw, startPortalUpload),
          HOOK(M, mw, pickTextVariable),
          HOOK(M, mw, editInfraDevice),
          HOOK(M, mw, infraTreeChanged),
          HOOK(M, mw, saveInfraGridState),
          HOOK(M, mw, loadInfraGridState),
          HOOK(M, mw, ordersListCaptionChanged),
          HOOK(M, mw, openDeviceEditor),
          HOOK(M, mw, editDeviceRow),
          HOOK(M, mw, pickTariff),
          HOOK(M, mw, smsGatewayBalance),
          HOOK(M, mw, openDeviceList)}},
        {"TGlownyTimerHooks",
         sizeof(TGlownyTimerHooks),
         0,
         {HOOK(T, t, now), HOOK(T, t, idleSeconds), HOOK(T, t, recountAllBalances),
          HOOK(T, t, buildTerminarzList), HOOK(T, t, postVoveOplaty), HOOK(T, t, checkForUpdates),
          HOOK(T, t, startPingInfra), HOOK(T, t, updatePingInfraLamp), HOOK(T, t, intruxStatePoll),
          HOOK(T, t, mikrotikStatePoll)}},
        {"TBillingHooks",
         sizeof(TBillingHooks),
         0,
         {HOOK(B, b, printCorrection), HOOK(B, b, printDemand), HOOK(B, b, printCashReceipt),
          HOOK(B, b, editPayment), HOOK(B, b, exportMkrp), HOOK(B, b, paymentCall), HOOK(B, b, interestNotes),
          HOOK(B, b, interestNotesList), HOOK(B, b, paymentBooklet), HOOK(B, b, transferForms),
          HOOK(B, b, showUserCard), HOOK(B, b, showServiceCatalogue)}},
        {"TRegistersHooks",
         sizeof(TRegistersHooks),
         0,
         {HOOK(R, r, sendSms), HOOK(R, r, printZlecenieCard), HOOK(R, r, printZleceniaSummary),
          HOOK(R, r, importPaGml), HOOK(R, r, importPaFromUsers), HOOK(R, r, importPaFromSiis),
          HOOK(R, r, importPaBsa), HOOK(R, r, showUsersTotal)}},
        {"TPrintoutHooks", sizeof(TPrintoutHooks), 0, {HOOK("PrintoutHooks.", pr, storedReportLoader)}},
        {"TNetworkHooks",
         sizeof(TNetworkHooks),
         sizeof(TOperatorCallbacks),
         {HOOK(N, n, sendStatusText), HOOK(N, n, indicatorBarActive), HOOK(N, n, indicatorShow),
          HOOK(N, n, nodeListChanged), HOOK(N, n, intruxLampShow), HOOK(N, n, showScriptsBar),
          HOOK(N, n, now), HOOK(N, n, pickTextVariable)}},
        {"TOperatorCallbacks (NetworkHooks.sendOperatorTalk)",
         sizeof(TOperatorCallbacks),
         0,
         {HOOK("NetworkHooks.sendOperatorTalk.", talk, message),
          HOOK("NetworkHooks.sendOperatorTalk.", talk, progress)}},
        {"THistoriaIpHooks",
         sizeof(THistoriaIpHooks),
         0,
         {HOOK("HistoriaIpHooks.", h, showUserCard), HOOK("HistoriaIpHooks.", h, editInfraDevice),
          HOOK("HistoriaIpHooks.", h, infraDeviceSaved)}},
        {"TKsefPobraneHooks", sizeof(TKsefPobraneHooks), 0, {HOOK("KsefPobraneHooks.", kp, printList)}},
        {"TOperatorCallbacks (KsefOperator)",
         sizeof(TOperatorCallbacks),
         0,
         {HOOK("KsefOperator.", ko, message), HOOK("KsefOperator.", ko, progress)}},
        {"TPortalUploadView",
         sizeof(TPortalUploadView),
         0,
         {HOOK("PortalUploadView.", pv, started), HOOK("PortalUploadView.", pv, step),
          HOOK("PortalUploadView.", pv, finished)}},
        {"TMacListaHooks",
         sizeof(TMacListaHooks),
         0,
         {HOOK("MacListaHooks.", ml, editDevice), HOOK("MacListaHooks.", ml, showUserCard)}},
        {"TReportFormHooks",
         sizeof(TReportFormHooks),
         0,
         {HOOK("ReportFormHooks.", rf, preview), HOOK("ReportFormHooks.", rf, printProgress)}},
        {"TPlatformContext",
         sizeof(TPlatformContext),
         0,
         {HOOK("PlatformContext.", pc, privateFolder), HOOK("PlatformContext.", pc, exportFolder),
          HOOK("PlatformContext.", pc, pdfPrinterSetting), HOOK("PlatformContext.", pc, warning)}},
    };
}

#undef HOOK

} // namespace

// The installed hooks are kept in an optional so that they are created inside the test body, after
// the fixture's own setup.
class EveryHook : public MainWindowDesk
{
protected:
    std::optional<ProgramHooksInstalled> m_hooks;
};

TEST_F(EveryHook, IsSetOnceTheProgramRunsUnlessNamedOptionalOrPending)
{
    // Installs the program hooks as main does, before the main window is shown.
    m_hooks.emplace();
    // Window tests show the main window on databases without a seller name.
    MainWindowHooks().askForCompanyName = [] {};
    form(); // the main window sets the hooks that reach into itself
    // The streamed text names what failed if the rebuild returns false.
    EXPECT_TRUE(MainInfraTreeRebuild()) << "MainInfraTreeRebuild: the device tree's rebuild";

    // For example, TProgramHooks lists 11 members and nests nothing, so its size must be 11 *
    // kFunction. TMainWindowHooks must also add sizeof(TGlownyTimerHooks) for timers.
    for (const TStruct& s : hookStructs()) {
        // std::function has one size whatever its signature, so the size counts the members.
        EXPECT_EQ(s.size, s.members.size() * kFunction + s.nestedBytes)
            << s.name << " has members this test does not list: add each one to hookStructs(), and to "
            << "kOptionalHooks with why the program leaves it empty if it does";
        for (const auto& [name, set] : s.members) {
            const bool optional = isIn(kOptionalHooks, name);
            const bool pending = isIn(kPendingHooks, name);
            // A pending member that is already set fails, so the list cannot keep stale entries.
            // Optional members are not checked either way.
            if (pending) {
                EXPECT_FALSE(set) << name << " has landed: cross it out of kPendingHooks";
            } else if (!optional) {
                EXPECT_TRUE(set) << name << " is left empty by InstallProgramHooks and the main window";
            }
        }
    }
    // Every name the lists hold is a member above (a renamed member is not silently skipped).
    std::vector<std::string> all;
    // Collects every listed name, to check the two lists against it.
    for (const TStruct& s : hookStructs())
        for (const auto& m : s.members)
            all.push_back(m.first);
    auto known = [&all](const char* name) { return std::find(all.begin(), all.end(), name) != all.end(); };
    for (const TOptionalHook& o : kOptionalHooks)
        EXPECT_TRUE(known(o.name)) << o.name;
    // The empty placeholder passes through *p.name == 0; any other pending name must match a
    // listed member.
    for (const TPendingHook& p : kPendingHooks)
        EXPECT_TRUE(*p.name == 0 || known(p.name)) << p.name;
}
