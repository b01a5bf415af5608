// The interest note printout read back from its PDF: the demand under art.
// 481 with the amount in words, the lines, the total and the payment request
// with the company's account and the note's term, the number's Code 93 and the
// file named after the number; two notes in one run each with their own
// total. Also the list's e-mail of a note through a real SMTP server.
#include "printouts/DrukNotaOdsetkowa.h"
#include "billing/Rozliczenia.h"
#include "billing/forms/NotaOdsetkowaLista.h"
#include "core/DbIni.h"
#include "core/KwotaSlownie.h"
#include "core/MessageBox.h"
#include "core/Query.h"
#include "core/Session.h"
#include "core/forms/DateTimePicker.h"
#include "tests/printouts/DrukFvFixture.h"
#include "tests/support/SmtpTestServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <array>

namespace {

// Fixture for the interest-note printout, built on the invoice printout fixture. Each test gets
// one subscriber in user, and an operator row with index 7. That is the index addNote writes as
// the note's issuer, so the printed issuer line comes from it.
class DrukNotaOdsetkowaTest : public DrukFvTest
{
protected:
    void SetUp() override
    {
        DrukFvTest::SetUp();
        // A fatal failure in the base setup means the database may not be ready, so no rows are
        // added to it.
        if (HasFatalFailure()) return;
        user = AddSubscriber(QStringLiteral("Wiśniewska"), QStringLiteral("Anna"), 12);
        // The upsert overwrites any existing operator 7 instead of failing on the duplicate key.
        // This keeps the printed issuer name the same whatever earlier runs left in the table.
        S()->ExecQuery(
            QStringLiteral("insert into Operator (OP_INDEX, OP_IMIE, OP_NAZWISKO) values (7, 'Ewa', "
                           "'Kasjerska') on duplicate key update OP_IMIE='Ewa', OP_NAZWISKO='Kasjerska'"));
    }
    // A note as the generation leaves it, with its lines (amount, days late,
    // interest): each line charges an invoice of its own, issued 2024-11-15
    // and paid on 2025-02-10 that many days after its due date.
    int addNote(const QString& number, const std::vector<std::array<const char*, 3>>& lines)
    {
        // The amount due is the sum of the interest column, not of the settled amounts. For
        // example, 15.00 + 2.47 gives the 17.47 that the first test expects in words and in the
        // total.
        Amount4 total;
        for (const auto& l : lines)
            total += M(l[2]);
        // The fixed values are what the tests read back: the rate 7.5 prints as "7,50 %", issuer
        // '7' is the operator from SetUp, and the 14-day term appears in the payment request. Only
        // the number text varies per note.
        S()->ExecQuery(
            QStringLiteral("insert into Nota (NO_INDEXUSER, NO_DATAWYSTAWIENIA, NO_DATAPLATNOSCI, "
                           "NO_OPROCENTOWANIE, NO_WYSTAWIL, NO_KWOTADOZAPLATY, NO_NUMER, NO_NUMERTXT, "
                           "NO_UWAGI, NO_TERMINDNI, NO_FORMAPLATNOSCI) values (:p1, '2025-03-10', "
                           "'2025-03-24', 7.5, '7', :p2, 3, :p3, :p4, 14, 'przelew')"),
            {user, total, number, QStringLiteral("Za okres od : 2025-01-01 do 2025-02-28")});
        // This reads the key of the Nota row inserted just above. It has to run before the
        // invoices below insert rows of their own.
        const int id = S()->GetQueryValueAsInteger(QStringLiteral("select last_insert_id()"));
        const QDate issued(2024, 11, 15), paid(2025, 2, 10);
        for (const auto& l : lines) {
            // The counter is kept on the fixture, so invoice numbers run on across notes and
            // lines. A note's second line is therefore "FV 2/11/2024".
            const QString doc = QStringLiteral("FV %1/11/2024").arg(++invoices);
            // The due date is the payment date minus the days late. With 73 it falls 73 days
            // before payment, which is 14 days after issue. That 14 is passed to AddInvoice as the
            // invoice's term, so the printed due date agrees with the days late.
            const QDate due = paid.addDays(-QString::fromLatin1(l[1]).toInt());
            const int fv =
                AddInvoice(user, doc, {{QStringLiteral("Abonament"), M(l[0]), {}, QStringLiteral("23%"), {}}},
                           issued, int(issued.daysTo(due)));
            // Paying the full amount on the payment date creates the settlement row that the note
            // line must point to.
            EXPECT_TRUE(PayDocument(QStringLiteral("F"), fv, QStringLiteral("przelew"),
                                    paid.toString(Qt::ISODate), M(l[0])));
            // Each invoice is paid once, so the lookup by document finds one settlement.
            const int oplata = S()->GetQueryValueAsInteger(
                QStringLiteral("select OR_INDEXOPLATY from OplatyRozliczenia where OR_INDEXDOC=:p1"), {fv});
            // Days late and interest are stored as given, not recalculated, so the printout shows
            // exactly the tuple's values.
            S()->ExecQuery(
                QStringLiteral(
                    "insert into NotaPozycje (NOP_INDEXNOTA, NOP_INDEXDOC, NOP_INDEXOPLATY, "
                    "NOP_KWOTAROZLICZONA, NOP_SPOZNIENIE, NOP_KWOTAODSETEK, NOP_DATAPLATNOSCI, "
                    "NOP_DATAROZLICZENIA, NOP_NUMERDOCTXT, NOP_DATADOC) values (:p1, :p2, :p3, :p4, "
                    ":p5, :p6, :p7, :p8, :p9, :p10)"),
                {id, fv, oplata, M(l[0]), QString::fromLatin1(l[1]), M(l[2]), due.toString(Qt::ISODate),
                 paid.toString(Qt::ISODate), doc, issued.toString(Qt::ISODate)});
        }
        return id;
    }
    QString printPdf(const QString& sql)
    {
        TFormDrukNotaOdsetkowa* form = FormDrukNotaOdsetkowa();
        // The printer comes from the operator's "DrukarkaPDF" setting. PrintDirect writes the
        // file, and LastPdfFile holds its path. Every row the query returns is printed into that
        // one file.
        form->PrinterName = ReadIniString(OperatorId, QStringLiteral("DrukarkaPDF"), QString());
        form->QNota()->SetSQL(sql);
        form->PrintDirect();
        return form->LastPdfFile;
    }
    int user = 0;
    int invoices = 0; // numbers the invoices the notes charge
};

TEST_F(DrukNotaOdsetkowaTest, ANoteDemandsItsInterestWithTheCalculationAndTheRequest)
{
    const int note =
        addNote(QStringLiteral("3/3/2025"), {{"1000.00", "73", "15.00"}, {"400.00", "30", "2.47"}});
    const QString pdf = printPdf(QStringLiteral("select * from vNotyLista where NO_INDEX=%1").arg(note));
    // The slashes of the number become underscores in the file name, while the document title
    // keeps them.
    EXPECT_EQ(QFileInfo(pdf).fileName(), QStringLiteral("NOTA_3_3_2025.pdf"));
    EXPECT_EQ(FormDrukNotaOdsetkowa()->LastDocument->title, QStringLiteral("NOTA_3/3/2025"));
    const QString text = flat(PdfText(pdf));
    for (const QString& expected :
         {QStringLiteral("NOTA ODSETKOWA Nr 3/3/2025"),
          QStringLiteral("Za okres od : 2025-01-01 do 2025-02-28"),
          QStringLiteral("Na podstawie art. 481 ustawy z dnia 23 kwietnia 1964 r. Kodeks cywilny"),
          QStringLiteral("kwoty: 17,47 zł"),
          flat(QStringLiteral("(słownie: ") + AmountInWords(M("17.47")) + ")"),
          QStringLiteral("1) FV 1/11/2024 2024-11-15 2024-11-29 2025-02-10"), QStringLiteral("73 dni"),
          QStringLiteral("2) FV 2/11/2024"), QStringLiteral("RAZEM: 17,47 zł"),
          QStringLiteral("Wymienioną sumę prosimy przekazać na nasz rachunek bankowy nr"),
          QStringLiteral("12 1240 1037 1111 0010 1234 5678"),
          QStringLiteral("w ciągu 14 dni od daty otrzymania niniejszego wezwania."),
          QStringLiteral("Wystawił: Ewa Kasjerska"), QStringLiteral("Stopa oprocentowania 7,50 %"),
          QStringLiteral("Wiśniewska Anna"), QStringLiteral("Światłowodowa Sieć Łódź")})
        EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << "\n" << text.toStdString();
    // The Code 93 symbol carries the note's number text as stored.
    EXPECT_TRUE(PdfCodes(pdf).contains(QStringLiteral("CODE-93:3/3/2025")))
        << PdfCodes(pdf).join(' ').toStdString();
    KeepCopy(pdf, QStringLiteral("notes"), QStringLiteral("NOTA_3_3_2025.pdf"));
    RenderPng(pdf);
}

TEST_F(DrukNotaOdsetkowaTest, EachNoteOfARunClosesWithItsOwnTotal)
{
    const int a = addNote(QStringLiteral("3/3/2025"), {{"1000.00", "73", "15.00"}});
    const int b = addNote(QStringLiteral("4/3/2025"), {{"2000.00", "73", "30.00"}, {"100.00", "10", "0.21"}});
    // Ordering by index puts note a first, and the left/mid split below relies on that order.
    const QString pdf = printPdf(
        QStringLiteral("select * from vNotyLista where NO_INDEX in (%1,%2) order by NO_INDEX").arg(a).arg(b));
    const QString text = flat(PdfText(pdf));
    // A total and a payment request appear once per note, never once for the whole run.
    EXPECT_EQ(text.count(QStringLiteral("RAZEM:")), 2);
    EXPECT_EQ(text.count(QStringLiteral("w ciągu 14 dni")), 2);
    const qsizetype second = text.indexOf(QStringLiteral("NOTA ODSETKOWA Nr 4/3/2025"));
    // indexOf gives -1 when the heading is missing. The assertion stops the test before left and
    // mid work with that value, and requiring more than 0 also needs text before it.
    ASSERT_GT(second, 0);
    // The first note's total before the second note, the second's after it.
    EXPECT_TRUE(text.left(second).contains(QStringLiteral("RAZEM: 15,00 zł")));
    EXPECT_TRUE(text.mid(second).contains(QStringLiteral("RAZEM: 30,21 zł")));
    // The first note's total must not reappear after the second heading, so nothing carries over
    // from one note to the next.
    EXPECT_FALSE(text.mid(second).contains(QStringLiteral("RAZEM: 15,00 zł")));
    EXPECT_GE(PdfPages(pdf), 2);
    KeepCopy(pdf, QStringLiteral("notes"), QStringLiteral("NOTY_dwie_3_4_3_2025.pdf"));
}

// The list's e-mail: the note's PDF from the PDF printer, attached.
class NotaOdsetkowaListaEmailTest : public DrukNotaOdsetkowaTest
{
protected:
    void SetUp() override
    {
        DrukNotaOdsetkowaTest::SetUp();
        if (HasFatalFailure()) return;
        // Every message box is answered OK without showing, and ClearRecorded leaves only this
        // test's messages for shown().
        TMD::SetTestHook([](const TMD::Shown&) { return mrOk; });
        TMD::ClearRecorded();
    }
    void TearDown() override
    {
        // The hook is removed before the base teardown, so later tests do not get automatic
        // answers.
        TMD::ClearTestHook();
        DrukNotaOdsetkowaTest::TearDown();
    }
    QStringList shown() const
    {
        QStringList out;
        // Collects the texts of the recorded message boxes, in the order they were shown.
        for (const TMD::Shown& s : TMD::Recorded())
            out << s.text;
        return out;
    }
};

TEST_F(NotaOdsetkowaListaEmailTest, TheNotesPdfGoesToTheSubscriber)
{
    TSmtpTestServer server;
    ASSERT_TRUE(server.Started()) << server.StartError().toStdString();
    // Points the program's mail settings at the local test server.
    server.WriteMailSettings();
    // Without an address the send path stops with a message, as the next test shows.
    S()->ExecQuery(QStringLiteral("update Userdb set U_EMAIL='zofia@orlix.test' where U_INDEX=:p1"), {user});
    const int note = addNote(QStringLiteral("3/3/2025"), {{"1000.00", "73", "15.00"}});
    TFormNotaOdsetkowaLista list;
    // The notes are of March 2025, before the list's last three months.
    list.DateFrom->SetChecked(false);
    list.show();
    // The list must be on the note just added, because WyslijEmail sends the current row.
    ASSERT_EQ(list.CurrentKey(), note);
    list.WyslijEmail();
    EXPECT_EQ(shown(), QStringList{QStringLiteral("Wiadomość została wysłana")});
    const QList<QJsonObject> messages = server.Messages();
    ASSERT_EQ(messages.size(), 1);
    // Only the end of the subject is checked, since the subject may carry a prefix before the
    // note's kind and number.
    EXPECT_TRUE(
        messages[0][QStringLiteral("subject")].toString().endsWith(QStringLiteral("Nota odsetkowa 3/3/2025")))
        << messages[0][QStringLiteral("subject")].toString().toStdString();
    QStringList files;
    // Only parts with a file name count as attachments; the body parts have none.
    for (const QJsonValue& p : messages[0][QStringLiteral("parts")].toArray())
        if (!p[QStringLiteral("filename")].toString().isEmpty())
            files << p[QStringLiteral("filename")].toString();
    EXPECT_EQ(files, QStringList{QStringLiteral("NOTA_3_3_2025.pdf")});
    const QList<QByteArray> raw = server.RawMessages();
    ASSERT_EQ(raw.size(), 1);
    const QString dir = TestOutputDir(QStringLiteral("notes"));
    QDir().mkpath(dir);
    // The raw message is kept as an .eml file in the notes output folder.
    QFile eml(QDir(dir).filePath(QStringLiteral("nota.eml")));
    ASSERT_TRUE(eml.open(QIODevice::WriteOnly));
    eml.write(raw[0]);
    list.hide();
}

TEST_F(NotaOdsetkowaListaEmailTest, WithoutAnAddressNothingIsPrinted)
{
    addNote(QStringLiteral("3/3/2025"), {{"1000.00", "73", "15.00"}});
    TFormNotaOdsetkowaLista list;
    // The notes are of March 2025, before the list's last three months.
    list.DateFrom->SetChecked(false);
    list.show();
    // Resetting first means a null after the call shows that this call printed nothing, rather
    // than reflecting an earlier print.
    FormDrukNotaOdsetkowa()->LastDocument.reset();
    list.WyslijEmail();
    EXPECT_EQ(shown(), QStringList{QStringLiteral("Brak adresu email w kartotece użytkownika")});
    EXPECT_EQ(FormDrukNotaOdsetkowa()->LastDocument, nullptr);
    // No PDF may be left in the export folder under the note's file name either.
    EXPECT_FALSE(QFile::exists(ExportFolder + QStringLiteral("NOTA_3_3_2025.pdf")));
    list.hide();
}

} // namespace
