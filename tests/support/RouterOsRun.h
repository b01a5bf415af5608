#pragma once
#include <QString>
#include <QStringList>

// What a router would run of a RouterOS file: every command it meets, at the
// file's own level and inside "[ ]", "{ }" and the texts of scripts it would
// run later (source=, on-*=, *-script=, do=, else=, :execute, :parse), each
// as its path: the words before the first "key=" one or a quoted one past the
// first. Lines ending in "\" go on with the next one; lines beginning "#" are
// comments.
QStringList RouterOsCommandsRun(const QString& file);
