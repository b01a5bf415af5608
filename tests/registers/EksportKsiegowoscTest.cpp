// The files handed to an outside accountant: EDI++ in both variants, the two
// Enova tables and the MKRP file. The accountant's program reads them by
// field position, so four invoices pin every format byte for byte and the
// edge cases check what would shift a field.
#include "ksef/forms/EksportKsiegowosc.h"
#include "billing/forms/FvLista.h"
#include "core/DbIni.h"
#include "core/Funkcje.h"
#include "core/Funkcje2.h"
#include "core/MessageBox.h"
#include "core/Podmioty.h"
#include "core/Session.h"
#include "core/forms/DateTimePicker.h"
#include "ksef/EksportFaktur.h"
#include "ksef/EksportKsiegowoscDane.h"
#include "ksef/EksportMkrp.h"
#include "tests/registers/EdiPlusCheck.h"
#include "tests/registers/RegistersFixture.h"
#include "tests/support/RowInsert.h"
#include "tests/support/TypedIdentifiers.h"
#include "tests/support/XlsxReadBack.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QTimer>
#include <random>

namespace {

// Expected copies are read from the source tree, so expectGolden only works where ORLIX_SOURCE_DIR
// was defined at build time; the test output directory only gets copies for inspection.
const QString kGolden = QStringLiteral(ORLIX_SOURCE_DIR "/tests/data/accounting/");
// Every WriteEdiEpp call is given this fixed moment, so whatever the writer stamps from it is the
// same on each run and the byte-for-byte comparison with the expected files can hold.
const QDateTime kNow(QDate(2026, 4, 2), QTime(9, 15, 30));

// Decodes code page 1250 bytes into a QString, so lines can be split and compared as text and a
// mismatch prints readably.
QString cp1250(const QByteArray& bytes)
{
    return Cp1250ToString(bytes);
}

// Fields of one record, counting commas outside double quotes.
int ediFieldCount(const QString& line)
{
    // Starts at 1 because a line with no separator is still one field, so an empty line also
    // counts 1; each comma outside quotes adds one. For `"FS",1,"a,b"` only the first two commas
    // count, giving 3.
    int n = 1;
    bool quoted = false;
    for (QChar c : line) {
        // A doubled quote inside a text toggles twice, so the quoted state after it is the same as
        // before it.
        if (c == QLatin1Char('"')) quoted = !quoted;
        if (c == QLatin1Char(',') && !quoted) ++n;
    }
    return n;
}

// Buyers' tax ids as people type them, generated, each with the form it is
// written in: a Polish NIP in every form, each member state's VAT number in
// one, other countries' ids with their code; only forms that fit the
// 20 characters of a buyer's tax id column.
void addGeneratedBuyers(std::vector<std::pair<QString, QString>>& buyers, std::mt19937& rng)
{
    // Takes the list by value and returns the filtered copy; forms over 20 characters are dropped
    // because they would not fit the buyer's tax id column.
    const auto fitting = [](QStringList forms) {
        forms.removeIf([](const QString& f) { return f.size() > 20; });
        return forms;
    };
    // Two random NIPs, each pushed in every fitting form, each form paired with the bare NIP as
    // the value the file must carry.
    for (int i = 0; i < 2; ++i) {
        const QString nip = typed::RandomNip(rng);
        for (const QString& form : fitting(typed::NipForms(nip)))
            buyers.push_back({form, nip});
    }
    // One random number per member-state shape and one of its fitting forms picked by rng; the
    // expected value is the country code followed by the number. At least one form of each shape
    // has to survive the filter for an index to be drawn.
    for (const auto& [code, shape] : typed::EuVatShapes()) {
        const QString number = typed::RandomOfShape(shape, rng);
        const QStringList forms = fitting(typed::EuVatForms(code, number));
        buyers.push_back({forms[qsizetype(rng() % forms.size())], code + number});
    }
    // Three non-member countries with ten-digit numbers; as for the member states, the expected
    // value keeps the country code in front.
    for (const char* code : {"UA", "NO", "US"}) {
        const QString number = typed::RandomOfShape(QStringLiteral("dddddddddd"), rng);
        const QStringList forms = fitting(typed::ForeignForms(QString::fromLatin1(code), number));
        buyers.push_back({forms[qsizetype(rng() % forms.size())], QString::fromLatin1(code) + number});
    }
}

// Every test below relies on SetUp's dialog hook: dialogs are not shown but answered with m_answer
// and their texts recorded for shown(), and m_out receives copies of the written files.
class EksportKsiegowosc : public RegistersTest
{
protected:
    void SetUp() override
    {
        RegistersTest::SetUp();
        // If the base setup already failed fatally, nothing is hooked or written, so the test
        // stops on that failure alone.
        if (HasFatalFailure()) return;
        // The lambda reads m_answer when a dialog comes up, not when it is installed, so a test
        // may change the answer between exports, as the .ini export test does with mrNo then
        // mrYes.
        TMD::SetTestHook([this](const TMD::Shown&) { return m_answer; });
        // Texts recorded by an earlier test are dropped, so shown() holds only this test's dialogs
        // in order.
        TMD::ClearRecorded();
        // U_NrKonta is given a fixed value before any export runs, so nothing in the written files
        // depends on what the database held before.
        WriteIniString(0, QStringLiteral("U_NrKonta"), QStringLiteral("11 1020 0000 0000 0000 0000 0000"));
        m_out = TestOutputDir(QStringLiteral("accounting"));
    }
    void TearDown() override
    {
        // The hook and the recorded texts are cleared before the base teardown, so no later test
        // inherits the automatic answers.
        TMD::ClearTestHook();
        TMD::ClearRecorded();
        RegistersTest::TearDown();
    }

    // Returns the value InsertRow gives back, which the callers put in TDocSpec::User and which
    // later appears as the contractor code. Every subscriber gets the same address and NIP and
    // U_PODMIOT 1; only the number, names and account differ.
    int addSubscriber(int number, const char* surname, const char* name, const char* account)
    {
        return InsertRow(S(), "Userdb",
                         {{"U_NRKLIENTA", number},
                          {"U_NAZWISKO", QString::fromUtf8(surname)},
                          {"U_IMIE", QString::fromUtf8(name)},
                          {"U_ADR_ULICA", QStringLiteral("Długa")},
                          {"U_ADR_NRDOMU", QStringLiteral("5")},
                          {"U_ADR_NRLOKALU", QStringLiteral("3")},
                          {"U_ADR_KOD", QStringLiteral("90-001")},
                          {"U_ADR_MIEJSCOWOSC", QStringLiteral("Łódź")},
                          {"U_ADR_POCZTA", QStringLiteral("Łódź")},
                          {"U_NIP", QStringLiteral("526-000-12-46")},
                          {"U_NRRACHUNKU1", QString::fromUtf8(account)},
                          {"U_PODMIOT", 1},
                          {"U_DATAWYKLUCZENIAZBLOKAD", QStringLiteral("0000-00-00")}});
    }

    // The rest of an invoice the register fixture leaves out: group gross
    // sums, VAT descriptions, payment and due date. What is not paid at issue
    // is to pay and open: no payment settled it.
    void complete(int fv, const QString& paid, const QString& toPay, const QString& due,
                  const QString& form = QStringLiteral("przelew"))
    {
        // Gross sums of A, B and D are net plus VAT, those of C, G and NP the net alone. The
        // amount to pay is bound to both FV_KWOTADOZAPLATY and FV_KWOTADOROZLICZENIA, so an unpaid
        // amount stays open. Parameters bind in list order: p1 paid, p2 and p3 to pay, p4 due, p5
        // form, p6 the invoice index.
        S()->ExecQuery(
            QStringLiteral(
                "update Fv set FV_SUMABRUTTO_A=FV_SUMANETTO_A+FV_SUMAVAT_A, "
                "FV_SUMABRUTTO_B=FV_SUMANETTO_B+FV_SUMAVAT_B, FV_SUMABRUTTO_C=FV_SUMANETTO_C, "
                "FV_SUMABRUTTO_D=FV_SUMANETTO_D+FV_SUMAVAT_D, FV_SUMABRUTTO_G=FV_SUMANETTO_G, "
                "FV_SUMABRUTTO_NP=FV_SUMANETTO_NP, FV_OPISVAT_A='23%', FV_OPISVAT_B='8%', FV_OPISVAT_C='0%', "
                "FV_OPISVAT_D='5%', FV_OPISVAT_G='zw', FV_OPISVAT_NP='np', FV_KWOTAWPLACONA=:p1, "
                "FV_KWOTADOZAPLATY=:p2, FV_KWOTADOROZLICZENIA=:p3, FV_DATAPLATNOSCI=:p4, "
                "FV_FORMAPLATNOSCI=:p5 "
                "where FV_INDEX=:p6"),
            {paid, toPay, toPay, due, form, fv});
    }

    // Four invoices of March 2026: groups A, B, G and a 0 % one; paid, unpaid,
    // part paid; a buyer with two; a long name with quotes; with and without a
    // flat; a NIP with hyphens; Polish letters.
    void fourInvoices()
    {
        // Subscribers 7, 12 and 123; the quotes in 12's surname and the semicolon in 123's test
        // the quoting of the .epp records and the cells of the workbook tables.
        const int kowalski = addSubscriber(7, "Kowalski", "Jan", "");
        const int wisniewska =
            addSubscriber(12, "Wiśniewska-\"Kowal\"", "Małgorzata", "53 1020 0000 0000 0000 1234 5678");
        const int syn = addSubscriber(123, "Kowalski; Syn", "", "");
        // Invoice a keeps the fixture's default sums; 123 paid and 0 to pay make it the paid one.
        TDocSpec a;
        a.Number = QStringLiteral("FV/1/03/2026");
        a.Date = QStringLiteral("2026-03-05");
        a.User = kowalski;
        a.Ulica = QStringLiteral("Długa");
        a.Miejscowosc = QStringLiteral("Łódź");
        a.Kod = QStringLiteral("90-001");
        complete(AddDoc(a), QStringLiteral("123"), QStringLiteral("0"), QStringLiteral("2026-03-19"));

        // b copies a, so subscriber 7 is the buyer with two invoices; clearing NrLokalu gives the
        // address without a flat.
        TDocSpec b = a;
        b.Number = QStringLiteral("FV/2/03/2026");
        b.Date = QStringLiteral("2026-03-10");
        b.NrLokalu.clear();
        b.Sums = {"50", "0", "0", "0", "0", "100", "8", "0", "0"};
        complete(AddDoc(b), QStringLiteral("0"), QStringLiteral("158"), QStringLiteral("2026-03-24"));

        // c is the part-paid one: 43 paid and 100 still to pay, with quotes in the street and in
        // the payment form and the NIP written with hyphens.
        TDocSpec c;
        c.Number = QStringLiteral("FV/3/03/2026");
        c.Date = QStringLiteral("2026-03-15");
        c.User = wisniewska;
        c.Nazwisko = QStringLiteral("Wiśniewska-\"Kowal\"");
        c.Imie = QStringLiteral("Małgorzata");
        c.Ulica = QStringLiteral("Długa \"Nowa\"");
        c.NrDomu = QStringLiteral("12");
        c.NrLokalu.clear();
        c.Nip = QStringLiteral("526-000-12-46");
        c.Sums = {"0", "0", "20", "0", "0", "0", "0", "100", "23"};
        complete(AddDoc(c), QStringLiteral("43"), QStringLiteral("100"), QStringLiteral("2026-03-29"),
                 QStringLiteral("przelew \"bank\""));

        // d has no first name, house number, flat or NIP and is paid in cash, so the empty fields
        // must still keep their places.
        TDocSpec d;
        d.Number = QStringLiteral("FV/4/03/2026");
        d.Date = QStringLiteral("2026-03-20");
        d.User = syn;
        d.Nazwisko = QStringLiteral("Kowalski; Syn");
        d.Imie.clear();
        d.Ulica = QStringLiteral("Polna");
        d.NrDomu.clear();
        d.NrLokalu.clear();
        d.Nip.clear();
        d.Sums = {"0", "0", "1234.5", "0", "0", "0", "0", "0", "0"};
        complete(AddDoc(d), QStringLiteral("0"), QStringLiteral("1234.5"), QStringLiteral("2026-04-03"),
                 QStringLiteral("gotówka"));
    }

    // The period that holds all four invoices of fourInvoices, whose dates fall inside it.
    TAccountingPeriod march() const
    {
        TAccountingPeriod p;
        p.From = QDate(2026, 3, 1);
        p.To = QDate(2026, 3, 31);
        return p;
    }

    // The file compared with its golden copy, which the test output keeps.
    void expectGolden(const QString& written, const QString& golden)
    {
        // The written bytes are read before anything else touches the file; the copy in m_out is
        // removed first because QFile::copy does not overwrite an existing file.
        const QByteArray bytes = ReadFile(written);
        QFile::remove(m_out + QLatin1Char('/') + golden);
        QFile::copy(written, m_out + QLatin1Char('/') + golden);
        const QByteArray expected = ReadFile(kGolden + golden);
        // A missing expected file stops the test here instead of comparing against an empty array.
        ASSERT_FALSE(expected.isEmpty()) << golden.toStdString();
        // The text comparison prints a readable difference; the byte comparison after it stays the
        // deciding check.
        EXPECT_EQ(cp1250(bytes).toStdString(), cp1250(expected).toStdString()) << golden.toStdString();
        EXPECT_EQ(bytes, expected) << golden.toStdString();
    }

    QStringList lines(const QString& path) const
    {
        // Splits on CR LF only: a trailing CR LF yields a final empty string, and a bare LF stays
        // inside its line.
        return cp1250(ReadFile(path)).split(QStringLiteral("\r\n"));
    }

    QString databaseName() { return S()->GetQueryValueAsString(QStringLiteral("select database()")); }
    // The texts the hook recorded, in the order the dialogs came up; index 0 is usually the
    // confirmation and index 1 the result.
    QStringList shown() const
    {
        QStringList out;
        for (const TMD::Shown& s : TMD::Recorded())
            out << s.text;
        return out;
    }

    // Yes by default, so every confirmation lets the export go ahead unless a test changes it.
    int m_answer = mrYes;
    QString m_out;
};

TEST_F(EksportKsiegowosc, EdiEppBothVariantsEqualTheirGoldenFiles)
{
    fourInvoices();
    // Both variants write the same file name, so the second run replaces the first; each is
    // compared with its own expected copy before that happens.
    for (const char* variant : {"S4", "GT"}) {
        const TEdiResult r = WriteEdiEpp(QLatin1String(variant), march(), kNow);
        EXPECT_EQ(r.Count, 4);
        EXPECT_EQ(r.FileName, ExportFolder + QStringLiteral("eksport.epp"));
        EXPECT_EQ(r.Message, QStringLiteral("Eksport zakończony. Wyeksportowano 4 dokumentów do pliku \r\n") +
                                 r.FileName);
        expectGolden(r.FileName, QStringLiteral("eksport_%1.epp").arg(QLatin1String(variant)));
        // "ł" in code page 1250.
        EXPECT_TRUE(ReadFile(r.FileName).contains('\xB3'));
    }
}

TEST_F(EksportKsiegowosc, EdiEppRecordsKeepTheirFieldCountWhateverTheTexts)
{
    fourInvoices();
    for (const char* variant : {"S4", "GT"}) {
        const TEdiResult r = WriteEdiEpp(QLatin1String(variant), march(), kNow);
        const QStringList l = lines(r.FileName);
        int fs = 0, contractors = 0;
        for (int i = 0; i < l.size(); ++i) {
            // Each document header must have 62 fields, and an even quote count means every quoted
            // text closed, since a doubled quote adds two.
            if (l[i].startsWith(QStringLiteral("\"FS\","))) {
                ++fs;
                EXPECT_EQ(ediFieldCount(l[i]), 62) << l[i].toStdString();
                EXPECT_EQ(l[i].count(QLatin1Char('"')) % 2, 0) << l[i].toStdString();
            }
            // Contractor lines begin three lines after the section name, past the empty line and
            // "[ZAWARTOSC]", and run to the empty line that ends the block.
            if (l[i] == QStringLiteral("\"KONTRAHENCI\""))
                for (int j = i + 3; j < l.size() && !l[j].isEmpty(); ++j) {
                    ++contractors;
                    EXPECT_EQ(ediFieldCount(l[j]), 30) << l[j].toStdString();
                }
        }
        EXPECT_EQ(fs, 4);
        // Kowalski's two invoices: one contractor line in both variants.
        EXPECT_EQ(contractors, 3);
    }
}

// Buyers whose texts hold what the record separators are made of: commas in
// the town, quotes and line breaks in the name, street and payment form; two
// namesakes with a name longer than the code. The file is read the way the
// accounting program reads it.
TEST_F(EksportKsiegowosc, EdiEppIsReadByAnEdiPlusReaderWhateverTheTexts)
{
    fourInvoices();
    // The comma and quotes in the name, the town and the street are the characters that separate
    // and delimit fields.
    const QString longName = QStringLiteral("Przedsiębiorstwo Usługowe, \"Nowak\"");
    const int first = addSubscriber(31, "Nowak", "Jan", "");
    const int second = addSubscriber(32, "Nowak", "Jan", "");
    // Starts at 10 so the three new numbers follow the four invoices without sharing a number with
    // them.
    int n = 10;
    // The first namesake has one invoice and the second two, so the contractor list must still
    // hold each code once.
    for (const int user : {first, second, second}) {
        TDocSpec d;
        d.Number = QStringLiteral("FV/%1/03/2026").arg(++n);
        d.Date = QStringLiteral("2026-03-25");
        d.User = user;
        d.Nazwisko = longName;
        d.Imie = QStringLiteral("Jan\r\nJunior");
        d.Miejscowosc = QStringLiteral("Kraków, Nowa Huta");
        d.Ulica = QStringLiteral("os. Centrum \"C\", blok 7");
        d.Kod = QStringLiteral("31-900");
        complete(AddDoc(d), QStringLiteral("0"), QStringLiteral("123"), QStringLiteral("2026-04-08"),
                 QStringLiteral("przelew,\r\n14 dni"));
    }
    // The company's own town and name also get a comma and quotes, so the records built from the
    // settings are tested too.
    WriteIniString(0, QStringLiteral("U_Miejscowosc"), QStringLiteral("Kraków, Podgórze"));
    WriteIniString(0, QStringLiteral("U_Nazwa1"), QStringLiteral("\"Sieć\", sp. z o.o."));

    for (const char* variant : {"S4", "GT"}) {
        SCOPED_TRACE(variant);
        const TEdiResult r = WriteEdiEpp(QLatin1String(variant), march(), kNow);
        // The four invoices of fourInvoices plus the three added here.
        ASSERT_EQ(r.Count, 7);
        const TEdiFile f = ReadEdiFile(ReadFile(r.FileName));
        EXPECT_TRUE(f.faults.isEmpty()) << f.faults.join(QLatin1Char('\n')).toStdString();
        const std::vector<TEdiRecord> documents = EdiDocuments(f, QStringLiteral("FS"));
        ASSERT_EQ(documents.size(), 7u);

        QSet<QString> contractorCodes, groupCodes;
        for (const TEdiRecord& c : EdiSection(f, QStringLiteral("KONTRAHENCI"))) {
            contractorCodes.insert(c[1].text);
            // A code longer than 20 characters could not be held by the accounting program.
            EXPECT_LE(c[1].text.size(), 20) << "the code of the accounting program";
        }
        for (const TEdiRecord& g : EdiSection(f, QStringLiteral("GRUPYKONTRAHENTOW")))
            groupCodes.insert(g[0].text);
        QSet<QString> namesakeCodes;
        for (const TEdiRecord& d : documents) {
            // Field 11 of the document header is the contractor code; field 6, the document
            // number, labels any failure.
            const QString code = d[11].text;
            EXPECT_TRUE(contractorCodes.contains(code)) << d[6].text.toStdString();
            EXPECT_TRUE(groupCodes.contains(code)) << d[6].text.toStdString();
            if (d[13].text.startsWith(QStringLiteral("Przedsiębiorstwo"))) {
                namesakeCodes.insert(code);
                // The texts arrive whole, quotes kept, a line break read as a blank.
                EXPECT_EQ(d[14].text, QStringLiteral("Kraków, Nowa Huta"));
                // The CR LF in the first name arrives as one blank: "Jan\r\nJunior" becomes "Jan
                // Junior", joined to the surname with a blank.
                EXPECT_EQ(d[13].text, QStringLiteral("Przedsiębiorstwo Usługowe, \"Nowak\" Jan Junior"));
                // The amount of 123 is written with two decimals in S4 and four in GT.
                EXPECT_EQ(d[29].text, QLatin1String(variant) == QLatin1String("S4")
                                          ? QStringLiteral("123.00")
                                          : QStringLiteral("123.0000"));
                // The due date as 14 digits with a zero time of day.
                EXPECT_EQ(d[34].text, QStringLiteral("20260408000000"));
                if (QLatin1String(variant) == QLatin1String("GT")) {
                    // Only GT checks field 20, which must hold the town quoted and whole despite
                    // its comma.
                    EXPECT_EQ(d[20].text, QStringLiteral("Kraków, Nowa Huta"));
                    EXPECT_TRUE(d[20].quoted);
                }
            }
        }
        // The codes are the two subscribers' indexes, so two buyers with the same name stay two
        // contractors.
        EXPECT_EQ(namesakeCodes, (QSet<QString>{QString::number(first), QString::number(second)}));
        // Every contractor has a group record and every group record names a contractor.
        EXPECT_EQ(contractorCodes, groupCodes);
    }
}

// Two months of one buyer who moved and married between them: the
// accounting program keys contractors by code, so each code is one record,
// with the buyer's latest data; a quote and a line break in a name arrive
// as the format writes them.
TEST_F(EksportKsiegowosc, EdiEppListsEachContractorOnceWithTheLatestData)
{
    const int buyer = addSubscriber(41, "Kowalska", "Anna", "");
    const int other = addSubscriber(42, "Nowak", "Jan", "");
    // Five invoices over two months: subscriber 41 has three and changes surname, street and town
    // in the second month; subscriber 42 has two, with quotes in the surname and a line break
    // added to the name in the second month.
    const struct
    {
        const char* number;
        const char* date;
        int user;
        const char* surname;
        const char* name;
        const char* street;
        const char* town;
    } invoices[] = {
        {"FV/1/02/2026", "2026-02-05", buyer, "Kowalska", "Anna", "Długa", "Łódź"},
        {"FV/2/02/2026", "2026-02-06", other, "Nowak \"Junior\"", "Jan", "Polna", "Kutno"},
        {"FV/3/02/2026", "2026-02-20", buyer, "Kowalska", "Anna", "Długa", "Łódź"},
        {"FV/1/03/2026", "2026-03-05", buyer, "Kowalska-Nowak", "Anna", "Leśna", "Zgierz"},
        {"FV/2/03/2026", "2026-03-06", other, "Nowak \"Junior\"", "Jan\r\nMaria", "Polna", "Kutno"},
    };
    for (const auto& i : invoices) {
        TDocSpec d;
        d.Number = QString::fromLatin1(i.number);
        d.Date = QString::fromLatin1(i.date);
        d.User = i.user;
        d.Nazwisko = QString::fromUtf8(i.surname);
        d.Imie = QString::fromUtf8(i.name);
        d.Ulica = QString::fromUtf8(i.street);
        d.Miejscowosc = QString::fromUtf8(i.town);
        complete(AddDoc(d), QStringLiteral("0"), QStringLiteral("123"), QStringLiteral("2026-04-08"));
    }
    // One period covering both months, so both addresses of subscriber 41 reach the same file.
    TAccountingPeriod twoMonths;
    twoMonths.From = QDate(2026, 2, 1);
    twoMonths.To = QDate(2026, 3, 31);
    for (const char* variant : {"S4", "GT"}) {
        SCOPED_TRACE(variant);
        const TEdiResult r = WriteEdiEpp(QLatin1String(variant), twoMonths, kNow);
        ASSERT_EQ(r.Count, 5);
        const TEdiFile f = ReadEdiFile(ReadFile(r.FileName));
        EXPECT_TRUE(f.faults.isEmpty()) << f.faults.join(QLatin1Char('\n')).toStdString();
        const std::vector<TEdiRecord> contractors = EdiSection(f, QStringLiteral("KONTRAHENCI"));
        // Five documents but two codes, so two contractor records.
        ASSERT_EQ(contractors.size(), 2u);
        EXPECT_EQ(EdiSection(f, QStringLiteral("GRUPYKONTRAHENTOW")).size(), 2u);
        for (const TEdiRecord& c : contractors) {
            // Subscriber 41's record carries the data of the last invoice: surname and name in
            // field 2, town in field 4, street in field 6.
            if (c[1].text == QString::number(buyer)) {
                EXPECT_EQ(c[2].text, QStringLiteral("Kowalska-Nowak Anna"));
                EXPECT_EQ(c[4].text, QStringLiteral("Zgierz"));
                EXPECT_EQ(c[6].text, QStringLiteral("Leśna"));
            } else {
                EXPECT_EQ(c[1].text, QString::number(other));
                // Quotes kept and the CR LF between the names turned into a blank.
                EXPECT_EQ(c[2].text, QStringLiteral("Nowak \"Junior\" Jan Maria"));
            }
        }
        // The documents keep the data they were issued with.
        const std::vector<TEdiRecord> documents = EdiDocuments(f, QStringLiteral("FS"));
        ASSERT_EQ(documents.size(), 5u);
        // Documents are read in issue order: index 0 is subscriber 41's first invoice with the old
        // surname, index 1 subscriber 42's first, before the name changed.
        EXPECT_EQ(documents[0][13].text, QStringLiteral("Kowalska Anna"));
        EXPECT_EQ(documents[1][13].text, QStringLiteral("Nowak \"Junior\" Jan"));
    }
}

// The reader itself catches what shifted the fields before: an unquoted town
// with a comma, a quote that never closes, a bare LF.
TEST(EdiPlusReader, FlagsWhatAnAccountingProgramWouldMisread)
{
    // 62 empty fields joined by commas make exactly 62 fields; the unquoted comma put into field
    // 20 makes it 63.
    QStringList fs(62);
    fs[0] = QStringLiteral("\"FS\"");
    fs[20] = QStringLiteral("Kraków, Nowa Huta"); // unquoted: 63 fields
    // Each case is the header block opener followed by one record.
    const QString head = QStringLiteral("[NAGLOWEK]\r\n");
    struct Case
    {
        const char* rule;
        QString text;
        const char* fault;
    };
    const Case cases[] = {
        {"unquoted comma", head + fs.join(QLatin1Char(',')) + QStringLiteral("\r\n"),
         "63 fields instead of 62"},
        {"open quote", head + QStringLiteral("\"FS,1\r\n"), "quote not closed"},
        {"bare LF", head + QStringLiteral("\"FS\"\n"), "LF without CR"},
    };
    for (const Case& c : cases) {
        // Encoded to code page 1250 so the reader gets bytes as a file would hold them.
        const TEdiFile f = ReadEdiFile(StringToCp1250(c.text));
        // A substring of the joined faults is enough, so a case may report further faults beside
        // the expected one.
        EXPECT_TRUE(f.faults.join(QLatin1Char('|')).contains(QLatin1String(c.fault)))
            << c.rule << ": " << f.faults.join(QLatin1Char('|')).toStdString();
    }
}

TEST_F(EksportKsiegowosc, EdiEppOfAnEmptyPeriodAndOfTheMainGridsSubscribers)
{
    fourInvoices();
    TAccountingPeriod april;
    april.From = QDate(2026, 4, 1);
    april.To = QDate(2026, 4, 30);
    // A period with none of the four invoices; the file is still written with a count of 0.
    const TEdiResult empty = WriteEdiEpp(QStringLiteral("S4"), april, kNow);
    EXPECT_EQ(empty.Count, 0);
    EXPECT_TRUE(empty.Message.contains(QStringLiteral("Wyeksportowano 0 dokumentów")));
    const QStringList l = lines(empty.FileName);
    // The first four lines joined by '|' must open with "[INFO]" followed by a record beginning
    // with a quoted value that starts with 1.
    EXPECT_EQ(l.mid(0, 4).join(QLatin1Char('|')).left(9), QStringLiteral("[INFO]|\"1"));
    // Even with no documents the contractor section follows the INFO block at index 4.
    EXPECT_EQ(l.indexOf(QStringLiteral("\"KONTRAHENCI\"")), 4);
    // Its content block exists but is empty: "[ZAWARTOSC]" is followed directly by an empty line.
    EXPECT_EQ(l[6], QStringLiteral("[ZAWARTOSC]"));
    EXPECT_EQ(l[7], QString());

    TAccountingPeriod grid = march();
    const int kowalski =
        S()->GetQueryValueAsInteger(QStringLiteral("select U_INDEX from Userdb where U_NRKLIENTA=7"));
    // UserIdList is an SQL fragment appended to the selection; here it keeps only subscriber 7,
    // whose two invoices remain.
    grid.UserIdList = QStringLiteral(" in (%1) ").arg(kowalski);
    EXPECT_EQ(CountAccountingDocuments(grid), 2);
    EXPECT_EQ(WriteEdiEpp(QStringLiteral("GT"), grid, kNow).Count, 2);
    // A fragment that adds a condition beyond the id list is expected to make
    // CountAccountingDocuments throw rather than count more documents.
    grid.UserIdList = QStringLiteral(" in (1) or 1=1");
    EXPECT_ANY_THROW(CountAccountingDocuments(grid));
}

TEST_F(EksportKsiegowosc, SeveralCompaniesInThePeriodAreRefusedUntilOneIsChosen)
{
    AddPodmiot(2, QStringLiteral("ABC"));
    fourInvoices();
    // Moving one invoice to company 2 puts two companies in the period.
    S()->ExecQuery(QStringLiteral("update Fv set FV_PODMIOT=2 where FV_NUMERTXT='FV/4/03/2026'"));
    TAccountingPeriod p = march();
    TOperatorCallbacks op = MessageBoxCallbacks();
    // Refused with one message that mentions several companies and names the other company's short
    // name.
    EXPECT_FALSE(MakeAccountingCompanyCurrent(p, op));
    ASSERT_EQ(shown().size(), 1);
    EXPECT_TRUE(shown()[0].contains(QStringLiteral("kilku podmiotów")));
    EXPECT_TRUE(shown()[0].contains(QStringLiteral("ABC")));

    // Once company 2 is chosen the check passes and the export holds only that company's invoice.
    p.Podmiot = 2;
    ASSERT_TRUE(MakeAccountingCompanyCurrent(p, op));
    const TEdiResult r = WriteEdiEpp(QStringLiteral("S4"), p, kNow);
    EXPECT_EQ(r.Count, 1);
    // The INFO record carries the chosen company.
    EXPECT_TRUE(
        lines(r.FileName)[1].startsWith(QStringLiteral("\"1.05\",0,1250,\"ORLIX\",\"ORLIX\",\"ABC\",")))
        << lines(r.FileName)[1].toStdString();
    // Company 1 is made current again, because MakeAccountingCompanyCurrent switched it, so later
    // tests start from company 1.
    SetCurrentPodmiot(1);
}

// A company without a short name chosen in the window is that company, not
// "no company chosen".
TEST_F(EksportKsiegowosc, ACompanyWithoutAShortNameIsChosenAsItself)
{
    AddPodmiot(2, QString());
    fourInvoices();
    S()->ExecQuery(QStringLiteral("update Fv set FV_PODMIOT=2 where FV_NUMERTXT='FV/4/03/2026'"));
    TFormEksportKsiegowosc w;
    w.show();
    w.DataOd()->SetDate(QDate(2026, 3, 1));
    w.DataDo()->SetDate(QDate(2026, 3, 31));
    // Company 2 has no short name, so its item is the last one with empty text.
    const int last = w.Podmioty()->count() - 1;
    ASSERT_GE(last, 0);
    ASSERT_TRUE(w.Podmioty()->itemText(last).isEmpty());
    w.Podmioty()->setCurrentIndex(last);
    // Choosing that item yields company 2 in the period, not 0, which the window uses for every
    // company.
    EXPECT_EQ(w.Period().Podmiot, 2);
    EXPECT_EQ(CountAccountingDocuments(w.Period()), 1);
    w.reject();
    SetCurrentPodmiot(1);
}

TEST_F(EksportKsiegowosc, EnovaTablesEqualTheirGoldenFiles)
{
    fourInvoices();
    TEksportFaktur e;
    e.Mode = TEksportFaktur::Csv;
    // The ids of the period's invoices, which TEksportFaktur takes as its selection.
    e.InvoiceIds = AccountingInvoiceIds(march());
    e.Run();
    EXPECT_EQ(e.Count(), 4);
    EXPECT_EQ(e.MessageText(), QStringLiteral("Eksport zakończony\r\nWyeksportowano 4 dokumentów\r\nPlik z "
                                              "fakturami %1Enova_faktury.csv\r\nPlik z kontrahentami "
                                              "%1Enova_kontrahenci.csv")
                                   .arg(ExportFolder));
    expectGolden(ExportFolder + QStringLiteral("Enova_faktury.csv"), QStringLiteral("Enova_faktury.csv"));
    expectGolden(ExportFolder + QStringLiteral("Enova_kontrahenci.csv"),
                 QStringLiteral("Enova_kontrahenci.csv"));
    for (const QString& l : lines(ExportFolder + QStringLiteral("Enova_faktury.csv"))) {
        if (!l.isEmpty()) {
            // 16 semicolons mean 17 columns on each invoice line; the empty string after the last
            // CR LF is skipped.
            EXPECT_EQ(l.count(QLatin1Char(';')), 16) << l.toStdString();
        }
    }
    for (const QString& l : lines(ExportFolder + QStringLiteral("Enova_kontrahenci.csv"))) {
        if (!l.isEmpty()) {
            // 9 semicolons mean 10 columns on each contractor line.
            EXPECT_EQ(l.count(QLatin1Char(';')), 9) << l.toStdString();
        }
    }

    // The workbooks go beside the text files.
    e.Mode = TEksportFaktur::Xls;
    e.Run();
    EXPECT_TRUE(e.MessageText().contains(QStringLiteral("Enova_faktury.xlsx")))
        << e.MessageText().toStdString();
    for (const char* name : {"Enova_faktury.xlsx", "Enova_kontrahenci.xlsx", "Enova_faktury.csv"}) {
        // Workbooks are zip archives and begin with "PK"; the text file is in the list only so
        // that it is copied beside them.
        EXPECT_TRUE(ReadFile(ExportFolder + QLatin1String(name)).startsWith("PK") ||
                    QLatin1String(name).endsWith(QLatin1String(".csv")))
            << name;
        QFile::remove(m_out + QLatin1Char('/') + QLatin1String(name));
        QFile::copy(ExportFolder + QLatin1String(name), m_out + QLatin1Char('/') + QLatin1String(name));
    }
}

// A buyer's name holding ";" stays in its cell of the workbook, the columns
// after it where they belong; the text files, which Enova reads in code page
// 1250, name a letter that page lacks instead of leaving it out, while the
// workbook (Unicode) keeps it.
TEST_F(EksportKsiegowosc, EnovaWorkbookCellsStayCellsAndTheTextFileNamesALetterItCannotHold)
{
    fourInvoices();
    TEksportFaktur e;
    e.InvoiceIds = AccountingInvoiceIds(march());
    e.Mode = TEksportFaktur::Xls;
    e.Run();
    QString error;
    const QList<TXlsxSheet> sheets =
        ReadXlsxBack(ExportFolder + QStringLiteral("Enova_kontrahenci.xlsx"), &error);
    ASSERT_FALSE(sheets.isEmpty()) << error.toStdString();
    // The row is found by column A, which holds subscriber 123's index.
    QString synRow;
    for (int r = 1; r <= sheets[0].maxRow; ++r)
        if (sheets[0].cells.value(QStringLiteral("A%1").arg(r)) ==
            S()->GetQueryValueAsString(QStringLiteral("select U_INDEX from Userdb where U_NRKLIENTA=123")))
            synRow = QString::number(r);
    ASSERT_FALSE(synRow.isEmpty());
    EXPECT_TRUE(
        sheets[0].cells.value(QStringLiteral("B") + synRow).startsWith(QStringLiteral("Kowalski; Syn")));
    // The semicolon in the name stayed inside its cell and added no column.
    EXPECT_EQ(sheets[0].maxColumn, 9) << "no column moved right";

    // A surname in a script that code page 1250 cannot hold.
    S()->ExecQuery(QStringLiteral("update Userdb set U_NAZWISKO='Шевченко' where U_NRKLIENTA=123"));
    e.Mode = TEksportFaktur::Csv;
    e.Run();
    // The text export's message names the file and the row holding the letter.
    EXPECT_TRUE(e.MessageText().contains(
        QStringLiteral("Plik \"%1Enova_kontrahenci.csv\", wiersz ").arg(ExportFolder)))
        << e.MessageText().toStdString();
    // It names the letter, its code point and the text it appears in.
    EXPECT_TRUE(e.MessageText().contains(QStringLiteral("znak \"Ш\" (U+0428) w \"Шевченко\"")))
        << e.MessageText().toStdString();
    e.Mode = TEksportFaktur::Xls;
    e.Run();
    const QList<TXlsxSheet> again =
        ReadXlsxBack(ExportFolder + QStringLiteral("Enova_kontrahenci.xlsx"), &error);
    ASSERT_FALSE(again.isEmpty()) << error.toStdString();
    // The workbook, being Unicode, keeps the surname as stored.
    EXPECT_TRUE(again[0].cells.value(QStringLiteral("B") + synRow).startsWith(QStringLiteral("Шевченко")));
}

TEST_F(EksportKsiegowosc, EnovaSaysWhatFailedAndGoesOn)
{
    TEksportFaktur e;
    e.InvoiceIds = QString();
    e.Run();
    EXPECT_EQ(e.MessageText(), QStringLiteral("Brak dokumentów z zadanego okresu"));
    // An id list carrying more than ids yields the same message as an empty list.
    e.InvoiceIds = QStringLiteral("1) or (1=1");
    e.Run();
    EXPECT_EQ(e.MessageText(), QStringLiteral("Brak dokumentów z zadanego okresu"));

    fourInvoices();
    e.InvoiceIds = AccountingInvoiceIds(march());
    // A folder below /dev/null, which is not a directory, so no file there can be created.
    ExportFolder = QStringLiteral("/dev/null/orlix/");
    e.Mode = TEksportFaktur::Xls;
    e.Run();
    // The workbook mode reports one build error per table.
    EXPECT_EQ(e.MessageText(), QStringLiteral("Błąd podczas budowania pliku xls (faktury)\r\nBłąd podczas "
                                              "budowania pliku xls (kontrahenci)"));
    e.Mode = TEksportFaktur::Csv;
    e.Run();
    // Each failure with the file's own reason before it.
    const QStringList said = e.MessageText().split(QStringLiteral("\r\n"));
    // Text mode gives four lines: for each table, the reason the file could not be written, then
    // the summary for that table.
    ASSERT_EQ(said.size(), 4) << e.MessageText().toStdString();
    EXPECT_TRUE(
        said[0].startsWith(QStringLiteral("Nie można zapisać pliku \"/dev/null/orlix/Enova_faktury.csv\"")))
        << said[0].toStdString();
    EXPECT_EQ(said[1], QStringLiteral("Błąd podczas zapisu pliku csv (faktury)"));
    EXPECT_TRUE(said[2].startsWith(
        QStringLiteral("Nie można zapisać pliku \"/dev/null/orlix/Enova_kontrahenci.csv\"")))
        << said[2].toStdString();
    EXPECT_EQ(said[3], QStringLiteral("Błąd podczas budowania pliku csv (kontrahenci)"));
}

TEST_F(EksportKsiegowosc, MkrpFileEqualsItsGoldenFileAndIsOverwritten)
{
    fourInvoices();
    // ExportMkrp takes a whole WHERE clause; the period's ids go into an in-list after which 0 is
    // added.
    const QString where =
        QStringLiteral(" WHERE (1=1) AND FV_INDEX in (%1,0) ").arg(AccountingInvoiceIds(march()));
    // Answering No to the confirmation leaves the export not done and the folder empty.
    m_answer = mrNo;
    EXPECT_FALSE(ExportMkrp(QStringLiteral("FS"), where, MessageBoxCallbacks()).Done);
    EXPECT_TRUE(QDir(ExportFolder).entryList(QDir::Files).isEmpty());

    m_answer = mrYes;
    // Cleared so index 0 is this run's confirmation and index 1 its result.
    TMD::ClearRecorded();
    const TMkrpResult r = ExportMkrp(QStringLiteral("FS"), where, MessageBoxCallbacks());
    ASSERT_TRUE(r.Done);
    EXPECT_EQ(r.Count, 4);
    // The file name carries the document type and the database name, which is why the expected
    // copy is compared under a fixed name below.
    EXPECT_EQ(r.FileName,
              ExportFolder + QStringLiteral("FS_") + databaseName() + QStringLiteral("_eksp_mkrp.ini"));
    EXPECT_EQ(shown().value(1),
              QStringLiteral("Eksport zakończony. Wyeksportowano 4 dokumentów do pliku \r\n") + r.FileName);
    // The golden file stands for a database of this name.
    const QString named = ExportFolder + QStringLiteral("FS_orlix_eksp_mkrp.ini");
    QFile::copy(r.FileName, named);
    expectGolden(named, QStringLiteral("FS_orlix_eksp_mkrp.ini"));
    // One log row for the completed export; the refused run above logged nothing.
    EXPECT_EQ(S()->GetQueryValueAsInteger(
                  QStringLiteral("select count(*) from LogTemp where LT_NAZWA='ExportMKRP'")),
              1);

    // Only the first id of the list.
    const QString one = QStringLiteral(" WHERE (1=1) AND FV_INDEX in (%1,0) ")
                            .arg(AccountingInvoiceIds(march()).section(QLatin1Char(','), 0, 0));
    EXPECT_EQ(ExportMkrp(QStringLiteral("FS"), one, MessageBoxCallbacks()).Count, 1);
    // One "KOREKTA=nie" line shows the second export replaced the file instead of adding to the
    // four earlier records.
    EXPECT_EQ(lines(r.FileName).count(QStringLiteral("KOREKTA=nie")), 1);
}

// The buyer's tax id goes to the accounting program as the one reader reads
// it, whole with its country; a text it refuses stops the export naming the
// document, before any file, where its digits were written before.
TEST_F(EksportKsiegowosc, MkrpWritesTheBuyersTaxIdWholeOrRefusesNamingTheDocument)
{
    fourInvoices();
    const QString where =
        QStringLiteral(" WHERE (1=1) AND FV_INDEX in (%1,0) ").arg(AccountingInvoiceIds(march()));
    const struct
    {
        const char* nip;
        const char* written; // "" refused
        const char* country;
    } cases[] = {
        {"nr NIP 526-104-08-28", "5261040828", "Polska"},
        {"VAT UE PL5261040828", "5261040828", "Polska"},
        {"", "", "Polska"},
        {"DE 123 456 789", "DE123456789", "Niemcy"},
        {"USt-IdNr.DE123456789", "DE123456789", "Niemcy"},
        {"ATU12345678", "ATU12345678", "Austria"},
        {"UA 1234567890", "UA1234567890", "UA"},
        {"526-1O4-08-28", nullptr, nullptr},
        {"526-104-08-29", nullptr, nullptr},
        {"PESEL 85010112345", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nip);
        // With no WHERE every subscriber gets the same id, so all four documents must carry it, as
        // the count of 4 below checks.
        S()->ExecQuery(QStringLiteral("update Userdb set U_NIP=:p1"), {QString::fromUtf8(c.nip)});
        // The folder is emptied so a refused case cannot see a file left by the case before.
        for (const QString& f : QDir(ExportFolder).entryList(QDir::Files))
            QFile::remove(ExportFolder + f);
        TMD::ClearRecorded();
        const TMkrpResult r = ExportMkrp(QStringLiteral("FS"), where, MessageBoxCallbacks());
        // A refused id leaves no file, and the second dialog begins with the refusal and quotes
        // the id as typed.
        if (!c.written) {
            EXPECT_TRUE(QDir(ExportFolder).entryList(QDir::Files).isEmpty());
            EXPECT_TRUE(shown().value(1).startsWith(QStringLiteral("Eksport nie został wykonany. Popraw dane "
                                                                   "nabywców:\r\ndokument ")))
                << shown().join(QLatin1Char('|')).toStdString();
            EXPECT_TRUE(shown().value(1).contains(QString::fromUtf8(c.nip)))
                << shown().value(1).toStdString();
            continue;
        }
        ASSERT_TRUE(r.Done);
        const QStringList written = lines(r.FileName);
        // One KONTRAHENT-NIP line per document, with the id written whole.
        EXPECT_EQ(written.count(QStringLiteral("KONTRAHENT-NIP=") + QString::fromUtf8(c.written)), 4);
        EXPECT_EQ(written.count(QStringLiteral("KONTRAHENT-KRAJ=") + QString::fromUtf8(c.country)), 4);
    }
}

TEST_F(EksportKsiegowosc, InvoiceListsCommandWritesTheRowsItShows)
{
    const int user = AddUser();
    TDocSpec shownDoc;
    shownDoc.User = user;
    // One invoice of today and one a year older; the list's command must export only what the list
    // shows.
    shownDoc.Date = QDate::currentDate().toString(Qt::ISODate);
    AddDoc(shownDoc);
    TDocSpec old = shownDoc;
    old.Date = QDate::currentDate().addYears(-1).toString(Qt::ISODate);
    AddDoc(old);
    TFormFvLista list;
    list.show();
    list.EksportMkrp();
    const QStringList l =
        lines(ExportFolder + QStringLiteral("FS_") + databaseName() + QStringLiteral("_eksp_mkrp.ini"));
    // A single document record, so the older invoice was left out.
    EXPECT_EQ(l.count(QStringLiteral("TYP=Dokument księgowy")), 1);
    EXPECT_TRUE(
        l.contains(QStringLiteral("DATA=") + QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"))));
}

TEST_F(EksportKsiegowosc, TheWindowCountsAndExports)
{
    fourInvoices();
    bool opened = false;
    // The zero-delay timer fires once the modal window's event loop runs and finds it as the
    // active modal widget; if it is not there, opened stays false and the check after ShowWindow
    // fails.
    QTimer::singleShot(0, [&] {
        auto* w = qobject_cast<TFormEksportKsiegowosc*>(QApplication::activeModalWidget());
        if (!w) return;
        opened = true;
        const QDate today = QDate::currentDate();
        // The window opens on the first day of the current month: on day 17, addDays(1 - 17) goes
        // back 16 days to day 1.
        EXPECT_EQ(w->DataOd()->Date(), today.addDays(1 - today.day()));
        EXPECT_EQ(w->DataDo()->Date(), today);
        EXPECT_EQ(w->Format()->currentText(), QStringLiteral("EDI GT"));
        w->DataOd()->SetDate(QDate(2026, 3, 1));
        w->DataDo()->SetDate(QDate(2026, 3, 31));
        EXPECT_EQ(w->Licznik()->text(), QStringLiteral("Znalezionych dokumentów: 4"));
        // The start moved past the end takes the end along.
        w->DataOd()->SetDate(QDate(2026, 5, 1));
        EXPECT_EQ(w->DataDo()->Date(), QDate(2026, 5, 1));
        EXPECT_EQ(w->Licznik()->text(), QStringLiteral("Znalezionych dokumentów: 0"));
        w->DataOd()->SetDate(QDate(2026, 3, 1));
        w->DataDo()->SetDate(QDate(2026, 3, 31));
        // The hook answers Yes to the confirmation, so the click writes the .epp file.
        w->Format()->setCurrentText(QStringLiteral("EDI++"));
        w->Eksportuj()->click();
        // The export button is enabled again after the export.
        EXPECT_TRUE(w->Eksportuj()->isEnabled());
        w->grab().save(m_out + QStringLiteral("/eksport-ksiegowosc.png"));
        // Closing the window lets ShowWindow return so the checks below run.
        w->reject();
    });
    TFormEksportKsiegowosc::ShowWindow();
    EXPECT_TRUE(opened);
    EXPECT_EQ(shown().value(0), QStringLiteral("Czy chcesz wyeksportować dokumenty z wybranego okresu?"));
    EXPECT_TRUE(
        shown().value(1).startsWith(QStringLiteral("Eksport zakończony. Wyeksportowano 4 dokumentów")));
    EXPECT_TRUE(
        lines(ExportFolder + QStringLiteral("eksport.epp"))[1].startsWith(QStringLiteral("\"1.05\",")));
    // The window leaves company 1 current.
    EXPECT_EQ(CurrentPodmiotId, 1);
}

} // namespace

// The accountant's files carry a buyer's tax id as the program reads it ("PL"
// and the dashes gone); a buyer's id it cannot read (nine digits, a wrong check
// digit) stops the export naming the document or the buyer, and no file is written.
// Buyers' tax ids as people type them, generated (Polish, every member
// state's, other countries', with and without labels, as the document's
// column holds them): both EDI++ variants carry each whole, with its country
// code where it has one, in a file an EDI++ reader reads as written.
TEST_F(EksportKsiegowosc, EdiEppCarriesGeneratedBuyersTaxIdsWholeInAFileTheReaderReads)
{
    fourInvoices();
    // A fixed seed, so the generated ids are the same on each run and a failure can be reproduced.
    std::mt19937 rng(20261216);
    // typed, written
    std::vector<std::pair<QString, QString>> buyers = {
        {QStringLiteral("NIP 526-104-08-28"), QStringLiteral("5261040828")},
        {QStringLiteral("nr NIP 526-104-08-28"), QStringLiteral("5261040828")},
        {QStringLiteral("PL5261040828"), QStringLiteral("5261040828")},
        {QStringLiteral("VAT UE PL5261040828"), QStringLiteral("5261040828")},
        {QStringLiteral("ATU12345678"), QStringLiteral("ATU12345678")},
        {QStringLiteral("NL123456789B01"), QStringLiteral("NL123456789B01")},
        {QStringLiteral("CHE-123.456.789"), QStringLiteral("CHE-123.456.789")}};
    addGeneratedBuyers(buyers, rng);
    for (const auto& [typedId, written] : buyers) {
        SCOPED_TRACE(typedId.toStdString());
        // The id is set on invoice FV/3's own tax id column, not on its buyer.
        S()->ExecQuery(QStringLiteral("update Fv set FV_NIP=:p1 where FV_NUMERTXT='FV/3/03/2026'"),
                       {typedId});
        for (const char* variant : {"S4", "GT"}) {
            SCOPED_TRACE(variant);
            const TEdiResult r = WriteEdiEpp(QLatin1String(variant), march(), kNow);
            ASSERT_EQ(r.Count, 4) << r.Message.toStdString();
            const TEdiFile f = ReadEdiFile(ReadFile(r.FileName));
            EXPECT_TRUE(f.faults.isEmpty()) << f.faults.join(QLatin1Char('\n')).toStdString();
            int found = 0;
            for (const TEdiRecord& d : EdiDocuments(f, QStringLiteral("FS")))
                if (d[6].text == QStringLiteral("FV/3/03/2026")) {
                    // Field 17 of the document header carries the tax id as written.
                    EXPECT_EQ(d[17].text, written);
                    ++found;
                }
            EXPECT_EQ(found, 1);
        }
    }
}

// Buyers' tax ids as people type them, generated (Polish with and without
// "PL", blanks and dashes; member states' VAT numbers; other countries' with
// their code; none): the Enova table of contractors carries each whole, as
// the tax-id reader writes it, in the workbook (read back by another
// implementation) and in the text file, and it reads again as the same id.
TEST_F(EksportKsiegowosc, EnovaContractorsCarryGeneratedBuyersTaxIdsWhole)
{
    fourInvoices();
    std::mt19937 rng(20261217);
    // typed, written
    std::vector<std::pair<QString, QString>> buyers = {
        {QString(), QString()},
        {QStringLiteral("brak"), QString()},
        {QStringLiteral("PL 526 104 08 28"), QStringLiteral("5261040828")},
        {QStringLiteral("526-10-40-828"), QStringLiteral("5261040828")},
        {QStringLiteral("ATU12345678"), QStringLiteral("ATU12345678")},
        {QStringLiteral("NL123456789B01"), QStringLiteral("NL123456789B01")},
        {QStringLiteral("ESX1234567X"), QStringLiteral("ESX1234567X")},
        {QStringLiteral("EL 123 456 789"), QStringLiteral("EL123456789")},
        {QStringLiteral("CHE-123.456.789"), QStringLiteral("CHE-123.456.789")}};
    addGeneratedBuyers(buyers, rng);
    // Subscriber 12 is the buyer of FV/3, so its row is the one to check.
    const QString buyer =
        S()->GetQueryValueAsString(QStringLiteral("select U_INDEX from Userdb where U_NRKLIENTA=12"));
    for (const auto& [typedId, written] : buyers) {
        SCOPED_TRACE(typedId.toStdString());
        // Here the subscriber's id changes, which the contractor table reads.
        S()->ExecQuery(QStringLiteral("update Userdb set U_NIP=:p1 where U_NRKLIENTA=12"), {typedId});
        TEksportFaktur e;
        e.InvoiceIds = AccountingInvoiceIds(march());
        e.Mode = TEksportFaktur::Xls;
        e.Run();
        ASSERT_EQ(e.Count(), 4) << e.MessageText().toStdString();
        QString error;
        const QList<TXlsxSheet> sheets =
            ReadXlsxBack(ExportFolder + QStringLiteral("Enova_kontrahenci.xlsx"), &error);
        ASSERT_FALSE(sheets.isEmpty()) << error.toStdString();
        QStringList inWorkbook;
        // Row 1 is skipped; column H is the eighth column, matching field 7 of the text file.
        for (int r = 2; r <= sheets[0].maxRow; ++r)
            if (sheets[0].cells.value(QStringLiteral("A%1").arg(r)) == buyer)
                inWorkbook << sheets[0].cells.value(QStringLiteral("H%1").arg(r));
        // Exactly one row for the buyer, and its id as expected.
        EXPECT_EQ(inWorkbook, QStringList{written});

        e.Mode = TEksportFaktur::Csv;
        e.Run();
        QStringList inText;
        for (const QString& l : lines(ExportFolder + QStringLiteral("Enova_kontrahenci.csv")))
            if (l.startsWith(buyer + QLatin1Char(';'))) inText << l.split(QLatin1Char(';')).value(7);
        EXPECT_EQ(inText, QStringList{written});

        // Reading the written id again must give the same kind, country and number as reading it
        // as typed.
        const TTaxId asTyped = ReadTaxId(typedId);
        const TTaxId back = ReadTaxId(written);
        EXPECT_TRUE(back.Ok()) << back.Reason.toStdString();
        EXPECT_EQ(back.kind, asTyped.kind);
        EXPECT_EQ(back.country, asTyped.country);
        EXPECT_EQ(back.number, asTyped.number);
    }
}

// The buyer's country comes from his tax id, as in the MKRP file: the
// document (EDI GT) and the contractor record (both variants) name an
// Austrian buyer Austria with the prefix AT, a buyer from outside the Union
// by his country's code with no prefix, a Polish one or one without an id Poland.
TEST_F(EksportKsiegowosc, EdiEppNamesTheBuyersCountryAndEuPrefixByHisTaxId)
{
    fourInvoices();
    const struct
    {
        const char* typed;
        const char* country; // UTF-8
        const char* prefix;
    } cases[] = {
        {"526-000-12-46", "Polska", "PL"},
        {"", "Polska", "PL"},
        {"PL5260001246", "Polska", "PL"},
        {"ATU12345678", "Austria", "AT"},
        {"VAT UE DE 123456789", "Niemcy", "DE"},
        {"EL123456789", "Grecja", "EL"},
        {"HU12345678", "W\xc4\x99gry", "HU"},
        {"UA1234567890", "UA", ""},
        {"US 1234567890", "US", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // The tested id is set on FV/3, whose buyer is subscriber 12.
        S()->ExecQuery(QStringLiteral("update Fv set FV_NIP=:p1 where FV_NUMERTXT='FV/3/03/2026'"),
                       {QString::fromLatin1(c.typed)});
        const QString country = QString::fromUtf8(c.country), prefix = QString::fromLatin1(c.prefix);
        for (const char* variant : {"S4", "GT"}) {
            SCOPED_TRACE(variant);
            const bool gt = QLatin1String(variant) == QLatin1String("GT");
            const TEdiResult r = WriteEdiEpp(QLatin1String(variant), march(), kNow);
            ASSERT_EQ(r.Count, 4) << r.Message.toStdString();
            const TEdiFile f = ReadEdiFile(ReadFile(r.FileName));
            EXPECT_TRUE(f.faults.isEmpty()) << f.faults.join(QLatin1Char('\n')).toStdString();
            QString buyer;
            for (const TEdiRecord& d : EdiDocuments(f, QStringLiteral("FS")))
                if (d[6].text == QStringLiteral("FV/3/03/2026")) {
                    // Field 11 gives the code used to find this buyer's contractor record.
                    buyer = d[11].text;
                    // EDI++ 1.05 leaves the document's country to the contractor.
                    EXPECT_EQ(d[59].text, gt ? country : QString());
                    EXPECT_EQ(d[60].text, gt ? prefix : QString());
                }
            int found = 0;
            for (const TEdiRecord& k : EdiSection(f, QStringLiteral("KONTRAHENCI")))
                if (k[1].text == buyer) {
                    // Both variants give the contractor's country in field 27 and the prefix in
                    // field 28.
                    EXPECT_EQ(k[27].text, country);
                    EXPECT_EQ(k[28].text, prefix);
                    ++found;
                }
            EXPECT_EQ(found, 1) << buyer.toStdString();
            // The other buyers stay Polish.
            for (const TEdiRecord& k : EdiSection(f, QStringLiteral("KONTRAHENCI")))
                if (k[1].text != buyer) {
                    // The other contractors keep Poland, so the change stays on one buyer.
                    EXPECT_EQ(k[27].text, QStringLiteral("Polska"));
                }
        }
    }
}

TEST_F(EksportKsiegowosc, ABuyerTaxIdThatDoesNotReadStopsEveryAccountingFile)
{
    fourInvoices();
    // One id a digit short, the other differing from the fixture's NIP in its last digit.
    for (const char* nip : {"526-000-12-4", "526-000-12-47"}) {
        SCOPED_TRACE(nip);
        // Both FV/3 and subscriber 7 get the id, so the document column and the contractor data
        // each carry it.
        S()->ExecQuery(QStringLiteral("update Fv set FV_NIP=:p1 where FV_NUMERTXT='FV/3/03/2026'"),
                       {QString::fromLatin1(nip)});
        S()->ExecQuery(QStringLiteral("update Userdb set U_NIP=:p1 where U_NRKLIENTA=7"),
                       {QString::fromLatin1(nip)});
        // The folder is emptied so the check at the end sees only what these exports wrote.
        for (const QString& f : QDir(ExportFolder).entryList(QDir::Files))
            QFile::remove(ExportFolder + f);
        for (const char* variant : {"S4", "GT"}) {
            const TEdiResult r = WriteEdiEpp(QLatin1String(variant), march(), kNow);
            // Each variant refuses with a count of 0 and names the document and the id as typed.
            EXPECT_EQ(r.Count, 0);
            EXPECT_TRUE(r.Message.contains(
                QStringLiteral("dokument FV/3/03/2026: NIP nabywcy „%1”").arg(QString::fromLatin1(nip))))
                << r.Message.toStdString();
        }
        TEksportFaktur e;
        e.Mode = TEksportFaktur::Csv;
        e.InvoiceIds = AccountingInvoiceIds(march());
        e.Run();
        EXPECT_TRUE(e.MessageText().startsWith(QStringLiteral("Eksport nie został wykonany")))
            << e.MessageText().toStdString();
        EXPECT_TRUE(e.MessageText().contains(QStringLiteral("NIP „%1”").arg(QString::fromLatin1(nip))))
            << e.MessageText().toStdString();
        // No file at all, neither .epp nor a table, was written for a refused id.
        EXPECT_TRUE(QDir(ExportFolder).entryList(QDir::Files).isEmpty());
    }
}

// The blank "every company" item leads the list also when the first company
// has no short name: the window opens on every company, and the nameless one
// stays choosable as itself.
TEST_F(EksportKsiegowosc, EveryCompanyLeadsTheListWhenTheFirstCompanyHasNoShortName)
{
    AddPodmiot(2, QString());
    AddPodmiot(3, QStringLiteral("ABC"));
    fourInvoices();
    S()->ExecQuery(QStringLiteral("update Fv set FV_PODMIOT=2 where FV_NUMERTXT='FV/4/03/2026'"));
    TFormEksportKsiegowosc w;
    w.show();
    w.DataOd()->SetDate(QDate(2026, 3, 1));
    w.DataDo()->SetDate(QDate(2026, 3, 31));
    // Three items: the blank one for every company, nameless company 2, and company 3.
    ASSERT_EQ(w.Podmioty()->count(), 3);
    const struct
    {
        int item, company, documents;
    } cases[] = {{0, 0, 4}, {1, 2, 1}, {2, 3, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        w.Podmioty()->setCurrentIndex(c.item);
        EXPECT_EQ(w.Period().Podmiot, c.company);
        EXPECT_EQ(CountAccountingDocuments(w.Period()), c.documents);
    }
    w.reject();
    SetCurrentPodmiot(1);
}
