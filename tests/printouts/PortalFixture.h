#pragma once
// Customer-portal tests: the printout fixture (a company, the export folder in
// build/test-output/printouts/<test>) with portal subscribers, their
// documents, payments and devices, and readers of the files a run leaves.
#include "core/Session.h"
#include "printouts/PortalPliki.h"
#include "tests/printouts/DrukFvFixture.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

class PortalTest : public DrukFvTest
{
protected:
    void SetUp() override;

    // A subscriber active since 2020 with a portal login and password; returns U_INDEX.
    int AddPortalUser(int customer, const QString& surname, const QString& name,
                      const QString& login = QStringLiteral("jan"),
                      const QString& password = QStringLiteral("abc"));
    // A document of kind 'F' (invoice), 'P' (payment demand) or 'K' (correction) with its
    // gross and open amounts, what is not open paid at issue; returns its index.
    int AddDocument(char kind, int user, const QString& number, const char* gross, const char* open,
                    const QDate& issue, const QDate& due);
    // A payment that has paid no document yet: all of it open.
    int AddPayment(int user, const QString& number, const char* amount, const QDate& paid);

    // The files writer over the shared session on the export folder's "vove/" at Now.
    TPortalFiles Files();
    // Every file of every portal subscriber, as a run writes them.
    void WriteAll(TPortalFiles& files);

    QString Work() const { return ExportFolder + QStringLiteral("vove/"); }
    static QByteArray Bytes(const QString& path);
    // Lines of a code page 1250 file with CR LF ends (the last, empty one dropped).
    static QStringList Lines(const QString& path);

    QDateTime Now{QDate(2025, 6, 15), QTime(10, 0, 0)};
    QStringList Logged;
};
