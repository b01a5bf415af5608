#pragma once
// Letters to subscribers: one letter template of kind 'P' merged for every
// addressee into the connection's table Temp (one row per letter), which the
// letter printouts read. Widget-free; the letters window drives it.
#include <QString>
#include <QStringList>
#include <functional>

class TDedicatedSession;

// Letter templates ('P') by name.
QStringList LetterTemplateNames();

// Drops and makes the connection's Temp afresh, empty.
void RecreateLetterTemp(TDedicatedSession* session);
// "DROP TEMPORARY TABLE IF EXISTS Temp"; never raises (the run's end).
void DropLetterTemp(TDedicatedSession* session);

// One Temp row per subscriber of "select ... from vUserdb" + UserWhere +
// OrderBy, in one transaction: the template's body with his variables (an RTF
// template gets every value escaped for RTF), the template's subject and
// "Pismo_" + U_NRKLIENTA. An unknown template gives empty letters.
// Progress gets (rows done, count of "select count(*) from Userdb" + UserWhere).
// Returns the letters written.
int BuildLetters(TDedicatedSession* session, const QString& templateName, const QString& userWhere,
                 const QString& orderBy, const std::function<void(int done, int total)>& progress = {});

// Deletes Folder's "Pismo_*.pdf" files; returns how many went.
int DeleteOldLetterPdfs(const QString& folder);
