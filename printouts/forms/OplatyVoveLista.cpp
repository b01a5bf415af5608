#include "printouts/forms/OplatyVoveLista.h"

#include "core/Columns.h"
#include "core/DrukarkaOperatora.h"
#include "core/MessageBox.h"
#include "core/Query.h"
#include "core/forms/DateTimePicker.h"
#include "output/ReportForm.h"
#include "payments/OplatyVove.h"
#include "printouts/DrukZestawienieOplatVove.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

TListConfig OplatyVoveListaConfig()
{
    TListConfig c;
    c.View = QStringLiteral("vOplatyVove");
    c.KeyField = col::O_INDEX;
    c.SearchColumns = {
        col::U_IMIE,  col::U_NAZWISKO,      QStringLiteral("U_NazwiskoImie"),
        col::O_KWOTA, col::O_OPISPLATNOSCI, QStringLiteral("DATE_FORMAT(O_DATAWPLATY, '%Y-%m-%d')")};
    // Equal dates keep one order between readings.
    c.TieBreak = col::O_INDEX;
    return c;
}

TFormOplatyVoveLista* FormOplatyVoveLista()
{
    static TFormOplatyVoveLista* form = nullptr;
    if (!form) form = new TFormOplatyVoveLista();
    return form;
}

TFormOplatyVoveLista::TFormOplatyVoveLista(QWidget* parent)
    : TListWindow(QStringLiteral("Opłaty vOVE - lista"), OplatyVoveListaConfig(), parent)
{
    setObjectName(QStringLiteral("FormOplatyVoveLista"));
    using TCaptioned = std::pair<QString, const char*>;
    for (const auto& [field, caption] :
         std::initializer_list<TCaptioned>{{col::O_DATADODANIA, "Data dodania"},
                                           {col::O_DATAWPLATY, "Data wpłaty"},
                                           {"U_NazwiskoImie", "Wpłacający"},
                                           {col::O_KWOTA, "Kwota brutto"},
                                           {col::O_OPISPLATNOSCI, "Opis"},
                                           {col::O_DATAKSIEGOWANIA, "Data księgowania"},
                                           {col::O_DATAMODYFIKACJI, "Edycja"}})
        AddColumn(field, QString::fromUtf8(caption));
    CheckBox4 = AddFilterCheck(QStringLiteral("Według daty wpłaty"));
    CheckBox1 = AddFilterCheck(QStringLiteral("Tylko niezaksięgowane"));
    SpeedButton1 = AddTodayButton();
    Statement().Filters = [this](TListCondition& c) { filters(c); };

    SpeedButtonEx2 = AddButton(QStringLiteral("Zaksieguj"), [this] { Zaksieguj(); });
    SpeedButtonEx3 = AddButton(
        QStringLiteral("Zaksięguj wszytkie"), [this] { ZaksiegujWszystkie(); }, false);
    AddButton(
        QStringLiteral("Drukuj listę"), [this] { DrukujListe(false); }, false);
    auto* pdf = AddToolButton(QStringLiteral("PDF"), QStringLiteral("Drukuj PDF"), {});
    connect(pdf, &QToolButton::clicked, this, [this] { RunGuarded([this] { DrukujListe(true); }); });
    Query()->AfterScroll = [this](TQuery&) { updateButtons(); };

    TotalsText = [](const TQuery& q) {
        return QStringLiteral("Pozycji ") + QString::number(q.RecordCount()) + QStringLiteral("  na kwotę ") +
               FormatListAmount(SumListColumn(q, col::O_KWOTA));
    };
    SetDefaultDates(true);
    SortByFirstColumnDescending();
}

void TFormOplatyVoveLista::filters(TListCondition& c) const
{
    if (CheckBox1->isChecked()) c.Add(QStringLiteral(" AND O_CZYZAKSIEGOWANA=0 "));
    const QString date = CheckBox4->isChecked() ? col::O_DATAWPLATY : col::O_DATADODANIA;
    if (DateFrom->Checked()) c.AddDateFrom(date, DateFrom->Date());
    if (DateTo->Checked()) c.AddDateTo(date, DateTo->Date());
}

void TFormOplatyVoveLista::AfterShow()
{
    updateButtons();
}

void TFormOplatyVoveLista::updateButtons()
{
    // An empty list or a posted row: nothing for the button to post (the
    // index 0 of an empty list would post every waiting payment).
    SpeedButtonEx2->setEnabled(HasRow() && FieldInt(col::O_CZYZAKSIEGOWANA) == 0);
}

void TFormOplatyVoveLista::Zaksieguj()
{
    if (!HasRow() || FieldInt(col::O_CZYZAKSIEGOWANA) != 0) return updateButtons();
    const bool ok = PostVoveOplaty(CurrentKey()) && LastVovePosting().Failed == 0;
    if (ok)
        TMD::MessageDlg(QStringLiteral("Opłata została zaksięgowana"), mtInformation, mbOK);
    else
        TMD::MessageDlg(QStringLiteral("Nie udało się zaksięgować opłaty"), mtError, mbOK);
    Reread();
    updateButtons();
}

void TFormOplatyVoveLista::ZaksiegujWszystkie()
{
    if (!PostVoveOplaty(0))
        TMD::MessageDlg(QStringLiteral("Nie udało się zaksięgować opłat"), mtError, mbOK);
    else if (const int failed = LastVovePosting().Failed; failed > 0)
        TMD::MessageDlg(QStringLiteral("Nie udało się zaksięgować opłat: %1").arg(failed), mtError, mbOK);
    else
        TMD::MessageDlg(QStringLiteral("Wszystkie opłaty zostały zaksięgowane"), mtInformation, mbOK);
    Reread();
    updateButtons();
}

void TFormOplatyVoveLista::PreparePrintout()
{
    TFormDrukZestawienieOplatVove* form = FormDrukZestawienieOplatVove();
    form->TotalText = QStringLiteral("RAZEM:   ") + LabelSuma->text();
    form->PeriodText = (DateFrom->Checked() ? QStringLiteral(" OD ") + DateFrom->Date().toString(Qt::ISODate)
                                            : QStringLiteral(" OD --- ")) +
                       (DateTo->Checked() ? QStringLiteral("  DO ") + DateTo->Date().toString(Qt::ISODate)
                                          : QStringLiteral("  DO --- "));
    form->Sql = CurrentStatement().Sql;
    form->Args = CurrentStatement().Args;
}

void TFormOplatyVoveLista::DrukujListe(bool pdf)
{
    const TPdfNotice notice; // a PDF is said where it went
    TFormDrukZestawienieOplatVove* form = FormDrukZestawienieOplatVove();
    form->PrinterName = OperatorPrinter(pdf);
    PreparePrintout();
    form->PrintedAt = QDateTime();
    if (pdf)
        form->PrintDirect();
    else
        form->PrintPreview();
}
