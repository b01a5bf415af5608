#pragma once
// Template scripts at a test desk: the MikroTik fixture's database, an export
// folder of the test's own under build/test-output/skrypty/, a fixed clock, and
// helpers for templates and devices flagged for scripts.
#include "core/Funkcje.h"
#include "core/Session.h"
#include "network/NetworkHooks.h"
#include "network/SkryptyBuduj.h"
#include "tests/network/MikrotikFixture.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>

class SkryptyDbTest : public MikrotikDbTest
{
protected:
    static QByteArray ReadBytes(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static QByteArray Golden(const char* name)
    {
        return ReadBytes(QStringLiteral(ORLIX_SOURCE_DIR "/tests/data/skrypty/") + QLatin1String(name));
    }
    void SetUp() override
    {
        MikrotikDbTest::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_dir = TestOutputDir(QStringLiteral("skrypty/") + QLatin1String(info->test_suite_name()) +
                              QLatin1Char('_') + QLatin1String(info->name()));
        QDir(m_dir).removeRecursively();
        QDir().mkpath(m_dir);
        m_savedExport = ExportFolder;
        ExportFolder = m_dir + QLatin1Char('/');
        m_savedHooks = NetworkHooks();
        NetworkHooks().now = [] { return QDateTime(QDate(2026, 3, 14), QTime(10, 20, 30)); };
        SkryptStatementHook() = nullptr;
    }
    void TearDown() override
    {
        SkryptStatementHook() = nullptr;
        NetworkHooks() = m_savedHooks;
        ExportFolder = m_savedExport;
        MikrotikDbTest::TearDown();
    }

    int AddTemplate(const QString& name, const QString& body, const TColumns& extra = {})
    {
        return Insert(QStringLiteral("Skrypty"),
                      MergedColumns({{QStringLiteral("SKR_NAZWASZABLONU"), name},
                                     {QStringLiteral("SKR_SZABLON"), body},
                                     {QStringLiteral("SKR_PORT"), QStringLiteral("21")},
                                     {QStringLiteral("SKR_CZYAKTYWNY"), 1}},
                                    extra));
    }
    // A subscriber with one connected device flagged for scripts.
    int AddScriptDevice(const QString& surname, const QString& ip, const TColumns& user = {},
                        const TColumns& device = {})
    {
        const int u = AddSubscriber(MergedColumns({{QStringLiteral("U_NAZWISKO"), surname}}, user));
        return Insert(
            QStringLiteral("Mac"),
            MergedColumns({{QStringLiteral("M_INDEXUSER"), u},
                           {QStringLiteral("M_IP"), ip},
                           {QStringLiteral("M_MAC"), QStringLiteral("00:11:22:33:44:") + ip.right(2)},
                           {QStringLiteral("M_CZYDODACDOSKRYPTOW"), 1},
                           {QStringLiteral("M_DATAPODLACZENIA"), QStringLiteral("2020-01-01")}},
                          device));
    }
    // As the build saves it: CP1250, or UTF-8 when a character does not fit CP1250.
    QString File(const QString& name) const
    {
        const QByteArray bytes = ReadBytes(m_dir + QLatin1Char('/') + name);
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString text = utf8(bytes);
        return utf8.hasError() ? Cp1250ToString(bytes) : text;
    }
    bool Has(const QString& name) const { return QFile::exists(m_dir + QLatin1Char('/') + name); }
    QStringList Lines(const QString& name) const
    {
        QStringList l = File(name).split(QStringLiteral("\r\n"));
        if (!l.isEmpty() && l.last().isEmpty()) l.removeLast();
        return l;
    }
    // A shell file's lines: sh reads LF ends, so a CR anywhere fails the test.
    QStringList ShellLines(const QString& name) const
    {
        const QString text = File(name);
        EXPECT_FALSE(text.contains(QLatin1Char('\r'))) << name.toStdString();
        QStringList l = text.split(QLatin1Char('\n'));
        if (!l.isEmpty() && l.last().isEmpty()) l.removeLast();
        return l;
    }
    // The build log without its date and time.
    QStringList LogMessages(const QString& name) const
    {
        QStringList out;
        for (const QString& line : Lines(name))
            out << line.mid(20);
        return out;
    }
    QString LastUse(int index)
    {
        return S()->GetQueryValueAsString(
            QStringLiteral("select SKR_DATAUZYCIA from Skrypty where SKR_INDEX=:p1"), {index});
    }

    QString m_dir;
    QString m_savedExport;
    TNetworkHooks m_savedHooks;
};
