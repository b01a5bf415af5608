#include "billing/forms/FvKorektaWystaw.h"

#include "billing/DokumentSzkic.h"
#include "billing/FvKorektaDane.h"
#include "billing/NotyOdsetkoweDane.h"
#include "billing/Pozycje.h"
#include "billing/Rozliczenia.h"
#include "billing/Salda.h"
#include "billing/forms/DokumentRamka.h"
#include "billing/forms/FvkKorygujPozycje.h"
#include "billing/forms/PozycjaDokumentu.h"
#include "core/ActivityLog.h"
#include "core/Columns.h"
#include "core/DedicatedSession.h"
#include "core/DocumentKinds.h"
#include "core/MessageBox.h"
#include "core/Operatorzy.h"
#include "core/Query.h"
#include "core/forms/DateTimePicker.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

using namespace DokumentRamka;

namespace {

const QString kNewCaption = QStringLiteral("Wystawianie nowej korekty");
const TDbColumn kGtuColumns[5] = {col::FVK_GTU_EE, col::FVK_GTU_SW, col::FVK_GTU_TP, col::FVK_GTU_MPP,
                                  col::FVK_GTU_FP};
const char* const kGtuCaptions[5] = {"WSTO_EE", "SW", "TP", "MPP", "FP"};

QList<QPair<QString, QString>> lineColumns(const QString& nameCaption, const QString& suffix)
{
    // The correction's line before or, with "_PO", after it.
    auto c = [&](TInvoiceLineColumn name) { return DocumentKind('K').LineCol(name) + suffix; };
    return {{c(invlinecol::NAZWAUSLUGI), nameCaption},
            {c(invlinecol::ILOSC), QStringLiteral("Ilość")},
            {c(invlinecol::JEDNMIARY), QStringLiteral("Jm")},
            {c(invlinecol::SYMBOL), QStringLiteral("Symbol")},
            {c(invlinecol::CENANETTO), QStringLiteral("Cena netto")},
            {c(invlinecol::STAWKAVAT_TXT), QStringLiteral("VAT%")},
            {c(invlinecol::CENABRUTTO), QStringLiteral("Cena brutto")},
            {c(invlinecol::KWOTAVAT), QStringLiteral("Kw.VAT")},
            {c(invlinecol::RABAT), QStringLiteral("Rabat")},
            {c(invlinecol::WARTOSCNETTO), QStringLiteral("Wartość netto")},
            {c(invlinecol::WARTOSCBRUTTO), QStringLiteral("Wartość brutto")}};
}

} // namespace

TFormFvKorektaWystaw* FormFvKorektaWystaw()
{
    static TFormFvKorektaWystaw* form = nullptr;
    if (!form) form = new TFormFvKorektaWystaw();
    return form;
}

TFormFvKorektaWystaw::TFormFvKorektaWystaw(QWidget* parent)
    : TFormDokument(parent), m_dane(std::make_unique<TFvKorektaDane>())
{
    setObjectName(QStringLiteral("FormFvKorektaWystaw"));
    m_dane->AskOperator = [](const QString& question) {
        return TMD::MessageDlg(question, mtWarning, mbYes | mbNo) == mrYes;
    };
    buildUi();
    m_lineDialog = new TFormFvkKorygujPozycje(this);
    AutoConfirm = new QTimer(this);
    AutoConfirm->setInterval(200);
    connect(AutoConfirm, &QTimer::timeout, this, [this] {
        if (!isVisible()) return;
        AutoConfirm->stop();
        ZapiszBtn->click();
    });
}

TFormFvKorektaWystaw::~TFormFvKorektaWystaw() = default;

TDokumentDane& TFormFvKorektaWystaw::dane() const
{
    return *m_dane;
}

void TFormFvKorektaWystaw::buildUi()
{
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(8);
    layout->addWidget(buildTop());
    layout->addWidget(buildLines(), 1);
    layout->addWidget(buildBottom());
    resize(1180, 700);
}

QWidget* TFormFvKorektaWystaw::buildTop()
{
    auto* box = new QWidget(this);
    // Typed as in the invoice editor: the operator may number it himself.
    buildNumber(box);
    NumerKorygowanej = new QLabel(box);
    NumerKorygowanej->setFont(BoldFont(font()));
    buildIssueDate(box);

    Nabywca = new QGroupBox(QStringLiteral("Nabywca"), box);
    NabywcaNazwa = new QLabel(Nabywca);
    NabywcaNazwa->setFont(BoldFont(font()));
    // A company's long name and address wrap inside the box.
    NabywcaNazwa->setWordWrap(true);
    NabywcaAdres = new QLabel(Nabywca);
    NabywcaAdres->setWordWrap(true);
    NabywcaNip = new QLabel(Nabywca);
    auto* buyer = new QGridLayout(Nabywca);
    buyer->addWidget(NabywcaNazwa, 0, 0, 1, 2);
    buyer->addWidget(NabywcaAdres, 1, 0, 1, 2);
    buyer->addWidget(new QLabel(QStringLiteral("NIP"), Nabywca), 2, 0);
    buyer->addWidget(NabywcaNip, 2, 1);
    buyer->setColumnStretch(1, 1);

    auto* left = new QGridLayout;
    left->addWidget(new QLabel(QStringLiteral("Numer"), box), 0, 0);
    auto* number = new QHBoxLayout;
    number->addWidget(Numer);
    number->addSpacing(10);
    number->addWidget(NumerTxt, 1);
    left->addLayout(number, 0, 1);
    left->addWidget(new QLabel(QStringLiteral("Numer faktury korygowanej"), box), 1, 0);
    left->addWidget(NumerKorygowanej, 1, 1);
    left->addWidget(new QLabel(QStringLiteral("Data"), box), 2, 0);
    left->addWidget(DataWystawienia, 2, 1, Qt::AlignLeft);
    left->setColumnStretch(1, 1);

    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->addLayout(left, 2);
    row->addWidget(Nabywca, 3);
    return box;
}

QWidget* TFormFvKorektaWystaw::buildLines()
{
    auto* box = new QWidget(this);
    PozycjePo = BuildLinesGrid(
        box, m_dane->Lines(),
        lineColumns(QStringLiteral("[PO KOREKCIE]          Nazwa usługi"), QStringLiteral("_PO")), nullptr);
    PozycjePrzed =
        BuildLinesGrid(box, m_dane->Lines(),
                       lineColumns(QStringLiteral("[PRZED KOREKTĄ]    Nazwa usługi"), QString()), nullptr);
    for (QTableView* grid : {PozycjePo, PozycjePrzed}) {
        grid->installEventFilter(this);
        connect(grid, &QTableView::doubleClicked, this, [this] { RunGuarded([this] { Koryguj(); }); });
    }
    KorygujBtn = new QPushButton(QStringLiteral("Koryguj"), box);
    KorygujBtn->setAutoDefault(false);
    KorygujBtn->setMinimumWidth(130);
    connect(KorygujBtn, &QPushButton::clicked, this, [this] { RunGuarded([this] { Koryguj(); }); });

    auto* grids = new QVBoxLayout;
    grids->addWidget(PozycjePo, 1);
    grids->addWidget(PozycjePrzed, 1);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(KorygujBtn);
    buttons->addStretch();
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->addLayout(grids, 1);
    row->addLayout(buttons);
    return box;
}

QWidget* TFormFvKorektaWystaw::buildPaymentColumn()
{
    auto* box = new QWidget(this);
    buildPayment(box);
    QGridLayout* amounts = buildPaidGrid(box);

    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(TerminForma);
    column->addLayout(amounts);
    column->addStretch();

    connect(KwotaWplacona, &QLineEdit::editingFinished, this, [this] {
        if (!KwotaWplacona->isModified()) return;
        Amount4 paid;
        // A text that does not read stays as typed; "Zapisz" says why.
        if (!ReadPaidText(KwotaWplacona->text(), paid).isEmpty()) return;
        KwotaWplacona->setModified(false);
        change([this, paid] { m_dane->SetPaidAmount(paid); });
    });
    return box;
}

QWidget* TFormFvKorektaWystaw::buildBottom()
{
    auto* box = new QWidget(this);
    QWidget* sums = BuildVatSumsBox(box, &Sumy);

    buildIssuerLabels(box);
    PowodKorekty = new QComboBox(box);
    PowodKorekty->setEditable(true);
    PowodKorekty->setInsertPolicy(QComboBox::NoInsert);
    PowodKorekty->addItems(CorrectionReasonTexts());
    PowodKorekty->setMinimumWidth(280);
    // The longest reason must not set the window's width: the list opens as wide as it needs.
    PowodKorekty->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    PowodKorekty->setMinimumContentsLength(20);
    KorektaDanychNabywcy = new QCheckBox(
        QStringLiteral("Tylko korekta danych nabywcy (pozostałe dane faktury muszą pozostać niezmienione)"),
        box);
    KodyGtu = new QGroupBox(QStringLiteral("Kody GTU"), box);
    auto* gtu = new QHBoxLayout(KodyGtu);
    for (int i = 0; i < 5; ++i) {
        Gtu[i] = new QCheckBox(QString::fromLatin1(kGtuCaptions[i]), KodyGtu);
        gtu->addWidget(Gtu[i]);
        const QString column = kGtuColumns[i].Text();
        QCheckBox* c = Gtu[i];
        connect(c, &QCheckBox::clicked, this, [this, column, c] {
            change([this, column, c] { m_dane->SetProcedureFlag(column, c->isChecked()); });
        });
    }
    gtu->addStretch();

    auto* info = new QGridLayout;
    info->addWidget(new QLabel(QStringLiteral("Kwota udzielonego rabatu "), box), 0, 0);
    info->addWidget(RabatSuma, 0, 1);
    info->addWidget(new QLabel(QStringLiteral("Wystawił"), box), 1, 0);
    info->addWidget(Wystawil, 1, 1);
    info->addWidget(new QLabel(QStringLiteral("Powód korekty"), box), 2, 0);
    info->addWidget(PowodKorekty, 2, 1);
    info->setColumnStretch(1, 1);
    QWidget* buttons = buildSaveCancel(box);

    auto* right = new QVBoxLayout;
    right->addLayout(info);
    right->addStretch();
    right->addWidget(buttons);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(sums, 0, Qt::AlignTop);
    row->addSpacing(16);
    row->addWidget(buildPaymentColumn(), 1);
    row->addSpacing(16);
    row->addLayout(right, 1);
    // The long buyer-data choice and the GTU codes side by side under the
    // rest: in the right column they made the window wider than a laptop's screen.
    auto* flags = new QHBoxLayout;
    flags->addWidget(KorektaDanychNabywcy);
    flags->addWidget(KodyGtu, 1);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->addLayout(row);
    column->addLayout(flags);

    connect(PowodKorekty, &QComboBox::currentTextChanged, this,
            [this](const QString& t) { change([this, t] { m_dane->SetReason(t); }); });
    connect(KorektaDanychNabywcy, &QCheckBox::clicked, this,
            [this](bool on) { change([this, on] { m_dane->SetBuyerDataOnly(on); }); });
    return box;
}

// ---- showing

void TFormFvKorektaWystaw::showDocument()
{
    m_dane->IsNew = windowTitle() == kNewCaption;
    m_dane->Show();
    m_loading = true;
    FormaPlatnosci->clear();
    FormaPlatnosci->addItems(PaymentFormNames());
    m_loading = false;
}

void TFormFvKorektaWystaw::focusLines()
{
    PozycjePo->setFocus();
    if (PozycjePo->model() && PozycjePo->model()->rowCount() > 0) PozycjePo->selectRow(0);
}

void TFormFvKorektaWystaw::showHeader()
{
    TFvKorektaDane& d = *m_dane;
    if (!d.Header()->Active() || d.Header()->IsEmpty()) return;
    m_loading = true;
    auto text = [&](const TDbColumn& name) { return d.Field(name)->AsString(); };
    showNumber();
    showCommonHeader();
    NumerKorygowanej->setText(text(col::FVK_NUMERTXTKORYGOWANEJ));
    NabywcaNip->setText(text(col::FVK_NIP));
    const QString form = text(col::FVK_FORMAPLATNOSCI);
    if (FormaPlatnosci->findText(form) < 0 && !form.isEmpty()) FormaPlatnosci->addItem(form);
    FormaPlatnosci->setCurrentIndex(FormaPlatnosci->findText(form));
    if (!KwotaWplacona->hasFocus() || !KwotaWplacona->isModified())
        KwotaWplacona->setText(MoneyEditText(d.Paid()));
    ShowVatSums(
        Sumy, [&d](const QString& name) { return d.Field(name); }, QStringLiteral("FVK_"));
    if (PowodKorekty->currentText() != text(col::FVK_POWODKOREKTY))
        PowodKorekty->setEditText(text(col::FVK_POWODKOREKTY));
    KorektaDanychNabywcy->setChecked(d.Field(col::FVK_CZYKORDANYCHNABYWCY)->AsInteger() == 1);
    for (int i = 0; i < 5; ++i)
        Gtu[i]->setChecked(d.Field(kGtuColumns[i].Text())->AsInteger() != 0);
    m_loading = false;
}

// ---- lines

void TFormFvKorektaWystaw::Koryguj()
{
    TFvKorektaDane& d = *m_dane;
    if (!d.Lines()->Active() || d.Lines()->IsEmpty()) return;
    d.EditLine();
    m_lineDialog->Lines = d.Lines();
    m_lineDialog->Header = d.Header();
    m_lineDialog->setWindowTitle(QStringLiteral("Korekta pozycji"));
    RunLineDialog(m_lineDialog, d, [this] { showHeader(); });
    PozycjePo->setFocus();
}

bool TFormFvKorektaWystaw::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == PozycjePo || watched == PozycjePrzed) && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            RunGuarded([this] { Koryguj(); });
            return true;
        }
    }
    return TFormEx::eventFilter(watched, event);
}

// ---- closing

bool TFormFvKorektaWystaw::save()
{
    if (!takeTypedNumber()) return false;
    if (!takeTypedPaidAmount()) return false;
    return m_dane->Save();
}

void TFormFvKorektaWystaw::done(int r)
{
    AutoConfirm->stop();
    TFormDokument::done(r);
}

// ---- openers

namespace {

// A correction that takes away lateness a stored interest note charged is
// refused naming the note; the guard takes the correction back.
bool noteKept(TTransactionGuard& transaction, int user)
{
    try {
        RefuseLostNoteLateness(user, QStringLiteral("Nie można zapisać korekty"));
    } catch (const ENoteKept& e) {
        transaction.rollback();
        TMD::MessageDlg(e.Message(), mtError, mbOK);
        return true;
    }
    return false;
}

} // namespace

int StartFvCorrection(int fvIndex, bool zeroAfter)
{
    if (RightDenied(3) || fvIndex == 0) return 0;
    TDedicatedSession* s = GlobalSession();
    auto earlier =
        s->OpenQuery(QStringLiteral("select (1) from Fvk where FVK_INDEXKORYGOWANEJ=:p1"), {fvIndex});
    if (!earlier->IsEmpty() &&
        TMD::MessageDlg(
            QStringLiteral("Wybrany dokument był już wcześniej korygowany. Należy zachować spójności "
                           "ilościowo wartościową pozycji. Czy kontynuować?"),
            mtWarning, mbYes | mbNo) != mrYes)
        return 0;

    // The correction is made and edited in a draft: no transaction is open
    // while the operator types, and "Anuluj" leaves no row and no number.
    TDocumentDraft draft(DocumentKind('K'), 0, fvIndex);
    const int draftKey = CreateCorrectionFromFv(fvIndex, zeroAfter);
    if (draftKey == 0) {
        TMD::MessageDlg(QStringLiteral("Nie udało się utworzyć korekty wybranej faktury. Żadne zmiany nie "
                                       "zostały zapisane."),
                        mtError, mbOK);
        return 0;
    }
    const int u = int(s->GetQueryValueAsInteger(
        QStringLiteral("select FV_INDEXUSER from Fv where FV_INDEX=:p1"), {fvIndex}));
    TFormFvKorektaWystaw* form = FormFvKorektaWystaw();
    form->Dane().SelectCorrection(draftKey, u);
    form->setWindowTitle(kNewCaption);
    form->Dane().EditHeader();
    if (form->exec() != QDialog::Accepted) return 0; // the draft goes with the correction
    draft.EndEditing();
    ReadCommittedNextTransaction();
    TTransactionGuard transaction(s);
    const int k = draft.Write(draftKey);
    RecalcUserSaldo(u);
    if (!SettleDocument(QStringLiteral("K"), k)) {
        transaction.rollback();
        TMD::MessageDlg(QStringLiteral("Nie udało się rozliczyć korekty. Korekta nie została zapisana."),
                        mtError, mbOK);
        return 0;
    }
    RecalcUserSaldo(u);
    s->ExecQuery(QStringLiteral("update Fv set FV_INDEXKOREKTA=:p1 where FV_INDEX=:p2"), {k, fvIndex});
    if (noteKept(transaction, u)) return 0;
    LogEvent(QStringLiteral("Wystawienie korekty ID=") + QString::number(k));
    transaction.commit();
    // What the correction freed meets the documents committed meanwhile on
    // another workstation, which the settlement's view did not see.
    SettleUserAfterCommit(u);
    return k;
}

bool EditFvCorrection(int fvkIndex)
{
    TDedicatedSession* s = GlobalSession();
    const int u = int(s->GetQueryValueAsInteger(
        QStringLiteral("select FVK_INDEXUSER from Fvk where FVK_INDEX=:p1"), {fvkIndex}));
    // The editor works on a draft of the correction: no transaction is open
    // while the operator types. At "Zapisz" it is written back (refused when
    // changed or deleted meanwhile) and settled afresh in one transaction.
    TDocumentDraft draft(DocumentKind('K'), fvkIndex);
    TFormFvKorektaWystaw* form = FormFvKorektaWystaw();
    form->Dane().SelectCorrection(fvkIndex, u);
    form->setWindowTitle(QStringLiteral("Edycja korekty"));
    form->Dane().EditHeader();
    if (form->exec() != QDialog::Accepted) return false;
    draft.EndEditing();
    ReadCommittedNextTransaction();
    TTransactionGuard transaction(s);
    draft.Write(fvkIndex);
    if (!UnsettleDocument(QStringLiteral("K"), fvkIndex) || !SettleDocument(QStringLiteral("K"), fvkIndex)) {
        transaction.rollback();
        TMD::MessageDlg(
            QStringLiteral("Nie udało się rozliczyć korekty. Zmiany korekty nie zostały zapisane."), mtError,
            mbOK);
        return false;
    }
    RecalcUserSaldo(u);
    if (noteKept(transaction, u)) return false;
    transaction.commit();
    SettleUserAfterCommit(u);
    return true;
}
