#pragma once
// Windows of other subsystems that the contract and order lists call: the
// e-mail composer's bulk mode, SMS sending and its window, the order
// printouts. InstallProgramHooks sets them; an unset one reports the program's
// fault (ShowProgramPartMissing).
#include "core/DedicatedSession.h"

#include <QString>
#include <functional>

class TFormPunktyAdresowe;

// The bulk mode of the e-mail composer: the recipients are the rows of ListSql
// (U_INDEX, U_EMAIL), counted by CountSql, both bound with Args.
struct TBulkMailRequest
{
    QString CountSql;
    QString ListSql;
    TArgs Args;
    QString Description;
};

// The SMS window: recipient kind "S" (technician), subscriber, phone and the text to append.
struct TSmsWindowRequest
{
    QString RecipientKind;
    int UserIndex = 0;
    QString Phone1;
    QString Text;
};

struct TRegistersHooks
{
    std::function<void(const TBulkMailRequest&)> openBulkMailComposer;
    // Sends one SMS (its own failures are its own business).
    std::function<void(const QString& phone, const QString& text, int userIndex)> sendSms;
    std::function<void(const TSmsWindowRequest&)> openSmsWindow;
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
void OpenBulkMailComposerOrSay(const TBulkMailRequest& request);
void SendSmsOrSay(const QString& phone, const QString& text, int userIndex);
void OpenSmsWindowOrSay(const TSmsWindowRequest& request);
// False when its hook is missing (nothing printed).
bool PrintZlecenieCardOrSay(int zsIndex, const QString& printerName, bool direct);
void PrintZleceniaSummaryOrSay(const QString& sql, const TArgs& args, const QString& printerName,
                               const QString& caption);
