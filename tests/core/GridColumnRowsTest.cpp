// The main window's grid rows carry what stored settings were written
// against: the order, the titles, the first-start masks and the long titles
// of the column chooser. A row moved or retitled breaks every stored layout;
// a new column goes after these.
#include "core/GridColumnRows.h"
#include "core/KonfiguracjaKlucze.h"

#include <gtest/gtest.h>

namespace {

TEST(GridColumnRowsTest, FirstStartMasksAreTheStoredOnes)
{
    EXPECT_TRUE(GridDefaultMask(UserGridRows()).startsWith(QStringLiteral("1111111111001100000000000")))
        << GridDefaultMask(UserGridRows()).toStdString();
    EXPECT_TRUE(GridDefaultMask(InfraGridRows()).startsWith(QStringLiteral("1111111111111")))
        << GridDefaultMask(InfraGridRows()).toStdString();
}

TEST(GridColumnRowsTest, SubscriberTitlesAndTheirLongFormsKeepTheirOrder)
{
    // Title, then what the column chooser shows for it.
    const char* const expected[][2] = {{"Nr kl.", "Nr kl."},
                                       {"Nazwisko / Nazwa firmy", "Nazwisko / Nazwa firmy"},
                                       {"Ulica", "Ulica"},
                                       {"Miejscowość", "Miejscowość"},
                                       {"Telefon 1", "Telefon 1"},
                                       {"Grupa", "Grupa"},
                                       {"Abonament", "Abonament"},
                                       {"Saldo", "Saldo"},
                                       {"Saldo Z", "Saldo Z"},
                                       {"Z(dni)", "Z (najstarsza zaległośc - dni)"},
                                       {"P", "P (powiadomienia)"},
                                       {"B", "B (blokady)"},
                                       {"Terminarz", "Terminarz"},
                                       {"Down / Up", "Down / Up"},
                                       {"Koniec umowy", "Koniec umowy"},
                                       {"FV", "FV (rodzaj generowanego dokumetu)"},
                                       {"Wykl z blokad", "Wykl z blokad"},
                                       {"Nr rachunku", "Nr rachunku"},
                                       {"Notatka", "Notatka"},
                                       {"Notatka 2", "Notatka 2"},
                                       {"Wsp.zal.", "Wsp.zal. (współczynnik zaległości)"},
                                       {"email", "email"},
                                       {"KS", "KS (korespondencja seryjna)"},
                                       {"Ostatnia wpłata", "Ostatnia wpłata"},
                                       {"NIP", "NIP"}};
    const std::vector<TGridColumn>& rows = UserGridRows();
    ASSERT_GE(rows.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].Title, QString::fromUtf8(expected[i][0]));
        EXPECT_EQ(LongColumnTitle(rows[i].Title), QString::fromUtf8(expected[i][1]));
    }
    // A title of no row is shown as it is.
    EXPECT_EQ(LongColumnTitle(QStringLiteral("Typ")), QStringLiteral("Typ"));
}

} // namespace
