// The INTRUX state poll against a web server on loopback standing in for the
// router's agent: the state file's first character, no server, no address,
// and the lamp reached through the router-state timer's hook.
#include "network/IntruxStan.h"
#include "core/DedicatedSession.h"
#include "core/ProgramExit.h"
#include "mainwindow/forms/InstallHooks.h"
#include "mainwindow/forms/MainWindowHooks.h"
#include "network/NetworkHooks.h"
#include "tests/support/RouterStubs.h"
#include "tests/support/TestDb.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <thread>

#include <gtest/gtest.h>

namespace {

// A loopback port nobody listens on.
QString deadAddress()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("127.0.0.1:%1").arg(port);
}

} // namespace

class IntruxStan : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        ASSERT_TRUE(m_dir.isValid());
        m_server = std::make_unique<THttpStub>(m_dir.path());
        m_address = m_server->Url().mid(7); // "127.0.0.1:<port>" as the router's address
    }
    void stateFile(const QByteArray& text)
    {
        QFile f(m_dir.path() + QStringLiteral("/.orlix_daemon.log"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    QTemporaryDir m_dir;
    std::unique_ptr<THttpStub> m_server;
    QString m_address;
};

TEST_F(IntruxStan, TheFirstCharacterOfTheStateFileSetsTheLamp)
{
    const struct
    {
        QByteArray file;
        TIntruxState state;
        QColor color;
        const char* hint;
    } cases[] = {
        {"2 zastosowano 2026-03-14", TIntruxState::Ok, QColor(0, 255, 0), "Konfiguracja OK"},
        {"2", TIntruxState::Ok, QColor(0, 255, 0), "Konfiguracja OK"},
        {"1", TIntruxState::Applying, QColor(255, 255, 0), "Aplikowanie konfiguracji"},
        {"x", TIntruxState::Error, QColor(255, 0, 0), "Błąd konfiguracji!"},
        {" 2", TIntruxState::Error, QColor(255, 0, 0), "Błąd konfiguracji!"},
        {"", TIntruxState::Error, QColor(255, 0, 0), "Błąd konfiguracji!"},
    };
    for (const auto& c : cases) {
        stateFile(c.file);
        const TIntruxState state = TIntruxStan::Poll(m_address, true);
        EXPECT_EQ(state, c.state) << c.file.constData();
        EXPECT_EQ(IntruxStateLook(state).Color, c.color) << c.file.constData();
        EXPECT_EQ(IntruxStateLook(state).Hint, QString::fromUtf8(c.hint)) << c.file.constData();
    }
}

TEST_F(IntruxStan, NoStateFileOrNoServerIsAFailedProcedureWithinTheTimeout)
{
    // The agent has not written its file yet: the server answers 404.
    EXPECT_EQ(TIntruxStan::Poll(m_address, true), TIntruxState::Failed);
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(TIntruxStan::Poll(deadAddress(), true), TIntruxState::Failed);
    EXPECT_LT(t.elapsed(), 2000);
    // A router that accepts the connection and never answers takes no longer than the timeout.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    t.restart();
    EXPECT_EQ(TIntruxStan::Poll(QStringLiteral("127.0.0.1:%1").arg(silent.serverPort()), true),
              TIntruxState::Failed);
    EXPECT_LT(t.elapsed(), 2000);
    EXPECT_GE(t.elapsed(), IntruxPollTimeoutMs - 50);
    const TIndicatorLook look = IntruxStateLook(TIntruxState::Failed);
    EXPECT_EQ(look.Color, QColor(192, 192, 192));
    EXPECT_EQ(look.Hint, QStringLiteral("Błąd procedury!"));
}

TEST_F(IntruxStan, NoAddressOrAHiddenBarMakesNoRequest)
{
    stateFile("2");
    EXPECT_EQ(TIntruxStan::Poll(QString(), true), TIntruxState::NoInformation);
    EXPECT_EQ(TIntruxStan::Poll(m_address, false), TIntruxState::NoInformation);
    // Were a request made, a silent server would hold the poll for the whole timeout.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(TIntruxStan::Poll(QStringLiteral("127.0.0.1:%1").arg(silent.serverPort()), false),
              TIntruxState::NoInformation);
    EXPECT_LT(t.elapsed(), 100);
    EXPECT_FALSE(silent.hasPendingConnections());
    const TIndicatorLook look = IntruxStateLook(TIntruxState::NoInformation);
    EXPECT_EQ(look.Color, QColor(192, 192, 192));
    EXPECT_EQ(look.Hint, QStringLiteral("Brak informacji"));
}

// The program's timer hook, as main installs it, polls the address it is
// given on the timer's worker and paints the lamp on the window's thread.
TEST_F(IntruxStan, TheTimersHookPaintsTheLampFromItsWorker)
{
    stateFile("1");
    InstallProgramHooks();
    MainWindowHooks().askForCompanyName = nullptr;
    const auto poll = MainWindowHooks().timers.intruxStatePoll;
    ASSERT_TRUE(bool(poll));
    const TNetworkHooks saved = NetworkHooks();
    QList<QPair<QColor, QString>> shown;
    std::thread::id paintedOn;
    NetworkHooks().intruxLampShow = [&](const QColor& c, const QString& hint) {
        shown << qMakePair(c, hint);
        paintedOn = std::this_thread::get_id();
    };
    auto own = TDedicatedSession::OpenConnection(QStringLiteral("routerstate"));
    std::thread worker([&] { poll(*own, m_address); });
    worker.join();
    EXPECT_TRUE(QTest::qWaitFor([&shown] { return !shown.isEmpty(); }, 2000));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].first, QColor(255, 255, 0));
    EXPECT_EQ(shown[0].second, QStringLiteral("Aplikowanie konfiguracji"));
    EXPECT_EQ(paintedOn, std::this_thread::get_id());

    // While the program closes only the colour turns silver.
    shown.clear();
    ProgramClosing = true;
    std::thread closing([&] { TIntruxStan::Execute(m_address, true); });
    closing.join();
    ProgramClosing = false;
    EXPECT_TRUE(QTest::qWaitFor([&shown] { return !shown.isEmpty(); }, 2000));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].first, QColor(192, 192, 192));
    EXPECT_TRUE(shown[0].second.isEmpty());
    NetworkHooks() = saved;
}
