#pragma once
// The main program's side of the company lookup: it starts Ferlo with the
// access code and the tax number's digits and the path of the hand-over file
// "param.tmp" in the private folder, and reads the company back from there.
// The terms both sides share are in core/FerloHandOverTerms.h. No widgets.
#include "core/FerloHandOverTerms.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

struct TCompanyRecord
{
    QString Name; // "amp;amp;" taken out
    QString Town;
    QString PostalCode;
    QString Street;
    QString House;
    QString Flat;
    QString Nip;
    QString Regon;
};

// ProgramFolder() + "Ferlo" (installed, only run); the private folder
// (PrivateFolder, before the main window made it UserPrivateFolder()) +
// "param.tmp".
QString FerloProgramPath();
QString HandOverFilePath();
// The access code followed by the digits of the field's text, then the
// hand-over file's path.
QStringList FerloArguments(const QString& nipText);

// The file's eight lines, decoded; nothing while it is missing or shorter
// (Ferlo may still be writing it), and nothing from a file that is not a
// regular file of this user.
std::optional<TCompanyRecord> ReadHandOverFile(const QString& path);

enum class TCompanyLookup
{
    NoAnswer, // no program, or no whole file while Ferlo ran (at most kFerloRunMs)
    NotFound, // the file came with an empty name
    Found,
    HandOverFailed, // the answer could not be handed over: the problem says why
    NotStarted,     // Ferlo is missing or could not be run: the problem says why
};

// Deletes a stale hand-over file, starts Ferlo, then looks for the file after
// each wait(100) (the window stays alive meanwhile) until it is whole or
// Ferlo has ended or run out of its time. A private folder that cannot be
// written to, a stale file that cannot be deleted (never taken as the answer)
// and Ferlo's own report that it could not write the file end the lookup as
// HandOverFailed, with the reason in *problem; a Ferlo that is missing or
// cannot be run ends it as NotStarted, with the reason in *problem.
TCompanyLookup LookupCompanyByNip(const QString& nipText, TCompanyRecord* company,
                                  const std::function<void(int ms)>& wait, QString* problem = nullptr);
