#include "mainwindow/forms/InstallHooks.h"

#include "billing/AutoFv.h"
#include "billing/SaldoBazy.h"
#include "billing/forms/BillingHooks.h"
#include "billing/forms/FvAutomat.h"
#include "billing/forms/FvKorektaLista.h"
#include "billing/forms/FvLista.h"
#include "billing/forms/FvUser.h"
#include "billing/forms/KsiazeczkaOplat.h"
#include "billing/forms/NotaOdsetkowaLista.h"
#include "billing/forms/NotyOdsetkowe.h"
#include "billing/forms/OplataDowolnaKwota.h"
#include "billing/forms/OplatyDodaj.h"
#include "billing/forms/OplatyLista.h"
#include "billing/forms/PzLista.h"
#include "billing/forms/PzUser.h"
#include "billing/forms/Wezwanie.h"
#include "core/Columns.h"
#include "core/DataModule.h"
#include "core/DbIni.h"
#include "core/FolderyProgramu.h"
#include "core/Funkcje2.h"
#include "core/KonfiguracjaKlucze.h"
#include "core/Korespondencja.h"
#include "core/MessageBox.h"
#include "core/OperatorCallbacks.h"
#include "core/Podmioty.h"
#include "core/ProgramHooks.h"
#include "core/Session.h"
#include "core/TauronBsaIndex.h"
#include "core/forms/MessageBoxWindow.h"
#include "core/forms/UkladySiatek.h"
#include "core/forms/ZmienneTekstowe.h"
#include "ksef/EksportMkrp.h"
#include "ksef/KsefOperacje.h"
#include "ksef/forms/Ksef.h"
#include "ksef/forms/KsefPobrane.h"
#include "mainwindow/TerminarzDane.h"
#include "mainwindow/forms/Definicje.h"
#include "mainwindow/forms/Glowny.h"
#include "mainwindow/forms/GlownyDrzewo.h"
#include "mainwindow/forms/GlownyInfraTab.h"
#include "mainwindow/forms/GlownyPaskiRouterow.h"
#include "mainwindow/forms/Konfiguracja.h"
#include "mainwindow/forms/MainWindowHooks.h"
#include "mainwindow/forms/User.h"
#include "mainwindow/forms/UserDodaj.h"
#include "network/IntruxStan.h"
#include "network/MikrotikLogi.h"
#include "network/MikrotikWysylka.h"
#include "network/NetworkHooks.h"
#include "network/SkryptyBuduj.h"
#include "network/SmokePingCacti.h"
#include "network/forms/DrzewoInfra.h"
#include "network/forms/HistoriaIp.h"
#include "network/forms/InfraDodaj.h"
#include "network/forms/MacDodaj.h"
#include "network/forms/MacLista.h"
#include "network/forms/Skrypty.h"
#include "network/forms/WybierzTaryfe.h"
#include "output/ReportForm.h"
#include "payments/OplatyVove.h"
#include "payments/forms/ImportPlatnosciMasowych.h"
#include "platform/CheckForUpdates.h"
#include "platform/PlatformContext.h"
#include "printouts/DrukFvKorekta.h"
#include "printouts/DrukKP.h"
#include "printouts/DrukKartaUzytkownika.h"
#include "printouts/DrukListaPobraneKsef.h"
#include "printouts/DrukPz.h"
#include "printouts/DrukZestawienieZlecen.h"
#include "printouts/PortalWysylka.h"
#include "printouts/SmsDane.h"
#include "printouts/forms/KopiaElektronicznaWeryfikacja.h"
#include "printouts/forms/NaprawaOkienkaPostepuDrukowania.h"
#include "printouts/forms/OplatyVoveLista.h"
#include "printouts/forms/PodgladRaportu.h"
#include "printouts/forms/WydrukDokumentow.h"
#include "printouts/forms/WyslijEmail.h"
#include "printouts/forms/WyslijSms.h"
#include "registers/forms/ImportPa.h"
#include "registers/forms/ImportPaOkna.h"
#include "registers/forms/RegistersHooks.h"

#include <QComboBox>
#include <QLabel>

void InstallProgramHooks()
{
    InstallMessageBox();

    TProgramHooks& hooks = ProgramHooks();
    hooks.startBalanceRecount = [] { TSaldoBazy::Create(0); };
    hooks.mainWindow = []() -> QWidget* { return FormGlowny; };
    hooks.showStepInStatus = ShowStepInMainWindow;
    hooks.archiveLamp = [](int lamp, const QString& hint) {
        if (FormGlowny) FormGlowny->ShowArchiveLamp(lamp, hint);
    };
    hooks.updateButtonCounters = [] {
        if (FormGlowny) FormGlowny->UpdateButtonCounters();
    };
    hooks.showDefinicje = ShowDefinicje;
    // Every subsystem's SMS and e-mail requests open the printouts' windows.
    hooks.showSms = ShowSmsWindow;
    hooks.composeEmail = ComposeEmailWindow;
    hooks.unpaidDocumentsRtf = MakeUnpaidDocumentsRtf;
    hooks.unpaidDocumentsText = MakeUnpaidDocumentsText;
    hooks.archiveStatus = [](const QString& text) {
        if (!FormGlowny || !FormGlowny->StatusPanels[3]) return;
        FormGlowny->StatusPanels[3]->setText(text);
        FormGlowny->StatusPanels[3]->repaint();
    };

    TMainWindowHooks& mw = MainWindowHooks();
    mw.openInvoicingRun = [] { FormFvAutomat()->exec(); };
    mw.askForCompanyName = [] {
        if (CompanyNameMissing()) ShowKonfiguracja(kPageDaneFirmy);
    };
    mw.pickTextVariable = TFormZmienneTekstowe::Pick;
    mw.openNewUser = AddNewUser;
    // The main window and the subscriber card edit through the one editor.
    mw.openUserEditor = EditUser;
    mw.openBulkPayments = [] {
        OpenImportPlatnosciMasowych(FormGlowny ? ChosenPodmiot(FormGlowny->ComboBox3) : 0);
    };
    mw.openFvLista = [] { FormFvLista()->exec(); };
    mw.openFvKorektaLista = [] { FormFvKorektaLista()->exec(); };
    mw.openPzLista = [] { FormPzLista()->exec(); };
    mw.openOplatyLista = [] { FormOplatyLista()->exec(); };
    mw.openFvUser = [](int user) { ShowFvUser(user); };
    mw.openPzUser = [](int user) { ShowPzUser(user); };
    mw.openBulkOutput = [] { FormWydrukDokumentow()->exec(); };
    mw.openElectronicCopyCheck = [] { FormKopiaElektronicznaWeryfikacja()->exec(); };
    mw.openKsef = [] { FormKsef()->exec(); };
    mw.openKsefReceived = [] { FormKsefPobrane()->exec(); };
    mw.openImportPa = ShowImportPa;
    // The device grid's "Edytuj" and the subscriber editor's tariff button.
    mw.editInfraDevice = EditInfraDevice;
    // A device added, saved or deleted: the tree is built again, lazily.
    mw.infraTreeChanged = [] {
        if (MainInfraTreeRebuild()) MainInfraTreeRebuild()(0);
    };
    // The subscriber device editor: the card's "Dodaj" and "Edytuj", the device
    // list, and the restores that show a row their caller opened.
    mw.openDeviceEditor = OpenMacDeviceEditor;
    mw.editDeviceRow = EditMacDeviceRow;
    mw.pickTariff = [](const std::function<void(const QString&, const QString&)>& write) {
        return PickTariff(QStringLiteral("U"), write);
    };
    mw.updateWholesaleAddressIndex = [] { UpdateTauronBsaIndexAll(); };
    // The customer portal: its payments (the cron tick, "vOVE v5", the list) and its upload.
    mw.timers.postVoveOplaty = PostVoveOplaty;
    mw.openOplatyVoveLista = [] { FormOplatyVoveLista()->exec(); };
    mw.startPortalUpload = TVoveWysylka::Create;
    TPortalUploadView& portal = PortalUploadView();
    portal.started = [](int maximum) {
        if (FormGlowny) FormGlowny->ShowVoveStarted(maximum);
    };
    portal.step = [] {
        if (FormGlowny) FormGlowny->StepVoveProgress();
    };
    portal.finished = [](TPortalOutcome outcome, int failures) {
        if (FormGlowny) FormGlowny->ShowVoveFinished(outcome, failures);
    };
    mw.openSkrypty = ShowSkrypty;
    // The coverage window's imports.
    RegistersHooks().importPaGml = ImportPaGml;
    RegistersHooks().importPaFromUsers = ImportPaFromUsers;
    RegistersHooks().importPaFromSiis = ImportPaFromSiis;
    RegistersHooks().importPaBsa = ImportPaBsa;
    mw.buildAllSkrypty = [] { BuildAllSkrypty(MessageBoxCallbacks()); };
    // The monitoring exports: a writer's error is the command's "Błąd podczas budowania…".
    mw.writeSmokePingConfig = [](int version, const QString& fileName) {
        try {
            return WriteSmokePingConfig(version, fileName);
        } catch (const std::exception&) {
            return false;
        }
    };
    mw.writeCactiHostsSql = [](const QString& fileName) {
        try {
            return WriteCactiHostsSql(fileName);
        } catch (const std::exception&) {
            return false;
        }
    };
    // The infrastructure ping: this workstation's pass and the lamp of the shared results.
    mw.timers.startPingInfra = [] {
        if (FormGlowny) FormGlowny->StartPingInfra();
    };
    mw.timers.updatePingInfraLamp = [] {
        if (FormGlowny) FormGlowny->UpdatePingInfraLamp();
    };
    // The start step's reminders and "Pokaż stan terminarza".
    mw.timers.buildTerminarzList = [](const QDate& day) { return BuildTerminarzList(day); };

    TBillingHooks& billing = BillingHooks();
    billing.showUserCard = ShowUserCard;
    billing.printCorrection = [](int fvk, const QString& printer, bool pdf) {
        PrintFvkDocument(fvk, printer, pdf);
    };
    billing.printDemand = [](int pz, const QString& printer, bool pdf) { PrintPzDocument(pz, printer, pdf); };
    billing.printCashReceipt = [](int o, const QString& printer, bool pdf) {
        PrintKpDocument(o, printer, pdf);
    };
    billing.editPayment = EditOplata;
    billing.exportMkrp = [](const QString& kind, const QString& idWhere) {
        (void)ExportMkrp(kind, idWhere, MessageBoxCallbacks());
    };
    billing.paymentCall = ShowWezwanie;
    billing.interestNotes = ShowNotyOdsetkowe;
    billing.interestNotesList = ShowNotaOdsetkowaLista;
    billing.paymentBooklet = ShowKsiazeczkaOplat;
    billing.transferForms = ShowOplataDowolnaKwota;
    // "+" of the service picker: the dictionaries window on its first page, the services.
    billing.showServiceCatalogue = [] { ShowDefinicje(0); };

    // "Drukuj listę" of the orders list and of the subscriber card.
    RegistersHooks().printZleceniaSummary = PrintZestawienieZlecen;

    // The report forms show their preview and a direct print's progress in the printouts windows.
    ReportFormHooks().preview = ShowReportPreview;
    ReportFormHooks().printProgress = [](TReportPrinter* printer) -> std::unique_ptr<TReportPrintProgress> {
        return std::make_unique<TPrintProgress>(printer);
    };

    KsefPobraneHooks().printList = [](const QString& sql, const TArgs& args, const QString& period) {
        TFormDrukListaPobraneKsef* form = FormDrukListaPobraneKsef();
        form->Sql = sql;
        form->Args = args;
        form->PeriodText = period;
        form->PrintPreview();
    };
    // The engine's questions and notices that come without a window of their own.
    KsefOperator() = MessageBoxCallbacks();
    NetworkHooks().sendOperatorTalk = MessageBoxCallbacks();
    // The script templates insert their variables through the one picker.
    NetworkHooks().pickTextVariable = TFormZmienneTekstowe::Pick;

    // The INTRUX state poll of the router-state timer, on the timer's worker.
    MainWindowHooks().timers.intruxStatePoll = [](TDedicatedSession&, const QString& intruxIp) {
        TIntruxStan::Execute(intruxIp, true);
    };

    // The router bars' lamps, the MikroTik poll of the current router and the scripts bar.
    MainWindowHooks().timers.mikrotikStatePoll = [](TDedicatedSession&, const TRouterFtp& router) {
        MikrotikStatusThreadProc(router, true);
    };
    NetworkHooks().intruxLampShow = [](const QColor& color, const QString& hint) {
        if (TGlownyPaskiRouterow* bars = MainRouterBars()) bars->Shape3->Show(color, hint);
    };
    NetworkHooks().indicatorShow = [](const QColor& color, const QString& hint) {
        if (TGlownyPaskiRouterow* bars = MainRouterBars()) bars->Shape1->Show(color, hint);
    };
    NetworkHooks().indicatorBarActive = [] {
        return MainRouterBars() && MainRouterBars()->MikrotikLampPolled();
    };
    NetworkHooks().showScriptsBar = [](bool show) {
        if (TGlownyPaskiRouterow* bars = MainRouterBars()) bars->ShowScriptsBar(show);
    };

    // MikroTik and INTRUX sends report in the status bar's fourth panel.
    NetworkHooks().sendStatusText = [](const QString& text) {
        if (!FormGlowny || !FormGlowny->StatusPanels[3]) return;
        FormGlowny->StatusPanels[3]->setText(text);
        FormGlowny->StatusPanels[3]->repaint();
    };

    // Nodes written in the node windows show in the device tab's node list.
    NetworkHooks().nodeListChanged = [] {
        auto* infra = FormGlowny ? qobject_cast<TGlownyInfraTab*>(FormGlowny->TabInfrastruktura) : nullptr;
        if (!infra) return;
        SaveListViewChecks(infra->WezlyListView);
        infra->WczytajSortowanieWezly();
    };

    // The IP history's jumps: the owner's card, or the device editor and then
    // the device grid and the tree on the device.
    THistoriaIpHooks& history = HistoriaIpHooks();
    history.showUserCard = ShowUserCard;
    history.editInfraDevice = EditInfraDevice;
    history.infraDeviceSaved = [] {
        if (Data && Data->QInfra && Data->QInfra->Active()) RefreshQuery(Data->QInfra.get(), col::INF_INDEX);
        if (MainInfraTreeRebuild()) MainInfraTreeRebuild()(0);
    };

    // The device list: "Urządzenia - lista" and its openings on a connection point.
    mw.openDeviceList = ShowMacLista;
    MacListaHooks().showUserCard = ShowUserCard;
    MacListaHooks().editDevice = [](int macIndex, int userIndex) {
        const auto& open = MainWindowHooks().openDeviceEditor;
        if (!open) ShowProgramPartMissing(QStringLiteral("Edytuj urządzenie klienta"));
        return open && open(macIndex, userIndex);
    };

    // The regulator report's total of users goes to the subscriber panel's label.
    RegistersHooks().showUsersTotal = [](const QString& total) {
        if (FormGlowny && FormGlowny->Label1) FormGlowny->Label1->setText(total);
    };

    TPlatformContext& platform = PlatformContext();
    platform.privateFolder = [] { return PrivateFolder.isEmpty() ? UserPrivateFolder() : PrivateFolder; };
    // PDF printouts before the main window read the operator's folder go to
    // the user's own export folder, never to the start or the program folder.
    platform.exportFolder = [] { return ExportFolderForWriting(); };
    platform.pdfPrinterSetting = [] {
        return ReadIniString(OperatorId, QStringLiteral("DrukarkaPDF"), QString());
    };
    platform.warning = [](const QString& text) { TMD::MessageDlg(text, mtWarning, mbOK); };

    // SMS sending and the order's card for the contract and order lists.
    TRegistersHooks& registers = RegistersHooks();
    registers.sendSms = [](const QString& phone, const QString& text, int userIndex) {
        SendSms(phone, text, userIndex, MessageBoxCallbacks());
    };
    registers.printZlecenieCard = PrintZlecenieCard;
    mw.smsGatewayBalance = GetSmsGatewayBalance;

    // The update timer and "Sprawdź dostępność aktualizacji" append this to the caption.
    mw.timers.checkForUpdates = [] {
        QString status;
        CheckForUpdates(status, ProgramVersion);
        return status;
    };
}
