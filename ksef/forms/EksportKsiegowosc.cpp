/*
 * Runs a modal dialog that picks a date range, an export format, a company and a visibility
 * filter, shows a live count of matching documents, and writes the export once the user confirms.
 * The date pickers, the company combo and the checkbox all lead to refreshCounter, which rebuilds
 * the period through Period() and counts it with CountAccountingDocuments. The m_adjusting flag
 * holds the count back while showEvent resets the controls or one date picker pushes the other, so
 * the count runs once after the controls settle. runExport sends the period either to the EDI
 * writer or to TEksportFaktur, chosen by the combo's visible text.
 */
#include "ksef/forms/EksportKsiegowosc.h"

#include "core/DedicatedSession.h"
#include "core/Funkcje2.h"
#include "core/MessageBox.h"
#include "core/OperatorCallbacks.h"
#include "core/Podmioty.h"
#include "core/forms/DateEdit.h"
#include "core/forms/DateTimePicker.h"
#include "ksef/EksportFaktur.h"
#include "ksef/EksportKsiegowoscDane.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariant>

TFormEksportKsiegowosc* FormEksportKsiegowosc = nullptr;

TFormEksportKsiegowosc::TFormEksportKsiegowosc(QWidget* parent) : TFormEx(parent)
{
    setWindowTitle(QStringLiteral("Eksport dokumentów sprzedaży"));
    buildUi();
}

TFormEksportKsiegowosc::~TFormEksportKsiegowosc() = default;

void TFormEksportKsiegowosc::ShowWindow()
{
    // The dialog is created on the first call and then reused, so buildUi runs once and showEvent
    // does the per-opening reset.
    if (!FormEksportKsiegowosc) FormEksportKsiegowosc = new TFormEksportKsiegowosc();
    FormEksportKsiegowosc->exec();
}

void TFormEksportKsiegowosc::buildUi()
{
    auto* root = new QVBoxLayout(this);
    auto* g = new QGridLayout();
    root->addLayout(g);
    m_from = new TDateTimePicker(this);
    m_to = new TDateTimePicker(this);
    g->addWidget(new QLabel(QStringLiteral("Data początkowa"), this), 0, 0);
    g->addWidget(m_from, 0, 1);
    g->addWidget(new QLabel(QStringLiteral("Data końcowa"), this), 1, 0);
    g->addWidget(m_to, 1, 1);
    m_format = new QComboBox(this);
    m_format->setEditable(false);
    m_format->addItems({QStringLiteral("EDI GT"), QStringLiteral("EDI++"), QStringLiteral("Enova (csv)"),
                        QStringLiteral("Enova (xls)")});
    m_format->setCurrentIndex(0);
    g->addWidget(new QLabel(QStringLiteral("Format"), this), 2, 0);
    g->addWidget(m_format, 2, 1);
    // One file carries one seller: the company whose invoices go out.
    m_podmioty = new QComboBox(this);
    m_podmioty->setEditable(false);
    g->addWidget(new QLabel(QStringLiteral("Podmiot:"), this), 3, 0);
    g->addWidget(m_podmioty, 3, 1);
    m_visibleOnly = new QCheckBox(QStringLiteral("Tylko użytkownicy widoczni w tabeli głównej"), this);
    root->addWidget(m_visibleOnly);
    m_counter = new QLabel(QStringLiteral("Znalezionych dokumentów: "), this);
    root->addWidget(m_counter);
    auto* buttons = new QHBoxLayout();
    m_export = new QPushButton(QStringLiteral("Eksportuj"), this);
    auto* close = new QPushButton(QStringLiteral("Zamknij"), this);
    buttons->addStretch();
    buttons->addWidget(m_export);
    buttons->addWidget(close);
    root->addLayout(buttons);

    connect(m_from, &TDateTimePicker::Changed, this, [this] { RunGuarded([this] { fromChanged(); }); });
    connect(m_to, &TDateTimePicker::Changed, this, [this] { RunGuarded([this] { toChanged(); }); });
    connect(m_visibleOnly, &QCheckBox::clicked, this, [this] { RunGuarded([this] { refreshCounter(); }); });
    connect(m_podmioty, &QComboBox::currentIndexChanged, this,
            [this] { RunGuarded([this] { refreshCounter(); }); });
    // Only runExport is wrapped in RunGuarded inside ExportClick, so the confirmation and the
    // re-enabling of the button stay outside the guard.
    connect(m_export, &QPushButton::clicked, this, [this] { ExportClick(); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

TAccountingPeriod TFormEksportKsiegowosc::Period() const
{
    TAccountingPeriod p;
    p.From = m_from->Date();
    p.To = m_to->Date();
    if (m_visibleOnly->isChecked())
        p.UserIdList = MainUserIdList.trimmed().isEmpty() ? QStringLiteral(" in (0) ") : MainUserIdList;
    p.Podmiot = ChosenPodmiot(m_podmioty);
    return p;
}

void TFormEksportKsiegowosc::fromChanged()
{
    // Keeps From <= To by moving the end date forward. For example, moving From to the 20th while
    // To is the 15th sets To to the 20th; the Changed signal from that SetDate reaches toChanged
    // and refreshCounter while m_adjusting is set, so it does nothing, and the count below runs
    // once.
    if (!m_adjusting && m_from->Date() > m_to->Date()) {
        m_adjusting = true;
        m_to->SetDate(m_from->Date());
        m_adjusting = false;
    }
    refreshCounter();
}

void TFormEksportKsiegowosc::toChanged()
{
    // Mirrors fromChanged: an end date before the start pulls the start back to it, with the same
    // re-entry guard.
    if (!m_adjusting && m_to->Date() < m_from->Date()) {
        m_adjusting = true;
        m_from->SetDate(m_to->Date());
        m_adjusting = false;
    }
    refreshCounter();
}

void TFormEksportKsiegowosc::refreshCounter()
{
    // Skipped while the controls are being set programmatically; the caller counts once
    // afterwards.
    if (m_adjusting) return;
    m_counter->setText(QStringLiteral("Znalezionych dokumentów: ") +
                       QString::number(CountAccountingDocuments(Period())));
}

void TFormEksportKsiegowosc::showEvent(QShowEvent* e)
{
    TFormEx::showEvent(e);
    RunGuarded([this] {
        const QDate today = QDate::currentDate();
        m_adjusting = true;
        // Sets the first day of the current month. For example, on the 17th, addDays(1 - 17) goes
        // back 16 days to day 1.
        m_from->SetDate(today.addDays(1 - today.day()));
        m_to->SetDate(today);
        FillPodmiotyCombo(m_podmioty);
        // An empty first entry without a key: every company, refused when the
        // period mixes them. A company may have an empty short name too.
        m_podmioty->insertItem(0, QString());
        m_podmioty->setCurrentIndex(0);
        // The flag is cleared before the single count, which would otherwise return early.
        m_adjusting = false;
        refreshCounter();
    });
}

void TFormEksportKsiegowosc::hideEvent(QHideEvent* e)
{
    // Every hide sets the current company back to 1, whatever MakeAccountingCompanyCurrent
    // selected during an export.
    RunGuarded([] { SetCurrentPodmiot(1); });
    TFormEx::hideEvent(e);
}

void TFormEksportKsiegowosc::ExportClick()
{
    if (TMD::MessageDlg(QStringLiteral("Czy chcesz wyeksportować dokumenty z wybranego okresu?"),
                        mtConfirmation, mbYes | mbNo) != mrYes)
        return;
    // The button stays disabled for the whole export, so a second click cannot start another run.
    m_export->setEnabled(false);
    RunGuarded([this] { runExport(); });
    m_export->setEnabled(true);
}

void TFormEksportKsiegowosc::runExport()
{
    // Each step can stop the export in order: date confirmation, then building the period, then
    // making its company current.
    if (!ConfirmDateFields(this)) return;
    TAccountingPeriod period = Period();
    if (!MakeAccountingCompanyCurrent(period, MessageBoxCallbacks())) return;
    const QString format = m_format->currentText();
    // The branch is chosen by the item's visible text, so renaming an item in buildUi would send
    // it to the Enova branch.
    if (format == QLatin1String("EDI++") || format == QLatin1String("EDI GT")) {
        const TEdiResult r = WriteEdiEpp(
            format == QLatin1String("EDI++") ? QStringLiteral("S4") : QStringLiteral("GT"), period);
        TMD::MessageDlg(r.Message, mtInformation, mbOK);
        return;
    }
    TEksportFaktur e;
    // Any format other than "Enova (xls)" that reaches this point is written as CSV.
    e.Mode = format == QLatin1String("Enova (xls)") ? TEksportFaktur::Xls : TEksportFaktur::Csv;
    e.InvoiceIds = AccountingInvoiceIds(period);
    e.Run();
    // A blank or whitespace-only message produces no dialog.
    if (!e.MessageText().trimmed().isEmpty()) TMD::MessageDlg(e.MessageText(), mtInformation, mbOK);
}
