/*
 * A fixture for contract tests. SetUp loads the upgraded schema, prepares a desk in a temporary
 * folder, answers message boxes with m_answer and opens an administrator session. TearDown waits
 * for background balance jobs, checks that no transaction is left open and undoes the desk. The
 * helpers insert subscribers, entities, templates and contracts. Messages returns the recorded
 * message texts, and InModal drives a modal window from inside its own event loop.
 */
#include "tests/support/ContractFixture.h"

#include "billing/SaldoBazy.h"
#include "core/DbIni.h"
#include "core/MessageBox.h"
#include "core/Podmioty.h"
#include "tests/support/DeskSession.h"
#include "tests/support/RtfSupport.h"

#include <QDialog>
#include <QTimer>

void ContractDbTest::SetUp()
{
    DbTest::SetUp();
    // Stops here if the base setup failed, so the schema is never loaded into a database that is
    // not ready.
    if (HasFatalFailure()) return;
    LoadUpgradedSchema();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(m_dir.isValid());
    PrepareDesk(m_dir.path());
    // Must come after PrepareDesk: it replaces the hook PrepareDesk installs, which answers mrOk,
    // with one that returns whatever m_answer holds when each box is shown.
    TMD::SetTestHook([this](const TMD::Shown&) { return m_answer; });
    m_session.emplace(AdminSignedIn(), DeskFolders(m_dir.path()));
    // Reset for each test so that a value set by one test does not carry into the next.
    CurrentPodmiotId = 0;
}

void ContractDbTest::TearDown()
{
    // A false result, meaning the jobs did not finish within 20 s, fails the test but the teardown
    // still goes on.
    EXPECT_TRUE(TSaldoBazy::WaitAll(20000));
    // S() is checked first because it can be null by teardown.
    EXPECT_FALSE(S() && S()->InTransaction()) << "a transaction was left open";
    LeaveDesk();
    m_session.reset();
    DbTest::TearDown();
}

int ContractDbTest::AddSubscriber(const QString& surname, const QString& name, int customerNumber,
                                  int podmiot, const QString& email)
{
    // Each subscriber gets the same full address, PESEL and ID card number, so only the names,
    // numbers, entity and email differ between rows.
    return InsertRow(S(), "Userdb",
                     {{"U_NAZWISKO", surname},
                      {"U_IMIE", name},
                      {"U_NRKLIENTA", customerNumber},
                      {"U_PODMIOT", podmiot},
                      {"U_EMAIL", email},
                      {"U_ADR_ULICA", "Piotrkowska"},
                      {"U_ADR_NRDOMU", "12"},
                      {"U_ADR_KOD", "90-001"},
                      {"U_ADR_MIEJSCOWOSC", "Łódź"},
                      {"U_ADR_POCZTA", "Łódź"},
                      {"U_PESEL", "80010112345"},
                      {"U_NRDOWODU", "ABC123456"}});
}

void ContractDbTest::AddPodmiot(int index, const QString& shortName)
{
    S()->ExecQuery(
        QStringLiteral("insert into Podmioty (P_INDEX, P_SKROT, P_CZYAKTYWNY) values (:p1, :p2, 1)"),
        {index, shortName});
}

int ContractDbTest::AddTemplate(const QString& name)
{
    // The RTF template is read as bytes and turned into the content text as Latin-1.
    return InsertRow(S(), "Szablony",
                     {{"SZ_RODZAJ", "U"},
                      {"SZ_NAZWA", name},
                      {"SZ_TEMAT", "Umowa o świadczenie usług"},
                      {"SZ_TRESC", QString::fromLatin1(ReadRtfData(QStringLiteral("umowa_szablon.rtf")))},
                      {"SZ_TRESC2", ""}});
}

int ContractDbTest::AddDocument(int user, int number, const QString& numberText, const QDate& concluded,
                                int kind, int templ, int podmiot)
{
    // The start date is set equal to the conclusion date, and both are stored as ISO dates.
    return InsertRow(S(), "Umowy",
                     {{"UM_INDEXUSER", user},
                      {"UM_NUMER", number},
                      {"UM_NUMERTXT", numberText},
                      {"UM_DATAZAWARCIA", concluded.toString(Qt::ISODate)},
                      {"UM_DATASTART", concluded.toString(Qt::ISODate)},
                      {"UM_CZYANEKS", kind},
                      {"UM_INDEXSZABLON", templ},
                      {"UM_PODMIOT", podmiot}});
}

void ContractDbTest::SetGlobal(const QString& key, const QString& value)
{
    WriteIniString(0, key, value);
}

QStringList ContractDbTest::Messages() const
{
    QStringList out;
    // Holds every text TMD recorded since PrepareDesk cleared the record.
    for (const TMD::Shown& s : TMD::Recorded())
        out << s.text;
    return out;
}

bool ContractDbTest::InModal(QWidget* form, const std::function<bool()>& open,
                             const std::function<void()>& steps)
{
    // Queued before open() is called, so the steps run once open() has entered its modal loop. If
    // the form is still visible afterwards, a second queued call rejects it so that open() can
    // return. A form that is not a QDialog is left open. Both calls are tied to form and are
    // dropped if form is destroyed first.
    QTimer::singleShot(0, form, [form, steps] {
        EXPECT_TRUE(form->isVisible());
        steps();
        if (form->isVisible())
            QTimer::singleShot(0, form, [form] {
                if (auto* d = qobject_cast<QDialog*>(form)) d->reject();
            });
    });
    return open();
}
