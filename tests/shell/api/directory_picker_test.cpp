// Pickers: confirm texts, initial folders, trimming and blank results.

#include "shell/api/directory_picker.h"

#include <gtest/gtest.h>

#include "core/platform/system_file_launcher.h"
#include "support/platform_fakes.h"

using testing_support::RecordingPicker;

namespace {

class PickerTest : public ::testing::Test {
 protected:
  // The current picker is process-wide, so the fake replaces the real dialog for the functions
  // under test, and TearDown has to take it out again or it would reach later tests.
  void SetUp() override {
    picker = std::make_shared<RecordingPicker>();
    FileSystemPicker::setCurrent(picker);
  }
  void TearDown() override { FileSystemPicker::setCurrent(nullptr); }
  std::shared_ptr<RecordingPicker> picker;
};

TEST_F(PickerTest, ResultsAreTrimmedAndBlankCountsAsCancelled) {
  struct Row {
    const char* label;
    // No value stands for a cancelled dialog, while a string is what the user picked. A cancelled
    // and a blank answer both have to end as nullopt.
    std::optional<QString> dialogAnswer;
    std::optional<QString> expected;
  };
  const Row rows[] = {
      {"chosen", QStringLiteral("/home/u/数据"), QStringLiteral("/home/u/数据")},
      {"padded", QStringLiteral("  /home/u/a b \n"), QStringLiteral("/home/u/a b")},
      {"blank", QStringLiteral("   "), std::nullopt},
      {"empty", QStringLiteral(""), std::nullopt},
      {"cancelled", std::nullopt, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    picker->nextDirectory = row.dialogAnswer;
    const auto directory = pickDirectorySelection();
    EXPECT_EQ(directory ? std::optional<QString>(directory->path) : std::nullopt, row.expected);
    if (directory) {
      EXPECT_TRUE(directory->bookmark.isEmpty());
    }

    picker->nextFile = row.dialogAnswer;
    const auto file = pickFileSelection(QStringLiteral("选择 KDBX 文件"));
    EXPECT_EQ(file ? std::optional<QString>(file->path) : std::nullopt, row.expected);

    // Set again before the call, so the answer is there whether or not the previous pick used it
    // up.
    picker->nextFile = row.dialogAnswer;
    // pickFilePath gives the bare path, so it is compared directly; the other functions give a
    // selection whose path has to be taken out first.
    EXPECT_EQ(pickFilePath(QStringLiteral("/opt")), row.expected);

    picker->nextDirectory = row.dialogAnswer;
    DesktopDirectoryAccess access;
    const auto root = access.pickDataRoot();
    EXPECT_EQ(root ? std::optional<QString>(root->path) : std::nullopt, row.expected);
  }
}

TEST_F(PickerTest, ConfirmTextsAndInitialFolders) {
  pickDirectorySelection();
  pickDirectorySelection(QStringLiteral("选择导出位置"), QStringLiteral("/home/u/out"));
  pickFileSelection(QStringLiteral("选择 PDF 文件"), QStringLiteral("/home/u/docs"));
  pickFilePath(QStringLiteral("/usr/bin"));
  DesktopDirectoryAccess().pickDataRoot();
  // Stops the test on a wrong count: the loop runs to requests.size() and indexes expected with
  // it, so a sixth request would read past the array.
  ASSERT_EQ(picker->requests.size(), 5u);
  // Rows are in call order. A call without arguments shows the default text and an empty initial
  // folder, and pickFilePath brings its own text.
  const std::tuple<QString, QString, QString> expected[] = {
      {"directory", "选择文件夹", ""},
      {"directory", "选择导出位置", "/home/u/out"},
      {"file", "选择 PDF 文件", "/home/u/docs"},
      {"file", "选择本地应用", "/usr/bin"},
      {"directory", "选择文件夹", ""},
  };
  for (size_t i = 0; i < picker->requests.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(picker->requests[i].kind, std::get<0>(expected[i]));
    EXPECT_EQ(picker->requests[i].confirmButtonText, std::get<1>(expected[i]));
    EXPECT_EQ(picker->requests[i].initialDirectory, std::get<2>(expected[i]));
  }
}

TEST_F(PickerTest, MacOSBookmarksGiveNothing) {
  EXPECT_FALSE(activateMacOSDirectoryBookmark(QStringLiteral("Ym9va21hcms=")).has_value());
}

TEST(SystemFileLauncherExtrasTest, CopySystemImageAnswersFalse) {
  EXPECT_FALSE(copySystemImage(QStringLiteral("/tmp/x.png")));
  EXPECT_FALSE(copySystemImage(QString()));
}

}  // namespace
