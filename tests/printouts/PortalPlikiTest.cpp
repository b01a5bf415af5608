// The customer portal's data files: the password code, the fields of each
// file, the PDFs taken along, the escapes that keep a value from breaking a
// record or the portal's settings, and a whole office against golden files.
#include "printouts/PortalPliki.h"
#include "core/DbIni.h"
#include "core/Query.h"
#include "core/Session.h"
#include "tests/printouts/PortalFixture.h"
#include "tests/support/LedgerCheck.h"
#include "tests/support/RowInsert.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

// Covers empty input, which gives an empty code, and a letter outside ASCII, which must be coded
// from its code page 1250 byte and not from UTF-8. The streamed text names the failing case.
TEST(PortalPlikiPassword, CodeOfTheTextInCodePage1250)
{
    const struct
    {
        const char* text;
        const char* code;
    } cases[] = {{"abc", "354242"},
                 {"", ""},
                 {"a", "127242"},
                 // "ą" is byte 185 in code page 1250: 185 + 15 + 15, then 185 + 145.
                 {"ą", "215330"}};
    for (const auto& c : cases)
        EXPECT_EQ(EncodePortalPassword(QString::fromUtf8(c.text)), QLatin1String(c.code)) << c.text;
}

// Each bar becomes "/". Each line break becomes " ; ", with CR LF counted as one break, not two.
// Money uses a decimal comma, two places, a minus sign and " zł". fromRaw(5000) adds 0,50, so raw
// values carry four decimal places.
TEST(PortalPlikiField, BarsAndLineBreaksCannotSplitARecord)
{
    EXPECT_EQ(PortalField(QStringLiteral("a|b\r\nc\nd\re")), QStringLiteral("a/b ; c ; d ; e"));
    EXPECT_EQ(PortalMoney(Amount4::fromInt(1234) + Amount4::fromRaw(5000)), QStringLiteral("1234,50 zł"));
    EXPECT_EQ(PortalMoney(-Amount4::fromInt(5)), QStringLiteral("-5,00 zł"));
}

namespace {

// Empty subclass so these tests run under their own suite name.
class PortalPlikiTest : public PortalTest
{
};

} // namespace

// Due yesterday with 10 zł open: unsettled, one day late; nothing open:
// settled without days; overpaid: unsettled but not late. The printed PDF
// of a document goes along, a missing one leaves only the line.
TEST_F(PortalPlikiTest, DocumentLinesAndTheirPdfs)
{
    // Customer number 101 becomes the subscriber's folder name, "101/".
    const int u = AddPortalUser(101, QStringLiteral("Kowalski"), QStringLiteral("Jan"));
    const QDate today = Now.date();
    AddDocument('F', u, QStringLiteral("FV/1/2025"), "10.00", "10.00", today.addDays(-15), today.addDays(-1));
    AddDocument('F', u, QStringLiteral("FV/2/2025"), "20.00", "0.00", today.addDays(-10), today.addDays(-1));
    const int overpaid = AddDocument('F', u, QStringLiteral("FV/3/2025"), "30.00", "30.00", today.addDays(-5),
                                     today.addDays(-1));
    // The planted ledger entry is labelled "D" and gives the reason for the negative open amount
    // set on the next line.
    PlantedLedger("D", "an invoice overpaid by 5,00, as older databases keep such a one");
    // An open amount of -5 is written as "-5,00 zł". The status is NIEROZLICZONA and the days-late
    // field stays empty.
    S()->ExecQuery(QStringLiteral("update Fv set FV_KWOTADOROZLICZENIA=-5 where FV_INDEX=:p1"), {overpaid});
    AddDocument('P', u, QStringLiteral("PZ/1/2025"), "7.00", "7.00", today.addDays(-20), today.addDays(3));
    AddDocument('K', u, QStringLiteral("FK/1/2025"), "-2.00", "0.00", today.addDays(-4), today.addDays(10));
    // Only FV/1's printout exists in the export folder, named like the preview title plus ".pdf".
    QFile pdf(ExportFolder + QStringLiteral("F_FV_1_2025.pdf"));
    ASSERT_TRUE(pdf.open(QIODevice::WriteOnly));
    pdf.write("%PDF-1.4 test");
    pdf.close();

    TPortalFiles files = Files();
    WriteAll(files);
    const QString d1 = today.addDays(-1).toString(Qt::ISODate);
    const QString prefix = QStringLiteral("%1|").arg(u);
    const QStringList invoices = Lines(Work() + QStringLiteral("101/faktury.vbk"));
    // Three invoices plus the payment demand make four lines; the correction goes to korekty.vbk
    // instead.
    ASSERT_EQ(invoices.size(), 4);
    // Newest first, then the payment demands.
    EXPECT_TRUE(invoices[0].endsWith(QStringLiteral("|FV/3/2025|FV FV/3/2025|F_FV_3_2025.pdf|30,00 zł|"
                                                    "NIEROZLICZONA||-5,00 zł|%1|%2|")
                                         .arg(today.addDays(-5).toString(Qt::ISODate), d1)))
        << invoices[0].toStdString();
    EXPECT_TRUE(invoices[1].contains(QStringLiteral("|20,00 zł|ROZLICZONA||0,00 zł|")))
        << invoices[1].toStdString();
    EXPECT_TRUE(invoices[2].startsWith(prefix)) << invoices[2].toStdString();
    EXPECT_TRUE(invoices[2].contains(QStringLiteral("|F_FV_1_2025.pdf|10,00 zł|NIEROZLICZONA|1|10,00 zł|")))
        << invoices[2].toStdString();
    // The payment demand names its PDF even though no such file exists.
    EXPECT_TRUE(invoices[3].contains(QStringLiteral("|PZ PZ/1/2025|P_PZ_1_2025.pdf|7,00 zł|NIEROZLICZONA||")))
        << invoices[3].toStdString();
    // Eleven bars per invoice line, so a value holding a bar or a break would show up here as an
    // extra field.
    EXPECT_EQ(invoices[2].count(QLatin1Char('|')), 11);
    // Fields 3 and 4 of the correction line are its display number and PDF name.
    EXPECT_EQ(Lines(Work() + QStringLiteral("101/korekty.vbk")).value(0).section(QLatin1Char('|'), 3, 4),
              QStringLiteral("FK FK/1/2025|K_FK_1_2025.pdf"));
    EXPECT_EQ(Bytes(Work() + QStringLiteral("101/F_FV_1_2025.pdf")), QByteArray("%PDF-1.4 test"));
    // FV/2 has no printout, so nothing is copied for it.
    EXPECT_FALSE(QFile::exists(Work() + QStringLiteral("101/F_FV_2_2025.pdf")));
    EXPECT_TRUE(Logged.contains(QStringLiteral("Kopiuje plik pdf z fakturą F_FV_1_2025.pdf")));
}

// A device without an access point keeps every later field in its place; a
// "|" or a line break in a value no longer starts a field or a record.
TEST_F(PortalPlikiTest, NullsAndSeparatorsKeepTheFields)
{
    const int u = AddPortalUser(101, QStringLiteral("Kowalski"), QStringLiteral("Jan"));
    // The device has a kind but no type and no access point. Those two fields must stay present
    // but empty, so the line still splits into 10 pieces.
    const int kind = InsertRow(S(), "RodzajUrzadzenia", {{"RU_NAZWA", QStringLiteral("Router")}});
    InsertRow(S(), "Mac",
              {{"M_INDEXUSER", u},
               {"M_IP", QStringLiteral("10.0.0.2")},
               {"M_MAC", QStringLiteral("001122334455")},
               {"M_INDEXRODZAJ", kind},
               {"M_UWAGI", QStringLiteral("przy oknie|strych\r\nklucz u sąsiada")},
               {"M_PUBIP", QStringLiteral("1.2.3.4")}});
    TPortalFiles files = Files();
    WriteAll(files);
    const QStringList all = Lines(Work() + QStringLiteral("maclista.vbk"));
    ASSERT_EQ(all.size(), 1);
    const QStringList f = all[0].split(QLatin1Char('|'));
    ASSERT_EQ(f.size(), 10) << all[0].toStdString();
    EXPECT_EQ(f[3], QStringLiteral("Router"));
    EXPECT_EQ(f[4], QString()); // no device type
    EXPECT_EQ(f[5], QString()); // no access point
    EXPECT_EQ(f[6], QStringLiteral("1.2.3.4"));
    // The subscriber's own device file uses a longer record of 14 pieces.
    const QStringList mine = Lines(Work() + QStringLiteral("101/mac.vbk"));
    ASSERT_EQ(mine.size(), 1);
    EXPECT_EQ(mine[0].split(QLatin1Char('|')).size(), 14) << mine[0].toStdString();
    // The CR LF in the note becomes a single " ; ", and the bar becomes "/".
    EXPECT_TRUE(mine[0].contains(QStringLiteral("|przy oknie/strych ; klucz u sąsiada|")));
}

// Settings go into the portal's PHP file as double-quoted strings: a quote,
// backslash or dollar sign stays text there.
TEST_F(PortalPlikiTest, SettingsFileEscapesPhpStrings)
{
    // The admin email holds a quote, a backslash and a dollar sign.
    SetGlobal(QStringLiteral("vOVE_AdminEmail"), QStringLiteral("a\"b\\c$d@x.pl"));
    TPortalFiles files = Files();
    files.WriteNetworkFiles();
    // Eight lines: the PHP open tag, six assignments and the close tag.
    const QStringList lines = Lines(Work() + QStringLiteral("config_qv.vbk"));
    ASSERT_EQ(lines.size(), 8);
    EXPECT_EQ(lines[0], QStringLiteral("<?php"));
    EXPECT_EQ(lines[1], QStringLiteral("$stan_na_dzien = \"2025-06-15 10:00:00\";"));
    EXPECT_EQ(lines[2], QStringLiteral("$admin_email = \"a\\\"b\\\\c\\$d@x.pl\";"));
    EXPECT_EQ(lines[3], QStringLiteral("$nazwa_firmy = \"VADA-RID\";"));
    EXPECT_EQ(lines[7], QStringLiteral("?>"));
}

// An open service order: ten fields, line breaks and bars inside them kept in their field.
TEST_F(PortalPlikiTest, OpenServiceOrders)
{
    // Two copies of the same order: the "0000-00-00" end date marks the open one, while the one
    // finished on 2025-06-01 is left out.
    const int jan = AddPortalUser(101, QStringLiteral("Kowalski"), QStringLiteral("Jan"));
    for (const char* end : {"0000-00-00", "2025-06-01"})
        InsertRow(S(), "ZleceniaSerwisowe",
                  {{"ZS_INDEXUSER", jan},
                   {"ZS_NUMERTXT", QStringLiteral("ZS/1/2025")},
                   {"ZS_ZAKRES", QStringLiteral("Brak sieci\r\nod wczoraj")},
                   {"ZS_UWAGI", QStringLiteral("klient | w domu")},
                   {"ZS_DATAREJESTRACJI", QStringLiteral("2025-05-30")},
                   {"ZS_DATAZAKONCZENIA", QString::fromLatin1(end)},
                   {"ZS_PRZYJAL", 1},
                   {"ZS_WYKONAL", 1}});
    TPortalFiles files = Files();
    // The order file is written with the office-wide files, so no per-subscriber pass is needed
    // here.
    files.WriteNetworkFiles();
    const QStringList lines = Lines(Work() + QStringLiteral("zlecenia.vbk"));
    ASSERT_EQ(lines.size(), 1) << "only the open order";
    const QStringList f = lines[0].split(QLatin1Char('|'));
    // Ten fields and a trailing bar give 11 pieces, the last one empty. Field 1 is the customer
    // number, field 2 is surname then name, and field 5 is the end date, left empty.
    ASSERT_EQ(f.size(), 11) << lines[0].toStdString();
    EXPECT_EQ(f.mid(0, 3), (QStringList{QStringLiteral("ZS/1/2025"), QStringLiteral("101"),
                                        QStringLiteral("Kowalski Jan")}));
    EXPECT_EQ(f[4], QStringLiteral("2025-05-30"));
    EXPECT_EQ(f[5], QString());
    EXPECT_EQ(f[6], QStringLiteral("Brak sieci ; od wczoraj"));
    EXPECT_TRUE(f[7].startsWith(QStringLiteral("Serwisant przyjmujący: "))) << f[7].toStdString();
    EXPECT_TRUE(f[7].contains(QStringLiteral("          Wykonuje: ")));
    EXPECT_EQ(f[8], QStringLiteral("klient / w domu"));
    EXPECT_EQ(f[10], QString());
    EXPECT_TRUE(Logged.contains(QStringLiteral("Plik zleceń serwisowych")));
}

// Subscribers sharing a customer number would share a folder and see each
// other's documents: both are reported.
TEST_F(PortalPlikiTest, SharedCustomerNumbersAreFound)
{
    // Customer 101 is used twice and 102 once, so only 101 is reported. The check runs on a writer
    // that has written nothing.
    AddPortalUser(101, QStringLiteral("Kowalski"), QStringLiteral("Jan"));
    AddPortalUser(101, QStringLiteral("Nowak"), QStringLiteral("Anna"), QStringLiteral("anna"));
    AddPortalUser(102, QStringLiteral("Zieliński"), QStringLiteral("Piotr"), QStringLiteral("piotr"));
    TPortalFiles files = Files();
    EXPECT_EQ(files.SharedCustomerNumbers(), QSet<int>{101});
}

// Only subscribers with a login and a password, active on the day, are portal
// subscribers (each with a login of his own).
TEST_F(PortalPlikiTest, PortalSubscribersAreActiveWithLoginAndPassword)
{
    // On Now (2025-06-15): A counts; B has no login; C has no password; D's deactivation falls on
    // that day, which excludes D; E starts the next day; F leaves the next day and still counts.
    // That gives 2, A and F.
    AddPortalUser(1, QStringLiteral("A"), QStringLiteral("a"), QStringLiteral("a"));
    AddPortalUser(2, QStringLiteral("B"), QStringLiteral("b"), QString());
    AddPortalUser(3, QStringLiteral("C"), QStringLiteral("c"), QStringLiteral("c"), QString());
    const int gone = AddPortalUser(4, QStringLiteral("D"), QStringLiteral("d"), QStringLiteral("d"));
    S()->ExecQuery(QStringLiteral("update Userdb set U_DATADEAKTYWACJI='2025-06-15' where U_INDEX=:p1"),
                   {gone});
    const int later = AddPortalUser(5, QStringLiteral("E"), QStringLiteral("e"), QStringLiteral("e"));
    S()->ExecQuery(QStringLiteral("update Userdb set U_DATAAKTYWACJI='2025-06-16' where U_INDEX=:p1"),
                   {later});
    const int leaving = AddPortalUser(6, QStringLiteral("F"), QStringLiteral("f"), QStringLiteral("f"));
    S()->ExecQuery(QStringLiteral("update Userdb set U_DATADEAKTYWACJI='2025-06-16' where U_INDEX=:p1"),
                   {leaving});
    TPortalFiles files = Files();
    EXPECT_EQ(files.CountSubscribers(), 2);
}

// A small office written whole: every file against its golden copy in tests/data/portal.
TEST_F(PortalPlikiTest, WholeOfficeMatchesGoldenFiles)
{
    // These settings are set before Files(), which reads them. The info text carries a line break
    // for the escaping.
    for (const auto& [k, v] : std::vector<std::pair<const char*, const char*>>{
             {"vOVE_AdminEmail", "biuro@siec-lodz.pl"},
             {"vOVE_Info1", "Przerwa techniczna\r\nw niedzielę 22 czerwca"},
             {"U_REGON", "470000000"},
             {"U_NazwaBankuSubkonta", "Bank Pekao S.A."},
             {"vOVE_Notatka1", "1"},
             {"vOVE_WysylajInfoadmin", "1"},
             {"vOVE_HasloAdmin", "tajne"},
             {"vOVE_Serw1Login", "serwis"},
             {"vOVE_Serw1Haslo", "klucz"}})
        SetGlobal(QString::fromLatin1(k), QString::fromUtf8(v));
    // Jan's row carries balances, contact details and a note with a bar and a line break.
    const int jan = AddPortalUser(101, QStringLiteral("Kowalski"), QStringLiteral("Jan"));
    S()->ExecQuery(
        QStringLiteral("update Userdb set U_NRRACHUNKU1='12 3456', U_SALDOZALEGLE=12.5, U_SALDO=-12.5, "
                       "U_NOTATKA='Dzwonić po 16', U_TEL1='600100200', U_EMAIL='jan@x.pl', "
                       "U_UWAGI='brama|kod 12\r\npies' where U_INDEX=:p1"),
        {jan});
    // Anna's password contains "ą", so its code depends on code page 1250. Ewa is added without a
    // login, so she is not a portal subscriber.
    AddPortalUser(102, QStringLiteral("Nowak"), QStringLiteral("Anna"), QStringLiteral("anna"),
                  QStringLiteral("Ząb"));
    AddSubscriber(QStringLiteral("Bezloginu"), QStringLiteral("Ewa"), 103);
    // Jan's invoice has 60,00 gross with 12,50 open; the payment demand and the correction are
    // fully settled.
    AddDocument('F', jan, QStringLiteral("FV/5/2025"), "60.00", "12.50", QDate(2025, 5, 1),
                QDate(2025, 5, 15));
    AddDocument('P', jan, QStringLiteral("PZ/2/2025"), "12.50", "0.00", QDate(2025, 4, 1),
                QDate(2025, 4, 15));
    AddDocument('K', jan, QStringLiteral("FK/1/2025"), "-10.00", "0.00", QDate(2025, 5, 20),
                QDate(2025, 6, 3));
    AddPayment(jan, QStringLiteral("1/5/2025"), "47.50", QDate(2025, 5, 10));
    AddPayment(jan, QStringLiteral("7/6/2025"), "10.00", QDate(2025, 6, 1));

    // Device chain: an access point with type and node, a switch connected to it, a suspended
    // unit, and Jan's device on port 3 of the access point.
    const int type = InsertRow(S(), "TypUrzadzenia", {{"TU_NAZWA", QStringLiteral("Mikrotik hAP")}});
    const int kind = InsertRow(S(), "RodzajUrzadzenia", {{"RU_NAZWA", QStringLiteral("Router")}});
    const int link = InsertRow(S(), "TypLacza", {{"TL_NAZWA", QStringLiteral("światłowód")}});
    const int node = InsertRow(S(), "Wezly", {{"W_IDENTYFIKATOR", QStringLiteral("WZ-01")}});
    const int ap = InsertRow(S(), "Infrastruktura",
                             {{"INF_NAZWA", QStringLiteral("AP Północ")},
                              {"INF_IP", QStringLiteral("10.0.0.1")},
                              {"INF_MAC", QStringLiteral("AABBCCDDEEFF")},
                              {"INF_FUNKCJA", QStringLiteral("dostęp")},
                              {"INF_INDEXWEZLA", node},
                              {"INF_INDEXTYPURZADZENIA", type}});
    InsertRow(S(), "Infrastruktura",
              {{"INF_NAZWA", QStringLiteral("Switch")},
               {"INF_MIEJSCEPODLACZENIA", ap},
               {"INF_INDEXWEZLA", node},
               {"INF_IP", QStringLiteral("10.0.0.3")}});
    InsertRow(S(), "Infrastruktura", {{"INF_NAZWA", QStringLiteral("Stary")}, {"INF_CZYZAWIESZONE", 1}});
    InsertRow(S(), "Mac",
              {{"M_INDEXUSER", jan},
               {"M_IP", QStringLiteral("10.0.1.2")},
               {"M_MAC", QStringLiteral("001122334455")},
               {"M_PORT", 3},
               {"M_INDEXMIEJSCEPODLACZENIA", ap},
               {"M_INDEXTYPLACZA", link},
               {"M_INDEXTYPURZADZENIA", type},
               {"M_INDEXRODZAJ", kind},
               {"M_DATAPODLACZENIA", QStringLiteral("2024-02-01")}});
    TPortalFiles files = Files();
    WriteAll(files);

    // File lists from both trees, relative and sorted, are compared first. That way a missing or
    // extra file is reported by name before the byte checks, whatever order the directory iterator
    // uses.
    const QString goldenRoot = QStringLiteral(ORLIX_SOURCE_DIR "/tests/data/portal/");
    QStringList built;
    QDirIterator it(Work(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        built << QDir(Work()).relativeFilePath(it.next());
    built.sort();
    QStringList golden;
    QDirIterator git(goldenRoot, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (git.hasNext())
        golden << QDir(goldenRoot).relativeFilePath(git.next());
    golden.sort();
    EXPECT_EQ(built, golden);
    // Then each written file must equal its golden copy byte for byte, which also checks the code
    // page and the line ends.
    for (const QString& name : built)
        EXPECT_EQ(Bytes(Work() + name), Bytes(goldenRoot + name)) << name.toStdString();
}
