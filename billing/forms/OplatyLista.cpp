#include "billing/forms/OplatyLista.h"

#include "billing/ListyAkcje.h"
#include "billing/OplatyMt940.h"
#include "billing/forms/ListyDruk.h"
#include "core/Columns.h"
#include "core/DrukarkaOperatora.h"
#include "core/Funkcje2.h"
#include "core/GridColumnRows.h"
#include "core/MessageBox.h"
#include "core/Operatorzy.h"
#include "core/Query.h"
#include "core/Session.h"
#include "core/forms/DateTimePicker.h"
#include "output/ReportForm.h"
#include "printouts/DrukZestawienieOplat.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

TListConfig OplatyListaConfig()
{
    TListConfig c;
    c.View = QStringLiteral("vOplatyLista");
    c.KeyField = col::O_INDEX;
    // Amounts and payment dates are searched as the database prints them.
    c.SearchColumns = {col::U_IMIE,
                       col::U_NAZWISKO,
                       QStringLiteral("U_NazwiskoImie"),
                       col::O_KWOTA,
                       col::O_UWAGI,
                       col::O_FORMAPLATNOSCI,
                       QStringLiteral("DATE_FORMAT(O_DATAWPLATY, '%Y-%m-%d')"),
                       col::O_NUMERTXT};
    c.TieBreak = QStringLiteral("U_NazwiskoImie");
    c.NumberField = col::O_NUMERTXT;
    c.NumberKeys = {QStringLiteral("O_Year"), QStringLiteral("O_Month"), col::O_NUMER};
    return c;
}

TFormOplatyLista* FormOplatyLista()
{
    static TFormOplatyLista* form = nullptr;
    if (!form) form = new TFormOplatyLista();
    return form;
}

TFormOplatyLista::TFormOplatyLista(QWidget* parent)
    : TListWindow(QStringLiteral("Opłaty - lista"), OplatyListaConfig(), parent)
{
    setObjectName(QStringLiteral("FormOplatyLista"));
    for (const TGridColumn& c :
         {MakeGridColumn(col::O_DATADODANIA, "Data dodania"),
          MakeGridColumn(col::O_DATAWPLATY, "Data wpłaty"), MakeGridColumn(col::O_NUMERTXT, "Numer"),
          MakeGridColumn(QStringLiteral("U_NazwiskoImie"), "Wpłacacjący"),
          MakeGridColumn(col::O_KWOTA, "Kwota brutto"),
          MakeGridColumn(col::O_FORMAPLATNOSCI, "Forma płatności"), MakeGridColumn(col::OP_LOGIN, "Operator"),
          MakeGridColumn(col::O_UWAGI, "Uwagi")})
        AddColumn(c.Field, c.Title);
    CheckBoxGotowkowe = AddFilterCheck(QStringLiteral("gotówkowe"));
    CheckBoxOperator = AddFilterCheck(QString());
    ComboOperator = new QComboBox(this);
    ComboOperator->setEditable(false); // only the list can be used
    ComboOperator->setMinimumWidth(100);
    FilterLayout->addWidget(ComboOperator);
    connect(ComboOperator, &QComboBox::currentIndexChanged, this, [this] {
        if (isVisible()) RunGuarded([this] { TimerSzukaj->start(0); });
    });
    connect(CheckBoxOperator, &QCheckBox::toggled, ComboOperator, &QWidget::setEnabled);
    ComboOperator->setEnabled(false);
    CheckBoxDataWplaty = AddFilterCheck(QStringLiteral("Według daty wpłaty"));
    CheckBoxGlowna = AddFilterCheck(QStringLiteral("Filtrowanie wg tableli głównej"));
    DzisiejszeBtn = AddTodayButton();
    Statement().Filters = [this](TListCondition& c) { filters(c); };

    OnEdit = [this] { Edytuj(); };
    AddButton(QStringLiteral("Edytuj"), [this] { Edytuj(); });
    AddButton(QStringLiteral("Usuń"), [this] { Usun(); });
    AddButton(QStringLiteral("Drukuj"), [this] { DrukujKP(false); });
    AddToolButton(QStringLiteral("PDF"), QStringLiteral("Drukuj PDF"), [this] { DrukujKP(true); });
    // The summary and the export work on the whole list, also an empty one.
    auto* list = new QPushButton(QStringLiteral("Drukuj listę"), this);
    list->setAutoDefault(false);
    ButtonLayout->addWidget(list);
    connect(list, &QPushButton::clicked, this, [this] { RunGuarded([this] { DrukujListe(false); }); });
    auto* listPdf = AddToolButton(QStringLiteral("PDF"), QStringLiteral("Drukuj PDF"), {});
    connect(listPdf, &QToolButton::clicked, this, [this] { RunGuarded([this] { DrukujListe(true); }); });
    auto* mt940 = AddToolButton(QStringLiteral("MT940"), QStringLiteral("Eksport do pliku MT940"), {});
    connect(mt940, &QToolButton::clicked, this, [this] {
        RunGuarded([this] {
            const QString path = ExportPaymentsMt940();
            TMD::MessageDlg(QStringLiteral("Zapisano transakcje do pliku: ") + path, mtInformation, mbOK);
        });
    });

    TotalsText = [](const TQuery& q) {
        return QStringLiteral("Pozycji ") + QString::number(q.RecordCount()) + QStringLiteral("  na kwotę ") +
               FormatListAmount(SumListColumn(q, col::O_KWOTA));
    };
    // Both bounds apply from the start.
    SetDefaultDates(true);
    SortByFirstColumnDescending();
}

void TFormOplatyLista::filters(TListCondition& c) const
{
    if (CheckBoxGotowkowe->isChecked())
        c.Add(QStringLiteral(" AND O_FORMAPLATNOSCI LIKE ?"), {QStringLiteral("%got_w%")});
    // The chosen row's id: a reused login also names a deleted namesake.
    if (CheckBoxOperator->isChecked() && ComboOperator->currentIndex() >= 0)
        c.Add(QStringLiteral(" AND O_OPERATORID=?"), {ComboOperator->currentData().toInt()});
    const QString date = CheckBoxDataWplaty->isChecked() ? col::O_DATAWPLATY : col::O_DATADODANIA;
    if (DateFrom->Checked()) c.AddDateFrom(date, DateFrom->Date());
    if (DateTo->Checked()) c.AddDateTo(date, DateTo->Date());
    if (CheckBoxGlowna->isChecked()) c.AddMainUsers(col::O_INDEXUSER, MainUserIdList);
}

void TFormOplatyLista::AfterShow()
{
    const QSignalBlocker block(ComboOperator);
    ComboOperator->clear();
    for (const TOperatorChoice& o : OperatorChoices())
        ComboOperator->addItem(o.Text, o.Index);
    ComboOperator->setCurrentIndex(ComboOperator->count() > 0 ? 0 : -1);
    ComboOperator->setEnabled(CheckBoxOperator->isChecked());
    if (CheckBoxOperator->isChecked()) Reread();
}

void TFormOplatyLista::Edytuj()
{
    const int key = CurrentKey();
    if (!BillingHooks().editPayment) return ShowProgramPartMissing(QStringLiteral("Edycja wpłaty"));
    EditListedPayment(key, [key] { return BillingHooks().editPayment(key); });
    Reread();
}

void TFormOplatyLista::Usun()
{
    if (TMD::MessageDlg(QStringLiteral("Czy usunąć wybrnaną wpłate?"), mtConfirmation, mbYes | mbNo) != mrYes)
        return;
    DeleteListedPayment(CurrentKey());
    Reread();
}

void TFormOplatyLista::DrukujKP(bool pdf)
{
    const TPdfNotice notice; // a PDF is said where it went
    if (!BillingHooks().printCashReceipt) return ShowProgramPartMissing(QStringLiteral("Wydruk KP"));
    BillingHooks().printCashReceipt(CurrentKey(), OperatorPrinter(pdf), pdf);
}

void TFormOplatyLista::FillPaymentsSummary()
{
    TFormDrukZestawienieOplat* form = FormDrukZestawienieOplat();
    form->TotalText = QStringLiteral("RAZEM:   ") + LabelSuma->text();
    form->RangeText = (DateFrom->Checked() ? QStringLiteral(" OD ") + DateFrom->Date().toString(Qt::ISODate)
                                           : QStringLiteral(" OD --- ")) +
                      (DateTo->Checked() ? QStringLiteral("  DO ") + DateTo->Date().toString(Qt::ISODate)
                                         : QStringLiteral("  DO --- "));
    form->DateField = CheckBoxDataWplaty->isChecked() ? col::O_DATAWPLATY : col::O_DATADODANIA;
    form->Sql = CurrentStatement().Sql;
    form->Args = CurrentStatement().Args;
}

void TFormOplatyLista::DrukujListe(bool pdf)
{
    const TPdfNotice notice; // a PDF is said where it went
    TFormDrukZestawienieOplat* form = FormDrukZestawienieOplat();
    form->PrinterName = OperatorPrinter(pdf);
    FillPaymentsSummary();
    form->PrintedAt = QDateTime();
    if (pdf)
        form->PrintDirect();
    else
        form->PrintPreview();
}

QString TFormOplatyLista::ExportPaymentsMt940(const QDateTime& now)
{
    auto rows = OpenCurrentStatement();
    return WriteMt940File(Mt940Lines(*rows, now), ExportFolder);
}
