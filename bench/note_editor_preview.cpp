// Shows the note editor on a sample note (a heading, a checklist, a link, an
// inline image and an attachment card) in a window of its own, for looking
// at it under a display: bench/note_editor_preview.sh takes a screenshot.
// Quits by itself after the number of seconds given (default 8).
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>

#include "features/notes/application/workspace_controller_notes.h"
#include "features/notes/infrastructure/notes_module_storage.h"
#include "features/notes/domain/editor_delta.h"
#include "features/notes/domain/note_file_codec.h"
#include "features/notes/presentation/notes_document_editor_pane.h"

// Builds a throwaway data root on disk, reads it back through the notes storage and shows the
// result in a real editor pane. The picture and the note file have to be written before the
// reload, which fills the state that the pane's note is picked from. Edits come back through a
// callback that replaces that same state, until a timer ends the event loop.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // Text that is not a number gives 0, so the window closes as soon as the event loop runs.
  const int seconds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 8;
  QTemporaryDir dir;
  const QString root = dir.path() + QStringLiteral("/root");
  // Also creates the parent folders, including the one the note file itself is written to.
  QDir().mkpath(root + QStringLiteral("/notes/项目/周报.note.assets"));

  QImage image(480, 270, QImage::Format_RGB32);
  QPainter painter(&image);
  QLinearGradient gradient(0, 0, 480, 270);
  gradient.setColorAt(0, QColor(0x60, 0xa5, 0xfa));
  gradient.setColorAt(1, QColor(0x34, 0xd3, 0x99));
  painter.fillRect(image.rect(), gradient);
  painter.setPen(Qt::white);
  painter.setFont(QFont(QStringLiteral("sans"), 28, QFont::Bold));
  painter.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("p.png"));
  // Painting has to finish before the image is saved.
  painter.end();
  image.save(root + QStringLiteral("/notes/项目/周报.note.assets/p.png"));

  using namespace NoteEditorDelta;
  delta::Delta d;
  d.insert(QStringLiteral("本周计划"));
  // Line formats sit on the newline that ends the line, so this one turns the text inserted before
  // it into a heading.
  d.insert("\n", Json{{"header", 1}});
  d.insert(QStringLiteral("整理需求文档"));
  d.insert("\n", Json{{"list", "checked"}});
  d.insert(QStringLiteral("评审 "));
  d.insert(QStringLiteral("编辑器"), Json{{"bold", true}});
  d.insert(QStringLiteral(" 设计"));
  d.insert("\n", Json{{"list", "unchecked"}});
  d.insert(QStringLiteral("参考资料："));
  d.insert(QStringLiteral("https://example.com/guide"), Json{{"link", "https://example.com/guide"}});
  d.insert(QStringLiteral("\n"));
  d.insertEmbed(notesEditorImageAttachmentInsertMap(QStringLiteral("周报.note.assets\\p.png"),
                                                    QStringLiteral("block-1"), 320.0));
  d.insert(QStringLiteral("\n引用一句话"));
  d.insert("\n", Json{{"blockquote", true}});
  // Only p.png is written to the assets folder, so this card points to a file that does not exist.
  d.insertEmbed(customEmbedInsertMap(QStringLiteral("file_attachment"),
                                     Json{{"kind", "file"}, {"path", "周报.note.assets\\计划.pdf"},
                                          {"name", "计划.pdf"}, {"extension", ".pdf"}}));
  d.insert(QStringLiteral("\n"));
  d.insertEmbed(Json{{"video", "D:\\录像\\演示.mp4"}});
  d.insertEmbed(Json{{"formula", "e=mc^2"}});
  d.insert(QStringLiteral("\n"));
  NoteDocument doc;
  doc.blocks.push_back(std::make_shared<ParagraphBlock>(QStringLiteral("b1"), d.toJson()));
  NotesModuleStorage::atomicWriteText(root + QStringLiteral("/notes/项目/周报.note"),
                                      NoteFileCodec::serializeNoteDocument(doc));

  NotesWorkspaceState state;
  state.dataRoot = root;
  state = WorkspaceControllerNotesActions::reloadNotesFromStorage(state, std::nullopt, std::nullopt).state;
  NotesEditorActions actions;
  // Captures the state by reference; it is declared before the pane and so outlives it.
  actions.updateNoteContent = [&](const QString& id, const QString& text) {
    state = WorkspaceControllerNotesActions::updateNoteContent(state, id, text).state;
  };
  NotesDocumentEditorPane pane(actions);
  pane.setWindowTitle(QStringLiteral("Orvelle note editor"));
  pane.resize(900, 680);
  pane.move(0, 0);
  // Matches by the end of the id; with no match the pane opens without a note.
  for (const auto& note : state.lists.notes) {
    if (note.id.endsWith(QStringLiteral("周报.note"))) pane.showNote(note, root, QStringLiteral("项目"), false);
  }
  pane.show();
  // Offset 4 is the end of the four-character heading, before its newline.
  pane.editor()->setSelection(4, 4);
  pane.editor()->textEdit()->setFocus();
  QTimer::singleShot(seconds * 1000, &app, &QApplication::quit);
  const int code = app.exec();
  // Writes may still be queued here, and the temporary directory is deleted when main returns.
  NotesModuleStorage::waitForAllQueuedWrites();
  return code;
}
