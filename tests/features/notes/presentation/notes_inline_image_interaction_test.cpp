#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDrag>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>

#include "features/notes/domain/editor_delta.h"
#include "features/notes/presentation/inline_rich_text_block_editor.h"
#include "features/notes/presentation/notes_editor_image_layouts.h"
#include "features/notes/presentation/notes_editor_paste.h"
#include "features/notes/presentation/notes_inline_image_interaction.h"
#include "support/test_support.h"
#include "note_editor_test_support.h"

namespace {

using testing_support::TempDir;

Json payloadOf(const Json& insert) { return customPayloadOf(insert); }

// An editor showing real image files written to a temp folder.
struct ImageEditorFixture : ::testing::Test {
  TempDir assets;
  std::unique_ptr<InlineRichTextBlockEditor> editor;

  void writeImage(const QString& name, QSize size, QColor color) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    ASSERT_TRUE(image.save(assets.file(name)));
  }
  void open(const Json& delta, bool readOnly = false) {
    InlineRichTextBlockEditorConfig config;
    config.delta = delta;
    config.blockId = "b1";
    config.assetDirectory = assets.path();
    config.readOnly = readOnly;
    editor = std::make_unique<InlineRichTextBlockEditor>(config);
    editor->resize(700, 500);
    editor->show();
    QApplication::processEvents();
  }
  void TearDown() override {
    editor.reset();
    notesEditorSelectedImageEmbedId().setKey(std::nullopt);
  }
  NotesInlineImageInteraction& images() { return *editor->imageInteraction(); }
  // The middle of the caret at a document position, in viewport coordinates.
  QPointF caretPoint(int position) {
    QTextCursor cursor(editor->textEdit()->document());
    cursor.setPosition(position);
    return QRectF(editor->textEdit()->cursorRect(cursor)).center();
  }
  QWidget* viewport() { return editor->textEdit()->viewport(); }
  QPointF centreOf(const NotesInlineImageHit& hit) { return images().toViewport(hit.box()).center(); }
  void mouse(QEvent::Type type, QPointF at, Qt::MouseButton button = Qt::LeftButton,
             Qt::MouseButtons buttons = Qt::LeftButton) {
    QMouseEvent event(type, at, viewport()->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(viewport(), &event);
  }
  // Press, move in steps by dx, release.
  void dragBy(QPointF from, qreal dx) {
    mouse(QEvent::MouseButtonPress, from);
    for (int step = 1; step <= 4; ++step) {
      mouse(QEvent::MouseMove, from + QPointF(dx * step / 4, 0), Qt::NoButton, Qt::LeftButton);
    }
    mouse(QEvent::MouseButtonRelease, from + QPointF(dx, 0), Qt::LeftButton, Qt::NoButton);
  }
};

// The boxes used for hit-testing are where the images are drawn: the
// centre of each box shows the image's colour, just outside it does not.
TEST_F(ImageEditorFixture, BoxesAreWhereTheImagesAreDrawn) {
  writeImage("red.png", {400, 200}, Qt::red);
  writeImage("green.png", {100, 100}, Qt::green);
  open(Json::array({Json{{"insert", "ab"}}, Json{{"insert", Json{{"image", "red.png"}}}},
                    Json{{"insert", "cd\nline\n"}},
                    Json{{"insert", notesEditorImageAttachmentInsertMap("green.png", QStringLiteral("g1"), 150.0)}},
                    Json{{"insert", "\n"}}}));
  const auto hits = images().images();
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0].position, 2);
  EXPECT_EQ(hits[1].position, 11);
  EXPECT_DOUBLE_EQ(hits[0].box().width(), 320);  // no stored width
  EXPECT_DOUBLE_EQ(hits[1].box().width(), 150);
  const QImage shot = viewport()->grab().toImage();
  const qreal ratio = shot.devicePixelRatio();
  const auto pixel = [&](QPointF at) { return shot.pixelColor((at * ratio).toPoint()); };
  for (const auto& [hit, colour] : {std::pair{hits[0], QColor(Qt::red)}, std::pair{hits[1], QColor(Qt::green)}}) {
    const QRectF box = images().toViewport(hit.box());
    EXPECT_EQ(pixel(box.center()), colour);
    EXPECT_EQ(pixel(box.topLeft() + QPointF(4, 4)), colour);
    EXPECT_NE(pixel(box.bottomRight() + QPointF(8, 8)), colour);
  }
  EXPECT_FALSE(images().imageAt(QPointF(2, 2)));
  EXPECT_EQ(images().imageAt(centreOf(hits[1]))->image.embedId, QStringLiteral("g1"));
}

// On a long note only the lines around the pointer are searched: an image
// far down is found once scrolled into view, and only visible images are
// recorded for the drop target.
TEST_F(ImageEditorFixture, ImagesFarDownALongNoteAreFoundWhenScrolledTo) {
  writeImage("top.png", {200, 100}, Qt::red);
  writeImage("far.png", {200, 100}, Qt::green);
  Json ops = Json::array({Json{{"insert", notesEditorImageAttachmentInsertMap("top.png", QStringLiteral("t"), 150.0)}}});
  QString lines;
  for (int i = 0; i < 300; ++i) lines += QStringLiteral("line %1\n").arg(i);
  ops.push_back(Json{{"insert", lines.toStdString()}});
  ops.push_back(Json{{"insert", notesEditorImageAttachmentInsertMap("far.png", QStringLiteral("f"), 150.0)}});
  ops.push_back(Json{{"insert", "\nend\n"}});
  open(ops);
  const auto all = images().images();
  ASSERT_EQ(all.size(), 2u);
  editor->setSelection(all[1].position, all[1].position);
  editor->textEdit()->ensureCursorVisible();
  ASSERT_GT(editor->textEdit()->verticalScrollBar()->value(), 0);
  const auto found = images().imageAt(centreOf(all[1]));
  ASSERT_TRUE(found);
  EXPECT_EQ(found->image.embedId, QStringLiteral("f"));
  EXPECT_LT(images().toViewport(all[0].box()).bottom(), 0);  // scrolled out above
  viewport()->grab();
  EXPECT_TRUE(notesEditorInlineImageLayouts().contains(images().selectionKey(all[1].image)));
  EXPECT_FALSE(notesEditorInlineImageLayouts().contains(images().selectionKey(all[0].image)));
}

// A press selects the image (one image in the process); handles appear on
// it; a read-only editor never selects.
TEST_F(ImageEditorFixture, PressSelectsAndReadOnlyDoesNot) {
  writeImage("p.png", {200, 100}, Qt::blue);
  const Json delta = Json::array({Json{{"insert", Json{{"image", "p.png"}}}}, Json{{"insert", "\n"}}});
  open(delta);
  const auto hit = images().images().at(0);
  mouse(QEvent::MouseButtonPress, centreOf(hit));
  mouse(QEvent::MouseButtonRelease, centreOf(hit), Qt::LeftButton, Qt::NoButton);
  const QString key = images().selectionKey(hit.image);
  EXPECT_EQ(notesEditorSelectedImageEmbedId().key(), key);
  EXPECT_TRUE(images().drawState(hit.image).selected);
  EXPECT_TRUE(images().drawState(hit.image).handles);
  EXPECT_TRUE(images().handleAt(images().toViewport(hit.box()).bottomRight()));

  // A second editor with the same image: another key, not selected.
  InlineRichTextBlockEditorConfig config;
  config.delta = delta;
  config.assetDirectory = assets.path();
  config.readOnly = true;
  InlineRichTextBlockEditor other(config);
  other.resize(500, 400);
  other.show();
  QApplication::processEvents();
  auto& readOnly = *other.imageInteraction();
  const auto otherHit = readOnly.images().at(0);
  EXPECT_FALSE(readOnly.drawState(otherHit.image).selected);
  QMouseEvent press(QEvent::MouseButtonPress, readOnly.toViewport(otherHit.box()).center(), QPointF(),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(other.textEdit()->viewport(), &press);
  EXPECT_EQ(notesEditorSelectedImageEmbedId().key(), key);  // unchanged
  EXPECT_FALSE(readOnly.drawState(otherHit.image).handles);
}

// Dragging a handle resizes: right handles grow with the pointer, left
// handles shrink, never below 120; the width reaches the document.
TEST_F(ImageEditorFixture, HandleDragsWriteTheWidth) {
  writeImage("p.png", {600, 300}, Qt::blue);
  struct Case {
    int handle;  // 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right
    qreal dx;
    int stored;
  };
  for (const Case& c : {Case{3, 40, 340}, Case{1, 40, 340}, Case{2, 40, 260}, Case{0, -40, 340}, Case{3, -400, 120}}) {
    open(Json::array({Json{{"insert", "x"}},
                      Json{{"insert", notesEditorImageAttachmentInsertMap("p.png", QStringLiteral("e1"), 300.0)}},
                      Json{{"insert", "\n"}}}));
    std::vector<Json> changes;
    editor->onChanged = [&](const Json& delta) { changes.push_back(delta); };
    auto hit = images().images().at(0);
    mouse(QEvent::MouseButtonPress, centreOf(hit));
    mouse(QEvent::MouseButtonRelease, centreOf(hit), Qt::LeftButton, Qt::NoButton);
    const auto handle = InteractiveImageEmbed::handleRects(images().toViewport(hit.box()))[c.handle].center();
    dragBy(handle, c.dx);
    ASSERT_EQ(changes.size(), 1u) << c.handle << " " << c.dx;
    EXPECT_EQ(payloadOf(editor->currentDelta()[1]["insert"])["width"], c.stored) << c.handle << " " << c.dx;
    // The shown box follows the stored width (within the line).
    hit = images().images().at(0);
    EXPECT_DOUBLE_EQ(hit.box().width(), c.stored);
    EXPECT_EQ(notesEditorSelectedImageEmbedId().key(), images().selectionKey(hit.image));
  }
}

// Resizing a plain image turns it into an "image_attachment" with an embed
// id of its own and keeps it selected.
TEST_F(ImageEditorFixture, ResizingAPlainImageAttachesIt) {
  writeImage("p.png", {600, 300}, Qt::blue);
  open(Json::array({Json{{"insert", Json{{"image", "p.png"}}}, {"attributes", {{"width", "300"}}}},
                    Json{{"insert", "\n"}}}));
  const auto hit = images().images().at(0);
  EXPECT_DOUBLE_EQ(hit.box().width(), 300);
  mouse(QEvent::MouseButtonPress, centreOf(hit));
  mouse(QEvent::MouseButtonRelease, centreOf(hit), Qt::LeftButton, Qt::NoButton);
  dragBy(InteractiveImageEmbed::handleRects(images().toViewport(hit.box()))[3].center(), 20.4);
  const Json op = editor->currentDelta()[0];
  EXPECT_FALSE(op.contains("attributes")) << op.dump();
  const Json payload = payloadOf(op["insert"]);
  EXPECT_EQ(payload["width"], 320);
  EXPECT_EQ(payload["path"], "p.png");
  ASSERT_TRUE(payload["embedId"].is_string());
  const auto after = images().images().at(0);
  EXPECT_EQ(notesEditorSelectedImageEmbedId().key(), images().selectionKey(after.image));
}

// A press and a move beyond the drag distance start a drag whose payload
// re-creates the image; while it runs the image is drawn faint. Read-only
// editors drag too; a double click opens the zoom view.
TEST_F(ImageEditorFixture, DragAndZoomStartFromTheImage) {
  writeImage("p.png", {200, 100}, Qt::blue);
  for (const bool readOnly : {false, true}) {
    open(Json::array({Json{{"insert", "abc"}},
                      Json{{"insert", notesEditorImageAttachmentInsertMap("p.png", QStringLiteral("e1"), 200.0)}},
                      Json{{"insert", "\n"}}}),
         readOnly);
    const auto hit = images().images().at(0);
    std::optional<DraggedInlineImage> dragged;
    bool faint = false;
    images().runDrag = [&](QDrag* drag) {
      dragged = notesInlineImageFromMimeData(drag->mimeData());
      faint = images().drawState(hit.image).dragging;
      EXPECT_FALSE(drag->pixmap().isNull());
    };
    const QPointF at = centreOf(hit);
    mouse(QEvent::MouseButtonPress, at);
    mouse(QEvent::MouseMove, at + QPointF(2, 0), Qt::NoButton, Qt::LeftButton);
    EXPECT_FALSE(dragged);  // below the drag distance
    mouse(QEvent::MouseMove, at + QPointF(40, 0), Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, at + QPointF(40, 0), Qt::LeftButton, Qt::NoButton);
    ASSERT_TRUE(dragged) << readOnly;
    EXPECT_TRUE(faint);
    EXPECT_FALSE(images().drawState(hit.image).dragging);
    EXPECT_EQ(dragged->path, "p.png");
    EXPECT_EQ(dragged->sourceBlockId, "b1");
    EXPECT_EQ(dragged->sourceOffset, 3);
    EXPECT_EQ(dragged->embedId, QStringLiteral("e1"));
    EXPECT_EQ(dragged->width, 200.0);
    EXPECT_EQ(dragged->insertMap, editor->currentDelta()[1]["insert"]);

    QStringList zoomed;
    images().showZoomedImage = [&](const QString& path, const QString& folder) { zoomed << path << folder; };
    mouse(QEvent::MouseButtonDblClick, at);
    EXPECT_EQ(zoomed, (QStringList{"p.png", assets.path()}));
  }
}

// A dragged image dropped on the editor lands between images by the band
// rule, else at the text position under the pointer; the preview clears
// the image selection and moves the caret. Read-only editors refuse it.
TEST_F(ImageEditorFixture, DropTargetPlacesDraggedImages) {
  writeImage("a.png", {200, 100}, Qt::blue);
  writeImage("b.png", {200, 100}, Qt::red);
  open(Json::array({Json{{"insert", "x"}},
                    Json{{"insert", notesEditorImageAttachmentInsertMap("a.png", QStringLiteral("a"), 150.0)}},
                    Json{{"insert", notesEditorImageAttachmentInsertMap("b.png", QStringLiteral("b"), 150.0)}},
                    Json{{"insert", "\n\n\n\n\nsecond line of text\n"}}}));
  viewport()->grab();  // a paint records the layouts
  const auto hits = images().images();
  ASSERT_EQ(hits.size(), 2u);
  std::vector<std::pair<QString, int>> moves;
  editor->onMoveInlineImage = [&](const DraggedInlineImage& image, int offset) { moves.push_back({image.path, offset}); };
  DraggedInlineImage image;
  image.path = "z.png";
  image.insertMap = Json{{"image", "z.png"}};
  const auto send = [&](QPointF at) {
    std::unique_ptr<QMimeData> data(notesInlineImageMimeData(image));
    QDragEnterEvent enter(at.toPoint(), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport(), &enter);
    QDragMoveEvent move(at.toPoint(), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport(), &move);
    const bool accepted = move.isAccepted();
    QDropEvent drop(at, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport(), &drop);
    return accepted;
  };
  const QRectF second = images().toViewport(hits[1].outer);
  notesEditorSelectedImageEmbedId().setKey(images().selectionKey(hits[0].image));
  ASSERT_TRUE(send(second.center() + QPointF(second.width() / 4, 0)));  // right half of b
  EXPECT_FALSE(notesEditorSelectedImageEmbedId().key());
  send(second.center() - QPointF(second.width() / 4, 0));  // left half of b
  send(QPointF(second.right() + 30, second.top() - 10));    // beyond the last, in its band
  ASSERT_EQ(moves.size(), 3u);
  EXPECT_EQ(moves[0], (std::pair<QString, int>{"z.png", 3}));
  EXPECT_EQ(moves[1].second, 2);
  EXPECT_EQ(moves[2].second, 3);
  EXPECT_EQ(editor->selectionBase(), 3);

  // Far below the images: the text position under the pointer decides.
  send(caretPoint(14));
  ASSERT_EQ(moves.size(), 4u);
  EXPECT_EQ(moves[3].second, 14);

  open(editor->currentDelta(), true);
  editor->onMoveInlineImage = [&](const DraggedInlineImage&, int) { moves.push_back({"readonly", 0}); };
  EXPECT_FALSE(send(QPointF(20, 20)));
  EXPECT_EQ(moves.size(), 4u);
}

// Every paint records the visible images of the editor; an editor that
// goes away leaves no record.
TEST_F(ImageEditorFixture, LayoutRecordsFollowTheEditor) {
  writeImage("a.png", {200, 100}, Qt::blue);
  open(Json::array({Json{{"insert", notesEditorImageAttachmentInsertMap("a.png", QStringLiteral("a"), 150.0)}},
                    Json{{"insert", "\n"}}}));
  viewport()->grab();
  const qint64 identity = images().identity();
  const QString key = notesEditorInlineImageSelectionKey(identity, QStringLiteral("a"), "a.png");
  ASSERT_TRUE(notesEditorInlineImageLayouts().contains(key));
  const auto& record = notesEditorInlineImageLayouts()[key];
  EXPECT_EQ(record.documentOffset, 0);
  EXPECT_EQ(record.editorIdentity, identity);
  EXPECT_EQ(record.globalRect, images().toGlobal(images().images().at(0).outer));
  editor.reset();
  for (const auto& layout : notesEditorInlineImageLayouts()) EXPECT_NE(layout.editorIdentity, identity);
}

// The context menu knows embeds: over an image (or just after it) Copy and
// Cut act on the image; otherwise on the selection; Paste unless read-only;
// Select all always.
TEST_F(ImageEditorFixture, ContextMenuEntries) {
  writeImage("a.png", {200, 100}, Qt::blue);
  const Json delta = Json::array({Json{{"insert", "hello "}},
                                  Json{{"insert", notesEditorImageAttachmentInsertMap("a.png", QStringLiteral("a"), 150.0)}},
                                  Json{{"insert", "world\n"}}});
  const auto ids = [&](QPointF at) {
    QStringList out;
    for (const auto& entry : editor->contextMenuEntries(at)) out << entry.id;
    return out.join(',');
  };
  for (const bool readOnly : {false, true}) {
    open(delta, readOnly);
    const auto hit = images().images().at(0);
    const QRectF box = images().toViewport(hit.box());
    const QPointF onText = caretPoint(11);
    editor->setSelection(0, 3);  // text selected elsewhere
    EXPECT_EQ(ids(box.center() + QPointF(box.width() / 4, 0)), readOnly ? "copy,select_all" : "copy,cut,paste,select_all");
    editor->setSelection(12, 12);
    EXPECT_EQ(ids(onText), readOnly ? "select_all" : "paste,select_all");
    editor->setSelection(8, 10);
    EXPECT_EQ(ids(onText), readOnly ? "copy,select_all" : "copy,cut,paste,select_all");
  }
  // Cut over the image: its signature on the clipboard, the image gone.
  open(delta);
  const auto hit = images().images().at(0);
  for (const auto& entry : editor->contextMenuEntries(images().toViewport(hit.box()).center())) {
    if (entry.id == "cut") entry.run();
  }
  EXPECT_EQ(QApplication::clipboard()->text(), "a.png");
  EXPECT_EQ(editor->currentDelta(), Json::parse(R"([{"insert":"hello world\n"}])"));
  for (const auto& entry : editor->contextMenuEntries(QPointF(5, 5))) {
    if (entry.id == "select_all") entry.run();
  }
  EXPECT_EQ(editor->selectionBase(), 0);
  EXPECT_EQ(editor->selectionExtent(), 11);
  QApplication::clipboard()->clear();
}

// A copied embed from another note brings its file along: relative paths
// that name an existing file are imported and rewritten; anything else is
// left as it was.
TEST(NotesEditorRebaseTest, CopiedEmbedsBringTheirFiles) {
  TempDir source;
  QDir().mkpath(source.file("A.note.assets"));
  for (const char* name : {"A.note.assets/p.png", "A.note.assets/r.pdf", "A.note.assets/v.mp4"}) {
    QFile file(source.file(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
  }
  QStringList imported;
  const NotesReferencedFileImporter import = [&](const QString& path) -> std::optional<QString> {
    imported << path;
    return QStringLiteral("B.note.assets\\") + QFileInfo(path).fileName().replace("r.pdf", "r 2.pdf");
  };
  const QString dir = source.path();
  const Json image = notesEditorImageAttachmentInsertMap("A.note.assets\\p.png", QStringLiteral("e1"), 200.0);
  const Json rebased = notesEditorRebaseCopiedEmbedInsertMap(image, dir, import);
  EXPECT_EQ(payloadOf(rebased), Json::parse(R"({"kind":"image","path":"B.note.assets\\p.png","name":"p.png","embedId":"e1","width":200})"));
  EXPECT_EQ(notesEditorRebaseCopiedEmbedInsertMap(Json{{"video", "A.note.assets/v.mp4"}}, dir, import),
            (Json{{"video", "B.note.assets\\v.mp4"}}));
  const Json file = NoteEditorDelta::customEmbedInsertMap(
      "file_attachment", Json::parse(R"({"kind":"file","path":"A.note.assets\\r.pdf","name":"r.pdf","extension":".pdf"})"));
  EXPECT_EQ(payloadOf(notesEditorRebaseCopiedEmbedInsertMap(file, dir, import)),
            Json::parse(R"({"kind":"file","path":"B.note.assets\\r 2.pdf","name":"r 2.pdf","extension":".pdf"})"));
  ASSERT_EQ(imported.size(), 3);
  EXPECT_EQ(imported[0], source.file("A.note.assets/p.png"));

  imported.clear();
  for (const Json& unchanged : {Json{{"image", "https://example.invalid/x.png"}}, Json{{"image", "data:image/png;base64,AA=="}},
                                Json{{"image", source.file("A.note.assets/p.png").toStdString()}},
                                Json{{"image", "A.note.assets/missing.png"}}, Json{{"custom", "{broken"}}}) {
    EXPECT_EQ(notesEditorRebaseCopiedEmbedInsertMap(unchanged, dir, import), unchanged) << unchanged.dump();
  }
  EXPECT_TRUE(imported.isEmpty());
  // A failed import keeps the embed.
  EXPECT_EQ(notesEditorRebaseCopiedEmbedInsertMap(image, dir, [](const QString&) { return std::nullopt; }), image);
}

}  // namespace
