#pragma once
// Text variables of templates ("<#USERNAZWA>", "<#SALDO>", ...): their
// expansion from one record of the database and the lists the picker offers
// per kind of template. No widgets: letters, SMS, e-mail, contracts and
// router scripts all call these.
#include <QString>
#include <functional>
#include <vector>

class TDedicatedSession;

// Kind is "Mac" or "Skrypty" (Id = M_INDEX), "User" (U_INDEX) or "Umowa"
// (UM_INDEX), compared case-sensitively. Every known token of Template is
// replaced by its value, once, in one pass over the template; unknown tokens
// stay. An inserted value is never read for tokens. Database errors are
// raised to the caller.
QString ExpandTextVariables(const QString& kind, int id, const QString& templateText);
// The same for a template that is RTF (letters, the payment call): every
// value inserted is escaped for RTF ("\\", "{", "}"), so a subscriber's data
// cannot break the document; the breaks of "<#ENTER>" and of the lists, and
// the RTF list of unpaid documents, go in as RTF.
QString ExpandTextVariablesRtf(const QString& kind, int id, const QString& templateText);
// The same operation under the name the scripts and contracts call.
QString ExpandTemplateVariables(const QString& kind, int id, const QString& templateText);
// The same, each value written by write, which is given the value and the
// template's text before the token (a script writes a value by where it stands).
QString
ExpandTemplateVariables(const QString& kind, int id, const QString& templateText,
                        const std::function<QString(const QString& value, QStringView before)>& write);

struct TTextVariable
{
    QString Token;
    QString Description;
};

// The tokens the picker offers for a kind ("User", "Umowa", "Mac",
// "Skrypty"), with the seven subscriber variables described by the settings
// ZmiennaTxtOpis1..7 as they are now.
std::vector<TTextVariable> TextVariableList(const QString& kind);

// Creates the session's MEMORY table Zmienne when missing, empties it and
// fills it with the list of the kind (every value bound).
void FillTextVariableTable(TDedicatedSession* session, const QString& kind);
