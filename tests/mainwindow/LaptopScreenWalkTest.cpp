// Windows measured as the operator fills them, not only as they open: the
// correction of a chosen invoice with its line dialog, the bank import window
// after the sub-account buttons, and "Towary i usługi" with a row being
// added. Each fits 1366x768 with its closing and default buttons on screen
// after every step. ORLIX_WALK_SHOTS=<folder> keeps a picture of each.
#include "billing/Przeliczenia.h"
#include "billing/Salda.h"
#include "billing/forms/FvKorektaWystaw.h"
#include "billing/forms/FvLista.h"
#include "billing/forms/FvkKorygujPozycje.h"
#include "core/DbIni.h"
#include "core/MessageBox.h"
#include "core/Query.h"
#include "core/Session.h"
#include "core/forms/DateTimePicker.h"
#include "core/forms/DefinicjeGrid.h"
#include "mainwindow/forms/Definicje.h"
#include "mainwindow/forms/Glowny.h"
#include "mainwindow/forms/MainWindowHooks.h"
#include "payments/forms/ImportPlatnosciMasowych.h"
#include "tests/support/LaptopScreen.h"
#include "tests/support/MainWindowDesk.h"
#include "tests/support/ModalWindow.h"
#include "tests/support/ProgramHooksInstalled.h"
#include "tests/support/RowInsert.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>
#include <optional>

namespace {

// Runs the main window with the program's hooks installed. It answers Yes wherever a box offers
// Yes and keeps every message text in m_said.
class LaptopScreenWalk : public MainWindowDesk
{
protected:
    void SetUp() override
    {
        MainWindowDesk::SetUp();
        // If the base setup failed, nothing more is installed.
        if (HasFatalFailure()) return;
        // The hooks stay for the test and are removed only after the base TearDown, which may
        // still need them.
        m_hooks.emplace();
        // The company-name question is replaced with nothing, so opening the main window does not
        // stop on it.
        MainWindowHooks().askForCompanyName = [] {};
        TMD::SetTestHook([this](const TMD::Shown& shown) {
            m_said << shown.text;
            return shown.buttons & mbYes ? mrYes : mrOk;
        });
        TMD::ClearRecorded();
        // Level 0 lets the walk reach commands kept for the highest rights.
        OperatorRightsLevel = 0;
    }
    void TearDown() override
    {
        TMD::ClearTestHook();
        TMD::ClearRecorded();
        MainWindowDesk::TearDown();
        m_hooks.reset();
    }

    // Measures the window as it is now, after the step named.
    void measure(QWidget* w, const QString& step)
    {
        // Pending events are run and there is a short wait, so the layout reached after the step
        // is what gets measured.
        QApplication::processEvents();
        QTest::qWait(20);
        // LaptopMisfit returns an empty string when the window fits, otherwise the reason. Every
        // walked window is measured as a dialog.
        const QString why = LaptopMisfit(w, TLaptopWindow::Dialog);
        EXPECT_TRUE(why.isEmpty()) << step.toStdString() << ": " << why.toStdString();
        // A PNG named after the step is saved only when ORLIX_WALK_SHOTS names a folder. The
        // folder is created if it is missing.
        if (const QString dir = qEnvironmentVariable("ORLIX_WALK_SHOTS"); !dir.isEmpty()) {
            QDir().mkpath(dir);
            w->grab().save(QDir(dir).filePath(step + QStringLiteral(".png")));
        }
    }

    QAbstractButton* buttonOf(QWidget* w, const QString& text)
    {
        // Only buttons whose top-level window is w itself count, so a button of a nested window
        // with the same text is skipped. The result is nullptr if none matches.
        for (QAbstractButton* b : w->findChildren<QAbstractButton*>())
            if (b->text() == text && b->window() == w) return b;
        return nullptr;
    }

    std::optional<ProgramHooksInstalled> m_hooks;
    QStringList m_said;
};

} // namespace

// The check itself: a dialog whose layout needs more than the screen under
// the title bar does not fit, maximized or not (maximized, its frame is the
// whole screen and hid that before); the maximized main window may use the
// whole screen, no more.
TEST(LaptopScreenCheck, ADialogFitsUnderTheTitleBarMaximizedOrNot)
{
    // Off a laptop-sized screen, the test reruns itself on one and returns.
    if (!OnLaptopScreen())
        return RunOnLaptopScreen("LaptopScreenCheck.ADialogFitsUnderTheTitleBarMaximizedOrNot");
    struct TCase
    {
        const char* rule;
        bool main;
        bool maximized;
        QSize needs; // the least size of the window's content
        bool fits;
    };
    // On 1366x768, a dialog needing 736 pixels of height fits and one needing 750 does not,
    // maximized or not. 1400 is wider than the screen. The main window may need the full 1366x768
    // but not 780 in height.
    const TCase cases[] = {
        {"a maximized dialog one title bar too tall", false, true, {1000, 750}, false},
        {"the same dialog not maximized", false, false, {1000, 750}, false},
        {"a maximized dialog that fits under the title bar", false, true, {1000, 736}, true},
        {"a maximized dialog too wide", false, true, {1400, 600}, false},
        {"the maximized main window over the whole screen", true, true, {1366, 768}, true},
        {"the maximized main window taller than the screen", true, true, {1000, 780}, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.rule);
        std::unique_ptr<QWidget> window;
        // The content becomes owned by the window through its central widget or layout, so
        // resetting window frees both on each pass.
        auto* content = new QWidget;
        content->setMinimumSize(c.needs);
        if (c.main) {
            auto* w = new QMainWindow;
            w->setCentralWidget(content);
            window.reset(w);
        } else {
            window = std::make_unique<QDialog>();
            auto* layout = new QVBoxLayout(window.get());
            // Zero margins make the dialog's least size equal the content's needs.
            layout->setContentsMargins(0, 0, 0, 0);
            layout->addWidget(content);
        }
        if (c.maximized)
            window->showMaximized();
        else
            window->show();
        QApplication::processEvents();
        const QString why = LaptopMisfit(window.get(), c.main ? TLaptopWindow::Main : TLaptopWindow::Dialog);
        EXPECT_EQ(why.isEmpty(), c.fits) << why.toStdString();
    }
}

TEST_F(LaptopScreenWalk, CorrectionOfAChosenInvoiceFitsAtEveryStep)
{
    // A long company name, address and service name make the correction windows as wide as real
    // data would.
    addUser(1, 101, QStringLiteral("Przedsiębiorstwo Usługowo-Handlowe Ślusarczyk i Wspólnicy Spółka Jawna"));
    S()->ExecQuery(QStringLiteral("update Userdb set U_IMIE='Zbigniew', U_ADR_ULICA='Aleja Stanów "
                                  "Zjednoczonych', U_ADR_NRDOMU='128', U_ADR_KOD='04-036', "
                                  "U_ADR_MIEJSCOWOSC='Warszawa', U_NIP='5260250274' where U_INDEX=1"));
    // InsertRow returns the new invoice's index, which the line and the recalculations need.
    const int fv =
        InsertRow(S(), "Fv",
                  {{"FV_INDEXUSER", 1},
                   {"FV_NUMER", 7},
                   {"FV_NUMERTXT", QStringLiteral("FV/7/2024")},
                   {"FV_DATAWYSTAWIENIA", QStringLiteral("2024-03-01")},
                   {"FV_DATAPLATNOSCI", QStringLiteral("2024-03-15")},
                   {"FV_NAZWISKO", QStringLiteral("Przedsiębiorstwo Usługowo-Handlowe Ślusarczyk i "
                                                  "Wspólnicy Spółka Jawna")},
                   {"FV_IMIE", QStringLiteral("Zbigniew")},
                   {"FV_ADR_ULICA", QStringLiteral("Aleja Stanów Zjednoczonych")},
                   {"FV_ADR_NRDOMU", QStringLiteral("128")},
                   {"FV_ADR_KOD", QStringLiteral("04-036")},
                   {"FV_ADR_MIEJSCOWOSC", QStringLiteral("Warszawa")},
                   {"FV_NIP", QStringLiteral("5260250274")},
                   {"FV_FORMAPLATNOSCI", QStringLiteral("przelew")},
                   {"FV_OPISVAT_A", QStringLiteral("23%")},
                   {"FV_PODMIOT", 1}});
    S()->ExecQuery(QStringLiteral("insert into FvPozycje (FVP_INDEXFAKTURA, FVP_NAZWAUSLUGI, FVP_ILOSC, "
                                  "FVP_JEDNMIARY, FVP_SYMBOL, FVP_CENABRUTTO, FVP_RABAT, FVP_STAWKAVAT_TXT) "
                                  "values (:p1, :p2, 1, 'szt.', 'INT300', 79, 0, '23%')"),
                   {fv, QStringLiteral("Dostęp do Internetu 300/50 Mb/s wraz z dzierżawą routera Wi-Fi 6 "
                                       "za okres 2024-03")});
    // Totals are computed for the line and then for the invoice, as after editing, so the
    // correction starts from consistent sums.
    PrzeliczFVPDokumentu(fv);
    PrzeliczPolaFv(fv, false);
    // Issued: the subscriber's balance follows, as after the invoice editor.
    RecalcUserSaldo(1);
    TFormGlowny& f = form();
    QAction* list = f.MenuAction(QStringLiteral("Listy/Faktury - lista"));
    ASSERT_TRUE(list);
    bool corrected = false;
    WhileModal<TFormFvLista>(
        [&] { list->trigger(); },
        [&](TFormFvLista* l) {
            // The invoice is dated 2024, so the date filter is turned off and the list reread
            // before looking for it.
            l->DateFrom->SetChecked(false);
            l->Reread();
            ASSERT_TRUE(l->Query()->Locate(QStringLiteral("FV_INDEX"), TArg(fv)));
            measure(l, QStringLiteral("faktury_lista"));
            QAbstractButton* korekta = buttonOf(l, QStringLiteral("Korekta"));
            ASSERT_TRUE(korekta);
            WhileModal<TFormFvKorektaWystaw>(
                [&] { korekta->click(); },
                [&](TFormFvKorektaWystaw* k) {
                    corrected = true;
                    measure(k, QStringLiteral("korekta"));
                    // The line dialog opens modally from the correction window. It is measured
                    // while open, and the correction is measured again once it closes.
                    WhileModal<TFormFvkKorygujPozycje>(
                        [&] { k->KorygujBtn->click(); },
                        [&](TFormFvkKorygujPozycje* d) { measure(d, QStringLiteral("korekta_pozycja")); });
                    measure(k, QStringLiteral("korekta_po_pozycji"));
                    // Cancelling the correction leaves no open transaction, as the last check
                    // requires.
                    k->AnulujBtn->click();
                });
        });
    EXPECT_TRUE(corrected);
    EXPECT_FALSE(S()->InTransaction());
}

TEST_F(LaptopScreenWalk, BankImportWindowFitsAfterTheSubAccountButtons)
{
    // Three subscribers, so generating sub-accounts reports 3.
    for (int i = 1; i <= 3; ++i)
        addUser(i, 100 + i, QStringLiteral("Abonent %1").arg(i));
    // A bank number is stored in the settings for the sub-accounts to be built from.
    WriteIniString(0, QStringLiteral("U_Sub_NrBanku"), QStringLiteral("10501025"));
    TFormGlowny& f = form();
    bool shown = false;
    WhileModal<TFormImportPlatnosciMasowych>(
        [&] { f.SpeedButtonPm->click(); },
        [&](TFormImportPlatnosciMasowych* w) {
            shown = true;
            // The width before the buttons is kept, to show that the longer result label does not
            // widen the window.
            const int before = w->width();
            measure(w, QStringLiteral("pm_otwarte"));
            w->ButtonWygeneruj->click();
            EXPECT_EQ(w->Label3->text(), QStringLiteral("Zapisano 3 numerów subkont"));
            measure(w, QStringLiteral("pm_wygeneruj_subkonta"));
            EXPECT_TRUE(w->Label3->isVisible());
            EXPECT_GE(w->Label3->width(), w->Label3->sizeHint().width()) << "the result is cut";
            // All three subscribers already have numbers, so the "only if empty" variant writes 0.
            w->ButtonWygenerujPuste->click();
            EXPECT_EQ(w->Label3->text(), QStringLiteral("Zapisano 0 numerów subkont"));
            measure(w, QStringLiteral("pm_wygeneruj_jesli_puste"));
            EXPECT_EQ(w->width(), before) << "the label widened the window";
            w->ButtonAnuluj->click();
        });
    EXPECT_TRUE(shown);
}

TEST_F(LaptopScreenWalk, ServicesDictionaryShowsItsAddButtonAndFitsWhileARowIsTyped)
{
    TFormGlowny& f = form();
    QAction* a = f.MenuAction(QStringLiteral("&Opcje/Definicje i szablony"));
    ASSERT_TRUE(a);
    bool shown = false;
    WhileModal<TFormDefinicje>([&] { a->trigger(); },
                               [&](TFormDefinicje* d) {
                                   shown = true;
                                   // Page 0 is "Towary i usługi".
                                   d->PageControl1->setCurrentIndex(0);
                                   measure(d, QStringLiteral("towary_i_uslugi"));
                                   QToolButton* add = d->GridUslugi->Button(TNavButton::Insert);
                                   // OffLaptopScreen returns an empty string when the add button
                                   // lies on the screen.
                                   EXPECT_EQ(OffLaptopScreen(d, add), QString()) << "the services' \"+\"";
                                   add->click();
                                   // Insert puts focus in the new row's editor, so the name is
                                   // typed there.
                                   QTest::keyClicks(QApplication::focusWidget(),
                                                    QStringLiteral("Internet 300"));
                                   measure(d, QStringLiteral("towary_i_uslugi_nowa"));
                                   // Each remaining page is measured as well, and the services
                                   // page is restored at the end.
                                   for (int page = 1; page < d->PageControl1->count(); ++page) {
                                       d->PageControl1->setCurrentIndex(page);
                                       measure(d, QStringLiteral("definicje_strona%1").arg(page));
                                   }
                                   d->PageControl1->setCurrentIndex(0);
                               });
    EXPECT_TRUE(shown);
    // The typed row is stored once the dialog closes: exactly one service with that name.
    EXPECT_EQ(S()->GetQueryValueAsInteger(
                  QStringLiteral("select count(*) from Uslugi where USL_NAZWAUSLUGI='Internet 300'")),
              1);
}
