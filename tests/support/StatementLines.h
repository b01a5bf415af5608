#pragma once
// Bank statement lines as a bank writes them, for the tests that read them
// through the import (the bank import's tests and the money walk).
#include <QByteArray>
#include <QString>

// A RAW statement line: date|account|grosz|payer|title, CR LF ended, code page 1250.
QByteArray RawLine(const QString& date, const QString& account, const QString& grosz, const QString& payer,
                   const QString& title);
// The grouped sub-account of a customer in bank 10501025, client id 0000, prefix 0000.
QString SubAccount(int customer);
