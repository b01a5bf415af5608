// The main window's menu bar: every command of the menus and the rights
// checks in front of them.
#include "mainwindow/forms/Glowny.h"

#include "billing/forms/BillingHooks.h"
#include "core/DataModule.h"
#include "core/DedicatedSession.h"
#include "core/Funkcje2.h"
#include "core/Korespondencja.h"
#include "core/MenuTable.h"
#include "core/MessageBox.h"
#include "core/OperatorCallbacks.h"
#include "core/Operatorzy.h"
#include "core/Query.h"
#include "core/SchemaUpgrade.h"
#include "core/Session.h"
#include "core/forms/LogiLista.h"
#include "core/forms/OperatorLista.h"
#include "core/forms/OperatorZmienHaslo.h"
#include "ksef/KsefOperacje.h"
#include "ksef/forms/EksportKsiegowosc.h"
#include "mainwindow/DrukListaUzytkownikowPelna.h"
#include "mainwindow/EksportAdresow.h"
#include "mainwindow/ImportOrlix3.h"
#include "mainwindow/forms/Definicje.h"
#include "mainwindow/forms/EdycjaMasowaUser.h"
#include "mainwindow/forms/ExportBazyDoPliku.h"
#include "mainwindow/forms/Konfiguracja.h"
#include "mainwindow/forms/Korespondencja.h"
#include "mainwindow/forms/MainWindowHooks.h"
#include "mainwindow/forms/OProgramie.h"
#include "mainwindow/forms/PodmiotyDodatkowe.h"
#include "mainwindow/forms/Statystyki.h"
#include "network/IntruxWysylka.h"
#include "network/MikrotikKonfig.h"
#include "network/forms/HistoriaIp.h"
#include "network/forms/Wezly.h"
#include "platform/CheckForUpdates.h"
#include "platform/ProgramyZewnetrzne.h"
#include "printouts/DrukListaInfra.h"
#include "printouts/forms/PismoDoUzytkownikow.h"
#include "registers/forms/EwidencjaSprzedazy.h"
#include "registers/forms/RaportSiis.h"
#include "registers/forms/UmowyLista.h"
#include "registers/forms/ZleceniaLista.h"
#include "registers/forms/ZlecenieDodaj.h"

#include <QAction>
#include <QHash>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>

QAction* TFormGlowny::addCommand(QMenu* menu, const TMenuCommand& command)
{
    QAction* a = menu->addAction(command.caption);
    if (!command.shortcut.isEmpty()) a->setShortcut(command.shortcut);
    if (command.noAction) return a;
    const QString plain = QString(command.caption).remove(QLatin1Char('&'));
    const int level = command.level;
    const std::function<void()> action = command.action;
    connect(a, &QAction::triggered, this, [this, plain, level, action] {
        RunGuarded([this, plain, level, action] {
            // A row without its action is the program's fault, whatever the operator's level.
            if (!action) return ShowProgramPartMissing(plain);
            if (level != kNoRightsCheck && RightDenied(level)) return;
            action();
        });
    });
    return a;
}

QAction* TFormGlowny::MenuAction(const QString& path) const
{
    const QStringList parts = path.split(QLatin1Char('/'));
    QList<QAction*> actions = MainMenu1->actions();
    QAction* found = nullptr;
    for (const QString& part : parts) {
        found = nullptr;
        for (QAction* a : actions)
            if (a->text() == part) {
                found = a;
                break;
            }
        if (!found) return nullptr;
        actions = found->menu() ? found->menu()->actions() : QList<QAction*>();
    }
    return found;
}

void TFormGlowny::buildMenus()
{
    m_menuTable = MainMenuTable();
    // Menus are made where their first row stands, so the table's order is the bar's.
    QHash<QString, QMenu*> menus;
    std::function<QMenu*(const QString&)> menuAt = [&](const QString& path) -> QMenu* {
        if (QMenu* m = menus.value(path)) return m;
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        QMenu* m =
            slash < 0 ? MainMenu1->addMenu(path) : menuAt(path.left(slash))->addMenu(path.mid(slash + 1));
        menus.insert(path, m);
        return m;
    };
    for (const TMenuCommand& row : m_menuTable.rows()) {
        QMenu* menu = menuAt(row.menu);
        if (row.isSeparator())
            menu->addSeparator();
        else
            addCommand(menu, row);
    }
}

TMenuTable TFormGlowny::MainMenuTable()
{
    TMenuTable t;
    const int none = kNoRightsCheck;
    auto add = [&t](const QString& menu, const char* caption, int level, std::function<void()> action = {}) {
        return &t.add(menu, QString::fromUtf8(caption), level, std::move(action));
    };

    const QString plik = QStringLiteral("&Plik");
    const QString sql = plik + QStringLiteral("/Wczytaj i wykonaj plik SQL");
    add(sql, "Przez Razedu", 0, [this] { SqlScriptViaProgramCommand(); });
    add(sql, "Przez mysql", 0, [this] { SqlScriptViaClientCommand(); });
    t.addSeparator(plik);
    add(plik, "Pokaż logi programu", 1, [] {
        if (!FormLogiLista) FormLogiLista = new TFormLogiLista();
        FormLogiLista->exec();
    });
    add(plik, "Pokaż korespondencje", none, [] { ShowKorespondencja(0, QStringLiteral("Korespondencja")); });
    t.addSeparator(plik);
    add(plik, "Archiwizacja", none, [this] { ArchiveCommand(); });
    add(plik, "Dearchiwizacja", 1, [this] { RestoreCommand(); });
    t.addSeparator(plik);
    add(plik, "Zakończ", none, [this] { close(); });

    const QString oper = QStringLiteral("&Operator");
    add(oper, "Zmień hasło", none, [] {
        static TFormOperatorZmienHaslo* form = nullptr;
        if (!form) form = new TFormOperatorZmienHaslo();
        form->exec();
    });
    add(oper, "Wyloguj", none, [this] { Wyloguj1Click(); });
    t.addSeparator(oper);
    add(oper, "Lista operatorów", 1, [] {
        static TFormOperatorLista* form = nullptr;
        if (!form) form = new TFormOperatorLista();
        form->exec();
    });

    const QString users = QStringLiteral("&Baza użytkowników");
    add(users, "Dodaj", 4, [this] { addUser(); });
    add(users, "Edytuj", none, [this] { editUser(); });
    add(users, "Przeglądaj", none, [this] { openUserCard(); });
    add(users, "Usuń", 2, [this] { SpeedButtonEx5Click(); });
    add(users, "Zapisz jako duplikat", none, [this] { Duplikuj1Click(); });
    t.addSeparator(users);
    add(users, "Dodaj wpłatę (KP)", none, [this] { addPayment(); });
    add(users, "Wystaw fakturę", 3, [this] { issueInvoice(true); });
    add(users, "Wystaw polecenie zapłaty", 3, [this] { issueDemand(); });
    add(users, "Otwórz zlecenie serwisowe", none, [this] { AddZlecenie(CurrentUserIndex()); });
    add(users, "Pokaż stan terminarza", none, [this] { PokazStanTerminarzaClick(); });
    t.addSeparator(users);
    add(users, "Szukaj", none, [this] {
        PageControl1->setCurrentIndex(0);
        Edit1->setFocus();
    })->shortcut = QKeySequence(Qt::CTRL | Qt::Key_F);
    t.addSeparator(users);
    for (const TUserListCommand& c : UserListCommands())
        add(users, c.caption, c.level, [command = &c] { PrintUserList(*command); });
    t.addSeparator(users);
    add(users, "Użytkownicy oczekujący", 4, [this] { SpeedButtonEx9->click(); });

    const QString infra = QStringLiteral("B&aza infrastruktury");
    add(infra, "Dodaj", 4, [this] { SpeedButtonEx12Click(); });
    add(infra, "Edytuj", none, [this] { SpeedButtonEx11Click(); });
    add(infra, "Usuń", 2, [this] { SpeedButtonEx10Click(); });
    add(infra, "Szukaj", none, [this] { SzukajInfraClick(); });
    add(infra, "Raport", none, [this] { PingDelayReportClick(); });
    add(infra, "Drukuj listę", 2, [] {
        TFormDrukListaInfra* print = FormDrukListaInfra();
        print->QRLabel1.clear();
        print->SetGridQuery(*Data->QInfra);
        print->PrintPreview();
    });
    add(infra, "Węzły i punkty elastycznosci", 2, ShowWezly);
    t.addSeparator(infra);
    for (const char* c : {"Połącz z IP", "Połącz via Putty", "Pokaż wykres SmokePing"})
        t.addWithoutAction(infra, QString::fromUtf8(c));

    const QString listy = QStringLiteral("Listy");
    add(listy, "Faktury - lista", 2, [this] { SpeedButtonListaFaktur->click(); });
    add(listy, "Korekty - lista", 3,
        [this] { openList(QStringLiteral("Korekty - lista"), 3, MainWindowHooks().openFvKorektaLista); });
    add(listy, "Polecenia zapłaty - lista", 2, [this] { SpeedButtonListaPz->click(); });
    add(listy, "Opłaty (KP) - lista", 2, [this] { SpeedButtonListaWplat->click(); });
    add(listy, "Umowy - lista", 2, ShowUmowyLista);
    add(listy, "Urządzenia - lista", 2, [this] { SpeedButtonListaUrzadzen->click(); });
    add(listy, "Zlecenia serwisowe - lista", none, ShowZleceniaLista);
    add(listy, "Noty odsetkowe - lista", none, [] {
        CallForUserOrSay(BillingHooks().interestNotesList, 0, QStringLiteral("Noty odsetkowe - lista"));
    });
    add(listy, "Opłaty vOVE - lista", none, [this] {
        MainWindowHooks().openOplatyVoveLista ? MainWindowHooks().openOplatyVoveLista()
                                              : ShowProgramPartMissing(QStringLiteral("Opłaty vOVE - lista"));
    });
    add(listy, "Pobrane z KSeF - lista", none, [this] {
        MainWindowHooks().openKsefReceived ? MainWindowHooks().openKsefReceived()
                                           : ShowProgramPartMissing(QStringLiteral("Pobrane z KSeF - lista"));
    });

    const QString tools = QStringLiteral("&Narzędzia");
    add(tools, "Statystyki", 1, ShowStatystyki);
    add(tools, "Automatyczne generowanie faktur", 1, [this] { SpeedButtonEx20->click(); });
    add(tools, "Automatyczne generowanie not odsetkowych", none, [] {
        CallForUserOrSay(BillingHooks().interestNotes, 0,
                         QStringLiteral("Automatyczne generowanie not odsetkowych"));
    });
    add(tools, "Płatności masowe", 2, [this] { SpeedButtonPm->click(); });
    const QString bulk = tools + QStringLiteral("/Operacje masowe");
    add(bulk, "Drukuj i wyślij dokumenty z wybranego okresu", 1,
        [this] { SpeedButtonWydrukFaktur->click(); });
    add(bulk, "Drukuj książeczki opłat", 1, [] {
        CallForUserOrSay(BillingHooks().paymentBooklet, 0, QStringLiteral("Drukuj książeczki opłat"));
    });
    add(bulk, "Drukuj pismo do użytkowników", none,
        [] { ShowPismoDoUzytkownikow(MainUserWhereOrNone(), QStringLiteral("Pismo do użytkowników")); });
    add(bulk, "Eksport do książki adresowej Envelo", none,
        [] { ExportEnveloAddressBook(0, MessageBoxCallbacks()); });
    add(bulk, "Edytuj bazę użytkowników", 1, [] { FormEdycjaMasowaUser()->exec(); });
    add(bulk, "Formatowanie adresów MAC", none, [this] { FormatMacCommand(); });
    add(bulk, "Usuń nieaktywne pozycje jednorazowe z szablonów użytkowników", none,
        [this] { DeleteOneOffItemsCommand(); });
    const QString imp = bulk + QStringLiteral("/Zaimportuj z pliku pozycje do szablonu użytkowników");
    add(imp, "Z pliku RAW (Orlix4SQL)", 1, [this] { ImportTemplateItemsCommand(QStringLiteral("RAW")); });
    add(imp, "Z pliku CSV (SGT SA - JAMBOX)", 1,
        [this] { ImportTemplateItemsCommand(QStringLiteral("CSV")); });
    t.addSeparator(tools);
    add(tools, "KSeF - Wysyłka wsadowa i pobieranie dok.", none, [this] {
        MainWindowHooks().openKsef
            ? MainWindowHooks().openKsef()
            : ShowProgramPartMissing(QStringLiteral("KSeF - Wysyłka wsadowa i pobieranie dok."));
    });
    add(tools, "vOVE", 2, [this] { VoveWyslijClick(); });
    add(tools, "vOVE v5", 2, [this] { VoveV5Click(); });
    add(tools, "Ewidencja sprzedaży", none, [] { TFormEwidencjaSprzedazy::ShowWindow(); });
    add(tools, "Kopia elektroniczna (EJ)", none, [this] {
        MainWindowHooks().openElectronicCopyCheck
            ? MainWindowHooks().openElectronicCopyCheck()
            : ShowProgramPartMissing(QStringLiteral("Kopia elektroniczna (EJ)"));
    });
    add(tools, "Raport SIIS / SIDUSIS", 1, [this] {
        ShowRaportSiis();
        RefreshMainDatasets();
    });
    add(tools, "Wielopodmiotowość", 1, [] { FormPodmiotyDodatkowe()->exec(); });
    t.addSeparator(tools);
    add(tools, "Wyślij emaile", 2, [] {
        TEmailRequest r;
        r.BulkMode = true;
        r.BulkCountSql = QStringLiteral("select count(*) from Userdb ") + MainUserWhereOrNone() +
                         QStringLiteral(" and Length(U_EMAIL) > 5");
        r.BulkListSql = QStringLiteral("select U_INDEX, U_EMAIL from Userdb ") + MainUserWhereOrNone() +
                        QStringLiteral(" and Length(U_EMAIL) > 5 ");
        r.BulkDescription =
            QStringLiteral("Użytkownicy widoczni w tabeli głównej programu ze znanym adresem email");
        ComposeEmail(r);
    });
    add(tools, "Wyślij SMSy", 2, [] {
        const QString phones = QStringLiteral(" and (Length(U_TEL1) > 8 or Length(U_TEL2) > 8) ");
        TSmsRequest r;
        r.BulkMode = true;
        r.BulkCountSql = QStringLiteral("select count(*) from vUserdb ") + MainUserWhereOrNone() + phones;
        r.BulkListSql =
            QStringLiteral("select U_INDEX, U_TEL1, U_TEL2 from vUserdb ") + MainUserWhereOrNone() + phones;
        ShowSms(r);
    });
    add(tools, "Wyślij SMS - dowolny adresat", 4, [] {
        TSmsRequest r;
        r.RecipientKind = QStringLiteral("S");
        ShowSms(r);
    });
    t.addSeparator(tools);
    add(tools, "Odśwież bazy", none, [this] { SpeedButtonEx1->click(); })->shortcut =
        QKeySequence(Qt::Key_F5);

    const QString opcje = QStringLiteral("&Opcje");
    add(opcje, "Definicje i szablony", none, [] { ShowDefinicje(0); });
    add(opcje, "Konfiguracja", none, [this] { OpenSettings(); });
    const QString pomoc = opcje + QStringLiteral("/Funkcje pomocnicze");
    const QString tech = pomoc + QStringLiteral("/Techniczne");
    add(tech, "Optymalizuj tabele /mysql/proc", none, [this] { OptimizeProcCommand(); });
    // Global settings of anyone above level 1 would be dropped silently.
    add(tech, "Odbuduj przy starcie widoki i wyzwalacze (triggery)", 1, [this] { ForceRebuildCommand(); });
    add(tech, "Zakończ transakcję", none, [] { GlobalSession()->RollbackOpenTransaction(); });
    add(tech, "Odśwież okno główne", none, [this] { RefreshMainWindowCommand(); });
    add(tech, "Import baz z Orlix3", 1, [] { ImportPreviousGeneration(MessageBoxCallbacks()); });
    add(tech, "Wyczyść tabelę PingInfra", none, [this] { ClearPingInfraCommand(); });
    add(tech, "Sprawdź indexowanie tabel w bazie", none, [this] { IndexCheckCommand(); });
    add(tech, "Aktywuj pokazywanie lokalizacji sieciowych", none, [] {
        EnableLinkedConnections();
        TMD::MessageDlg(
            QStringLiteral("Polecenie wykonane pomyślnie. Może być wymagane ponowne uruchomienie aplikacji"),
            mtInformation, mbOK);
    });
    add(tech, "Wyczyść testowe dane KSeF", none, [] {
        if (KsefClearTestData())
            TMD::MessageDlg(QStringLiteral("Czyszczenie testowych wpisów KSeF zakończone"), mtInformation,
                            mbOK);
        else
            TMD::MessageDlg(QStringLiteral("Błąd czyszczenia testowych wpisów KSeF"), mtError, mbOK);
    });
    const QString bilans = pomoc + QStringLiteral("/Bilans otwarcia");
    add(bilans, "Eksport sald klientów do pliku", 0, [this] { ExportBalancesCommand(); });
    add(bilans, "Import sald klientów z pliku", 0, [this] { ImportBalancesCommand(); });
    add(bilans, "Zerowanie salda klientów", 0, [this] { ZeroBalancesCommand(); });
    const QString zap = pomoc + QStringLiteral("/Zapytania SQL");
    add(zap, "Oznacz jako \"firma\" klientów z wpisanym NIP", 1, [this] { MarkCompaniesCommand(); });
    add(zap, "Dodaj oznaczenie GTU \"EE\" na fakturach dla klientów detalicznych", 1,
        [this] { GtuEeCommand(); });
    t.addSeparator(pomoc);
    add(pomoc, "Przelicz saldo bazy", none, [this] { RecalcSaldoBazyCommand(); });
    add(pomoc, "Przelicz rozksięgowanie wpłat", none, [this] { SettleAllPaymentsCommand(); });
    add(pomoc, "Ustaw wyzwalacze", 1, CreateHistoryTriggers);
    add(pomoc, "Uruchom PingInfra", none, [this] { TimerPingInfraTimer(); });
    add(pomoc, "Sprawdź duplikaty numeracji dokumentów", none, [this] { DuplicateNumbersCommand(); });
    add(pomoc, "Przeglądaj historię własności adresu IP", 1, [this] { ShowHistoriaIp(this); });
    add(pomoc, "Sprawdż poprawność numerów NIP", none, [this] { InvalidNipCommand(); });
    add(pomoc, "Zamknięcie okresu dla dokumemtów", 1, [this] {
        MainWindowHooks().openElectronicCopyCheck
            ? MainWindowHooks().openElectronicCopyCheck()
            : ShowProgramPartMissing(QStringLiteral("Zamknięcie okresu dla dokumemtów"));
    });
    add(opcje, "Baza TERYT / PA", 1, [this] {
        if (IsCtrlPressed()) return TerytConversionCommand();
        OpenImportPaOrSay(QStringLiteral("Baza TERYT / PA"));
    });
    const QString teryt = opcje + QStringLiteral("/TERYT");
    add(teryt, "Import/uaktualnienie tabel bazy TERYT", 1, [this] {
        if (IsCtrlPressed()) return TerytCsvImportCommand();
        TerytImportCommand();
    });
    add(teryt, "Usunięcie tabel TERYT z bazy", none, [this] { TerytRemoveCommand(); });
    add(teryt, "Import/uaktualnienie tabel bazy PA", 1,
        [] { OpenImportPaOrSay(QStringLiteral("Import/uaktualnienie tabel bazy PA")); });
    t.addWithoutAction(teryt, QStringLiteral("Usunięcie tabel PA z bazy"));
    const QString eksp = opcje + QStringLiteral("/Eksport dokumentów sprzedaży (biuro rachunkowe)");
    add(eksp, "Pliki wymiany danych", 2, [] { TFormEksportKsiegowosc::ShowWindow(); });
    add(eksp, "Ewidencje i JPK", 1, [] { TFormEwidencjaSprzedazy::ShowWindow(); });
    add(opcje, "Eksport/import bazy użytkowników z pliku", 2, [] { TFormExportBazyDoPliku::ShowWindow(); });
    add(opcje, "Budowanie skryptów", none, [this] {
        const auto& open = MainWindowHooks().openSkrypty;
        open ? open() : ShowProgramPartMissing(QStringLiteral("Budowanie skryptów"));
    });
    t.addSeparator(opcje);
    add(opcje, "Plik konfiguracyjny SmokePing", 2, [this] {
        const auto& write = MainWindowHooks().writeSmokePingConfig;
        if (!write) return ShowProgramPartMissing(QStringLiteral("Plik konfiguracyjny SmokePing"));
        SmokePingExport(write, MessageBoxCallbacks());
    });
    add(opcje, "Plik adresowy dla GoogleMaps", 2, [] { GoogleMapsExport(MessageBoxCallbacks()); });
    add(opcje, "Plik kontaktów dla GoogleContacts", 2, [] { GoogleContactsExport(MessageBoxCallbacks()); });
    add(opcje, "Plik z urządzeniami dla Cacti", none, [this] {
        const auto& write = MainWindowHooks().writeCactiHostsSql;
        if (!write) return ShowProgramPartMissing(QStringLiteral("Plik z urządzeniami dla Cacti"));
        CactiExport(write, MessageBoxCallbacks());
    });
    add(opcje, "Uaktualnij listę domen hazardowych", none, [this] { Uaktualnij(); });
    t.addSeparator(opcje);
    add(opcje, "INTRUX - wyślij konfigurację", 4, [] { StartIntruxSend(); });
    add(opcje, "MikroTik - wyślij konfigurację", 4, [] { MikrotikSendCommand(false); });
    add(opcje, "MikroTik - wyślij pełną konfigurację", 4, [] { MikrotikSendCommand(true); });
    add(opcje, "Skrypty - wyślij konfigurację", 4, [this] {
        const auto& build = MainWindowHooks().buildAllSkrypty;
        build ? build() : ShowProgramPartMissing(QStringLiteral("Skrypty - wyślij konfigurację"));
    });

    const QString help = QStringLiteral("Po&moc");
    add(help, "O programie", none, [] { ShowOProgramie(); });
    // Only MikroTik's public site is known here; the other pages say so.
    for (const char* c : {"Strona WWW - ORLIX", "Strona WWW - INTRUX"})
        add(help, c, none, [this] { OpenHelpPage(QString()); });
    add(help, "Strona WWW - MikroTik", none,
        [this] { OpenHelpPage(QStringLiteral("https://mikrotik.com/")); });
    for (const char* c : {"FAQ", "Forum", "Changelog", "Filmy instruktażowe na YT"})
        add(help, c, none, [this] { OpenHelpPage(QString()); });
    add(help, "Sprawdź dostępność aktualizacji", none, [this] {
        // The timer stays quiet without a server; the operator who asks is told why nothing comes.
        if (UpdateServerAddress().isEmpty()) {
            TMD::MessageDlg(UpdateServerNotConfigured, mtInformation, mbOK);
            return;
        }
        TimerAktualizacjaTimer();
    });
    add(help, "Wyślij diagnostykę", none, [this] { DiagnosticsCommand(); });
    return t;
}

void TFormGlowny::OpenSettings()
{
    WaitProcessingMessages(20);
    // After a save the grid shows what the new settings count.
    if (ShowKonfiguracja(0)) RefreshUsers();
}
