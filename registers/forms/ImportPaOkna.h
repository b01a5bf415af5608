#pragma once
// The coverage window's imports as the operator runs them: the file chosen
// through the program's open dialog, the questions, and the points added
// through the window's ChangePointsEx. InstallProgramHooks sets them as the
// window's import hooks (RegistersHooks).
#include <QString>

class TFormPunktyAdresowe;

// "Importuj z pliku gml".
void ImportPaGml(TFormPunktyAdresowe& w);
// "Importuj z tabeli klientów": the subscribers of the main grid.
void ImportPaFromUsers(TFormPunktyAdresowe& w);
// An item of "Importuj punkty BSA" ("Tauron-BSA", "Fiberhost-BSA POPC3", "Nexera-BSA", ...).
void ImportPaBsa(TFormPunktyAdresowe& w, const QString& item);
// "Importuj z raportu SIIS": the window TFormImportPaZSiis.
void ImportPaFromSiis(TFormPunktyAdresowe& w);
