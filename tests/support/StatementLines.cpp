#include "tests/support/StatementLines.h"

#include "core/Funkcje.h"
#include "core/RachunkiBankowe.h"

#include <QStringList>

QByteArray RawLine(const QString& date, const QString& account, const QString& grosz, const QString& payer,
                   const QString& title)
{
    return StringToCp1250(QStringList{date, account, grosz, payer, title}.join(QLatin1Char('|')) +
                          QStringLiteral("\r\n"));
}

QString SubAccount(int customer)
{
    return CompleteNrb(QStringLiteral("105010250000") +
                       QStringLiteral("%1").arg(customer, 12, 10, QLatin1Char('0')));
}
