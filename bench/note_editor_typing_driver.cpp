// The note page against a plain QTextEdit holding the same text, in one
// process, rounds alternating which side goes first (bench/note_editor_typing.sh).
//
// For each note size: a note file (headings, lists, checklists, quotes,
// bold, italic, links) and a text file of its plain text are written to a
// temporary folder. One round of a side:
//   - open: a fresh window; the file read, the note page shown with it (the
//     real route's `NotesDocumentEditorPane::showNote`), until the text
//     box's first paint; the plain side reads the text file and calls
//     setPlainText. The note page opens with the caret at the note's end,
//     so "plain @end" is the plain side with its caret moved there too;
//   - typing: the caret in the middle of the text, keys sent one at a time,
//     each timed from the key press until the text box has painted it.
// The first round of each side is a warm-up and not counted. Prints the
// medians and the ratios (ours / plain).
//
// Usage: note_editor_typing_driver [sizes in KB, comma separated] [rounds] [keys]
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "features/notes/domain/editor_delta.h"
#include "features/notes/domain/note_file_codec.h"
#include "features/notes/presentation/notes_document_editor_pane.h"

namespace {

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t mid = values.size() / 2;
  return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// Counts the paint events of a widget (the text box's viewport).
class PaintCounter : public QObject {
 public:
  int paints = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return QObject::eventFilter(watched, event);
  }
};

// Runs the event loop until `counter` saw a paint after `before` (10 s at most).
void waitForPaint(const PaintCounter& counter, int before) {
  QElapsedTimer guard;
  guard.start();
  while (counter.paints <= before && guard.elapsed() < 10000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
}

delta::Delta noteDelta(int targetBytes) {
  delta::Delta d;
  for (int line = 0;; ++line) {
    const QString n = QString::number(line);
    switch (line % 10) {
      case 0:
        d.insert(QStringLiteral("第 ") + n + QStringLiteral(" 节 标题"));
        d.insert("\n", Json{{"header", 1 + line / 10 % 3}});
        break;
      case 1:
        d.insert(QStringLiteral("Line ") + n + QStringLiteral(" with "));
        d.insert(QStringLiteral("bold words"), Json{{"bold", true}});
        d.insert(QStringLiteral(" and "));
        d.insert(QStringLiteral("italic words"), Json{{"italic", true}});
        d.insert(QStringLiteral("，中文的句子也在这里。\n"));
        break;
      case 3:
        d.insert(QStringLiteral("Item ") + n + QStringLiteral(" of the list"));
        d.insert("\n", Json{{"list", line % 20 == 3 ? "bullet" : "ordered"}});
        break;
      case 4:
        d.insert(QStringLiteral("Task ") + n + QStringLiteral(" to finish"));
        d.insert("\n", Json{{"list", line % 20 == 4 ? "checked" : "unchecked"}});
        break;
      case 5:
        d.insert(QStringLiteral("See "));
        d.insert(QStringLiteral("https://example.com/page/") + n,
                 Json{{"link", ("https://example.com/page/" + n).toStdString()}});
        d.insert(QStringLiteral(" for more.\n"));
        break;
      case 6:
        d.insert(QStringLiteral("Quote ") + n + QStringLiteral(": a line worth keeping"));
        d.insert("\n", Json{{"blockquote", true}});
        break;
      default:
        d.insert(QStringLiteral("Plain line ") + n +
                 QStringLiteral(" of ordinary text, some words to lay out and wrap across the width.\n"));
    }
    // About 60 bytes of file per line on average: check the size now and then.
    if (line % 20 == 19 && NoteFileCodec::serializeNoteDocument([&] {
                               NoteDocument doc;
                               doc.blocks.push_back(std::make_shared<ParagraphBlock>(QStringLiteral("b1"), d.toJson()));
                               return doc;
                             }())
                                     .toUtf8()
                                     .size() >= targetBytes) {
      return d;
    }
  }
}

struct Files {
  QString note;
  QString text;
  qint64 noteBytes = 0;
};

Files writeFiles(const QString& folder, int kilobytes) {
  const delta::Delta d = noteDelta(kilobytes * 1024);
  NoteDocument doc;
  doc.blocks.push_back(std::make_shared<ParagraphBlock>(QStringLiteral("b1"), d.toJson()));
  Files files;
  files.note = folder + QStringLiteral("/n%1.note").arg(kilobytes);
  files.text = folder + QStringLiteral("/n%1.txt").arg(kilobytes);
  const QByteArray noteBytes = NoteFileCodec::serializeNoteDocument(doc).toUtf8();
  files.noteBytes = noteBytes.size();
  QFile note(files.note);
  note.open(QIODevice::WriteOnly);
  note.write(noteBytes);
  QFile text(files.text);
  text.open(QIODevice::WriteOnly);
  text.write(NoteEditorDelta::editorPlainText(d.toJson()).toUtf8());
  return files;
}

QByteArray readAll(const QString& path) {
  QFile file(path);
  file.open(QIODevice::ReadOnly);
  return file.readAll();
}

struct Round {
  double openMs = 0;
  std::vector<double> keyMs;
};

// Types `keys` letters in the middle of the text, each until painted.
void typeKeys(QTextEdit* edit, const PaintCounter& counter, int keys, Round& round) {
  QTextCursor cursor = edit->textCursor();
  const QTextBlock middle = edit->document()->findBlockByNumber(edit->document()->blockCount() / 2);
  cursor.setPosition(middle.position() + middle.length() / 2);
  edit->setTextCursor(cursor);
  edit->setFocus();
  edit->ensureCursorVisible();
  const int settled = counter.paints;
  waitForPaint(counter, settled);
  for (int i = 0; i < keys; ++i) {
    const QString letter(QChar('a' + i % 26));
    const int key = Qt::Key_A + i % 26;
    const int before = counter.paints;
    QElapsedTimer timer;
    timer.start();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, letter);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, letter);
    QApplication::sendEvent(edit, &press);
    QApplication::sendEvent(edit, &release);
    waitForPaint(counter, before);
    round.keyMs.push_back(timer.nsecsElapsed() / 1e6);
  }
}

Round runOurs(const Files& files, const QString& root, int keys) {
  Round round;
  QElapsedTimer timer;
  timer.start();
  const QByteArray bytes = readAll(files.note);
  NoteEntry entry;
  entry.id = QFileInfo(files.note).fileName();
  entry.folderId = QStringLiteral("notes");
  entry.title = QFileInfo(files.note).completeBaseName();
  entry.relativePath = entry.id;
  entry.fileName = entry.id;
  entry.extension = QStringLiteral(".note");
  entry.content = QString::fromUtf8(bytes);
  entry.updatedAt = QStringLiteral("2026-01-01 10:00");
  NotesEditorActions actions;
  actions.updateNoteContent = [](const QString&, const QString&) {};
  auto* pane = new NotesDocumentEditorPane(actions);
  pane->resize(900, 680);
  pane->showNote(entry, root, QString(), false);
  PaintCounter counter;
  pane->editor()->textEdit()->viewport()->installEventFilter(&counter);
  pane->show();
  waitForPaint(counter, 0);
  round.openMs = timer.nsecsElapsed() / 1e6;
  typeKeys(pane->editor()->textEdit(), counter, keys, round);
  pane->editor()->textEdit()->viewport()->removeEventFilter(&counter);
  delete pane;
  QCoreApplication::processEvents();
  return round;
}

// `atEnd`: the caret put at the end before the window shows, as the note
// page opens a note (the text box then lays out down to the end to show it).
Round runPlain(const Files& files, int keys, bool atEnd) {
  Round round;
  QElapsedTimer timer;
  timer.start();
  const QByteArray bytes = readAll(files.text);
  auto* window = new QWidget;
  window->resize(900, 680);
  auto* layout = new QVBoxLayout(window);
  auto* edit = new QTextEdit(window);
  layout->addWidget(edit);
  edit->setPlainText(QString::fromUtf8(bytes));
  if (atEnd) edit->moveCursor(QTextCursor::End);
  PaintCounter counter;
  edit->viewport()->installEventFilter(&counter);
  window->show();
  waitForPaint(counter, 0);
  round.openMs = timer.nsecsElapsed() / 1e6;
  typeKeys(edit, counter, keys, round);
  edit->viewport()->removeEventFilter(&counter);
  delete window;
  QCoreApplication::processEvents();
  return round;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QStringList sizes =
      QString::fromLocal8Bit(argc > 1 ? argv[1] : "20,200,1024").split(QLatin1Char(','), Qt::SkipEmptyParts);
  const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 7;
  const int keys = argc > 3 ? std::max(1, atoi(argv[3])) : 40;
  QTemporaryDir dir;
  std::printf("%-8s %-9s %12s %12s %7s %12s %12s %7s %12s %7s\n", "size", "file", "open ours", "open plain", "ratio",
              "key ours", "key plain", "ratio", "plain @end", "ratio");
  for (const QString& size : sizes) {
    const Files files = writeFiles(dir.path(), size.toInt());
    std::vector<double> oursOpen, plainOpen, plainEndOpen, oursKey, plainKey;
    for (int r = 0; r <= rounds; ++r) {
      // The first round warms both sides up; later rounds alternate the order.
      const bool oursFirst = r % 2 == 0;
      Round ours, plain, plainEnd;
      if (oursFirst) {
        ours = runOurs(files, dir.path(), keys);
        plain = runPlain(files, keys, false);
        plainEnd = runPlain(files, 1, true);
      } else {
        plainEnd = runPlain(files, 1, true);
        plain = runPlain(files, keys, false);
        ours = runOurs(files, dir.path(), keys);
      }
      if (r == 0) continue;
      oursOpen.push_back(ours.openMs);
      plainOpen.push_back(plain.openMs);
      plainEndOpen.push_back(plainEnd.openMs);
      oursKey.push_back(median(ours.keyMs));
      plainKey.push_back(median(plain.keyMs));
    }
    const double oo = median(oursOpen), po = median(plainOpen), pe = median(plainEndOpen), ok = median(oursKey),
                 pk = median(plainKey);
    std::printf("%-8s %-9s %10.2fms %10.2fms %6.2fx %10.3fms %10.3fms %6.2fx %10.2fms %6.2fx\n",
                (size + QStringLiteral("KB")).toUtf8().constData(),
                (QString::number(files.noteBytes / 1024) + QStringLiteral("KB")).toUtf8().constData(), oo, po,
                po > 0 ? oo / po : 0, ok, pk, pk > 0 ? ok / pk : 0, pe, pe > 0 ? oo / pe : 0);
    std::fflush(stdout);
  }
  return 0;
}
