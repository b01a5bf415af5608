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

// Every stored account in the one form the account reader gives ("61 1090
// ..."), so the keys compare one text: "PL61109010140000071219812874" and
// "61 1090 1014 0000 0712 1981 2874" are one account. Run by the schema
// upgrade before the keys, and again at every upgrade: a row already in its
// form is not touched. A text the reader refuses stays as stored, and so
// does an account that several subscribers hold in different written forms
// (the key would refuse one of them): both are named in the log for the office.
void NormaliseStoredAccounts();
