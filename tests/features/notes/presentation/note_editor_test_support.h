#pragma once

// Helpers shared by the note editor's tests: PNG bytes, reading a custom
// embed's payload, and an editor opened on a note of a temporary root.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <memory>

#include "workspace/workspace_state.h"
#include "features/notes/domain/editor_delta.h"
#include "features/notes/presentation/inline_rich_text_block_editor.h"
#include "support/test_support.h"

// The PNG encoding of a plain image.
inline QByteArray testPngBytes(int width = 40, int height = 20, QColor color = Qt::red) {
  QImage image(width, height, QImage::Format_ARGB32);
  image.fill(color);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return png;
}

// The decoded payload of a {"custom": ...} insert map.
inline Json customPayloadOf(const Json& insert) {
  const auto embed = NoteEditorDelta::customEmbedFromText(QString::fromStdString(insert["custom"].get<std::string>()));
  EXPECT_TRUE(embed.has_value()) << insert.dump();
  return embed ? Json::parse(embed->data.toStdString()) : Json();
}

// An editor holding "ab\n" with the caret after "a", editing the note `id`
// of a temporary data root (the note file exists).
struct NoteEditorFixture : ::testing::Test {
  testing_support::TempDir root;
  NoteEntry entry;
  std::unique_ptr<InlineRichTextBlockEditor> editor;

  void openNote(const QString& id) {
    entry.id = id;
    entry.relativePath = id;
    entry.fileName = QFileInfo(id).fileName();
    entry.extension = ".note";
    QDir().mkpath(QFileInfo(root.file(id)).absolutePath());
    testing_support::writeText(root.file(id), "{}");
    InlineRichTextBlockEditorConfig config;
    config.delta = Json::parse(R"([{"insert":"ab\n"}])");
    config.blockId = "b1";
    editor = std::make_unique<InlineRichTextBlockEditor>(config);
    editor->setSelection(1, 1);
  }
};
