// The data-root screen's folder picker, the toolkit's own dialog clicked
// open from the screen: it starts at the typed folder, or at its nearest
// existing parent while the typed folder does not exist yet, and names
// kinds and dates as the rest of the application does.

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>

#include "shell/api/directory_picker.h"
#include "shell/bootstrap/ombrix_bootstrap.h"
#include "shell/bootstrap/root_selection_screen.h"
#include "support/test_support.h"

using namespace testing_support;

namespace {

struct OpenedPicker {
  QString folder;
  QString kind;
  QString date;
};

// Clicks 选择文件夹 and reads the dialog it opens, then cancels it.
OpenedPicker clickPick(RootSelectionScreen& screen, const QString& childName) {
  OpenedPicker opened;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    opened.folder = dialog->directory().absolutePath();
    auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    // The folder is listed on a worker; wait for the child's row.
    QModelIndex row;
    const bool listed = childName.isEmpty() || QTest::qWaitFor([&] {
      QAbstractItemModel* model = view->model();
      const QModelIndex root = view->rootIndex();
      for (int i = 0; i < model->rowCount(root); ++i) {
        if (model->index(i, 0, root).data().toString() == childName) {
          row = model->index(i, 0, root);
          return true;
        }
      }
      return false;
    }, 5000);
    if (listed && row.isValid()) {
      opened.kind = row.siblingAtColumn(2).data().toString();
      opened.date = row.siblingAtColumn(3).data().toString();
    }
    dialog->reject();
  });
  QTest::mouseClick(screen.findChild<QPushButton*>(QStringLiteral("rootSelectionPick")), Qt::LeftButton);
  return opened;
}

}  // namespace

TEST(RootSelectionPicker, OpensAtTheTypedFolderOrItsNearestExistingParent) {
  TempDir dir;
  EnvGuard env;
  isolateProfile(env, dir.path());
  FileSystemPicker::setCurrent(nullptr);
  const QString existing = dir.file(QStringLiteral("data/vault"));
  ASSERT_TRUE(QDir().mkpath(existing + QStringLiteral("/inner")));
  const QDateTime changed = QFileInfo(existing + QStringLiteral("/inner")).lastModified();
  OmbrixBootstrap bootstrap(OmbrixBootstrap::Options{});
  bootstrap.resize(1000, 700);
  bootstrap.show();
  RootSelectionScreen* screen = bootstrap.rootSelectionScreen();
  ASSERT_NE(screen, nullptr);
  auto* field = screen->findChild<QLineEdit*>(QStringLiteral("rootSelectionPathField"));
  ASSERT_NE(field, nullptr);

  struct Case {
    const char* name;
    QString typed;
    QString opensAt;
  };
  const Case cases[] = {
      {"existing folder", existing, existing},
      {"not created yet", existing + QStringLiteral("/new/deeper"), existing},
      {"trailing slash", existing + QStringLiteral("/inner/"), existing + QStringLiteral("/inner")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    field->clear();
    QTest::keyClicks(field, c.typed);
    const OpenedPicker opened = clickPick(*screen, c.opensAt == existing ? QStringLiteral("inner") : QString());
    EXPECT_EQ(opened.folder, c.opensAt);
    if (c.opensAt == existing) {
      EXPECT_EQ(opened.kind, QStringLiteral("文件夹"));
      EXPECT_EQ(opened.date, QLocale().toString(changed, QLocale::ShortFormat));
    }
  }
}
