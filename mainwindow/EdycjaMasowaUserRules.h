#pragma once
// The bulk edit of the subscribers shown in the main grid without its
// widgets: the options ticked, the one UPDATE they make (every value bound,
// the SET parts in the order the database evaluates them), the optional
// template line for each subscriber, and the run in one transaction.
#include "core/Amount4.h"
#include "core/DedicatedSession.h"

#include <QString>
#include <array>

// One of the four bandwidth options: the new text, and with "Jeśli jest" the old one.
struct TBulkBandwidth
{
    bool on = false;
    QString newText;
    bool onlyIf = true; // "Jeśli jest"
    QString oldText;
};

struct TBulkEditOptions
{
    // Download day, upload day, download night, upload night.
    std::array<TBulkBandwidth, 4> bandwidth;
    bool mailing = false;
    bool mailingOnlyWithEmail = true; // "Tylko jeśli jest email"
    bool invoiceDocument = false;
    int invoiceDocumentKind = 0; // "brak", "faktura", "PZ"
    bool clearIndividualTerm = false;
    bool portalAccess = false;
    bool portalOnlyMissing = true; // "Jeśli brak"
    bool printKind = false;
    int printKindIndex = -1; // none chosen
    bool group = false;
    bool groupRemove = false; // the group's "! "
    QString groupName;
    bool tv = false;
    bool tvClear = false;
    bool phone = false;
    bool phoneClear = false;
    bool templateItem = false;
    QString serviceName;
};

// The option captions of the bandwidth rows, in the order of TBulkEditOptions::bandwidth.
extern const std::array<const char*, 4> BulkBandwidthCaptions;

// Why the options can't run ("" when they can): a bandwidth text that gives
// no number, a print kind not chosen.
QString BulkEditRefusal(const TBulkEditOptions& o);

// Why a value the options would write does not fit its column ("" when all
// fit): a bandwidth text longer than its text column.
QString BulkEditMisfit(TDedicatedSession* s, const TBulkEditOptions& o);

struct TBulkStatement
{
    QString sql;
    TArgs args;
};
// The UPDATE over the subscribers of Where (" WHERE U_INDEX in (...) "), stamped
// with the operator; groupIndex is the chosen group's GR_INDEX (0: none found).
// The options must have passed BulkEditRefusal.
TBulkStatement BulkEditUpdate(const TBulkEditOptions& o, int operatorId, int groupIndex,
                              const QString& where);

// The template line each subscriber gets: the service's values, and net
// amounts and factor from its rate text as the card's template keeps them.
struct TBulkTemplateLine
{
    QString name, unit, rateText;
    Amount4 discount, grossPrice, factor, grossValue, netPrice, netValue, vatAmount, discountAmount;
};
TBulkTemplateLine BulkTemplateLine(const QString& name, const QString& unit, const QString& rateText,
                                   Amount4 discount, Amount4 grossPrice);
TBulkStatement BulkTemplateInsert(const TBulkTemplateLine& line, int operatorId, const QString& where);

// Runs the UPDATE and the template INSERT on the session in one transaction:
// either both or neither. Errors reach the caller; a value that does not fit
// its column (BulkEditMisfit) is refused with EDatabaseError before anything
// runs. (The template line's texts come from the dictionary of services,
// whose columns are no wider than the template's.)
// The portal login a subscriber's number gives, as SQL over Userdb's row
// ("vove" and at least five digits; PortalLoginOf in the editor's rules).
inline const char* const kNumberLogin =
    "concat('vove', if(length(U_NRKLIENTA)>=5, U_NRKLIENTA, lpad(U_NRKLIENTA, 5, '0')))";
// Why "Dostęp do portalu" can't run ("" when it can): the login a subscriber
// would get is another's (one renumbered from that number), or two
// subscribers of one number would get one login; they are named.
QString BulkLoginClash(TDedicatedSession* s, const TBulkEditOptions& o, const QString& where);
void RunBulkEdit(TDedicatedSession* s, const TBulkEditOptions& o, int operatorId, const QString& where);
