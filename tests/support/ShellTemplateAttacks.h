#pragma once
// Shell templates against hostile values: the places a template may put a
// value (a here-document or a double quote opened in the header, "$( )"
// inside either, a here-document's line start, an assignment), values built
// from every shell metacharacter, quotes, line breaks and here-document
// delimiters, and a run of the built script by sh in a folder of its own with
// a PATH of "cat" alone. Shared by the template tests and bench-shell-templates.
#include <QString>
#include <QStringList>
#include <vector>

class QRandomGenerator;

struct TShellTemplatePlace
{
    const char* Name;
    const char* Header;
    const char* Body; // one token: <#NOTATKA>
    const char* Footer;
    // What sh prints for the values, one after another: "%1" is a value.
    const char* Each;
    const char* Before = "";
    const char* After = "";
    // Empty when it builds; else a part of the refusal's text.
    const char* Refused = "";
};

const std::vector<TShellTemplatePlace>& ShellTemplatePlaces();

// A hostile value: fixed ones first (index below their count), then drawn.
QString HostileShellValue(QRandomGenerator& random, int index);
// As a template writes a value: one line, control characters as blanks.
QString ShellValueOneLine(QString value);

// The output sh must print for the values at the place.
QString ExpectedShellOutput(const TShellTemplatePlace& place, const QStringList& values);

struct TShellRun
{
    bool Finished = false;
    QString Output;
    // A file the values' commands would make ("zle") appeared.
    bool CommandRan = false;
};
// Runs the script (lines joined by "\n") in a new folder with PATH = a folder
// holding "cat" alone.
TShellRun RunShellScript(const QStringList& lines);
