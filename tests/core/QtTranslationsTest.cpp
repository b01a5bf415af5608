// Qt's own dialogs speak Polish once the program has loaded Qt's translations
// as main does: the file dialog's "Look in:" reads "Szukaj w:".
#include "core/forms/Application.h"

#include <QFileDialog>
#include <QLabel>
#include <QScopeGuard>
#include <gtest/gtest.h>

TEST(QtTranslations, FileDialogLabelsArePolish)
{
    ASSERT_TRUE(InstallQtTranslations()) << "Qt's Polish translations are missing (qt6-translations-l10n)";
    const auto removed = qScopeGuard([] { RemoveQtTranslations(); });
    QFileDialog dialog(nullptr, QStringLiteral("Wybierz plik"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    auto* lookIn = dialog.findChild<QLabel*>(QStringLiteral("lookInLabel"));
    ASSERT_NE(lookIn, nullptr);
    EXPECT_EQ(lookIn->text(), QStringLiteral("Szukaj w:"));
    EXPECT_TRUE(InstallQtTranslations()) << "a second call keeps the one translator";
}
