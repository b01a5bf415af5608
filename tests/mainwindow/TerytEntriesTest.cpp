// The TERYT matching and coverage-point entries in the running program: the
// main window's register check lets them open, no transaction is open while
// a window waits for the operator, and none is left open after "Anuluj".
#include "core/DataModule.h"
#include "core/DedicatedSession.h"
#include "registers/forms/PunktyAdresowe.h"
#include "registers/forms/UzgodnijTeryt.h"
#include "tests/support/MainWindowDesk.h"

#include <QPushButton>
#include <QTimer>

namespace {

class TerytEntriesDesk : public MainWindowDesk
{
protected:
    // Presses the window's "Anuluj" once it is up, noting whether a transaction was open then.
    void cancelWhenShown(QDialog* form, QPushButton* cancel)
    {
        QTimer::singleShot(0, form, [this, form, cancel] {
            m_shown = form->isVisible();
            m_inTransaction = S()->InTransaction();
            cancel->click();
        });
    }
    int logged(const QString& text)
    {
        return S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from Log where LOG_OPIS like :p1"),
                                           {QLatin1Char('%') + text + QLatin1Char('%')});
    }
    bool m_shown = false, m_inTransaction = true;
};

TEST_F(TerytEntriesDesk, BothWindowsOpenOnTheRegisterTheMainWindowCheckedWithoutATransaction)
{
    form();
    ASSERT_TRUE(Data->TerytAvailable) << "the main window checks the register at start";

    cancelWhenShown(FormUzgodnijTeryt(), FormUzgodnijTeryt()->BitBtn1);
    EXPECT_FALSE(MatchAddressesToTeryt());
    EXPECT_TRUE(m_shown);
    EXPECT_FALSE(m_inTransaction);
    EXPECT_EQ(logged(QStringLiteral("Uzgodnienie z bazą TERYT anulowane")), 1);

    m_shown = false;
    m_inTransaction = true;
    bool refreshed = false;
    cancelWhenShown(FormPunktyAdresowe(), FormPunktyAdresowe()->BitBtn1);
    EXPECT_FALSE(EditCoveragePoints([&refreshed] { refreshed = true; }));
    EXPECT_TRUE(m_shown);
    EXPECT_FALSE(m_inTransaction);
    EXPECT_FALSE(refreshed);
    EXPECT_EQ(logged(QStringLiteral("Uzgodnienie punktów adresowych dla SIDUSIS anulowane")), 1);
    EXPECT_FALSE(S()->InTransaction());
}

} // namespace
