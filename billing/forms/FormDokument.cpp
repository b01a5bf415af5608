#include "billing/forms/FormDokument.h"

#include "billing/DokumentDane.h"
#include "billing/DokumentSzkic.h"
#include "billing/Pozycje.h"
#include "billing/Rozliczenia.h"
#include "billing/Salda.h"
#include "billing/forms/DokumentRamka.h"
#include "billing/forms/PozycjaDokumentu.h"
#include "core/ActivityLog.h"
#include "core/Columns.h"
#include "core/DedicatedSession.h"
#include "core/DocumentKinds.h"
#include "core/MessageBox.h"
#include "core/Query.h"
#include "core/WholeNumberText.h"
#include "core/forms/DateTimePicker.h"
#include "core/forms/OkCancelRow.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTableView>

using namespace DokumentRamka;

TFormDokument::TFormDokument(QWidget* parent) : TFormEx(parent) {}

TFormDokument::~TFormDokument() = default;

void TFormDokument::showEvent(QShowEvent* e)
{
    TFormEx::showEvent(e);
    if (e->spontaneous()) return;
    bool shown = false;
    RunGuarded([this, &shown] {
        showDocument();
        showHeader();
        shown = true;
    });
    if (!shown) {
        // Without its row the editor has nothing to show: the opener rolls back.
        QMetaObject::invokeMethod(
            this, [this] { reject(); }, Qt::QueuedConnection);
        return;
    }
    focusLines();
}

void TFormDokument::done(int r)
{
    if (r == Accepted) {
        bool saved = false;
        RunGuarded([this, &saved] { saved = save(); });
        showHeader();
        if (!saved) return;
    } else {
        dane().OkPressed = false;
    }
    RunGuarded([this] { dane().Hide(); });
    TFormEx::done(r);
}

void TFormDokument::change(const std::function<void()>& action)
{
    if (m_loading || !isVisible()) return;
    RunGuarded(action);
    showHeader();
}

void TFormDokument::showCommonHeader()
{
    const TDokumentDane& d = dane();
    ShowNumberText(NumerTxt, d, d.HeadText(doccol::NUMERTXT));
    DataWystawienia->SetDate(d.IssueDate());
    NabywcaNazwa->setText(d.BuyerNameText());
    NabywcaAdres->setText(d.BuyerAddressText());
    TerminPlatnosci->SetDate(d.DueDate());
    IloscDni->setText(d.TermText());
    PozostaloDoZaplaty->setText(MoneyText(d.LeftToPay()));
    RabatSuma->setText(MoneyText(d.HeadMoney(doccol::RABATSUMA)));
    Wystawil->setText(d.HeadText(doccol::WYSTAWIL));
}

namespace {

// The number as typed: empty is no number yet (the field left makes it 1).
TWholeNumber typedDocumentNumber(const QString& text)
{
    TWholeNumberForm form = CountForm();
    form.emptyAs = 0;
    return ReadWholeNumber(QStringLiteral("Numer"), text, form);
}

} // namespace

void TFormDokument::buildNumber(QWidget* parent)
{
    Numer = new QLineEdit(parent);
    Numer->setMaximumWidth(90);
    Numer->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    new TFieldKeyFilter(Numer, TFieldKeyFilter::Mode::Number);
    NumerTxt = new QLabel(parent);
    NumerTxt->setFont(BoldFont(font(), 1.3));
    NumerTxt->setMinimumWidth(260);
    // Only a text that reads changes the number: "2O21" is neither 221 nor
    // 0, it stays in the field for the save to refuse.
    connect(Numer, &QLineEdit::textEdited, this, [this](const QString& t) {
        if (typedDocumentNumber(t).Ok())
            change([this, t] { dane().SetNumberText(DocumentNumberSpelling(t)); });
    });
    connect(Numer, &QLineEdit::editingFinished, this, [this] {
        if (typedDocumentNumber(Numer->text()).Ok()) change([this] { dane().NumberFieldLeft(); });
    });
}

bool TFormDokument::takeTypedNumber()
{
    const TWholeNumber typed = typedDocumentNumber(Numer->text());
    if (typed.Ok()) return true;
    TMD::MessageDlg(typed.Reason, mtError, mbOK);
    Numer->setFocus();
    return false;
}

void TFormDokument::showNumber()
{
    // What the operator typed stays as typed ("" while he retypes it is 0).
    const QString stored = dane().HeadText(doccol::NUMER);
    if (!Numer->hasFocus() && Numer->text().toInt() != stored.toInt()) Numer->setText(stored);
}

void TFormDokument::buildIssueDate(QWidget* parent)
{
    DataWystawienia = new TDateTimePicker(parent);
    connect(DataWystawienia, &TDateTimePicker::Changed, this,
            [this] { change([this] { dane().SetIssueDate(DataWystawienia->Date()); }); });
}

TPaymentBox TFormDokument::buildPayment(QWidget* parent)
{
    const TPaymentBox payment =
        BuildPaymentBox(parent, [this](int days) { change([this, days] { dane().SetTermDays(days); }); });
    TerminForma = payment.box;
    FormaPlatnosci = payment.forms;
    TerminPlatnosci = payment.due;
    IloscDni = payment.days;
    for (int i = 0; i < 6; ++i)
        Dni[i] = payment.dni[i];
    KwotaWplacona = payment.paid;
    PozostaloDoZaplaty = payment.left;
    connect(FormaPlatnosci, &QComboBox::activated, this,
            [this] { change([this] { dane().SetPaymentForm(FormaPlatnosci->currentText()); }); });
    connect(TerminPlatnosci, &TDateTimePicker::Changed, this,
            [this] { change([this] { dane().SetDueDate(TerminPlatnosci->Date()); }); });
    return payment;
}

QGridLayout* TFormDokument::buildPaidGrid(QWidget* parent)
{
    auto* amounts = new QGridLayout;
    amounts->addWidget(new QLabel(QStringLiteral("Kwota wpłacona"), parent), 0, 0);
    amounts->addWidget(KwotaWplacona, 0, 1);
    amounts->addWidget(new QLabel(QStringLiteral("Pozostało do zapłaty"), parent), 1, 0);
    amounts->addWidget(PozostaloDoZaplaty, 1, 1);
    amounts->setColumnStretch(2, 1);
    return amounts;
}

void TFormDokument::buildIssuerLabels(QWidget* parent)
{
    RabatSuma = new QLabel(parent);
    Wystawil = new QLabel(parent);
    for (QLabel* l : {RabatSuma, Wystawil})
        l->setFont(BoldFont(font()));
}

QWidget* TFormDokument::buildSaveCancel(QWidget* parent)
{
    QWidget* buttons = BuildSaveCancelRow(parent, &ZapiszBtn, &AnulujBtn);
    connect(ZapiszBtn, &QPushButton::clicked, this, [this] { accept(); });
    connect(AnulujBtn, &QPushButton::clicked, this, [this] { reject(); });
    return buttons;
}

bool TFormDokument::takeTypedPaidAmount()
{
    if (!KwotaWplacona->isModified()) return true;
    Amount4 paid;
    const QString refusal = ReadPaidText(KwotaWplacona->text(), paid);
    if (!refusal.isEmpty()) {
        TMD::MessageDlg(refusal, mtError, mbOK);
        KwotaWplacona->setFocus();
        return false;
    }
    KwotaWplacona->setModified(false);
    dane().SetPaidAmount(paid);
    return true;
}

// ---- the invoice and payment demand editors

TFormDokumentZPozycjami::~TFormDokumentZPozycjami() = default;

bool TFormDokumentZPozycjami::IsNew() const
{
    return lines().IsNew;
}

TDokumentDane& TFormDokumentZPozycjami::dane() const
{
    return lines();
}

void TFormDokumentZPozycjami::focusLines()
{
    Pozycje->setFocus();
}

QWidget* TFormDokumentZPozycjami::buildLinesBox(const QList<QPair<QString, QString>>& columns,
                                                TFormPozycjaDokumentu* dialog, const QString& deleteQuestion,
                                                TQueryModel** model)
{
    auto* box = new QWidget(this);
    Pozycje = BuildLinesGrid(box, lines().Lines(), columns, model);
    m_lines = new TLinesCommands(this, Pozycje, dialog, lines(), deleteQuestion, [this] { showHeader(); });
    DodajBtn = m_lines->DodajBtn;
    EdytujBtn = m_lines->EdytujBtn;
    UsunBtn = m_lines->UsunBtn;
    ZSzablonuBtn = m_lines->ZSzablonuBtn;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(Pozycje, 1);
    row->addLayout(m_lines->Buttons);
    return box;
}

// ---- the opener of a new document

int IssueNewDocument(TFormDokument* form, TDokumentZPozycjami& d, int userIndex, const QString& caption,
                     const QString& refusedText, const QString& logText)
{
    TDocumentDraft draft(d.Kind(), 0);
    draft.ForSubscriber(userIndex);
    d.SelectUser(userIndex);
    form->setWindowTitle(caption);
    d.InsertHeader();
    if (form->exec() != QDialog::Accepted) return 0; // the draft takes the row and lines with it
    const int draftKey = d.NewIndex();
    draft.EndEditing();
    ReadCommittedNextTransaction();
    TTransactionGuard transaction(GlobalSession());
    const int index = draft.Write(draftKey);
    // A failed settlement raises and a refused one returns: either way the guard
    // takes back the document with it, so no document is committed unsettled.
    if (!SettleDocument(QString(QLatin1Char(d.Kind().Letter)), index)) {
        transaction.rollback();
        TMD::MessageDlg(refusedText, mtError, mbOK);
        return 0;
    }
    RecalcUserSaldo(userIndex);
    LogEvent(logText + QString::number(index));
    transaction.commit();
    // Payments committed on another workstation after the settlement's view
    // meet the document now.
    SettleUserAfterCommit(userIndex);
    return index;
}
