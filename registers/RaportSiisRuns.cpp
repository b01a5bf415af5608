// The runs of the report window that come with later work: the PIT report
// with its coordinate buttons, the SIDUSIS report and the UKE F-report.
// Until then each says it is not available.
#include "core/DialogPL.h"
#include "registers/RaportSiis.h"

void TFormRaportSIIS::RaportPIT1Click()
{
    ShowNotAvailable(QStringLiteral("Raport PIT"));
}

void TFormRaportSIIS::BududSIDUSIS(const QString& table)
{
    ShowNotAvailable(table == QLatin1String("PaDodane") ? QStringLiteral("Raport SIDUSUS")
                                                        : QStringLiteral("Rapost SIDUSIS - ") + table);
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
