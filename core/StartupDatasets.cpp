#include "core/StartupDatasets.h"

#include <iterator>

namespace {

const char* const kStartTimerDatasets[] = {"QMac",
                                           "QZlecenia",
                                           "QUmowy",
                                           "QIntruxRouter",
                                           "QMTRouter",
                                           "QFormyPlatnosci",
                                           "QTypLacza",
                                           "QTypUrzadzenia",
                                           "QRodzajUrzadzenia",
                                           "QAutoryzacja",
                                           "QProfil",
                                           "QInterface",
                                           "QTaryfy",
                                           "QWan",
                                           "QGrupy",
                                           "QGrupyInf",
                                           "QUslugi",
                                           "QListaSieci",
                                           "QSzablony",
                                           "QUserFvPozycje",
                                           "QFv",
                                           "QFvPozycje",
                                           "QFvk",
                                           "QFvkPozycje",
                                           "QPz",
                                           "QPzPozycje",
                                           "QOplaty",
                                           "QInfraNotatki",
                                           "QWezly",
                                           "QGrupyInterfejsow",
                                           "QGrupyInterfejsowLookup",
                                           "QPm",
                                           "QSkrypty"};

} // namespace

std::span<const char* const> StartTimerDatasetNames()
{
    return {std::begin(kStartTimerDatasets), std::end(kStartTimerDatasets)};
}
