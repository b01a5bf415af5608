#pragma once
// One subscriber per account number, whichever of his two account fields
// holds it: the bank import matches a transfer with either. The table
// UserRachunki keeps every account of every subscriber (without its blanks)
// under a unique key; Userdb's triggers keep it, so every path that writes
// an account is held, and a number another subscriber holds is refused
// naming him.
#include <QString>
#include <QStringList>

inline const QString kAccountKeyTable = QStringLiteral("UserRachunki");

// The triggers' statements; a restore takes a trigger only when it is one of them.
QStringList AccountKeyTriggerStatements();

// Made by the schema upgrade, each run bringing the table in line with
// Userdb. While two subscribers share a number (an older version let it in)
// the key waits: they are named in the log, and the editor refuses new ones.
void UniqueAccountsOverBothFields();
