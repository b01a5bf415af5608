#pragma once
// The main program's side of the company lookup: it starts Ferlo with the
// access code and the tax number's digits and reads the company back from
// the hand-over file "param.tmp" in the program folder. No widgets.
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

// Ferlo's whole run, start-up and exit included: it ends by then on its own,
// and the main program waits for its answer that long.
constexpr int kFerloRunMs = 5000;

// ProgramFolder() + "Ferlo" and + "param.tmp".
QString FerloProgramPath();
QString HandOverFilePath();
// The one argument: "4729" followed by the digits of the field's text.
QStringList FerloArguments(const QString& nipText);

// The file's eight lines, decoded; nothing while it is missing or shorter
// (Ferlo may still be writing it).
std::optional<TCompanyRecord> ReadHandOverFile(const QString& path);

enum class TCompanyLookup
{
    NoAnswer, // no program, or no whole file while Ferlo ran (at most kFerloRunMs)
    NotFound, // the file came with an empty name
    Found
};

// Deletes a stale hand-over file, starts Ferlo, then looks for the file after
// each wait(100) (the window stays alive meanwhile) until it is whole or
// Ferlo has ended or run out of its time. A stale file that cannot be deleted ends the lookup unanswered,
// so it is never taken as the answer.
TCompanyLookup LookupCompanyByNip(const QString& nipText, TCompanyRecord* company,
                                  const std::function<void(int ms)>& wait);
