// The subscriber card (groups, location, devices, login only when allowed,
// the waiting list), the service order's card with its Code 93, and the
// subscriber's payment list with its sum and year conditions. The PDFs stay
// in build/test-output/correspondence.
#include "printouts/DrukKartaUzytkownika.h"
#include "core/DbIni.h"
#include "core/Query.h"
#include "core/Session.h"
#include "platform/forms/PdfPrinter.h"
#include "printouts/DrukListaOplatUsera.h"
#include "tests/printouts/KorespondencjaFixture.h"
#include "tests/support/RowInsert.h"

#include <QFile>

namespace {

class DrukKarta : public KorespondencjaTest
{
protected:
    int Group(const char* name) { return InsertRow(S(), "Grupy", {{"GR_NAZWA", name}}); }
    void Device(int user, const char* ip, int last)
    {
        InsertRow(S(), "Mac",
                  {{"M_INDEXUSER", user},
                   {"M_IP", ip},
                   {"M_MAC", "00:11:22:33:44:5A"},
                   {"M_IP1", 10},
                   {"M_IP2", 0},
                   {"M_IP3", 0},
                   {"M_IP4", last}});
    }
    QString Printed(const QString& name)
    {
        const QString pdf = ExportFolder + name + QStringLiteral(".pdf");
        EXPECT_TRUE(QFile::exists(pdf)) << name.toStdString();
        KeepInCorrespondence(pdf, name + QStringLiteral(".pdf"));
        return flat(PdfText(pdf));
    }
};

class DrukKartaUzytkownika : public DrukKarta
{
};
class DrukListaOplatUsera : public DrukKarta
{
};

} // namespace

TEST_F(DrukKartaUzytkownika, JoinsGroupNamesWithoutEmptyOnes)
{
    const struct
    {
        QStringList names;
        const char* joined;
    } cases[] = {{{"", "Alfa", "", "", "Beta", "", "", "", "", ""}, "Alfa; Beta"},
                 {{"Alfa"}, "Alfa"},
                 {{"", ""}, ""},
                 {{}, ""}};
    for (const auto& c : cases)
        EXPECT_EQ(JoinGroupNames(c.names), QString::fromLatin1(c.joined));
}

TEST_F(DrukKartaUzytkownika, PrintsTheCardWithGroupsDevicesAndNoLoginByDefault)
{
    Group("Pierwsza");
    const int alfa = Group("Alfa");
    Group("Trzecia");
    const int beta = Group("Beta");
    const int u =
        AddPerson(QStringLiteral("Kowalski"), QStringLiteral("Jan"), 42, QStringLiteral("600100200"),
                  QStringLiteral("42 630 11 22"), QStringLiteral("jan@orlix.test"));
    S()->ExecQuery(
        QStringLiteral("update Userdb set U_GRUPA2=:p1, U_GRUPA5=:p2, U_LOGIN='jkowal', U_HASLO='tajne1', "
                       "U_CZYINNALOKALIZACJA=1, U_LOK_ULICA='', U_LOK_NRDOMU='', U_LOK_MIEJSCOWOSC='' "
                       "where U_INDEX=:p3"),
        {alfa, beta, u});
    Device(u, "10.0.0.20", 20);
    Device(u, "10.0.0.3", 3);

    PrintUserCard(u, ProgramPdfPrinterName, true);
    EXPECT_EQ(FormDrukKartaUzytkownika()->LastDocument->title, QStringLiteral("KARTA_42"));
    const QString text = Printed(QStringLiteral("KARTA_42"));
    for (const char* t : {"KARTA UŻYTKOWNIKA", "Nr klienta 0042", "Kowalski Jan",
                          "Przynależność grupowa Alfa; Beta", "Telefon 1 600100200", "Przypisane urządzenia",
                          "1) 10.0.0.3", "2) 10.0.0.20", "Światłowodowa Sieć Łódź"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(t))) << t << "\n" << text.toStdString();
    // A blank installation address: the main address stands for the location.
    EXPECT_TRUE(text.contains(QStringLiteral("Lokalizacja"))) << text.toStdString();
    EXPECT_EQ(text.count(QStringLiteral("Piotrkowska")), 2) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("jkowal")));
    EXPECT_FALSE(text.contains(QStringLiteral("POCZEKALNIA")));

    WriteIniBool(0, QStringLiteral("NadrukAutoryzacji"), true);
    S()->ExecQuery(QStringLiteral("update Userdb set U_POCZEKALNIA=1 where U_INDEX=:p1"), {u});
    PrintUserCard(u, ProgramPdfPrinterName, true);
    const QString again = Printed(QStringLiteral("KARTA_42"));
    EXPECT_TRUE(again.contains(QStringLiteral("Login jkowal"))) << again.toStdString();
    EXPECT_TRUE(again.contains(QStringLiteral("Hasło tajne1"))) << again.toStdString();
    EXPECT_TRUE(again.contains(QStringLiteral("POCZEKALNIA"))) << again.toStdString();
}

TEST_F(DrukKartaUzytkownika, OrderPrintsTheCardThenTheOrderWithItsCode93)
{
    const int u = AddPerson(QStringLiteral("Nowak"), QStringLiteral("Anna"), 9, QStringLiteral("600100200"));
    const int zs = InsertRow(S(), "ZleceniaSerwisowe",
                             {{"ZS_INDEXUSER", u},
                              {"ZS_NUMER", 3},
                              {"ZS_NUMERTXT", "3/3/2024"},
                              {"ZS_ZAKRES", "Wymiana routera w salonie"},
                              {"ZS_UWAGI", "Klient w domu po 16"},
                              {"ZS_DATAREJESTRACJI", "2024-03-04"},
                              {"ZS_DATAZAKONCZENIA", "2024-03-06"},
                              {"ZS_PRZYJAL", 1},
                              {"ZS_WYKONAL", 1},
                              {"ZS_KWOTAPOBRANA", "50.00"}});
    PrintZlecenieCard(zs, ProgramPdfPrinterName, true);
    EXPECT_FALSE(FormDrukKartaUzytkownika()->IsZlecenie);
    const QString pdf = ExportFolder + QStringLiteral("ZLECENIE_3_3_2024.pdf");
    const QString text = Printed(QStringLiteral("ZLECENIE_3_3_2024"));
    for (const char* t :
         {"ZLECENIE SERWISOWE", "Nowak Anna", "Przypisane urządzenia", "Nr zlecenia 3/3/2024", "T(dni) 2",
          "Wymiana routera w salonie", "Klient w domu po 16", "Kwota pobrana 50,00 zł"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(t))) << t << "\n" << text.toStdString();
    // The card comes first, the order after it.
    EXPECT_LT(text.indexOf(QStringLiteral("Przypisane urządzenia")),
              text.indexOf(QStringLiteral("Nr zlecenia")));
    const QStringList codes = PdfCodes(pdf);
    EXPECT_TRUE(codes.contains(QStringLiteral("CODE-93:3/3/2024")))
        << codes.join(QLatin1Char('|')).toStdString();
}

TEST_F(DrukListaOplatUsera, ListsPaymentsNewestFirstWithTheirSum)
{
    const int u = AddPerson(QStringLiteral("Nowak"), QStringLiteral("Anna"), 9, {});
    const struct
    {
        const char *date, *number, *amount;
    } payments[] = {{"2025-01-10", "KP/1/2025", "100.00"},
                    {"2025-03-10", "KP/7/2025", "50.00"},
                    {"2023-05-01", "KP/2/2023", "20.00"}};
    for (const auto& p : payments)
        InsertRow(S(), "Oplaty",
                  {{"O_INDEXUSER", u},
                   {"O_NUMERTXT", p.number},
                   {"O_KWOTA", p.amount},
                   {"O_KWOTADOROZLICZENIA", p.amount},
                   {"O_DATAWPLATY", p.date},
                   {"O_FORMAPLATNOSCI", "przelew"},
                   {"O_UWAGI", "abonament"}});
    PrintUserPaymentList(u, QString(), ProgramPdfPrinterName, true);
    EXPECT_EQ(FormDrukListaOplatUsera()->LastDocument->title, QStringLiteral("OPLATY_9"));
    const QString text = Printed(QStringLiteral("OPLATY_9"));
    for (const char* t :
         {"WPŁATY UŻYTKOWNIKA", "Nowak Anna", "Opłaty", "1) 2025-03-10 KP/7/2025 50,00 przelew",
          "3) 2023-05-01 KP/2/2023 20,00", "SUMA: 170,00 zł"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(t))) << t << "\n" << text.toStdString();
    const QStringList codes = PdfCodes(ExportFolder + QStringLiteral("OPLATY_9.pdf"));
    EXPECT_TRUE(codes.contains(QStringLiteral("CODE-93:9"))) << codes.join(QLatin1Char('|')).toStdString();

    // One year only: the rows and the sum of that year.
    PrintUserPaymentList(u, PaymentListYearWhere(2, 2026), ProgramPdfPrinterName, true);
    const QString year = Printed(QStringLiteral("OPLATY_9"));
    EXPECT_TRUE(year.contains(QStringLiteral("SUMA: 150,00 zł"))) << year.toStdString();
    EXPECT_FALSE(year.contains(QStringLiteral("KP/2/2023")));
    // A year without payments: no rows, the sum as nothing.
    PrintUserPaymentList(u, PaymentListYearWhere(1, 2030), ProgramPdfPrinterName, true);
    const QString none = Printed(QStringLiteral("OPLATY_9"));
    EXPECT_TRUE(none.contains(QStringLiteral("SUMA: 0,00 zł"))) << none.toStdString();
    EXPECT_FALSE(none.contains(QStringLiteral("1)")));
}

TEST_F(DrukListaOplatUsera, YearConditionsBoundTheYear)
{
    EXPECT_EQ(PaymentListYearWhere(0, 2026), QString());
    EXPECT_EQ(PaymentListYearWhere(1, 2026), QStringLiteral(" and O_DATAWPLATY >= '2026-01-01'"));
    EXPECT_EQ(PaymentListYearWhere(2, 2026),
              QStringLiteral(" and O_DATAWPLATY >= '2025-01-01' and O_DATAWPLATY <= '2025-12-31'"));
}
