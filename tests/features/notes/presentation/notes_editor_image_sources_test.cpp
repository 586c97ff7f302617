/*
 * Drives the image half of the note editor with real data: sources are turned into PNG bytes,
 * bytes into stored attachments, and web images into cached pictures. Web cases run against
 * loopback servers inside the test process, so fetches progress only while a test spins the event
 * loop through `resolve`, `QTest::qWaitFor`, `QTest::qWait` or a signal spy. Local cases answer
 * before the call returns. The web fetcher, the clipboard, the clock and the image cache are
 * shared by the whole process, so tests and fixtures that replace or fill them put them back or
 * clear them afterwards.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHostAddress>
#include <QImage>
#include <QMimeData>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include "core/time/clock.h"
#include "features/notes/infrastructure/notes_module_storage.h"
#include "features/notes/domain/editor_delta.h"
#include "features/notes/presentation/inline_rich_text_block_editor.h"
#include "features/notes/presentation/notes_editor_image_sources.h"
#include "features/notes/presentation/notes_editor_paste.h"
#include "support/local_http_server.h"
#include "support/test_support.h"
#include "note_editor_test_support.h"

namespace {

using testing_support::LocalHttpResponse;
using testing_support::LocalHttpServer;
using testing_support::TempDir;

QByteArray pngBytes(int width = 40, int height = 20, QColor color = Qt::red) {
  return testPngBytes(width, height, color);
}

// Parent folders are made first because QFile does not create them. A failed ASSERT_TRUE leaves
// only this helper: the calling test is marked as failed but runs on. The bytes are flushed when
// `file` goes out of scope, so the file is complete once the call returns.
void writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

LocalHttpResponse pngResponse(const QByteArray& png) {
  LocalHttpResponse response;
  response.body = png;
  response.headers = {{"Content-Type", "image/png"}};
  return response;
}

// Runs the asynchronous resolver to its answer.
struct Resolved {
  // Tells an answer without bytes from no answer at all, since `bytes` is empty in both cases.
  bool answered = false;
  std::optional<QByteArray> bytes;
};
Resolved resolve(const QString& source, std::shared_ptr<NotesWebImageFetcher> fetcher = nullptr) {
  // Shared with the callback rather than kept on the stack, so an answer that comes after the wait
  // below has given up still writes into live memory.
  auto result = std::make_shared<Resolved>();
  // Lives until this function returns, so it outlasts the fetch as long as the answer comes within
  // the wait.
  QObject context;
  notesEditorResolveImageBytesFromSource(
      source, &context,
      [result](std::optional<QByteArray> bytes) {
        result->answered = true;
        result->bytes = std::move(bytes);
      },
      std::move(fetcher));
  // Spins the event loop, which the sockets need to make progress. A local source has already
  // answered here, and the wait ends at once.
  EXPECT_TRUE(QTest::qWaitFor([&] { return result->answered; }, 15000));
  return *result;
}

std::shared_ptr<NotesWebImageFetcher> fetcherWith(int timeoutMs, qint64 maxBytes) {
  return std::make_shared<NotesNetworkImageFetcher>(NotesWebImageFetchLimits{timeoutMs, maxBytes});
}

// Answers every request with a 200 head and then streams body bytes for as
// long as the client stays (up to 32 MB), noting when the client leaves.
class StreamingServer : public QObject {
 public:
  // With a Content-Length the client can see from the head that the body is too large; without one
  // it has to count the bytes as they arrive. One object streams to one request: `head_` and
  // `started_` are shared by its sockets, so a second connection would be read but not answered,
  // and each case needs a fresh server.
  explicit StreamingServer(bool announceLength) {
    // Port 0 lets the system pick a free port, which `url()` reads back. EXPECT is used because
    // gtest's fatal ASSERT macros cannot be used in a constructor.
    EXPECT_TRUE(server_.listen(QHostAddress::LocalHost, 0));
    connect(&server_, &QTcpServer::newConnection, this, [this, announceLength] {
      // One signal may stand for several waiting connections, hence the loop.
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::disconnected, this, [this] { clientGone_ = true; });
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, announceLength] {
          // The request head can arrive in pieces, so it is gathered until the blank line that
          // ends it. Later reads must not start a second timer, which `started_` prevents.
          head_ += socket->readAll();
          if (started_ || !head_.contains("\r\n\r\n")) return;
          started_ = true;
          QByteArray out = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n";
          if (announceLength) out += "Content-Length: " + QByteArray::number(kTotal) + "\r\n";
          // When no length is announced, closing the connection is what marks the end of the body.
          out += "Connection: close\r\n\r\n";
          socket->write(out);
          auto* timer = new QTimer(socket);
          connect(timer, &QTimer::timeout, socket, [this, socket, timer] {
            if (sent_ >= kTotal) {
              timer->stop();
              socket->disconnectFromHost();
              return;
            }
            // Skips a tick while more than 256 KiB is still unsent. Without this the whole body
            // could pile up in the socket's buffer, and `sent_` would reach the total however
            // early the client left.
            if (socket->bytesToWrite() > 256 * 1024) return;
            const QByteArray chunk(64 * 1024, 'x');
            sent_ += socket->write(chunk);
          });
          timer->start(2);
        });
      }
    });
  }
  QString url() const { return QStringLiteral("http://127.0.0.1:%1/big.png").arg(server_.serverPort()); }
  bool clientGone() const { return clientGone_; }
  qint64 sent() const { return sent_; }
  // 33,554,432 bytes, or 512 chunks of 64 KiB. At one chunk per 2 ms tick the body takes about a
  // second at best, and it is over 300 times the 100 KiB cap used in the test.
  static constexpr qint64 kTotal = 32LL * 1024 * 1024;

 private:
  QTcpServer server_;
  QByteArray head_;
  bool started_ = false;
  bool clientGone_ = false;
  qint64 sent_ = 0;
};

// --- resolving ---

TEST(NotesEditorImageSourcesTest, WebSourcesAnswerOnlyImagesFromASuccessfulFetch) {
  LocalHttpServer server;
  const QByteArray png = pngBytes();
  server.route("/a.png", pngResponse(png));
  LocalHttpResponse notImage;
  notImage.body = "<html>hello</html>";
  server.route("/page.html", notImage);
  LocalHttpResponse redirect;
  redirect.status = 302;
  redirect.headers = {{"Location", server.url("/a.png").toLatin1()}};
  server.route("/moved", redirect);
  TempDir dir;
  writeFile(dir.file("local.png"), png);
  LocalHttpResponse toFile;
  toFile.status = 302;
  // The target is an existing, valid PNG. Following the redirect would therefore give an image, so
  // an empty answer shows that the redirect itself was refused.
  toFile.headers = {{"Location", QUrl::fromLocalFile(dir.file("local.png")).toEncoded()}};
  server.route("/to-file", toFile);
  // The body is a valid image, which leaves the status 500 as the only reason to reject it.
  LocalHttpResponse error = pngResponse(png);
  error.status = 500;
  server.route("/error.png", error);

  const auto fetcher = fetcherWith(5000, 1024 * 1024);
  EXPECT_EQ(resolve(server.url("/a.png"), fetcher).bytes, png);
  // Covers two things at once: spaces around the address are ignored, and a redirect to another
  // web address is followed.
  EXPECT_EQ(resolve("  " + server.url("/moved") + " ", fetcher).bytes, png);
  // A web page cannot send the fetch to a local file.
  for (const char* path : {"/missing.png", "/page.html", "/error.png", "/to-file"}) {
    const auto result = resolve(server.url(path), fetcher);
    EXPECT_TRUE(result.answered) << path;
    EXPECT_FALSE(result.bytes) << path;
  }
  // Nobody listening.
  const auto closed = resolve(QStringLiteral("http://127.0.0.1:%1/a.png").arg(testing_support::closedLocalPort()), fetcher);
  EXPECT_TRUE(closed.answered);
  EXPECT_FALSE(closed.bytes);
}

TEST(NotesEditorImageSourcesTest, AFetchOverTheCapIsAbortedWithNoAnswer) {
  // The 15 s time limit is far longer than the stream needs, so an empty answer comes from the
  // size cap and not from a timeout.
  for (const bool announceLength : {true, false}) {
    StreamingServer server(announceLength);
    const auto result = resolve(server.url(), fetcherWith(15000, 100 * 1024));
    EXPECT_TRUE(result.answered) << announceLength;
    EXPECT_FALSE(result.bytes) << announceLength;
    // The answer can come before the server's socket has noticed the disconnect, so this waits for
    // it instead of checking once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.clientGone(); }, 10000)) << announceLength;
    // An abort means the transfer stopped part way. A client that read the whole body and then
    // dropped it would bring this to the full total.
    EXPECT_LT(server.sent(), StreamingServer::kTotal) << announceLength;
  }
}

TEST(NotesEditorImageSourcesTest, ASilentServerTimesOut) {
  LocalHttpServer server;
  LocalHttpResponse silent;
  silent.hang = true;
  server.route("/slow.png", silent);
  // 200 ms is far below the 15 s that `resolve` waits, so the answer has to come from the
  // fetcher's own limit.
  const auto result = resolve(server.url("/slow.png"), fetcherWith(200, 1024 * 1024));
  EXPECT_TRUE(result.answered);
  EXPECT_FALSE(result.bytes);
}

TEST(NotesEditorImageSourcesTest, AFetchWhoseContextIsGoneAnswersNothing) {
  LocalHttpServer server;
  server.route("/a.png", pngResponse(pngBytes()));
  bool answered = false;
  auto context = std::make_unique<QObject>();
  notesEditorResolveImageBytesFromSource(server.url("/a.png"), context.get(),
                                         [&](std::optional<QByteArray>) { answered = true; });
  // Destroyed before the event loop has run again, so the fetch is started but its reply cannot
  // have been handled yet.
  context.reset();
  // Nothing signals that a callback did not run, so the test gives a loopback reply ample time to
  // arrive.
  QTest::qWait(300);
  EXPECT_FALSE(answered);
}

TEST(NotesEditorImageSourcesTest, LocalSourcesTable) {
  TempDir dir;
  const QByteArray png = pngBytes(6, 3);
  writeFile(dir.file("a.png"), png);
  writeFile(dir.file("with space.png"), png);
  writeFile(dir.file("notes.txt"), "just some text");
  writeFile(dir.file("fake.png"), "not a png at all");
  const QString base64 = QString::fromLatin1(png.toBase64());
  const QString percent = QString::fromLatin1(png.toPercentEncoding());
  // A line break and two spaces inside the payload, as in wrapped Base64; they have to be skipped
  // and not counted as bad characters.
  QString spaced = base64;
  spaced.insert(10, QStringLiteral("\n  "));

  struct Case {
    QString source;
    bool image;
  };
  // The accepted data URIs vary the spelling: outer spaces, an extra parameter, the base64 marker
  // in capitals, white space in the payload, percent encoding. Capitals are allowed for the marker
  // but not for the `data:` prefix. Files are judged by content as well as by path: `fake.png` has
  // the right extension and is still refused, as is a valid Base64 payload that holds plain text.
  const std::vector<Case> cases = {
      {"data:image/png;base64," + base64, true},
      {"  data:image/png;base64," + base64 + "  ", true},
      {"data:image/png;name=a.png;BASE64," + spaced, true},
      {"data:image/png," + percent, true},
      {"data:image/png;base64," + base64.left(base64.size() - 7) + "!!!", false},  // bad Base64
      {"data:image/png;base64" + base64, false},                                   // no comma
      {"data:image/;base64," + base64, false},                                     // no subtype
      {"data:image/png;base64;x," + base64, false},                                // base64 not last
      {"data:image/png;base64,", false},
      {"data:image/png;base64," + QString::fromLatin1(QByteArray("hello").toBase64()), false},
      {"DATA:image/png;base64," + base64, false},  // prefixes as written
      {QUrl::fromLocalFile(dir.file("a.png")).toString(), true},
      {QUrl::fromLocalFile(dir.file("with space.png")).toString(), true},
      {QUrl::fromLocalFile(dir.file("notes.txt")).toString(), false},
      {QUrl::fromLocalFile(dir.file("missing.png")).toString(), false},
      {dir.file("a.png"), true},
      {dir.file("notes.txt"), false},
      {dir.file("fake.png"), false},
      {dir.path(), false},  // a folder
      {"a.png", false},     // relative
      {"C:\\no\\such.png", false},
      {"ftp://127.0.0.1/a.png", false},
      {"", false},
      {"   ", false},
      {"http://127.0.0.1:1/a.png", false},  // web sources are not local
  };
  for (const auto& c : cases) {
    const auto bytes = notesEditorResolveLocalImageBytesFromSource(c.source);
    EXPECT_EQ(bytes.has_value(), c.image) << c.source.left(80).toStdString();
    if (bytes && c.image) {
      EXPECT_EQ(*bytes, png) << c.source.left(80).toStdString();
    }
    // The asynchronous resolver answers local sources the same, at once.
    if (notesEditorIsWebImageSource(c.source)) continue;
    bool answered = false;
    // The null context and the captures by reference work only because a local source calls back
    // before this call returns. The check below runs without spinning the event loop, so a delayed
    // answer would fail it.
    notesEditorResolveImageBytesFromSource(c.source, nullptr, [&](std::optional<QByteArray> async) {
      answered = true;
      EXPECT_EQ(async, bytes);
    });
    EXPECT_TRUE(answered);
  }
}

// --- storing and localizing ---

TEST(NotesEditorImageSourcesTest, StoringAWebSourceWaitsForTheFetch) {
  LocalHttpServer server;
  const QByteArray png = pngBytes();
  server.route("/a.png", pngResponse(png));
  // The setter hands back the fetcher it replaces. It is put back at the end so that later tests
  // do not inherit this one's limits.
  const auto previous = notesEditorSetWebImageFetcher(fetcherWith(3000, 1024 * 1024));
  QList<QByteArray> imported;
  // Numbers its answers by call: the first image becomes `stored-1.png`, and an unwanted second
  // import would show up as `stored-2.png`.
  const NotesClipboardImageImporter importer = [&](const QByteArray& bytes) -> std::optional<QString> {
    imported << bytes;
    return QStringLiteral("stored-%1.png").arg(imported.size());
  };
  QObject context;
  std::vector<std::optional<QString>> answers;
  for (const char* path : {"/a.png", "/missing.png"}) {
    notesEditorStoreImageSourceLocallyAsync(importer, server.url(path), &context,
                                            [&](std::optional<QString> stored) { answers.push_back(stored); });
  }
  EXPECT_TRUE(QTest::qWaitFor([&] { return answers.size() == 2; }, 10000));
  // Both fetches run at the same time and may finish in either order, so the answers are counted
  // rather than compared by position.
  EXPECT_EQ(std::count(answers.begin(), answers.end(), std::optional<QString>("stored-1.png")), 1);
  EXPECT_EQ(std::count(answers.begin(), answers.end(), std::nullopt), 1);
  // The failed fetch still answers its caller but never reaches the importer.
  EXPECT_EQ(imported, QList<QByteArray>{png});
  notesEditorSetWebImageFetcher(previous);
}

TEST(NotesEditorImageSourcesTest, StoringAskesTheImporterOnlyForImages) {
  QList<QByteArray> imported;
  const NotesClipboardImageImporter importer = [&](const QByteArray& bytes) -> std::optional<QString> {
    imported << bytes;
    return QStringLiteral("n.note.assets\\pasted-image-1.png");
  };
  const QByteArray png = pngBytes();
  const QString uri = "data:image/png;base64," + QString::fromLatin1(png.toBase64());
  EXPECT_EQ(notesEditorStoreImageSourceLocally(importer, uri), "n.note.assets\\pasted-image-1.png");
  EXPECT_FALSE(notesEditorStoreImageSourceLocally(importer, "data:image/png;base64,aGVsbG8="));
  EXPECT_FALSE(notesEditorStoreImageSourceLocally(importer, "relative.png"));
  // Three calls were made and one import recorded: a source that gives no image is dropped before
  // the importer is asked.
  EXPECT_EQ(imported, QList<QByteArray>{png});
  // An importer answering an empty path stored nothing.
  EXPECT_FALSE(notesEditorStoreImageSourceLocally([](const QByteArray&) { return std::optional<QString>(""); }, uri));
}

TEST(NotesEditorImageSourcesTest, LocalizingReplacesImageSourcesWithStoredAttachments) {
  const QByteArray png = pngBytes();
  const QString uri = "data:image/png;base64," + QString::fromLatin1(png.toBase64());
  int calls = 0;
  const NotesClipboardImageImporter importer = [&](const QByteArray&) -> std::optional<QString> {
    return QStringLiteral("n.note.assets\\pasted-image-%1.png").arg(++calls);
  };
  // Four operations: text, a readable image with a width, an image whose source cannot be read,
  // and the closing line break. Only the second should change.
  const Json delta = Json::array({Json{{"insert", "x"}},
                                  Json{{"insert", Json{{"image", uri.toStdString()}}}, {"attributes", {{"width", "80"}}}},
                                  Json{{"insert", Json{{"image", "relative.png"}}}}, Json{{"insert", "\n"}}});
  const auto localized = notesEditorLocalizeExternalRichPaste(delta, true, importer);
  ASSERT_TRUE(localized);
  // Operations are replaced one for one, so the count stays at four and the indexes below match
  // those of `delta`.
  ASSERT_EQ(localized->size(), 4u);
  EXPECT_EQ((*localized)[0], delta[0]);
  // The width of 80 belonged to the pasted image and is not carried over to the attachment that
  // replaces it.
  EXPECT_FALSE((*localized)[1].contains("attributes"));
  // The embed is nested text: `custom` holds a string with the embed's type and data, and the data
  // is itself JSON text that has to be parsed again.
  const auto embed =
      NoteEditorDelta::customEmbedFromText(QString::fromStdString((*localized)[1]["insert"]["custom"].get<std::string>()));
  ASSERT_TRUE(embed);
  EXPECT_EQ(embed->type, "image_attachment");
  const Json payload = Json::parse(embed->data.toStdString());
  EXPECT_EQ(payload["kind"], "image");
  EXPECT_EQ(payload["path"], "n.note.assets\\pasted-image-1.png");
  EXPECT_EQ((*localized)[2], delta[2]);  // unreadable source kept
  // The relative source gave no bytes, so the importer ran for the data URI alone.
  EXPECT_EQ(calls, 1);

  // Nothing to change, or not from outside: none.
  const Json plain = Json::array({Json{{"insert", "x\n"}}, Json{{"insert", Json{{"image", "relative.png"}}}}});
  // The answer is none rather than an equal copy, which lets a caller tell an untouched paste from
  // a rewritten one.
  EXPECT_FALSE(notesEditorLocalizeExternalRichPaste(plain, true, importer));
  EXPECT_FALSE(notesEditorLocalizeExternalRichPaste(delta, false, importer));
  // A stored path equal to the source is no change.
  EXPECT_FALSE(notesEditorLocalizeExternalRichPaste(delta, true, [&](const QByteArray&) { return std::optional<QString>(uri); }));
  // A resolver of the caller's own.
  const auto custom = notesEditorLocalizeExternalRichPaste(
      plain, true, importer, [&](const QString& source) -> std::optional<QByteArray> {
        return source == "relative.png" ? std::optional<QByteArray>(png) : std::nullopt;
      });
  ASSERT_TRUE(custom);
  EXPECT_TRUE((*custom)[1]["insert"].contains("custom"));
}

// --- the paste handler ---

struct ImagePasteFixture : NoteEditorFixture {
  std::shared_ptr<NotesWebImageFetcher> previousFetcher;
  int importCalls = 0;

  // The note holds `ab` with the caret between the two letters, which the expected results below
  // rely on. The 3 s limit keeps a stuck fetch well within the 10 s waits of the tests.
  void SetUp() override {
    openNote(QString::fromUtf8("notes/项目/周报.note"));
    previousFetcher = notesEditorSetWebImageFetcher(fetcherWith(3000, 1024 * 1024));
  }
  void TearDown() override {
    QGuiApplication::clipboard()->clear();
    notesEditorSetWebImageFetcher(previousFetcher);
  }

  void setClipboard(const QString& html, const QString& text = QString()) {
    // The clipboard takes ownership of the object in `setMimeData`, so it is not deleted here.
    auto* data = new QMimeData;
    data->setHtml(html);
    // Text is set only when given, because the paste handler treats HTML with its own plain text
    // differently from HTML alone.
    if (!text.isEmpty()) data->setText(text);
    QGuiApplication::clipboard()->setMimeData(data);
  }

  // Returns whether the handler took the paste, which for a web image is before anything is
  // inserted. The importer captures the fixture and may run later, when the fetch ends. It writes
  // into the real note storage, so the tests can read the stored file back.
  bool paste() {
    return notesEditorHandleRichTextClipboardPaste(
        *editor, [](const QStringList&) { return false; },
        [this](const QByteArray& bytes) -> std::optional<QString> {
          ++importCalls;
          return NotesModuleStorage::importClipboardImageIntoNote(root.path(), entry, bytes);
        });
  }

  // The stored bytes of the image_attachment embed of an operation.
  QByteArray storedBytesOf(const Json& op) {
    if (!op["insert"].is_object() || !op["insert"].contains("custom")) return {};
    const auto embed =
        NoteEditorDelta::customEmbedFromText(QString::fromStdString(op["insert"]["custom"].get<std::string>()));
    if (!embed || embed->type != "image_attachment") return {};
    const Json payload = Json::parse(embed->data.toStdString());
    QString path = QString::fromStdString(payload["path"].get<std::string>());
    QFile file(root.file(QString::fromUtf8("notes/项目/") + path.replace('\\', '/')));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
};

TEST_F(ImagePasteFixture, HtmlWhoseOnlyImageIsADataUriStoresThatPng) {
  const QByteArray png = pngBytes(9, 5);
  setClipboard("<html><body><!--StartFragment--><img alt=\"x\" src=\"data:image/png;base64," +
               QString::fromLatin1(png.toBase64()) + "\"><!--EndFragment--></body></html>");
  ASSERT_TRUE(paste());
  const Json& delta = editor->currentDelta();
  // `a`, the image, then `b` with the line break. An embed counts as one character, so the caret
  // moves from 1 to 2.
  ASSERT_EQ(delta.size(), 3u) << delta.dump();
  EXPECT_EQ(storedBytesOf(delta[1]), png);
  EXPECT_EQ(editor->selectionBase(), 2);
}

TEST_F(ImagePasteFixture, AnUnreadableLocalImageGoesOnToTheHtmlText) {
  setClipboard("<p>caption</p><img src=\"/no/such/file.png\">");
  ASSERT_TRUE(paste());
  // The paragraph's text lands at the caret between `a` and `b`, and the image adds nothing to it.
  EXPECT_EQ(editor->currentDelta(), Json::parse(R"([{"insert":"acaptionb\n"}])"));
  EXPECT_EQ(importCalls, 0);
}

TEST_F(ImagePasteFixture, AWebImageIsInsertedAtTheSelectionCurrentWhenItArrives) {
  LocalHttpServer server;
  const QByteArray png = pngBytes(12, 7);
  server.route("/pic.png?a=1&b=2", pngResponse(png));
  // In HTML the ampersand is written `&amp;`. It must be decoded before the fetch, or the address
  // would not match the route above.
  setClipboard("<p>x</p><img src=\"" + server.url("/pic.png?a=1&amp;b=2") + "\">");
  ASSERT_TRUE(paste());
  EXPECT_EQ(editor->currentDelta(), Json::parse(R"([{"insert":"ab\n"}])"));  // not there yet
  // Moves the caret while the fetch is still running. The image must then land at 0 and not at 1,
  // where the paste began, and leave the caret at 1.
  editor->setSelection(0, 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return editor->currentDelta().size() == 2; }, 10000))
      << editor->currentDelta().dump();
  const Json& delta = editor->currentDelta();
  EXPECT_EQ(storedBytesOf(delta[0]), png);
  EXPECT_EQ(delta[1], Json::parse(R"({"insert":"ab\n"})"));
  EXPECT_EQ(editor->selectionBase(), 1);
}

TEST_F(ImagePasteFixture, AFailingWebImageFallsBackToTheText) {
  LocalHttpServer server;
  struct Case {
    QString plainText;  // the clipboard's own text
    Json expected;
  };
  const std::vector<Case> cases = {
      {QString(), Json::parse(R"([{"insert":"acaptionb\n"}])")},
      {QStringLiteral("own text"), Json::parse(R"([{"insert":"aown textb\n"}])")},
  };
  for (const auto& c : cases) {
    // The previous round left its fallback text in the document, so each case starts again from
    // `ab` with the caret at 1.
    editor->replaceDocument(Json::parse(R"([{"insert":"ab\n"}])"));
    editor->setSelection(1, 1);
    setClipboard("<p>caption</p><img src='" + server.url("/missing.png") + "'>", c.plainText);
    ASSERT_TRUE(paste());
    // The fallback waits for the fetch to fail; until then the document is untouched. After that
    // the clipboard's own text wins over text taken from the HTML.
    EXPECT_EQ(editor->currentDelta(), Json::parse(R"([{"insert":"ab\n"}])"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return editor->currentDelta() == c.expected; }, 10000))
        << editor->currentDelta().dump();
  }
  EXPECT_EQ(importCalls, 0);
}

TEST_F(ImagePasteFixture, AnEditorClosedDuringTheFetchTakesNothing) {
  LocalHttpServer server;
  server.route("/pic.png", pngResponse(pngBytes()));
  setClipboard("<img src=\"" + server.url("/pic.png") + "\">");
  ASSERT_TRUE(paste());
  // Destroys the editor with the request in flight, so the late reply has no document to go to.
  editor.reset();
  QTest::qWait(300);
  EXPECT_EQ(importCalls, 0);
  // Attachments are stored in this folder, so its absence shows that no file was left behind.
  EXPECT_FALSE(QDir(root.file(QString::fromUtf8("notes/项目/周报.note.assets"))).exists());
}

// --- the web image cache ---

struct WebImageCacheFixture : ::testing::Test {
  LocalHttpServer server;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(1'000'000'000'000);
  // One instance serves the whole process. It is cleared before and after each test, so images or
  // failures from one cannot answer for another.
  NotesWebImageCache& cache = NotesWebImageCache::instance();

  void SetUp() override {
    Clock::setCurrent(clock);
    cache.clear();
    cache.setFetcher(fetcherWith(3000, 1024 * 1024));
  }
  void TearDown() override {
    cache.clear();
    cache.setFetcher(nullptr);
    Clock::setCurrent(nullptr);
  }
};

TEST_F(WebImageCacheFixture, OneFetchPerAddressThenTheImage) {
  server.route("/a.png", pngResponse(pngBytes(30, 10)));
  const QString url = server.url("/a.png");
  QSignalSpy ready(&cache, &NotesWebImageCache::imageReady);
  // The first request starts the fetch and answers with a null image. Asking again while it is
  // loading must join that fetch, which the hit count of 1 at the end confirms.
  EXPECT_TRUE(cache.image(url).isNull());
  EXPECT_EQ(cache.state(url), NotesWebImageCache::State::Loading);
  EXPECT_TRUE(cache.image(url).isNull());
  ASSERT_TRUE(ready.wait(10000));
  EXPECT_EQ(ready.takeFirst().at(0).toString(), url);
  EXPECT_EQ(cache.image(url).size(), QSize(30, 10));
  EXPECT_EQ(cache.state(url), NotesWebImageCache::State::Ready);
  EXPECT_EQ(server.hits("/a.png"), 1);
}

TEST_F(WebImageCacheFixture, FailuresAreRememberedForAMinute) {
  LocalHttpResponse text;
  text.body = "not an image";
  server.route("/text.png", text);
  for (const QString& url : {server.url("/missing.png"), server.url("/text.png")}) {
    QSignalSpy failed(&cache, &NotesWebImageCache::imageFailed);
    EXPECT_TRUE(cache.image(url).isNull());
    ASSERT_TRUE(failed.wait(10000)) << url.toStdString();
    EXPECT_EQ(cache.state(url), NotesWebImageCache::State::Failed);
  }
  // The failure is still remembered, so these calls answer null without a new request. The short
  // wait after them gives a stray request time to reach the server and be counted.
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(cache.image(server.url("/text.png")).isNull());
  QTest::qWait(100);
  EXPECT_EQ(server.hits("/text.png"), 1);

  // One millisecond past the retry period. The manual clock makes the period pass without
  // sleeping.
  clock->advanceMs(NotesWebImageCache::kRetryFailedAfterMs + 1);
  server.route("/text.png", pngResponse(pngBytes()));
  QSignalSpy ready(&cache, &NotesWebImageCache::imageReady);
  // The retry loads in the background like a first request, so this call still gives a null image.
  EXPECT_TRUE(cache.image(server.url("/text.png")).isNull());
  ASSERT_TRUE(ready.wait(10000));
  EXPECT_FALSE(cache.image(server.url("/text.png")).isNull());
  // One hit from the failed fetch and one from the retry.
  EXPECT_EQ(server.hits("/text.png"), 2);
}

TEST_F(WebImageCacheFixture, AnEditorShowsAWebImageOnceLoadedWithoutReportingAnEdit) {
  server.route("/wide.png", pngResponse(pngBytes(400, 200)));
  // Takes away the fixture's fetcher, so the image has to load without the cache having one of its
  // own.
  cache.setFetcher(nullptr);
  const auto previous = notesEditorSetWebImageFetcher(fetcherWith(3000, 1024 * 1024));
  InlineRichTextBlockEditorConfig config;
  config.delta = Json::array({Json{{"insert", Json{{"image", server.url("/wide.png").toStdString()}}}}, Json{{"insert", "\n"}}});
  InlineRichTextBlockEditor editor(config);
  editor.resize(700, 500);
  editor.show();
  int changes = 0;
  editor.onChanged = [&](const Json&) { ++changes; };
  QTextDocument* document = editor.textEdit()->document();
  // Must be read before the event loop runs again, while the placeholder still stands in for the
  // image.
  const qreal before = document->size().height();
  QSignalSpy ready(&cache, &NotesWebImageCache::imageReady);
  // The count is checked first because `wait` looks only for a new signal and would miss one
  // already recorded.
  ASSERT_TRUE(ready.count() > 0 || ready.wait(10000));
  // Gives the editor time to lay the document out again after the signal.
  QTest::qWait(50);
  const qreal after = document->size().height();
  // 320 px wide at 2:1 is 160 px high, against the placeholder's 80.
  EXPECT_NEAR(after - before, 80, 2);
  EXPECT_EQ(changes, 0);
  notesEditorSetWebImageFetcher(previous);
}

}  // namespace
