#include "billing/forms/ListyDruk.h"

#include "core/Columns.h"
#include "core/DataModule.h"
#include "core/DbIni.h"
#include "core/DocumentKinds.h"
#include "core/DrukarkaOperatora.h"
#include "core/Funkcje2.h"
#include "core/MessageBox.h"
#include "core/Query.h"
#include "core/Session.h"
#include "output/Email.h"
#include "output/ReportForm.h"
#include "platform/QrCodeFile.h"
#include "printouts/DrukFv.h"

#include <QDir>
#include <QFile>

void MakeDocumentQrFiles(char kind, int key, const QString& ksefNumber, const QString& linkOffline,
                         const QString& linkCertOffline)
{
    const QString base = QString(QLatin1Char(kind)) + QString::number(key);
    if (!ksefNumber.isEmpty()) {
        MakeQrCodeFile(linkOffline.isEmpty() ? ksefNumber : linkOffline, base);
    } else if (!linkCertOffline.isEmpty()) {
        MakeQrCodeFile(linkCertOffline, base + QStringLiteral("_certoff"));
        MakeQrCodeFile(linkOffline, base + QStringLiteral("_off"));
    }
}

namespace {

// KSeF columns of one listed invoice or correction.
void DocumentQrFiles(char kind, int key)
{
    const TDocumentKind& k = DocumentKind(kind);
    auto q = GlobalSession()->OpenQuery(
        QStringLiteral(
            "select %1KSEF_NRKSEF, %1KSEF_LINKOFFLINE, %1KSEF_LINKCERTOFFLINE from %2 where %1INDEX=:p1")
            .arg(QLatin1String(k.Prefix), QLatin1String(k.ListView)),
        {key});
    if (q->IsEmpty()) return;
    MakeDocumentQrFiles(kind, key, q->Fields(0)->AsString(), q->Fields(1)->AsString(),
                        q->Fields(2)->AsString());
}

} // namespace

void PrintListedInvoice(int fvIndex, bool pdf, bool duplicate, const QString& duplicateDate)
{
    TFormDrukFv* form = FormDrukFv();
    form->Duplikat = duplicate;
    if (!pdf) form->DuplikatDate = duplicateDate;
    struct Reset
    {
        TFormDrukFv* f;
        ~Reset() { f->Duplikat = false; }
    } reset{form};
    DocumentQrFiles('F', fvIndex);
    form->PrinterName = OperatorPrinter(pdf);
    form->QFv()->SetSQL(QStringLiteral("select * from vFvLista where FV_INDEX=:p1"));
    form->QFv()->BindArgs({fvIndex});
    if (pdf)
        form->PrintDirect();
    else
        form->PrintPreview();
}

void SaveListedDocumentPdf(const QString& file, const std::function<void()>& makePdf)
{
    if (QFile::exists(file) && !QFile::remove(file)) {
        TMD::MessageDlg(QStringLiteral("Nie można zastąpić pliku PDF (otwarty w innym programie?):\r\n") +
                            QDir::toNativeSeparators(file),
                        mtError, mbOK);
        return;
    }
    makePdf();
    if (QFile::exists(file))
        TMD::MessageDlg(PdfWrittenText(file), mtInformation, mbOK);
    else
        TMD::MessageDlg(QStringLiteral("Nie utworzono pliku PDF:\r\n") + QDir::toNativeSeparators(file),
                        mtError, mbOK);
}

void PrintListedCorrection(int fvkIndex, bool pdf)
{
    DocumentQrFiles('K', fvkIndex);
    if (!BillingHooks().printCorrection) return ShowProgramPartMissing(QStringLiteral("Wydruk korekty"));
    BillingHooks().printCorrection(fvkIndex, OperatorPrinter(pdf), pdf);
}

void PrintListedDemand(int pzIndex, bool pdf)
{
    if (!BillingHooks().printDemand)
        return ShowProgramPartMissing(QStringLiteral("Wydruk polecenia zapłaty"));
    BillingHooks().printDemand(pzIndex, OperatorPrinter(pdf), pdf);
}

QString DocumentPdfFile(const QString& prefix, const QString& number)
{
    return ExportFolder + prefix + QString(number).replace(QLatin1Char('/'), QLatin1Char('_')) +
           QStringLiteral(".pdf");
}

void EmailListedDocument(const TEmailJob& job)
{
    if (job.address.isEmpty()) {
        TMD::MessageDlg(QStringLiteral("Brak adresu email w kartotece użytkownika"), mtError, mbOK);
        return;
    }
    QFile::remove(job.fileName);
    job.makePdf();
    if (!WaitForFile(job.fileName, job.firstWaitMs) && job.secondWaitMs > 0) {
        job.makePdf();
        WaitForFile(job.fileName, job.secondWaitMs);
    }
    if (!QFile::exists(job.fileName)) {
        TMD::MessageDlg(QStringLiteral("Nie udało się odnaleźć załącznika:\r\n") + job.fileName, mtError,
                        mbOK);
        return;
    }
    const QString dash = QStringLiteral("-");
    TellMailOutcome(SendEmail(job.address, job.fileName, job.subject, dash, dash, dash, dash, dash, dash,
                              dash, 0, dash, job.userIndex, MessageBoxCallbacks()),
                    QStringLiteral("Wiadomość została wysłana"),
                    QStringLiteral("Nie udało się wysłać wiadomości"), MessageBoxCallbacks());
}

void RereadSharedPayments()
{
    if (Data && Data->QOplaty && Data->QOplaty->Active()) RefreshQuery(Data->QOplaty.get(), col::O_INDEX);
}
