// The update check against a real web server on loopback serving "v6.txt".
#include "platform/CheckForUpdates.h"

#include "platform/HttpDownload.h"
#include "platform/PlatformContext.h"
#include "tests/support/HttpStub.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString kCurrentText = QStringLiteral("  Twoja wersja programu jest aktualna");
const QString kNewGeneration = QStringLiteral("  Dostępna jest nowa wersja programu!");
const QString kBetaText = QStringLiteral("  Sprawdź czy korzystasz z najnowszej wersji beta (odpowiednia "
                                         "wersja stabilna się jeszcze nie pojawiła)");

class CheckForUpdates : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_savedContext = PlatformContext();
        m_savedAddress = UpdateServerAddress();
        m_savedLimits = DownloadLimits();
        DownloadLimits().connectMs = 3000;
        DownloadLimits().stallMs = 1000;
        m_private = m_dir.filePath(QStringLiteral("orlix_priv/"));
        const QString folder = m_private;
        PlatformContext().privateFolder = [folder] { return folder; };
        m_root = m_dir.filePath(QStringLiteral("www"));
        QDir().mkpath(m_root + QStringLiteral("/orlix6"));
        m_web = std::make_unique<THttpStub>(m_root, THttpStub::Tls);
        UpdateServerAddress() = m_web->Url() + QStringLiteral("/orlix6");
    }
    void TearDown() override
    {
        m_web.reset();
        PlatformContext() = m_savedContext;
        UpdateServerAddress() = m_savedAddress;
        DownloadLimits() = m_savedLimits;
    }
    void serve(const QByteArray& text, const QString& name = QStringLiteral("orlix6/v6.txt"))
    {
        QFile f(m_root + QLatin1Char('/') + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    QString check(const QString& version = QStringLiteral("v6.14"))
    {
        QString status = QStringLiteral("poprzedni tekst");
        ::CheckForUpdates(status, version);
        return status;
    }
    QString versionFile() const { return m_private + QStringLiteral("v.txt"); }

    QTemporaryDir m_dir;
    TPlatformContext m_savedContext;
    QString m_savedAddress;
    TDownloadLimits m_savedLimits;
    QString m_private;
    QString m_root;
    std::unique_ptr<THttpStub> m_web;
};

} // namespace

TEST_F(CheckForUpdates, VersionFileAgainstTheProgramsVersion)
{
    const struct
    {
        const char* file;
        const char* version;
        QString expected;
    } cases[] = {
        {"6.15.001\r\n6\r\n", "v6.14", QStringLiteral("  Dostępna jest aktualizacja 6.15.001")},
        {"6.14\r\n6\r\n", "v6.14", kCurrentText},
        {"6.13\n6\n", "v6.14", kCurrentText},
        {"6.14\r\n7\r\n", "v6.14", kCurrentText + kNewGeneration},
        {"6.15.001\n7\n", "v6.14", QStringLiteral("  Dostępna jest aktualizacja 6.15.001") + kNewGeneration},
        // A beta: the stable version it waits for, or the beta notice while none is out.
        {"6.14\n6\n", "v6.14b3", QStringLiteral("  Dostępna jest aktualizacja do wersji stabilnej 6.14")},
        {"6.15.001\n6\n", "v6.14b3",
         QStringLiteral("  Dostępna jest aktualizacja do wersji stabilnej 6.15.001")},
        {"6.14\n6\n", "v6.15b1", kBetaText},
        {"6.14\n7", "v6.15b1", kBetaText + kNewGeneration},
        // Not a version file at all.
        {"<html><body>Witamy</body></html>\n", "v6.14",
         QStringLiteral("Nie udało sie sprawdzić dostępności aktualizacji")},
        {"6.15\n", "v6.14", QStringLiteral("Nie udało sie sprawdzić dostępności aktualizacji")},
    };
    for (const auto& c : cases) {
        serve(c.file);
        EXPECT_EQ(check(QString::fromUtf8(c.version)), c.expected) << c.file << " " << c.version;
    }
    // The file downloaded is kept where the check reads it.
    QFile kept(versionFile());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("6.15\n"));
}

TEST_F(CheckForUpdates, ARedirectOfTheServerIsFollowed)
{
    QDir().mkpath(m_root + QStringLiteral("/nowy"));
    serve("6.15.001\n6\n", QStringLiteral("nowy/v6.txt"));
    serve("/nowy/v6.txt", QStringLiteral("orlix6/v6.txt.redirect"));
    EXPECT_EQ(check(), QStringLiteral("  Dostępna jest aktualizacja 6.15.001"));
}

TEST_F(CheckForUpdates, ThousandBytesOrMoreAreNoVersionFile)
{
    QByteArray text = "6.15.001\n6\n";
    serve(text + QByteArray(999 - text.size(), ' '));
    EXPECT_EQ(check(), QStringLiteral("  Dostępna jest aktualizacja 6.15.001"));
    serve(text + QByteArray(1000 - text.size(), ' '));
    EXPECT_EQ(check(), QString());
}

TEST_F(CheckForUpdates, NoAnswerLeavesTheCaptionAsItIs)
{
    // A stale file of an earlier check is no answer either.
    QDir().mkpath(m_private);
    QFile stale(versionFile());
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("6.15.001\n6\n");
    stale.close();
    EXPECT_EQ(check(), QString()); // 404: no v6.txt on the server
    EXPECT_FALSE(QFileInfo::exists(versionFile()));

    serve("6.15.001\n6\n");
    m_web->Stop();
    EXPECT_EQ(check(), QString());
    EXPECT_FALSE(QFileInfo::exists(versionFile()));
}

TEST_F(CheckForUpdates, WithoutAnUpdateServerNothingIsAsked)
{
    serve("6.15.001\n6\n");
    QDir().mkpath(m_private);
    QFile stale(versionFile());
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("6.99\n6\n");
    stale.close();
    UpdateServerAddress().clear();
    EXPECT_EQ(check(), QString());
    // A download would have replaced or removed the file first.
    ASSERT_TRUE(stale.open(QIODevice::ReadOnly));
    EXPECT_EQ(stale.readAll(), QByteArray("6.99\n6\n"));
}
