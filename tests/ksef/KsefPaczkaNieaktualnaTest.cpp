// A package file holds its documents as they were when it was made. When one
// of them was edited since, KSeF would get a copy the program no longer has:
// at the send it is written again from the document as it stands; one deleted
// (or one that cannot go any more) is left out and named. A document changed
// in the moment between that and the marks stops the whole package. KSeF
// holds exactly the stored documents.
#include "billing/ListyAkcje.h"
#include "billing/Rozliczenia.h"
#include "core/Amount4.h"
#include "core/DbIni.h"
#include "core/DedicatedSession.h"
#include "core/MessageBox.h"
#include "core/OperatorCallbacks.h"
#include "core/Session.h"
#include "ksef/FakturaKorektaXml.h"
#include "ksef/FakturaXml.h"
#include "ksef/FakturaXmlPula.h"
#include "ksef/KsefError.h"
#include "ksef/KsefOperacje.h"
#include "ksef/KsefStan.h"
#include "ksef/KsefTabele.h"
#include "ksef/KsefWspolne.h"
#include "platform/ZipArchive.h"
#include "printouts/PaczkaKsef.h"
#include "tests/ksef/KsefOpsFixture.h"
#include "tests/support/OtherWorkstation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <functional>

class KsefPaczkaNieaktualna : public KsefOpsTest
{
protected:
    // The bulk output's package of company 1's invoices (or corrections), as the office makes it.
    QString MakePackage(int kind = bkInvoice)
    {
        TBulkCriteria criteria;
        criteria.Output = boKsef;
        criteria.Kind = kind;
        criteria.Company = 1;
        const TBulkSql sql = BuildBulkSql(criteria);
        TBulkRun run;
        run.FoundCount = CountBulkDocuments(S(), sql);
        const QString zip = BuildKsefPackage(S(), sql, 1, run);
        EXPECT_EQ(run.Problems, QStringList());
        return zip;
    }
    int Uploads() { return m_stub.Count(QStringLiteral("PUT /blob/{ref}/1")); }
    // The send's refusal; when it went, what it said it left out (empty: nothing).
    QString Send(const QString& zip, char kind = 'F')
    {
        QString session;
        QStringList shown;
        KsefOperator().message = [&](const QString& text, unsigned char, TMsgDlgButtons) {
            shown << text;
            return int(mrOk);
        };
        try {
            KsefSendPackage(zip, kind, session);
        } catch (const EKsefError& e) {
            KsefOperator().message = nullptr;
            return e.Message();
        }
        KsefOperator().message = nullptr;
        EXPECT_FALSE(session.isEmpty());
        return shown.join(QStringLiteral(" | "));
    }
    // The copy KSeF holds of the invoice is the one the program writes for it now.
    void ExpectKsefHoldsTheStoredCopy(int fv)
    {
        const QString session =
            Text(QStringLiteral("select FV_KSEF_NRREFSESJI from FvKsef where FV_KSEF_IDFAKTURY=:p1"), {fv});
        QString text;
        KsefReadSessionStatuses(session, 'F', text);
        const QString number =
            Text(QStringLiteral("select FV_KSEF_NRKSEF from FvKsef where FV_KSEF_IDFAKTURY=:p1"), {fv});
        ASSERT_EQ(number.size(), 35) << text.toStdString();
        QString held;
        KsefDownloadInvoice(number, held);
        ASSERT_TRUE(QFileInfo(held).isFile()) << held.toStdString();
        const QString stored = WriteKsefFvXml(fv);
        EXPECT_EQ(KsefXmlContentDigest(ReadBytes(held)), KsefXmlContentDigest(ReadBytes(stored)));
    }
    // No document, payment or KSeF row left: the next case makes its own package.
    void ForgetDocuments()
    {
        S()->ExecQuery(QStringLiteral("delete from OplatyRozliczenia"));
        S()->ExecQuery(QStringLiteral("delete from Oplaty"));
        S()->ExecQuery(QStringLiteral("delete from FvKsef"));
        S()->ExecQuery(QStringLiteral("delete from FvkKsef"));
        for (const QString& fvk : S()->GetQueryValuesAsList(QStringLiteral("select FVK_INDEX from Fvk")))
            S()->ExecQuery(QStringLiteral("delete from FvkPozycje where FVKP_INDEXFAKTURA=:p1"),
                           {fvk.toInt()});
        S()->ExecQuery(QStringLiteral("delete from Fvk"));
        S()->ExecQuery(QStringLiteral("update Fv set FV_INDEXKOREKTA=0"));
        S()->ExecQuery(QStringLiteral("delete from FvPozycje"));
        S()->ExecQuery(QStringLiteral("delete from Fv"));
    }
    int User(int fv) { return Int(QStringLiteral("select FV_INDEXUSER from Fv where FV_INDEX=:p1"), {fv}); }
};

TEST_F(KsefPaczkaNieaktualna, DocumentChangedAfterThePackageWasMadeGoesAsItStandsOrIsLeftOut)
{
    struct TCase
    {
        const char* name;
        std::function<void(int fv)> change;
        const char* what; // the words naming the document left out; empty: it goes as it stands
    } cases[] = {
        {"AmountEdited",
         [this](int fv) {
             S()->ExecQuery(QStringLiteral("update FvPozycje set FVP_CENANETTO=200, FVP_WARTOSCNETTO=200, "
                                           "FVP_WARTOSCBRUTTO=246 where FVP_INDEXFAKTURA=:p1"),
                            {fv});
             S()->ExecQuery(QStringLiteral("update Fv set FV_SUMANETTO_A=200, FV_SUMAVAT_A=46, "
                                           "FV_SUMABRUTTO=246, FV_KWOTADOZAPLATY=246, "
                                           "FV_KWOTADOROZLICZENIA=246 where FV_INDEX=:p1"),
                            {fv});
         },
         ""},
        {"BuyerEdited",
         [this](int fv) {
             S()->ExecQuery(
                 QStringLiteral("update Fv set FV_NAZWISKO='Inna Firma', FV_ADR_ULICA='ul. Krótka' where "
                                "FV_INDEX=:p1"),
                 {fv});
         },
         ""},
        // The buyer's sub-account is the invoice's account number: read from the
        // subscriber's row, not the invoice's.
        {"SubscribersAccountEdited",
         [this](int fv) {
             S()->ExecQuery(
                 QStringLiteral("update Userdb set U_NRRACHUNKU1='12 1050 1025 0000 0001 2345 6789' "
                                "where U_INDEX=:p1"),
                 {User(fv)});
         },
         ""},
        {"LineEdited",
         [this](int fv) {
             S()->ExecQuery(QStringLiteral("update FvPozycje set FVP_NAZWAUSLUGI='Abonament telewizyjny' "
                                           "where FVP_INDEXFAKTURA=:p1"),
                            {fv});
         },
         ""},
        // Paid from the bank between the making and the send: what was invoiced is
        // unchanged, so the package goes and KSeF holds the invoice as packed.
        {"PaidInFull",
         [](int fv) {
             ASSERT_TRUE(PayDocument(QStringLiteral("F"), fv, QStringLiteral("przelew"),
                                     QStringLiteral("2026-02-20"), Amount4::fromInt(123)));
         },
         ""},
        {"Deleted",
         [this](int fv) {
             ASSERT_TRUE(DeleteListedDocument('F', fv, User(fv), QStringLiteral("Usunięto fakturę ")));
         },
         "usunięta po utworzeniu paczki"},
        // The invoice stays as stored; its correction goes once KSeF has numbered it.
        {"CorrectionIssued",
         [this](int fv) {
             const int k = AddFvk(fv, QStringLiteral("FK/1/03/2026"), false);
             S()->ExecQuery(QStringLiteral("update Fv set FV_INDEXKOREKTA=:p1 where FV_INDEX=:p2"), {k, fv});
         },
         ""},
        // That correction told KSeF the invoice was issued outside it.
        {"CorrectionAlreadySentToKsef",
         [this](int fv) {
             const int k = AddFvk(fv, QStringLiteral("FK/2/03/2026"), false);
             QString text;
             KsefSendFvk(k, text);
             ASSERT_TRUE(text.startsWith(QStringLiteral("Faktura wysłana do KSeF"))) << text.toStdString();
         },
         "skorygowana korektą FK/2/03/2026"},
        {"NothingChanged", [](int) {}, ""},
    };
    int n = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        ++n;
        const QString number = QStringLiteral("FV/%1/02/2026").arg(2 * n - 1);
        const int fv = AddFv(1, number);
        const int other = AddFv(1, QStringLiteral("FV/%1/02/2026").arg(2 * n));
        const QString zip = MakePackage();
        ASSERT_FALSE(zip.isEmpty());
        OpenClient(1);
        c.change(fv);
        const QString said = Send(zip);
        ExpectKsefHoldsTheStoredCopy(other);
        if (*c.what == 0) {
            EXPECT_EQ(said, QString());
            ExpectKsefHoldsTheStoredCopy(fv);
        } else {
            const QString line =
                QStringLiteral("%1 (KSeF_FV_%2.xml) - ").arg(number).arg(fv) + QString::fromUtf8(c.what);
            EXPECT_TRUE(said.contains(line)) << said.toStdString();
            EXPECT_FALSE(said.contains(QStringLiteral("FV_%1.xml").arg(other))) << said.toStdString();
            // KSeF got nothing of it; its row is not the package's.
            int copies = 0;
            for (const QJsonValue& v : m_stub.Held())
                copies += v.toObject().value(QStringLiteral("invoiceNumber")).toString() == number;
            EXPECT_EQ(copies, 0);
            EXPECT_EQ(
                Text(QStringLiteral("select FV_KSEF_NRREFSESJI from FvKsef where FV_KSEF_IDFAKTURY=:p1"),
                     {fv}),
                Text(QStringLiteral("select FV_KSEF_NRREFSESJI from FvKsef where FV_KSEF_IDFAKTURY=:p1 and "
                                    "FV_KSEF_STATUS<>:p2"),
                     {fv, KsefStatusInPackage}));
        }
        // Each case its own package of its own invoices.
        ForgetDocuments();
    }
}

// Another workstation edits an invoice between the making of its package and
// the send: a saved edit stops the package; an edit still open when the send
// starts cannot be saved, and KSeF holds the invoice as stored.
TEST_F(KsefPaczkaNieaktualna, AnotherWorkstationsEditIsEitherSeenOrRefused)
{
    const int fv = AddFv(1, QStringLiteral("FV/1/04/2026"));
    AddFv(1, QStringLiteral("FV/2/04/2026"));
    const QString zip = MakePackage();
    ASSERT_FALSE(zip.isEmpty());
    OpenClient(1);
    TOtherWorkstation other(QStringLiteral("ws2"), DatabaseName());
    other.session->ExecQuery(
        QStringLiteral("update Fv set FV_NAZWISKO='Poprawiona Firma' where FV_INDEX=:p1"), {fv});
    // The saved edit is written into the package at the send.
    EXPECT_EQ(Send(zip), QString());
    ExpectKsefHoldsTheStoredCopy(fv);
    S()->ExecQuery(QStringLiteral("delete from FvKsef"));

    // An edit opened now is still unsaved when the send starts.
    const QString again = MakePackage();
    ASSERT_NE(again, zip);
    {
        TTransactionGuard editing(other.session.get());
        other.session->ExecQuery(
            QStringLiteral("update Fv set FV_NAZWISKO='Trzecia Firma' where FV_INDEX=:p1"), {fv});
        EXPECT_EQ(Send(again), QString());
        // Its "Zapisz" asks as the program's editor does, and is refused.
        EXPECT_TRUE(KsefDocumentSentOn(other.session.get(), 'F', fv));
    }
    EXPECT_EQ(Text(QStringLiteral("select FV_NAZWISKO from Fv where FV_INDEX=:p1"), {fv}),
              QStringLiteral("Poprawiona Firma"));
}

// The seller's data are in every invoice of the package: changed since the
// making, each is written again and goes with the account as it stands.
TEST_F(KsefPaczkaNieaktualna, SellersAccountChangedWritesEveryInvoiceAgain)
{
    const int fv = AddFv(1, QStringLiteral("FV/1/10/2026"));
    const int other = AddFv(1, QStringLiteral("FV/2/10/2026"));
    const QString zip = MakePackage();
    ASSERT_FALSE(zip.isEmpty());
    OpenClient(1);
    WriteIniString(0, QStringLiteral("U_NrKonta"), QStringLiteral("22 1020 3040 0000 0102 0304 0507"));
    EXPECT_EQ(Send(zip), QString());
    for (const int doc : {fv, other})
        ExpectKsefHoldsTheStoredCopy(doc);
}

// The same holds for the invoice sent alone: its correction already told KSeF
// it was issued outside KSeF, so it does not go, and nothing of it is left marked.
TEST_F(KsefPaczkaNieaktualna, InvoiceWhoseCorrectionKsefHoldsDoesNotGoAlone)
{
    const int fv = AddFv(1, QStringLiteral("FV/1/05/2026"));
    const int k = AddFvk(fv, QStringLiteral("FK/1/05/2026"), false);
    OpenClient(1);
    QString text;
    KsefSendFvk(k, text);
    ASSERT_TRUE(text.startsWith(QStringLiteral("Faktura wysłana do KSeF"))) << text.toStdString();
    KsefSendFv(fv, text);
    EXPECT_EQ(text, QStringLiteral("Faktura FV/1/05/2026 nie została wysłana do KSeF: skorygowana korektą "
                                   "FK/1/05/2026, którą KSeF otrzymał już jako korektę faktury wystawionej "
                                   "poza KSeF"));
    EXPECT_EQ(Int(QStringLiteral("select count(*) from FvKsef")), 0);
}

// A package of corrections holds each as the correction sent alone would go:
// a correction of the buyer's data only in its own form (the buyer before and
// after, no lines), a correction of lines with its lines; the package goes.
TEST_F(KsefPaczkaNieaktualna, PackedCorrectionIsTheDocumentItsSingleSendWrites)
{
    const int lines = AddFvk(AddFv(1, QStringLiteral("FV/1/06/2026")), QStringLiteral("FK/1/06/2026"), false);
    const int buyer = AddFvk(AddFv(1, QStringLiteral("FV/2/06/2026")), QStringLiteral("FK/2/06/2026"), true);
    const QString zip = MakePackage(bkCorrection);
    ASSERT_FALSE(zip.isEmpty());
    QHash<QString, QByteArray> packed;
    TZipArchiver().ReadEntries(zip, [&](const QString& name, const QByteArray& content) {
        packed.insert(QFileInfo(name).fileName(), content);
    });
    const TKsefDocKind& kind = KsefDocKind('K');
    for (const int k : {lines, buyer}) {
        SCOPED_TRACE(k == buyer ? "buyer's data" : "lines");
        const QByteArray inZip = packed.value(KsefFvkXmlName(k));
        ASSERT_FALSE(inZip.isEmpty());
        EXPECT_EQ(KsefXmlContentDigest(inZip), KsefXmlContentDigest(ReadBytes(KsefWriteDocXml(kind, k))));
        EXPECT_EQ(inZip.contains("<Podmiot2K>"), k == buyer);
    }
    OpenClient(1);
    EXPECT_EQ(Send(zip, 'K'), QString());
    EXPECT_EQ(Int(QStringLiteral("select count(*) from FvkKsef")), 2);
}

// A package file altered after the program made it, with or without the
// record the making left beside it: a document edited inside the zip stops
// it; a document taken out leaves the rest to go, the one taken out left as it was.
TEST_F(KsefPaczkaNieaktualna, ZipEditedByHandIsCheckedAsItStands)
{
    using TFiles = QMap<QString, QByteArray>;
    struct TCase
    {
        const char* name;
        std::function<void(TFiles& files, int fv, int other)> alter;
        QString line; // in the refusal, %1 the invoice; empty: the package goes
    } cases[] = {
        {"EditedInsideTheZip",
         [](TFiles& f, int fv, int) {
             QByteArray& xml = f[QStringLiteral("KSeF_FV_%1.xml").arg(fv)];
             ASSERT_TRUE(xml.contains("Firma Odbiorca"));
             xml.replace("Firma Odbiorca", "Inna Firma");
         },
         // Written again from the invoice as stored: the hand's edit does not reach KSeF.
         QString()},
        {"OneTakenOut",
         [](TFiles& f, int, int other) { f.remove(QStringLiteral("KSeF_FV_%1.xml").arg(other)); }, QString()},
    };
    int n = 0;
    for (const bool record : {false, true})
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(record ? "the made package's record beside it" : "no record");
            ++n;
            const int fv = AddFv(1, QStringLiteral("FV/%1/07/2026").arg(2 * n - 1));
            const int other = AddFv(1, QStringLiteral("FV/%1/07/2026").arg(2 * n));
            const QString made = MakePackage();
            ASSERT_FALSE(made.isEmpty());
            TFiles files;
            TZipArchiver().ReadEntries(
                made, [&](const QString& name, const QByteArray& content) { files.insert(name, content); });
            c.alter(files, fv, other);
            const QString folder = Out() + QStringLiteral("reczna_%1/").arg(n);
            ASSERT_TRUE(QDir().mkpath(folder));
            QStringList paths;
            for (auto it = files.cbegin(); it != files.cend(); ++it) {
                QFile f(folder + it.key());
                ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(it.value()) == it.value().size());
                paths << f.fileName();
            }
            const QString zip = Out() + QStringLiteral("reczna_%1.zip").arg(n);
            TZipArchiver().CreateArchive(zip, paths);
            // The record describes the files as made, not as edited.
            if (record) {
                ASSERT_TRUE(QFile::copy(KsefPackageDigestsFile(made), KsefPackageDigestsFile(zip)));
            }
            OpenClient(1);
            const int uploadsBefore = Uploads();
            const QString refusal = Send(zip);
            if (c.line.isEmpty()) {
                EXPECT_EQ(refusal, QString());
                ExpectKsefHoldsTheStoredCopy(fv);
                // The other invoice goes only when the zip still holds it.
                EXPECT_EQ(
                    Int(QStringLiteral("select count(*) from FvKsef where FV_KSEF_IDFAKTURY=:p1"), {other}),
                    files.contains(QStringLiteral("KSeF_FV_%1.xml").arg(other)) ? 1 : 0);
            } else {
                EXPECT_TRUE(refusal.contains(c.line.arg(fv))) << refusal.toStdString();
                EXPECT_EQ(Uploads(), uploadsBefore) << "nothing of the package went up";
                EXPECT_EQ(Int(QStringLiteral("select count(*) from FvKsef")), 0);
            }
            ForgetDocuments();
        }
}

// A package larger than one session takes goes in several; a document changed
// in a later one stops the whole package before the first part goes up.
TEST_F(KsefPaczkaNieaktualna, ChangeInALaterSessionOfASplitPackageIsWrittenAgain)
{
    AddFv(1, QStringLiteral("FV/1/09/2026"));
    AddFv(1, QStringLiteral("FV/2/09/2026"));
    const int last = AddFv(1, QStringLiteral("FV/3/09/2026"));
    const QString zip = MakePackage();
    ASSERT_FALSE(zip.isEmpty());
    OpenClient(1);
    struct TCap
    {
        TCap() { KsefState().BatchInvoiceCap = 2; }
        ~TCap() { KsefState().BatchInvoiceCap = 10000; }
    } cap;
    S()->ExecQuery(QStringLiteral("update Fv set FV_NAZWISKO='Inna Firma' where FV_INDEX=:p1"), {last});
    EXPECT_EQ(Send(zip), QString());
    EXPECT_EQ(
        QString::fromUtf8(ReadBytes(zip + QStringLiteral(".sesja"))).split(QStringLiteral("\r\n")).size(), 2);
    ExpectKsefHoldsTheStoredCopy(last);
}
