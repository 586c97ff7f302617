#include "shell/toolkit_translations.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <gtest/gtest.h>

// The toolkit's own dialogs (pickers, standard buttons) speak the app's
// language.
TEST(ToolkitTranslations, StandardButtonsAndPickersAreInChinese) {
  ASSERT_TRUE(installToolkitTranslations(*QCoreApplication::instance()));
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("取消"));
  EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("查找范围："));
  QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
  // A second install keeps the one translator.
  EXPECT_TRUE(installToolkitTranslations(*QCoreApplication::instance()));
}
