// The main window's side of the infrastructure ping: the lamp in the status
// bar, the pass of this workstation and the delay report.
#include "core/DbIni.h"
#include "core/Funkcje2.h"
#include "core/MessageBox.h"
#include "core/Session.h"
#include "mainwindow/forms/Glowny.h"
#include "network/PingInfra.h"

#include <QLabel>

// Paints Shape2 as a round lamp in the colour's name and gives Shape2 and ThemedPanel18 the same
// hint. Label2 changes only when the lamp carries a label, and the window flashes only when it
// asks to.
void TFormGlowny::ShowPingLamp(const TPingLamp& lamp)
{
    Shape2->setStyleSheet(QStringLiteral("background-color: %1; border: 1px solid gray; border-radius: 6px;")
                              .arg(lamp.color.name()));
    Shape2->setToolTip(lamp.hint);
    ThemedPanel18->setToolTip(lamp.hint);
    if (lamp.label) Label2->setText(*lamp.label);
    if (lamp.flash) FlashMainWindowAsync();
}

// With PingBazaInfra on, this workstation runs its own ping and that ping sets the lamp. Otherwise
// the lamp shows the shared results read through the global session.
void TFormGlowny::UpdatePingInfraLamp()
{
    if (ReadIniBool(OperatorId, QStringLiteral("PingBazaInfra"), false)) return;
    ShowPingLamp(SharedResultsLamp(*GlobalSession()));
}

// The host hands over the form's flags by address, so the ping reads PingRunning and Closing as
// they are when it checks them. ownPing rereads the setting at each call.
void TFormGlowny::StartPingInfra()
{
    TPingInfraHost host;
    host.session = GlobalSession();
    host.window = this;
    host.running = &PingRunning;
    host.closing = &Closing;
    host.ownPing = [] { return ReadIniBool(OperatorId, QStringLiteral("PingBazaInfra"), false); };
    host.showLamp = [this](const TPingLamp& lamp) { ShowPingLamp(lamp); };
    host.now = GlownyNow;
    ::StartPingInfra(host);
}

// Runs one ping tick before the report is built and shown.
void TFormGlowny::PingDelayReportClick()
{
    TimerPingInfraTimer();
    TMD::MessageDlg(PingDelayReportText(BuildPingDelayReport(*GlobalSession(), -10)), mtInformation, mbOK);
}
