#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "features/notes/domain/editor_delta.h"
#include "features/notes/presentation/inline_rich_text_block_editor.h"
#include "features/notes/presentation/notes_embed_builders.h"

namespace {

Json J(const char* text) { return Json::parse(text); }

Json payloadOf(const Json& insert) {
  const auto embed = NoteEditorDelta::customEmbedFromText(QString::fromStdString(insert["custom"].get<std::string>()));
  EXPECT_TRUE(embed.has_value());
  EXPECT_EQ(embed->type, "image_attachment");
  return Json::parse(embed->data.toStdString());
}

// The shown width: no stored width gives min(available, 320), never below
// 120; an unknown line width (infinite, NaN, zero) counts as 640.
TEST(InteractiveImageEmbedTest, ShownWidthTable) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    std::optional<qreal> stored;
    qreal available;
    qreal shown;
  };
  const std::vector<Case> cases = {
      {std::nullopt, 500, 320}, {std::nullopt, 250, 250}, {std::nullopt, 100, 120}, {std::nullopt, inf, 320},
      {700.0, inf, 640},        {700.0, nan, 640},        {700.0, 0, 640},          {50.0, 500, 120},
      {900.0, 500, 500},        {300.0, 500, 300},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(InteractiveImageEmbed::currentWidth(c.stored, c.available), c.shown)
        << (c.stored ? *c.stored : -1) << " in " << c.available;
  }
}

// Handle drags add the movement times the handle's direction and stop at
// 120; the start width is the dragged width, else the stored one, else 320.
TEST(InteractiveImageEmbedTest, HandleDragTable) {
  struct Case {
    std::optional<qreal> dragWidth;
    std::optional<qreal> stored;
    qreal dx;
    int direction;
    qreal result;
  };
  const std::vector<Case> cases = {
      {std::nullopt, 300.0, 40, +1, 340},  // right handle, to the right
      {std::nullopt, 300.0, 40, -1, 260},  // left handle, to the right
      {std::nullopt, 300.0, -400, +1, 120},
      {std::nullopt, 300.0, 400, -1, 120},
      {std::nullopt, std::nullopt, 10, +1, 330},
      {350.0, 300.0, 10, +1, 360},  // a drag in progress continues from its width
      {std::nullopt, 300.0, 2000, +1, 2300},  // no upper limit
  };
  for (const auto& c : cases) {
    const qreal start = InteractiveImageEmbed::resizeStartWidth(c.dragWidth, c.stored);
    EXPECT_EQ(InteractiveImageEmbed::resizedWidth(start, c.dx, c.direction), c.result) << c.dx << " " << c.direction;
  }
  // Movements add up: each move starts from the width the last one set.
  qreal width = InteractiveImageEmbed::resizeStartWidth(std::nullopt, 300.0);
  for (int i = 0; i < 4; ++i) width = InteractiveImageEmbed::resizedWidth(width, 10, +1);
  EXPECT_EQ(width, 340);
}

TEST(InteractiveImageEmbedTest, RewriteWidthInDelta) {
  // A plain image becomes an image_attachment with the given id, rounded width, no attributes.
  const Json plain = J(R"([{"insert":"a"},{"insert":{"image":"p.png"},"attributes":{"width":"200"}},{"insert":"\n"}])");
  const Json rewritten = notesEditorRewriteImageEmbedWidthInDelta(plain, QStringLiteral("e9"), "p.png", 340.5);
  ASSERT_EQ(rewritten.size(), 3u);
  EXPECT_FALSE(rewritten[1].contains("attributes"));
  EXPECT_EQ(payloadOf(rewritten[1]["insert"]),
            J(R"({"kind":"image","path":"p.png","name":"p.png","embedId":"e9","width":341})"));
  // Without an id one is generated.
  const Json generated = notesEditorRewriteImageEmbedWidthInDelta(plain, std::nullopt, "p.png", 300);
  EXPECT_TRUE(QString::fromStdString(payloadOf(generated[1]["insert"])["embedId"].get<std::string>())
                  .startsWith("image_"));

  // An attachment found by embed id keeps its own path and id; extra members drop; every match rewritten.
  const Json attached = Json::array(
      {Json{{"insert", NoteEditorDelta::customEmbedInsertMap(
                           "image_attachment",
                           J(R"({"kind":"image","path":"a\\x.png","name":"x.png","embedId":"e1","width":300,"extra":1})"))}},
       Json{{"insert", notesEditorImageAttachmentInsertMap("y.png", QStringLiteral("e2"), 300.0)}},
       Json{{"insert", notesEditorImageAttachmentInsertMap("a\\x.png", QStringLiteral("e1"), 200.0)}},
       Json{{"insert", "\n"}}});
  const Json byId = notesEditorRewriteImageEmbedWidthInDelta(attached, QStringLiteral("e1"), "ignored", 340);
  EXPECT_EQ(payloadOf(byId[0]["insert"]),
            J(R"({"kind":"image","path":"a\\x.png","name":"x.png","embedId":"e1","width":340})"));
  EXPECT_EQ(byId[1], attached[1]);
  EXPECT_EQ(payloadOf(byId[2]["insert"])["width"], 340);

  // Nothing matched: the same list comes back; a broken custom embed is left alone.
  const Json broken = J(R"([{"insert":{"custom":"{not json"}},{"insert":"\n"}])");
  EXPECT_EQ(notesEditorRewriteImageEmbedWidthInDelta(broken, std::nullopt, "p.png", 300), broken);
  EXPECT_EQ(notesEditorRewriteImageEmbedWidthInDelta(attached, QStringLiteral("nope"), "y.png", 300), attached);
}

// A finished resize reaches the editor's document and its change hook, and
// the selection survives the document's replacement.
TEST(InteractiveImageEmbedTest, PersistWidthRewritesEditorDocument) {
  InlineRichTextBlockEditorConfig config;
  config.delta = Json::array({Json{{"insert", "ab"}},
                              Json{{"insert", notesEditorImageAttachmentInsertMap("p.png", QStringLiteral("e1"), 300.0)}},
                              Json{{"insert", "cd\n"}}});
  config.blockId = "b1";
  InlineRichTextBlockEditor editor(config);
  std::vector<Json> changes;
  editor.onChanged = [&](const Json& delta) { changes.push_back(delta); };
  editor.setSelection(4, 5);

  const qreal start = InteractiveImageEmbed::resizeStartWidth(std::nullopt, 300.0);
  EXPECT_TRUE(InteractiveImageEmbed::persistWidth(editor, QStringLiteral("e1"), "p.png",
                                                  InteractiveImageEmbed::resizedWidth(start, 40, +1)));
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0], editor.currentDelta());
  EXPECT_EQ(payloadOf(editor.currentDelta()[1]["insert"])["width"], 340);
  EXPECT_EQ(editor.selectionBase(), 4);
  EXPECT_EQ(editor.selectionExtent(), 5);

  // Below the minimum stores 120; an unknown image changes nothing.
  EXPECT_TRUE(InteractiveImageEmbed::persistWidth(editor, QStringLiteral("e1"), "p.png", 60));
  EXPECT_EQ(payloadOf(editor.currentDelta()[1]["insert"])["width"], 120);
  EXPECT_FALSE(InteractiveImageEmbed::persistWidth(editor, QStringLiteral("other"), "q.png", 300));
  EXPECT_EQ(changes.size(), 2u);
}

}  // namespace
