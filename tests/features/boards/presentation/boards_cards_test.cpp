#include "features/boards/presentation/boards_cards.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdlib>

namespace {

TaskCardModel cardModel(const QString& title, const QString& priority, bool done, bool compact, bool narrow) {
  TaskCardModel model;
  model.task.id = QStringLiteral("t");
  model.task.title = title;
  model.task.priority = priority;
  model.task.status = done ? QStringLiteral("done") : QStringLiteral("planned");
  model.task.completed = done;
  model.compact = compact;
  model.narrow = narrow;
  return model;
}

// Titles that shape one by one, that kern or join, that fall back to other
// fonts, that carry marks or controls, and that wrap.
const QStringList kTitles{
    QString(),
    QStringLiteral("t1"),
    QStringLiteral("Quick brown fox jumps over the lazy dog"),
    QStringLiteral("AVAVAVAVAVAV WAWAWA To Ty Yo LT"),
    QStringLiteral("office affluent ffi ffl fi fl"),
    QStringLiteral("整理季度报告并发送给团队成员确认"),
    QStringLiteral("混合 Mixed 标题 with 数字 123，以及“引号”。"),
    QStringLiteral("ｆｕｌｌｗｉｄｔｈ　全角　ＡＢＣ"),
    QStringLiteral("Emoji ✅ 完成 🎉 done"),
    QStringLiteral("e\u0301\u0301 combining a\u0308"),
    QStringLiteral("مرحبا بالعالم والكثير من الكلام"),
    QStringLiteral("Tab\there and\u200bthere"),
    QStringLiteral("line\nbreak"),
    QStringLiteral("   padded title   "),
    QStringLiteral("iiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiii"),
    QStringLiteral("WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW"),
    QStringLiteral("한국어 제목 입니다"),
};

}  // namespace

// The measure keeps per card what the width does not change and skips the
// layout where a title plainly fits: its heights must be the laid-out
// card's at every width, whether the widths come growing or shrinking.
TEST(TaskCardMeasureTest, HeightsAreTheLaidOutCardsAtEveryWidth) {
  const QFont base = QApplication::font();
  const TaskCardFonts fonts(base);
  std::vector<int> widths;
  for (int w = 60; w <= 420; w += 3) widths.push_back(w);
  std::vector<int> shrinking(widths.rbegin(), widths.rend());
  for (const auto kind : {TaskCardWidget::Kind::lane, TaskCardWidget::Kind::quadrant}) {
    for (const QString& title : kTitles) {
      for (const auto& [priority, done, compact, narrow] :
           {std::tuple{"high", false, false, false}, std::tuple{"low", true, true, true},
            std::tuple{"medium", false, true, false}}) {
        const TaskCardModel model = cardModel(title, QString::fromLatin1(priority), done, compact, narrow);
        for (const auto* order : {&widths, &shrinking}) {
          TaskCardMeasure measure(kind, base);
          TaskCardMeasure::Facts facts = measure.facts(model);
          for (const int width : *order) {
            SCOPED_TRACE(title.toStdString() + " at " + std::to_string(width));
            EXPECT_EQ(measure.height(model, facts, width), TaskCardWidget::heightFor(kind, model, width, fonts));
          }
        }
      }
    }
  }
}

// The bound from the characters' advances holds the shaped width for text
// that shapes character by character, and is not offered for the rest.
TEST(TaskCardMeasureTest, TheCharacterBoundHoldsTheShapedWidthOrIsNotOffered) {
  QFont title = QApplication::font();
  title.setBold(true);
  for (const QFont& font : {QApplication::font(), title}) {
    const QFontMetricsF metrics(font);
    QHash<char16_t, qreal> advances;
    for (const QString& text : kTitles) {
      const auto bound = TaskCardMeasure::boundWidth(text.trimmed(), metrics, advances);
      if (bound) {
        EXPECT_GE(*bound, metrics.horizontalAdvance(text.trimmed())) << text.toStdString();
      }
    }
    struct Case {
      QString text;
      bool offered;
    };
    const std::vector<Case> cases{
        {QStringLiteral("Plain words 123"), true},
        {QStringLiteral("中文标题，带标点。"), true},
        {QStringLiteral("かなカナ"), true},
        {QStringLiteral("Ünïcödé Ελληνικά Кириллица"), true},
        {QStringLiteral("emoji 🎉"), false},         // a surrogate pair
        {QStringLiteral("check ✅"), false},         // a symbol drawn by an emoji font
        {QStringLiteral("e\u0301"), false},          // a combining mark
        {QStringLiteral("مرحبا"), false},            // a joining script
        {QStringLiteral("tab\there"), false},        // a control
        {QStringLiteral("zero\u200bwidth"), false},  // a formatting character
        {QStringLiteral("한국어"), false},
    };
    for (const Case& each : cases) {
      EXPECT_EQ(TaskCardMeasure::boundWidth(each.text, metrics, advances).has_value(), each.offered)
          << each.text.toStdString();
    }
  }
}

// A card face drawn from the kept image is the face drawn directly, for
// task cards and board cards, at card sizes and pixel ratios, over white
// and over a tinted lane, within the rounding of laying the shadow and the
// face over the background in another order.
TEST(CardFaceTest, TheKeptFaceDrawsAsTheDirectOne) {
  struct Case {
    boards_ui::CardFace face;
    std::vector<QSize> sizes;
  };
  const std::vector<QSize> taskSizes{{264, 52}, {263, 77}, {220, 44}, {401, 215}, {25, 35}, {20, 30}};
  const std::vector<QSize> boardSizes{{264, 300}, {263, 1200}, {240, 60}, {29, 30}, {28, 29}};
  const std::vector<Case> cases{
      {boards_ui::taskCardFace(QColor(0xFB, 0xF1, 0xEF), boards_ui::kCardOutline, false), taskSizes},
      {boards_ui::taskCardFace(QColor(0xF1, 0xF3, 0xF6), QColor(0xD2, 0xD8, 0xE0), false), taskSizes},
      {boards_ui::taskCardFace(QColor(0xEA, 0xF2, 0xFD), boards_ui::kAccent, false), taskSizes},
      {boards_ui::boardCardFace(false), boardSizes},
      {boards_ui::boardCardFace(true), boardSizes},
  };
  for (const qreal ratio : {1.0, 2.0, 1.5}) {
    for (const QColor& background : {QColor(Qt::white), QColor(0xE6, 0xF0, 0xFE)}) {
      for (const Case& each : cases) {
        for (const QSize& size : each.sizes) {
          auto canvas = [&] {
            QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            image.fill(background);
            return image;
          };
          QImage direct = canvas();
          QImage kept = canvas();
          {
            QPainter p(&direct);
            p.setRenderHint(QPainter::Antialiasing);
            boards_ui::paintCardFace(p, size, each.face);
          }
          {
            QPainter p(&kept);
            p.setRenderHint(QPainter::Antialiasing);
            boards_ui::paintKeptCardFace(p, size, each.face);
          }
          int worst = 0;
          QPoint at;
          for (int y = 0; y < direct.height(); ++y) {
            const auto* a = reinterpret_cast<const QRgb*>(direct.constScanLine(y));
            const auto* b = reinterpret_cast<const QRgb*>(kept.constScanLine(y));
            for (int x = 0; x < direct.width(); ++x) {
              const int off = std::max({std::abs(qRed(a[x]) - qRed(b[x])), std::abs(qGreen(a[x]) - qGreen(b[x])),
                                        std::abs(qBlue(a[x]) - qBlue(b[x])), std::abs(qAlpha(a[x]) - qAlpha(b[x]))});
              if (off > worst) {
                worst = off;
                at = QPoint(x, y);
              }
            }
          }
          EXPECT_LE(worst, 2) << size.width() << "x" << size.height() << " at ratio " << ratio << ", radius "
                              << each.face.radius << ", pixel " << at.x() << "," << at.y();
        }
      }
    }
  }
}
