// The KSeF batch window against the stand-in: a package is sent as its file
// name says and its statuses read at once, a package already in the log or a
// file that is no package sends nothing, an invoice fetched by its KSeF
// number lands in the log and opens as a page; rows of other kinds do nothing.
#include "core/DbIni.h"
#include "core/MessageBox.h"
#include "core/Operatorzy.h"
#include "core/Podmioty.h"
#include "core/Query.h"
#include "core/Session.h"
#include "ksef/KsefStan.h"
#include "ksef/KsefWsad.h"
#include "ksef/forms/Ksef.h"
#include "platform/ZipArchive.h"
#include "tests/ksef/KsefOpsFixture.h"
#include "tests/support/UrlRecorder.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QUrl>

namespace {

// Batch waits are set to zero so sending does not pause. TearDown clears the file-choice hook and
// restores the default waits, because both are global and would otherwise carry into later tests.
class KsefOkno : public KsefOpsTest
{
protected:
    void SetUp() override
    {
        KsefOpsTest::SetUp();
        // When the base SetUp failed fatally, nothing more is set up.
        if (HasFatalFailure()) return;
        KsefBatchWaits() = TKsefBatchWaits{0, 0};
    }
    void TearDown() override
    {
        TFormKsef::ChooseFileHook = nullptr;
        KsefBatchWaits() = TKsefBatchWaits{};
        KsefOpsTest::TearDown();
    }
    // A package of invoices of company 1 (FA(3) files of sample 1) under the name.
    QString Package(const QString& name, int count = 2)
    {
        QStringList files;
        for (int i = 0; i < count; ++i) {
            const int fv = AddFv(1, QStringLiteral("FV/%1/01/2026").arg(i + 1));
            files << CopySample(Out(), QStringLiteral("FA_3_Przykład_1.xml"),
                                QStringLiteral("FV/%1/01/2026").arg(i + 1),
                                QStringLiteral("KSeF_FV_%1.xml").arg(fv));
        }
        const QString zip = Out() + name;
        TZipArchiver().CreateArchive(zip, files);
        return zip;
    }
    // Saves a grab of the window into the test output's ksef-windows folder. A failed save is
    // reported but does not stop the test.
    void Screenshot(QWidget& w, const QString& name)
    {
        const QString dir = TestOutputDir(QStringLiteral("ksef-windows"));
        QDir().mkpath(dir);
        EXPECT_TRUE(w.grab().save(QDir(dir).filePath(name)));
    }
};

// The kind comes from the prefix: "KSeF_Fv_" gives 'F' and "KSeF_Fvk_" gives 'K'. The company
// comes from the number before the extension. A full path and ".ZIP" are accepted, but a lowercase
// prefix, a company of 00, non-digits and non-zip files are not. kind and company are checked only
// for accepted names.
TEST(KsefPackageName, KindAndCompanyComeFromTheName)
{
    struct Case
    {
        const char* name;
        bool package;
        char kind;
        int company;
    } cases[] = {{"KSeF_Fv_2026-01_01.zip", true, 'F', 1},
                 {"KSeF_Fvk_2026-01_02.zip", true, 'K', 2},
                 {"/tmp/x/KSeF_Fv_20260228_120000_12.ZIP", true, 'F', 12},
                 {"faktury.zip", false, 0, 0},
                 {"KSeF_FV_12.xml", false, 0, 0},
                 {"KSeF_Fv_2026-01_xx.zip", false, 0, 0},
                 {"KSeF_Fv_2026-01_00.zip", false, 0, 0},
                 {"ksef_fv_2026-01_01.zip", false, 0, 0}};
    for (const Case& c : cases) {
        char kind = 0;
        int company = 0;
        EXPECT_EQ(KsefPackageKind(QString::fromUtf8(c.name), kind, company), c.package) << c.name;
        if (!c.package) continue;
        EXPECT_EQ(kind, c.kind) << c.name;
        EXPECT_EQ(company, c.company) << c.name;
    }
}

TEST_F(KsefOkno, CorrectionsPackageOfCompanyTwoIsSentAndItsStatusesReadAtOnce)
{
    const QString zip = Package(QStringLiteral("KSeF_Fvk_2026-01_02.zip"));
    TFormKsef w;
    // With no path stored yet, the file dialog starts in the export folder. The hook stands in for
    // the dialog and returns the package.
    TFormKsef::ChooseFileHook = [&](const QString& folder) {
        EXPECT_EQ(QDir(folder), QDir(Out())) << "no path stored yet: the export folder";
        return zip;
    };
    w.show();
    EXPECT_TRUE(w.LabelKsef->text().startsWith(QStringLiteral("Wersja: ")))
        << w.LabelKsef->text().toStdString();
    QTest::mouseClick(w.PlikBtn, Qt::LeftButton);
    EXPECT_EQ(QDir::fromNativeSeparators(w.EditPlik->text()), zip);
    TMD::ClearRecorded();
    // The message hook answers Yes to every question, including whether to check the status at
    // once. That is why the third text reports statuses read.
    TMD::SetTestHook([](const TMD::Shown&) { return mrYes; });
    QTest::mouseClick(w.WyslijBtn, Qt::LeftButton);

    EXPECT_EQ(KsefState().CompanyId, 2);
    const QStringList texts = Texts();
    ASSERT_EQ(texts.size(), 3) << texts.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(texts[0], QStringLiteral("Paczka faktur wysłana poprawnie do KSeF."));
    EXPECT_TRUE(texts[1].startsWith(QStringLiteral("Czy chcesz od razu sprawdzić status")));
    EXPECT_EQ(texts[2], QStringLiteral("Ilość pobranych statusów dokumentów: 2"));
    // The package and the reading of its statuses went on one sign-in, ended once.
    EXPECT_EQ(m_stub.Count(QStringLiteral("POST /v2/auth/xades-signature")), 1);
    EXPECT_EQ(m_stub.Count(QStringLiteral("DELETE /v2/auth/sessions/current")), 1);
    // The package is logged as a corrections send under its own file name, and its statuses make
    // one STATUS row.
    const int sent =
        Int(QStringLiteral("select KSEF_INDEX from Ksef where KSEF_IDENTYFIKATOR='WYSYŁKA KOR' and "
                           "KSEF_PLIK='KSeF_Fvk_2026-01_02.zip'"));
    ASSERT_GT(sent, 0);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Ksef where KSEF_IDENTYFIKATOR='STATUS'")), 1);
    EXPECT_EQ(w.QKsef->RecordCount(), 2) << "the log is read again after the statuses";
    // The chosen path is stored for the operator and used on the next opening.
    EXPECT_EQ(ReadIniString(OperatorId, QStringLiteral("KsefSciezka"), QString()), zip);

    // The next opening starts in the package's folder and on the row left current.
    // The last row, not the first one any opening starts on.
    w.QKsef->Last();
    const int kept = w.CurrentIndex();
    ASSERT_GT(kept, 0);
    w.hide();
    EXPECT_EQ(CurrentPodmiotId, 1) << "closing the window returns to the first company's settings";
    EXPECT_EQ(ReadIniInteger(OperatorId, QStringLiteral("KsefRekord"), 0), kept);
    // The stored path lies in the export folder, so the dialog starts there again. Returning an
    // empty string means nothing was chosen, which is why the file field stays empty.
    TFormKsef::ChooseFileHook = [&](const QString& folder) {
        EXPECT_EQ(QDir(folder), QDir(Out()));
        return QString();
    };
    w.show();
    EXPECT_EQ(w.CurrentIndex(), kept);
    // Nor does the grid taking the focus later move it back to the first row.
    w.activateWindow();
    w.DBGrid1->setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(w.CurrentIndex(), kept);
    // The grid row is counted from zero and RecNo from one, hence the -1.
    EXPECT_EQ(w.DBGrid1->currentIndex().row(), w.QKsef->RecNo() - 1);
    EXPECT_TRUE(w.EditPlik->text().isEmpty());
    QTest::mouseClick(w.PlikBtn, Qt::LeftButton);
    Screenshot(w, QStringLiteral("ksef.png"));
}

TEST_F(KsefOkno, NothingIsSentForAFileThatIsNoPackageOrAnAnsweredNoOrMissingRights)
{
    const QString known = Package(QStringLiteral("KSeF_Fv_2026-01_01.zip"), 1);
    // This log row makes the window treat the package as already sent.
    S()->ExecQuery(QStringLiteral("insert into Ksef (KSEF_IDENTYFIKATOR, KSEF_PLIK, KSEF_NRREFSESJI) values "
                                  "('WYSYŁKA FV', 'KSeF_Fv_2026-01_01.zip', 'X')"));
    const QString other = Out() + QStringLiteral("faktury.zip");
    // The copy has the same content but a name that is not a package's, so the refusal comes from
    // the name.
    QFile::copy(known, other);
    struct Case
    {
        QString path;
        int rights;
        QString message;
    } cases[] = {
        {known, 0,
         QStringLiteral("Wybrany plik został już przesłany do KSeF.\r\nCzy chcesz go wysłać ponownie?")},
        {other, 0,
         QStringLiteral("Wybrany plik nie jest identyfikowany jako paczka zbudowana przez Razedu.\r\nProszę "
                        "wskazać prawidłowy plik z paczką faktur lub korekt.")},
        {known, 3, RightDeniedMessage(2)},
    };
    TFormKsef w;
    w.show();
    for (const Case& c : cases) {
        OperatorRightsLevel = c.rights;
        TMD::ClearRecorded();
        // Each question is answered No, so no case goes on to send.
        TMD::SetTestHook([](const TMD::Shown&) { return mrNo; });
        w.EditPlik->setText(c.path);
        QTest::mouseClick(w.WyslijBtn, Qt::LeftButton);
        EXPECT_EQ(Texts(), QStringList{c.message}) << c.path.toStdString();
    }
    // The only log row is the one inserted above, and no batch session was opened.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Ksef")), 1);
    EXPECT_EQ(m_stub.Count(QStringLiteral("POST /v2/sessions/batch")), 0);
}

TEST_F(KsefOkno, InvoiceFetchedByNumberIsLoggedAndShownAsAPage)
{
    // The stub stores the purchase invoice and returns the KSeF number it is fetched by.
    const QString number = m_stub.Seed(PurchaseXml(QStringLiteral("ZAK/7")));
    S()->ExecQuery(
        QStringLiteral("insert into Ksef (KSEF_IDENTYFIKATOR, KSEF_PLIK, KSEF_NRREFSESJI, KSEF_DANE) "
                       "values ('UPO', 'KSeF_Fv_2026-01_01.zip', 'S-1', '<Potwierdzenie/>'), "
                       "('STATUS', 'KSeF_Fv_2026-01_01.zip', 'S-1', '{}')"));
    // Records every file URL the window opens, in place of showing it.
    TUrlRecorder pages({QStringLiteral("file")});
    TFormKsef w;
    w.show();
    // Rows of other kinds neither show a page nor read statuses.
    for (int row = 0; row < 2; ++row) {
        w.DBGrid1->selectRow(row);
        QTest::mouseClick(w.WizualizujBtn, Qt::LeftButton);
        QTest::mouseClick(w.StatusBtn, Qt::LeftButton);
    }
    EXPECT_TRUE(pages.Urls.isEmpty());
    EXPECT_TRUE(Texts().isEmpty()) << Texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(m_stub.Count(QStringLiteral("POST /v2/auth/challenge")), 0);

    w.EditNrKsef->setText(number);
    QTest::mouseClick(w.PobierzBtn, Qt::LeftButton);
    // The fetched invoice is logged as FV with its number, one document fetched, the file name
    // "<number>.xml" and the operator's id.
    const int fetched = Int(
        QStringLiteral("select KSEF_INDEX from Ksef where KSEF_IDENTYFIKATOR='FV' and KSEF_NRKSEF=:p1 and "
                       "KSEF_STATUS='Pobrano: 1' and KSEF_ILOSC=1 and KSEF_PLIK=:p2 and KSEF_OPERATORID=3"),
        {number, number + QStringLiteral(".xml")});
    ASSERT_GT(fetched, 0);
    EXPECT_EQ(w.CurrentIndex(), fetched);
    EXPECT_TRUE(w.PanelDane->toPlainText().contains(QStringLiteral("<P_2>ZAK/7</P_2>")));
    EXPECT_EQ(w.PanelPlik->text(), number + QStringLiteral(".xml"));

    QTest::mouseClick(w.WizualizujBtn, Qt::LeftButton);
    ASSERT_EQ(pages.Urls.size(), 1);
    const QString page = pages.Urls.first().toLocalFile();
    EXPECT_EQ(page, PrivateFolder + number + QStringLiteral(".xml.html"));
    QFile f(page);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(f.readAll()).contains(QStringLiteral("ZAK/7")));

    // An unknown number tells KSeF's answer and logs nothing.
    TMD::ClearRecorded();
    // The number is well formed but not seeded in the stub, so the fetch gets KSeF's answer that
    // it does not exist.
    const QString unknown = QStringLiteral("1111111111-20261210-000000000000-00");
    w.EditNrKsef->setText(unknown);
    QTest::mouseClick(w.PobierzBtn, Qt::LeftButton);
    EXPECT_EQ(Texts(), QStringList{QStringLiteral("Faktura o numerze ") + unknown +
                                   QStringLiteral(" nie istnieje w KSeF")});
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Ksef where KSEF_IDENTYFIKATOR='FV'")), 1);
    // The known number is put back before the screenshot.
    w.EditNrKsef->setText(number);
    Screenshot(w, QStringLiteral("ksef_pobrana.png"));
}

TEST_F(KsefOkno, FetchedInvoiceIsLoggedAsKsefGaveIt)
{
    // A name no single-byte code page holds and a run of blanks: each changed
    // by a web-text reading.
    const QString name = QStringLiteral("O'Brien       Кирилл Ωμέγα 😀");
    QByteArray xml = PurchaseXml(QStringLiteral("ZAK/8"));
    xml.replace("<Nazwa>F.H.U. Jan Kowalski</Nazwa>", "<Nazwa>" + name.toUtf8() + "</Nazwa>");
    const QString number = m_stub.Seed(xml);
    const int fetched = KsefFetchInvoiceToLog(number, MessageBoxCallbacks());
    ASSERT_GT(fetched, 0);
    const QString stored = S()->GetQueryValueAsString(
        QStringLiteral("select KSEF_DANE from Ksef where KSEF_INDEX=:p1"), {fetched});
    // Every character is stored as it came except the emoji, which is outside the Basic
    // Multilingual Plane (U+1F600) and is kept as the character reference &#x1f600;.
    EXPECT_TRUE(stored.contains(QStringLiteral("<Nazwa>O'Brien       Кирилл Ωμέγα &#x1f600;</Nazwa>")))
        << stored.toStdString();
    QFile page(KsefLogRowPage(fetched));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly)) << page.fileName().toStdString();
    // The page resolves the reference, so it shows the emoji itself.
    EXPECT_TRUE(QString::fromUtf8(page.readAll()).contains(QStringLiteral("Кирилл Ωμέγα 😀")));
}

} // namespace
