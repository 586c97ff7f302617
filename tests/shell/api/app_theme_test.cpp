#include "shell/api/app_theme.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QStyle>
#include <QStyleOptionButton>
#include <QThreadPool>

namespace {

struct IndicatorPixels {
  int white = 0;
  int accent = 0;
};

IndicatorPixels tickedIndicator(const QString& styleSheet) {
  // Only the given sheet: a shell built earlier in the same process left the
  // theme on the application, which would add its tick to every box.
  const QString applicationSheet = qApp->styleSheet();
  qApp->setStyleSheet(QString());
  struct Restore {
    QString sheet;
    ~Restore() { qApp->setStyleSheet(sheet); }
  } restore{applicationSheet};
  QCheckBox box(QStringLiteral("选项"));
  box.setStyleSheet(styleSheet);
  box.setChecked(true);
  box.resize(box.sizeHint());
  const QImage image = box.grab().toImage();
  QStyleOptionButton option;
  option.initFrom(&box);
  const QRect indicator = box.style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, &box);
  IndicatorPixels out;
  const qreal ratio = image.devicePixelRatio();
  // Inside the square's border only.
  for (int y = indicator.top() + 2; y <= indicator.bottom() - 2; ++y) {
    for (int x = indicator.left() + 2; x <= indicator.right() - 2; ++x) {
      const QColor c = image.pixelColor(int(x * ratio), int(y * ratio));
      if (c.red() > 230 && c.green() > 230 && c.blue() > 230) ++out.white;
      if (c.rgb() == QColor(app_theme::kAccent).rgb()) ++out.accent;
    }
  }
  return out;
}

}  // namespace

// A ticked box shows a white tick on the accent square, not a bare square.
TEST(AppTheme, ATickedCheckBoxShowsItsTick) {
  ASSERT_TRUE(QFile::exists(QStringLiteral(":/theme/check.svg")));
  const QString theme = buildAppTheme().styleSheet;
  const IndicatorPixels themed = tickedIndicator(theme);
  EXPECT_GT(themed.accent, 0);
  EXPECT_GT(themed.white, 3);
  // The same square without the tick image has no white inside: the
  // white above is the tick.
  QString bare = theme;
  bare.remove(QStringLiteral("image: url(:/theme/check.svg);"));
  ASSERT_NE(bare, theme);
  EXPECT_EQ(tickedIndicator(bare).white, 0);
}

// Every image the style sheet names is found and decodes, as an icon and
// through an image reader (the two ways the style draws them); the plugin
// preload starts once per process.
TEST(AppTheme, TheStyleSheetsImagesDecodeAndTheirPluginsLoadOnce) {
  const QStringList images = appThemeStyleSheetImages(buildAppTheme().styleSheet);
  EXPECT_EQ(images, (QStringList{QStringLiteral(":/theme/combo_arrow.svg"), QStringLiteral(":/theme/check.svg")}));
  for (const QString& image : images) {
    SCOPED_TRACE(image.toStdString());
    EXPECT_FALSE(QIcon(image).isNull());
    QImageReader reader(image);
    EXPECT_TRUE(reader.size().isValid());
    EXPECT_FALSE(reader.read().isNull());
  }
  EXPECT_EQ(appThemeStyleSheetImages(QStringLiteral("a { image: url( x.svg ); } b { image: url(x.svg); }")),
            QStringList{QStringLiteral("x.svg")});
  preloadAppThemeImagePlugins();
  EXPECT_FALSE(preloadAppThemeImagePlugins());
  QThreadPool::globalInstance()->waitForDone();
}
