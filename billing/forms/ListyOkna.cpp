#include "billing/forms/ListyOkna.h"

#include "billing/FvKorektaDane.h"
#include "billing/FvWystawDane.h"
#include "billing/ListyAkcje.h"
#include "billing/OpenedRows.h"
#include "billing/PzWystawDane.h"
#include "billing/forms/FvKorektaWystaw.h"
#include "billing/forms/FvWystaw.h"
#include "billing/forms/PzWystaw.h"
#include "billing/forms/RozliczDokumentKwota.h"
#include "core/DocumentKinds.h"
#include "core/MessageBox.h"

#include <QDialog>

namespace {

bool Refused(const QString& refusal)
{
    if (refusal.isEmpty()) return false;
    TMD::MessageDlg(refusal, mtWarning, mbOK);
    return true;
}

bool RunEditor(char kind, int key, int user, const QString& caption)
{
    if (kind == 'F') {
        TFormFvWystaw* form = FormFvWystaw();
        form->Dane().SelectDocument(key);
        form->setWindowTitle(caption);
        form->Dane().EditHeader();
        return form->exec() == QDialog::Accepted;
    }
    if (kind == 'K') {
        TFormFvKorektaWystaw* form = FormFvKorektaWystaw();
        form->Dane().SelectCorrection(key, user);
        form->setWindowTitle(caption);
        form->Dane().EditHeader();
        return form->exec() == QDialog::Accepted;
    }
    TFormPzWystaw* form = FormPzWystaw();
    form->Dane().SelectDocument(key);
    form->setWindowTitle(caption);
    form->Dane().EditHeader();
    return form->exec() == QDialog::Accepted;
}

QString EditLogText(char kind)
{
    return kind == 'F'   ? QStringLiteral("Edycja faktury ID=")
           : kind == 'K' ? QStringLiteral("Wystawienie korekty ID=")
                         : QStringLiteral("Edycja polecenia zapłaty ID=");
}

} // namespace

bool EditListedDocumentWindow(char kind, int key, int user, const QString& caption)
{
    if (key <= 0 || Refused(DocumentEditRefusal(kind, key))) return false;
    return EditListedDocument(
        kind, key, user, [&] { return RunEditor(kind, key, user, caption); }, EditLogText(kind));
}

bool DeleteListedDocumentWindow(char kind, int key, int user, const QString& question, const QString& logText)
{
    if (key <= 0 || Refused(DocumentDeleteRefusal(kind, key))) return false;
    if (TMD::MessageDlg(question, mtConfirmation, mbYes | mbNo) != mrYes) return false;
    if (DeleteListedDocument(kind, key, user, logText)) return true;
    TMD::MessageDlg(QStringLiteral("Błąd podczas próby usunięcia dokumentu"), mtError, mbOK);
    return false;
}

void SettleListedDocumentWindow(char kind, int key, const QString& logText, const QString& failLogText)
{
    TFormRozliczDokumentKwota* dialog = FormRozliczDokumentKwota();
    dialog->DocKind = QString(QLatin1Char(kind));
    dialog->DocIndex = key;
    const TDocumentKind* t = FindDocumentKind(kind);
    if (!t) return;
    // The dialog offers what the document left open when it showed.
    TRowsRead opened;
    WatchDocument(opened, *t, key);
    if (dialog->exec() != QDialog::Accepted || dialog->Amount.raw <= 0) return;
    const QString amountText = SettleAmountText(dialog->Amount);
    bool settled = false;
    try {
        settled = SettleListedDocument(kind, key, dialog->PaymentForm, dialog->SettleDate, dialog->Amount,
                                       amountText, logText, failLogText, &opened);
    } catch (const ERowsChanged& e) {
        TMD::MessageDlg(e.Message(), mtError, mbOK);
        return;
    }
    if (settled)
        TMD::MessageDlg(QStringLiteral("Dokument został rozliczony kwotą ") + amountText, mtInformation,
                        mbOK);
    else
        TMD::MessageDlg(QStringLiteral("Błąd podczas próby rozliczenia dokumentu"), mtError, mbOK);
}
