// The infrastructure device editor: its rules in tables, then the window
// driven as an operator does on a real database (the transaction it starts,
// notes, history, free ports, node files, ping and script), and the main
// window's "Baza infrastruktury" commands.
#include "network/forms/InfraDodaj.h"
#include "core/Columns.h"
#include "core/DataModule.h"
#include "core/DbIni.h"
#include "core/DedicatedSession.h"
#include "core/MessageBox.h"
#include "core/Query.h"
#include "core/Session.h"
#include "core/forms/CardGrid.h"
#include "core/forms/DefinicjeGrid.h"
#include "mainwindow/forms/Glowny.h"
#include "mainwindow/forms/GlownyInfraTab.h"
#include "mainwindow/forms/MainWindowHooks.h"
#include "network/UrzadzeniaDane.h"
#include "network/forms/WybierzTaryfe.h"
#include "platform/IcmpClient.h"
#include "tests/support/EditorEcho.h"
#include "tests/support/MainWindowDesk.h"
#include "tests/support/ModalWindow.h"
#include "tests/support/OtherWorkstation.h"
#include "tests/support/RouterStubs.h"
#include "tests/support/RowInsert.h"
#include "tests/support/WindowKeys.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <mutex>
#include <optional>

// ---------------------------------------------------------------- rules

TEST(InfraDodajRules, FreePortsOfAConnectionPoint)
{
    auto ports = [](int from, int to) {
        QStringList out{QStringLiteral("0")};
        for (int p = from; p <= to; ++p)
            out << QString::number(p);
        return out;
    };
    const struct
    {
        const char* rule;
        QList<int> occupied;
        int count;
        bool all;
        QStringList expected;
    } cases[] = {
        {"taken ports are left out", {1, 3}, 3, false, {QStringLiteral("0"), QStringLiteral("2")}},
        {"GPON offers every port", {1, 3}, 3, true, ports(1, 3)},
        {"no ports: only 0", {}, 0, false, {QStringLiteral("0")}},
        {"a negative count: only 0", {}, -4, false, {QStringLiteral("0")}},
        {"at most 1024 ports are offered", {}, 5000, false, ports(1, 1024)},
        {"a taken port beyond the count changes nothing", {9}, 2, false, ports(1, 2)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FreePortList(c.occupied, c.count, c.all), c.expected) << c.rule;
}

TEST(InfraDodajRules, NameCheckListsAndTariffTargets)
{
    EXPECT_EQ(InfraNameCheck(QString()), QStringLiteral("Pole z nazwą urządzenia nie może być puste"));
    EXPECT_EQ(InfraNameCheck(QStringLiteral("AP-1")), QString());
    EXPECT_EQ(InfraPortCountItems().join(QLatin1Char(',')),
              QStringLiteral("1,2,3,4,5,7,8,12,16,24,26,28,32,48"));
    EXPECT_EQ(InfraMediumItems().size(), 5);
    EXPECT_EQ(InfraTechnologyItems().size(), 45);
    EXPECT_EQ(InfraTechnologyItems().last(), QStringLiteral("Inna określona w narzędziu teleinformatycznym"));

    const std::pair<const char*, QStringList> targets[] = {
        {"U",
         {QStringLiteral("U_PASMOUPLOADDZIENTXT"), QStringLiteral("U_PASMODOWNLOADDZIENTXT"),
          QStringLiteral("U_PASMOUPLOADNOCTXT"), QStringLiteral("U_PASMODOWNLOADNOCTXT")}},
        {"I",
         {QStringLiteral("INF_PASMOUPLOADDZIENTXT"), QStringLiteral("INF_PASMODOWNLOADDZIENTXT"),
          QStringLiteral("INF_PASMOUPLOADNOCTXT"), QStringLiteral("INF_PASMODOWNLOADNOCTXT")}},
        {"M",
         {QStringLiteral("M_PASMOUPLOADDZIENTXT"), QStringLiteral("M_PASMODOWNLOADDZIENTXT"),
          QStringLiteral("M_PASMOUPLOADNOCTXT"), QStringLiteral("M_PASMODOWNLOADNOCTXT")}},
        {"X", {}},
        {"u", {}},
        {"", {}},
    };
    for (const auto& [kind, columns] : targets)
        EXPECT_EQ(TariffTargetColumns(QLatin1String(kind)), columns) << kind;
}

// ---------------------------------------------------------------- the window

class InfraDodajDb : public MainWindowDesk
{
protected:
    void SetUp() override
    {
        MainWindowDesk::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        TMD::SetTestHook([this](const TMD::Shown& s) {
            return s.kind == mtConfirmation || (s.buttons & mbYes) ? m_answer : int(mrOk);
        });
        TMD::ClearRecorded();
        m_echo = std::make_shared<TEditorEcho>();
        SetSharedIcmpClient(m_echo);
    }
    void TearDown() override
    {
        SetSharedIcmpClient(nullptr);
        TMD::ClearTestHook();
        MainWindowDesk::TearDown();
    }
    int addInfra(const QString& name, const QString& ip, const TRowValues& more = {})
    {
        TRowValues values{
            {"INF_NAZWA", name}, {"INF_IP", ip}, {"INF_DATADODANIADOBAZY", QStringLiteral("2024-01-02")}};
        values.insert(values.end(), more.begin(), more.end());
        return InsertRow(S(), "Infrastruktura", values);
    }
    QString column(const char* name, int id)
    {
        return S()->GetQueryValueAsString(
            QStringLiteral("select %1 from Infrastruktura where INF_INDEX=:p1").arg(QLatin1String(name)),
            {id});
    }
    int notes(int device)
    {
        return S()->GetQueryValueAsInteger(
            QStringLiteral("select count(*) from InfraNotatki where IN_INDEXINFRA=:p1"), {device});
    }
    QStringList messages() const
    {
        QStringList out;
        for (const TMD::Shown& s : TMD::Recorded())
            out << s.text;
        return out;
    }
    // EditInfraDevice on a device with the steps inside the window.
    bool edit(int id, const std::function<void(TFormInfraDodaj*)>& steps)
    {
        bool saved = false;
        WhileModal<TFormInfraDodaj>([&] { saved = EditInfraDevice(id); }, steps);
        return saved;
    }
    static void saveGrab(QWidget* w, const QString& name)
    {
        const QString dir = QStringLiteral(ORLIX_TEST_OUTPUT_DIR "/infra-editor");
        QDir().mkpath(dir);
        w->grab().save(dir + QLatin1Char('/') + name);
    }
    // A note typed into the grid's new row as the operator does.
    static void addNote(TFormInfraDodaj* f, const QString& text)
    {
        f->PageControl1->setCurrentWidget(f->TabNotatki);
        f->GridNotatki->Click(TNavButton::Insert);
        // The new row's cell editor has the focus.
        auto* cell = qobject_cast<QLineEdit*>(f->focusWidget());
        ASSERT_NE(cell, nullptr);
        ASSERT_TRUE(f->GridNotatki->Grid->isAncestorOf(cell));
        QTest::keyClicks(cell, text);
        QTest::keyClick(cell, Qt::Key_Return); // ends the cell edit
        QApplication::processEvents();
        f->GridNotatki->Click(TNavButton::Post);
    }
    int m_answer = mrYes;
    std::shared_ptr<TEditorEcho> m_echo;
};

TEST_F(InfraDodajDb, UntouchedDeviceClosedWithAnulujLeavesNoTransaction)
{
    const int id = addInfra(QStringLiteral("AP-1"), QString());
    const bool saved = edit(id, [this](TFormInfraDodaj* f) {
        EXPECT_EQ(f->windowTitle(), QStringLiteral("Edycja danych urządzenia"));
        EXPECT_EQ(f->GroupParametry->title(),
                  QStringLiteral("Parametry (ID:%1)")
                      .arg(f->QInfra->FieldByName(QStringLiteral("INF_INDEX"))->AsInteger()));
        EXPECT_EQ(f->Edit(col::INF_NAZWA)->text(), QStringLiteral("AP-1"));
        EXPECT_FALSE(f->BitBtnZapisz->isEnabled());
        EXPECT_EQ(f->LabelTransakcja->text(), QString());
        EXPECT_EQ(f->QInfra->State(), dsBrowse);
        EXPECT_FALSE(S()->InTransaction());
        f->BitBtnAnuluj->click();
    });
    EXPECT_FALSE(saved);
    EXPECT_FALSE(S()->InTransaction());
}

// A note waits in the editor's draft: no transaction is open, the other
// workstation neither sees it nor waits to change the device and its notes,
// and "Anuluj" writes nothing.
TEST_F(InfraDodajDb, ANoteWaitsInTheDraftAndAnulujWritesNothing)
{
    const int id = addInfra(QStringLiteral("AP-1"), QString());
    TOtherWorkstation other(QStringLiteral("drugie_stanowisko"), DatabaseName());
    other.WaitForLocksAtMost(2);
    edit(id, [&](TFormInfraDodaj* f) {
        EXPECT_FALSE(f->BitBtnZapisz->isEnabled());
        addNote(f, QStringLiteral("wymiana zasilacza"));
        EXPECT_EQ(f->LabelTransakcja->text(), QStringLiteral("T"));
        EXPECT_TRUE(f->BitBtnZapisz->isEnabled());
        EXPECT_FALSE(S()->InTransaction());
        EXPECT_EQ(notes(id), 1);
        EXPECT_EQ(f->QInfra->State(), dsBrowse) << "a note leaves the device itself untouched";
        EXPECT_EQ(f->PageControl1->tabText(1), QStringLiteral(" Informacje dodatkowe (1) "));
        RetypeField(f->Edit(col::INF_NAZWA), QStringLiteral("AP-zmiana"));
        EXPECT_FALSE(S()->InTransaction());
        EXPECT_NO_THROW({
            EXPECT_EQ(other.session->GetQueryValueAsInteger(
                          QStringLiteral("select count(*) from InfraNotatki where IN_INDEXINFRA=:p1"), {id}),
                      0);
            other.session->ExecQuery(
                QStringLiteral("update Infrastruktura set INF_UWAGI='drugie' where INF_INDEX=:p1"), {id});
            other.session->ExecQuery(
                QStringLiteral("insert into InfraNotatki (IN_INDEXINFRA, IN_TRESC) values (:p1, 'obok')"),
                {id});
        });
        f->BitBtnAnuluj->click();
    });
    EXPECT_FALSE(S()->InTransaction());
    EXPECT_EQ(S()->GetQueryValuesAsList(QStringLiteral("select IN_TRESC from InfraNotatki")),
              QStringList{QStringLiteral("obok")});
    EXPECT_EQ(column("INF_NAZWA", id), QStringLiteral("AP-1"));
    EXPECT_EQ(column("INF_UWAGI", id), QStringLiteral("drugie"));
}

// The device or its notes changed or deleted on another workstation while the
// editor was open: "Zapisz" is refused with a message, and nothing of the
// edit is written, neither the device nor its note.
TEST_F(InfraDodajDb, ADeviceChangedElsewhereMeanwhileIsRefusedAtZapisz)
{
    const QString changed = QStringLiteral(
        "Urządzenie zostało w międzyczasie zmienione na innym stanowisku. Zmiany urządzenia nie zostały "
        "zapisane.");
    const struct
    {
        const char* rule;
        const char* statement;
        QString message;
    } cases[] = {
        {"the device's data changed", "update Infrastruktura set INF_UWAGI='drugie' where INF_INDEX=:p1",
         changed},
        {"a note of the device added",
         "insert into InfraNotatki (IN_INDEXINFRA, IN_TRESC) values (:p1, 'obok')", changed},
        {"the device deleted", "delete from Infrastruktura where INF_INDEX=:p1",
         QStringLiteral("Urządzenie zostało w międzyczasie usunięte na innym stanowisku. Zmiany urządzenia "
                        "nie zostały zapisane.")},
    };
    TOtherWorkstation other(QStringLiteral("drugie_stanowisko"), DatabaseName());
    other.WaitForLocksAtMost(2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        S()->ExecQuery(QStringLiteral("delete from InfraNotatki"));
        S()->ExecQuery(QStringLiteral("delete from Infrastruktura"));
        const int id = addInfra(QStringLiteral("AP"), QString(), {{"INF_POMINPING", 1}});
        TMD::ClearRecorded();
        const bool saved = edit(id, [&](TFormInfraDodaj* f) {
            RetypeField(f->Edit(col::INF_NAZWA), QStringLiteral("AP-zmiana"));
            addNote(f, QStringLiteral("nasza"));
            EXPECT_NO_THROW(other.session->ExecQuery(QLatin1String(c.statement), {id}));
            f->BitBtnZapisz->click();
            EXPECT_TRUE(f->isVisible());
            EXPECT_FALSE(S()->InTransaction());
            f->BitBtnAnuluj->click();
        });
        EXPECT_FALSE(saved);
        EXPECT_FALSE(S()->InTransaction());
        // The typed data's own warning comes first, before the write is tried.
        EXPECT_EQ(
            messages(),
            (QStringList{QStringLiteral("Wprowadzony adres IP wydaje się być nieprawidłowy."), c.message}));
        EXPECT_NE(column("INF_NAZWA", id), QStringLiteral("AP-zmiana"));
        EXPECT_EQ(S()->GetQueryValueAsInteger(
                      QStringLiteral("select count(*) from InfraNotatki where IN_TRESC='nasza'")),
                  0);
    }
}

// The server refuses the notes' write after the device was posted: nothing
// of the edit is written, the operator reads why, and the window keeps the
// typed name and the note for another "Zapisz", which writes them once. The
// post's own warnings (an address that looks wrong) wait for the operator
// with no transaction open, at either "Zapisz".
TEST_F(InfraDodajDb, ANoteRefusedAtTheWriteTakesTheDeviceBackAndWaitsForAnotherZapisz)
{
    const int id = addInfra(QStringLiteral("AP"), QString(), {{"INF_POMINPING", 1}});
    S()->ExecQueryNoParamCheck(
        QStringLiteral("create trigger InfraNotatkiRefuse before insert on InfraNotatki for each row "
                       "signal sqlstate '45000' set message_text = 'odmowa zapisu notatki'"));
    const auto drop = qScopeGuard(
        [this] { S()->ExecQueryNoParamCheck(QStringLiteral("drop trigger if exists InfraNotatkiRefuse")); });
    QStringList inTransaction;
    TMD::SetTestHook([&](const TMD::Shown& s) {
        if (S()->InTransaction()) inTransaction << s.text;
        return int(mrOk);
    });
    const QString badIp = QStringLiteral("Wprowadzony adres IP wydaje się być nieprawidłowy.");
    const bool saved = edit(id, [&](TFormInfraDodaj* f) {
        RetypeField(f->Edit(col::INF_NAZWA), QStringLiteral("AP-zmiana"));
        addNote(f, QStringLiteral("nasza"));
        f->BitBtnZapisz->click();
        EXPECT_TRUE(f->isVisible());
        EXPECT_FALSE(S()->InTransaction());
        ASSERT_EQ(messages().size(), 2) << messages().join(QStringLiteral(" | ")).toStdString();
        EXPECT_EQ(messages().value(0), badIp);
        EXPECT_TRUE(messages().value(1).contains(QStringLiteral("odmowa zapisu notatki")))
            << messages().value(1).toStdString();
        EXPECT_EQ(column("INF_NAZWA", id), QStringLiteral("AP"));
        EXPECT_EQ(notes(id), 1) << "the note waits in the draft";
        EXPECT_EQ(f->Edit(col::INF_NAZWA)->text(), QStringLiteral("AP-zmiana"));
        S()->ExecQueryNoParamCheck(QStringLiteral("drop trigger InfraNotatkiRefuse"));
        f->BitBtnZapisz->click();
    });
    EXPECT_TRUE(saved);
    EXPECT_FALSE(S()->InTransaction());
    EXPECT_EQ(inTransaction, QStringList());
    EXPECT_EQ(messages().value(2), badIp);
    EXPECT_EQ(column("INF_NAZWA", id), QStringLiteral("AP-zmiana"));
    EXPECT_EQ(S()->GetQueryValuesAsList(
                  QStringLiteral("select IN_TRESC from InfraNotatki where IN_INDEXINFRA=:p1"), {id}),
              QStringList{QStringLiteral("nasza")});
}

// "Zapisz" writes the edited device with its notes: the note it had keeps
// its key, the new one is added, another device's notes stay.
TEST_F(InfraDodajDb, ZapiszWritesTheDeviceAndItsNotesTogether)
{
    const int id = addInfra(QStringLiteral("AP"), QString(), {{"INF_POMINPING", 1}});
    const int elsewhere = addInfra(QStringLiteral("AP-obok"), QString(), {{"INF_POMINPING", 1}});
    const int kept =
        InsertRow(S(), "InfraNotatki", {{"IN_INDEXINFRA", id}, {"IN_TRESC", QStringLiteral("stara")}});
    InsertRow(S(), "InfraNotatki", {{"IN_INDEXINFRA", elsewhere}, {"IN_TRESC", QStringLiteral("obca")}});
    const bool saved = edit(id, [](TFormInfraDodaj* f) {
        RetypeField(f->Edit(col::INF_NAZWA), QStringLiteral("AP-nowa"));
        addNote(f, QStringLiteral("nowa"));
        f->BitBtnZapisz->click();
    });
    EXPECT_TRUE(saved);
    EXPECT_FALSE(S()->InTransaction());
    EXPECT_EQ(column("INF_NAZWA", id), QStringLiteral("AP-nowa"));
    EXPECT_EQ(
        S()->GetQueryValuesAsList(
            QStringLiteral("select IN_TRESC from InfraNotatki where IN_INDEXINFRA=:p1 order by IN_INDEX"),
            {id}),
        (QStringList{QStringLiteral("stara"), QStringLiteral("nowa")}));
    EXPECT_EQ(S()->GetQueryValueAsString(
                  QStringLiteral("select IN_TRESC from InfraNotatki where IN_INDEX=:p1"), {kept}),
              QStringLiteral("stara"));
    EXPECT_EQ(notes(elsewhere), 1);
}

TEST_F(InfraDodajDb, ANoteBelongsToTheEditedDeviceAndBlankNotesGoAtClosing)
{
    const int shown = addInfra(QStringLiteral("AP-1"), QString());
    const int edited = addInfra(QStringLiteral("AP-2"), QString());
    InsertRow(S(), "InfraNotatki", {{"IN_INDEXINFRA", shown}, {"IN_TRESC", QStringLiteral("   ")}});
    form();
    ASSERT_TRUE(Data->QInfra->Locate(QStringLiteral("INF_INDEX"), shown));
    const bool saved = edit(edited, [](TFormInfraDodaj* f) {
        addNote(f, QStringLiteral("kontrola"));
        addNote(f, QStringLiteral(" "));
        f->BitBtnZapisz->click();
    });
    EXPECT_TRUE(saved);
    EXPECT_EQ(notes(edited), 1);
    EXPECT_EQ(notes(shown), 0) << "the blank note of another device went too";
    EXPECT_EQ(S()->GetQueryValueAsString(QStringLiteral("select IN_TRESC from InfraNotatki")),
              QStringLiteral("kontrola"));
    EXPECT_FALSE(S()->InTransaction());
}

TEST_F(InfraDodajDb, APassiveDeviceKeepsItsMacWithoutWarnings)
{
    const int id = addInfra(QStringLiteral("Splitter"), QStringLiteral("10.1.1.1"),
                            {{"INF_CZYPASYWNE", 1}, {"INF_MAC", QStringLiteral("zz")}});
    addInfra(QStringLiteral("Inny"), QStringLiteral("10.1.1.1"));
    const bool saved = edit(id, [this](TFormInfraDodaj* f) {
        EXPECT_FALSE(f->GroupMonitoring->isVisible());
        EXPECT_FALSE(f->TimerPing->isActive());
        QTest::qWait(200);
        EXPECT_EQ(m_echo->calls, 0);
        RetypeField(f->Edit(col::INF_FUNKCJA), QStringLiteral("podział"));
        f->BitBtnZapisz->click();
    });
    EXPECT_TRUE(saved);
    EXPECT_EQ(column("INF_MAC", id), QStringLiteral("zz"));
    EXPECT_EQ(column("INF_FUNKCJA", id), QStringLiteral("podział"));
    EXPECT_EQ(messages(), QStringList());
    EXPECT_EQ(m_echo->calls, 0);
}

TEST_F(InfraDodajDb, AnActiveDeviceGetsItsMacFormattedAndItsTakenIpWarned)
{
    const int user = InsertRow(S(), "Userdb", {{"U_NAZWISKO", QStringLiteral("Nowak")}});
    InsertRow(S(), "Mac", {{"M_INDEXUSER", user}, {"M_IP", QStringLiteral("10.2.2.2")}});
    const int id = addInfra(QStringLiteral("AP-3"), QString());
    const bool saved = edit(id, [](TFormInfraDodaj* f) {
        RetypeField(f->Edit(col::INF_IP), QStringLiteral("10.2.2.2"));
        RetypeField(f->Edit(col::INF_MAC), QStringLiteral("001a2b3c4d5e"));
        f->BitBtnZapisz->click();
    });
    EXPECT_TRUE(saved);
    EXPECT_EQ(column("INF_IP", id), QStringLiteral("10.2.2.2"));
    EXPECT_EQ(column("INF_IP4", id), QStringLiteral("2"));
    EXPECT_EQ(column("INF_MAC", id), QStringLiteral("00:1a:2b:3c:4d:5e"));
    EXPECT_EQ(messages(), QStringList{QStringLiteral("Wprowadzony adres IP jest juz w bazie.")});
    EXPECT_EQ(S()->GetQueryValueAsInteger(
                  QStringLiteral("select count(*) from Log where LOG_OPIS like :p1"),
                  {QStringLiteral("%Edycja danych urządzenia infrastruktury ID=%1 %").arg(id)}),
              1);
}

TEST_F(InfraDodajDb, HistoryRestoreStartsTheEditAndNamesTheDate)
{
    const int id = addInfra(QStringLiteral("AP-nowy"), QStringLiteral("10.3.3.3"));
    InsertRow(S(), "Infrastruktura_hist",
              {{"INF_INDEXOLD", id},
               {"INF_NAZWA", QStringLiteral("AP-stary")},
               {"INF_IP", QStringLiteral("10.3.3.9")},
               {"INF_PORT", 8291},
               {"INF_LOGIN", QStringLiteral("admin")},
               {"INF_AKCJA", QStringLiteral("U")},
               {"INF_DATAMODYFIKACJI", QStringLiteral("2030-05-06 07:08:09")}});
    const bool saved = edit(id, [this](TFormInfraDodaj* f) {
        f->PageControl1->setCurrentWidget(f->TabHistoria);
        ASSERT_GE(f->QInfraHistoria->RecordCount(), 1);
        f->QInfraHistoria->First();
        EXPECT_FALSE(f->BitBtnZapisz->isEnabled());
        f->ButtonPrzywroc->click();
        EXPECT_EQ(f->QInfra->State(), dsEdit);
        EXPECT_TRUE(f->BitBtnZapisz->isEnabled());
        EXPECT_EQ(f->Edit(col::INF_NAZWA)->text(), QStringLiteral("AP-stary"));
        f->BitBtnZapisz->click();
    });
    EXPECT_TRUE(saved);
    EXPECT_EQ(messages().value(0),
              QStringLiteral(
                  "Czy chcesz przywrócić dane zapisane w rekordzie historii z daty: 2030-05-06 07:08:09"));
    EXPECT_TRUE(messages().contains(QStringLiteral("Dane zostały przywrócone")));
    EXPECT_EQ(column("INF_NAZWA", id), QStringLiteral("AP-stary"));
    EXPECT_EQ(column("INF_PORT", id), QStringLiteral("8291"));
    EXPECT_EQ(column("INF_IP", id), QStringLiteral("10.3.3.9"));
}

TEST_F(InfraDodajDb, PortsOfTheParentAndAnEmptyPortCount)
{
    const int none = addInfra(QStringLiteral("Bez portów"), QString());
    const int big = addInfra(QStringLiteral("Duży"), QString(), {{"INF_ILOSCDOSTEPNYCHPORTOW", 5000}});
    const int sw = addInfra(QStringLiteral("Switch"), QString(), {{"INF_ILOSCDOSTEPNYCHPORTOW", 3}});
    const int user = InsertRow(S(), "Userdb", {{"U_NAZWISKO", QStringLiteral("Kowal")}});
    InsertRow(S(), "Mac",
              {{"M_INDEXUSER", user}, {"M_INDEXMIEJSCEPODLACZENIA", sw}, {"M_PORTPODLACZENIADOINFRA", 1}});
    addInfra(QStringLiteral("Inny"), QString(),
             {{"INF_MIEJSCEPODLACZENIA", sw}, {"INF_PORTPODLACZENIADOINFRA", 3}});
    const int id = addInfra(QStringLiteral("AP"), QString(),
                            {{"INF_MIEJSCEPODLACZENIA", sw},
                             {"INF_PORTPODLACZENIADOINFRA", 2},
                             {"INF_ILOSCDOSTEPNYCHPORTOW", 8}});
    auto items = [](QComboBox* c) {
        QStringList out;
        for (int i = 0; i < c->count(); ++i)
            out << c->itemText(i);
        return out;
    };
    const bool saved = edit(id, [&](TFormInfraDodaj* f) {
        QComboBox* parent = f->Combo(col::INF_MIEJSCEPODLACZENIA);
        QComboBox* port = f->Combo(col::INF_PORTPODLACZENIADOINFRA);
        EXPECT_EQ(parent->maxVisibleItems(), 28);
        EXPECT_EQ(f->Combo(col::INF_INDEXWEZLA)->maxVisibleItems(), 16);
        EXPECT_EQ(items(port), (QStringList{QStringLiteral("0"), QStringLiteral("2")}))
            << "its own port stays free";
        EXPECT_EQ(port->currentText(), QStringLiteral("2"));
        parent->setCurrentIndex(parent->findData(QString::number(none)));
        EXPECT_EQ(items(port), QStringList{QStringLiteral("0")});
        parent->setCurrentIndex(parent->findData(QString::number(big)));
        EXPECT_EQ(port->count(), 1025);
        EXPECT_EQ(port->itemText(1024), QStringLiteral("1024"));
        port->setEditText(QStringLiteral("7"));
        f->Edit(col::INF_ILOSCDOSTEPNYCHPORTOW)->clear();
        f->BitBtnZapisz->click();
    });
    EXPECT_TRUE(saved);
    EXPECT_EQ(column("INF_ILOSCDOSTEPNYCHPORTOW", id), QStringLiteral("0"));
    EXPECT_EQ(column("INF_MIEJSCEPODLACZENIA", id), QString::number(big));
    EXPECT_EQ(column("INF_PORTPODLACZENIADOINFRA", id), QStringLiteral("7"));
    EXPECT_EQ(S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from LogTemp where LT_NAZWA=:p1"),
                                          {QStringLiteral("tWolnePorty")}),
              3);
}

TEST_F(InfraDodajDb, AnEmptyNameKeepsTheWindowOpen)
{
    const int id = addInfra(QStringLiteral("AP"), QString());
    const bool saved = edit(id, [this](TFormInfraDodaj* f) {
        f->Edit(col::INF_NAZWA)->clear();
        f->BitBtnZapisz->click();
        EXPECT_TRUE(f->isVisible());
        EXPECT_EQ(messages(), QStringList{QStringLiteral("Pole z nazwą urządzenia nie może być puste")});
        RetypeField(f->Edit(col::INF_NAZWA), QStringLiteral("AP-9"));
        f->BitBtnZapisz->click();
        EXPECT_FALSE(f->isVisible());
    });
    EXPECT_TRUE(saved);
    EXPECT_EQ(column("INF_NAZWA", id), QStringLiteral("AP-9"));
}

TEST_F(InfraDodajDb, NodeFilesAreCopiedIntoTheNodeFolder)
{
    QTemporaryDir store;
    ASSERT_TRUE(store.isValid());
    WriteIniString(OperatorId, QStringLiteral("KatalogNaPliki"), store.path() + QLatin1Char('/'));
    const int node = InsertRow(
        S(), "Wezly", {{"W_TYPREKORDU", QStringLiteral("PE")}, {"W_IDENTYFIKATOR", QStringLiteral("Szafa")}});
    const int id = addInfra(QStringLiteral("AP"), QString(), {{"INF_INDEXWEZLA", node}});
    const int loose = addInfra(QStringLiteral("Luźny"), QString());
    const QString readable = m_dir.filePath(QStringLiteral("schemat.pdf"));
    QFile f1(readable);
    ASSERT_TRUE(f1.open(QIODevice::WriteOnly));
    f1.write("%PDF");
    f1.close();
    const QString vanished = m_dir.filePath(QStringLiteral("zdjecie.jpg"));

    edit(loose, [this](TFormInfraDodaj* f) {
        f->ButtonPokazKatalog->click();
        f->ButtonZapiszWKatalogu->click();
        EXPECT_EQ(messages(), (QStringList{QStringLiteral("Urządzenie nie jest przypisane do węzła sieci."),
                                           QStringLiteral("Urządzenie nie przypisane do węzła sieci.")}));
    });
    TMD::ClearRecorded();
    const bool saved = edit(id, [&](TFormInfraDodaj* f) {
        f->ButtonPokazKatalog->click();
        EXPECT_EQ(messages().value(0), QStringLiteral("Katalog z plikami węzła nie istnieje.\r\n") +
                                           store.path() + QStringLiteral("/W%1/").arg(node));
        // The second file is gone by the time it is copied.
        f->ChooseFiles = [&] { return QStringList{readable, vanished}; };
        f->ButtonZapiszWKatalogu->click();
        EXPECT_EQ(messages().value(1), QStringLiteral("Skopiowanych plików: \r\n1"));
        EXPECT_TRUE(f->BitBtnZapisz->isEnabled());
        f->BitBtnZapisz->click();
    });
    EXPECT_TRUE(saved);
    EXPECT_TRUE(QFile::exists(store.path() + QStringLiteral("/W%1/schemat.pdf").arg(node)));
}

TEST_F(InfraDodajDb, AFailedSaveRollsBackAndLeavesNoTransaction)
{
    const int id = addInfra(QStringLiteral("AP"), QStringLiteral("10.5.5.5"), {{"INF_POMINPING", 1}});
    S()->ExecQuery(QStringLiteral("set session innodb_lock_wait_timeout=1"));
    TOtherWorkstation other(QStringLiteral("drugie_stanowisko"), DatabaseName());
    TTransactionGuard lock(other.session.get());
    other.session->OpenQuery(QStringLiteral("select * from Infrastruktura where INF_INDEX=:p1 for update"),
                             {id});
    const bool saved = edit(id, [this](TFormInfraDodaj* f) {
        RetypeField(f->Edit(col::INF_NAZWA), QStringLiteral("AP-zmiana"));
        RetypeField(f->Edit(col::INF_FUNKCJA), QStringLiteral("sektor północ"));
        addNote(f, QStringLiteral("notatka"));
        f->BitBtnZapisz->click();
        // The error is shown and the window stays with what was typed.
        EXPECT_TRUE(f->isVisible());
        EXPECT_EQ(f->Edit(col::INF_NAZWA)->text(), QStringLiteral("AP-zmiana"));
        EXPECT_EQ(f->Edit(col::INF_FUNKCJA)->text(), QStringLiteral("sektor północ"));
        EXPECT_TRUE(f->BitBtnZapisz->isEnabled());
        f->BitBtnAnuluj->click();
    });
    EXPECT_FALSE(saved);
    EXPECT_FALSE(S()->InTransaction());
    ASSERT_EQ(TMD::Recorded().size(), 1);
    EXPECT_EQ(TMD::Recorded().value(0).kind, mtError);
    lock.rollback();
    EXPECT_EQ(column("INF_NAZWA", id), QStringLiteral("AP"));
    EXPECT_EQ(notes(id), 0) << "the note went back with the device";
}

// The other workstation lets the row go while the error is on the screen:
// "Zapisz" again stores what was typed, without retyping.
TEST_F(InfraDodajDb, AFailedSaveKeepsTheTypedValuesForTheNextZapisz)
{
    const int id = addInfra(QStringLiteral("AP"), QStringLiteral("10.5.5.6"), {{"INF_POMINPING", 1}});
    S()->ExecQuery(QStringLiteral("set session innodb_lock_wait_timeout=1"));
    TOtherWorkstation other(QStringLiteral("drugie_stanowisko"), DatabaseName());
    std::optional<TTransactionGuard> lock(std::in_place, other.session.get());
    other.session->OpenQuery(QStringLiteral("select * from Infrastruktura where INF_INDEX=:p1 for update"),
                             {id});
    bool retried = false;
    const bool saved = edit(id, [&](TFormInfraDodaj* f) {
        RetypeField(f->Edit(col::INF_NAZWA), QStringLiteral("AP-zmiana"));
        RetypeField(f->Edit(col::INF_UWAGI), QStringLiteral("nowy zasilacz"));
        f->BitBtnZapisz->click();
        ASSERT_TRUE(f->isVisible());
        lock.reset();
        retried = true;
        f->BitBtnZapisz->click();
        EXPECT_FALSE(f->isVisible());
    });
    EXPECT_TRUE(retried);
    EXPECT_TRUE(saved);
    EXPECT_FALSE(S()->InTransaction());
    EXPECT_EQ(messages().size(), 1) << "one error, for the refused first try";
    EXPECT_EQ(column("INF_NAZWA", id), QStringLiteral("AP-zmiana"));
    EXPECT_EQ(column("INF_UWAGI", id), QStringLiteral("nowy zasilacz"));
}

TEST_F(InfraDodajDb, PingShowsTheAnswerTheSilenceOrTheBadAddress)
{
    const int id = addInfra(QStringLiteral("AP"), QStringLiteral("10.9.9.9"));
    auto colour = [](QLabel* l) { return l->palette().color(QPalette::WindowText); };
    edit(id, [&](TFormInfraDodaj* f) {
        EXPECT_TRUE(QTest::qWaitFor([f] { return f->LabelPing->text() == QLatin1String("12 ms"); }, 3000));
        EXPECT_EQ(colour(f->LabelPing), QColor(0, 128, 0));
        EXPECT_EQ(f->TimerPing->interval(), 1500);
        saveGrab(f, QStringLiteral("infra-editor-basic.png"));
        m_echo->answer = false;
        EXPECT_TRUE(
            QTest::qWaitFor([f] { return f->LabelPing->text() == QStringLiteral("Nie odpowiada"); }, 4000));
        EXPECT_EQ(colour(f->LabelPing), QColor(Qt::red));
        RetypeField(f->Edit(col::INF_IP), QStringLiteral("10.9.9"));
        EXPECT_EQ(f->Edit(col::INF_IP)->text(), QStringLiteral("10.9.9"));
        EXPECT_TRUE(
            QTest::qWaitFor([f] { return f->LabelPing->text() == QStringLiteral("ping:Błąd"); }, 4000));
        const int asked = m_echo->calls;
        // Unticked, the label stays empty and nothing is asked.
        f->Check(col::INF_POMINPING)->setChecked(false);
        QTest::qWait(1700);
        EXPECT_EQ(f->LabelPing->text(), QString());
        EXPECT_EQ(m_echo->calls, asked);
        f->BitBtnAnuluj->click();
    });
}

TEST_F(InfraDodajDb, WyslijSendsTheTemplateToTheDeviceAndShowsTheAnswer)
{
    // The local copies of the router's files go to the private folder.
    const QString privateBefore = PrivateFolder;
    PrivateFolder = m_dir.path() + QLatin1Char('/');
    const auto restore = qScopeGuard([&privateBefore] { PrivateFolder = privateBefore; });
    TFtpRouterStub device(QStringLiteral("infra-editor"), QStringLiteral("serwis"), QStringLiteral("tajne"));
    WriteIniString(0, QStringLiteral("MtLoginDomyslny"), QStringLiteral("serwis"));
    WriteIniString(0, QStringLiteral("MtHasloDomyslne"), QStringLiteral("tajne"));
    WriteIniString(0, QStringLiteral("MtPortDomyslny"), QString::number(device.Port()));
    const QByteArray script = "/system identity set name=ap-1\r\n/beep\r\n";
    InsertRow(S(), "Szablony",
              {{"SZ_RODZAJ", QStringLiteral("M")},
               {"SZ_NAZWA", QStringLiteral("Nazwa")},
               {"SZ_TRESC", QString::fromLatin1(script)}});
    InsertRow(S(), "Szablony",
              {{"SZ_RODZAJ", QStringLiteral("S")},
               {"SZ_NAZWA", QStringLiteral("Inny rodzaj")},
               {"SZ_TRESC", QStringLiteral("x")}});
    const int id = addInfra(QStringLiteral("AP"), QStringLiteral("127.0.0.1"), {{"INF_POMINPING", 1}});
    edit(id, [&](TFormInfraDodaj* f) {
        EXPECT_EQ(f->ComboSzablon->count(), 1);
        EXPECT_FALSE(f->ButtonWyslij->isEnabled());
        f->ComboSzablon->setCurrentIndex(0);
        ASSERT_TRUE(f->ButtonWyslij->isEnabled());
        f->ButtonWyslij->click();
        EXPECT_TRUE(f->ButtonWyslij->isEnabled());
        f->BitBtnAnuluj->click();
    });
    // Uploaded under a name of its own, so its log is no other send's.
    const QStringList uploads = device.Uploads();
    ASSERT_EQ(uploads.size(), 1);
    EXPECT_TRUE(uploads.first().startsWith(QStringLiteral("orlix-")) &&
                uploads.first().endsWith(QStringLiteral(".auto.rsc")))
        << uploads.first().toStdString();
    EXPECT_EQ(device.Received(uploads.first()), script);
    // Once it ran and its log was read, nothing of it is left on the device.
    EXPECT_FALSE(device.Has(uploads.first()));
    // The device's own log text, as it came.
    EXPECT_EQ(messages(), QStringList{QStringLiteral("  Script file loaded and executed successfully\r\n")});
}

TEST_F(InfraDodajDb, TariffFillsTheBandwidthTextsAndThreePagesAreGrabbed)
{
    InsertRow(S(), "Taryfy",
              {{"TAR_NAZWA", QStringLiteral("Dom 100")},
               {"TAR_PASMOUPLOADDZIENTXT", QStringLiteral("20M")},
               {"TAR_PASMODOWNLOADDZIENTXT", QStringLiteral("100M")},
               {"TAR_PASMOUPLOADNOCTXT", QStringLiteral("30M")},
               {"TAR_PASMODOWNLOADNOCTXT", QString()}});
    const int id = addInfra(QStringLiteral("AP"), QString(),
                            {{"INF_PASMODOWNLOADNOCTXT", QStringLiteral("5M")}, {"INF_POMINPING", 1}});
    InsertRow(S(), "InfraNotatki",
              {{"IN_INDEXINFRA", id},
               {"IN_TRESC", QStringLiteral("montaż na maszcie")},
               {"IN_OPERATORID", OperatorId}});
    InsertRow(S(), "Infrastruktura_hist",
              {{"INF_INDEXOLD", id},
               {"INF_NAZWA", QStringLiteral("AP-stary")},
               {"INF_AKCJA", QStringLiteral("U")}});
    const bool saved = edit(id, [this](TFormInfraDodaj* f) {
        WhileModal<TFormWybierzTaryfe>([f] { f->ButtonTaryfa->click(); },
                                       [](TFormWybierzTaryfe* t) {
                                           QTableView* grid = t->DBGrid1;
                                           const QRect cell = grid->visualRect(grid->model()->index(0, 0));
                                           QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                                                             cell.center());
                                       });
        EXPECT_EQ(f->Edit(col::INF_PASMODOWNLOADDZIENTXT)->text(), QStringLiteral("100M"));
        EXPECT_EQ(f->Edit(col::INF_PASMODOWNLOADNOCTXT)->text(), QString());
        EXPECT_TRUE(f->BitBtnZapisz->isEnabled());
        f->PageControl1->setCurrentWidget(f->TabNotatki);
        EXPECT_EQ(f->PageControl1->tabText(1), QStringLiteral(" Informacje dodatkowe (1) "));
        saveGrab(f, QStringLiteral("infra-editor-notes.png"));
        f->PageControl1->setCurrentWidget(f->TabHistoria);
        saveGrab(f, QStringLiteral("infra-editor-history.png"));
        f->BitBtnZapisz->click();
    });
    EXPECT_TRUE(saved);
    EXPECT_EQ(column("INF_PASMOUPLOADDZIENTXT", id), QStringLiteral("20M"));
    EXPECT_EQ(column("INF_PASMOUPLOADDZIEN", id), QString::number(20 * 1048576));
    EXPECT_EQ(column("INF_PASMODOWNLOADNOCTXT", id), QString());
    EXPECT_EQ(column("INF_PASMODOWNLOADNOC", id), QStringLiteral("0"));
}

// ---------------------------------------------------------------- the main window's commands

TEST_F(InfraDodajDb, MainMenuAddsADeviceOnlyWhenConfirmed)
{
    TFormGlowny& main = form();
    QAction* add = main.MenuAction(QStringLiteral("B&aza infrastruktury/Dodaj"));
    ASSERT_NE(add, nullptr);
    auto typeAndSave = [](TFormInfraDodaj* f) {
        EXPECT_EQ(f->windowTitle(), QStringLiteral("Dodawanie nowego urządzenia"));
        EXPECT_TRUE(f->BitBtnZapisz->isEnabled());
        EXPECT_EQ(f->Check(col::INF_POMINPING)->isChecked(), true) << "a new device is pinged";
        RetypeField(f->Edit(col::INF_NAZWA), QStringLiteral("Maszt"));
        f->BitBtnZapisz->click();
    };
    m_answer = mrNo;
    WhileModal<TFormInfraDodaj>([add] { add->trigger(); }, typeAndSave);
    EXPECT_EQ(S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from Infrastruktura")), 0);
    EXPECT_FALSE(S()->InTransaction());
    EXPECT_EQ(messages(),
              QStringList{QStringLiteral(
                  "Dane zostaną zapisane w bazie. Czy potwierdzasz zapisanie nowego urządzenia?")});

    m_answer = mrYes;
    WhileModal<TFormInfraDodaj>([add] { add->trigger(); }, typeAndSave);
    EXPECT_FALSE(S()->InTransaction());
    const int id = S()->GetQueryValueAsInteger(QStringLiteral("select INF_INDEX from Infrastruktura"));
    ASSERT_GT(id, 0);
    EXPECT_EQ(column("INF_NAZWA", id), QStringLiteral("Maszt"));
    EXPECT_EQ(column("INF_DATADODANIADOBAZY", id),
              QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    EXPECT_EQ(Data->QInfra->FieldByName(QStringLiteral("INF_INDEX"))->AsInteger(), id);
    EXPECT_EQ(
        S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from Log where LOG_OPIS like :p1"),
                                    {QStringLiteral("%Dodanie urządzenia infrastruktury ID=%1 %").arg(id)}),
        1);
}

TEST_F(InfraDodajDb, MainMenuDeletesOnlyADeviceWithoutSubscriberDevicesAndSzukajFocusesTheSearch)
{
    const int used = addInfra(QStringLiteral("AP-zajęty"), QStringLiteral("10.0.0.1"));
    const int free = addInfra(QStringLiteral("AP-wolny"), QStringLiteral("10.0.0.2"));
    const int user = InsertRow(S(), "Userdb", {{"U_NAZWISKO", QStringLiteral("Nowak")}});
    InsertRow(S(), "Mac", {{"M_INDEXUSER", user}, {"M_INDEXMIEJSCEPODLACZENIA", used}});
    TFormGlowny& main = form();
    TQuery* q = Data->QInfra.get();
    ASSERT_TRUE(q->Active());
    QAction* del = main.MenuAction(QStringLiteral("B&aza infrastruktury/Usuń"));
    ASSERT_NE(del, nullptr);
    ASSERT_TRUE(q->Locate(QStringLiteral("INF_INDEX"), used));
    del->trigger();
    EXPECT_EQ(messages(),
              (QStringList{QStringLiteral("Czy usunąć wybrne urządzenie?"),
                           QStringLiteral("Nie można usunąć urządzenia, gdyż przypisane są do niego "
                                          "urządzenia klientów")}));
    EXPECT_EQ(column("INF_NAZWA", used), QStringLiteral("AP-zajęty"));
    ASSERT_TRUE(q->Locate(QStringLiteral("INF_INDEX"), free));
    del->trigger();
    EXPECT_EQ(S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from Infrastruktura")), 1);
    EXPECT_EQ(q->RecordCount(), 1);

    main.MenuAction(QStringLiteral("B&aza infrastruktury/Szukaj"))->trigger();
    auto* tab = qobject_cast<TGlownyInfraTab*>(main.TabInfrastruktura);
    EXPECT_EQ(main.PageControl1->currentWidget(), tab);
}

TEST_F(InfraDodajDb, MainMenuEditRereadsTheSavedDevice)
{
    MainWindowHooks().editInfraDevice = EditInfraDevice;
    const int id = addInfra(QStringLiteral("AP"), QString());
    TFormGlowny& main = form();
    ASSERT_TRUE(Data->QInfra->Locate(QStringLiteral("INF_INDEX"), id));
    int treeRebuilds = 0;
    MainWindowHooks().infraTreeChanged = [&treeRebuilds] { ++treeRebuilds; };
    WhileModal<TFormInfraDodaj>(
        [&main] { main.MenuAction(QStringLiteral("B&aza infrastruktury/Edytuj"))->trigger(); },
        [](TFormInfraDodaj* f) {
            RetypeField(f->Edit(col::INF_NAZWA), QStringLiteral("AP-2"));
            f->BitBtnZapisz->click();
        });
    MainWindowHooks().editInfraDevice = nullptr;
    MainWindowHooks().infraTreeChanged = nullptr;
    EXPECT_EQ(Data->QInfra->FieldByName(QStringLiteral("INF_NAZWA"))->AsString(), QStringLiteral("AP-2"));
    EXPECT_EQ(treeRebuilds, 1);
}

// A port that does not read ("80,5" passes the field's validator), typed
// with a new name: the window stays open with both texts and nothing is
// written. Another workstation changes the device meanwhile; the operator
// mends the port and saves: the change made elsewhere is still refused.
// Without it the save goes, and the emptied port is none, as the field showed.
TEST_F(InfraDodajDb, ARefusedPortKeepsTheTypedTextsAndTheChangeMadeElsewhereIsStillRefused)
{
    TOtherWorkstation other(QStringLiteral("drugie_stanowisko"), DatabaseName());
    other.WaitForLocksAtMost(2);
    for (const bool changedElsewhere : {true, false}) {
        SCOPED_TRACE(changedElsewhere ? "changed elsewhere" : "alone");
        S()->ExecQuery(QStringLiteral("delete from Infrastruktura"));
        const int id = addInfra(QStringLiteral("AP"), QStringLiteral("10.9.9.9"),
                                {{"INF_POMINPING", 1}, {"INF_PORT", 81}});
        TMD::ClearRecorded();
        QStringList afterRefusal;
        const bool saved = edit(id, [&](TFormInfraDodaj* f) {
            RetypeField(f->Edit(col::INF_NAZWA), QStringLiteral("AP-zmiana"));
            RetypeField(f->Edit(col::INF_PORT), QStringLiteral("80,5"));
            f->BitBtnZapisz->click();
            EXPECT_TRUE(f->isVisible());
            EXPECT_EQ(f->focusWidget(), f->Edit(col::INF_PORT));
            EXPECT_EQ(f->Edit(col::INF_NAZWA)->text(), QStringLiteral("AP-zmiana"));
            EXPECT_EQ(f->Edit(col::INF_PORT)->text(), QStringLiteral("80,5"));
            EXPECT_EQ(column("INF_NAZWA", id), QStringLiteral("AP"));
            EXPECT_FALSE(S()->InTransaction());
            afterRefusal = messages();
            if (changedElsewhere) {
                EXPECT_NO_THROW(other.session->ExecQuery(
                    QStringLiteral("update Infrastruktura set INF_UWAGI='drugie' where INF_INDEX=:p1"),
                    {id}));
            }
            f->Edit(col::INF_PORT)->clear();
            f->BitBtnZapisz->click();
            if (f->isVisible()) f->BitBtnAnuluj->click();
        });
        EXPECT_EQ(afterRefusal, QStringList{QStringLiteral("Port: „80,5” nie jest liczbą całkowitą")});
        EXPECT_EQ(saved, !changedElsewhere);
        if (changedElsewhere) {
            EXPECT_EQ(messages().value(1),
                      QStringLiteral("Urządzenie zostało w międzyczasie zmienione na innym "
                                     "stanowisku. Zmiany urządzenia nie zostały zapisane."));
            EXPECT_EQ(column("INF_NAZWA", id), QStringLiteral("AP"));
            EXPECT_EQ(column("INF_PORT", id), QStringLiteral("81"));
            EXPECT_EQ(column("INF_UWAGI", id), QStringLiteral("drugie"));
            continue;
        }
        EXPECT_EQ(column("INF_NAZWA", id), QStringLiteral("AP-zmiana"));
        EXPECT_TRUE(S()->GetQueryValueAsInteger(
            QStringLiteral("select INF_PORT is null from Infrastruktura where INF_INDEX=:p1"), {id}))
            << column("INF_PORT", id).toStdString();
    }
}
