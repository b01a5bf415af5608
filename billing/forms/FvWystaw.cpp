#include "billing/forms/FvWystaw.h"

#include "billing/FvWystawDane.h"
#include "billing/Pozycje.h"
#include "billing/forms/DokumentRamka.h"
#include "billing/forms/FvDodajPozycje.h"
#include "core/Columns.h"
#include "core/MessageBox.h"
#include "core/Query.h"
#include "core/forms/DateTimePicker.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace DokumentRamka;

TFormFvWystaw* FormFvWystaw()
{
    static TFormFvWystaw* form = nullptr;
    if (!form) form = new TFormFvWystaw();
    return form;
}

TFormFvWystaw::TFormFvWystaw(QWidget* parent)
    : TFormDokumentZPozycjami(parent), m_dane(std::make_unique<TFvWystawDane>())
{
    setObjectName(QStringLiteral("FormFvWystaw"));
    m_dane->AskOperator = [](const QString& question) {
        return TMD::MessageDlg(question, mtWarning, mbYes | mbNo) == mrYes;
    };
    m_dane->TellOperator = [](const QString& text, bool error) {
        TMD::MessageDlg(text, error ? mtError : mtWarning, mbOK);
    };
    m_lineDialog = new TFormFvDodajPozycje(this);
    buildUi();
}

TFormFvWystaw::~TFormFvWystaw() = default;

TDokumentZPozycjami& TFormFvWystaw::lines() const
{
    return *m_dane;
}

int TFormFvWystaw::FvIndex() const
{
    return m_dane->FvIndex;
}

bool TFormFvWystaw::OkPressed() const
{
    return m_dane->OkPressed;
}

void TFormFvWystaw::buildUi()
{
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(8);
    layout->addWidget(buildTop());
    layout->addWidget(buildPaymentRow());
    layout->addWidget(buildLinesBox({{col::FVP_NAZWAUSLUGI, QStringLiteral("Nazwa usługi")},
                                     {col::FVP_ILOSC, QStringLiteral("Ilość")},
                                     {col::FVP_JEDNMIARY, QStringLiteral("Jm")},
                                     {col::FVP_SYMBOL, QStringLiteral("Symbol")},
                                     {col::FVP_CENANETTO, QStringLiteral("Cena netto")},
                                     {col::FVP_STAWKAVAT_TXT, QStringLiteral("VAT%")},
                                     {col::FVP_CENABRUTTO, QStringLiteral("Cena brutto")},
                                     {col::FVP_KWOTAVAT, QStringLiteral("Kw.VAT")},
                                     {col::FVP_RABAT, QStringLiteral("Rabat")},
                                     {col::FVP_WARTOSCNETTO, QStringLiteral("Wartość netto")},
                                     {col::FVP_WARTOSCBRUTTO, QStringLiteral("Wartość brutto")}},
                                    m_lineDialog, QStringLiteral("Czy usunąć wybrnaną pozycję z faktury?"),
                                    &m_linesModel),
                      1);
    layout->addWidget(buildBottom());
    resize(1100, 700);
}

QWidget* TFormFvWystaw::buildTop()
{
    auto* box = new QWidget(this);
    buildNumber(box);
    buildIssueDate(box);

    Nabywca = new QGroupBox(QStringLiteral("Nabywca"), box);
    NabywcaNazwa = new QLabel(Nabywca);
    NabywcaNazwa->setFont(BoldFont(font()));
    NabywcaAdres = new QLabel(Nabywca);
    NabywcaNip = new QLabel(Nabywca);
    for (QLabel* l : {NabywcaNazwa, NabywcaAdres, NabywcaNip})
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* buyer = new QGridLayout(Nabywca);
    buyer->addWidget(NabywcaNazwa, 0, 0, 1, 2);
    buyer->addWidget(NabywcaAdres, 1, 0, 1, 2);
    buyer->addWidget(new QLabel(QStringLiteral("NIP"), Nabywca), 2, 0);
    buyer->addWidget(NabywcaNip, 2, 1);
    buyer->setColumnStretch(1, 1);

    auto* numberRow = new QHBoxLayout;
    numberRow->addWidget(new QLabel(QStringLiteral("Numer"), box));
    numberRow->addWidget(Numer);
    numberRow->addSpacing(10);
    numberRow->addWidget(NumerTxt, 1);
    auto* dateRow = new QHBoxLayout;
    dateRow->addWidget(new QLabel(QStringLiteral("Data"), box));
    dateRow->addWidget(DataWystawienia);
    dateRow->addStretch();
    auto* left = new QVBoxLayout;
    left->addLayout(numberRow);
    left->addLayout(dateRow);
    left->addStretch();

    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->addLayout(left, 2);
    row->addWidget(Nabywca, 3);
    return box;
}

QWidget* TFormFvWystaw::buildPaymentRow()
{
    auto* box = new QWidget(this);
    buildPayment(box);
    Uwagi = new QLineEdit(box);
    Uwagi->setMaxLength(255);

    KodyGtu = new QGroupBox(QStringLiteral("Kody GTU"), box);
    GtuEE = new QCheckBox(QStringLiteral("WSTO_EE"), KodyGtu);
    GtuSW = new QCheckBox(QStringLiteral("SW"), KodyGtu);
    GtuTP = new QCheckBox(QStringLiteral("TP"), KodyGtu);
    GtuMPP = new QCheckBox(QStringLiteral("MPP"), KodyGtu);
    GtuFP = new QCheckBox(QStringLiteral("FP"), KodyGtu);
    auto* gtu = new QHBoxLayout(KodyGtu);
    const std::pair<QCheckBox*, TDbColumn> flags[] = {{GtuEE, col::FV_GTU_EE},
                                                      {GtuSW, col::FV_GTU_SW},
                                                      {GtuTP, col::FV_GTU_TP},
                                                      {GtuMPP, col::FV_GTU_MPP},
                                                      {GtuFP, col::FV_GTU_FP}};
    for (const auto& [check, column] : flags) {
        gtu->addWidget(check);
        const QString name = column;
        QCheckBox* c = check;
        connect(c, &QCheckBox::clicked, this, [this, name, c] {
            change([this, name, c] { m_dane->SetProcedureFlag(name, c->isChecked()); });
        });
    }

    QGridLayout* amounts = buildPaidGrid(box);
    amounts->addWidget(new QLabel(QStringLiteral("Uwagi"), box), 2, 0);
    amounts->addWidget(Uwagi, 2, 1, 1, 2);
    amounts->addWidget(KodyGtu, 3, 0, 1, 3);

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
    connect(Uwagi, &QLineEdit::editingFinished, this,
            [this] { change([this] { m_dane->SetNotes(Uwagi->text()); }); });
    return box;
}

QWidget* TFormFvWystaw::buildBottom()
{
    auto* box = new QWidget(this);
    QWidget* sums = BuildVatSumsBox(box, &Sumy);
    buildIssuerLabels(box);
    QWidget* buttons = buildSaveCancel(box);

    auto* info = new QGridLayout;
    info->addWidget(new QLabel(QStringLiteral("Kwota udzielonego rabatu "), box), 0, 0);
    info->addWidget(RabatSuma, 0, 1);
    info->addWidget(new QLabel(QStringLiteral("Wystawił"), box), 1, 0);
    info->addWidget(Wystawil, 1, 1);
    info->setColumnStretch(1, 1);
    auto* right = new QVBoxLayout;
    right->addLayout(info);
    right->addStretch();
    right->addWidget(buttons);

    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(sums, 0, Qt::AlignTop);
    row->addSpacing(24);
    row->addLayout(right, 1);
    return box;
}

// ---- showing

void TFormFvWystaw::showDocument()
{
    m_dane->Show();
    FormaPlatnosci->clear();
    FormaPlatnosci->addItems(PaymentFormNames());
}

void TFormFvWystaw::showHeader()
{
    TFvWystawDane& d = *m_dane;
    if (!d.Header()->Active() || d.Header()->IsEmpty()) return;
    m_loading = true;
    if (!Numer->hasFocus()) Numer->setText(d.HeadText(doccol::NUMER));
    showCommonHeader();
    NabywcaNip->setText(d.HeadText(invcol::NIP));
    FormaPlatnosci->setCurrentIndex(FormaPlatnosci->findText(d.HeadText(doccol::FORMAPLATNOSCI)));
    // A typed text that does not read stays until it is put right.
    if (!KwotaWplacona->isModified()) KwotaWplacona->setText(MoneyEditText(d.Paid()));
    if (!Uwagi->hasFocus()) Uwagi->setText(d.Field(col::FV_UWAGI)->AsString());
    GtuEE->setChecked(d.Field(col::FV_GTU_EE)->AsInteger() != 0);
    GtuSW->setChecked(d.Field(col::FV_GTU_SW)->AsInteger() != 0);
    GtuTP->setChecked(d.Field(col::FV_GTU_TP)->AsInteger() != 0);
    GtuMPP->setChecked(d.Field(col::FV_GTU_MPP)->AsInteger() != 0);
    GtuFP->setChecked(d.Field(col::FV_GTU_FP)->AsInteger() != 0);
    ShowVatSums(
        Sumy, [&d](const QString& name) { return d.Field(name); }, QStringLiteral("FV_"));
    m_loading = false;
}

// ---- closing

bool TFormFvWystaw::save()
{
    // Fields whose editing did not finish yet count as typed.
    if (!takeTypedNumber()) return false;
    if (!takeTypedPaidAmount()) return false;
    if (Uwagi->text() != m_dane->Field(col::FV_UWAGI)->AsString()) m_dane->SetNotes(Uwagi->text());
    return m_dane->Save();
}

// ---- the opener of a new invoice

int IssueNewFv(int userIndex)
{
    TFormFvWystaw* form = FormFvWystaw();
    return IssueNewDocument(form, form->Dane(), userIndex, QStringLiteral("Wystawianie nowej faktury"),
                            QStringLiteral("Nie udało się rozliczyć faktury. Faktura nie została zapisana."),
                            QStringLiteral("Wystawienie faktury ID="));
}
