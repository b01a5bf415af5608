#pragma once
// TERYT matching and coverage-point tests: an upgraded database with a small
// register of two voivodeships (Kutno in łódzkie with its streets and address
// points, a village without streets, Warszawa with a district), the desk
// signed in, message boxes answered by m_answer, and the data module saying
// the register is there.
#include "core/DataModule.h"
#include "tests/support/ContractFixture.h"

#include <QListWidget>
#include <QStringList>
#include <memory>

// The texts of a list's items, top to bottom.
inline QStringList ListItems(const QListWidget* l)
{
    QStringList out;
    for (int i = 0; i < l->count(); ++i)
        out << l->item(i)->text();
    return out;
}

class TerytRegisterTest : public ContractDbTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A subscriber at a main address, or at a service location (then the main
    // address is elsewhere); returns U_INDEX.
    int AddAddress(const QString& locality, const QString& street,
                   const QString& number = QStringLiteral("1"));
    int AddServiceLocation(const QString& locality, const QString& street,
                           const QString& mainLocality = QStringLiteral("Łódź"),
                           const QString& mainStreet = QStringLiteral("Piotrkowska"), int flag = 1);
    int AddNode(const QString& locality, const QString& street, const QString& type = QStringLiteral("WW"));
    // One subscriber column.
    QString UserText(int user, const char* column);
    QString NodeText(int node, const char* column);

    // The locality line of Kutno as the register gives it.
    static QString KutnoLine();

    std::unique_ptr<TData> m_data;
};
