// Template items from RAW and CSV files: field splitting, matching to the
// newest subscriber of a customer number, completion as the template editor
// stores items, the operator's keep/discard answer, the ".sql" copy, texts
// with apostrophes, and a failing import that leaves nothing behind.
#include "billing/ImportSzablonow.h"
#include "core/Funkcje.h"
#include "core/Query.h"
#include "core/Session.h"
#include "tests/billing/BillingFixture.h"
#include "tests/support/RecordingOperator.h"

#include <QFile>

// Files are written into a temporary directory that QTemporaryDir removes with the fixture.
// Subscribers are inserted at chosen indexes, so a test controls which one a customer number
// matches.
class ImportSzablonowTest : public BillingTest
{
protected:
    void SetUp() override
    {
        BillingTest::SetUp();
        // Without the directory no file can be written, so the test stops here.
        ASSERT_TRUE(m_dir.isValid());
    }
    // Bytes go to disk unchanged, so each test picks its own encoding: plain UTF-8, UTF-8 with its
    // mark, or code page 1250 via StringToCp1250. The path is returned even when opening failed.
    QString Write(const char* name, const QByteArray& bytes)
    {
        const QString path = m_dir.path() + QLatin1Char('/') + QString::fromLatin1(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // Only the surname is given, with U_MAXZALEGLOSC NULL and a zero exclusion date. Choosing
    // U_INDEX here is what lets the raw test put two subscribers of customer 123 at 10 and 57.
    void AddUserAt(int index, int customer)
    {
        S()->ExecQuery(
            QStringLiteral("insert into Userdb (U_INDEX, U_NRKLIENTA, U_NAZWISKO, U_MAXZALEGLOSC, "
                           "U_DATAWYKLUCZENIAZBLOKAD) values (:p1, :p2, 'Nowak', NULL, '0000-00-00')"),
            {index, customer});
    }
    // Counts every template item in the table; the looping tests delete items before each case so
    // the count is theirs.
    int Items() { return Int(QStringLiteral("select count(*) from UserFvPozycje")); }
    QTemporaryDir m_dir;
};

TEST(ImportSzablonowPola, SeparatorsCloseFieldsQuotesHideThem)
{
    // Each separator closes a field, so a trailing one adds no empty field at the end, and text
    // after the last separator ("reszta") is dropped. With quoting on, a separator inside quotes
    // turns into a blank, which with the space beside it gives "Pakiet  HBO". A doubled quote is
    // dropped whole ("ab"), and an empty line gives no fields.
    const struct
    {
        const char* line;
        char separator;
        bool quoted;
        QStringList fields;
    } cases[] = {
        {"a|b||c|", '|', false, {"a", "b", "", "c"}},
        {"a|b|reszta", '|', false, {"a", "b"}},
        {"1;\"Pakiet; HBO\";x;", ';', true, {"1", "Pakiet  HBO", "x"}},
        {"\"a\"\"b\";", ';', true, {"ab"}},
        // A quote never closed on its line (inches) is left out as every
        // quote is, but hides nothing: the separators after it still part
        // the fields, or the line would fall short of them and go unsaid.
        {"1;Kabel 24\" czarny;x;", ';', true, {"1", "Kabel 24 czarny", "x"}},
        {"1;\"Kabel 24\"\" czarny\";x;", ';', true, {"1", "Kabel 24 czarny", "x"}},
        {"", '|', false, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitTemplateFields(QString::fromUtf8(c.line), QLatin1Char(c.separator), c.quoted),
                  c.fields)
            << c.line;
    // The 31st field and later ones overwrite the 30th.
    QString many;
    // 32 fields, each closed by its separator.
    for (int i = 1; i <= 32; ++i)
        many += QString::number(i) + QLatin1Char('|');
    const QStringList f = SplitTemplateFields(many, QLatin1Char('|'), false);
    // The list stops at 30 entries; fields 31 and 32 are each written into the last slot, so it
    // ends holding "32".
    ASSERT_EQ(f.size(), 30);
    EXPECT_EQ(f[29], QStringLiteral("32"));
}

// The first line has no subscriber index, so it goes to the newest subscriber of customer 123, the
// one at 57. The second line is short but ends with its break; it is neither added nor counted as
// rejected.
TEST_F(ImportSzablonowTest, RawItemGoesToTheNewestSubscriberOfTheNumberAsAOneOffOfGroup10)
{
    AddUserAt(10, 123);
    AddUserAt(57, 123);
    const QString file = Write("raw.txt", "123||Internet 100|49,99|1|23%|szt.|0||\r\n123|57|za krótka|\r\n");
    TRecordingOperator op;
    const TTemplateImportResult r = ImportTemplateItems(file, QStringLiteral("RAW"), op.op());
    EXPECT_TRUE(r.kept);
    EXPECT_EQ(r.added, 1);
    EXPECT_EQ(r.rejected, 0);
    auto q = S()->OpenQuery(
        QStringLiteral("select UFV_INDEXUSER, UFV_CENABRUTTO, UFV_GRUPAUSLUG, UFV_CZYJEDNORAZOWA, "
                       "UFV_CZYAKTYWNA, UFV_STAWKAVAT, UFV_CENANETTO, UFV_WARTOSCBRUTTO, "
                       "UFV_WARTOSCNETTO, UFV_KWOTAVAT, UFV_NAZWAUSLUGI from UserFvPozycje"));
    ASSERT_EQ(q->RecordCount(), 1);
    // 57, not 10: of the two subscribers with number 123, the one at the higher index gets the
    // item.
    EXPECT_EQ(q->Fields(0)->AsInteger(), 57);
    EXPECT_EQ(q->Fields(1)->AsCurrency(), A("49.99"));
    EXPECT_EQ(q->Fields(2)->AsInteger(), 10);
    EXPECT_EQ(q->Fields(3)->AsInteger(), 1);
    EXPECT_EQ(q->Fields(4)->AsInteger(), 1);
    // The rate is kept as a factor: 23% becomes 1.23.
    EXPECT_EQ(q->Fields(5)->AsCurrency(), A("1.23"));
    // Net from gross: 49,99 / 1,23 = 40,642..., rounded to 40.64. The VAT is the rest, 49.99 -
    // 40.64 = 9.35.
    EXPECT_EQ(q->Fields(6)->AsCurrency(), A("40.64"));
    EXPECT_EQ(q->Fields(7)->AsCurrency(), A("49.99"));
    EXPECT_EQ(q->Fields(8)->AsCurrency(), A("40.64"));
    EXPECT_EQ(q->Fields(9)->AsCurrency(), A("9.35"));
    EXPECT_EQ(q->Fields(10)->AsString(), QStringLiteral("Internet 100"));
    ASSERT_FALSE(op.texts().isEmpty());
    // The summary doubles as the keep question; its spacing and CR LF breaks are compared exactly.
    EXPECT_EQ(op.texts()[0],
              QStringLiteral("Zaimportowanych pozycji: 1     \r\nodrzucono pozycji nieprzypisanych 0     "
                             "\r\n\r\nCzy chcesz zapisać rezultat importu w bazie danych?     "));
}

// A price of 100,00 × 2 gives 200, and a 10% discount takes off 20.00, leaving 180.00 gross. The
// net is 180 / 1.08 = 166.666..., rounded to 166.67.
TEST_F(ImportSzablonowTest, RawDiscountIsTakenOffAsTheTemplateEditorDoes)
{
    AddUserAt(5, 77);
    const QString file = Write("raw.txt", "77|5|TV|100,00|2|8%|szt.|10|TV|\r\n");
    TRecordingOperator op;
    ImportTemplateItems(file, QStringLiteral("RAW"), op.op());
    auto q = S()->OpenQuery(
        QStringLiteral("select UFV_WARTOSCBRUTTO, UFV_RABATKWOTA, UFV_WARTOSCNETTO, UFV_STAWKAVAT "
                       "from UserFvPozycje"));
    ASSERT_EQ(q->RecordCount(), 1);
    EXPECT_EQ(q->Fields(0)->AsCurrency(), A("180.00"));
    EXPECT_EQ(q->Fields(1)->AsCurrency(), A("20.00"));
    EXPECT_EQ(q->Fields(2)->AsCurrency(), A("166.67"));
    EXPECT_EQ(q->Fields(3)->AsCurrency(), A("1.08"));
}

// CSV fields by position: 1 is an id, 3 the name, 4 the rate as a fraction, 5 the price, 8 the
// customer number and 10 the description. The line for customer 999 matches no subscriber and is
// rejected.
TEST_F(ImportSzablonowTest, CsvRateFractionBecomesTheVatTextAndNobodysNumberIsRejected)
{
    AddUserAt(3, 123);
    const QString file =
        Write("jambox.csv", QStringLiteral("1;ID77;x;Canal+ \"Sport; Extra\";0.08;29.90;a;b;123;c;"
                                           "Pakiet TV\r\n2;ID78;x;HBO;0.23;19.90;a;b;999;c;Film\r\n"
                                           "3;ID79;x;Zero;0;5.00;a;b;123;c;bez VAT\r\n")
                                .toUtf8());
    TRecordingOperator op;
    const TTemplateImportResult r = ImportTemplateItems(file, QStringLiteral("CSV"), op.op());
    EXPECT_EQ(r.taken, 2);
    EXPECT_EQ(r.rejected, 1);
    EXPECT_EQ(r.added, 1);
    auto q =
        S()->OpenQuery(QStringLiteral("select UFV_INDEXUSER, UFV_STAWKAVAT_TXT, UFV_STAWKAVAT, UFV_SYMBOL, "
                                      "UFV_NAZWAUSLUGI, UFV_OPIS from UserFvPozycje"));
    ASSERT_EQ(q->RecordCount(), 1);
    EXPECT_EQ(q->Fields(0)->AsInteger(), 3);
    // The fraction 0.08 becomes the text "8%" and the factor 1.08.
    EXPECT_EQ(q->Fields(1)->AsString(), QStringLiteral("8%"));
    EXPECT_EQ(q->Fields(2)->AsCurrency(), A("1.08"));
    // The description ends with a CR LF, "Opis: ", field 10, then the id from field 1 in brackets.
    EXPECT_EQ(q->Fields(3)->AsString(), QStringLiteral("TV(A)"));
    // Quotes are dropped from the name, and the separator between them becomes a blank.
    EXPECT_EQ(q->Fields(4)->AsString(), QStringLiteral("Canal+ Sport  Extra"));
    EXPECT_TRUE(q->Fields(5)->AsString().endsWith(QStringLiteral("\r\nOpis: Pakiet TV (ID:ID77)")))
        << q->Fields(5)->AsString().toStdString();
}

// The partner's list is read as written, in UTF-8 with or without its mark
// or in code page 1250; a byte that is no character, or a character the
// list's code page lacks, stops the import naming the line: nothing is added
// and no ".sql" copy is written, where a dropped byte would change a name.
TEST_F(ImportSzablonowTest, CsvTextIsReadAsWrittenOrTheFileRefusedByItsLine)
{
    AddUserAt(3, 123);
    const QString first = QStringLiteral("1;ID1;x;Łączność;0.23;10.00;a;b;123;c;opis\r\n");
    // Each case starts from an empty item table and no ".sql" copy, so the checks see only this
    // run. An empty refusal text means both items must be stored. Otherwise one error box must
    // name the line and the cause and say that nothing was added.
    const struct
    {
        const char* rule;
        QByteArray bytes;
        const char* refusal; // empty: both items stored
    } cases[] = {
        {"UTF-8", (first + QStringLiteral("2;ID2;x;Żółta linia;0.23;5.00;a;b;123;c;opis\r\n")).toUtf8(), ""},
        {"UTF-8 with its mark",
         "\xEF\xBB\xBF" +
             (first + QStringLiteral("2;ID2;x;Żółta linia;0.23;5.00;a;b;123;c;opis\r\n")).toUtf8(),
         ""},
        {"code page 1250",
         StringToCp1250(first + QStringLiteral("2;ID2;x;Żółta linia;0.23;5.00;a;b;123;c;opis\r\n")), ""},
        {"UTF-8 with a broken letter on line 2",
         first.toUtf8() + "2;ID2;x;\xC5\xBB\xC3\xB3\xC5 linia;0.23;5.00;a;b;123;c;opis\r\n",
         "wiersz 2: bajty 0xC5 nie są znakiem UTF-8"},
        {"a character code page 1250 lacks on line 2",
         (first + QStringLiteral("2;ID2;x;Шевченко;0.23;5.00;a;b;123;c;opis\r\n")).toUtf8(),
         "wiersz 2: znak „Ш” (U+0428)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        S()->ExecQuery(QStringLiteral("delete from UserFvPozycje"));
        const QString file = Write("jambox.csv", c.bytes);
        QFile::remove(file + QStringLiteral(".sql"));
        TRecordingOperator op;
        const TTemplateImportResult r = ImportTemplateItems(file, QStringLiteral("CSV"), op.op());
        // An empty refusal text: the file was read correctly.
        if (!*c.refusal) {
            EXPECT_EQ(r.added, 2);
            EXPECT_EQ(Text(QStringLiteral("select group_concat(UFV_NAZWAUSLUGI order by UFV_CENABRUTTO) from "
                                          "UserFvPozycje")),
                      QStringLiteral("Żółta linia,Łączność"));
            continue;
        }
        EXPECT_EQ(r.added, 0);
        EXPECT_FALSE(r.kept);
        EXPECT_EQ(Items(), 0);
        EXPECT_FALSE(QFile::exists(file + QStringLiteral(".sql")));
        ASSERT_EQ(op.shown.size(), 1);
        EXPECT_EQ(op.shown[0].kind, mtError);
        EXPECT_TRUE(op.texts()[0].contains(QString::fromUtf8(c.refusal))) << op.texts()[0].toStdString();
        EXPECT_TRUE(op.texts()[0].contains(QStringLiteral("nic nie zostało dodane")))
            << op.texts()[0].toStdString();
    }
}

// The partner's list is decoded whole, in UTF-8 (with or without its mark) and
// in code page 1250 alike: a separator between quotes is read as a blank, a
// line break between them stays in the field and the record after it is read
// as its own. A quote never closed is named, not taken for the rest of the file.
TEST_F(ImportSzablonowTest, CsvQuotedFieldsKeepEveryCharacter)
{
    AddUserAt(3, 123);
    const QString second = QStringLiteral("2;ID2;x;Drugi;0.23;5.00;a;b;123;c;koniec\r\n");
    // Each case's record comes before a plain second record, except the unclosed quote, which goes
    // last so only it is lost. Files are written in code page 1250 or in UTF-8 with its mark.
    const struct
    {
        const char* rule;
        QString line;
        bool cp1250;
        const char* name;        // nullptr: the first record is named as unreadable
        const char* description; // the first item's, after "Opis: "
    } cases[] = {
        {"a separator between quotes", QStringLiteral("1;ID1;x;\"Łódź; Żory\";0.23;10.00;a;b;123;c;opis\r\n"),
         false, "Łódź  Żory", "opis"},
        {"the same in code page 1250", QStringLiteral("1;ID1;x;\"Łódź; Żory\";0.23;10.00;a;b;123;c;opis\r\n"),
         true, "Łódź  Żory", "opis"},
        {"a line break between quotes",
         QStringLiteral("1;ID1;x;Pakiet;0.23;10.00;a;b;123;c;\"pierwsza linia\r\ndruga; ostatnia\"\r\n"),
         true, "Pakiet", "pierwsza linia\r\ndruga  ostatnia"},
        {"a quote inside a field's text",
         QStringLiteral("1;ID1;x;Kabel 24\" czarny;0.23;10.00;a;b;123;c;opis\r\n"), false, "Kabel 24 czarny",
         "opis"},
        {"a quote never closed", QStringLiteral("1;ID1;x;Pakiet;0.23;10.00;a;b;123;c;\"opis\r\n"), false,
         nullptr, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        S()->ExecQuery(QStringLiteral("delete from UserFvPozycje"));
        // The unclosed quote stands in the last record: a quote left open swallows what follows it.
        const QString text = c.name ? c.line + second : second + c.line;
        const QString file =
            Write("jambox.csv", c.cp1250 ? StringToCp1250(text) : "\xEF\xBB\xBF" + text.toUtf8());
        TRecordingOperator op;
        const TTemplateImportResult r = ImportTemplateItems(file, QStringLiteral("CSV"), op.op());
        if (!c.name) {
            // The unclosed quote is reported with its line, and the record before it is still
            // added.
            EXPECT_EQ(r.unreadable,
                      QStringList{QStringLiteral("Wiersz 2: cudzysłów otwarty w tym wierszu nie "
                                                 "został zamknięty do końca pliku")});
            EXPECT_EQ(r.added, 1);
            continue;
        }
        EXPECT_EQ(r.unreadable, QStringList());
        EXPECT_EQ(r.added, 2);
        // By descending price: the 10.00 record first, then "Drugi" at 5.00.
        EXPECT_EQ(Text(QStringLiteral("select group_concat(UFV_NAZWAUSLUGI order by UFV_CENABRUTTO desc "
                                      "separator '|') from UserFvPozycje")),
                  QString::fromUtf8(c.name) + QStringLiteral("|Drugi"));
        // A line break inside quotes survives in the description while a separator there becomes a
        // blank, e.g. "pierwsza linia\r\ndruga  ostatnia".
        EXPECT_TRUE(Text(QStringLiteral("select UFV_OPIS from UserFvPozycje where UFV_NAZWAUSLUGI<>'Drugi'"))
                        .endsWith(QStringLiteral("Opis: ") + QString::fromUtf8(c.description) +
                                  QStringLiteral(" (ID:ID1)")))
            << Text(QStringLiteral("select UFV_OPIS from UserFvPozycje")).toStdString();
    }
}

// An empty file and one that does not exist behave alike: nothing is taken, one information box
// with zero counts appears and asks nothing, and no ".sql" copy is written.
TEST_F(ImportSzablonowTest, EmptyOrMissingFileReportsNothingAndWritesNoSqlCopy)
{
    for (const QString& file :
         {Write("pusty.txt", QByteArray()), m_dir.path() + QStringLiteral("/brak.txt")}) {
        TRecordingOperator op;
        const TTemplateImportResult r = ImportTemplateItems(file, QStringLiteral("RAW"), op.op());
        EXPECT_EQ(r.taken, 0);
        EXPECT_FALSE(QFile::exists(file + QStringLiteral(".sql")));
        ASSERT_EQ(op.shown.size(), 1);
        EXPECT_EQ(op.shown[0].kind, mtInformation);
        EXPECT_EQ(
            op.texts()[0],
            QStringLiteral("Zaimportowanych pozycji: 0     \r\nodrzucono pozycji nieprzypisanych 0     "));
    }
}

// Answering No leaves the item table as it was, while the ".sql" copy stays on disk.
TEST_F(ImportSzablonowTest, NoKeepsTheTemplatesAsTheyWereAndTheSqlCopy)
{
    AddUserAt(10, 123);
    const QString file = Write("raw.txt", "123|10|Internet|49,99|1|23%|szt.|0||\r\n");
    TRecordingOperator op;
    op.answer = mrNo;
    const TTemplateImportResult r = ImportTemplateItems(file, QStringLiteral("RAW"), op.op());
    EXPECT_FALSE(r.kept);
    EXPECT_EQ(Items(), 0);
    EXPECT_TRUE(QFile::exists(file + QStringLiteral(".sql")));
    // Not kept, so neither are its log lines.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Log where LOG_OPIS like '%pozycji szablonów%'")), 0);
}

// An apostrophe in the name and a backslash in the symbol are stored exactly as written.
TEST_F(ImportSzablonowTest, ApostrophesAndBackslashesAreKeptAsWrittenAndTheSqlCopyRuns)
{
    AddUserAt(10, 123);
    const QString file = Write("raw.txt", "123|10|O'Brien 'TV'|10|1|23%|szt.|0|C:\\TV|\r\n");
    TRecordingOperator op;
    ImportTemplateItems(file, QStringLiteral("RAW"), op.op());
    EXPECT_EQ(Text(QStringLiteral("select UFV_NAZWAUSLUGI from UserFvPozycje")),
              QStringLiteral("O'Brien 'TV'"));
    EXPECT_EQ(Text(QStringLiteral("select UFV_SYMBOL from UserFvPozycje")), QStringLiteral("C:\\TV"));
    // The copy is the statement as it ran.
    QFile sql(file + QStringLiteral(".sql"));
    ASSERT_TRUE(sql.open(QIODevice::ReadOnly));
    // The copy's statement writes to UserFvPozycjeTemp, so a temporary table of the same layout is
    // made to run it against, without adding to the real items.
    S()->ExecQuery(QStringLiteral("CREATE TEMPORARY TABLE UserFvPozycjeTemp like UserFvPozycje"));
    // The copy is read as code page 1250 and run as one statement; reading back the same name
    // shows that its quoting carries the apostrophes through.
    S()->ExecQueryNoParamCheck(Cp1250ToString(sql.readAll()));
    EXPECT_EQ(Text(QStringLiteral("select UFV_NAZWAUSLUGI from UserFvPozycjeTemp")),
              QStringLiteral("O'Brien 'TV'"));
    S()->ExecQuery(QStringLiteral("DROP TEMPORARY TABLE UserFvPozycjeTemp"));
}

// Subscriber 10 is deleted after being made, so the first line names an index with no subscriber
// behind it. That line is rejected, while the line for 20 is stored.
TEST_F(ImportSzablonowTest, AnIndexOfNoSubscriberIsRejectedNotStored)
{
    AddUserAt(10, 123);
    AddUserAt(20, 124);
    S()->ExecQuery(QStringLiteral("delete from Userdb where U_INDEX=10"));
    const QString file =
        Write("raw.txt", "123|10|Internet|49,99|1|23%|szt.|0||\r\n124|20|TV|9,99|1|23%|szt.|0||\r\n");
    TRecordingOperator op;
    const TTemplateImportResult r = ImportTemplateItems(file, QStringLiteral("RAW"), op.op());
    EXPECT_EQ(r.rejected, 1);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from UserFvPozycje where UFV_INDEXUSER=10")), 0);
    EXPECT_EQ(Items(), 1);
}

// The trigger refuses only the second line, yet the first line's insert goes back too. No
// transaction stays open, and a single error box appears with no keep question.
TEST_F(ImportSzablonowTest, AFailingImportAddsNothingAndAsksNothing)
{
    AddUserAt(10, 123);
    S()->ExecQuery(
        QStringLiteral("create trigger UfvZla before insert on UserFvPozycje for each row begin if "
                       "NEW.UFV_NAZWAUSLUGI = 'Zla' then signal sqlstate '45000' set message_text='zła "
                       "pozycja'; end if; end"));
    const QString file =
        Write("raw.txt", "123|10|Dobra|10|1|23%|szt.|0||\r\n123|10|Zla|10|1|23%|szt.|0||\r\n");
    TRecordingOperator op;
    const TTemplateImportResult r = ImportTemplateItems(file, QStringLiteral("RAW"), op.op());
    EXPECT_FALSE(r.kept);
    EXPECT_EQ(Items(), 0);
    EXPECT_FALSE(S()->InTransaction());
    ASSERT_EQ(op.shown.size(), 1);
    EXPECT_EQ(op.shown[0].kind, mtError);
    EXPECT_TRUE(op.texts()[0].startsWith(QStringLiteral("Błąd podczas importu pozycji szablonów")));
}

// Quantities as the files write them: a decimal comma as in the price, so
// "1,5" bills one and a half units, not one.
TEST_F(ImportSzablonowTest, RawQuantityTakesTheDecimalComma)
{
    // Quantities are stored with three decimals, and the gross value is price × quantity. "1,5"
    // gives 1.500 and 150.00, an empty quantity counts as one unit, and "1,125" gives 1.125 and
    // 112.50.
    const struct
    {
        const char* quantity;
        const char* stored;
        const char* gross;
    } cases[] = {{"1,5", "1.500", "150.00"},
                 {"0.25", "0.250", "25.00"},
                 {"2", "2.000", "200.00"},
                 {"", "1.000", "100.00"},
                 {"1,125", "1.125", "112.50"}};
    AddUserAt(5, 77);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.quantity);
        S()->ExecQuery(QStringLiteral("delete from UserFvPozycje"));
        const QString file =
            Write("raw.txt", QByteArray("77|5|TV|100,00|") + c.quantity + "|23%|szt.|0||\r\n");
        TRecordingOperator op;
        EXPECT_EQ(ImportTemplateItems(file, QStringLiteral("RAW"), op.op()).added, 1);
        EXPECT_EQ(Text(QStringLiteral("select concat(UFV_ILOSC, '|', UFV_WARTOSCBRUTTO) from UserFvPozycje")),
                  QString::fromLatin1(c.stored) + QLatin1Char('|') + QString::fromLatin1(c.gross));
    }
}

// Numbers as the program's other amount fields read them: a blank between
// thousands and a decimal comma or point. A value that does not read is
// never stored as another number: the line is named with its field.
TEST_F(ImportSzablonowTest, NumbersReadAsAmountsOrTheLineIsNamed)
{
    // "1 234,50" and "1.234,50" both read as 1234.50, and "49.99" reads as a price. A point before
    // exactly three digits is refused in a price or a quantity, and a price with three decimals is
    // refused. A quantity does take three decimals after a comma ("0,250").
    const struct
    {
        const char* rule;
        const char* price;
        const char* quantity;
        const char* vat;
        const char* discount;
        const char* stored;     // price|quantity|discount; empty: refused
        const char* unreadable; // the field named for line 2
    } cases[] = {
        {"a blank between thousands", "1 234,50", "1", "23%", "0", "1234.50|1.000|0.00", ""},
        {"a decimal point", "49.99", "2", "8%", "10", "49.99|2.000|10.00", ""},
        {"a price of letters", "abc", "1", "23%", "0", "", "cena: „abc”"},
        {"two decimal commas", "1,234,50", "1", "23%", "0", "", "cena: „1,234,50”"},
        {"a quantity with a letter", "10", "1x", "23%", "0", "", "ilość: „1x”"},
        {"a rate that is no percent", "10", "1", "2x%", "0", "", "stawka VAT: „2x%”"},
        // Rates as the program knows them, or refused by name, never stored as typed.
        {"a rate of no longer", "10", "1", "22%", "0", "", "stawka VAT: „22%”"},
        {"a rate the program has not", "10", "1", "7%", "0", "", "stawka VAT: „7%”"},
        {"a rate of a fraction", "10", "1", "8,5%", "0", "", "stawka VAT: „8,5%”"},
        {"a rate of letters", "10", "1", "abc", "0", "", "stawka VAT: „abc”"},
        {"a discount of letters", "10", "1", "23%", "dużo", "", "rabat: „dużo”"},
        {"a point before three digits of a price", "79.995", "1", "23%", "0", "", "cena: „79.995”"},
        {"a price of three decimals", "79,995", "1", "23%", "0", "", "cena: „79,995”"},
        {"a point before three digits of a quantity", "10", "0.250", "23%", "0", "", "ilość: „0.250”"},
        {"a quantity with a comma before three digits", "10", "0,250", "23%", "0", "10.00|0.250|0.00", ""},
        {"grouped thousands by points", "1.234,50", "1", "23%", "0", "1234.50|1.000|0.00", ""},
    };
    AddUserAt(5, 77);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        S()->ExecQuery(QStringLiteral("delete from UserFvPozycje"));
        const QByteArray line = QByteArray("77|5|TV|") + c.price + "|" + c.quantity + "|" + c.vat + "|szt.|" +
                                c.discount + "|TV|\r\n";
        const QString file =
            Write("raw.txt", StringToCp1250(QStringLiteral("77|5|Internet|10,00|1|23%|szt.|0||\r\n") +
                                            QString::fromUtf8(line)));
        QFile::remove(file + QStringLiteral(".sql"));
        // An empty expected value marks the cases that must be refused, with the line and field
        // named and nothing stored.
        const bool refused = QByteArray(c.stored).isEmpty();
        TRecordingOperator op;
        // Refused: the operator stops the import; read: the result is kept.
        op.answer = refused ? mrNo : mrYes;
        const TTemplateImportResult r = ImportTemplateItems(file, QStringLiteral("RAW"), op.op());
        if (refused) {
            // Refused before anything is stored: no item, no ".sql" copy, the line and field named.
            EXPECT_EQ(r.unreadable,
                      QStringList{QStringLiteral("Wiersz 2: ") + QString::fromUtf8(c.unreadable)});
            ASSERT_EQ(op.shown.size(), 1);
            EXPECT_TRUE(
                op.texts()[0].contains(QStringLiteral("Wiersz 2: ") + QString::fromUtf8(c.unreadable)))
                << op.texts()[0].toStdString();
            EXPECT_FALSE(r.kept);
            EXPECT_EQ(Items(), 0);
            EXPECT_FALSE(QFile::exists(file + QStringLiteral(".sql")));
            continue;
        }
        EXPECT_TRUE(r.unreadable.isEmpty());
        EXPECT_TRUE(r.kept);
        // Both lines are added; the query picks the tested line by its name "TV".
        EXPECT_EQ(r.added, 2);
        EXPECT_EQ(Text(QStringLiteral("select concat(UFV_CENABRUTTO, '|', UFV_ILOSC, '|', UFV_RABAT) from "
                                      "UserFvPozycje where UFV_NAZWAUSLUGI='TV'")),
                  QString::fromUtf8(c.stored));
    }
}

// Rates are stored as the program writes them; a rate it has not is named,
// never stored as typed nor cut to another percent.
TEST_F(ImportSzablonowTest, RatesAreStoredAsTheProgramWritesThemOrNamed)
{
    // RAW rates are percents: "23" and "23 %" store "23%", "ZW" stores "zw", "np" stays, and an
    // empty rate stores "23%". CSV rates are fractions: 0.23, "0,08" and 0.080 store "23%", "8%"
    // and "8%", while 0.085, 0.5, 0.22 and "0.2x" are refused.
    const struct
    {
        const char* format;
        const char* rate;
        const char* stored; // "" refused
    } cases[] = {
        {"RAW", "23", "23%"}, {"RAW", "23 %", "23%"}, {"RAW", "ZW", "zw"},   {"RAW", "np", "np"},
        {"RAW", "", "23%"},   {"CSV", "0.23", "23%"}, {"CSV", "0,08", "8%"}, {"CSV", "0.080", "8%"},
        {"CSV", "0.085", ""}, {"CSV", "0.5", ""},     {"CSV", "0.22", ""},   {"CSV", "0.2x", ""},
    };
    AddUserAt(5, 77);
    for (const auto& c : cases) {
        // The trace names format and rate, so a failure shows which case it was.
        SCOPED_TRACE(std::string(c.format) + " " + c.rate);
        S()->ExecQuery(QStringLiteral("delete from UserFvPozycje"));
        const bool raw = QLatin1String(c.format) == QLatin1String("RAW");
        const QString file =
            raw ? Write("raw.txt",
                        StringToCp1250(
                            QStringLiteral("77|5|TV|10,00|1|%1|szt.|0||\r\n").arg(QString::fromUtf8(c.rate))))
                : Write("jambox.csv", QStringLiteral("1;ID77;x;TV;%1;29.90;a;b;77;c;Pakiet\r\n")
                                          .arg(QString::fromUtf8(c.rate))
                                          .toUtf8());
        TRecordingOperator op;
        // Refused: the operator stops the import; read: the result is kept.
        op.answer = *c.stored ? mrYes : mrNo;
        const TTemplateImportResult r = ImportTemplateItems(file, QLatin1String(c.format), op.op());
        if (!*c.stored) {
            EXPECT_EQ(
                r.unreadable,
                QStringList{QStringLiteral("Wiersz 1: stawka VAT: „%1”").arg(QString::fromUtf8(c.rate))});
            EXPECT_EQ(Items(), 0);
            continue;
        }
        EXPECT_TRUE(r.unreadable.isEmpty());
        EXPECT_EQ(Text(QStringLiteral("select UFV_STAWKAVAT_TXT from UserFvPozycje")),
                  QString::fromUtf8(c.stored));
    }
}

// The operator may let the readable lines in: they are stored, the others
// listed in the report and never billed.
TEST_F(ImportSzablonowTest, ReadableLinesGoInWhenTheOperatorSaysSoAndTheOthersAreListed)
{
    AddUserAt(5, 77);
    const QString file = Write("raw.txt", "77|5|Internet|49,99|1|23%|szt.|0||\r\n"
                                          "77|5|TV|abc|1|23%|szt.|0||\r\n"
                                          "77|5|Telefon|19,90|1|23%|szt.|0||\r\n");
    TRecordingOperator op;
    op.answer = mrYes;
    const TTemplateImportResult r = ImportTemplateItems(file, QStringLiteral("RAW"), op.op());
    EXPECT_TRUE(r.kept);
    EXPECT_EQ(r.added, 2);
    EXPECT_EQ(r.unreadable, QStringList{QStringLiteral("Wiersz 2: cena: „abc”")});
    EXPECT_EQ(Text(QStringLiteral("select group_concat(UFV_NAZWAUSLUGI order by UFV_NAZWAUSLUGI) from "
                                  "UserFvPozycje")),
              QStringLiteral("Internet,Telefon"));
    // Two boxes are shown; the second is the summary with the skipped count and the named line.
    ASSERT_EQ(op.shown.size(), 2);
    EXPECT_TRUE(op.texts()[1].startsWith(QStringLiteral("Zaimportowanych pozycji: 2     \r\n")))
        << op.texts()[1].toStdString();
    EXPECT_TRUE(op.texts()[1].contains(
        QStringLiteral("Pominięte wiersze z nieczytelnymi liczbami: 1\r\nWiersz 2: cena: „abc”")))
        << op.texts()[1].toStdString();
}

// A last line without its break cut short of its fields is named with the
// lines that do not read, never left out without a word.
TEST_F(ImportSzablonowTest, ACutLastLineIsNamed)
{
    AddUserAt(5, 77);
    const struct
    {
        const char* format;
        const char* text;
        const char* named;
    } cases[] = {
        {"RAW", "77|5|Internet|49,99|1|23%|szt.|0||\r\n77|5|TV|12,50|",
         "Wiersz 2: wiersz urwany (pól 4 zamiast 9)"},
        {"RAW", "77|5|Internet|49,99|1|23%|szt.|0||\r\n77|5|TV|12,50|1|23%|szt.|0|",
         "Wiersz 2: wiersz urwany (pól 8 zamiast 9)"},
        {"CSV", "a;1;b;Internet;0,23;49,99;c;d;77;e;opis\r\na;2;b;TV;0,23;12,50",
         "Wiersz 2: wiersz urwany (pól 6 zamiast 11)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        S()->ExecQuery(QStringLiteral("delete from UserFvPozycje"));
        // Both formats go to "cut.txt": the format argument, not the file's extension, decides how
        // it is read.
        const QString file = Write("cut.txt", QByteArray(c.text));
        TRecordingOperator op;
        // Answering No keeps nothing, so only the report and the empty table are checked.
        op.answer = mrNo;
        const TTemplateImportResult r = ImportTemplateItems(file, QString::fromLatin1(c.format), op.op());
        EXPECT_EQ(r.unreadable, QStringList{QString::fromUtf8(c.named)});
        EXPECT_FALSE(r.kept);
        EXPECT_EQ(Items(), 0);
    }
}
