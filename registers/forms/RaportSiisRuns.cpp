// The runs of the report window beside the SIIS report: the SIDUSIS report,
// the UKE F-report, and the PIT report with its coordinate buttons.
#include "core/DataModule.h"
#include "core/DedicatedSession.h"
#include "core/MessageBox.h"
#include "core/Session.h"
#include "core/forms/DateTimePicker.h"
#include "registers/PitWspolrzedne.h"
#include "registers/RaportFxx.h"
#include "registers/RaportPit.h"
#include "registers/Sidusis.h"
#include "registers/forms/RaportSiis.h"

#include <QCheckBox>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>

void TFormRaportSIIS::RaportPIT1Click()
{
    // A refused day in a date field stops the run: never the last day it read.
    if (!ConfirmDateFields(this)) return;
    // The boxes map to fields by variable, not by their position on screen: CheckBox24 feeds LK
    // and CheckBox23 feeds LB.
    TPitRunRequest r;
    r.Context.ReportDate = DateTimePicker2->Date();
    r.Context.Folder = ExportFolder;
    r.Context.Aggregate = CheckBox17->isChecked();
    r.Context.OnlyPePo = CheckBox20->isChecked();
    // PIT progress lines go to Memo3, the same memo that runReport clears.
    r.Context.Progress = [this](const QString& text) { AddProgressLine(text); };
    r.PrefixText = Edit2->text();
    r.PO = CheckBox18->isChecked();
    r.WW = CheckBox19->isChecked();
    r.PE = CheckBox21->isChecked();
    r.LK = CheckBox24->isChecked();
    r.LB = CheckBox23->isChecked();
    r.UA = CheckBox26->isChecked();
    r.EmptyGsm = CheckBox22->isChecked();
    r.UAWP = CheckBox25->isChecked();
    // RunPitReport's return value is stored from inside the run; runReport reads it through the
    // pointer only after the run has finished, so the notes reach the final message.
    QStringList notes;
    runReport(
        Memo3, QStringLiteral("Błąd podczas generowania Raportu PIT"),
        [&r, &notes] { notes = RunPitReport(r); }, QStringLiteral("Pliki wygenerowane w ") + ExportFolder,
        &notes);
}

void TFormRaportSIIS::BududSIDUSIS(const QString& table)
{
    // A variant with a non-empty Label is a wholesale operator's list, which gets a count and a
    // question before anything else.
    const TSidusisVariant v = SidusisVariant(table);
    // A wholesale operator's list: say what is in it first.
    if (!v.Label.isEmpty()) {
        const int count = SidusisWholesaleCount(v);
        // A count below 1, zero for example, stops with a warning and never reaches the TERYT
        // check.
        if (count < 1) {
            TMD::MessageDlg(SidusisEmptyText(v), mtWarning, mbOK);
            return;
        }
        if (TMD::MessageDlg(SidusisQuestionText(v, count), mtConfirmation, mbYes | mbNo) != mrYes) return;
    }
    // These steps repeat runReport's by hand, because this run has its own question, its own
    // "Start" text and no notes.
    if (!Data || !Data->TerytAvailable) {
        TMD::MessageDlg(QStringLiteral("Brak dostępu do bazy TERYT lub baza niezaimportowana"), mtError,
                        mbOK);
        return;
    }
    PageControl1->setCurrentWidget(TabSheet5);
    Memo3->clear();
    AddProgressLine(QStringLiteral("Start: ") + v.Table + QStringLiteral(" "));
    SpeedButtonEx7->setEnabled(false);
    const auto enable = qScopeGuard([this] { SpeedButtonEx7->setEnabled(true); });
    TSidusisRequest r;
    r.Table = v.Table;
    // Fast comes from CheckBox16, which sits on the SIIS options page, not on the PIT page.
    r.Fast = CheckBox16->isChecked();
    r.Folder = ExportFolder;
    r.Progress = [this](const QString& text) { AddProgressLine(text); };
    try {
        RunSidusisReport(r);
    } catch (const std::exception& e) {
        AddProgressLine(QStringLiteral("Błąd podczas generowania Raportu SIDUSIS"));
        AddProgressLine(QString::fromUtf8(e.what()));
        TMD::MessageDlg(QStringLiteral("Błąd podczas generowania Raportu SIDUSIS"), mtError, mbOK);
        return;
    }
    TMD::MessageDlg(QStringLiteral("Plik z raportem wygenerowany w ") + ExportFolder, mtInformation, mbOK);
}

void TFormRaportSIIS::ZestawieniaFxx1Click()
{
    // A refused day in a date field stops the run: never the last day it read.
    if (!ConfirmDateFields(this)) return;
    // This run uses its own page and Memo2, and it writes no AddProgressLine entries.
    PageControl1->setCurrentWidget(TabSheet3);
    Memo2->clear();
    SpeedButtonEx7->setEnabled(false);
    const auto enable = qScopeGuard([this] { SpeedButtonEx7->setEnabled(true); });
    TFxxRequest r;
    // Both date fields are read: the PIT date as the reference and the SIIS date separately.
    r.ReferenceDate = DateTimePicker2->Date();
    r.SiisDate = DateTimePicker1->Date();
    r.Short = CheckBox15->isChecked();
    r.Folder = ExportFolder;
    QStringList lines;
    QString path;
    try {
        // The returned path is the one named in the success message; the collected lines are shown
        // only when the run succeeds.
        path = RunRaportFxx(r, &lines);
    } catch (const std::exception& e) {
        // Nothing is saved: a half report must not pass for a finished one.
        Memo2->setPlainText(QStringLiteral("Błąd podczas generowania Raportu Fxx\n") +
                            QString::fromUtf8(e.what()));
        TMD::MessageDlg(QStringLiteral("Błąd podczas generowania Raportu Fxx"), mtError, mbOK);
        return;
    }
    Memo2->setPlainText(lines.join(QLatin1Char('\n')));
    TMD::MessageDlg(QStringLiteral("Plik z raportem zapisany w ") + path, mtInformation, mbOK);
}

void TFormRaportSIIS::SpeedButtonEx13Click()
{
    // The returned count is shown to the operator whatever its value, including 0.
    const int assigned = AssignPitCoordinates(GlobalSession());
    TMD::MessageDlg(
        QStringLiteral("Przypisano do klientów %1 nowych współrzędnych geograficznych").arg(assigned),
        mtInformation, mbOK);
}

void TFormRaportSIIS::SpeedButtonEx14Click()
{
    // Only an explicit No cancels; the call clears coordinates for all clients.
    if (TMD::MessageDlg(QStringLiteral("Czy chcesz usunąć wszystkie współrzędne geograficzne klientów?"),
                        mtConfirmation, mbYes | mbNo) == mrNo)
        return;
    ClearPitCoordinates(GlobalSession());
}
