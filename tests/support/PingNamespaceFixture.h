#pragma once
// The test fixture of the cases that run in the ping namespace.
#include "tests/support/PingNamespace.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

// A fixture whose cases run in the namespace: outside, SetUp runs the case
// again there and checks that it passed (skipped only when neither a user
// namespace nor root is at hand); the case's body starts with
// `if (RanOutside()) return;`.
template <class Base> class TPingNamespaceFixture : public Base
{
protected:
    void SetUp() override
    {
        if (!InsidePingNamespace()) {
            m_outside = true;
            const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
            const QString name = QString::fromUtf8(info->test_suite_name()) + QLatin1Char('.') +
                                 QString::fromUtf8(info->name());
            const TPingNamespaceRun run = RunInPingNamespace(
                QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + name}, 180000);
            if (run.refused) GTEST_SKIP() << run.reason.toStdString();
            EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
            EXPECT_TRUE(run.output.contains(QStringLiteral("[  PASSED  ] 1 test.")) &&
                        !run.output.contains(QStringLiteral("[  SKIPPED ]")))
                << run.output.toStdString();
            return;
        }
        const QString failed = PreparePingNamespace();
        ASSERT_TRUE(failed.isEmpty()) << failed.toStdString();
        Base::SetUp();
    }
    void TearDown() override
    {
        if (!m_outside) Base::TearDown();
    }
    bool RanOutside() const { return m_outside; }

private:
    bool m_outside = false;
};
