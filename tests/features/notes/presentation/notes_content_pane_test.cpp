/*
 * Checks which page NotesContentPane builds for a workspace state and a view, and what that page
 * shows and does. A typical test puts files under the fixture's data root, scans them into a
 * WorkspaceState, passes it to showState and reads the resulting page through its kind, its typed
 * pointer or its named child widgets. Hooks are filled in before a pane is constructed from them,
 * and they record what the page asks the outside to do. States are snapshots: a later change on
 * disk or in a list reaches the pane only through another showState call.
 */
#include "features/notes/presentation/notes_content_pane.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>

#include "features/notes/application/workspace_controller_notes.h"
#include "features/notes/domain/note_file_codec.h"
#include "features/notes/presentation/binary_file_viewer.h"
#include "features/notes/presentation/external_text_file_editor.h"
#include "features/notes/presentation/folder_overview_page.h"
#include "features/notes/presentation/notes_content_widgets.h"
#include "features/notes/presentation/pdf_engine/note_pdf_preview.h"
#include "notes_content_test_support.h"
#include "support/local_http_server.h"

namespace {

// EXPECT_NE records a failure but does not stop the test, so a missing page or label yields an
// empty string instead of a null dereference, and the object name is printed to show which label
// was absent.
QString labelText(const QWidget* page, const char* name) {
  const QLabel* label = page ? page->findChild<QLabel*>(QString::fromLatin1(name)) : nullptr;
  EXPECT_NE(label, nullptr) << name;
  return label ? label->text() : QString();
}

// findChildren returns the labels in child order, so comparing the whole list checks the order of
// the rows as well as their names.
QStringList rowTitles(const QWidget* page) {
  QStringList titles;
  for (const QLabel* title : page->findChildren<QLabel*>(QStringLiteral("notesOverviewRowTitle"))) titles << title->text();
  return titles;
}

class NotesContentPaneTest : public NotesContentFixture {
 protected:
  NotesContentPaneTest() {
    // Each hook adds its own prefix to the id, so a test can tell which hook fired and not just
    // for which item. The list is never cleared within a test, so expectations cover the
    // activations in the order they happened.
    hooks_.activateFolder = [this](const QString& id) { activated_ << QStringLiteral("folder:") + id; };
    hooks_.activateNote = [this](const QString& id) { activated_ << QStringLiteral("note:") + id; };
    hooks_.activateTrashFolder = [this](const QString& id) { activated_ << QStringLiteral("trash-folder:") + id; };
    hooks_.activateTrashNote = [this](const QString& id) { activated_ << QStringLiteral("trash-note:") + id; };
  }

  NotesContentHooks hooks_;
  QStringList activated_;
};

// Folders and files are created out of order on purpose: 项目 before Alpha and b.md before a.bin.
// The expected rows therefore prove sorting within each group, with folders ahead of files.
TEST_F(NotesContentPaneTest, RootOverviewListsTopLevelFoldersThenEntries) {
  QDir().mkpath(path(QStringLiteral("notes/项目/版本规划")));
  QDir().mkpath(path(QStringLiteral("notes/Alpha")));
  write(QStringLiteral("notes/b.md"), QStringLiteral("# B"));
  write(QStringLiteral("notes/a.bin"), QStringLiteral("x"));
  // This file and the folder 版本规划 sit one level down, so neither may count towards the root's
  // totals of 2 folders and 2 files.
  write(QStringLiteral("notes/项目/inner.txt"), QStringLiteral("inner"));

  // The second id names a folder that does not exist. The pane must fall back to the root
  // overview, so both passes share the same expectations.
  for (const QString& activeFolder : {kNotesRootId, QStringLiteral("notes/gone")}) {
    NotesContentPane pane(hooks_);
    pane.showState(scannedState(activeFolder, QString()), NotesContentView{});
    ASSERT_EQ(pane.pageKind(), NotesContentPane::PageKind::folderOverview);
    QWidget* page = pane.page();
    EXPECT_EQ(labelText(page, "notesOverviewTopLine"), QStringLiteral("全部笔记"));
    EXPECT_EQ(labelText(page, "notesOverviewTitle"), QStringLiteral("全部笔记"));
    EXPECT_EQ(notes_content_widgets::tagTexts(page->findChild<QWidget*>(QStringLiteral("notesOverviewTags"))),
              (QStringList{QStringLiteral("2 个目录"), QStringLiteral("2 个文件")}));
    EXPECT_EQ(labelText(page, "notesOverviewLocation"), root_ + QStringLiteral("/notes"));
    EXPECT_EQ(rowTitles(page), (QStringList{"Alpha", QStringLiteral("项目"), "a.bin", "b.md"}));
  }

  NotesContentPane pane(hooks_);
  pane.showState(scannedState(kNotesRootId, QString()), NotesContentView{});
  // pageAs gives null when the current page is of another type, so the pointer is checked before
  // rows are activated through it.
  auto* overview = pane.pageAs<FolderOverviewPage>();
  ASSERT_NE(overview, nullptr);
  EXPECT_TRUE(overview->activateRow(QStringLiteral("notes/项目")));
  EXPECT_TRUE(overview->activateRow(QStringLiteral("notes/b.md")));
  // Rows are activated by id, and the hook receives that same id. A folder row and a file row must
  // reach different hooks.
  EXPECT_EQ(activated_, (QStringList{QStringLiteral("folder:notes/项目"), QStringLiteral("note:notes/b.md")}));
}

TEST_F(NotesContentPaneTest, FolderOverviewShowsPathTagsAndTheEmptyBox) {
  QDir().mkpath(path(QStringLiteral("notes/项目/版本规划")));
  NotesContentPane pane(hooks_);
  WorkspaceState state = scannedState(QStringLiteral("notes/项目/版本规划"), QString());
  pane.showState(state, NotesContentView{});
  QWidget* page = pane.page();
  // The top line is the path below the notes root, with the root itself left out, while the title
  // is only the last part.
  EXPECT_EQ(labelText(page, "notesOverviewTopLine"), QStringLiteral("项目 / 版本规划"));
  EXPECT_EQ(labelText(page, "notesOverviewTitle"), QStringLiteral("版本规划"));
  const QStringList tags =
      notes_content_widgets::tagTexts(page->findChild<QWidget*>(QStringLiteral("notesOverviewTags")));
  // Only the first two tags are compared, because a creation time may follow them and its value
  // depends on when and where the test runs.
  ASSERT_GE(tags.size(), 2);
  EXPECT_EQ(tags.mid(0, 2), (QStringList{QStringLiteral("0 个目录"), QStringLiteral("0 个文件")}));
  EXPECT_EQ(labelText(page, "notesOverviewEmpty"), QStringLiteral("这个目录下当前没有直接子目录或文件。"));
  EXPECT_EQ(labelText(page, "notesOverviewLocation"), root_ + QStringLiteral("/notes/项目/版本规划"));

  // A redraw with the same contents keeps the page (and its scroll position).
  pane.showState(state, NotesContentView{});
  // The pointers are compared because a rebuilt page would show the same text and pass any check
  // on labels.
  EXPECT_EQ(pane.page(), page);
}

// Calls the content function directly with hand-made records, since the creation time of a real
// folder cannot be set to empty from here. No pane or disk is involved.
TEST_F(NotesContentPaneTest, FolderWithoutCreationTimeHasNoCreationTagOrSubtitle) {
  NoteFolder parent{QStringLiteral("notes/P"), QStringLiteral("P"), std::nullopt, QString(), QString()};
  // The fourth value, the creation time, is empty, so this row's subtitle is the bare 目录 with no
  // separator after it. The entry below has a time and gets the longer form.
  NoteFolder child{QStringLiteral("notes/P/C"), QStringLiteral("C"), QStringLiteral("notes/P"), QString(), QString()};
  NoteEntry entry;
  entry.id = QStringLiteral("notes/P/x.note");
  entry.folderId = QStringLiteral("notes/P");
  entry.fileName = QStringLiteral("x.note");
  entry.createdAt = QStringLiteral("2026-03-01 10:00");
  const FolderOverviewContent content =
      notes_content::folderOverviewContent({child}, {entry}, parent.createdAt, parent.name, QString(), QString());
  // The parent's creation time is empty too, so the list must end after the two counts. Comparing
  // the full list, not just its start, is what shows there is no third tag.
  EXPECT_EQ(content.tags, (QStringList{QStringLiteral("1 个目录"), QStringLiteral("1 个文件")}));
  ASSERT_EQ(content.rows.size(), 2u);
  EXPECT_EQ(content.rows[0].subtitle, QStringLiteral("目录"));
  EXPECT_EQ(content.rows[1].subtitle, QStringLiteral("文件 / 创建于 2026-03-01 10:00"));
  EXPECT_EQ(content.rows[1].icon, FolderOverviewRow::Icon::nativeNote);
}

TEST_F(NotesContentPaneTest, TrashViewShowsEmptyCardOrTheTrashFolderOverview) {
  NotesContentPane pane(hooks_);
  WorkspaceState state = scannedState(kNotesRootId, QString());
  NotesContentView view;
  // The trash flag outranks the active folder: the state still points at the notes root, yet the
  // pane shows the trash.
  view.trashView = true;
  pane.showState(state, view);
  EXPECT_EQ(pane.pageKind(), NotesContentPane::PageKind::emptyTrash);
  EXPECT_EQ(labelText(pane.page(), "notesEmptyTrash"), QStringLiteral("垃圾桶为空。"));

  // The trashed folder exists only in memory. Its fourth value appears later as the creation tag,
  // and its fifth as the deletion time in the top line.
  NoteFolder trashed{QStringLiteral("notes/.trash/items/1/旧项目"), QStringLiteral("旧项目"), std::nullopt,
                     QStringLiteral("2026-01-02 08:00"), QStringLiteral("2026-03-09 12:00")};
  NoteEntry inside;
  inside.id = trashed.id + QStringLiteral("/plan.md");
  inside.folderId = trashed.id;
  inside.fileName = QStringLiteral("plan.md");
  inside.kind = NoteEntryKind::textFile;
  inside.content = QStringLiteral("plan");
  state = state.copyWith({});
  WorkspaceStateChanges changes;
  // Only the two trash lists are set in the changes, so the scanned folders and notes carry over
  // to the new state.
  changes.trashFolders = makeSharedList(std::vector<NoteFolder>{trashed});
  changes.trashNotes = makeSharedList(std::vector<NoteEntry>{inside});
  state = state.copyWith(changes);
  // The open trash folder is chosen in the view, not in the workspace state, so the same state can
  // be drawn again with a different focus.
  view.activeTrashFolderId = trashed.id;
  pane.showState(state, view);
  ASSERT_EQ(pane.pageKind(), NotesContentPane::PageKind::trashFolderOverview);
  QWidget* page = pane.page();
  EXPECT_EQ(labelText(page, "notesOverviewTopLine"), QStringLiteral("垃圾桶 / 删除于 2026-03-09 12:00"));
  EXPECT_EQ(labelText(page, "notesOverviewTitle"), QStringLiteral("旧项目"));
  EXPECT_EQ(notes_content_widgets::tagTexts(page->findChild<QWidget*>(QStringLiteral("notesOverviewTags"))),
            (QStringList{QStringLiteral("0 个目录"), QStringLiteral("1 个文件"), QStringLiteral("创建于 2026-01-02 08:00")}));
  ASSERT_TRUE(pane.pageAs<FolderOverviewPage>()->activateRow(inside.id));
  // The row has to go to the trash hook. The plain note hook would have recorded the prefix
  // "note:" instead.
  EXPECT_EQ(activated_, QStringList{QStringLiteral("trash-note:") + inside.id});

  // The focused trash note opens read-only with the trash path as its folder.
  view.activeTrashNoteId = inside.id;
  pane.showState(state, view);
  ASSERT_EQ(pane.pageKind(), NotesContentPane::PageKind::textFile);
  auto* editor = pane.pageAs<ExternalTextFileEditor>();
  EXPECT_TRUE(editor->contentField()->isReadOnly());
  EXPECT_TRUE(editor->tags().contains(QStringLiteral("只读预览")));
  // The folder id is still set in the view, so this also shows that a focused trash note wins over
  // the open trash folder. The label uses the folder's name, not its path under .trash.
  EXPECT_TRUE(editor->tags().contains(QStringLiteral("目录 垃圾桶 / 旧项目")));
}

TEST_F(NotesContentPaneTest, EditingATextFileWritesTheWholeTextOnceTheQueueDrains) {
  write(QStringLiteral("notes/todo.txt"), QStringLiteral("old line\n"));
  NotesWorkspaceState notes;
  notes.dataRoot = root_;
  WorkspaceState state = scannedState(kNotesRootId, QStringLiteral("notes/todo.txt"));
  // The notes actions work on their own state type, so the scanned lists are copied into it. That
  // way the action starts from the same note the pane shows.
  notes.lists =
      NotesSnapshot{*state.folders, state.notes->toVector(), *state.trashFolders, state.trashNotes->toVector()};
  int saves = 0;
  // Stands in for the application: runs the real update action and keeps the state it returns, so
  // each save builds on the one before. The references to locals are sound because the pane is
  // declared later and destroyed first.
  hooks_.updateNoteContent = [&](const QString& id, const QString& text) {
    ++saves;
    notes = effectsRun(WorkspaceControllerNotesActions::updateNoteContent(notes, id, text)).state;
  };
  NotesContentPane pane(hooks_);
  pane.resize(900, 700);
  // The pane is shown so that the field can take the focus and receive key events.
  pane.show();
  pane.showState(state, NotesContentView{});
  ASSERT_EQ(pane.pageKind(), NotesContentPane::PageKind::textFile);
  auto* editor = pane.pageAs<ExternalTextFileEditor>();
  EXPECT_FALSE(editor->canPreview());
  // "old line\n" counts as 2 words and 2 lines, since the newline at the end opens an empty last
  // line in a text file.
  EXPECT_EQ(editor->tags(), (QStringList{QStringLiteral("外部文本文件"), ".txt", QStringLiteral("目录 笔记根目录"),
                                         QStringLiteral("更新于 ") + state.notes->front().updatedAt,
                                         QStringLiteral("2 字"), QStringLiteral("2 行")}));
  QPlainTextEdit* field = editor->contentField();
  EXPECT_EQ(field->toPlainText(), QStringLiteral("old line\n"));
  EXPECT_EQ(saves, 0);  // filling the field is no edit

  field->setFocus();
  // The cursor moves behind the final newline, so the typed text forms a second line instead of
  // going in front of the old one.
  field->moveCursor(QTextCursor::End);
  QTest::keyClicks(field, QStringLiteral("new "));
  field->insertPlainText(QStringLiteral("新的"));  // as an input method commits it
  // The four keystrokes of "new " give four changes and the inserted 新的 gives one, although it has
  // two characters: 4 + 1 = 5.
  EXPECT_EQ(saves, 5);  // one save per change
  // Saving only queues the write, so the file may still be old at this point. Reading it before
  // the queue is empty would make the next check depend on timing.
  NotesModuleStorage::waitForAllQueuedWrites();
  EXPECT_EQ(text(QStringLiteral("notes/todo.txt")), QStringLiteral("old line\nnew 新的"));

  // The shell redraws with the saved entry: the focused field keeps its text
  // and the counts follow the stored content.
  WorkspaceStateChanges changes;
  changes.notes = makeSharedList(notes.lists.notes);
  pane.showState(state.copyWith(changes), NotesContentView{});
  EXPECT_EQ(pane.pageAs<ExternalTextFileEditor>(), editor);
  // Latin words count once and Chinese characters one by one: old, line, new, 新, 的 make 5. The tag
  // was 2 before, so it must have been refreshed while the editor stayed the same.
  EXPECT_TRUE(editor->tags().contains(QStringLiteral("5 字")));
  EXPECT_EQ(field->toPlainText(), QStringLiteral("old line\nnew 新的"));
}

TEST_F(NotesContentPaneTest, TrashTextFileIsReadOnlyButItsPreviewSwitchWorks) {
  NoteEntry csv;
  csv.id = QStringLiteral("notes/.trash/items/7/t.csv");
  csv.folderId = kNotesRootId;
  csv.fileName = QStringLiteral("t.csv");
  csv.extension = QStringLiteral(".csv");
  csv.kind = NoteEntryKind::textFile;
  // The header has two cells and the data row three, to show what happens to a row that is too
  // long. The content is set here and no file is written for this note.
  csv.content = QStringLiteral("a,b\n1,2,3\n");
  WorkspaceState state = scannedState(kNotesRootId, QString());
  WorkspaceStateChanges changes;
  changes.trashNotes = makeSharedList(std::vector<NoteEntry>{csv});
  state = state.copyWith(changes);
  bool saved = false;
  // The hook only raises a flag, so a single call would be noticed, whether it came from filling
  // the field or from the key presses.
  hooks_.updateNoteContent = [&](const QString&, const QString&) { saved = true; };
  NotesContentPane pane(hooks_);
  pane.show();
  NotesContentView view;
  view.trashView = true;
  view.activeTrashNoteId = csv.id;
  pane.showState(state, view);
  auto* editor = pane.pageAs<ExternalTextFileEditor>();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->tags().mid(0, 3), (QStringList{QStringLiteral("外部文本文件"), QStringLiteral("只读预览"), ".csv"}));
  editor->contentField()->setFocus();
  QTest::keyClicks(editor->contentField(), QStringLiteral("zz"));
  EXPECT_EQ(editor->contentField()->toPlainText(), csv.text());
  EXPECT_FALSE(saved);

  ASSERT_TRUE(editor->canPreview());
  // Clicks the real button instead of calling setShowPreview, because the point is that the switch
  // stays usable while the text is read-only.
  editor->findChild<QToolButton*>(QStringLiteral("notesExternalPreviewSegment"))->click();
  auto* table = qobject_cast<QTableWidget*>(editor->previewWidget());
  ASSERT_NE(table, nullptr);
  // The header "a,b" fixes the width at 2, so the third cell of "1,2,3" gets no column. The header
  // line is not a row and the final newline adds none, which leaves one row.
  EXPECT_EQ(table->columnCount(), 2);
  EXPECT_EQ(table->rowCount(), 1);
  EXPECT_EQ(table->horizontalHeaderItem(1)->text(), "b");
  EXPECT_EQ(table->item(0, 1)->text(), "2");
}

TEST_F(NotesContentPaneTest, PreviewsRenderFromTheFieldAndKeepTheSwitchAmongTextFiles) {
  // Holds nothing but line breaks and spaces, in both newline styles. The file is not zero bytes
  // long, yet the preview must treat it as an empty table.
  write(QStringLiteral("notes/blank.csv"), QStringLiteral("\n  \n\r\n"));
  write(QStringLiteral("notes/bad.json"), QStringLiteral("{\"a\":"));
  write(QStringLiteral("notes/good.json"), QStringLiteral("{\"z\":1,\"a\":2}"));
  write(QStringLiteral("notes/pic.png"), QStringLiteral("not really"));
  NotesContentPane pane(hooks_);
  pane.show();
  pane.showState(scannedState(kNotesRootId, QStringLiteral("notes/blank.csv")), NotesContentView{});
  auto* editor = pane.pageAs<ExternalTextFileEditor>();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->previewWidget(), nullptr);  // starts on the source
  editor->setShowPreview(true);
  auto* empty = qobject_cast<QLabel*>(editor->previewWidget());
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->text(), QStringLiteral("CSV 为空"));

  pane.showState(scannedState(kNotesRootId, QStringLiteral("notes/bad.json")), NotesContentView{});
  // Moving between text files reuses the editor, so the preview is still on and setShowPreview is
  // not called again for the JSON files.
  EXPECT_EQ(pane.pageAs<ExternalTextFileEditor>(), editor);  // still previewing
  auto* failed = qobject_cast<QLabel*>(editor->previewWidget());
  ASSERT_NE(failed, nullptr);
  EXPECT_EQ(failed->text(), QStringLiteral("JSON 解析失败"));

  pane.showState(scannedState(kNotesRootId, QStringLiteral("notes/good.json")), NotesContentView{});
  auto* pretty = qobject_cast<QPlainTextEdit*>(editor->previewWidget());
  ASSERT_NE(pretty, nullptr);
  // The key z must stay ahead of a, as in the source. QJsonObject sorts its keys, so formatting
  // through it would swap them.
  EXPECT_EQ(pretty->toPlainText(), QStringLiteral("{\n  \"z\": 1,\n  \"a\": 2\n}"));

  // Another kind of view in between starts the switch again at the source.
  pane.showState(scannedState(kNotesRootId, QStringLiteral("notes/pic.png")), NotesContentView{});
  EXPECT_EQ(pane.pageKind(), NotesContentPane::PageKind::binaryFile);
  pane.showState(scannedState(kNotesRootId, QStringLiteral("notes/good.json")), NotesContentView{});
  // The editor is looked up again because the picture page took its place in between.
  ASSERT_NE(pane.pageAs<ExternalTextFileEditor>(), nullptr);
  EXPECT_FALSE(pane.pageAs<ExternalTextFileEditor>()->showPreview());
}

TEST_F(NotesContentPaneTest, HtmlAndMarkdownPreviewsFollowNoLinkAndLoadNothingRemote) {
  testing_support::LocalHttpServer server;
  // The server answers these paths properly, so a request sent by mistake would be counted as a
  // hit and not lost to a connection error.
  server.route(QStringLiteral("/pixel.png"), {200, QByteArray("png"), {}});
  server.route(QStringLiteral("/style.css"), {200, QByteArray("body{}"), {}});
  QImage pixel(4, 4, QImage::Format_RGB32);
  pixel.fill(Qt::red);
  // This has to be a real image that decodes, since the test later expects loading it to succeed.
  pixel.save(path(QStringLiteral("notes/local.png")));
  // Written to the data root, one level above the notes folder, so a preview of a note can reach
  // it only by leaving that folder.
  write(QStringLiteral("outside.png"), QStringLiteral("secret"));
  write(QStringLiteral("notes/page.html"),
        QStringLiteral("<html><head><link rel=\"stylesheet\" href=\"%1\"></head><body><p>Hi</p>"
                       "<img src=\"%2\"><img src=\"local.png\"><a href=\"%3\">link</a></body></html>")
            .arg(server.url(QStringLiteral("/style.css")), server.url(QStringLiteral("/pixel.png")),
                 server.url(QStringLiteral("/page"))));
  write(QStringLiteral("notes/readme.md"),
        QStringLiteral("# Title\n\n![remote](%1)\n").arg(server.url(QStringLiteral("/pixel.png"))));

  NotesContentPane pane(hooks_);
  pane.resize(800, 600);
  pane.show();
  pane.showState(scannedState(kNotesRootId, QStringLiteral("notes/page.html")), NotesContentView{});
  auto* editor = pane.pageAs<ExternalTextFileEditor>();
  editor->setShowPreview(true);
  auto* html = qobject_cast<NotePreviewBrowser*>(editor->previewWidget());
  ASSERT_NE(html, nullptr);
  EXPECT_TRUE(html->toPlainText().contains(QStringLiteral("Hi")));
  EXPECT_FALSE(html->openLinks());
  EXPECT_FALSE(html->openExternalLinks());
  // Calls loadResource directly with four addresses: a remote one, a file beside the note, a
  // relative path climbing out of the notes folder and an absolute path to the same outside file.
  // Only the file beside the note may give a result.
  EXPECT_FALSE(html->loadResource(QTextDocument::ImageResource, QUrl(server.url(QStringLiteral("/pixel.png")))).isValid());
  EXPECT_TRUE(html->loadResource(QTextDocument::ImageResource, QUrl(QStringLiteral("local.png"))).isValid());
  EXPECT_FALSE(html->loadResource(QTextDocument::ImageResource, QUrl(QStringLiteral("../outside.png"))).isValid());
  EXPECT_FALSE(html->loadResource(QTextDocument::ImageResource, QUrl::fromLocalFile(path("outside.png"))).isValid());

  pane.showState(scannedState(kNotesRootId, QStringLiteral("notes/readme.md")), NotesContentView{});
  auto* markdown = qobject_cast<NotePreviewBrowser*>(editor->previewWidget());
  ASSERT_NE(markdown, nullptr);
  EXPECT_TRUE(markdown->toPlainText().contains(QStringLiteral("Title")));
  // grab() renders the widget, which makes the document lay out its images and ask for them.
  // Without painting, a remote load might simply never be tried.
  markdown->grab();
  html->grab();
  QTest::qWait(200);  // time for any request to arrive
  EXPECT_EQ(server.hits(QStringLiteral("/pixel.png")), 0);
  EXPECT_EQ(server.hits(QStringLiteral("/style.css")), 0);
  EXPECT_EQ(server.hits(QStringLiteral("/page")), 0);
}

TEST_F(NotesContentPaneTest, FileViewShowsPictureOrIconAndOpensThroughTheLauncher) {
  auto launcher = std::make_shared<testing_support::RecordingFileLauncher>();
  // The launcher is global, so it is replaced before the buttons are clicked. The clicks are then
  // recorded and no desktop program starts.
  SystemFileLauncher::setCurrent(launcher);
  QImage image(520, 1040, QImage::Format_RGB32);
  image.fill(Qt::blue);
  image.save(path(QStringLiteral("notes/photo.PNG")));
  image.save(path(QStringLiteral("notes/gone.jpg")));
  write(QStringLiteral("notes/logo.svg"), QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\"/>"));
  const WorkspaceState scanned = scannedState(kNotesRootId, QStringLiteral("notes/photo.PNG"));
  // Removed after the scan on purpose: the state still lists the picture although its file is
  // gone.
  QFile::remove(path(QStringLiteral("notes/gone.jpg")));

  NotesContentPane pane(hooks_);
  pane.showState(scanned, NotesContentView{});
  auto* viewer = pane.pageAs<BinaryFileViewer>();
  ASSERT_NE(viewer, nullptr);
  EXPECT_TRUE(viewer->showsPicture());
  auto* picture = viewer->findChild<NotePictureView*>(QStringLiteral("notesBinaryPicture"));
  ASSERT_NE(picture, nullptr);
  // The 520 by 1040 image is taller than the view allows, so the picture area stops at 260 pixels.
  EXPECT_EQ(picture->height(), 260);
  // The extension tag keeps the capitals of the file name, while the check above shows that .PNG
  // is still recognised as a picture.
  EXPECT_EQ(viewer->tags().mid(0, 3), (QStringList{QStringLiteral("外部文件"), ".PNG", QStringLiteral("目录 笔记根目录")}));
  viewer->findChild<QPushButton*>(QStringLiteral("notesOpenFile"))->click();
  viewer->findChild<QPushButton*>(QStringLiteral("notesRevealFile"))->click();
  EXPECT_EQ(launcher->opened, std::vector<QString>{path(QStringLiteral("notes/photo.PNG"))});
  EXPECT_EQ(launcher->revealed, std::vector<QString>{path(QStringLiteral("notes/photo.PNG"))});

  // Changes only the active note and keeps the lists of the earlier scan. A new scan would no
  // longer find this file.
  WorkspaceState missing = scanned.copyWith({.activeNoteId = QStringLiteral("notes/gone.jpg")});
  pane.showState(missing, NotesContentView{});
  viewer = pane.pageAs<BinaryFileViewer>();
  EXPECT_FALSE(viewer->showsPicture());
  // The wording follows the kind of file, not whether it could be loaded: a missing .jpg still
  // gets the picture text, while the .svg below gets the general one.
  EXPECT_EQ(labelText(viewer, "notesBinaryNote"),
            QStringLiteral("这是 notes 目录中的外部图片文件，当前版本支持预览，但不会修改原文件内容。"));

  pane.showState(scanned.copyWith({.activeNoteId = QStringLiteral("notes/logo.svg")}), NotesContentView{});
  viewer = pane.pageAs<BinaryFileViewer>();
  ASSERT_NE(viewer, nullptr);
  EXPECT_FALSE(viewer->showsPicture());
  EXPECT_EQ(labelText(viewer, "notesBinaryNote"),
            QStringLiteral("这个文件会按原样保留在 notes 目录树中，当前版本不直接在应用内编辑该二进制文件。"));
  // Takes the recorder out again, because the global setting would otherwise outlast this test and
  // affect later ones.
  SystemFileLauncher::setCurrent(nullptr);
}

// A picture is shown at its own size at most (a small one is not
// enlarged), scaled down to fit the view; the note under it takes the
// lines its text needs and starts below the picture.
TEST_F(NotesContentPaneTest, PicturesAreNeverEnlargedAndTheNoteStaysBelowThem) {
  // An empty drawn size means the exact result is not fixed, and the test then checks only the
  // width limit and the proportions.
  struct Case {
    const char* file;
    QSize image;
    int viewerWidth;
    QSize drawn;
  };
  // The tall image is limited by the height of 260: 300 * 260 / 900 is 86.67, cut to 86. The small
  // one already fits and keeps its 40 by 20.
  const std::vector<Case> cases = {
      {"notes/small.png", QSize(40, 20), 600, QSize(40, 20)},
      {"notes/tall.png", QSize(300, 900), 600, QSize(86, 260)},
      {"notes/wide.png", QSize(2000, 200), 320, QSize(0, 0)},  // fits the view's width
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    QImage image(c.image, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    ASSERT_TRUE(image.save(path(QString::fromLatin1(c.file))));
    NotesContentPane pane(hooks_);
    pane.resize(c.viewerWidth, 700);
    pane.showState(scannedState(kNotesRootId, QString::fromLatin1(c.file)), NotesContentView{});
    pane.show();
    // Layout happens in the event loop, so the sizes read below are not settled until the pending
    // events have run.
    QCoreApplication::processEvents();
    auto* viewer = pane.pageAs<BinaryFileViewer>();
    ASSERT_NE(viewer, nullptr);
    auto* picture = viewer->findChild<NotePictureView*>(QStringLiteral("notesBinaryPicture"));
    ASSERT_NE(picture, nullptr);
    const QRect drawn = picture->pictureRect();
    if (!c.drawn.isEmpty()) {
      EXPECT_EQ(drawn.size(), c.drawn);
    } else {
      EXPECT_LE(drawn.width(), picture->width());
      // 2000 by 200 is a ratio of 10. The tolerance allows for width and height being rounded to
      // whole pixels.
      EXPECT_NEAR(static_cast<double>(drawn.width()) / drawn.height(), 10.0, 0.2);
    }
    EXPECT_TRUE(picture->rect().contains(drawn));
    const auto* note = viewer->findChild<QLabel*>(QStringLiteral("notesBinaryNote"));
    ASSERT_NE(note, nullptr);
    EXPECT_GE(note->y(), picture->geometry().bottom());
    // heightForWidth gives the height the wrapped text needs at the label's actual width, so a
    // smaller label would cut off lines.
    EXPECT_GE(note->height(), note->heightForWidth(note->width()));
  }
}

TEST_F(NotesContentPaneTest, NativeNotesGoToTheEditorFactoryCountedFromTheDraft) {
  write(QStringLiteral("notes/n.note"),
        QStringLiteral("{\n  \"format\": \"blocks_v1\",\n  \"version\": 1,\n  \"blocks\": [\n    {\n      \"id\": \"b1\",\n"
                       "      \"type\": \"paragraph\",\n      \"delta\": [\n        {\n          \"insert\": \"stored text\\n\"\n"
                       "        }\n      ]\n    }\n  ]\n}"));
  std::vector<NativeNoteEditorRequest> requests;
  // The factory keeps a copy of each request for the checks and returns an empty widget. Giving it
  // the parent hands its ownership to Qt's widget tree.
  hooks_.buildNativeEditor = [&](const NativeNoteEditorRequest& request, QWidget* parent) {
    requests.push_back(request);
    return new QWidget(parent);
  };
  NotesContentPane pane(hooks_);
  const WorkspaceState state = scannedState(kNotesRootId, QStringLiteral("notes/n.note"));
  pane.showState(state, NotesContentView{});
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].wordCount, 2);
  // The stored text also ends in a newline, but here it closes the paragraph and does not open
  // another line, unlike in the plain text file test.
  EXPECT_EQ(requests[0].lineCount, 1);
  EXPECT_FALSE(requests[0].readOnly);
  EXPECT_EQ(requests[0].folderLabel, QStringLiteral("笔记根目录"));

  NotesContentView view;
  // The draft comes with the id of the note it belongs to, here the active one, so its text
  // replaces the stored text in the counts.
  view.draftNoteId = QStringLiteral("notes/n.note");
  view.draftDocument = NoteFileCodec::noteDocumentForContent(false, QStringLiteral("draft 草稿 words\nmore\n"));
  pane.showState(state, view);
  // The workspace state is unchanged, so it is the draft alone that makes the pane ask the factory
  // for an editor again.
  ASSERT_EQ(requests.size(), 2u);
  // draft, 草, 稿, words and more make 5 words, and the two newline-ended paragraphs make 2 lines.
  // The stored text would have given 2 and 1.
  EXPECT_EQ(requests[1].wordCount, 5);
  EXPECT_EQ(requests[1].lineCount, 2);
}

}  // namespace
