// The company lookup's hand-over with a stand-in Ferlo: a small script in a
// program folder of the test's own that answers at once, late, short, with
// an empty name, or never.
#include "mainwindow/FerloHandOver.h"
#include "billing/SaldoBazy.h"
#include "core/MessageBox.h"
#include "core/Session.h"
#include "mainwindow/forms/UserDodaj.h"
#include "tests/support/DeskSession.h"
#include "tests/support/RowInsert.h"
#include "tests/support/TestDb.h"
#include "tests/support/WindowKeys.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <optional>
#include <sys/stat.h>
#include <utility>

namespace {

const QByteArray kCompany =
    "A &amp;amp; B Sp. z o.o.\r\nWarszawa\r\n00-950\r\nLipowa\r\n12\r\n3\r\n5260001246\r\n"
    "123456789\r\n";

} // namespace

class FerloHandOver : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        LoadUpgradedSchema();
        ASSERT_TRUE(m_dir.isValid());
        m_folder = m_dir.path() + QLatin1Char('/');
        PrepareDesk(m_dir.path());
        m_session.emplace(AdminSignedIn(), DeskFolders(m_dir.path()));
    }
    void TearDown() override
    {
        TSaldoBazy::WaitAll(20000);
        LeaveDesk();
        m_session.reset();
        DbTest::TearDown();
    }
    // The stand-in: notes its arguments, waits, then writes the answer where
    // the second one says.
    void fakeFerlo(const QByteArray& answer, const char* delay = "0")
    {
        write(QStringLiteral("answer.txt"), answer);
        write(QStringLiteral("Ferlo"),
              QByteArray("#!/bin/sh\ncd \"$(dirname \"$0\")\"\nprintf '%s' \"$1\" > args.txt\n"
                         "printf '%s' \"$2\" > path.txt\nsleep ") +
                  delay +
                  "\n[ -s answer.txt ] && cp answer.txt \"$2.part\" && mv \"$2.part\" \"$2\"\nexit 0\n");
        QFile::setPermissions(m_folder + QStringLiteral("Ferlo"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    void write(const QString& name, const QByteArray& bytes) { writeTo(m_folder + name, bytes); }
    static void writeTo(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray read(const QString& name)
    {
        QFile f(m_folder + name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The program started: its argument file appears.
    QByteArray sentArgument()
    {
        for (int i = 0; i < 50 && !QFile::exists(m_folder + QStringLiteral("args.txt")); ++i)
            QTest::qWait(20);
        return read(QStringLiteral("args.txt"));
    }
    TCompanyLookup lookup(const QString& nip, TCompanyRecord* c)
    {
        return LookupCompanyByNip(nip, c, [](int ms) { QTest::qWait(ms); });
    }
    // The subscriber's editor: the NIP typed, its button pressed; the name
    // field afterwards and what the operator was told.
    std::pair<QString, QStringList> nipLookupInEditor(int id)
    {
        TFormUserDodaj* f = FormUserDodaj();
        QString name;
        QStringList told;
        QTimer::singleShot(0, f, [&] {
            RetypeField(f->Edit(QStringLiteral("U_NIP")), QStringLiteral("5260001246"));
            QTest::mouseClick(f->SpeedButtonNip, Qt::LeftButton);
            name = f->Edit(QStringLiteral("U_NAZWISKO"))->text();
            told = messages();
            f->reject();
        });
        EXPECT_FALSE(EditUser(id));
        return {name, told};
    }
    QStringList messages() const
    {
        QStringList out;
        for (const TMD::Shown& s : TMD::Recorded())
            out << s.text;
        return out;
    }

    QTemporaryDir m_dir;
    QString m_folder;
    std::optional<TScopedSession> m_session;
};

TEST_F(FerloHandOver, SendsTheAccessCodeAndTheDigitsOnly)
{
    fakeFerlo(kCompany);
    TCompanyRecord c;
    EXPECT_EQ(lookup(QStringLiteral("PL 526-000-12-46"), &c), TCompanyLookup::Found);
    EXPECT_EQ(sentArgument(), QByteArray("47295260001246"));
    // The answer's place: the private folder, never the program folder.
    EXPECT_EQ(read(QStringLiteral("path.txt")), (PrivateFolder + QStringLiteral("param.tmp")).toUtf8());
    QFile::remove(m_folder + QStringLiteral("args.txt"));
    lookup(QString(), &c);
    EXPECT_EQ(sentArgument(), QByteArray("4729"));
    EXPECT_EQ(FerloArguments(QStringLiteral("PL 526-000-12-46")),
              (QStringList{QStringLiteral("47295260001246"), PrivateFolder + QStringLiteral("param.tmp")}));
}

TEST_F(FerloHandOver, DoublyEscapedAmpersandArrivesSingle)
{
    fakeFerlo(kCompany);
    TCompanyRecord c;
    ASSERT_EQ(lookup(QStringLiteral("5260001246"), &c), TCompanyLookup::Found);
    EXPECT_EQ(c.Name, QStringLiteral("A & B Sp. z o.o."));
    EXPECT_EQ(c.Town, QStringLiteral("Warszawa"));
    EXPECT_EQ(c.Flat, QStringLiteral("3"));
    EXPECT_EQ(c.Regon, QStringLiteral("123456789"));
    EXPECT_FALSE(QFile::exists(HandOverFilePath())) << "the answer is taken away";
}

// The file is another program's: a link, a pipe or a folder in its place is
// no answer, and no more than 64 kB is read.
TEST_F(FerloHandOver, OnlyARegularFileOfAtMost64kBIsRead)
{
    write(QStringLiteral("firma.txt"), kCompany);
    const QString handOver = HandOverFilePath();
    ASSERT_EQ(ReadHandOverFile(m_folder + QStringLiteral("firma.txt"))->Nip, QStringLiteral("5260001246"));
    struct Case
    {
        const char* rule;
        std::function<void()> plant;
    } cases[] = {
        {"a link to a readable answer",
         [&] { ASSERT_TRUE(QFile::link(m_folder + QStringLiteral("firma.txt"), handOver)); }},
        {"a named pipe (reading would block)",
         [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(handOver).constData(), 0600), 0); }},
        {"a folder", [&] { ASSERT_TRUE(QDir().mkdir(handOver)); }},
        {"an answer whose last line starts past 64 kB",
         [&] {
             writeTo(handOver, QByteArray(70 * 1024, 'A') + "\r\nWarszawa\r\n00-950\r\nLipowa\r\n12\r\n3\r\n"
                                                            "5260001246\r\n123456789\r\n");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        QFile::remove(handOver);
        QDir().rmdir(handOver);
        c.plant();
        EXPECT_FALSE(ReadHandOverFile(handOver).has_value());
    }
    QDir().rmdir(handOver);
    QFile::remove(handOver);
}

TEST_F(FerloHandOver, NoWholeAnswerInTimeIsNoAnswer)
{
    struct TCase
    {
        const char* What;
        QByteArray Answer;
        const char* Delay;
    };
    const TCase cases[] = {
        {"never", QByteArray(), "0"},
        {"after Ferlo's own time", kCompany, "6"},
        {"short", "A\r\nWarszawa\r\n00-950\r\nLipowa\r\n12\r\n", "0"},
    };
    for (const TCase& c : cases) {
        fakeFerlo(c.Answer, c.Delay);
        TCompanyRecord company;
        company.Name = QStringLiteral("bez zmian");
        EXPECT_EQ(lookup(QStringLiteral("5260001246"), &company), TCompanyLookup::NoAnswer) << c.What;
        EXPECT_EQ(company.Name, QStringLiteral("bez zmian")) << c.What;
    }
}

// A Ferlo that cannot be run is not a register that did not answer: the
// operator is told why, with the program's path.
TEST_F(FerloHandOver, AFerloThatCannotBeStartedIsToldWithItsReason)
{
    const int id = InsertRow(S(), "Userdb", {{"U_NRKLIENTA", 1}, {"U_NAZWISKO", "X"}});
    const QString program = FerloProgramPath();
    struct Case
    {
        const char* rule;
        std::function<void()> arrange;
        QString why;
    };
    const Case cases[] = {
        {"no program file", [&] { QFile::remove(m_folder + QStringLiteral("Ferlo")); },
         QStringLiteral("brak pliku programu")},
        {"not executable",
         [&] {
             fakeFerlo(kCompany);
             QFile::setPermissions(m_folder + QStringLiteral("Ferlo"),
                                   QFileDevice::ReadOwner | QFileDevice::WriteOwner);
         },
         QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        c.arrange();
        TCompanyRecord company;
        QString problem;
        EXPECT_EQ(LookupCompanyByNip(
                      QStringLiteral("5260001246"), &company, [](int ms) { QTest::qWait(ms); }, &problem),
                  TCompanyLookup::NotStarted);
        EXPECT_TRUE(problem.startsWith(QStringLiteral("Nie można uruchomić programu ") + program +
                                       QStringLiteral(": ")))
            << problem.toStdString();
        if (!c.why.isEmpty()) {
            EXPECT_TRUE(problem.endsWith(c.why)) << problem.toStdString();
        }
        TMD::ClearRecorded();
        const auto [name, told] = nipLookupInEditor(id);
        EXPECT_EQ(name, QStringLiteral("X"));
        ASSERT_EQ(told.size(), 1);
        EXPECT_NE(told.front(), QStringLiteral("Brak odpowiedzi rejestru"));
        EXPECT_TRUE(told.front().startsWith(QStringLiteral("Nie można uruchomić programu ")))
            << told.front().toStdString();
    }
}

TEST_F(FerloHandOver, StaleFileIsNeverTakenAsTheAnswer)
{
    writeTo(HandOverFilePath(), "STARA\r\nA\r\nB\r\nC\r\nD\r\nE\r\nF\r\nG\r\n");
    fakeFerlo(QByteArray());
    TCompanyRecord c;
    EXPECT_EQ(lookup(QStringLiteral("5260001246"), &c), TCompanyLookup::NoAnswer);
    EXPECT_FALSE(QFile::exists(HandOverFilePath()));
    writeTo(HandOverFilePath(), "STARA\r\nA\r\nB\r\nC\r\nD\r\nE\r\nF\r\nG\r\n");
    fakeFerlo(kCompany, "0.3");
    ASSERT_EQ(lookup(QStringLiteral("5260001246"), &c), TCompanyLookup::Found);
    EXPECT_EQ(c.Name, QStringLiteral("A & B Sp. z o.o."));
}

TEST_F(FerloHandOver, EditorFillsTheAddressAndTheCompanyFlag)
{
    const int id = InsertRow(S(), "Userdb", {{"U_NRKLIENTA", 1}, {"U_NAZWISKO", "Stara nazwa"}});
    fakeFerlo(kCompany, "0.2");
    TFormUserDodaj* f = FormUserDodaj();
    bool disabledMeanwhile = false;
    QTimer::singleShot(0, f, [&] {
        RetypeField(f->Edit(QStringLiteral("U_NIP")), QStringLiteral("526-000-12-46"));
        QTimer::singleShot(50, f, [&] { disabledMeanwhile = !f->SpeedButtonNip->isEnabled(); });
        QTest::mouseClick(f->SpeedButtonNip, Qt::LeftButton);
        EXPECT_TRUE(f->SpeedButtonNip->isEnabled());
        EXPECT_EQ(f->Edit(QStringLiteral("U_NAZWISKO"))->text(), QStringLiteral("A & B Sp. z o.o."));
        EXPECT_EQ(f->Edit(QStringLiteral("U_ADR_POCZTA"))->text(), QStringLiteral("Warszawa"));
        EXPECT_TRUE(f->Check(QStringLiteral("U_CZYFIRMA"))->isChecked());
        // The correspondence lookup fills its own address and never the flag.
        f->Check(QStringLiteral("U_CZYFIRMA"))->setChecked(false);
        QTest::mouseClick(f->SpeedButtonNip2, Qt::LeftButton);
        EXPECT_EQ(f->Edit(QStringLiteral("U_KOR_NAZWA"))->text(), QStringLiteral("A & B Sp. z o.o."));
        EXPECT_EQ(f->Edit(QStringLiteral("U_KOR_MIEJSCOWOSC"))->text(), QStringLiteral("Warszawa"));
        EXPECT_EQ(f->Edit(QStringLiteral("U_KOR_KOD"))->text(), QStringLiteral("00-950"));
        EXPECT_FALSE(f->Check(QStringLiteral("U_CZYFIRMA"))->isChecked());
        // An empty name: the operator is told, nothing changes.
        fakeFerlo("\r\n\r\n\r\n\r\n\r\n\r\n\r\n123456789\r\n");
        QTest::mouseClick(f->SpeedButtonNip, Qt::LeftButton);
        EXPECT_EQ(f->Edit(QStringLiteral("U_NAZWISKO"))->text(), QStringLiteral("A & B Sp. z o.o."));
        EXPECT_FALSE(f->Check(QStringLiteral("U_CZYFIRMA"))->isChecked());
        QTest::mouseClick(f->BitBtnZapisz, Qt::LeftButton);
    });
    EXPECT_TRUE(EditUser(id));
    EXPECT_TRUE(disabledMeanwhile);
    EXPECT_TRUE(messages().contains(QStringLiteral("Numer NIP nie występuje w rejestrze FERLO")));
    EXPECT_EQ(S()->GetQueryValueAsString(
                  QStringLiteral("select concat_ws('|', U_NAZWISKO, U_ADR_ULICA, U_ADR_NRDOMU, "
                                 "U_ADR_NRLOKALU, U_CZYFIRMA) from Userdb where U_INDEX=:p1"),
                  {id}),
              QStringLiteral("A & B Sp. z o.o.|Lipowa|12|3|0"));
}

TEST_F(FerloHandOver, ShortRegonLeavesTheFlag)
{
    const int id = InsertRow(S(), "Userdb", {{"U_NRKLIENTA", 1}, {"U_NAZWISKO", "X"}});
    fakeFerlo("Firma\r\nWarszawa\r\n00-950\r\nLipowa\r\n12\r\n\r\n5260001246\r\n123456\r\n");
    TFormUserDodaj* f = FormUserDodaj();
    bool flag = true;
    QTimer::singleShot(0, f, [&] {
        QTest::mouseClick(f->SpeedButtonNip, Qt::LeftButton);
        flag = f->Check(QStringLiteral("U_CZYFIRMA"))->isChecked();
        f->reject();
    });
    EXPECT_FALSE(EditUser(id));
    EXPECT_FALSE(flag);
}

TEST_F(FerloHandOver, NoAnswerWithinTheWaitIsToldToTheOperator)
{
    const int id = InsertRow(S(), "Userdb", {{"U_NRKLIENTA", 1}, {"U_NAZWISKO", "X"}});
    fakeFerlo(kCompany, "6");
    const auto [name, told] = nipLookupInEditor(id);
    EXPECT_EQ(name, QStringLiteral("X"));
    EXPECT_EQ(told, QStringList{QStringLiteral("Brak odpowiedzi rejestru")});
}

// The register may take seconds: an answer within Ferlo's own time fills the
// editor, however slow; an end without one is told at once, not after the wait.
TEST_F(FerloHandOver, SlowRegisterAnswerFillsTheEditor)
{
    const int id = InsertRow(S(), "Userdb", {{"U_NRKLIENTA", 1}, {"U_NAZWISKO", "X"}});
    fakeFerlo(kCompany, "3");
    const auto [name, told] = nipLookupInEditor(id);
    EXPECT_EQ(name, QStringLiteral("A & B Sp. z o.o."));
    EXPECT_TRUE(told.isEmpty()) << told.join(QLatin1Char('|')).toStdString();

    fakeFerlo(QByteArray());
    QElapsedTimer t;
    t.start();
    TCompanyRecord c;
    EXPECT_EQ(lookup(QStringLiteral("5260001246"), &c), TCompanyLookup::NoAnswer);
    EXPECT_LT(t.elapsed(), kFerloRunMs / 2);
}

// What stops the answer on its way is said, never taken for a register that
// did not answer: a private folder that cannot be written to, and Ferlo's own
// report that it could not write the file.
TEST_F(FerloHandOver, AnAnswerThatCannotBeHandedOverIsSaid)
{
    const int id = InsertRow(S(), "Userdb", {{"U_NRKLIENTA", 1}, {"U_NAZWISKO", "X"}});
    const QString blocked = m_folder + QStringLiteral("plik");
    writeTo(blocked, "x");
    struct Case
    {
        const char* rule;
        std::function<void()> arrange;
        QString told;
    };
    const Case cases[] = {
        {"the private folder cannot be made",
         [&] {
             fakeFerlo(kCompany);
             PrivateFolder = blocked + QStringLiteral("/orlix_priv/");
         },
         QStringLiteral("Nie udało się przekazać odpowiedzi rejestru:\r\nkatalog ") + blocked +
             QStringLiteral("/orlix_priv/ jest niedostępny (w tym miejscu jest plik, nie katalog)")},
        {"Ferlo could not write the file",
         [&] {
             write(QStringLiteral("Ferlo"),
                   "#!/bin/sh\necho \"nie można zapisać pliku $2: brak miejsca\" >&2\n"
                   "exit 2\n");
             QFile::setPermissions(m_folder + QStringLiteral("Ferlo"),
                                   QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
         },
         QStringLiteral("Nie udało się przekazać odpowiedzi rejestru:\r\nnie można zapisać pliku ") +
             m_folder + QStringLiteral("orlix_priv/param.tmp: brak miejsca")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        PrivateFolder = m_folder + QStringLiteral("orlix_priv/");
        TMD::ClearRecorded();
        c.arrange();
        const auto [name, told] = nipLookupInEditor(id);
        EXPECT_EQ(name, QStringLiteral("X"));
        EXPECT_EQ(told, QStringList{c.told});
    }
}
