/*
 * Prepares customer-portal tests: each test starts with an empty work folder, and helpers insert
 * subscribers with portal logins, documents of three kinds and open payments straight into the
 * database. Files binds a portal file writer to the shared session, the portal settings, the work
 * folder and a fixed clock. WriteAll drives that writer through every file a full run produces.
 * Bytes and Lines read the results back.
 */
#include "tests/printouts/PortalFixture.h"

#include "core/DbIni.h"
#include "core/Funkcje.h"
#include "core/Query.h"
#include "core/Session.h"
#include "tests/support/LedgerPlant.h"
#include "tests/support/RowInsert.h"

#include <QDir>
#include <QFile>

// The base setup must succeed first, since Work is built from its export folder. The work folder
// is wiped and recreated so files left by an earlier run cannot slip into the folder checks.
void PortalTest::SetUp()
{
    DrukFvTest::SetUp();
    if (HasFatalFailure()) return;
    QDir(Work()).removeRecursively();
    QDir().mkpath(Work());
}

// The deactivation date '0000-00-00' means never deactivated. An empty login or password is stored
// as given, which keeps that subscriber out of the portal.
int PortalTest::AddPortalUser(int customer, const QString& surname, const QString& name, const QString& login,
                              const QString& password)
{
    const int u = AddSubscriber(surname, name, customer);
    S()->ExecQuery(QStringLiteral("update Userdb set U_LOGIN=:p1, U_HASLO=:p2, U_DATAAKTYWACJI='2020-01-01', "
                                  "U_DATADEAKTYWACJI='0000-00-00' where U_INDEX=:p3"),
                   {login, password, u});
    return u;
}

int PortalTest::AddDocument(char kind, int user, const QString& number, const char* gross, const char* open,
                            const QDate& issue, const QDate& due)
{
    // 'F' maps to Fv/FV_, 'P' to Pz/PZ_, and any other character to Fvk/FVK_. For example, 'P'
    // inserts into Pz with PZ_INDEXUSER and PZ_NUMERTXT.
    const char* table = kind == 'F' ? "Fv" : kind == 'P' ? "Pz" : "Fvk";
    const QString p = kind == 'F'   ? QStringLiteral("FV_")
                      : kind == 'P' ? QStringLiteral("PZ_")
                                    : QStringLiteral("FVK_");
    // InsertId is the new document's index. PODMIOT is always 1.
    const int index =
        int(S()->ExecQuery(
                   QStringLiteral("insert into %1 (%2INDEXUSER, %2NUMERTXT, %2SUMABRUTTO, %2DATAWYSTAWIENIA, "
                                  "%2DATAPLATNOSCI, %2PODMIOT) values (:p1, :p2, :p3, :p4, :p5, 1)")
                       .arg(QLatin1String(table), p),
                   {user, number, M(gross), issue.toString(Qt::ISODate), due.toString(Qt::ISODate)})
                .InsertId);
    // The open amount is planted separately after the insert, since the insert sets only the
    // gross.
    PlantDocumentOpen(S(), kind, index, M(open));
    return index;
}

int PortalTest::AddPayment(int user, const QString& number, const char* amount, const QDate& paid)
{
    // The payment form is always "przelew".
    return InsertRow(S(), "Oplaty",
                     {{"O_INDEXUSER", user},
                      {"O_NUMERTXT", number},
                      {"O_KWOTA", M(amount)},
                      {"O_KWOTADOROZLICZENIA", M(amount)},
                      {"O_DATAWPLATY", paid.toString(Qt::ISODate)},
                      {"O_FORMAPLATNOSCI", QStringLiteral("przelew")}});
}

// Settings are read at this call, so globals must be set before Files is called. PDFs are looked
// up in ExportFolder, and every log line is appended to Logged.
TPortalFiles PortalTest::Files()
{
    return TPortalFiles(
        *S(), ReadPortalSettings(), Work(), ExportFolder, [this](const QString& line) { Logged << line; },
        Now);
}

// Steps through the writer in a full run's order: office-wide files first, then every subscriber
// row from the cursor, then the subscriber list and the admin file.
void PortalTest::WriteAll(TPortalFiles& files)
{
    files.WriteNetworkFiles();
    files.LoadSubscriberRows();
    auto u = files.OpenSubscribers();
    for (u->First(); !u->Eof(); u->Next()) {
        files.AddSubscriber(*u);
        files.WritePayments(*u);
        files.WriteInvoices(*u);
        files.WriteCorrections(*u);
        files.WriteDevices(*u);
        files.WriteInfo(*u);
    }
    files.WriteSubscriberList();
    files.WriteAdmin();
}

// A file that cannot be opened reads as empty bytes.
QByteArray PortalTest::Bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Example: "a\r\nb\r\n" gives ["a","b"]. A missing or empty file gives [""] after the split, and
// dropping that piece leaves an empty list.
QStringList PortalTest::Lines(const QString& path)
{
    QStringList lines = Cp1250ToString(Bytes(path)).split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}
