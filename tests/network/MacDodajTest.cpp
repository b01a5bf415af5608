// The subscriber device editor: its rules in tables, then the window driven
// as an operator does on a real database (the closing check, MAC format,
// duplicate warning, the suspension note written with the device, the ping,
// the device script), and the subscriber card's "Dodaj", "Edytuj" and
// restore of a removed device as main wires them.
#include "network/forms/MacDodaj.h"
#include "core/ActivityLog.h"
#include "core/Columns.h"
#include "core/DataModule.h"
#include "core/DbIni.h"
#include "core/DedicatedSession.h"
#include "core/MessageBox.h"
#include "core/Operatorzy.h"
#include "core/Query.h"
#include "core/SchemaUpgrade.h"
#include "core/Session.h"
#include "core/forms/SpeedButtonEx.h"
#include "mainwindow/forms/InstallHooks.h"
#include "mainwindow/forms/MainWindowHooks.h"
#include "mainwindow/forms/User.h"
#include "mainwindow/forms/UserCardUrzadzenia.h"
#include "network/MacDodajDane.h"
#include "network/UrzadzeniaDane.h"
#include "network/forms/DeviceLinks.h"
#include "network/forms/PodgladSkryptu.h"
#include "platform/IcmpClient.h"
#include "tests/support/EditorEcho.h"
#include "tests/support/MainWindowDesk.h"
#include "tests/support/ModalWindow.h"
#include "tests/support/OtherWorkstation.h"
#include "tests/support/RowInsert.h"
#include "tests/support/TypedBandwidths.h"
#include "tests/support/UrlRecorder.h"
#include "tests/support/WindowKeys.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <mutex>

// ---------------------------------------------------------------- rules

TEST(MacDodajRules, OnuNumbersAndTheEmptyAddress)
{
    const QStringList onu = OnuNumberItems(true);
    ASSERT_EQ(onu.size(), 128);
    EXPECT_EQ(onu.first(), QStringLiteral("1"));
    EXPECT_EQ(onu.last(), QStringLiteral("128"));
    EXPECT_TRUE(OnuNumberItems(false).isEmpty());
    EXPECT_EQ(MacSaveProblem(QString()), QStringLiteral("Pole z adresem IP nie może być puste"));
    EXPECT_EQ(MacSaveProblem(QStringLiteral("10.0.0.1")), QString());
}

TEST(MacDodajRules, SuspensionNoteOnlyForAChangedFlagOfAnOwnedDevice)
{
    const QDateTime at(QDate(2026, 3, 4), QTime(7, 5, 9));
    const struct
    {
        const char* rule;
        bool shown, now;
        int owner;
        const char* text; // nullptr: no note
    } cases[] = {
        {"suspended", false, true, 12, "Zawieszenie urządzenia 10.0.0.7 (00:1a:2b:3c:4d:5e) godz.:07:05:09"},
        {"resumed", true, false, 12, "Odwieszenie urządzenia 10.0.0.7 (00:1a:2b:3c:4d:5e) godz.:07:05:09"},
        {"unchanged on", true, true, 12, nullptr},
        {"unchanged off", false, false, 12, nullptr},
        {"no owner", false, true, 0, nullptr},
    };
    for (const auto& c : cases) {
        const auto note = SuspensionNoteFor(c.shown, c.now, c.owner, QStringLiteral("10.0.0.7"),
                                            QStringLiteral("00:1a:2b:3c:4d:5e"), at);
        ASSERT_EQ(note.has_value(), c.text != nullptr) << c.rule;
        if (!note) continue;
        EXPECT_EQ(note->Text, QString::fromUtf8(c.text)) << c.rule;
        EXPECT_EQ(note->UserIndex, c.owner) << c.rule;
        EXPECT_EQ(note->Day, at.date()) << c.rule;
    }
}

TEST(MacDodajRules, WinboxGetsThePasswordAsOneArgument)
{
    const QString password = QStringLiteral("a b\"; rm -rf ~; \"");
    EXPECT_EQ(RouterWinboxArguments(QStringLiteral("/p/winbox.exe"), QStringLiteral("10.0.0.1"),
                                    QStringLiteral("admin"), password),
              (QStringList{QStringLiteral("/p/winbox.exe"), QStringLiteral("10.0.0.1"),
                           QStringLiteral("admin"), password}));
    EXPECT_EQ(RouterWinboxArguments(QStringLiteral("w"), QStringLiteral("10.0.0.1"), QString(), QString()),
              (QStringList{QStringLiteral("w"), QStringLiteral("10.0.0.1")}));
    EXPECT_EQ(RouterWinboxArguments(QStringLiteral("w"), QStringLiteral("h"), QString(), QStringLiteral("p")),
              (QStringList{QStringLiteral("w"), QStringLiteral("h"), QString(), QStringLiteral("p")}));
}

// ---------------------------------------------------------------- the window

class MacDodajDb : public MainWindowDesk
{
protected:
    void SetUp() override
    {
        MainWindowDesk::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        m_hooks = MainWindowHooks();
        TMD::SetTestHook([this](const TMD::Shown& s) {
            return s.kind == mtConfirmation || (s.buttons & mbYes) ? m_answer : int(mrOk);
        });
        TMD::ClearRecorded();
        m_echo = std::make_shared<TEditorEcho>();
        SetSharedIcmpClient(m_echo);
        m_user = InsertRow(S(), "Userdb",
                           {{"U_NRKLIENTA", 41}, {"U_NAZWISKO", QStringLiteral("Nowak")}, {"U_IMIE", "Jan"}});
    }
    void TearDown() override
    {
        SetSharedIcmpClient(nullptr);
        TMD::ClearTestHook();
        MainWindowHooks() = m_hooks;
        MainWindowDesk::TearDown();
    }
    int addMac(const TRowValues& more)
    {
        TRowValues values{{"M_INDEXUSER", m_user}, {"M_DATAPODLACZENIA", QStringLiteral("2024-01-02")}};
        values.insert(values.end(), more.begin(), more.end());
        return InsertRow(S(), "Mac", values);
    }
    int addPoint(const QString& name, int ports)
    {
        return InsertRow(S(), "Infrastruktura", {{"INF_NAZWA", name}, {"INF_ILOSCDOSTEPNYCHPORTOW", ports}});
    }
    QString column(const char* name, int id)
    {
        return S()->GetQueryValueAsString(
            QStringLiteral("select %1 from Mac where M_INDEX=:p1").arg(QLatin1String(name)), {id});
    }
    QStringList notes()
    {
        return S()->GetQueryValuesAsList(QStringLiteral("select UU_TRESC from UserUwagi order by UU_INDEX"));
    }
    QStringList messages() const
    {
        QStringList out;
        for (const TMD::Shown& s : TMD::Recorded())
            out << s.text;
        return out;
    }
    bool edit(int id, const std::function<void(TFormMacDodaj*)>& steps)
    {
        bool saved = false;
        WhileModal<TFormMacDodaj>([&] { saved = EditMacDevice(id); }, steps);
        return saved;
    }
    static void saveGrab(QWidget* w, const QString& name)
    {
        const QString dir = QStringLiteral(ORLIX_TEST_OUTPUT_DIR "/mac-devices");
        QDir().mkpath(dir);
        w->grab().save(dir + QLatin1Char('/') + name);
    }

    TMainWindowHooks m_hooks;
    int m_answer = mrYes;
    int m_user = 0;
    std::shared_ptr<TEditorEcho> m_echo;
};

TEST_F(MacDodajDb, FreePortsOfTheConnectionPoint)
{
    const int point = addPoint(QStringLiteral("AP-3"), 3);
    const int other = addMac({{"M_INDEXMIEJSCEPODLACZENIA", point}, {"M_PORTPODLACZENIADOINFRA", 1}});
    const int own = addMac({{"M_INDEXMIEJSCEPODLACZENIA", point}, {"M_PORTPODLACZENIADOINFRA", 3}});
    const int big = addPoint(QStringLiteral("OLT"), 5000);
    const QStringList zeroTwo{QStringLiteral("0"), QStringLiteral("2")};
    EXPECT_EQ(ReadMacFreePorts(point, 0), zeroTwo) << "ports 1 and 3 are taken";
    EXPECT_EQ(ReadMacFreePorts(point, own),
              (QStringList{QStringLiteral("0"), QStringLiteral("2"), QStringLiteral("3")}))
        << "the device's own port stays offered";
    (void)other;
    const QStringList big1024 = ReadMacFreePorts(big, 0);
    ASSERT_EQ(big1024.size(), 1025);
    EXPECT_EQ(big1024.last(), QStringLiteral("1024"));
    EXPECT_EQ(ReadMacFreePorts(0, 0), QStringList{QStringLiteral("0")}) << "no point";
    EXPECT_EQ(ReadMacFreePorts(9999, 0), QStringList{QStringLiteral("0")}) << "a point that is gone";
    WriteIniBool(0, QStringLiteral("GponAktywujOpcje"), true);
    EXPECT_EQ(ReadMacFreePorts(point, 0), (QStringList{QStringLiteral("0"), QStringLiteral("1"),
                                                       QStringLiteral("2"), QStringLiteral("3")}))
        << "several ONUs share a port";
}

TEST_F(MacDodajDb, AnotherPointResetsThePortAndGponOffersOnuNumbers)
{
    const int a = addPoint(QStringLiteral("AP-A"), 4);
    const int b = addPoint(QStringLiteral("AP-B"), 2);
    const int id =
        addMac({{"M_IP", "10.0.0.9"}, {"M_INDEXMIEJSCEPODLACZENIA", a}, {"M_PORTPODLACZENIADOINFRA", 4}});
    WriteIniBool(0, QStringLiteral("GponAktywujOpcje"), true);
    form();
    const bool saved = edit(id, [b](TFormMacDodaj* f) {
        QComboBox* port = f->Combo(col::M_PORTPODLACZENIADOINFRA);
        EXPECT_EQ(port->currentText(), QStringLiteral("4"));
        EXPECT_EQ(f->Combo(col::M_NRONU)->count(), 128);
        EXPECT_TRUE(f->Combo(col::M_NRONU)->isEnabled());
        QComboBox* point = f->Combo(col::M_INDEXMIEJSCEPODLACZENIA);
        point->setCurrentIndex(point->findData(QString::number(b)));
        EXPECT_EQ(port->currentText(), QStringLiteral("0"));
        EXPECT_EQ(port->count(), 3) << "0, 1, 2 of the new point";
        f->BitBtnZapisz->click();
    });
    EXPECT_TRUE(saved);
    EXPECT_EQ(column("M_INDEXMIEJSCEPODLACZENIA", id), QString::number(b));
    EXPECT_EQ(column("M_PORTPODLACZENIADOINFRA", id), QStringLiteral("0"));
}

// The device editor waits for the operator with no transaction: another
// workstation writes the same device and its subscriber without waiting, and
// "Zapisz" then writes what was typed here beside what was written there.
TEST_F(MacDodajDb, AnotherWorkstationWritesTheDeviceWithoutWaitingWhileItsEditorIsOpen)
{
    form();
    const int id = addMac({{"M_IP", "10.1.1.7"}, {"M_IP4", 7}});
    TOtherWorkstation other(QStringLiteral("drugie_stanowisko"), DatabaseName());
    other.WaitForLocksAtMost(2);
    bool openTransaction = true;
    const bool saved = edit(id, [&](TFormMacDodaj* f) {
        openTransaction = S()->InTransaction();
        EXPECT_NO_THROW(other.session->ExecQuery(
            QStringLiteral("update Mac set M_UWAGI='obok' where M_INDEX=:p1"), {id}));
        EXPECT_NO_THROW(other.RecountBalance(m_user));
        RetypeField(f->Edit(col::M_IP), QStringLiteral("10.1.1.8"));
        f->BitBtnZapisz->click();
    });
    EXPECT_FALSE(openTransaction);
    EXPECT_TRUE(saved);
    EXPECT_FALSE(S()->InTransaction());
    EXPECT_EQ(column("M_IP", id), QStringLiteral("10.1.1.8"));
    EXPECT_EQ(column("M_UWAGI", id), QStringLiteral("obok"));
}

TEST_F(MacDodajDb, AnEmptyAddressKeepsTheWindowOpenUntilOneIsTyped)
{
    form();
    bool stillOpen = false;
    bool saved = false;
    WhileModal<TFormMacDodaj>([&] { saved = AddMacDevice(m_user, 0, 0); },
                              [&](TFormMacDodaj* f) {
                                  EXPECT_EQ(f->windowTitle(), QStringLiteral("Dodawanie nowego urządzenia"));
                                  EXPECT_EQ(f->LabelUzytkownik->text(), QStringLiteral("Nowak Jan"));
                                  EXPECT_EQ(f->Combo(col::M_ILOSCPOLACZEN)->currentText(),
                                            QStringLiteral("200"));
                                  f->BitBtnZapisz->click();
                                  stillOpen = f->isVisible();
                                  RetypeField(f->Edit(col::M_IP), QStringLiteral("10.1.1.5"));
                                  f->BitBtnZapisz->click();
                              });
    EXPECT_TRUE(stillOpen);
    EXPECT_TRUE(saved);
    EXPECT_EQ(messages(), (QStringList{QStringLiteral("Pole z adresem IP nie może być puste"),
                                       QStringLiteral("Dane zostaną zapisane w bazie. Czy potwierdzasz "
                                                      "zapisanie nowego urządzenia?")}));
    auto row = S()->OpenQuery(QStringLiteral("select * from Mac"));
    ASSERT_EQ(row->RecordCount(), 1);
    EXPECT_EQ(row->FieldByName(QStringLiteral("M_INDEXUSER"))->AsInteger(), m_user);
    EXPECT_EQ(row->FieldByName(QStringLiteral("M_IP4"))->AsInteger(), 5);
    EXPECT_EQ(row->FieldByName(QStringLiteral("M_ILOSCPOLACZEN"))->AsInteger(), 200);
    EXPECT_EQ(row->FieldByName(QStringLiteral("M_DATAPODLACZENIA"))->AsDate(), QDate::currentDate());
    EXPECT_EQ(
        S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from Log where LOG_OPIS like :p1"),
                                    {QStringLiteral("%Dodanie urządzenia klientowskiego ID=% IP=10.1.1.5 "
                                                    "użytkownika nr: 41 (Nowak Jan) %")}),
        1);
}

TEST_F(MacDodajDb, TheMacIsFormattedAfterTheSettingsAndATakenIpIsSavedThenWarned)
{
    addPoint(QStringLiteral("AP"), 0);
    S()->ExecQuery(QStringLiteral("update Infrastruktura set INF_IP='10.0.0.1'"));
    const int id = addMac({{"M_IP", "10.0.0.9"}});
    form();
    const struct
    {
        const char* rule;
        bool format;
        const char* separator;
        int letters;
        const char* stored; // nullptr: refused naming "Port" with the window open
    } cases[] = {
        {"pairs joined by the separator", true, ":", 0, "00:1a:2b:3c:4d:5e"},
        {"upper case when asked", true, "-", 1, "00-1A-2B-3C-4D-5E"},
        {"three groups of four for a dot", true, ".", 0, "001a.2b3c.4d5e"},
        {"as typed when formatting is off", false, ":", 0, "001a2b3c4d5e"},
    };
    for (const auto& c : cases) {
        WriteIniBool(0, QStringLiteral("FormatujMAC"), c.format);
        WriteIniString(0, QStringLiteral("SeparatorMAC"), QLatin1String(c.separator));
        WriteIniInteger(0, QStringLiteral("LiteryMAC"), c.letters);
        EXPECT_TRUE(edit(id, [](TFormMacDodaj* f) {
            RetypeField(f->Edit(col::M_MAC), QStringLiteral("001a2b3c4d5e"));
            f->BitBtnZapisz->click();
        })) << c.rule;
        EXPECT_EQ(column("M_MAC", id), QLatin1String(c.stored)) << c.rule;
    }
    WriteIniBool(0, QStringLiteral("FormatujMAC"), true);
    TMD::ClearRecorded();
    EXPECT_TRUE(edit(id, [](TFormMacDodaj* f) {
        RetypeField(f->Edit(col::M_IP), QStringLiteral("10.0.0.1"));
        f->BitBtnZapisz->click();
    }));
    EXPECT_EQ(column("M_IP", id), QStringLiteral("10.0.0.1"));
    EXPECT_EQ(messages(), QStringList{QStringLiteral("Wprowadzony adres IP jest juz w bazie.")});
    EXPECT_EQ(S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from Log where LOG_OPIS like :p1"),
                                          {QStringLiteral("%Edycja danych urządzenia klientowskiego ID=%1 "
                                                          "IP=10.0.0.1 użytkownika nr: 41 (Nowak Jan) %")
                                               .arg(id)}),
              1);
}

TEST_F(MacDodajDb, ASuspensionLeavesOneNoteWrittenWithTheDevice)
{
    const int id = addMac({{"M_IP", "10.0.0.7"}, {"M_MAC", "00:1a:2b:3c:4d:5e"}});
    const int orphan = InsertRow(S(), "Mac", {{"M_INDEXUSER", 0}, {"M_IP", "10.0.0.8"}});
    form();
    auto toggle = [](TFormMacDodaj* f, int times) {
        for (int i = 0; i < times; ++i)
            f->Check(col::M_CZYZAWIESZONE)->click();
        f->BitBtnZapisz->click();
    };
    EXPECT_TRUE(edit(id, [&](TFormMacDodaj* f) { toggle(f, 2); }));
    EXPECT_TRUE(notes().isEmpty()) << "suspended and resumed in one showing";
    EXPECT_TRUE(edit(orphan, [&](TFormMacDodaj* f) { toggle(f, 1); }));
    EXPECT_TRUE(notes().isEmpty()) << "a device without an owner";
    EXPECT_EQ(column("M_CZYZAWIESZONE", orphan), QStringLiteral("1"));

    EXPECT_TRUE(edit(id, [&](TFormMacDodaj* f) { toggle(f, 1); }));
    ASSERT_EQ(notes().size(), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Zawieszenie urządzenia 10\\.0\\.0\\.7 "
                                                  "\\(00:1a:2b:3c:4d:5e\\) godz\\.:\\d\\d:\\d\\d:\\d\\d$"))
                    .match(notes().first())
                    .hasMatch())
        << notes().first().toStdString();
    EXPECT_EQ(S()->GetQueryValueAsString(QStringLiteral("select concat_ws('|', UU_INDEXUSER, UU_DATADODANIA, "
                                                        "UU_OPERATORID) from UserUwagi")),
              QStringLiteral("%1|%2|%3")
                  .arg(m_user)
                  .arg(QDate::currentDate().toString(Qt::ISODate))
                  .arg(OperatorId));

    // Another workstation removes the device while it is edited: the write is
    // refused and the note of the change that never happened is not left.
    EXPECT_THROW(edit(id,
                      [&](TFormMacDodaj* f) {
                          S()->ExecQuery(QStringLiteral("delete from Mac where M_INDEX=:p1"), {id});
                          toggle(f, 1);
                      }),
                 std::exception);
    EXPECT_EQ(notes().size(), 1);
    EXPECT_FALSE(S()->InTransaction());
}

TEST_F(MacDodajDb, NoToTheNewDeviceQuestionLeavesNeitherDeviceNorNote)
{
    form();
    m_answer = mrNo;
    bool saved = true;
    WhileModal<TFormMacDodaj>([&] { saved = AddMacDevice(m_user, 0, 0); },
                              [](TFormMacDodaj* f) {
                                  RetypeField(f->Edit(col::M_IP), QStringLiteral("10.1.1.5"));
                                  f->Check(col::M_CZYZAWIESZONE)->click();
                                  f->BitBtnZapisz->click();
                              });
    EXPECT_FALSE(saved);
    EXPECT_EQ(S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from Mac")), 0);
    EXPECT_TRUE(notes().isEmpty());
}

TEST_F(MacDodajDb, PingAnswersTheTypedAddressAndLeavesASuspendedDeviceAlone)
{
    const int live = addMac({{"M_IP", "10.0.0.7"}});
    const int suspended = addMac({{"M_IP", "10.0.0.8"}, {"M_CZYZAWIESZONE", 1}});
    WriteIniBool(1, QStringLiteral("PodpowiadajKolorami"), true);
    form();
    auto colour = [](QLabel* l) { return l->palette().color(QPalette::WindowText); };
    edit(suspended, [&](TFormMacDodaj* f) {
        QTest::qWait(400);
        EXPECT_EQ(f->LabelPing->text(), QString());
        EXPECT_EQ(m_echo->calls, 0);
        f->BitBtnAnuluj->click();
    });
    edit(live, [&](TFormMacDodaj* f) {
        EXPECT_TRUE(QTest::qWaitFor([f] { return f->LabelPing->text() == QLatin1String("12 ms"); }, 3000));
        EXPECT_EQ(colour(f->LabelPing), QColor(0, 128, 0));
        EXPECT_EQ(f->TimerPing->interval(), 1500);
        f->Check(col::M_CZYDODACDOINTRUXA)->setChecked(true);
        EXPECT_EQ(f->HintsIntrux.size(), 8u);
        EXPECT_EQ(f->HintsMikrotik.size(), 7u);
        for (QFrame* h : f->HintsIntrux)
            EXPECT_TRUE(f->HintShown(h)) << h->objectName().toStdString();
        for (QFrame* h : f->HintsMikrotik)
            EXPECT_FALSE(f->HintShown(h)) << h->objectName().toStdString();
        saveGrab(f, QStringLiteral("mac-editor-basic.png"));
        // An address typed, not saved yet, is the one asked.
        RetypeField(f->Edit(col::M_IP), QStringLiteral("10.0.0"));
        EXPECT_TRUE(QTest::qWaitFor([f] { return f->LabelPing->text().isEmpty(); }, 3000));
        const int asked = m_echo->calls;
        f->Check(col::M_CZYZAWIESZONE)->setChecked(true);
        RetypeField(f->Edit(col::M_IP), QStringLiteral("10.0.0.9"));
        QTest::qWait(1700);
        EXPECT_EQ(f->LabelPing->text(), QString());
        EXPECT_EQ(m_echo->calls, asked) << "no ping while suspended";
        // The manual ping asks the saved address once and stops the automatic one.
        f->ManualPing();
        EXPECT_TRUE(QTest::qWaitFor([f] { return f->LabelPing->text() == QLatin1String("12 ms"); }, 3000));
        EXPECT_FALSE(f->TimerPing->isActive());
        f->BitBtnAnuluj->click();
    });
}

TEST_F(MacDodajDb, HistoryRestoreFillsTheEditorAndWritesOnlyWithTheSave)
{
    CreateHistoryTriggers();
    const int id = addMac({{"M_IP", "10.0.0.7"}, {"M_LOGIN", "ola"}});
    S()->ExecQuery(QStringLiteral("update Mac set M_IP='10.0.0.70', M_LOGIN='ala' where M_INDEX=:p1"), {id});
    form();
    edit(id, [&](TFormMacDodaj* f) {
        f->PageControl1->setCurrentWidget(f->TabHistoria);
        ASSERT_EQ(f->QMac_hist->RecordCount(), 1);
        saveGrab(f, QStringLiteral("mac-editor-history.png"));
        f->RestoreFromHistory();
        EXPECT_EQ(f->Edit(col::M_IP)->text(), QStringLiteral("10.0.0.7"));
        EXPECT_EQ(f->Edit(col::M_LOGIN)->text(), QStringLiteral("ola"));
        EXPECT_EQ(column("M_IP", id), QStringLiteral("10.0.0.70")) << "nothing written before the post";
        f->BitBtnAnuluj->click();
    });
    EXPECT_TRUE(messages().value(0).startsWith(
        QStringLiteral("Czy chcesz przywrócić dane zapisane w rekordzie historii z daty: ")));
    EXPECT_TRUE(messages().contains(QStringLiteral("Dane zostały przywrócone")));
    EXPECT_EQ(column("M_IP", id), QStringLiteral("10.0.0.70")) << "Anuluj keeps the device";
}

TEST_F(MacDodajDb, TheDeviceScriptIsWrittenAndShownButNeverRun)
{
    // Anything that would open or run the file leaves its trace here.
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    const QString trace = bin.filePath(QStringLiteral("trace"));
    for (const char* tool : {"xdg-open", "wine", "sh-run"}) {
        QFile f(bin.filePath(QLatin1String(tool)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("#!/bin/sh\necho \"$0 $*\" >> '%1'\n").arg(trace).toUtf8());
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", bin.path().toUtf8() + ':' + path);
    const auto restorePath = qScopeGuard([&] { qputenv("PATH", path); });
    TUrlRecorder opened({QStringLiteral("file")});

    S()->ExecQuery(QStringLiteral("update Userdb set U_NAZWISKO=:p1, U_IMIE='' where U_INDEX=:p2"),
                   {QStringLiteral("x; rm -rf ~; `id` $HOME"), m_user});
    const int id = addMac({{"M_IP", "10.0.0.7"}});
    InsertRow(S(), "Szablony",
              {{"SZ_RODZAJ", "N"}, {"SZ_NAZWA", "Ping"}, {"SZ_TRESC", "echo <#USERNAZWA>\r\nping <#IP>"}});
    form();
    QString shown;
    edit(id, [&](TFormMacDodaj* f) {
        f->PageControl1->setCurrentWidget(f->TabHistoria);
        EXPECT_FALSE(f->ButtonUruchom->isEnabled()) << "no template chosen yet";
        f->ComboSzablon->setCurrentIndex(f->ComboSzablon->findText(QStringLiteral("Ping")));
        ASSERT_TRUE(f->ButtonUruchom->isEnabled());
        WhileModal<TFormPodgladSkryptu>([f] { f->ButtonUruchom->click(); },
                                        [&](TFormPodgladSkryptu* v) {
                                            EXPECT_TRUE(v->MemoSkrypt->isReadOnly());
                                            shown = v->MemoSkrypt->toPlainText();
                                            v->ButtonKopiuj->click();
                                            v->ButtonZamknij->click();
                                        });
        f->BitBtnAnuluj->click();
    });
    const QString expected = QStringLiteral("echo x; rm -rf ~; `id` $HOME \nping 10.0.0.7");
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(QApplication::clipboard()->text(), expected);
    QFile file(QDir(PrivateFolder).filePath(QStringLiteral("SryptUrzadzenieUsera%1.bat").arg(id)));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("echo x; rm -rf ~; `id` $HOME \r\nping 10.0.0.7\r\n"));
    QTest::qWait(200);
    EXPECT_FALSE(QFile::exists(trace)) << "nothing was opened or run";
    EXPECT_TRUE(opened.Urls.isEmpty());
}

// A .bat line: a value cmd would read as more than text (a command after "&",
// a pipe, a redirection, a variable, a quote) is refused with the device named
// and no file is left; a line break in a value is a blank, never a new command.
TEST_F(MacDodajDb, TheDeviceScriptRefusesAValueCmdWouldRun)
{
    // The card is not opened here: the scripts go to a folder of the test's own.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString savedFolder = PrivateFolder;
    PrivateFolder = folder.path();
    const auto restoreFolder = qScopeGuard([&] { PrivateFolder = savedFolder; });
    InsertRow(S(), "Szablony",
              {{"SZ_RODZAJ", "N"}, {"SZ_NAZWA", "Ping"}, {"SZ_TRESC", "echo <#USERNAZWA>\r\nping <#IP>"}});
    const char* const refused[] = {"a & del /q C:\\*",
                                   "a | format C:",
                                   "a > C:\\autoexec.bat",
                                   "a ^& b",
                                   "%PATH%",
                                   "Firma \"ABC\"",
                                   "a!x!",
                                   "a) & (b"};
    for (const char* name : refused) {
        SCOPED_TRACE(name);
        S()->ExecQuery(QStringLiteral("update Userdb set U_NAZWISKO=:p1, U_IMIE='' where U_INDEX=:p2"),
                       {QString::fromUtf8(name), m_user});
        const int id = addMac({{"M_IP", "10.0.0.7"}});
        const QString file =
            QDir(PrivateFolder).filePath(QStringLiteral("SryptUrzadzenieUsera%1.bat").arg(id));
        QFile older(file);
        ASSERT_TRUE(older.open(QIODevice::WriteOnly));
        older.close();
        try {
            WriteDeviceScript(id, QStringLiteral("Ping"));
            ADD_FAILURE() << "written";
        } catch (const EDatabaseError& e) {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("urządzenia ID=%1 ").arg(id))) << e.what();
        }
        EXPECT_FALSE(QFile::exists(file));
    }
    S()->ExecQuery(QStringLiteral("update Userdb set U_NAZWISKO=:p1, U_IMIE='' where U_INDEX=:p2"),
                   {QStringLiteral("Nowak\r\ndel /q *.*"), m_user});
    const int id = addMac({{"M_IP", "10.0.0.8"}});
    EXPECT_EQ(WriteDeviceScript(id, QStringLiteral("Ping")).Text,
              QStringLiteral("echo Nowak  del /q *.* \r\nping 10.0.0.8"));
}

// ---------------------------------------------------------------- the subscriber card, as main wires it

TEST_F(MacDodajDb, TheCardAddsEditsAndRestoresThroughTheEditor)
{
    InstallProgramHooks();
    MainWindowHooks().askForCompanyName = nullptr;
    CreateHistoryTriggers();
    const int point = addPoint(QStringLiteral("AP"), 8);
    const int first =
        addMac({{"M_IP", "10.0.0.2"}, {"M_INDEXTYPLACZA", 3}, {"M_INDEXMIEJSCEPODLACZENIA", point}});
    form();
    auto typeAndSave = [](const char* ip) {
        return [ip](TFormMacDodaj* f) {
            RetypeField(f->Edit(col::M_IP), QLatin1String(ip));
            f->BitBtnZapisz->click();
        };
    };
    auto count = [this] { return S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from Mac")); };
    WhileModal<TFormUser>(
        [this] { ShowUserCard(m_user); },
        [&](TFormUser* card) {
            TUserCardUrzadzenia* devices = card->Urzadzenia;
            ASSERT_TRUE(Data->QMac->Locate(QStringLiteral("M_INDEX"), first));
            // "Dodaj" answered "Nie": no row.
            m_answer = mrNo;
            WhileModal<TFormMacDodaj>(
                [devices] { devices->SpeedButtonEx8->click(); },
                [&](TFormMacDodaj* f) {
                    EXPECT_EQ(f->windowTitle(), QStringLiteral("Dodawanie nowego urządzenia"));
                    EXPECT_EQ(f->Combo(col::M_INDEXMIEJSCEPODLACZENIA)->currentData().toInt(), point)
                        << "the current device's point";
                    typeAndSave("10.0.0.3")(f);
                });
            EXPECT_EQ(count(), 1);
            m_answer = mrYes;
            WhileModal<TFormMacDodaj>([devices] { devices->SpeedButtonEx8->click(); },
                                      typeAndSave("10.0.0.3"));
            ASSERT_EQ(count(), 2);
            const int added = Data->QMac->FieldByName(QStringLiteral("M_INDEX"))->AsInteger();
            EXPECT_EQ(column("M_IP", added), QStringLiteral("10.0.0.3"))
                << "the grid stands on the new device";
            EXPECT_EQ(column("M_INDEXTYPLACZA", added), QStringLiteral("3"));
            EXPECT_EQ(column("M_INDEXMIEJSCEPODLACZENIA", added), QString::number(point));

            // "Edytuj" on the new device.
            WhileModal<TFormMacDodaj>([devices] { devices->SpeedButtonEx4->click(); },
                                      [&](TFormMacDodaj* f) {
                                          EXPECT_EQ(f->windowTitle(),
                                                    QStringLiteral("Edycja danych urządzenia użytkownika"));
                                          typeAndSave("10.0.0.4")(f);
                                      });
            EXPECT_EQ(column("M_IP", added), QStringLiteral("10.0.0.4"));

            // Removed, then restored through the editor under its old key.
            S()->ExecQuery(QStringLiteral("delete from Mac where M_INDEX=:p1"), {added});
            card->PageControl1->setCurrentIndex(card->PageControl1->indexOf(card->Pages.HistoriaUrzadzen));
            QApplication::processEvents();
            ASSERT_TRUE(devices->SpeedButtonEx44->isEnabled());
            WhileModal<TFormMacDodaj>([devices] { devices->SpeedButtonEx44->click(); },
                                      [&](TFormMacDodaj* f) {
                                          EXPECT_EQ(f->windowTitle(),
                                                    QStringLiteral("Przywracanie usuniętego urządzenia"));
                                          EXPECT_EQ(f->Edit(col::M_IP)->text(), QStringLiteral("10.0.0.4"));
                                          f->BitBtnZapisz->click();
                                      });
            EXPECT_EQ(column("M_IP", added), QStringLiteral("10.0.0.4")) << "back under its old M_INDEX";
            EXPECT_EQ(column("M_INDEXUSER", added), QString::number(m_user));
            card->reject();
        });
}

// What the operator types or pastes into a bandwidth field is stored as its
// number, or "Zapisz" names the field and keeps the window open.
TEST_F(MacDodajDb, TypedBandwidthIsStoredAsItsNumberOrRefusedNamingTheField)
{
    form();
    for (const TTypedBandwidth& c : kTypedBandwidths) {
        SCOPED_TRACE(c.Typed);
        const int id =
            addMac({{"M_IP", "10.0.0.9"}, {"M_PASMOUPLOADNOCTXT", "1k"}, {"M_PASMOUPLOADNOC", 1024}});
        TMD::ClearRecorded();
        bool stillOpen = false;
        const bool saved = edit(id, [&](TFormMacDodaj* f) {
            QLineEdit* e = f->Edit(col::M_PASMOUPLOADNOCTXT);
            e->setText(QString::fromUtf8(c.Typed)); // pasted: the key filter sees no keys
            f->BitBtnZapisz->click();
            stillOpen = f->isVisible();
            if (stillOpen) {
                EXPECT_EQ(f->focusWidget(), e) << "the field named gets the focus";
                f->BitBtnAnuluj->click();
            }
        });
        if (c.Bits == kBandwidthRefused) {
            EXPECT_TRUE(stillOpen);
            EXPECT_FALSE(saved);
            EXPECT_EQ(messages(),
                      QStringList{QStringLiteral("Nieprawidłowa wartość pasma \"%1\" w opcji \"Pasmo "
                                                 "Upload Noc\". Proszę wpisać liczbę, a po niej k "
                                                 "lub M (np. 512k, 20M).")
                                      .arg(QString::fromUtf8(c.Typed))});
            EXPECT_EQ(column("M_PASMOUPLOADNOC", id), QStringLiteral("1024"));
            EXPECT_EQ(column("M_PASMOUPLOADNOCTXT", id), QStringLiteral("1k"));
            continue;
        }
        EXPECT_TRUE(saved);
        EXPECT_EQ(column("M_PASMOUPLOADNOC", id), QString::number(c.Bits));
        EXPECT_EQ(column("M_PASMOUPLOADNOCTXT", id), QString::fromUtf8(c.Typed));
    }
}

// The port field's validator lets through what it has not finished
// checking ("70000"); the save reads the port or refuses it, the editor
// still open with the text typed and the port stored unchanged.
TEST_F(MacDodajDb, TypedPortIsStoredAsItsNumberOrRefusedNamingTheField)
{
    form();
    const struct
    {
        const char* typed;
        const char* stored; // nullptr: refused
    } cases[] = {{"8080", "8080"}, {" 443 ", "443"}, {"", "0"}, {"70000", nullptr}, {"65536", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const int id = addMac({{"M_IP", "10.0.0.9"}, {"M_PORT", 22}});
        TMD::ClearRecorded();
        bool stillOpen = false;
        QString left;
        const bool saved = edit(id, [&](TFormMacDodaj* f) {
            f->EditPort->setText(QString::fromUtf8(c.typed)); // pasted: the validator sees no keys
            f->BitBtnZapisz->click();
            stillOpen = f->isVisible();
            if (stillOpen) {
                EXPECT_EQ(f->focusWidget(), f->EditPort) << "the field named gets the focus";
                left = f->EditPort->text();
                f->BitBtnAnuluj->click();
            }
        });
        if (!c.stored) {
            EXPECT_TRUE(stillOpen);
            EXPECT_FALSE(saved);
            EXPECT_EQ(left, QString::fromUtf8(c.typed));
            ASSERT_EQ(messages().size(), 1);
            EXPECT_TRUE(messages().front().startsWith(QStringLiteral("Port: ")))
                << messages().front().toStdString();
            EXPECT_EQ(column("M_PORT", id), QStringLiteral("22"));
            continue;
        }
        EXPECT_TRUE(saved);
        EXPECT_EQ(column("M_PORT", id), QString::fromUtf8(c.stored));
    }
}

// Keys typed into the port and the number lists stay in the field as typed:
// no validator drops the comma of "80,5" (port 805), the letter of "8O80"
// (880) or a minus sign (80). The save refuses the text naming the field and
// the row keeps its numbers.
TEST_F(MacDodajDb, KeysTypedIntoNumberFieldsStayAsTypedAndTheSaveRefusesThem)
{
    form();
    const struct
    {
        const TDbColumn* field;
        const char* typed;
        const char* named;
    } cases[] = {
        {&col::M_PORT, "80,5", "Port"},
        {&col::M_PORT, "8O80", "Port"},
        {&col::M_PORT, "\u221280", "Port"},
        {&col::M_PORT, "2O21", "Port"},
        {&col::M_PORTPODLACZENIADOINFRA, "4,5", ""},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field->Text().toStdString() + " " + c.typed);
        const int id = addMac({{"M_IP", QStringLiteral("10.0.2.%1").arg(++n)},
                               {"M_PORT", 81},
                               {"M_NRONU", 7},
                               {"M_PORTPODLACZENIADOINFRA", 3}});
        const QString typed = QString::fromUtf8(c.typed);
        TMD::ClearRecorded();
        bool stillOpen = false;
        QString shownAfter;
        const bool saved = edit(id, [&](TFormMacDodaj* f) {
            QLineEdit* e = c.field == &col::M_PORT ? f->EditPort : f->Combo(*c.field)->lineEdit();
            RetypeField(e, typed);
            EXPECT_EQ(e->text(), typed) << "every key stays in the field";
            f->BitBtnZapisz->click();
            stillOpen = f->isVisible();
            shownAfter = e->text();
            if (stillOpen) f->BitBtnAnuluj->click();
        });
        EXPECT_FALSE(saved);
        EXPECT_TRUE(stillOpen);
        EXPECT_EQ(shownAfter, typed);
        ASSERT_EQ(messages().size(), 1);
        EXPECT_NE(messages().front().indexOf(typed), -1) << messages().front().toStdString();
        if (*c.named) {
            EXPECT_TRUE(messages().front().startsWith(QString::fromUtf8(c.named)));
        }
        EXPECT_EQ(
            S()->GetQueryValueAsString(
                QStringLiteral("select concat_ws('|', M_PORT, M_NRONU, M_PORTPODLACZENIADOINFRA) from Mac "
                               "where M_INDEX=:p1"),
                {id}),
            QStringLiteral("81|7|3"));
    }
}

// The port beside the address, pasted as an operator does (a paste its
// validator refuses leaves the port shown), and a refused fee typed with
// other changes: the port is stored as the number its text says (none
// typed: 0, as before) or refused naming it ("80,5" passes the validator
// and was stored as 0; a sign is refused as in every count Store reads); a refused field writes nothing and
// keeps every text typed.
TEST_F(MacDodajDb, ThePortIsStoredAsItsTextSaysAndARefusedFieldKeepsEveryTypedText)
{
    form();
    const struct
    {
        const char* pasted;
        const char* shown;
        const char* stored;
    } cases[] = {
        {"8080", "8080", "8080"},
        {"+8080", "+8080", nullptr},
        {"8\u00a0080", "8\u00a0080", nullptr},
        {"8 080", "8 080", nullptr},
        {"\u0668\u0660", "\u0668\u0660", nullptr},
        {"\uff18\uff10", "\uff18\uff10", nullptr},
        {"-80", "-80", nullptr},
        {"80,5", "80,5", nullptr},
        {"0080", "0080", "80"},
        {"", "", "0"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pasted);
        const int id = addMac({{"M_IP", QStringLiteral("10.0.1.%1").arg(++n)}, {"M_PORT", 81}});
        const bool saved = edit(id, [&](TFormMacDodaj* f) {
            f->EditPort->selectAll();
            f->EditPort->insert(QString::fromUtf8(c.pasted)); // a paste goes through the validator
            EXPECT_EQ(f->EditPort->text(), QString::fromUtf8(c.shown));
            TMD::ClearRecorded();
            f->BitBtnZapisz->click();
            if (!f->isVisible()) return;
            EXPECT_EQ(f->focusWidget(), f->EditPort);
            EXPECT_EQ(f->EditPort->text(), QString::fromUtf8(c.shown));
            f->BitBtnAnuluj->click();
        });
        EXPECT_EQ(saved, c.stored != nullptr);
        EXPECT_EQ(column("M_PORT", id), QString::fromUtf8(c.stored ? c.stored : "81"));
        if (!c.stored) {
            EXPECT_EQ(messages().value(0),
                      QStringLiteral("Port: „%1” nie jest liczbą całkowitą").arg(c.shown));
        }
    }
    // A fee that does not read, typed with a new address, port and remark.
    const int id = addMac({{"M_IP", "10.0.0.9"}, {"M_PORT", 81}, {"M_OPLATAINSTALACYJNA", 5}});
    TMD::ClearRecorded();
    TMD::ClearRecorded();
    const bool saved = edit(id, [&](TFormMacDodaj* f) {
        RetypeField(f->Edit(col::M_IP), QStringLiteral("10.0.0.10"));
        RetypeField(f->EditPort, QStringLiteral("8291"));
        RetypeField(f->Edit(col::M_UWAGI), QStringLiteral("nowa"));
        RetypeField(f->Edit(col::M_OPLATAINSTALACYJNA), QStringLiteral("1O0,00"));
        f->BitBtnZapisz->click();
        EXPECT_TRUE(f->isVisible());
        EXPECT_EQ(f->focusWidget(), f->Edit(col::M_OPLATAINSTALACYJNA));
        EXPECT_EQ(f->Edit(col::M_IP)->text(), QStringLiteral("10.0.0.10"));
        EXPECT_EQ(f->EditPort->text(), QStringLiteral("8291"));
        EXPECT_EQ(f->Edit(col::M_UWAGI)->text(), QStringLiteral("nowa"));
        EXPECT_EQ(f->Edit(col::M_OPLATAINSTALACYJNA)->text(), QStringLiteral("1O0,00"));
        EXPECT_EQ(S()->GetQueryValueAsString(
                      QStringLiteral("select concat_ws('|', M_IP, M_PORT, M_UWAGI, M_OPLATAINSTALACYJNA) "
                                     "from Mac where M_INDEX=:p1"),
                      {id}),
                  QStringLiteral("10.0.0.9|81||5.00"));
        RetypeField(f->Edit(col::M_OPLATAINSTALACYJNA), QStringLiteral("100,00"));
        f->BitBtnZapisz->click();
    });
    EXPECT_TRUE(saved);
    EXPECT_EQ(messages().value(0), QStringLiteral("Opłata instalacyjna: '1O0,00' nie jest poprawną kwotą: "
                                                  "„O” nie jest cyfrą"));
    EXPECT_EQ(
        S()->GetQueryValueAsString(
            QStringLiteral("select concat_ws('|', M_IP, M_PORT, M_UWAGI, M_OPLATAINSTALACYJNA) from Mac "
                           "where M_INDEX=:p1"),
            {id}),
        QStringLiteral("10.0.0.10|8291|nowa|100.00"));
}
