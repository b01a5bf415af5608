// The office installation of the README: the program folder belongs to root
// and no office user may write to it. The program and the company lookup run
// as such a user from a copy of the program folder made so: the first start
// on an empty database, the login, an export, an archive, a KSeF package and
// a lookup all work, everything lands in the user's own folder, and the
// program folder is left exactly as installed.
//
// The test runs itself again as the office user, from the copy (the program
// folder is the folder of the running binary, as for the program): as root
// with setpriv under a user id of no account (64064), otherwise as the same
// user with the copy made non-writable. The test server's socket lies in a
// folder only its owner may enter; the office user gets a relay to it.
#include "billing/Przeliczenia.h"
#include "billing/Salda.h"
#include "billing/SaldaPlik.h"
#include "core/DataModule.h"
#include "core/DbIni.h"
#include "core/FolderyProgramu.h"
#include "core/MessageBox.h"
#include "core/OperatorCallbacks.h"
#include "core/Operatorzy.h"
#include "core/Session.h"
#include "core/SqlScripts.h"
#include "core/VatRates.h"
#include "mainwindow/FerloHandOver.h"
#include "printouts/PaczkaKsef.h"
#include "printouts/WydrukDokumentowDane.h"
#include "tests/support/BirStub.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/RowInsert.h"
#include "tests/support/TestDb.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uid_t kOfficeUser = 64064;

// Every entry of the folder with its kind, size, mode and time of change.
QStringList Listing(const QString& folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st;
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0) continue;
        out << QStringLiteral("%1 %2 %3 %4 %5")
                   .arg(path.mid(folder.size()))
                   .arg(st.st_mode, 0, 8)
                   .arg(qlonglong(st.st_size))
                   .arg(qlonglong(st.st_mtim.tv_sec))
                   .arg(qlonglong(st.st_mtim.tv_nsec));
    }
    out.sort();
    struct stat st;
    if (::stat(QFile::encodeName(folder).constData(), &st) == 0)
        out.prepend(QStringLiteral(". %1 %2").arg(st.st_mode, 0, 8).arg(qlonglong(st.st_mtim.tv_nsec)));
    return out;
}

void CopyInto(const QString& from, const QString& folder, QFileDevice::Permissions mode)
{
    const QString to = folder + QLatin1Char('/') + QFileInfo(from).fileName();
    ASSERT_TRUE(QFile::copy(from, to)) << from.toStdString();
    ASSERT_TRUE(QFile::setPermissions(to, mode));
}

} // namespace

class OfficeInstallation : public DbTest
{
protected:
    void installAndRunAsOfficeUser();
    void runAsOfficeUser();
};

TEST_F(OfficeInstallation, ProgramAndLookupWorkForAnOfficeUserAndNeverWriteTheProgramFolder)
{
    if (qEnvironmentVariable("ORLIX_OFFICE_USER_RUN") == QLatin1String("1"))
        runAsOfficeUser();
    else
        installAndRunAsOfficeUser();
}

void OfficeInstallation::installAndRunAsOfficeUser()
{
    const bool root = ::geteuid() == 0;
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    const auto everyone = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                          QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                          QFileDevice::ExeOther;
    ASSERT_TRUE(QFile::setPermissions(base.path(), everyone));

    // The register's stand-in, and the relay to the test server.
    TBirStub stub(base.path() + QStringLiteral("/stub"), BirRegisterScenario());
    const QString socket = base.path() + QStringLiteral("/db.sock");
    QProcess relay;
    relay.start(QStringLiteral("/usr/bin/python3"),
                {QStringLiteral("-B"), QStringLiteral(ORLIX_SOURCE_DIR "/tests/support/socket_relay.py"),
                 socket, qEnvironmentVariable("ORLIX_TEST_SOCKET")});
    ASSERT_TRUE(relay.waitForReadyRead(20000)) << relay.readAllStandardError().toStdString();
    ASSERT_TRUE(relay.readAllStandardOutput().startsWith("READY"));

    // The program folder as installed: the binaries, the schema scripts and
    // the lookup's settings, none of it writable by the office user.
    const QString program = base.path() + QStringLiteral("/orlix6");
    ASSERT_TRUE(QDir().mkdir(program));
    const auto readable = QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    const QString self = QCoreApplication::applicationFilePath();
    CopyInto(self, program, everyone);
    CopyInto(QStringLiteral(ORLIX_BIN_DIR "/Ferlo"), program, everyone);
    for (const char* file : {"orlix6.sql", "TerytStruktura.sql", "indexy.txt"})
        CopyInto(QStringLiteral(ORLIX_BIN_DIR "/") + QLatin1String(file), program, readable);
    {
        QFile ini(program + QStringLiteral("/ferlo.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[BIR]\nUrl=" + stub.Url().toUtf8() + "\nCaFile=" + stub.CaFile().toUtf8() + "\n");
    }
    ASSERT_TRUE(QFile::setPermissions(program + QStringLiteral("/ferlo.ini"), readable));
    ASSERT_TRUE(QFile::setPermissions(program, root ? everyone : everyone & ~QFileDevice::WriteOwner));
    const QStringList installed = Listing(program);

    // The office user's home, his own.
    const QString home = base.path() + QStringLiteral("/home");
    ASSERT_TRUE(QDir().mkdir(home));
    if (root) {
        ASSERT_EQ(::chown(QFile::encodeName(home).constData(), kOfficeUser, kOfficeUser), 0);
    }
    ASSERT_TRUE(QFile::setPermissions(home, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ExeOwner));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name :
         {"ODBCINI", "XDG_DATA_HOME", "XDG_RUNTIME_DIR", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"})
        env.remove(QLatin1String(name));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("ORLIX_TEST_SOCKET"), socket);
    env.insert(QStringLiteral("ORLIX_OFFICE_USER_RUN"), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const QString exe = program + QLatin1Char('/') + QFileInfo(self).fileName();
    const QStringList testArgs{QStringLiteral("--gtest_filter=OfficeInstallation.*")};
    QProcess office;
    office.setProcessEnvironment(env);
    office.setWorkingDirectory(home);
    office.setProcessChannelMode(QProcess::MergedChannels);
    if (root)
        office.start(QStringLiteral("setpriv"),
                     QStringList{QStringLiteral("--reuid=%1").arg(kOfficeUser),
                                 QStringLiteral("--regid=%1").arg(kOfficeUser),
                                 QStringLiteral("--clear-groups"), QStringLiteral("--"), exe} +
                         testArgs);
    else
        office.start(exe, testArgs);
    const bool finished = office.waitForFinished(240000);
    if (!finished) office.kill();
    office.waitForFinished(5000);
    const QString output = QString::fromUtf8(office.readAll());
    EXPECT_TRUE(finished);
    EXPECT_EQ(office.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(office.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();

    EXPECT_EQ(Listing(program), installed) << "the program folder changed";
    // What the run left, in the office user's folders and his own.
    const QString data = home + QStringLiteral("/.local/share/orlix6/");
    for (const char* made : {"appoperator.ini", "orlix_priv", "orlix_eksporty", "orlix_archiwizacja"}) {
        struct stat st;
        ASSERT_EQ(::stat(QFile::encodeName(data + QLatin1String(made)).constData(), &st), 0) << made;
        EXPECT_EQ(st.st_uid, root ? kOfficeUser : ::getuid()) << made;
    }
    const QDir exports(data + QStringLiteral("orlix_eksporty"));
    EXPECT_TRUE(exports.exists(QStringLiteral("salda.txt")));
    EXPECT_EQ(exports.entryList({QStringLiteral("KSeF_Fv_*.zip")}, QDir::Files).size(), 1);
    EXPECT_EQ(QDir(data + QStringLiteral("orlix_archiwizacja"))
                  .entryList({QStringLiteral("*.zip")}, QDir::Files)
                  .size(),
              1);

    relay.kill();
    relay.waitForFinished(5000);
    QFile::setPermissions(program, everyone);
}

void OfficeInstallation::runAsOfficeUser()
{
    // The user's folder by the program's own rule, not the tests' stand-in:
    // without an account the home folder is $HOME; with one (the tests run
    // by a person) the same place, named so that it is not his real one.
    if (::getpwuid(::getuid()))
        qputenv("XDG_DATA_HOME", QFile::encodeName(QDir::homePath() + QStringLiteral("/.local/share")));
    else
        qunsetenv("XDG_DATA_HOME");
    SetUserDataFolder(QString());
    SetProgramFolder(QString());
    const QString data = QDir::homePath() + QStringLiteral("/.local/share/orlix6/");
    ASSERT_EQ(UserDataFolder(), data);
    ASSERT_EQ(ProgramFolder(), QCoreApplication::applicationDirPath() + QLatin1Char('/'));
    ASSERT_FALSE(QFileInfo(ProgramFolder()).isWritable() && ::geteuid() != 0);

    std::unique_ptr<QTemporaryDir> odbcDir;
    QByteArray savedOdbc;
    ASSERT_TRUE(PointTestDataSource(DatabaseName(), odbcDir, savedOdbc));
    TMD::SetTestHook([](const TMD::Shown& shown) {
        return shown.text == QStringLiteral("Czy na pewno chcesz zamknąć program?") ? mrYes : mrOk;
    });

    QString salda, privateFolder, exportFolder, archiveFolder, package, problem;
    int archived = -1;
    TBulkRun run;
    TCompanyLookup lookup = TCompanyLookup::NoAnswer;
    TCompanyRecord company;
    // The first start makes the schema on the empty database.
    const int code = RunProgramAsOperator([&] {
        privateFolder = PrivateFolder;
        exportFolder = ExportFolder;
        archiveFolder = ArchiveFolder;
        TDedicatedSession* s = GlobalSession();
        for (const auto& [key, value] :
             std::vector<std::pair<const char*, const char*>>{{"U_Nazwa1", "Światłowodowa Sieć Łódź"},
                                                              {"U_Ulica", "ul. Żeromskiego"},
                                                              {"U_NrDomu", "15"},
                                                              {"U_KodPocztowy", "90-001"},
                                                              {"U_Miejscowosc", "Łódź"},
                                                              {"U_NIP", "7251234561"}})
            WriteIniString(0, QLatin1String(key), QString::fromUtf8(value));
        const int user = InsertRow(s, "Userdb",
                                   {{"U_NRKLIENTA", 501},
                                    {"U_NAZWISKO", QStringLiteral("Nowak")},
                                    {"U_IMIE", QStringLiteral("Jan")},
                                    {"U_ADR_ULICA", QStringLiteral("Lipowa")},
                                    {"U_ADR_NRDOMU", QStringLiteral("3")},
                                    {"U_ADR_KOD", QStringLiteral("90-002")},
                                    {"U_ADR_MIEJSCOWOSC", QStringLiteral("Łódź")}});

        // An export.
        salda =
            ExportSaldaTxt(QStringLiteral(" where U_INDEX=%1 ").arg(user), QString(), MessageBoxCallbacks());
        // An archive.
        archived = ArchiveDatabase();
        // A KSeF package of one invoice.
        const QDate today = QDate::currentDate();
        const QStringList labels = VatRateTexts();
        s->ExecQuery(
            QStringLiteral(
                "insert into Fv (FV_INDEXUSER, FV_NUMER, FV_NUMERTXT, FV_PODMIOT, FV_DATAWYSTAWIENIA, "
                "FV_DATAPLATNOSCI, FV_FORMAPLATNOSCI, FV_NAZWISKO, FV_IMIE, FV_ADR_ULICA, "
                "FV_ADR_NRDOMU, FV_ADR_KOD, FV_ADR_MIEJSCOWOSC, FV_WYSTAWIL, FV_OPISVAT_A, "
                "FV_OPISVAT) select U_INDEX, 1, '1/01/2026', 1, :p1, :p2, 'przelew', U_NAZWISKO, "
                "U_IMIE, U_ADR_ULICA, U_ADR_NRDOMU, U_ADR_KOD, U_ADR_MIEJSCOWOSC, 'admin', :p3, "
                "'RAZEM' from Userdb where U_INDEX=:p4"),
            {today.toString(Qt::ISODate), today.addDays(14).toString(Qt::ISODate), labels.value(0), user});
        const int fv = int(s->LastInsertId());
        s->ExecQuery(
            QStringLiteral("insert into FvPozycje (FVP_INDEXFAKTURA, FVP_NAZWAUSLUGI, FVP_ILOSC, "
                           "FVP_JEDNMIARY, FVP_CENABRUTTO, FVP_STAWKAVAT_TXT, FVP_RABAT) values (:p1, "
                           "'Abonament', 1, 'szt.', 123, '23%', 0)"),
            {fv});
        PrzeliczFVPDokumentu(fv);
        PrzeliczPolaFv(fv, true);
        // Issued: the subscriber's balance follows, as after the invoice editor.
        RecalcUserSaldo(user);
        KsefStartDate = today.addYears(-1).toString(Qt::ISODate);
        TBulkCriteria criteria;
        criteria.Kind = bkInvoice;
        criteria.Output = boKsef;
        criteria.Company = 1;
        const TBulkSql sql = BuildBulkSql(criteria);
        run.FoundCount = CountBulkDocuments(s, sql);
        package = BuildKsefPackage(s, sql, 1, run);
        // A lookup.
        lookup = LookupCompanyByNip(
            QStringLiteral("526-104-08-28"), &company, [](int ms) { QTest::qWait(ms); }, &problem);
    });
    EXPECT_EQ(code, 0);
    QStringList told;
    for (const TMD::Shown& shown : TMD::Recorded())
        told << shown.text;
    TMD::ClearTestHook();
    RestoreOdbcIni(savedOdbc);

    EXPECT_EQ(privateFolder, data + QStringLiteral("orlix_priv/"));
    EXPECT_EQ(exportFolder, data + QStringLiteral("orlix_eksporty/"));
    EXPECT_EQ(archiveFolder, data + QStringLiteral("orlix_archiwizacja/"));
    EXPECT_EQ(salda, exportFolder + QStringLiteral("salda.txt"));
    EXPECT_TRUE(QFileInfo(salda).isFile());
    EXPECT_EQ(archived, kArchiveOk) << LastArchiveToolMessage().toStdString();
    EXPECT_FALSE(QDir(archiveFolder).entryList({QStringLiteral("*.zip")}, QDir::Files).isEmpty());
    EXPECT_TRUE(package.startsWith(exportFolder)) << package.toStdString();
    EXPECT_TRUE(QFileInfo(package).isFile());
    EXPECT_EQ(run.DoneCount, 1) << run.Problems.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(lookup, TCompanyLookup::Found) << problem.toStdString();
    EXPECT_EQ(company.Name, QStringLiteral("A & B"));
    EXPECT_EQ(company.Town, QStringLiteral("Łódź"));
    // The login remembered for the next start, in the user's file.
    EXPECT_EQ(ReadLastLogin(), QStringLiteral("admin"));
    EXPECT_TRUE(QFileInfo(data + QStringLiteral("appoperator.ini")).isFile());
    EXPECT_FALSE(told.join(QLatin1Char('|')).contains(QStringLiteral("niedostępny")))
        << told.join('|').toStdString();
}
