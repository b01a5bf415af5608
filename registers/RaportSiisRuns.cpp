// The runs of the report window beside the SIIS report: the SIDUSIS report,
// and those that come with later work (the PIT report with its coordinate
// buttons, the UKE F-report), which until then say they are not available.
#include "core/DataModule.h"
#include "core/DialogPL.h"
#include "core/Session.h"
#include "registers/RaportSiis.h"
#include "registers/Sidusis.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>

void TFormRaportSIIS::RaportPIT1Click()
{
    ShowNotAvailable(QStringLiteral("Raport PIT"));
}

void TFormRaportSIIS::BududSIDUSIS(const QString& table)
{
    const TSidusisVariant v = SidusisVariant(table);
    // A wholesale operator's list: say what is in it first.
    if (!v.Label.isEmpty()) {
        const int count = SidusisWholesaleCount(v);
        if (count < 1) {
            TMD::MessageDlg(SidusisEmptyText(v), mtWarning, mbOK);
            return;
        }
        if (TMD::MessageDlg(SidusisQuestionText(v, count), mtConfirmation, mbYes | mbNo) != mrYes) return;
    }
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
    ShowNotAvailable(QStringLiteral("Zestawienia Fxx"));
}

void TFormRaportSIIS::SpeedButtonEx13Click()
{
    ShowNotAvailable(QStringLiteral("Przypisz wsp. geo."));
}

void TFormRaportSIIS::SpeedButtonEx14Click()
{
    ShowNotAvailable(QStringLiteral("Usuń wsp. geo."));
}
