#pragma once
// Shell templates against hostile values: the places a template may put a
// value (a here-document or a double quote opened in the header, "$( )"
// inside either, a here-document's line start, an assignment, and a second
// shell reading it again: sh -c, bash -c, eval, trap, a pipe or a
// here-document into sh, ssh), values built from every ASCII sign, control
// characters, line breaks, here-document delimiters and other scripts'
// letters, and a run of the built script by each shell installed (sh, dash,
// bash, busybox sh) in a folder of its own whose PATH holds "cat", "env",
// "timeout", "find", "tee", "grep", stand-ins of sh, bash and ssh (its ProxyCommand too)
// that start the same shell, and "zle", which like every hostile command
// makes the file "zle". Shared by the template tests and bench-shell-templates.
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
    // A blank in a value is taken here (a comment: no shell reads the value).
    bool Blank = false;
    // Each is what sh prints; false where a value may change it (echo's options).
    bool Compare = true;
    // The value is a word of a command line outside any quote: a leading "-" is refused.
    bool NoDash = false;
    // A reader may take the value for a program here: only a number is taken
    // (a digit first, then digits and . : ,), e.g. an address or a speed.
    bool Numeric = false;
};

const std::vector<TShellTemplatePlace>& ShellTemplatePlaces();

// A hostile value: fixed ones first (index below their count), then drawn.
QString HostileShellValue(QRandomGenerator& random, int index);
// As a template writes a value: one line, control characters as blanks.
QString ShellValueOneLine(QString value);
// Whether a shell file may hold the value: every character (control ones as
// blanks) a letter, a digit or one of . , - _ / : @ + ; a blank only where blank.
// A leading "-" is refused where NoDash: the value begins a word a shell reads.
bool ShellSafeValue(const QString& value, bool blank, bool noDash = false);
// The same at the place: its blank, whether a leading "-" would be an option
// there, and whether only a number is taken.
bool ShellSafeValue(const QString& value, const TShellTemplatePlace& place);

// The output sh must print for the values at the place.
QString ExpectedShellOutput(const TShellTemplatePlace& place, const QStringList& values);

struct TShellRun
{
    bool Finished = false;
    QString Output;
    // A file the values' commands would make ("zle") appeared.
    bool CommandRan = false;
};
// A shell to run the scripts: its program and the arguments before the script's name.
struct TShell
{
    QString Name;
    QString Program;
    QStringList Args;
};
// sh, dash, bash and busybox sh, those installed.
const std::vector<TShell>& InstalledShells();
// Runs the script (lines joined by "\n") by the shell (sh when none) in a new
// folder with PATH = the folder of stand-ins.
TShellRun RunShellScript(const QStringList& lines, const TShell* shell = nullptr);
