// The payment reminder read back from its PDF: the subscriber, the invoices
// and corrections past their due date (a demand and a document due today are
// not), earliest due first, their total, and the template's RTF body with the
// subscriber's data in it, whatever braces or backslashes the data holds.
#include "billing/forms/Wezwanie.h"
#include "core/DbIni.h"
#include "core/Session.h"
#include "printouts/DrukWezwanieDoZaplaty.h"
#include "tests/printouts/DrukFvFixture.h"
#include "tests/support/LedgerPlant.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Bold sentence in the template's own code page, as the template editor writes it.
const char* const kReminderTemplate =
    "{\\rtf1\\ansi\\ansicpg1250\\deff0{\\fonttbl{\\f0\\fnil\\fcharset238 Tahoma;}}\\pard\\f0\\fs20 Szanowni "
    "Pa\\'f1stwo, <#USERNAZWA> (<#NRKLIENTA>)\\par {\\b Prosimy o niezw\\'b3oczn\\'b9 zap\\'b3at\\'ea.}\\par "
    "Saldo: <#SALDO> z\\'b3\\par}";

class DrukWezwanieTest : public DrukFvTest
{
protected:
    void SetUp() override
    {
        DrukFvTest::SetUp();
        if (HasFatalFailure()) return;
        user = AddSubscriber(QStringLiteral("Kowal{ski}\\"), QStringLiteral("Jan"), 31);
        S()->ExecQuery(
            QStringLiteral("insert into Szablony (SZ_RODZAJ, SZ_NAZWA, SZ_TEMAT, SZ_TRESC) values ('W', "
                           "'Ostateczne', 'WEZWANIE DO ZAPŁATY', :p1)"),
            {QString::fromLatin1(kReminderTemplate)});
    }
    // A document of kind 'F', 'K' or 'P' due dueDays from today; what is not
    // open was paid at the desk.
    void addDocument(char kind, const QString& number, int dueDays, const char* gross, const char* open)
    {
        const char* table = kind == 'F' ? "Fv" : kind == 'K' ? "Fvk" : "Pz";
        const char* prefix = kind == 'F' ? "FV" : kind == 'K' ? "FVK" : "PZ";
        const QDate today = QDate::currentDate();
        const qint64 index =
            S()->ExecQuery(QStringLiteral("insert into %1 (%2_INDEXUSER, %2_NUMERTXT, %2_DATAWYSTAWIENIA, "
                                          "%2_DATAPLATNOSCI, %2_SUMABRUTTO) values (:p1, :p2, :p3, :p4, :p5)")
                               .arg(QLatin1String(table), QLatin1String(prefix)),
                           {user, number, today.addDays(dueDays - 14).toString(Qt::ISODate),
                            today.addDays(dueDays).toString(Qt::ISODate), M(gross)})
                .InsertId;
        PlantDocumentOpen(S(), kind, int(index), M(open));
    }
    QString printPdf()
    {
        PrintPaymentCall(user, QStringLiteral("Ostateczne"),
                         ReadIniString(OperatorId, QStringLiteral("DrukarkaPDF"), QString()), true);
        return FormDrukWezwanieDoZaplaty()->LastPdfFile;
    }
    int user = 0;
};

TEST_F(DrukWezwanieTest, ListsWhatIsOverdueAndTheLetterBody)
{
    addDocument('F', QStringLiteral("FV 7/2025"), -20, "123.00", "123.00");
    addDocument('K', QStringLiteral("KOR 2/2025"), -40, "80.00", "50.00");
    addDocument('P', QStringLiteral("PZ 5/2025"), -30, "60.00", "60.00");
    addDocument('F', QStringLiteral("FV 9/2025"), 0, "99.00", "99.00");
    addDocument('F', QStringLiteral("FV 3/2025"), -60, "77.00", "0.00");
    const QString pdf = printPdf();
    EXPECT_EQ(QFileInfo(pdf).fileName(), QStringLiteral("WEZWANIE_%1.pdf").arg(user));
    const QString text = flat(PdfText(pdf));
    for (const QString& expected :
         {QStringLiteral("WEZWANIE DO ZAPŁATY"), QStringLiteral("Lista zaległych faktur do zapłaty"),
          QStringLiteral("1) KOR 2/2025"), QStringLiteral("2) FV 7/2025"), QStringLiteral("40 dni"),
          QStringLiteral("RAZEM: 173,00 zł"), QStringLiteral("Kowal{ski}\\ Jan"),
          QStringLiteral("Szanowni Państwo, Kowal{ski}\\ Jan (0031)"),
          QStringLiteral("Prosimy o niezwłoczną zapłatę."), QStringLiteral("Wystawił:")})
        EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << "\n" << text.toStdString();
    for (const QString& absent : {QStringLiteral("PZ 5/2025"), QStringLiteral("FV 9/2025"),
                                  QStringLiteral("FV 3/2025"), QStringLiteral("rtf"), QStringLiteral("\\par"),
                                  QStringLiteral("\\b"), QStringLiteral("Tahoma"), QStringLiteral("<#")})
        EXPECT_FALSE(text.contains(absent)) << absent.toStdString();
    // The connection's letter table does not outlive the print.
    EXPECT_THROW(S()->ExecQuery(QStringLiteral("select * from Temp")), std::exception);
    KeepCopy(pdf, QStringLiteral("notes"), QFileInfo(pdf).fileName());
    RenderPng(pdf);
}

TEST_F(DrukWezwanieTest, WithoutOverdueDocumentsTheTotalIsZeroAndTheLetterStays)
{
    addDocument('F', QStringLiteral("FV 9/2025"), 3, "99.00", "99.00");
    const QString pdf = printPdf();
    const QString text = flat(PdfText(pdf));
    EXPECT_TRUE(text.contains(QStringLiteral("RAZEM: 0,00 zł"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Prosimy o niezwłoczną zapłatę.")));
    EXPECT_FALSE(text.contains(QStringLiteral("1) FV")));
    KeepCopy(pdf, QStringLiteral("notes"), QStringLiteral("WEZWANIE_bez_zaleglosci.pdf"));
}

} // namespace
