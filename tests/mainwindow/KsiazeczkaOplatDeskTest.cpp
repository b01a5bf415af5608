// Booklets, transfer forms, template items, balance files and the NIP check
// reached as the operator reaches them: the main window's menus and the
// subscriber card, with the hooks the program installs.
#include "billing/forms/KsiazeczkaOplat.h"
#include "billing/forms/OplataDowolnaKwota.h"
#include "core/DataModule.h"
#include "core/MessageBox.h"
#include "core/Operatorzy.h"
#include "core/Query.h"
#include "core/Session.h"
#include "core/forms/SpeedButtonEx.h"
#include "mainwindow/forms/Glowny.h"
#include "mainwindow/forms/User.h"
#include "mainwindow/forms/UserCardWplaty.h"
#include "printouts/DrukKsiazeczkaOplat.h"
#include "printouts/forms/PodgladRaportu.h"
#include "tests/support/MainWindowDesk.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

// Confirmation questions are answered Yes and all other messages OK. Two subscribers with client
// numbers 101 and 102 are added.
class KsiazeczkaOplatDesk : public MainWindowDesk
{
protected:
    void SetUp() override
    {
        MainWindowDesk::SetUp();
        TMD::SetTestHook(
            [](const TMD::Shown& s) { return s.kind == mtConfirmation ? int(mrYes) : int(mrOk); });
        addUser(1, 101, QStringLiteral("Kowalski"));
        addUser(2, 102, QStringLiteral("Nowak"));
    }
    void TearDown() override
    {
        // The file chooser replaced by the import test is restored, so later tests cannot pick
        // that file.
        TFormGlowny::ChooseOpenFile = nullptr;
        // Closes report previews left open by the print commands.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<TFormPodgladRaportu*>(w)) w->close();
        delete FormUser;
        MainWindowDesk::TearDown();
    }
    void useExportFolder()
    {
        // The export folder lies under the test's own directory, so written files vanish with it.
        ExportFolder = m_dir.path() + QStringLiteral("/eksport/");
        QDir().mkpath(ExportFolder);
    }
    QStringList messages() const
    {
        // Texts of the recorded messages, in the order they were shown.
        QStringList out;
        for (const TMD::Shown& s : TMD::Recorded())
            out << s.text;
        return out;
    }
    // Runs Check on the modal window the action opens, then closes it.
    template <class Window, class Check> bool OnModal(const std::function<void()>& action, Check check)
    {
        // The timer fires once the action's modal loop runs. If the active modal window is not of
        // type Window, seen stays false and nothing is closed.
        bool seen = false;
        QTimer::singleShot(0, [&] {
            if (auto* w = qobject_cast<Window*>(QApplication::activeModalWidget())) {
                seen = true;
                check(*w);
                // Check may already have closed the window, for example with OK, so it is rejected
                // only if still visible.
                if (w->isVisible()) w->reject();
            }
        });
        action();
        return seen;
    }
};

TEST_F(KsiazeczkaOplatDesk, MainMenuOpensTheBookletsOfTheGridWithTheCompanyBox)
{
    // Each subscriber gets one active recurring item of 50, so each needs a booklet.
    for (int user : {1, 2})
        S()->ExecQuery(
            QStringLiteral("insert into UserFvPozycje (UFV_INDEXUSER, UFV_NAZWAUSLUGI, UFV_WARTOSCBRUTTO, "
                           "UFV_CZYJEDNORAZOWA, UFV_CZYAKTYWNA) values (:p1, 'Internet', 50, 0, 1)"),
            {user});
    TFormGlowny& f = form();
    // Clearing here makes messages()[0] the question the booklet print asks.
    TMD::ClearRecorded();
    QAction* a = f.MenuAction(QStringLiteral("&Narzędzia/Operacje masowe/Drukuj książeczki opłat"));
    ASSERT_NE(a, nullptr);
    const bool seen = OnModal<TFormKsiazeczkaOplat>(
        [a] { a->trigger(); },
        [](TFormKsiazeczkaOplat& w) {
            // ForOneUser 0 means the booklets of the whole grid. The company box is then shown,
            // and the month count defaults to 12.
            EXPECT_EQ(w.ForOneUser, 0);
            EXPECT_TRUE(w.ComboBox1->isVisible());
            EXPECT_EQ(w.SpinEdit1->value(), 12);
            EXPECT_EQ(w.windowTitle(), QStringLiteral("Wydruk książeczki opłat"));
            w.grab().save(TestOutputDir(QStringLiteral("booklets")) + QStringLiteral("/KsiazeczkaOplat.png"));
            w.OkBtn->click();
            EXPECT_FALSE(w.isVisible());
        });
    EXPECT_TRUE(seen);
    // One question with the count of forms, then the preview of both subscribers' booklets.
    ASSERT_FALSE(messages().isEmpty());
    // 24 is 2 subscribers times 12 months of forms. The preview of those 24 forms has 12 pages.
    EXPECT_TRUE(messages()[0].endsWith(QStringLiteral("Łączna ilość druków przelewu: 24\r\n")))
        << messages()[0].toStdString();
    EXPECT_EQ(FormDrukKsiazeczkaOplat()->LastDocument->pageCount(), 12);
}

// The card opened for Nowak while the grid stands on Kowalski prints Nowak's forms.
TEST_F(KsiazeczkaOplatDesk, CardsTransferFormsAreForTheCardsSubscriber)
{
    form();
    useExportFolder();
    // The grid cursor is put on Kowalski, so the check proves that the card prints for its own
    // subscriber, Nowak.
    ASSERT_TRUE(Data->QUserdb->Locate(QStringLiteral("U_INDEX"), TArg(1)));
    int windowUser = 0;
    QString printed;
    // ShowUserCard runs the card modally. This timer acts inside the card's loop and presses
    // Escape at the end, so ShowUserCard returns.
    QTimer::singleShot(0, [&] {
        OnModal<TFormOplataDowolnaKwota>(
            [&] { FormUser->MenuItem(QStringLiteral("Formularz przelewu"))->trigger(); },
            [&](TFormOplataDowolnaKwota& w) {
                windowUser = w.UserIndex;
                w.SpinEdit1->setValue(2);
                // The amount is typed with a decimal comma. Two forms of 15,50 make a one-page
                // document.
                w.Edit2->setText(QStringLiteral("15,50"));
                w.grab().save(TestOutputDir(QStringLiteral("booklets")) +
                              QStringLiteral("/OplataDowolnaKwota.png"));
                w.OkBtn->click();
                printed = FormDrukKsiazeczkaOplat()->LastDocument
                              ? FormDrukKsiazeczkaOplat()->LastDocument->title
                              : QString();
            });
        QTest::keyClick(FormUser, Qt::Key_Escape);
    });
    ShowUserCard(2);
    EXPECT_EQ(windowUser, 2);
    // The document title ends with Nowak's client number 102, not Kowalski's 101.
    EXPECT_EQ(printed, QStringLiteral("KSIAZECZKA_OPLAT_102"));
    EXPECT_EQ(FormDrukKsiazeczkaOplat()->LastDocument->pageCount(), 1);
    // The table went with the print.
    EXPECT_TRUE(
        S()->IsQueryEmpty(QStringLiteral("select 1 from information_schema.tables where "
                                         "table_name='KsiazeczkaOplat' and table_schema=database()")));
}

TEST_F(KsiazeczkaOplatDesk, CardsBookletButtonAndMenuItemOpenTheBookletForTheCardsSubscriber)
{
    form();
    int fromButton = 0, fromMenu = 0;
    QTimer::singleShot(0, [&] {
        // The booklet button is found by its object name.
        TSpeedButtonEx* b = FormUser->findChild<TSpeedButtonEx*>(QStringLiteral("SpeedButtonEx37"));
        ASSERT_NE(b, nullptr);
        OnModal<TFormKsiazeczkaOplat>([b] { b->click(); },
                                      [&](TFormKsiazeczkaOplat& w) {
                                          // A window not opened for a single subscriber is
                                          // recorded as -1, so it fails the later comparison with
                                          // 2.
                                          fromButton = w.ForOneUser == 1 ? w.UserIndex : -1;
                                          EXPECT_FALSE(w.ComboBox1->isVisible());
                                      });
        OnModal<TFormKsiazeczkaOplat>(
            [] { FormUser->MenuItem(QStringLiteral("Książeczka opłat"))->trigger(); },
            [&](TFormKsiazeczkaOplat& w) { fromMenu = w.ForOneUser == 1 ? w.UserIndex : -1; });
        QTest::keyClick(FormUser, Qt::Key_Escape);
    });
    ShowUserCard(2);
    EXPECT_EQ(fromButton, 2);
    EXPECT_EQ(fromMenu, 2);
}

TEST_F(KsiazeczkaOplatDesk, ToolsMenuImportsTemplateItemsExportsBalancesAndChecksNips)
{
    TFormGlowny& f = form();
    useExportFolder();
    const QString raw = ExportFolder + QStringLiteral("pozycje.txt");
    QFile file(raw);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // One RAW line whose first field is client number 101. The item must land on subscriber 1.
    file.write("101||Internet|49,99|1|23%|szt.|0||\r\n");
    file.close();
    // The file dialog is replaced, so the import reads the file written above without asking.
    TFormGlowny::ChooseOpenFile = [raw](const QString&, const QString&) { return raw; };
    f.MenuAction(
         QStringLiteral("&Narzędzia/Operacje masowe/Zaimportuj z pliku pozycje do szablonu użytkowników/"
                        "Z pliku RAW (Orlix4SQL)"))
        ->trigger();
    EXPECT_EQ(S()->GetQueryValueAsInteger(
                  QStringLiteral("select count(*) from UserFvPozycje where UFV_INDEXUSER=1")),
              1);

    // The balance files are for the administrator of the highest level.
    OperatorRightsLevel = 0;
    f.MenuAction(QStringLiteral("&Opcje/Funkcje pomocnicze/Bilans otwarcia/Eksport sald klientów do pliku"))
        ->trigger();
    // On failure, the messages shown are printed, joined with "|".
    EXPECT_TRUE(QFile::exists(ExportFolder + QStringLiteral("salda.txt")))
        << messages().join(QLatin1Char('|')).toStdString();

    S()->ExecQuery(QStringLiteral("update Userdb set U_NIP='1234567890' where U_INDEX=2"));
    // The grid is reread, so the NIP check sees the number just written.
    f.RefreshUsers();
    TMD::ClearRecorded();
    f.MenuAction(QStringLiteral("&Opcje/Funkcje pomocnicze/Sprawdż poprawność numerów NIP"))->trigger();
    // One message lists the bad numbers. Nowak's line is "102 Nowak" and ends with "->
    // 1234567890".
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(messages()[0].contains(QStringLiteral("102 Nowak"))) << messages()[0].toStdString();
    EXPECT_TRUE(messages()[0].endsWith(QStringLiteral("-> 1234567890"))) << messages()[0].toStdString();
}
