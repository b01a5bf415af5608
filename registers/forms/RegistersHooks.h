#pragma once
// Windows of other subsystems that the contract and order lists call: SMS
// sending, the order printouts (the SMS window and the e-mail composer open
// through core/Korespondencja.h). InstallProgramHooks sets them; an unset one
// reports the program's fault (ShowProgramPartMissing).
#include "core/DedicatedSession.h"

#include <QString>
#include <functional>

class TFormPunktyAdresowe;

struct TRegistersHooks
{
    // Sends one SMS (its own failures are its own business).
    std::function<void(const QString& phone, const QString& text, int userIndex)> sendSms;
    // The order printout on the subscriber card's report: preview on the printer,
    // or straight to it (the PDF printer writes ExportFolder + title + ".pdf").
    std::function<void(int zsIndex, const QString& printerName, bool direct)> printZlecenieCard;
    // The orders summary of the list's current statement.
    std::function<void(const QString& sql, const TArgs& args, const QString& printerName,
                       const QString& caption)>
        printZleceniaSummary;
    // The coverage window's imports: each works on the window, whose
    // ChangePointsEx adds the points it finds. importPaBsa gets the menu item
    // ("Tauron-BSA", "Tauron-KPO (uzupełnianie)", "Nexera-BSA", ...).
    std::function<void(TFormPunktyAdresowe&)> importPaGml;
    std::function<void(TFormPunktyAdresowe&)> importPaFromUsers;
    std::function<void(TFormPunktyAdresowe&)> importPaFromSiis;
    std::function<void(TFormPunktyAdresowe&, const QString& item)> importPaBsa;
    // The regulator report's total of users in the main window's subscriber
    // panel; unset, the total is only in the report.
    std::function<void(const QString& total)> showUsersTotal;
};
TRegistersHooks& RegistersHooks();

// Each calls its hook or reports the missing part.
void SendSmsOrSay(const QString& phone, const QString& text, int userIndex);
// False when its hook is missing (nothing printed).
bool PrintZlecenieCardOrSay(int zsIndex, const QString& printerName, bool direct);
void PrintZleceniaSummaryOrSay(const QString& sql, const TArgs& args, const QString& printerName,
                               const QString& caption);
