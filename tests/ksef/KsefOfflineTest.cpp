// Parts of the KSeF client that need no server: certificates, verification links,
// KSeF numbers, error texts and the HTML view of an invoice.
#include "ksef/KsefBackend.h"
#include "ksef/KsefCertificate.h"
#include "ksef/KsefCrypto.h"
#include "ksef/KsefError.h"
#include "ksef/KsefHtml.h"
#include "ksef/KsefHttp.h"
#include "ksef/KsefLinks.h"
#include "ksef/KsefResults.h"
#include "ksef/KsefStream.h"
#include "tests/ksef/KsefTestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QUrl>

#include <libxml/HTMLparser.h>
#include <libxml/xpath.h>
#include <openssl/bn.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

namespace {

class KsefPkiTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // If the temporary directory could not be made, the assertion ends the test here, before a
        // PKI is built on a path that does not exist.
        ASSERT_TRUE(m_tmp.isValid());
        // Each test gets its own PKI in its own directory, and the CA is made before the test body
        // runs, so every Issue call in a test comes after it.
        m_pki = std::make_unique<TTestPki>(m_tmp.path());
        m_pki->MakeCa();
    }
    // m_tmp is declared before m_pki, so members are destroyed in reverse order: the PKI goes
    // first and the directory it lives in is removed after it.
    QTemporaryDir m_tmp;
    std::unique_ptr<TTestPki> m_pki;
};

// Runs f and returns the message of any EKsefError it throws, or an empty string when f returns
// normally. Tests use isEmpty() to mean "accepted" and contains() to check the refusal text.
// Exceptions of other types are not caught, so they end the test.
QString thrownMessage(const std::function<void()>& f)
{
    try {
        f();
    } catch (const EKsefError& e) {
        return e.Message();
    }
    return QString();
}

} // namespace

// The hash is standard Base64 with a '+' and '=' padding. Every expected link holds its URL-safe
// form: each '+' becomes '-' and the padding is dropped. QDate(2026, 2, 1) is written day first as
// "01-02-2026".
TEST(KsefLinks, InvoiceLinkHasTheDocumentedForm)
{
    // The documented example: NIP 1111111111, issued 1 February 2026.
    const QString hash = QStringLiteral("UtQp9Gpc51y+u3xApZjIjgkpZ01js+J8KflSPW8WzIE=");
    // gateway is the last argument of each call. The expected hosts show that 2 gives qr-test, 1
    // gives qr-demo and 0 gives the bare qr host.
    const struct
    {
        int gateway;
        const char* link;
    } cases[] = {
        {2, "https://qr-test.ksef.mf.gov.pl/invoice/1111111111/01-02-2026/"
            "UtQp9Gpc51y-u3xApZjIjgkpZ01js-J8KflSPW8WzIE"},
        {1, "https://qr-demo.ksef.mf.gov.pl/invoice/1111111111/01-02-2026/"
            "UtQp9Gpc51y-u3xApZjIjgkpZ01js-J8KflSPW8WzIE"},
        {0, "https://qr.ksef.mf.gov.pl/invoice/1111111111/01-02-2026/"
            "UtQp9Gpc51y-u3xApZjIjgkpZ01js-J8KflSPW8WzIE"},
    };
    // The builder is made with 2, yet each case's host follows its own gateway argument, including
    // 0 and 1.
    TKsefLinkBuilder builder(2);
    for (const auto& c : cases)
        EXPECT_EQ(
            builder.InvoiceVerificationLink(QStringLiteral("1111111111"), QDate(2026, 2, 1), hash, c.gateway),
            QString::fromLatin1(c.link));
}

// The backend's SHA-256 of the file, read through its stream, must match openssl's digest of the
// same bytes. SHA-256 gives 32 bytes, and Base64 encodes them as 11 groups of 4 characters, which
// is 44 characters ending in one '='.
TEST(KsefLinks, FileHashEqualsOpensslDigestOfTheExactFile)
{
    QTemporaryDir tmp;
    const QString path = CopySample(tmp.path(), QStringLiteral("FA_3_Przykład_1.xml"));
    TKsefBackend backend;
    auto stream = backend.OpenFileStream(path, ksmRead);
    // The hash and its encoder are chosen by these name strings, as the backend accepts them.
    const QString hash = backend.CreateHash(QStringLiteral("TlgOSSLSHA256Hash"))
                             ->HashStream(*stream, QStringLiteral("TlgFPCBase64Encoder"));
    // With -binary, openssl prints the raw 32-byte digest, so its Base64 can be compared with the
    // backend's string as it is.
    const QByteArray digest =
        RunTool(QStringLiteral("openssl"), {"dgst", "-sha256", "-binary", path}, tmp.path());
    EXPECT_EQ(hash, QString::fromLatin1(digest.toBase64()));
    EXPECT_EQ(hash.size(), 44);
}

// Three inputs are refused: an empty hash, a string too short for a SHA-256 digest, and text that
// is not Base64. The `<<` prints which input was wrongly accepted.
TEST(KsefLinks, LinkWithoutAProperHashIsRefused)
{
    TKsefLinkBuilder builder(2);
    for (const QString& bad : {QString(), QStringLiteral("abc"), QStringLiteral("not base64 at all!")})
        EXPECT_FALSE(thrownMessage([&] {
                         builder.InvoiceVerificationLink(QStringLiteral("1111111111"), QDate(2026, 2, 1), bad,
                                                         2);
                     }).isEmpty())
            << bad.toStdString();
    // This hash is well formed, so the refusal can come only from the five-digit NIP.
    EXPECT_FALSE(thrownMessage([&] {
                     builder.InvoiceVerificationLink(QStringLiteral("11111"), QDate(2026, 2, 1),
                                                     KsefCrypto::Sha256Base64("x"), 2);
                 }).isEmpty());
}

// The same link is checked for an EC key without a password and an RSA key protected with "pw",
// each issued with a serial number given explicitly.
TEST_F(KsefPkiTest, CertificateLinkIsSignedAndVerifiesWithTheCertificateKey)
{
    const TTestCert ec =
        m_pki->Issue(QStringLiteral("offline-ec"), QStringLiteral("/C=PL/CN=Offline EC"),
                     QStringLiteral("ec"), QString(), true, QStringLiteral("01F20A5D352AE590"));
    const TTestCert rsa =
        m_pki->Issue(QStringLiteral("offline-rsa"), QStringLiteral("/C=PL/CN=Offline RSA"),
                     QStringLiteral("rsa"), QStringLiteral("pw"), true, QStringLiteral("0ABC"));
    const QString hash = KsefCrypto::Sha256Base64("invoice bytes");
    // The link carries the hash in URL-safe Base64. This is the form the expected prefix is built
    // from.
    const QString hashUrl = KsefCrypto::Base64ToBase64Url(hash);
    for (const TTestCert& c : {ec, rsa}) {
        auto cert = TKsefCertificateSigner().LoadCertificate(c.Crt, 0, c.Key, 0, c.Password);
        const QString link = TKsefBackend().CreateLinkBuilder(2)->CertificateVerificationLink(
            QStringLiteral("9999999999"), kctNip, QStringLiteral("9999999999"), hash, *cert, 2,
            QStringLiteral("TlgFPCBase64Encoder"));
        // openssl prints a line such as "serial=0ABC\n". trimmed() drops the newline and
        // section('=', 1) keeps "0ABC", which is the serial the link must contain.
        const QString serial =
            QString::fromLatin1(
                RunTool(QStringLiteral("openssl"), {"x509", "-noout", "-serial", "-in", c.Crt}, m_tmp.path()))
                .trimmed()
                .section(QLatin1Char('='), 1);
        // The prefix covers everything up to the signature, including the '/' after the hash, so
        // the rest of the link must be the signature alone.
        const QString prefix =
            QStringLiteral("https://qr-test.ksef.mf.gov.pl/certificate/Nip/9999999999/9999999999/") + serial +
            QLatin1Char('/') + hashUrl + QLatin1Char('/');
        ASSERT_TRUE(link.startsWith(prefix)) << link.toStdString();
        const QString signature = link.mid(prefix.size());
        // The signature must be unpadded Base64url: letters, digits, '_' and '-' only, with no '='
        // or '/' that would break the URL path.
        ASSERT_TRUE(QRegularExpression(QStringLiteral("^[A-Za-z0-9_-]+$")).match(signature).hasMatch());
        const QByteArray raw = QByteArray::fromBase64(signature.toLatin1(), QByteArray::Base64UrlEncoding);
        const QByteArray signedPart = prefix.mid(8, prefix.size() - 9).toUtf8();
        EXPECT_TRUE(VerifyWithCertificate(c.Crt, signedPart, raw)) << link.toStdString();
        // Changing the last character to 'A', or to 'B' when it already is 'A', always makes the
        // text differ. The failed check shows the verification really depends on the signed bytes.
        QByteArray tampered = signedPart;
        tampered[tampered.size() - 1] = tampered.at(tampered.size() - 1) == 'A' ? 'B' : 'A';
        EXPECT_FALSE(VerifyWithCertificate(c.Crt, tampered, raw));
    }
    // SerialHex gives back the serial exactly as it was issued, leading zero included. An
    // unencrypted EC key loads with an empty password.
    EXPECT_EQ(TKsefCertificateSigner().LoadCertificate(ec.Crt, 0, ec.Key, 0, QString())->SerialHex(),
              QStringLiteral("01F20A5D352AE590"));
}

TEST_F(KsefPkiTest, CertificateLoadingAcceptsPemAndDerAndRefusesWhatCannotSign)
{
    // The password contains a non-ASCII letter, so both the PEM and DER paths must handle it
    // beyond ASCII.
    const QString pass = QStringLiteral("Has\u0142o-1");
    const TTestCert good =
        m_pki->Issue(QStringLiteral("good"), QStringLiteral("/C=PL/CN=Good"), QStringLiteral("rsa"), pass);
    const TTestCert other = m_pki->Issue(QStringLiteral("other"), QStringLiteral("/C=PL/CN=Other"),
                                         QStringLiteral("ec"), QString());
    const QString derCrt = m_tmp.filePath(QStringLiteral("good.der"));
    const QString derKey = m_tmp.filePath(QStringLiteral("good-key.der"));
    // Converts the certificate to DER, and the key to PKCS#8 DER encrypted again with the same
    // password, so the DER case loads with that password.
    RunTool(QStringLiteral("openssl"), {"x509", "-in", good.Crt, "-outform", "DER", "-out", derCrt},
            m_tmp.path());
    RunTool(QStringLiteral("openssl"),
            {"pkcs8", "-topk8", "-in", good.Key, "-passin", "pass:" + pass, "-outform", "DER", "-out", derKey,
             "-passout", "pass:" + pass},
            m_tmp.path());
    // Each case gives the files and password for LoadCertificate, and a fragment the thrown
    // message must contain. Three cases must load and five must be refused.
    const struct
    {
        const char* rule;
        QString crt, key, password;
        const char* error; // empty: loads
    } cases[] = {
        {"protected PEM key with its password", good.Crt, good.Key, pass, ""},
        {"DER certificate and encrypted PKCS#8 DER key", derCrt, derKey, pass, ""},
        {"plain EC key without password", other.Crt, other.Key, QString(), ""},
        {"wrong password", good.Crt, good.Key, QStringLiteral("zle"), "hasło"},
        {"empty password for a protected key", good.Crt, good.Key, QString(), "hasło"},
        {"key of another certificate", good.Crt, other.Key, QString(), "nie należy"},
        {"missing certificate file", m_tmp.filePath(QStringLiteral("none.crt")), good.Key, pass,
         "Nie można odczytać"},
        {"key file given as certificate", good.Key, good.Key, pass, "X.509"},
    };
    for (const auto& c : cases) {
        const QString error =
            thrownMessage([&] { TKsefCertificateSigner().LoadCertificate(c.crt, 0, c.key, 0, c.password); });
        // An empty C string starts with its terminator, so *c.error == 0 marks the cases that must
        // load without any error.
        if (*c.error == 0)
            EXPECT_TRUE(error.isEmpty()) << c.rule << ": " << error.toStdString();
        else
            EXPECT_TRUE(error.contains(QString::fromUtf8(c.error))) << c.rule << ": " << error.toStdString();
    }
}

// A number is accepted only when its last two hex digits match the checksum of the rest. The date
// case keeps the checksum of the original, so the checksum must cover the date as well. The KSeF
// 1.0 case has an extra hyphen and is refused for its shape.
TEST(KsefNumber, Crc8MatchesTheDocumentedNumbers)
{
    const struct
    {
        const char* number;
        bool valid;
    } cases[] = {
        {"5265877635-20250826-0100001AF629-AF", true},   // the documentation's example
        {"5265877635-20250916-0200A0D6723E-C2", true},   // from an MF UPO example
        {"5265877635-20250826-0100001AF629-AE", false},  // wrong checksum
        {"5265877635-20250827-0100001AF629-AF", false},  // changed date
        {"5265877635-20250826-0100001AF6-29-AF", false}, // KSeF 1.0 shape
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KsefNumberValid(QString::fromLatin1(c.number)), c.valid) << c.number;
}

// Each case checks the service code, the status code and a fragment of the text. Legacy lists and
// problem "errors" give "description (kod N): first detail". A refusal with only "detail" gives
// "detail [reasonCode]" and code 0. A body that is not JSON is quoted as it is.
TEST(KsefError, BothErrorShapesGiveTheServiceMessage)
{
    const struct
    {
        const char* rule;
        int status;
        const char* body;
        int code;
        const char* text;
        // Only the service's refusal says what became of the request.
        bool answerLost = false;
    } cases[] = {
        {"legacy exception list", 400,
         R"({"exception":{"exceptionDetailList":[{"exceptionCode":21111,"exceptionDescription":"Nieprawidłowe wyzwanie autoryzacyjne.","details":["Wyzwanie wygasło"]}]}})",
         21111, "Nieprawidłowe wyzwanie autoryzacyjne. (kod 21111): Wyzwanie wygasło"},
        {"problem details with errors", 400,
         R"({"title":"Bad Request","status":400,"errors":[{"code":21405,"description":"Błąd walidacji danych wejściowych.","details":["pageSize"]}]})",
         21405, "Błąd walidacji danych wejściowych. (kod 21405): pageSize"},
        {"problem details of a refusal", 403,
         R"({"title":"Forbidden","status":403,"detail":"Brak uprawnień","reasonCode":"missing-permissions"})",
         0, "Brak uprawnień [missing-permissions]"},
        {"not JSON at all", 502, "<html>Bad gateway</html>", 0, "<html>Bad gateway</html>", true},
        {"the service's own failure", 500,
         R"({"title":"Internal Server Error","status":500,"detail":"Wystąpił nieoczekiwany błąd serwera."})",
         0, "Wystąpił nieoczekiwany błąd serwera.", true},
        {"the service's body through a gateway's 502", 502,
         R"({"exception":{"exceptionDetailList":[{"exceptionCode":21111,"exceptionDescription":"Błąd"}]}})",
         21111, "Błąd (kod 21111)", true},
        {"the service's limit", 429,
         R"({"status":{"code":429,"description":"Przekroczono limit","details":["Ponów za 5 s"]}})", 429,
         "Przekroczono limit", false},
    };
    for (const auto& c : cases) {
        // "Krok" is the step name; each message must begin with it, followed by the HTTP status.
        const EKsefError e = KsefErrorFromResponse(QStringLiteral("Krok"), c.status, QByteArray(c.body));
        EXPECT_EQ(e.ServiceCode(), c.code) << c.rule;
        EXPECT_EQ(e.HttpStatus(), c.status) << c.rule;
        EXPECT_TRUE(
            e.Message().startsWith(QStringLiteral("Krok: KSeF odpowiedział błędem HTTP %1").arg(c.status)))
            << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.text)))
            << c.rule << ": " << e.Message().toStdString();
        EXPECT_EQ(e.AnswerLost(), c.answerLost) << c.rule;
    }
}

// The buyer name is replaced with escaped markup, and the page must show it as text with no
// element made from it. The page is then parsed and its parties, lines and sums are read by XPath.
TEST(KsefHtml, InvoicePageShowsPartiesLinesAndSumsWithTextEscaped)
{
    QTemporaryDir tmp;
    const QString path = CopySample(tmp.path(), QStringLiteral("FA_3_Przykład_1.xml"));
    {
        // A buyer name full of markup must come out as text.
        QFile f(path);
        // The inner braces close f when the block ends, so the changed XML is on disk before the
        // backend reads it.
        f.open(QIODevice::ReadOnly);
        QByteArray xml = f.readAll();
        f.close();
        // The replacement is written with entity references, so the XML stays well formed and its
        // parsed text is "<b>Kowalski & syn</b>".
        xml.replace("F.H.U. Jan Kowalski", "F.H.U. &lt;b&gt;Kowalski &amp; syn&lt;/b&gt;");
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(xml);
    }
    TKsefBackend backend;
    auto doc = backend.LoadXmlDocument(QStringLiteral("TlgMSXMLReader"), path);
    auto out = backend.OpenFileStream(path + QStringLiteral(".html"), ksmCreate);
    backend.CreateXslTransformation(QStringLiteral("TlgMSXMLXSLTransformation"))->Transform(*doc, *out);

    QFile f(path + QStringLiteral(".html"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray html = f.readAll();
    // The page is parsed with libxml's HTML parser as UTF-8, with its error and warning output
    // turned off.
    htmlDocPtr page = htmlReadMemory(html.constData(), static_cast<int>(html.size()), "page.html", "UTF-8",
                                     HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING);
    ASSERT_NE(page, nullptr);
    xmlXPathContextPtr xp = xmlXPathNewContext(page);
    // Returns the number of nodes matched, or 0 when the expression gives no node set.
    auto count = [&](const char* expr) {
        xmlXPathObjectPtr r = xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(expr), xp);
        const int n = r && r->nodesetval ? r->nodesetval->nodeNr : 0;
        xmlXPathFreeObject(r);
        return n;
    };
    // Returns the XPath string value of the expression: for a node set, the text of its first
    // node.
    auto textOf = [&](const char* expr) {
        xmlXPathObjectPtr r = xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(expr), xp);
        xmlChar* s = xmlXPathCastToString(r);
        const QString out = QString::fromUtf8(reinterpret_cast<const char*>(s));
        xmlFree(s);
        xmlXPathFreeObject(r);
        return out;
    };
    // tr[td] keeps only rows that have data cells, so header rows made only of th cells are not
    // counted.
    EXPECT_EQ(count("//table[@class='lines']/tr[td]"), 3);
    EXPECT_EQ(textOf("//table[@class='lines']/tr[td][1]/td[2]"), QStringLiteral("lodówka Zimnotech mk1"));
    // The third line's ninth cell is its tax rate.
    EXPECT_EQ(textOf("//table[@class='lines']/tr[td][3]/td[9]"), QStringLiteral("5%"));
    EXPECT_EQ(textOf("(//table[@class='party'])[1]/tr[1]/td"), QStringLiteral("ABC AGD sp. z o. o."));
    EXPECT_EQ(textOf("(//table[@class='party'])[1]/tr[2]/td"), QStringLiteral("NIP: 9999999999"));
    // The second party table is the buyer. Its text must equal the escaped name literally, and the
    // count of b elements below must be zero.
    EXPECT_EQ(textOf("(//table[@class='party'])[2]/tr[1]/td"),
              QStringLiteral("F.H.U. <b>Kowalski & syn</b>"));
    EXPECT_EQ(count("//b"), 0);
    EXPECT_EQ(textOf("string(//h1)"), QStringLiteral("Faktura VAT nr FV2026/02/150"));
    EXPECT_TRUE(textOf("string(//p[@class='total'])").contains(QStringLiteral("2051 PLN")));
    EXPECT_EQ(count("//table[@class='sums']/tr[td]"), 2);
    // The XPath context refers to the page, so it is freed before the page.
    xmlXPathFreeContext(xp);
    xmlFreeDoc(page);
}

// A received invoice comes from outside: entities of a DTD would grow it
// without bound when the page reads its texts, and an oversized file is refused
// before it is parsed.
TEST(KsefHtml, InvoiceWithADtdOrOverTheSizeCapIsRefused)
{
    // An eight-level entity chain (a7 made of ten a6 references, and so on down to a0) is built on
    // the sample's prolog, together with a DTD without entities and a file over the size cap. Each
    // must be refused with the stated word.
    QTemporaryDir tmp;
    const QString path = CopySample(tmp.path(), QStringLiteral("FA_3_Przykład_1.xml"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray sample = f.readAll();
    f.close();
    // A positive offset means there is a prolog before the root, and the DTD is put between that
    // prolog and the root.
    const qsizetype rootStart = sample.indexOf("<Faktura");
    ASSERT_GT(rootStart, 0);
    QByteArray dtd = "<!DOCTYPE Faktura [\n<!ENTITY a0 \"hahahahaha\">\n";
    // a0 is 10 characters, and each a_i is ten references to a_(i-1). So a7 expands to 10^7 copies
    // of a0, which is 10^8 characters: the hundred million named in the case.
    for (int i = 1; i <= 7; ++i)
        dtd += QStringLiteral("<!ENTITY a%1 \"%2\">\n")
                   .arg(i)
                   .arg(QStringLiteral("&a%1;").arg(i - 1).repeated(10))
                   .toLatin1();
    dtd += "]>\n";
    QByteArray bomb = sample.left(rootStart) + dtd + sample.mid(rootStart);
    bomb.replace("F.H.U. Jan Kowalski", "&a7;");
    // 11 × 1024 × 1024 = 11,534,336 extra bytes, which puts the file over the 10 MB limit the case
    // names, whatever the sample's own size.
    const QByteArray big = sample + QByteArray(11 * 1024 * 1024, ' ');
    struct Case
    {
        const char* rule;
        QByteArray xml;
        const char* said;
    } cases[] = {{"entities of a DTD (a hundred million characters)", bomb, "DTD"},
                 {"a DTD without entities",
                  sample.left(rootStart) + "<!DOCTYPE Faktura>\n" + sample.mid(rootStart), "DTD"},
                 {"over 10 MB", big, "za duży"}};
    TKsefBackend backend;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        // Each case overwrites the same file, truncating it, so no case reads an earlier case's
        // bytes.
        const QString file = tmp.filePath(QStringLiteral("odebrana.xml"));
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(c.xml);
        out.close();
        // Loading and ToHtml run in one lambda, so a refusal at either step satisfies the check.
        EXPECT_TRUE(thrownMessage([&] {
                        auto doc = backend.LoadXmlDocument(QStringLiteral("TlgMSXMLReader"), file);
                        TKsefXslTransformation().ToHtml(*doc);
                    }).contains(QString::fromUtf8(c.said)));
    }
}

// A UPO loads as XML but is refused when made into a page. An unclosed "<Faktura><Fa>" is refused
// already at loading.
TEST(KsefHtml, DocumentThatIsNotAnInvoiceIsRefused)
{
    TKsefBackend backend;
    const QString upo = PublicSampleDir() + QStringLiteral("/ksef-upo/upo-faktura-kontekst-id-nip.xml");
    auto doc = backend.LoadXmlDocument(QStringLiteral("TlgMSXMLReader"), upo);
    EXPECT_TRUE(thrownMessage([&] {
                    TKsefXslTransformation().ToHtml(*doc);
                }).contains(QStringLiteral("nie jest fakturą")));
    QTemporaryDir tmp;
    QFile broken(tmp.filePath(QStringLiteral("broken.xml")));
    broken.open(QIODevice::WriteOnly);
    broken.write("<Faktura><Fa>");
    broken.close();
    EXPECT_TRUE(thrownMessage([&] {
                    backend.LoadXmlDocument(QStringLiteral("TlgMSXMLReader"), broken.fileName());
                }).contains(QStringLiteral("nie jest poprawnym dokumentem XML")));
}

TEST(KsefHttp, RetryAfterIsReadAsSecondsOrAsDate)
{
    // The date is formatted in the C locale, so day and month names are English whatever the
    // system locale is.
    const QByteArray inTen = QLocale::c()
                                 .toString(QDateTime::currentDateTimeUtc().addSecs(10),
                                           QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"))
                                 .toLatin1();
    // A plain count is read with its surrounding blanks trimmed. Empty text, a negative number and
    // a word all give -1.
    EXPECT_EQ(KsefRetryAfterSeconds("5"), 5);
    EXPECT_EQ(KsefRetryAfterSeconds(" 0 "), 0);
    EXPECT_EQ(KsefRetryAfterSeconds(""), -1);
    EXPECT_EQ(KsefRetryAfterSeconds("-3"), -1);
    EXPECT_EQ(KsefRetryAfterSeconds("soon"), -1);
    // The format drops fractions of a second and the clock keeps running, so the date ten seconds
    // ahead may come back as 8 to 10.
    const int fromDate = KsefRetryAfterSeconds(inTen);
    EXPECT_GE(fromDate, 8);
    EXPECT_LE(fromDate, 10);
    // KSeF's longest limit window is an hour: a longer wait (a gateway's, a
    // date years ahead) would stop every workstation for good.
    const struct
    {
        QByteArray value;
        int seconds;
    } capped[] = {
        {"3600", 3600},
        {"3601", 3600},
        {"2147483647", 3600},
        {"Thu, 31 Dec 2099 23:59:59 GMT", 3600},
        {"Mon, 01 Jan 2001 00:00:00 GMT", 0},
    };
    // Anything above 3600, counted in seconds or as a far date, is cut to 3600. A date already
    // past gives 0 rather than -1.
    for (const auto& c : capped)
        EXPECT_EQ(KsefRetryAfterSeconds(c.value), c.seconds) << c.value.constData();
}

namespace {

// Reads the peak resident size in kB from the VmHWM line of /proc/self/status, and returns 0 when
// the file or the line is missing. For example, "VmHWM:\t 123456 kB" becomes "123456 kB" after
// mid(6) and trimming, and its first field is 123456.
qint64 peakRssKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

} // namespace

// A received invoice in another encoding than UTF-8, or with a DTD only the
// parser sees (the declaration names another encoding), is refused at once:
// a UTF-16 file with one 100 KB entity used 3,000 times neither takes long
// nor grows the memory.
TEST(KsefHtml, InvoiceNotInUtf8OrWithADtdBehindItsEncodingIsRefused)
{
    // The entity is 100 × 1024 = 102,400 characters used 3,000 times, about 307 million characters
    // if expanded. It must be refused quickly and without that growth.
    QTemporaryDir tmp;
    const QString path = CopySample(tmp.path(), QStringLiteral("FA_3_Przykład_1.xml"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString sample = QString::fromUtf8(f.readAll());
    f.close();
    const qsizetype rootStart = sample.indexOf(QStringLiteral("<Faktura"));
    ASSERT_GT(rootStart, 0);
    QString bomb = sample.left(rootStart) + QStringLiteral("<!DOCTYPE Faktura [\n<!ENTITY e \"") +
                   QString(100 * 1024, QLatin1Char('a')) + QStringLiteral("\">\n]>\n") +
                   sample.mid(rootStart);
    bomb.replace(QStringLiteral("F.H.U. Jan Kowalski"), QStringLiteral("&e;").repeated(3000));
    // The declaration is changed to UTF-16, and the bytes that follow match it, so the declaration
    // agrees with the file.
    bomb.replace(QStringLiteral("encoding=\"UTF-8\""), QStringLiteral("encoding=\"UTF-16\""));
    // The FF FE byte order mark marks little-endian UTF-16. The QString's UTF-16 units follow it
    // in host byte order.
    QByteArray utf16("\xff\xfe", 2);
    utf16.append(reinterpret_cast<const char*>(bomb.utf16()), bomb.size() * 2);
    // Here the bytes stay UTF-8 and only the declaration names ISO-8859-2. The declaration alone
    // must cause the refusal.
    QString latin = sample;
    latin.replace(QStringLiteral("encoding=\"UTF-8\""), QStringLiteral("encoding=\"ISO-8859-2\""));
    struct Case
    {
        const char* rule;
        QByteArray xml;
        const char* said;
    } cases[] = {{"UTF-16 with entities of a DTD", utf16, "UTF-8"},
                 {"UTF-16 without a DTD",
                  QByteArray("\xff\xfe", 2) +
                      QByteArray(reinterpret_cast<const char*>(sample.utf16()), sample.size() * 2),
                  "UTF-8"},
                 {"another encoding declared", latin.toUtf8(), "UTF-8"}};
    TKsefBackend backend;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        const QString file = tmp.filePath(QStringLiteral("odebrana.xml"));
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(c.xml);
        out.close();
        // The peak is measured from here on.
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        // On Linux, writing "5" to clear_refs resets the VmHWM peak. When the file cannot be
        // opened, the earlier peak stays and the growth measured below can only come out smaller.
        if (clear.open(QIODevice::WriteOnly)) clear.write("5");
        clear.close();
        const qint64 peakBefore = peakRssKb();
        QElapsedTimer clock;
        clock.start();
        EXPECT_TRUE(thrownMessage([&] {
                        auto doc = backend.LoadXmlDocument(QStringLiteral("TlgMSXMLReader"), file);
                        TKsefXslTransformation().ToHtml(*doc);
                    }).contains(QString::fromUtf8(c.said)));
        EXPECT_LT(clock.elapsed(), 1000);
        // 32 × 1024 kB is 32 MiB, far below the roughly 307 million characters the entity would
        // produce.
        EXPECT_LT(peakRssKb() - peakBefore, 32 * 1024);
    }
}
