// The subscriber's dues list and the orders summary: the subscriber block,
// lines and sum, page numbers and headers, the customer number's bar code,
// the company of the seller lines, and the orders list's period caption.
#include "core/DbIni.h"
#include "core/DedicatedSession.h"
#include "core/Operatorzy.h"
#include "core/Podmioty.h"
#include "core/Query.h"
#include "core/Session.h"
#include "core/forms/DateTimePicker.h"
#include "platform/forms/PdfPrinter.h"
#include "printouts/DrukListaNaleznosciUsera.h"
#include "printouts/DrukZestawienieZlecen.h"
#include "printouts/forms/PodgladRaportu.h"
#include "registers/forms/ZleceniaLista.h"
#include "tests/printouts/DrukFvFixture.h"
#include "tests/support/RowInsert.h"

#include <QApplication>
#include <QFile>
#include <QPushButton>

namespace {

// Every text item of a page of the run.
QString pageText(const TReportDocument& doc, int page)
{
    QStringList out;
    for (const TReportItem& item : doc.pages.at(size_t(page)).items)
        if (item.kind == TReportItem::Text) out << item.text;
    return out.join(QLatin1Char('|'));
}

// Grey row backgrounds of a page (the zebra).
int greyBoxes(const TReportDocument& doc, int page)
{
    int n = 0;
    for (const TReportItem& item : doc.pages.at(size_t(page)).items)
        if (item.kind == TReportItem::Box && item.fill == QColor(235, 235, 235)) ++n;
    return n;
}

void closePreviews()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<TFormPodgladRaportu*>(w)) w->close();
}

} // namespace

class DrukListaNaleznosci : public DrukFvTest
{
protected:
    int document(int user, const QString& number, const QString& issued, const char* gross, const char* paid)
    {
        return InsertRow(S(), "Fv",
                         {{"FV_INDEXUSER", user},
                          {"FV_NUMERTXT", number},
                          {"FV_DATAWYSTAWIENIA", issued},
                          {"FV_DATAPLATNOSCI", issued},
                          {"FV_SUMABRUTTO", M(gross)},
                          {"FV_KWOTAWPLACONA", M(paid)},
                          {"FV_KWOTADOZAPLATY", M(gross) - M(paid)},
                          {"FV_KWOTADOROZLICZENIA", M(gross) - M(paid)},
                          {"FV_FORMAPLATNOSCI", "przelew"},
                          {"FV_PODMIOT", 1}});
    }
    QString printPdf(int user)
    {
        TFormDrukListaNaleznosciUsera* form = FormDrukListaNaleznosciUsera();
        PrintListaNaleznosci(user, ProgramPdfPrinterName, true);
        return form->LastPdfFile;
    }
};

TEST_F(DrukListaNaleznosci, SumTextHasBlankThousandsAndADecimalComma)
{
    const struct
    {
        const char* sum;
        const char* text;
    } cases[] = {{"0", "0,00 zł"},
                 {"1234.5", "1 234,50 zł"},
                 {"-12.3", "-12,30 zł"},
                 {"1234567.891", "1 234 567,89 zł"}};
    for (const auto& c : cases)
        EXPECT_EQ(NaleznosciSumaText(M(c.sum)),
                  QStringLiteral("SUMA NALEŻNOŚCI TERMINOWYCH: ") + QString::fromUtf8(c.text))
            << c.sum;
}

TEST_F(DrukListaNaleznosci, NoDocumentsGiveTheBlockAndAZeroSumWithTheCustomerCode)
{
    const int u = AddSubscriber(QStringLiteral("Nowak"), QStringLiteral("Jan"), 123);
    const QString pdf = printPdf(u);
    EXPECT_TRUE(pdf.endsWith(QStringLiteral("/NALEZNOSCI_123.pdf"))) << pdf.toStdString();
    const QString text = flat(PdfText(pdf));
    for (const char* expected :
         {"NALEŻNOŚCI UŻYTKOWNIKA", "Światłowodowa Sieć Łódź", "Strona 1",
          "Nr klienta:", "Nazwisko/Nazwa:", "Nowak Jan",
          "Data końca umowy:", "Nr rachunku (dodat.):", "Saldo zaległe:", "Należności", "Data wystawienia",
          "Do rozliczenia", "Termin płatności", "Po term.", "SUMA NALEŻNOŚCI TERMINOWYCH: 0,00 zł"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << " in " << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("1)")));
    EXPECT_EQ(FormDrukListaNaleznosciUsera()->RowCounter, 0);
    const QStringList codes = PdfCodes(pdf, 300);
    EXPECT_TRUE(codes.contains(QStringLiteral("CODE-93:123"))) << codes.join(' ').toStdString();
    KeepCopy(pdf, QStringLiteral("subscriber-printouts"), QStringLiteral("NALEZNOSCI_bez_dokumentow.pdf"));

    // The bar-code setting off: no code.
    SetGlobal(QStringLiteral("DrukujKodyKreskowe"), QStringLiteral("0"));
    EXPECT_TRUE(PdfCodes(printPdf(u), 300).isEmpty());
}

TEST_F(DrukListaNaleznosci, LinesNewestFirstSumOfOpenAmountsAndPagesWithTheShortHeader)
{
    const int u = AddSubscriber(QStringLiteral("Kowalska"), QStringLiteral("Anna"), 77);
    document(u, QStringLiteral("FV/1/2026"), QStringLiteral("2026-01-05"), "100.00", "40.00");
    document(u, QStringLiteral("FV/2/2026"), QStringLiteral("2026-02-05"), "1500.00", "0");
    const QString pdf = printPdf(u);
    const QString text = flat(PdfText(pdf));
    const int first = text.indexOf(QStringLiteral("1) 2026-02-05 FV/2/2026"));
    EXPECT_GE(first, 0) << text.toStdString();
    EXPECT_GT(text.indexOf(QStringLiteral("2) 2026-01-05 FV/1/2026")), first);
    EXPECT_TRUE(text.contains(QStringLiteral("SUMA NALEŻNOŚCI TERMINOWYCH: 1 560,00 zł")));
    KeepCopy(pdf, QStringLiteral("subscriber-printouts"), QStringLiteral("NALEZNOSCI_77.pdf"));

    for (int i = 3; i <= 70; ++i)
        document(u, QStringLiteral("FV/%1/2025").arg(i), QStringLiteral("2025-12-01"), "10.00", "0");
    for (int run = 0; run < 2; ++run) {
        printPdf(u);
        const TReportDocument& doc = *FormDrukListaNaleznosciUsera()->LastDocument;
        ASSERT_GE(doc.pageCount(), 2);
        EXPECT_EQ(FormDrukListaNaleznosciUsera()->PageCounter, doc.pageCount()) << "run " << run;
        EXPECT_EQ(FormDrukListaNaleznosciUsera()->RowCounter, 70);
        const QString page1 = pageText(doc, 0);
        const QString page2 = pageText(doc, 1);
        EXPECT_TRUE(page1.contains(QStringLiteral("Strona 1"))) << "run " << run;
        EXPECT_TRUE(page2.contains(QStringLiteral("Strona 2")));
        EXPECT_TRUE(page1.contains(QStringLiteral("NALEŻNOŚCI UŻYTKOWNIKA")));
        EXPECT_FALSE(page2.contains(QStringLiteral("NALEŻNOŚCI UŻYTKOWNIKA"))) << "the short header";
        EXPECT_TRUE(page2.contains(QStringLiteral("Światłowodowa Sieć Łódź")));
        // White first, then grey: every second line of a page.
        const int linesOnPage1 = int(page1.count(QRegularExpression(QStringLiteral("\\|\\d+\\)\\|"))));
        EXPECT_EQ(greyBoxes(doc, 0), linesOnPage1 / 2);
    }
    KeepCopy(FormDrukListaNaleznosciUsera()->LastPdfFile, QStringLiteral("subscriber-printouts"),
             QStringLiteral("NALEZNOSCI_strony.pdf"));
}

TEST_F(DrukListaNaleznosci, SellerLinesAreThoseOfTheSubscribersCompany)
{
    S()->ExecQuery(QStringLiteral("insert into Podmioty (P_INDEX, P_SKROT, P_NAZWA1, P_NAZWA2, P_CZYAKTYWNY) "
                                  "values (2, 'DRU', 'Druga Sieć Radomsko', 'S.C.', 1)"));
    const int u = AddSubscriber(QStringLiteral("Lis"), QStringLiteral("Ewa"), 5);
    S()->ExecQuery(QStringLiteral("update Userdb set U_PODMIOT=2 where U_INDEX=:p1"), {u});
    const QString text = flat(PdfText(printPdf(u)));
    EXPECT_TRUE(text.contains(QStringLiteral("Druga Sieć Radomsko"))) << text.toStdString();
    EXPECT_EQ(CurrentPodmiotId, 2);
    SetCurrentPodmiot(1);
}

class DrukZestawienieZlecen : public DrukFvTest
{
protected:
    void TearDown() override
    {
        closePreviews();
        DrukFvTest::TearDown();
    }
};

TEST_F(DrukZestawienieZlecen, OrdersListWithoutFromDateCarriesThePeriodCaption)
{
    const int u = AddSubscriber(QStringLiteral("Nowak"), QStringLiteral("Jan"), 42);
    S()->ExecQuery(QStringLiteral("update Userdb set U_TEL1='600100200' where U_INDEX=:p1"), {u});
    InsertRow(S(), "ZleceniaSerwisowe",
              {{"ZS_INDEXUSER", u},
               {"ZS_NUMER", 1},
               {"ZS_NUMERTXT", "Z/1/2026"},
               {"ZS_DATAREJESTRACJI", "2026-03-02"},
               {"ZS_KWOTAPOBRANA", M("80.00")},
               {"ZS_ZAKRES", "Wymiana routera"}});
    TFormZleceniaLista* list = FormZleceniaLista();
    list->show();
    list->DataOd->SetChecked(false);
    list->DataDo->SetDate(QDate(2026, 3, 31));
    list->DataDo->SetChecked(true);
    QPushButton* print = nullptr;
    for (QPushButton* b : list->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Drukuj listę")) print = b;
    ASSERT_TRUE(print);
    print->click();
    list->hide();

    TFormDrukZestawienieZlecen* form = FormDrukZestawienieZlecen();
    EXPECT_EQ(form->Caption, QStringLiteral("od --- do 2026-03-31"));
    ASSERT_TRUE(form->LastDocument);
    const QString page1 = pageText(*form->LastDocument, 0);
    EXPECT_TRUE(page1.contains(QStringLiteral("ZESTAWIENIE ZLECEŃ")));
    EXPECT_TRUE(page1.contains(QStringLiteral("od --- do 2026-03-31")));
    EXPECT_TRUE(page1.contains(QStringLiteral("|1)|2026-03-02|"))) << page1.toStdString();
    EXPECT_TRUE(page1.contains(QStringLiteral("Z/1/2026|Nowak Jan|Wymiana routera|42|600100200")));
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^ZLECENIA_\\d{14}$")).match(form->LastDocument->title).hasMatch())
        << form->LastDocument->title.toStdString();

    // An empty list still prints its header, and to PDF for looking at.
    form->Sql = QStringLiteral("select * from vZleceniaLista where 1=2");
    form->Args = {};
    form->PrinterName = ProgramPdfPrinterName;
    form->PrintDirect();
    EXPECT_EQ(form->RowCounter, 0);
    EXPECT_TRUE(flat(PdfText(form->LastPdfFile)).contains(QStringLiteral("ZESTAWIENIE ZLECEŃ")));
}

TEST_F(DrukZestawienieZlecen, LongListsNumberPagesAndStartAgainAtOne)
{
    const int u = AddSubscriber(QStringLiteral("Nowak"), QStringLiteral("Jan"), 42);
    S()->ExecQuery(
        QStringLiteral("insert into ZleceniaSerwisowe (ZS_INDEXUSER, ZS_NUMER, ZS_NUMERTXT, "
                       "ZS_DATAREJESTRACJI, ZS_ZAKRES) select :p1, seq, seq, '2026-03-01', 'x' from "
                       "seq_1_to_60"),
        {u});
    TFormDrukZestawienieZlecen* form = FormDrukZestawienieZlecen();
    form->PrinterName = ProgramPdfPrinterName;
    form->Sql = QStringLiteral("select * from vZleceniaLista where U_INDEX=:p1 order by ZS_NUMER");
    form->Args = {u};
    form->Caption = QStringLiteral("Nowak Jan");
    for (int run = 0; run < 2; ++run) {
        form->PrintDirect();
        const TReportDocument& doc = *form->LastDocument;
        ASSERT_GE(doc.pageCount(), 2);
        EXPECT_TRUE(pageText(doc, 0).contains(QStringLiteral("Strona 1"))) << "run " << run;
        EXPECT_TRUE(pageText(doc, 1).contains(QStringLiteral("Strona 2")));
        EXPECT_FALSE(pageText(doc, 1).contains(QStringLiteral("ZESTAWIENIE ZLECEŃ")));
        EXPECT_EQ(form->RowCounter, 60);
    }
    KeepCopy(form->LastPdfFile, QStringLiteral("subscriber-printouts"),
             QStringLiteral("ZLECENIA_strony.pdf"));
}
