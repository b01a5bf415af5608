#pragma once
// A picture of a subscriber side window, kept for looking at.
#include "tests/support/TestDb.h"

#include <QApplication>
#include <QWidget>
#include <gtest/gtest.h>

inline void SaveSideWindowGrab(QWidget& window, const QString& name)
{
    QApplication::processEvents();
    EXPECT_TRUE(window.grab().save(TestOutputDir(QStringLiteral("side-windows")) + QLatin1Char('/') + name +
                                   QStringLiteral(".png")));
}
