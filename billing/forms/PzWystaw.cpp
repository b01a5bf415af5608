#include "billing/forms/PzWystaw.h"

#include "billing/Pozycje.h"
#include "billing/PzWystawDane.h"
#include "billing/forms/DokumentRamka.h"
#include "billing/forms/PzDodajPozycje.h"
#include "core/Columns.h"
#include "core/MessageBox.h"
#include "core/Query.h"
#include "core/forms/DateTimePicker.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace DokumentRamka;

TFormPzWystaw* FormPzWystaw()
{
    static TFormPzWystaw* form = nullptr;
    if (!form) form = new TFormPzWystaw();
    return form;
}

TFormPzWystaw::TFormPzWystaw(QWidget* parent)
    : TFormDokumentZPozycjami(parent), m_dane(std::make_unique<TPzWystawDane>())
{
    setObjectName(QStringLiteral("FormPzWystaw"));
    m_dane->TellOperator = [](const QString& text) { TMD::MessageDlg(text, mtWarning, mbOK); };
    m_dane->AskOperator = [](const QString& question) {
        return TMD::MessageDlg(question, mtWarning, mbYes | mbNo) == mrYes;
    };
    m_lineDialog = new TFormPzDodajPozycje(this);
    buildUi();
}

TFormPzWystaw::~TFormPzWystaw() = default;

TDokumentZPozycjami& TFormPzWystaw::lines() const
{
    return *m_dane;
}

int TFormPzWystaw::PzIndex() const
{
    return m_dane->PzIndex;
}

void TFormPzWystaw::buildUi()
{
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(8);
    layout->addWidget(buildTop());
    layout->addWidget(buildPaymentRow());
    layout->addWidget(buildLinesBox({{col::PZP_NAZWAUSLUGI, QStringLiteral("Nazwa usługi")},
                                     {col::PZP_ILOSC, QStringLiteral("Ilość")},
                                     {col::PZP_JEDNMIARY, QStringLiteral("Jm")},
                                     {col::PZP_SYMBOL, QStringLiteral("Symbol")},
                                     {col::PZP_CENABRUTTO, QStringLiteral("Cena brutto")},
                                     {col::PZP_RABAT, QStringLiteral("Rabat")},
                                     {col::PZP_WARTOSCBRUTTO, QStringLiteral("Wartość brutto")}},
                                    m_lineDialog, QStringLiteral("Czy usunąć wybrnaną pozycję?"), nullptr),
                      1);
    layout->addWidget(buildBottom());
    resize(1000, 680);
}

QWidget* TFormPzWystaw::buildTop()
{
    auto* box = new QWidget(this);
    buildNumber(box);
    buildIssueDate(box);
    Nabywca = new QGroupBox(QStringLiteral("Nabywca"), box);
    NabywcaNazwa = new QLabel(Nabywca);
    NabywcaNazwa->setFont(BoldFont(font()));
    NabywcaAdres = new QLabel(Nabywca);
    auto* buyer = new QVBoxLayout(Nabywca);
    buyer->addWidget(NabywcaNazwa);
    buyer->addWidget(NabywcaAdres);

    auto* left = new QGridLayout;
    left->addWidget(new QLabel(QStringLiteral("Numer"), box), 0, 0);
    auto* number = new QHBoxLayout;
    number->addWidget(Numer);
    number->addSpacing(10);
    number->addWidget(NumerTxt, 1);
    left->addLayout(number, 0, 1);
    left->addWidget(new QLabel(QStringLiteral("Data"), box), 1, 0);
    left->addWidget(DataWystawienia, 1, 1, Qt::AlignLeft);
    left->setColumnStretch(1, 1);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->addLayout(left, 2);
    row->addWidget(Nabywca, 3);
    return box;
}

QWidget* TFormPzWystaw::buildPaymentRow()
{
    auto* box = new QWidget(this);
    buildPayment(box);
    QGridLayout* amounts = buildPaidGrid(box);
    amounts->setRowStretch(2, 1);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(TerminForma, 1);
    row->addLayout(amounts, 1);

    connect(KwotaWplacona, &QLineEdit::editingFinished, this, [this] {
        Amount4 paid;
        // A text that does not read stays as typed; "Zapisz" says why.
        if (!ReadPaidText(KwotaWplacona->text(), paid).isEmpty()) return;
        KwotaWplacona->setModified(false);
        change([this, paid] { m_dane->SetPaidAmount(paid); });
    });
    return box;
}

QWidget* TFormPzWystaw::buildBottom()
{
    auto* box = new QWidget(this);
    SumaBrutto = new QLabel(box);
    SumaBrutto->setFont(BoldFont(font(), 1.2));
    buildIssuerLabels(box);
    auto* info = new QGridLayout;
    info->addWidget(new QLabel(QStringLiteral("Suma brutto"), box), 0, 0);
    info->addWidget(SumaBrutto, 0, 1);
    info->addWidget(new QLabel(QStringLiteral("Kwota udzielonego rabatu "), box), 1, 0);
    info->addWidget(RabatSuma, 1, 1);
    info->addWidget(new QLabel(QStringLiteral("Wystawił"), box), 2, 0);
    info->addWidget(Wystawil, 2, 1);
    info->setColumnStretch(1, 1);
    QWidget* buttons = buildSaveCancel(box);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->addLayout(info, 1);
    row->addWidget(buttons, 0, Qt::AlignBottom);
    return box;
}

void TFormPzWystaw::showDocument()
{
    m_dane->Show();
    FormaPlatnosci->clear();
    FormaPlatnosci->addItems(PaymentFormNames());
}

void TFormPzWystaw::showHeader()
{
    TPzWystawDane& d = *m_dane;
    if (!d.Header()->Active() || d.Header()->IsEmpty()) return;
    m_loading = true;
    if (!Numer->hasFocus()) Numer->setText(d.HeadText(doccol::NUMER));
    showCommonHeader();
    // A subscriber's own form outside the list is shown as it is.
    const QString form = d.HeadText(doccol::FORMAPLATNOSCI);
    if (FormaPlatnosci->findText(form) < 0 && !form.isEmpty()) FormaPlatnosci->addItem(form);
    FormaPlatnosci->setCurrentIndex(FormaPlatnosci->findText(form));
    // A typed text that does not read stays until it is put right.
    if (!KwotaWplacona->isModified()) KwotaWplacona->setText(MoneyEditText(d.Paid()));
    SumaBrutto->setText(MoneyText(d.Gross()));
    m_loading = false;
}

bool TFormPzWystaw::save()
{
    if (!takeTypedNumber()) return false;
    if (!takeTypedPaidAmount()) return false;
    return m_dane->Save();
}

int IssueNewPz(int userIndex)
{
    TFormPzWystaw* form = FormPzWystaw();
    return IssueNewDocument(form, form->Dane(), userIndex,
                            QStringLiteral("Wystawianie nowego polecenia zapłaty"),
                            QStringLiteral("Nie udało się rozliczyć polecenia zapłaty. Polecenie zapłaty nie "
                                           "zostało zapisane."),
                            QStringLiteral("Wystawienie polecenia zapłaty ID="));
}
