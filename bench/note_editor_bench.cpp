// The note editor on a large note: 5,000 lines (about 2,300 operations; the
// note file is about 300 KB, a little over the 200 KB asked for) with
// headings, lists, checklists, quotes, bold, italic and links and 20 inline
// images (real PNG files beside the note). Measured: loading its delta into
// the editor, reading the delta back from the editor, and, for reference,
// the full layout of the loaded document at a 900 px wide text box. Also:
// painting a screenful of large photos with and without the scaled-image
// cache, and the hit test that every pointer move over the text box runs.
#include <benchmark/benchmark.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QImage>
#include <QPixmapCache>
#include <QTemporaryDir>
#include <QTextDocument>

#include "features/notes/domain/editor_delta.h"
#include "features/notes/domain/note_file_codec.h"
#include "features/notes/presentation/inline_rich_text_block_editor.h"
#include "features/notes/presentation/notes_inline_image_interaction.h"
#include "features/notes/presentation/rich_text_document.h"

namespace {

QTemporaryDir& assets() {
  static QTemporaryDir dir;
  return dir;
}

// The note's delta, built once.
const Json& largeNoteDelta() {
  static const Json delta = [] {
    for (int i = 0; i < 20; ++i) {
      QImage image(640, 360, QImage::Format_RGB32);
      image.fill(QColor::fromHsv(i * 17 % 360, 120, 220));
      image.save(assets().filePath(QStringLiteral("img%1.png").arg(i)));
    }
    delta::Delta d;
    int images = 0;
    for (int line = 0; line < 5000; ++line) {
      const QString n = QString::number(line);
      switch (line % 10) {
        case 0:
          if (line % 40 != 0) goto plain;
          d.insert(QStringLiteral("第 ") + n + QStringLiteral(" 节"));
          d.insert("\n", Json{{"header", 1 + line / 10 % 3}});
          break;
        case 1:
          if (line % 20 != 1) goto plain;
          d.insert(QStringLiteral("Line ") + n + QStringLiteral(" "));
          d.insert(line % 40 == 1 ? "bold words" : "italic words", Json{{line % 40 == 1 ? "bold" : "italic", true}});
          d.insert(QStringLiteral(" 中文。\n"));
          break;
        case 3:
          if (line % 20 != 3) goto plain;
          d.insert(QStringLiteral("Item ") + n);
          d.insert("\n", Json{{"list", line % 40 == 3 ? "bullet" : "ordered"}});
          break;
        case 4:
          if (line % 20 != 4) goto plain;
          d.insert(QStringLiteral("Task ") + n);
          d.insert("\n", Json{{"list", line % 40 == 4 ? "checked" : "unchecked"}});
          break;
        case 5:
          if (line % 30 != 5) goto plain;
          d.insert(QStringLiteral("See "));
          d.insert(QStringLiteral("https://example.com/page/") + n,
                   Json{{"link", ("https://example.com/page/" + n).toStdString()}});
          d.insert(QStringLiteral(" for more.\n"));
          break;
        case 6:
          if (line % 50 != 6) goto plain;
          d.insert(QStringLiteral("Quote ") + n);
          d.insert("\n", Json{{"blockquote", true}});
          break;
        case 7:
          if (line % 250 == 7 && images < 20) {
            d.insertEmbed(notesEditorImageAttachmentInsertMap(QStringLiteral("img%1.png").arg(images),
                                                              QStringLiteral("block-%1").arg(images), 320.0));
            ++images;
            d.insert("\n");
            break;
          }
          goto plain;
        default:
        plain:
          d.insert(QStringLiteral("Plain text of line ") + n + QStringLiteral(".\n"));
          break;
      }
    }
    return d.toJson();
  }();
  return delta;
}

InlineRichTextBlockEditorConfig configFor(const Json& delta) {
  InlineRichTextBlockEditorConfig config;
  config.delta = delta;
  config.blockId = "b1";
  config.assetDirectory = assets().path();
  return config;
}

void BM_LoadNoteIntoEditor(benchmark::State& state) {
  const Json& delta = largeNoteDelta();
  InlineRichTextBlockEditor editor(configFor(Json::array({Json{{"insert", "\n"}}})));
  editor.resize(900, 700);
  const Json empty = Json::array({Json{{"insert", "\n"}}});
  for (auto _ : state) {
    editor.configure(configFor(delta));
    state.PauseTiming();
    editor.configure(configFor(empty));
    state.ResumeTiming();
  }
  NoteDocument document;
  document.blocks.push_back(std::make_shared<ParagraphBlock>("b1", delta));
  state.counters["fileBytes"] = static_cast<double>(NoteFileCodec::serializeNoteDocument(document).toUtf8().size());
  state.counters["ops"] = static_cast<double>(delta.size());
}

void BM_ReadDeltaFromEditor(benchmark::State& state) {
  const Json& delta = largeNoteDelta();
  InlineRichTextBlockEditor editor(configFor(delta));
  for (auto _ : state) {
    Json back = RichTextDocument::read(editor.textEdit()->document()).toJson();
    benchmark::DoNotOptimize(back);
  }
  if (RichTextDocument::read(editor.textEdit()->document()).toJson() != delta) state.SkipWithError("round trip differs");
}

void BM_LayoutLoadedNote(benchmark::State& state) {
  const Json& delta = largeNoteDelta();
  const auto content = delta::Delta::fromJson(delta);
  for (auto _ : state) {
    state.PauseTiming();
    QTextDocument document;
    auto* handler = new NotesEmbedObjectHandler(&document);
    NotesEmbedContext context;
    context.assetDirectory = assets().path();
    handler->setContext(context);
    document.documentLayout()->registerHandler(RichTextDocument::kEmbedObjectType, handler);
    RichTextDocument::load(&document, *content);
    document.setTextWidth(900);
    state.ResumeTiming();
    benchmark::DoNotOptimize(document.documentLayout()->documentSize());
  }
}

// A screenful of large photos (five 1920x1080 PNGs): painting the editor's
// viewport with the scaled images cached, and, as the reference in the same
// run, with the cache emptied before every frame (decode and scale each time).
const Json& photoNoteDelta() {
  static const Json delta = [] {
    Json ops = Json::array();
    for (int i = 0; i < 5; ++i) {
      QImage image(1920, 1080, QImage::Format_RGB32);
      for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) line[x] = qRgb((x + i * 40) % 256, (y * 3) % 256, (x ^ y) % 256);
      }
      image.save(assets().filePath(QStringLiteral("photo%1.png").arg(i)));
      ops.push_back(Json{{"insert", notesEditorImageAttachmentInsertMap(QStringLiteral("photo%1.png").arg(i),
                                                                          QStringLiteral("photo-%1").arg(i), 260.0)}});
    }
    ops.push_back(Json{{"insert", "\n"}});
    return ops;
  }();
  return delta;
}

void paintViewport(benchmark::State& state, bool emptyCache) {
  InlineRichTextBlockEditor editor(configFor(photoNoteDelta()));
  editor.resize(900, 700);
  QImage target(editor.textEdit()->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  editor.textEdit()->viewport()->render(&target);
  for (auto _ : state) {
    if (emptyCache) QPixmapCache::clear();
    editor.textEdit()->viewport()->render(&target);
  }
}
void BM_PaintPhotosCached(benchmark::State& state) { paintViewport(state, false); }
void BM_PaintPhotosDecodedEachFrame(benchmark::State& state) { paintViewport(state, true); }

// What the pointer costs on the large note: finding the inline image under
// the pointer (every hover move over the text box asks).
void BM_ImageHitTestLargeNote(benchmark::State& state) {
  InlineRichTextBlockEditor editor(configFor(largeNoteDelta()));
  editor.resize(900, 700);
  editor.textEdit()->document()->setTextWidth(editor.textEdit()->viewport()->width());
  for (auto _ : state) benchmark::DoNotOptimize(editor.imageInteraction()->imageAt(QPointF(300, 300)));
}

BENCHMARK(BM_PaintPhotosCached)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_PaintPhotosDecodedEachFrame)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ImageHitTestLargeNote)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_LoadNoteIntoEditor)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReadDeltaFromEditor)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_LayoutLoadedNote)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
