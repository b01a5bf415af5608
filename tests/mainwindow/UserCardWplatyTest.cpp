// The subscriber card's money tabs and devices: the template arithmetic, the
// bank-line posting under the import's lock, unposting, the device sort and
// restoring removed devices.
#include "mainwindow/forms/UserCardWplaty.h"
#include "core/DataModule.h"
#include "core/DbIni.h"
#include "core/Funkcje.h"
#include "core/MessageBox.h"
#include "core/Operatorzy.h"
#include "core/Query.h"
#include "core/RunLocks.h"
#include "core/SchemaUpgrade.h"
#include "core/Session.h"
#include "core/forms/SpeedButtonEx.h"
#include "mainwindow/UserRules.h"
#include "mainwindow/forms/MainWindowHooks.h"
#include "mainwindow/forms/User.h"
#include "mainwindow/forms/UserCardUrzadzenia.h"
#include "mainwindow/forms/UserZakladki.h"
#include "network/forms/MacDodaj.h"
#include "output/ReportForm.h"
#include "payments/KsiegowaniePm.h"
#include "payments/forms/ImportPlatnosciMasowych.h"
#include "platform/forms/PdfPrinter.h"
#include "tests/support/ModalWindow.h"
#include "tests/support/RowInsert.h"
#include "tests/support/SmtpTestServer.h"
#include "tests/support/TestDb.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTest>

namespace {

// Parses the text into an Amount4; the result of tryParse is dropped, so text that does not parse
// gives a default Amount4.
Amount4 A(const char* text)
{
    Amount4 a;
    Amount4::tryParse(QString::fromLatin1(text), a);
    return a;
}

} // namespace

// Checks the sort helpers without a window: clicks on one title step from ascending to descending
// to no order, and an IP title sorts by its four octet fields.
TEST(UserCardDeviceSort, ClicksCycleTheOrderAndTheIpSortsByOctets)
{
    // The five sort slots start empty; order and column are updated by each click that is
    // accepted.
    std::array<QString, 5> fields{};
    int order = 0, column = 0;
    const auto click = [&](const char* field, int col) {
        EXPECT_TRUE(CardDeviceSortClick(QString::fromLatin1(field), col, fields, order, column));
        // Each accepted click returns the query text built from the slots as they now stand.
        return CardDeviceSql(fields, order);
    };
    EXPECT_TRUE(
        click("M_IP", 0).contains(QStringLiteral(" order by M_IP1 ASC, M_IP2 ASC, M_IP3 ASC, M_IP4 ASC")));
    EXPECT_TRUE(click("M_IP", 0).contains(
        QStringLiteral(" order by M_IP1 DESC, M_IP2 DESC, M_IP3 DESC, M_IP4 DESC")));
    // The third click on the IP title drops the order entirely, and a fourth starts again at
    // ascending.
    EXPECT_FALSE(click("M_IP", 0).contains(QStringLiteral("order by")));
    EXPECT_TRUE(click("M_IP", 0).contains(QStringLiteral("M_IP1 ASC")));
    // Another title after the IP: its field first, the other octets stay behind it.
    EXPECT_TRUE(
        click("M_MAC", 1).contains(QStringLiteral(" order by M_MAC ASC, M_IP2 ASC, M_IP3 ASC, M_IP4 ASC")));
    // The M_MAC click takes the first slot and moves the current column to 1, while M_IP2 to M_IP4
    // stay behind it, as the SQL above shows.
    EXPECT_EQ(column, 1);
    // M_UWAGI is refused with false and leaves order and column as they were.
    EXPECT_FALSE(CardDeviceSortClick(QStringLiteral("M_UWAGI"), 9, fields, order, column));
    EXPECT_EQ(column, 1) << "an unsortable column changes nothing";
}

// Fixture for the money and device tabs: an upgraded schema, operator 7 at level 1, one subscriber
// numbered 501 with a zero balance, and a card that is built but not shown until showCard.
class UserCardWplatyTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        LoadUpgradedSchema();
        ASSERT_FALSE(HasFatalFailure());
        m_data = std::make_unique<TData>();
        Data = m_data.get();
        OperatorId = 7;
        OperatorRightsLevel = 1;
        // The device sort state is global, so it is reset here, or one test's clicks would order
        // the next test's grid.
        CardDeviceSortFields = {};
        CardDeviceSortOrder = 0;
        // Every dialog is answered with m_answer, read at the moment the dialog shows, and
        // recorded for messages().
        TMD::SetTestHook([this](const TMD::Shown&) { return m_answer; });
        TMD::ClearRecorded();
        m_user =
            InsertRow(S(), "Userdb",
                      {{"U_NRKLIENTA", 501}, {"U_NAZWISKO", "Zielińska"}, {"U_IMIE", "Ola"}, {"U_SALDO", 0}});
        Data->QUserdb->SetSQL(QStringLiteral("select * from vUserdb order by U_INDEX"));
        Data->QUserdb->Open();
        // Built after Data is set and QUserdb opened; showCard sets UserIndex before show().
        m_card = std::make_unique<TFormUser>();
    }
    void TearDown() override
    {
        // Torn down in reverse order: card, module, then the globals and the dialog hook this
        // fixture set.
        m_card.reset();
        m_data.reset();
        Data = nullptr;
        OperatorId = 0;
        OperatorRightsLevel = 1;
        TMD::ClearTestHook();
        TMD::ClearRecorded();
        DbTest::TearDown();
    }
    // Takes the tab index; the tests here use 0, 1, 3 and 6 for the pages they drive.
    void showCard(int tab)
    {
        m_card->UserIndex = m_user;
        m_card->show();
        m_card->PageControl1->setCurrentIndex(tab);
        QApplication::processEvents();
    }
    // The texts of all recorded dialogs, oldest first, so last() is the newest.
    QStringList messages() const
    {
        QStringList out;
        for (const TMD::Shown& s : TMD::Recorded())
            out << s.text;
        return out;
    }
    // Inserts one bank line for the subscriber, imported today, with a posting date of
    // "0000-00-00", which posted() reports while the line is unposted; an invalid QDate gives an
    // empty bank date.
    int addPm(const char* amount, const QDate& bank)
    {
        return InsertRow(S(), "PlatnosciMasowe",
                         {{"PM_INDEXUSER", m_user},
                          {"PM_KWOTA", A(amount)},
                          {"PM_DATABANK", bank.toString(Qt::ISODate)},
                          {"PM_DATAIMPORTU", QDate::currentDate().toString(Qt::ISODate)},
                          {"PM_DATAKSIEGOWANIA", QStringLiteral("0000-00-00")}});
    }
    QString posted(int pm)
    {
        // The date is cast to text so "0000-00-00" comes back as written, and a null date gives an
        // empty string.
        return S()->GetQueryValueAsString(
            QStringLiteral("select ifnull(cast(PM_DATAKSIEGOWANIA as char), '') from PlatnosciMasowe where "
                           "PM_INDEX=:p1"),
            {pm});
    }

    // Mail through the server, the PDF printer into a test output folder and
    // the subscriber's address; the PDF File there, removed first.
    QString mailReady(const TSmtpTestServer& server, const char* folder, const char* file)
    {
        server.WriteMailSettings();
        const QString outDir = TestOutputDir(QStringLiteral("mainwindow/") + QLatin1String(folder));
        QDir().mkpath(outDir);
        ExportFolder = outDir + QLatin1Char('/');
        const QString pdf = ExportFolder + QLatin1String(file);
        // Removed first, so a file found there later was written by this test.
        QFile::remove(pdf);
        // The program's own PDF printer writes into ExportFolder, which was just pointed at the
        // test folder.
        WriteIniString(OperatorId, QStringLiteral("DrukarkaPDF"), ProgramPdfPrinterName);
        S()->ExecQuery(QStringLiteral("update Userdb set U_EMAIL=:p1 where U_INDEX=:p2"),
                       {QStringLiteral("ola.zielinska@orlix.test"), m_user});
        return pdf;
    }

    std::unique_ptr<TData> m_data;
    std::unique_ptr<TFormUser> m_card;
    int m_user = 0;
    // mrYes unless a test changes it; the hook reads it on each dialog.
    int m_answer = mrYes;
};

TEST_F(UserCardWplatyTest, TemplateItemIsStoredWithTheValuesOfItsGrossPrice)
{
    InsertRow(S(), "UserFvPozycje",
              {{"UFV_INDEXUSER", m_user},
               {"UFV_NAZWAUSLUGI", "Internet 300"},
               {"UFV_CENABRUTTO", A("123.00")},
               {"UFV_ILOSC", 1},
               {"UFV_RABAT", 10},
               {"UFV_STAWKAVAT_TXT", "23%"}});
    showCard(1);
    m_card->Wplaty->RecalcTemplateItem();
    // Worked example: gross price 123.00, quantity 1, discount 10, rate "23%". The rate becomes
    // 1.23, net price 123.00/1.23 = 100.00, discount 10% of 123.00 = 12.30, gross value 123.00 −
    // 12.30 = 110.70, net value 110.70/1.23 = 90.00 and VAT 110.70 − 90.00 = 20.70.
    EXPECT_EQ(S()->GetQueryValueAsString(
                  QStringLiteral("select concat_ws('|', UFV_STAWKAVAT, UFV_CENANETTO, UFV_WARTOSCBRUTTO, "
                                 "UFV_WARTOSCNETTO, UFV_KWOTAVAT, UFV_RABATKWOTA) from UserFvPozycje where "
                                 "UFV_INDEXUSER=:p1"),
                  {m_user}),
              QStringLiteral("1.23|100.00|110.70|90.00|20.70|12.30"));
    // No dialog may show; the join puts any that did into the failure text.
    EXPECT_TRUE(messages().isEmpty()) << messages().join(QLatin1Char('|')).toStdString();
}

TEST_F(UserCardWplatyTest, PostingAllWaitsForTheBankLockThenPostsOldestFirst)
{
    // The later bank date is inserted first, so the posting order checked below follows the bank
    // date and not the insert order.
    const int late = addPm("40.00", QDate(2026, 3, 9));
    const int early = addPm("60.00", QDate(2026, 3, 2));
    showCard(3);
    {
        // Another workstation posting statements holds the lock: nothing is posted here.
        SecondConnection other(DatabaseName());
        // GET_LOCK with timeout 0 returns 1 at once when the second connection takes the lock
        // named by PmAutomatLockName.
        ASSERT_EQ(other.session->GetQueryValueAsInteger(QStringLiteral("select GET_LOCK(:p1, 0)"),
                                                        {PmAutomatLockName()}),
                  1);
        // With the lock held elsewhere the button only reports the block, and both lines stay at
        // "0000-00-00".
        QTest::mouseClick(m_card->Wplaty->SpeedButtonEx42, Qt::LeftButton);
        EXPECT_EQ(messages().last(),
                  QStringLiteral("Obecnie możliwość rozliczania PM jest zablokowana przez inne stanowisko."));
        EXPECT_EQ(posted(early), QStringLiteral("0000-00-00"));
        EXPECT_EQ(posted(late), QStringLiteral("0000-00-00"));
        // The lock is released before the second connection closes, so the next click can take it.
        other.session->ExecQuery(QStringLiteral("DO RELEASE_LOCK(:p1)"), {PmAutomatLockName()});
    }
    TMD::ClearRecorded();
    QTest::mouseClick(m_card->Wplaty->SpeedButtonEx42, Qt::LeftButton);
    // The first dialog is the confirmation, answered Yes by the fixture hook; both lines then
    // carry today's posting date.
    EXPECT_EQ(messages().value(0),
              QStringLiteral("Czy chcesz zaksięgować wszystkie pozycje płatności masowych użytkownika?"));
    EXPECT_EQ(posted(early), QDate::currentDate().toString(Qt::ISODate));
    EXPECT_EQ(posted(late), QDate::currentDate().toString(Qt::ISODate));
    // The payment made for the 2 March line has the smaller id, so it was created before the one
    // for 9 March.
    EXPECT_LT(S()->GetQueryValueAsInteger(QStringLiteral("select PM_INDEXOPLATA from PlatnosciMasowe where "
                                                         "PM_INDEX=:p1"),
                                          {early}),
              S()->GetQueryValueAsInteger(QStringLiteral("select PM_INDEXOPLATA from PlatnosciMasowe where "
                                                         "PM_INDEX=:p1"),
                                          {late}))
        << "the older bank date is posted first";
    // IS_FREE_LOCK gives 1, so posting released the lock when it finished.
    EXPECT_EQ(S()->GetQueryValueAsInteger(QStringLiteral("select IS_FREE_LOCK(:p1)"), {PmAutomatLockName()}),
              1);

    // "Odksięguj" on the current (newest) row takes its payment back.
    const int payment = S()->GetQueryValueAsInteger(
        QStringLiteral("select PM_INDEXOPLATA from PlatnosciMasowe where PM_INDEX=:p1"), {late});
    // Unposting runs at level 2, and Locate makes the 9 March line current before the click.
    OperatorRightsLevel = 2;
    Data->QPm->Locate(QStringLiteral("PM_INDEX"), late);
    QTest::mouseClick(m_card->Wplaty->SpeedButtonEx43, Qt::LeftButton);
    EXPECT_EQ(posted(late), QStringLiteral("0000-00-00"));
    // The unposted line's payment is deleted, while the earlier line stays posted.
    EXPECT_TRUE(S()->IsQueryEmpty(QStringLiteral("select 1 from Oplaty where O_INDEX=:p1"), {payment}));
    EXPECT_EQ(posted(early), QDate::currentDate().toString(Qt::ISODate));
}

// "Zaksieguj" and "Zaksięguj wszytkie" say which lines they left and why, as
// the import window does; the lines they could post are posted.
TEST_F(UserCardWplatyTest, PostingTellsWhichLinesItLeftAndWhy)
{
    const int good = addPm("40.00", QDate(2026, 3, 9));
    // QDate() gives an empty bank date, which posting refuses with the reason held in why.
    const int undated = addPm("60.00", QDate());
    const QString why =
        QStringLiteral("Pozycja płatności masowych ID=%1 nie ma poprawnej daty operacji w banku.")
            .arg(undated);
    showCard(3);
    // The undated line is made current, so the single-line post tries only that one: 0 posted, 1
    // left.
    ASSERT_TRUE(Data->QPm->Locate(QStringLiteral("PM_INDEX"), undated));
    QTest::mouseClick(m_card->Wplaty->SpeedButtonEx38, Qt::LeftButton);
    EXPECT_EQ(messages().value(messages().size() - 1),
              QStringLiteral("Zaksięgowano pozycji: 0. Nie zaksięgowano pozycji: 1.\r\n") + why);
    TMD::ClearRecorded();
    // Posting all takes both lines: the dated one is posted and the undated one is reported again
    // with the same reason.
    QTest::mouseClick(m_card->Wplaty->SpeedButtonEx42, Qt::LeftButton);
    EXPECT_EQ(messages().value(messages().size() - 1),
              QStringLiteral("Zaksięgowano pozycji: 1. Nie zaksięgowano pozycji: 1.\r\n") + why);
    EXPECT_EQ(posted(good), QDate::currentDate().toString(Qt::ISODate));
    EXPECT_EQ(posted(undated), QStringLiteral("0000-00-00"));
}

TEST_F(UserCardWplatyTest, DeviceTitleClicksSortTheGridAndMarkTheTitle)
{
    InsertRow(S(), "Mac", {{"M_INDEXUSER", m_user}, {"M_IP", "10.0.0.20"}, {"M_IP4", 20}, {"M_MAC", "AA"}});
    InsertRow(S(), "Mac", {{"M_INDEXUSER", m_user}, {"M_IP", "10.0.0.3"}, {"M_IP4", 3}, {"M_MAC", "BB"}});
    showCard(0);
    // Walks the device query from its first row and collects M_IP in the query's current order.
    const auto ips = [] {
        QStringList out;
        for (Data->QMac->First(); !Data->QMac->Eof(); Data->QMac->Next())
            out << Data->QMac->FieldByName(QStringLiteral("M_IP"))->AsString();
        return out;
    };
    QHeaderView* header = m_card->DBGrid1->horizontalHeader();
    // Clicks 5 pixels into the first title, halfway down the header.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(0) + 5, header->height() / 2));
    EXPECT_EQ(ips(), (QStringList{QStringLiteral("10.0.0.3"), QStringLiteral("10.0.0.20")}))
        << "numerically by octets, not as text";
    // The title carries "+" while ascending, "-" while descending and nothing when unsorted.
    EXPECT_EQ(m_card->DBGrid1->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("IP+"));
    // SortByColumn(0) takes the same step as a title click, to descending and then to no order.
    m_card->Urzadzenia->SortByColumn(0);
    EXPECT_EQ(ips(), (QStringList{QStringLiteral("10.0.0.20"), QStringLiteral("10.0.0.3")}));
    EXPECT_EQ(m_card->DBGrid1->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("IP-"));
    m_card->Urzadzenia->SortByColumn(0);
    EXPECT_FALSE(Data->QMac->SQLText().contains(QStringLiteral("order by")));
    EXPECT_EQ(m_card->DBGrid1->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("IP"));
}

TEST_F(UserCardWplatyTest, RemovedDeviceComesBackUnderItsKeyUnlessTheKeyIsTaken)
{
    // The history triggers exist before the insert and delete, so the removal is recorded; the
    // card then lists the removed device and enables SpeedButtonEx44.
    CreateHistoryTriggers();
    const int device = InsertRow(S(), "Mac",
                                 {{"M_INDEXUSER", m_user},
                                  {"M_IP", "10.1.2.3"},
                                  {"M_MAC", "00:1A:2B:3C:4D:5E"},
                                  {"M_LOGIN", "ola"},
                                  {"M_INDEXTYPLACZA", 4}});
    S()->ExecQuery(QStringLiteral("delete from Mac where M_INDEX=:p1"), {device});
    showCard(6);
    ASSERT_TRUE(m_card->Urzadzenia->SpeedButtonEx44->isEnabled()) << "the removed device is listed";
    // Through the device editor, as main wires the restore.
    const auto hook = MainWindowHooks().editDeviceRow;
    const auto restoreHook = qScopeGuard([hook] { MainWindowHooks().editDeviceRow = hook; });
    MainWindowHooks().editDeviceRow = EditMacDeviceRow;
    // WhileModal clicks restore, then checks the editor's title and saves; the save asks the
    // confirmation checked next, answered Yes.
    WhileModal<TFormMacDodaj>(
        [this] { QTest::mouseClick(m_card->Urzadzenia->SpeedButtonEx44, Qt::LeftButton); },
        [](TFormMacDodaj* f) {
            EXPECT_EQ(f->windowTitle(), QStringLiteral("Przywracanie usuniętego urządzenia"));
            f->BitBtnZapisz->click();
        });
    EXPECT_EQ(messages().value(0),
              QStringLiteral("Dane zostaną zapisane w bazie. Czy potwierdzasz zapisanie nowego urządzenia?"));
    EXPECT_EQ(
        S()->GetQueryValueAsString(QStringLiteral("select concat_ws('|', M_INDEXUSER, M_IP, M_IP1, M_IP4, "
                                                  "M_MAC, M_LOGIN, M_INDEXTYPLACZA) from Mac where "
                                                  "M_INDEX=:p1"),
                                   {device}),
        QStringLiteral("%1|10.1.2.3|10|3|00:1a:2b:3c:4d:5e|ola|4").arg(m_user));

    TMD::ClearRecorded();
    // Restoring again finds the key taken, so only the refusal shows and the table keeps its one
    // row.
    QTest::mouseClick(m_card->Urzadzenia->SpeedButtonEx44, Qt::LeftButton);
    EXPECT_EQ(messages(), QStringList{QStringLiteral("Urządzenie istnieje w bazie. Nie można przywrócić.")});
    EXPECT_EQ(S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from Mac")), 1);
}

TEST_F(UserCardWplatyTest, DeletingABankLineNeedsLevelTwo)
{
    const int pm = addPm("25.00", QDate(2026, 3, 2));
    showCard(3);
    // Level 3 is refused with the level-2 message and the line stays; at level 2 the confirmation
    // shows and, answered Yes, the line is deleted.
    OperatorRightsLevel = 3;
    QTest::mouseClick(m_card->Wplaty->SpeedButtonEx39, Qt::LeftButton);
    EXPECT_EQ(messages(), QStringList{RightDeniedMessage(2)});
    EXPECT_FALSE(S()->IsQueryEmpty(QStringLiteral("select 1 from PlatnosciMasowe where PM_INDEX=:p1"), {pm}));

    OperatorRightsLevel = 2;
    TMD::ClearRecorded();
    QTest::mouseClick(m_card->Wplaty->SpeedButtonEx39, Qt::LeftButton);
    EXPECT_EQ(messages(), QStringList{QStringLiteral("Czy usunąć wybrną pozycję?")});
    EXPECT_TRUE(S()->IsQueryEmpty(QStringLiteral("select 1 from PlatnosciMasowe where PM_INDEX=:p1"), {pm}));
}

TEST_F(UserCardWplatyTest, ReceiptMailCarriesTheKpPdfToTheSubscriber)
{
    TSmtpTestServer server;
    ASSERT_TRUE(server.Started()) << server.StartError().toStdString();
    // The expected file name is the receipt number "5/3/2026" with its slashes turned into
    // underscores.
    const QString pdf = mailReady(server, "UserCardWplatyKpEmail", "KP_5_3_2026.pdf");
    InsertRow(S(), "Oplaty",
              {{"O_INDEXUSER", m_user},
               {"O_NUMER", 5},
               {"O_NUMERTXT", "5/3/2026"},
               {"O_KWOTA", A("150.00")},
               {"O_KWOTADOROZLICZENIA", A("150.00")},
               {"O_DATAWPLATY", "2026-03-05"},
               {"O_DATADODANIA", "2026-03-05"},
               {"O_FORMAPLATNOSCI", "gotówka"},
               {"O_PODMIOT", 1},
               {"O_OPERATORID", OperatorId}});
    showCard(1);

    // Prints the receipt to the PDF printer and mails it to U_EMAIL.
    QTest::mouseClick(m_card->Wplaty->SpeedButtonEx23, Qt::LeftButton);

    EXPECT_EQ(messages(), QStringList{QStringLiteral("Wiadomość została wysłana")});
    const QList<QJsonObject> mails = server.Messages();
    ASSERT_EQ(mails.size(), 1);
    const QJsonObject& m = mails[0];
    EXPECT_EQ(m[QStringLiteral("rcpt_tos")].toArray(),
              QJsonArray{QStringLiteral("ola.zielinska@orlix.test")});
    // The subject gets the settings' prefix, as every subject without a leading "!".
    EXPECT_EQ(m[QStringLiteral("subject")].toString(), QStringLiteral("[Admin] KP 5/3/2026"));
    // Two parts are expected, the body and then the PDF attachment, which is decoded from base64
    // and compared byte for byte with the printed file.
    const QJsonArray parts = m[QStringLiteral("parts")].toArray();
    ASSERT_EQ(parts.size(), 2);
    const QJsonObject file = parts[1].toObject();
    EXPECT_EQ(file[QStringLiteral("filename")].toString(), QStringLiteral("KP_5_3_2026.pdf"));
    EXPECT_EQ(file[QStringLiteral("content_type")].toString(), QStringLiteral("application/pdf"));
    const QByteArray sent = QByteArray::fromBase64(file[QStringLiteral("data_b64")].toString().toLatin1());
    EXPECT_TRUE(sent.startsWith("%PDF-")) << sent.left(20).toStdString();
    QFile printed(pdf);
    ASSERT_TRUE(printed.open(QIODevice::ReadOnly));
    EXPECT_EQ(sent, printed.readAll()) << "the receipt printed for this payment is the one mailed";
}

// The payment list's three items in the mode of the button that opened the
// menu: PDF straight to the PDF printer, e-mail with the list attached.
TEST_F(UserCardWplatyTest, PaymentListMenuPrintsOrMailsTheListOfTheChosenYears)
{
    TSmtpTestServer server;
    ASSERT_TRUE(server.Started()) << server.StartError().toStdString();
    // "OPLATY_501" takes the subscriber number 501 inserted by the fixture.
    const QString pdf = mailReady(server, "UserCardWplatyLista", "OPLATY_501.pdf");
    InsertRow(S(), "Oplaty",
              {{"O_INDEXUSER", m_user},
               {"O_NUMERTXT", "5/3/2026"},
               {"O_KWOTA", A("150.00")},
               {"O_KWOTADOROZLICZENIA", A("150.00")},
               {"O_DATAWPLATY", "2026-03-05"},
               {"O_FORMAPLATNOSCI", "gotówka"}});
    showCard(1);
    QMenu* menu = m_card->Wplaty->PopupMenuListaWplat;

    // SpeedButtonEx32 sets the menu to PDF mode, and its first item writes the list.
    QTest::mouseClick(m_card->Wplaty->SpeedButtonEx32, Qt::LeftButton);
    menu->actions().value(0)->trigger();
    // The menu is hidden after the trigger so it is not left open for the next click.
    menu->hide();
    EXPECT_TRUE(QFile::exists(pdf));
    // The list to PDF says where its file went.
    EXPECT_EQ(messages(), QStringList{PdfWrittenText(pdf)});
    TMD::ClearRecorded();

    // SpeedButtonEx36 sets the same menu to e-mail mode, and its third item mails the list.
    QTest::mouseClick(m_card->Wplaty->SpeedButtonEx36, Qt::LeftButton);
    menu->actions().value(2)->trigger();
    menu->hide();
    EXPECT_EQ(messages(), QStringList{QStringLiteral("Wiadomość została wysłana")});
    const QList<QJsonObject> mails = server.Messages();
    ASSERT_EQ(mails.size(), 1);
    EXPECT_EQ(mails[0][QStringLiteral("subject")].toString(), QStringLiteral("[Admin] OPLATY 501"));
    const QJsonArray parts = mails[0][QStringLiteral("parts")].toArray();
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts[1].toObject()[QStringLiteral("filename")].toString(), QStringLiteral("OPLATY_501.pdf"));
}

TEST_F(UserCardWplatyTest, APostedBankLineIsDeletedOnlyOnceUnpostedAndTheUnpostIsLogged)
{
    const int pm = addPm("25.00", QDate(2026, 3, 2));
    showCard(3);
    OperatorRightsLevel = 2;
    // Posting at level 2 gives the line a payment, checked as a positive PM_INDEXOPLATA.
    QTest::mouseClick(m_card->Wplaty->SpeedButtonEx38, Qt::LeftButton);
    const int payment = S()->GetQueryValueAsInteger(
        QStringLiteral("select PM_INDEXOPLATA from PlatnosciMasowe where PM_INDEX=:p1"), {pm});
    ASSERT_GT(payment, 0);

    // Yes to deleting, No to unposting: the line and its payment both stay.
    TMD::ClearRecorded();
    // Yes only to prompts starting with "Czy usunąć" and No to any other, so the unposting
    // question is refused.
    TMD::SetTestHook(
        [](const TMD::Shown& s) { return s.text.startsWith(QStringLiteral("Czy usunąć")) ? mrYes : mrNo; });
    QTest::mouseClick(m_card->Wplaty->SpeedButtonEx39, Qt::LeftButton);
    // Refusing the unposting stops the delete with this message, and the line and its payment both
    // stay.
    EXPECT_EQ(messages().last(),
              QStringLiteral("Dla pozycji już zaksięgowanej ta operacja jest niemożliwa do wykonania"));
    EXPECT_FALSE(S()->IsQueryEmpty(QStringLiteral("select 1 from PlatnosciMasowe where PM_INDEX=:p1"), {pm}));
    EXPECT_FALSE(S()->IsQueryEmpty(QStringLiteral("select 1 from Oplaty where O_INDEX=:p1"), {payment}));

    // Yes to both: unposted, logged once with the customer and the amount, deleted.
    TMD::SetTestHook([](const TMD::Shown&) { return mrYes; });
    // With every answer Yes the line is unposted, its payment removed, and then the line deleted.
    QTest::mouseClick(m_card->Wplaty->SpeedButtonEx39, Qt::LeftButton);
    EXPECT_TRUE(S()->IsQueryEmpty(QStringLiteral("select 1 from PlatnosciMasowe where PM_INDEX=:p1"), {pm}));
    EXPECT_TRUE(S()->IsQueryEmpty(QStringLiteral("select 1 from Oplaty where O_INDEX=:p1"), {payment}));
    // A log row is the login, the text and the workstation's address.
    const QStringList log = S()->GetQueryValuesAsList(
        QStringLiteral("select LOG_OPIS from Log where LOG_OPIS like '%Odksięgowanie%' or LOG_OPIS like "
                       "'%Usunięcie%' order by LOG_INDEX"),
        {}, false, true);
    // Exactly two log rows match, the unposting first by LOG_INDEX, each with subscriber 501 and
    // the amount 25.00.
    ASSERT_EQ(log.size(), 2) << log.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(log.at(0).contains(QStringLiteral("Odksięgowanie wpłaty ID:%1 dla pozycji płatności masowych "
                                                  "ID:%2 dla użytkownika nr 501 na kwotę 25.00")
                                       .arg(payment)
                                       .arg(pm)))
        << log.at(0).toStdString();
    EXPECT_TRUE(log.at(1).contains(
        QStringLiteral("Usunięcie pozycji płatności masowych ID=%1 dla użytkownika nr 501 na kwotę 25.00")
            .arg(pm)))
        << log.at(1).toStdString();
}

TEST_F(UserCardWplatyTest, TheStripUnderTheBankLinesShowsThePayerAndTheWholeTitle)
{
    // Only the first line gets a payer and a title; the title is long and holds "<b>" tags.
    const int first = addPm("25.00", QDate(2026, 3, 2));
    const int second = addPm("40.00", QDate(2026, 3, 9));
    const QString title = QStringLiteral("Abonament za marzec 2026 klient 501 oraz zaległość za luty 2026, "
                                         "faktura <b>FV/12/2026</b> i FV/31/2026");
    S()->ExecQuery(QStringLiteral("update PlatnosciMasowe set PM_ADRESWPLACAJACEGO=:p1, PM_TYTUL=:p2 where "
                                  "PM_INDEX=:p3"),
                   {QStringLiteral("Ola Zielińska, ul. Polna 5, 00-950 Warszawa"), title, first});
    showCard(3);
    Data->QPm->Locate(QStringLiteral("PM_INDEX"), first);
    EXPECT_EQ(m_card->Pages.PmAdres->text(), QStringLiteral("Ola Zielińska, ul. Polna 5, 00-950 Warszawa"));
    EXPECT_EQ(m_card->Pages.PmTytul->text(), title);
    // Plain text, so the tags show as written.
    EXPECT_EQ(m_card->Pages.PmTytul->textFormat(), Qt::PlainText) << "the payer's text is never markup";
    EXPECT_EQ(m_card->Pages.PmAdres->textFormat(), Qt::PlainText);
    Data->QPm->Locate(QStringLiteral("PM_INDEX"), second);
    // Moving to the second line, which has no title, empties the strip.
    EXPECT_EQ(m_card->Pages.PmTytul->text(), QString());
}

// An old database's template line whose rate the program does not know ("",
// "22%") is left with its amounts when the card recalculates the line it
// lands on: deleting the line beside it finishes and nothing is totalled
// with a rate the line does not have.
TEST_F(UserCardWplatyTest, ALineOfAnUnknownRateIsLeftAsItIsWhenTheCardRecalculates)
{
    // The same steps run for both rates, each under its own trace.
    for (const char* rate : {"", "22%"}) {
        SCOPED_TRACE(rate);
        // Clears the lines left by the previous pass, so each pass starts with the same two.
        S()->ExecQuery(QStringLiteral("delete from UserFvPozycje"));
        const int stale = InsertRow(S(), "UserFvPozycje",
                                    {{"UFV_INDEXUSER", m_user},
                                     {"UFV_NAZWAUSLUGI", "Internet 10"},
                                     {"UFV_CENABRUTTO", A("50.00")},
                                     {"UFV_ILOSC", 1},
                                     {"UFV_STAWKAVAT", A("1.22")},
                                     {"UFV_WARTOSCBRUTTO", A("50.00")},
                                     {"UFV_STAWKAVAT_TXT", rate}});
        const int good = InsertRow(S(), "UserFvPozycje",
                                   {{"UFV_INDEXUSER", m_user},
                                    {"UFV_NAZWAUSLUGI", "Internet 300"},
                                    {"UFV_CENABRUTTO", A("123.00")},
                                    {"UFV_ILOSC", 1},
                                    {"UFV_STAWKAVAT_TXT", "23%"}});
        showCard(1);
        const char* amounts = "select concat_ws('|', UFV_STAWKAVAT, UFV_CENANETTO, UFV_WARTOSCBRUTTO) from "
                              "UserFvPozycje where UFV_INDEX=:p1";
        // The stale line's amounts are read before the delete, to be compared afterwards.
        const QString before = S()->GetQueryValueAsString(QString::fromLatin1(amounts), {stale});
        // The good line is made current, so the delete removes it and the card recalculates the
        // line it lands on.
        ASSERT_TRUE(Data->QUserFvPozycje->Locate(QStringLiteral("UFV_INDEX"), TArgs{good}));
        EXPECT_NO_THROW(m_card->Wplaty->DeleteTemplateItem());
        EXPECT_EQ(S()->GetQueryValueAsInteger(
                      QStringLiteral("select count(*) from UserFvPozycje where UFV_INDEX=:p1"), {good}),
                  0);
        EXPECT_EQ(S()->GetQueryValueAsString(QString::fromLatin1(amounts), {stale}), before);
        // Hidden so the next pass's showCard shows the card again.
        m_card->hide();
    }
}
