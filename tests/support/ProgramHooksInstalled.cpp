/*
 * Saved copies every hook struct, through its member initializers, before InstallProgramHooks
 * replaces them. The destructor assigns each copy back through the same accessor. A hook struct
 * that is not listed in both places would keep the installed hooks for the tests that follow.
 */
#include "tests/support/ProgramHooksInstalled.h"

#include "billing/forms/BillingHooks.h"
#include "core/ProgramHooks.h"
#include "ksef/KsefOperacje.h"
#include "ksef/forms/KsefPobrane.h"
#include "mainwindow/forms/InstallHooks.h"
#include "mainwindow/forms/MainWindowHooks.h"
#include "network/NetworkHooks.h"
#include "network/forms/HistoriaIp.h"
#include "network/forms/MacLista.h"
#include "output/ReportForm.h"
#include "platform/PlatformContext.h"
#include "printouts/PortalWysylka.h"
#include "printouts/PrintoutHooks.h"
#include "registers/forms/RegistersHooks.h"

struct ProgramHooksInstalled::Saved
{
    // These initializers run in make_unique, in the constructor's initializer list, so they read
    // the hooks before the body installs new ones.
    TProgramHooks program = ProgramHooks();
    TMainWindowHooks mainWindow = MainWindowHooks();
    TBillingHooks billing = BillingHooks();
    TRegistersHooks registers = RegistersHooks();
    TPrintoutHooks printouts = PrintoutHooks();
    TNetworkHooks network = NetworkHooks();
    THistoriaIpHooks history = HistoriaIpHooks();
    TKsefPobraneHooks ksefPobrane = KsefPobraneHooks();
    TOperatorCallbacks ksefOperator = KsefOperator();
    TPortalUploadView portal = PortalUploadView();
    TPlatformContext platform = PlatformContext();
    TMacListaHooks macLista = MacListaHooks();
    TReportFormHooks reportForm = ReportFormHooks();
};

ProgramHooksInstalled::ProgramHooksInstalled() : m_saved(std::make_unique<Saved>())
{
    InstallProgramHooks();
}

ProgramHooksInstalled::~ProgramHooksInstalled()
{
    // Each accessor returns a reference, so assigning to it restores the global hook struct in
    // place.
    ProgramHooks() = m_saved->program;
    MainWindowHooks() = m_saved->mainWindow;
    BillingHooks() = m_saved->billing;
    RegistersHooks() = m_saved->registers;
    PrintoutHooks() = m_saved->printouts;
    NetworkHooks() = m_saved->network;
    HistoriaIpHooks() = m_saved->history;
    KsefPobraneHooks() = m_saved->ksefPobrane;
    KsefOperator() = m_saved->ksefOperator;
    PortalUploadView() = m_saved->portal;
    PlatformContext() = m_saved->platform;
    MacListaHooks() = m_saved->macLista;
    ReportFormHooks() = m_saved->reportForm;
}
