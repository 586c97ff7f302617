// The file tool cards (checksum, QR code, PDF text, PDF to images) on the IT
// tools route of the real shell: pickers answered by a recording picker,
// real files in temporary folders, the engines' workers waited for by a
// deadline.

#include <QComboBox>
#include <QCryptographicHash>
#include <QDropEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QToolButton>
#include <QMimeData>
#include <QSlider>
#include <QUrl>
#include <utime.h>

#include "features/it_tools/domain/images/image_bytes_text.h"
#include "features/it_tools/infrastructure/pdf/pdf_image_converter.h"
#include "features/it_tools/infrastructure/qr/qr_code_image_renderer.h"
#include "features/it_tools/presentation/files/it_tool_file_support.h"
#include "features/it_tools/presentation/files/it_tool_image_actions.h"
#include "shell/api/shell_elements.h"
#include "it_tools_shell_fixture.h"
#include "../infrastructure/images/image_fixtures.h"
#include "../infrastructure/pdf/pdf_fixtures.h"
#include "support/platform_fakes.h"

namespace {

using namespace it_tools_testing;

// Runs the file tool cards through real widget events and checks what a user would see: toasts,
// labels, clipboard text, recorded runs and files on disk. A test opens a tool, places an answer
// in the shared picker or sends a drop, clicks a button by its caption, and waits with waitUntil()
// before it reads results, because the work happens on workers. The answer must be in the picker
// before the click that asks for it. Temporary files live in files_, which also serves as the
// export target, so free-name checks depend on what earlier steps of the same test left there.
class FileToolCardsTest : public ItToolsShellTest {
 protected:
  // The fixture keeps its own share of the picker it installs, so a test can set the next answer
  // and read back the recorded requests while the cards use the same object.
  void SetUp() override {
    picker = std::make_shared<testing_support::RecordingPicker>();
    FileSystemPicker::setCurrent(picker);
  }
  // The recording picker is uninstalled before the shell goes down. The base TearDown() has to be
  // called by hand, since this override replaces it.
  void TearDown() override {
    FileSystemPicker::setCurrent(nullptr);
    ItToolsShellTest::TearDown();
  }
  // Looked up anew on each call, so after a second open() in the same test the helpers below act
  // on the newly shown card.
  QWidget* card() { return page()->currentCard(); }
  // Checks that the button exists and is enabled first: a click on a disabled button does nothing,
  // and the test would then fail later at some wait with no hint of the cause. The ASSERTs leave
  // just this helper, so the calling test carries on after a failure here.
  void click(const QString& text) {
    QPushButton* b = button(card(), text);
    ASSERT_NE(b, nullptr) << text.toStdString();
    ASSERT_TRUE(b->isEnabled()) << text.toStdString();
    QTest::mouseClick(b, Qt::LeftButton);
  }
  ItToolDropZone* zone() { return card()->findChild<ItToolDropZone*>(); }
  // The answer is stored before the click, as the zone asks the picker while it handles the click.
  // The path is handed over unchanged, so tests can pass blanks around it or a folder.
  void pickFile(const QString& path) {
    picker->nextFile = path;
    QTest::mouseClick(zone(), Qt::LeftButton);
  }
  // Sends a drag enter and then a drop straight to the zone, and checks that the dragging state
  // goes on with the first and off with the second. The paths become URLs without a check that
  // they exist, so a test can drop names of missing files.
  void drop(const QStringList& paths) {
    auto* data = new QMimeData();
    QList<QUrl> urls;
    for (const QString& p : paths) urls << QUrl::fromLocalFile(p);
    data->setUrls(urls);
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(zone(), &enter);
    EXPECT_TRUE(zone()->dragging());
    QDropEvent dropEvent(QPointF(5, 5), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(zone(), &dropEvent);
    EXPECT_FALSE(zone()->dragging());
    // The events hold a plain pointer to the mime data and do not own it, so it is freed here,
    // after both have been handled.
    delete data;
  }
  QString toast() { return shell().visiblePlanMessage(); }
  // Joins the newest run as "detail | result", since the front of recentRuns is the latest. An
  // unknown tool or one without runs gives an empty string, which is how the cancel test proves
  // that nothing was recorded.
  QString lastRunDetail(const QString& toolId) {
    const auto tool = WorkspaceControllerItToolsActions::itToolDefinitionById(harness->state(), toolId);
    return tool && !tool->recentRuns.empty() ? tool->recentRuns.front().detail + " | " + tool->recentRuns.front().result : QString();
  }
  QPushButton* named(const QString& name) { return card()->findChild<QPushButton*>(name); }

  testing_support::TempDir files_;
  std::shared_ptr<testing_support::RecordingPicker> picker;
};

// The expected digest, computed here from the bytes themselves rather than read from the card;
// toHex() gives lower-case digits.
QString hex(const QByteArray& bytes, QCryptographicHash::Algorithm algorithm) {
  return QString::fromLatin1(QCryptographicHash::hash(bytes, algorithm).toHex());
}

TEST_F(FileToolCardsTest, ChecksumCardComputesComparesCopiesAndReportsAFileThatVanished) {
  open("tool-file-checksum");
  ASSERT_EQ(card()->objectName(), "fileChecksumToolCard");
  // 2048 bytes are exactly 2 × 1024, hence the "2.0 KB" in the header and the run detail below.
  const QByteArray bytes(2048, 'x');
  const QString path = files_.file("data.bin");
  writeFile(path, QString::fromLatin1(bytes));
  // A folder is refused; the file is taken through the picker.
  pickFile(files_.path());
  EXPECT_EQ(toast(), "请选择或拖入可访问的普通文件。");
  EXPECT_FALSE(named("checksumRunButton")->isEnabled());
  // The blanks around the path must not stop the card from accepting it; the run below shows that
  // the file was found.
  pickFile("  " + path + " ");
  ASSERT_EQ(picker->requests.back().confirmButtonText, "选择待校验文件");
  {
    // With the global pool held the job cannot finish, so the busy caption is there to be read.
    // The hold ends with this block, before the wait that needs the job to complete.
    GlobalPoolHold hold;
    click("🛡 计算校验值");
    EXPECT_EQ(named("checksumRunButton")->text(), "⏳ 计算中...");
  }
  ASSERT_TRUE(waitUntil([&] { return named("checksumRunButton")->isEnabled(); }));
  EXPECT_EQ(toast(), "文件校验值已计算。");
  EXPECT_EQ(lastRunDetail("tool-file-checksum"), "已计算 2.0 KB 文件校验值 | success");
  EXPECT_EQ(card()->findChild<QLabel*>("checksumHeader")->text(), "<b>data.bin / 2.0 KB</b>");
  // The order of the labels counts as well: SHA-256, SHA-1, MD5.
  QStringList digests;
  for (QLabel* l : card()->findChildren<QLabel*>("checksumDigest")) digests << l->text();
  EXPECT_EQ(digests, (QStringList{hex(bytes, QCryptographicHash::Sha256), hex(bytes, QCryptographicHash::Sha1),
                                  hex(bytes, QCryptographicHash::Md5)}));

  // The verdict follows the typing.
  auto* expected = card()->findChild<QLineEdit*>("checksumExpectedField");
  QLabel* verdict = card()->findChild<QLabel*>("checksumVerdict");
  QString sha = hex(bytes, QCryptographicHash::Sha256).toUpper();
  // Puts a colon between byte pairs. The step is 3 because each inserted colon shifts the rest by
  // one: "AABBCC" becomes "AA:BBCC" at i = 2 and "AA:BB:CC" at i = 5. The size is read again on
  // each pass, so the loop ends without a trailing colon.
  for (int i = 2; i < sha.size(); i += 3) sha.insert(i, ':');
  expected->clear();
  // Upper case, colons and outer blanks together must still match the lower-case digest.
  QTest::keyClicks(expected, " " + sha + " ");
  EXPECT_EQ(verdict->text(), "校验通过：与 SHA-256 一致。");
  expected->clear();
  // One digit short: a correct beginning of the MD5 digest is not a match.
  QTest::keyClicks(expected, hex(bytes, QCryptographicHash::Md5).chopped(1));
  EXPECT_EQ(verdict->text(), "期望校验值未匹配当前文件。");
  expected->selectAll();
  QTest::keyClick(expected, Qt::Key_Delete);
  // An empty field means that nothing is being compared, so the verdict disappears instead of
  // reporting a mismatch.
  EXPECT_TRUE(verdict->isHidden());

  // A click on a digest box copies it.
  QList<QFrame*> boxes;
  // The digest boxes carry their algorithm as a dynamic property, so the test finds the box by
  // that and not by its position.
  for (QFrame* f : card()->findChildren<QFrame*>()) {
    if (f->property("algorithm").toString() == "SHA-1") boxes << f;
  }
  ASSERT_EQ(boxes.size(), 1);
  QTest::mouseClick(boxes.front(), Qt::LeftButton);
  EXPECT_EQ(clipboard, hex(bytes, QCryptographicHash::Sha1));
  EXPECT_EQ(toast(), "SHA-1 已复制。");

  // A file deleted after it was selected: the failure, the flag released.
  const QString gone = files_.file("gone.bin");
  writeFile(gone, "x");
  // The file still exists when it is dropped, so the selection is accepted and the error comes
  // from the run itself.
  drop({gone});
  ASSERT_TRUE(QFile::remove(gone));
  click("🛡 计算校验值");
  ASSERT_TRUE(waitUntil([&] { return toast() == "文件校验失败，请确认文件仍可访问。"; }));
  EXPECT_TRUE(named("checksumRunButton")->isEnabled());
  // The digests of the earlier file are gone, so they cannot be taken for those of the new
  // selection.
  EXPECT_EQ(card()->findChildren<QLabel*>("checksumDigest").size(), 0);
  // The failed checksum adds no run: the newest entry is still the one of the first file.
  EXPECT_EQ(lastRunDetail("tool-file-checksum"), "已计算 2.0 KB 文件校验值 | success");
}

TEST_F(FileToolCardsTest, QrCardGeneratesExportsAndEveryEditDiscardsThePreview) {
  open("tool-qr-code");
  ASSERT_EQ(card()->objectName(), "qrCodeToolCard");
  click("▦ 生成二维码");
  EXPECT_EQ(toast(), "请输入要生成二维码的内容。");
  auto* mode = card()->findChild<QComboBox*>("qrCodeModeField");
  // setCurrentIndex() does not emit activated(), which Qt sends for a user's choice, so the signal
  // is emitted by hand to make the card react. The same pair is used for the other combo boxes in
  // this test.
  mode->setCurrentIndex(2);
  emit mode->activated(2);
  auto* name = card()->findChild<QLineEdit*>("qrCodeWifiNameField");
  ASSERT_TRUE(name->isVisible());
  QTest::keyClicks(name, "Office");
  auto* security = card()->findChild<QComboBox*>("qrCodeSecurityField");
  click("▦ 生成二维码");
  // The security mode selected at the start asks for a password, so a name alone is not enough.
  // Index 2, chosen next, is the open network, as the "nopass" in the copied text shows.
  EXPECT_EQ(toast(), "加密 Wi-Fi 需要输入密码。");
  security->setCurrentIndex(2);
  emit security->activated(2);
  click("隐藏网络");
  click("▦ 生成二维码");
  // The export button is on the card while there is a preview, so its appearance marks the end of
  // the run.
  ASSERT_TRUE(waitUntil([&] { return button(card(), "💾 导出 PNG") != nullptr; }));
  EXPECT_EQ(toast(), "二维码已生成。");
  EXPECT_EQ(lastRunDetail("tool-qr-code"), "生成 Wi-Fi 二维码 | success");
  click("复制内容");
  EXPECT_EQ(clipboard, "WIFI:T:nopass;S:Office;H:true;;");
  // Counted over the text above: "WIFI:" 5, "T:nopass;" 9, "S:Office;" 9, "H:true;" 7 and the
  // closing ";" 1 make 31.
  EXPECT_EQ(card()->findChild<QLabel*>("qrCodeLength")->text(), "<b>内容长度：31</b>");

  // Export twice: qrcode.png, then qrcode-2.png; the preview follows the copy.
  picker->nextDirectory = files_.path();
  click("💾 导出 PNG");
  ASSERT_TRUE(waitUntil([&] { return toast() == "二维码 PNG 已导出。"; }));
  EXPECT_EQ(picker->requests.back().confirmButtonText, "选择导出位置");
  EXPECT_TRUE(QFileInfo::exists(files_.file("qrcode.png")));
  picker->nextDirectory = files_.path();
  click("💾 导出 PNG");
  // The toast of the second export reads the same as the one still shown from the first, so the
  // new file is waited for instead.
  ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(files_.file("qrcode-2.png")); }));
  // The file can exist before the export has reported back, so the test also waits for the button
  // before it starts to edit.
  ASSERT_TRUE(waitUntil([&] { return named("qrCodeExportButton")->isEnabled(); }));

  // Typing after an export clears the preview and keeps the exported file.
  QTest::keyClicks(name, "2");
  EXPECT_EQ(button(card(), "💾 导出 PNG"), nullptr);
  EXPECT_TRUE(QFileInfo::exists(files_.file("qrcode-2.png")));

  // A fresh preview: typing one character deletes its run folder.
  mode->setCurrentIndex(0);
  emit mode->activated(0);
  QTest::keyClicks(card()->findChild<QLineEdit*>("qrCodeContentField"), "hello");
  click("▦ 生成二维码");
  ASSERT_TRUE(waitUntil([&] { return button(card(), "💾 导出 PNG") != nullptr; }));
  QString runFolder;
  // Sorted by time with the newest first, so the first entry is the folder of the run that has
  // just finished.
  for (const QFileInfo& info :
       QDir(QrCodeImageRenderer::runFolders().rootPath()).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Time)) {
    runFolder = info.absoluteFilePath();
    break;
  }
  // Checked before the edit, so that the folder's absence afterwards shows a deletion.
  ASSERT_TRUE(QFileInfo::exists(runFolder + "/qrcode.png"));
  QTest::keyClicks(card()->findChild<QLineEdit*>("qrCodeContentField"), "!");
  ASSERT_TRUE(waitUntil([&] { return !QFileInfo::exists(runFolder); }));
  // Too much data fails with the shortening message, the flag released.
  card()->findChild<QLineEdit*>("qrCodeContentField")->setText(QString(2332, 'a'));
  // setText() does not emit textEdited(), which stands for edits by the user, so it is emitted by
  // hand for the card to take over the long text.
  emit card()->findChild<QLineEdit*>("qrCodeContentField")->textEdited(QString(2332, 'a'));
  click("▦ 生成二维码");
  ASSERT_TRUE(waitUntil([&] { return toast() == "二维码生成失败，请缩短内容后重试。"; }));
  EXPECT_TRUE(named("qrCodeGenerateButton")->isEnabled());
}

TEST_F(FileToolCardsTest, PdfTextCardReadsPagesCopiesExportsAndReportsFailures) {
  open("tool-pdf-text");
  ASSERT_EQ(card()->objectName(), "pdfTextToolCard");
  const QString pdf = files_.file("report.pdf");
  // The middle page is empty on purpose: it has to count as a page but add no text.
  pdf_fixtures::writeTextPdf(pdf, {"Hello page one", "", "Third page"});
  // Only the first dropped file counts.
  drop({files_.file("note.txt"), pdf});
  EXPECT_EQ(toast(), "请选择或拖入可访问的 PDF 文件。");
  pickFile(pdf);
  EXPECT_EQ(picker->requests.back().confirmButtonText, "选择 PDF 文件");
  click("读取信息与文字");
  ASSERT_TRUE(waitUntil([&] { return named("pdfTextReadButton")->isEnabled(); }));
  // "Hello page one" has 14 characters with its spaces and "Third page" has 10; the empty page
  // adds none, which makes 24.
  EXPECT_EQ(toast(), "已读取 3 页，共 24 个文字。");
  EXPECT_EQ(lastRunDetail("tool-pdf-text"), "读取 3 页 / 24 个文字 | success");
  QStringList chips;
  for (QLabel* l : card()->findChild<QWidget*>("pdfTextChips")->findChildren<QLabel*>()) chips << l->text();
  EXPECT_EQ(chips.size(), 4);
  EXPECT_EQ(chips.front(), "页数 3");
  EXPECT_EQ(chips.back(), "24 个文字");
  EXPECT_EQ(card()->findChild<QLabel*>("pdfTextPageSize")->text(), "<b>第 1 页 · 595 × 842 pt</b>");
  EXPECT_EQ(card()->findChild<QLabel*>("pdfTextPageText")->text(), "Hello page one");
  auto* pages = card()->findChild<QComboBox*>("pdfTextPageField");
  // The signal carries an index from zero, so 1 is the second page, the empty one.
  emit pages->activated(1);
  EXPECT_EQ(card()->findChild<QLabel*>("pdfTextPageText")->text(), "此页没有可提取的文字层。");
  click("复制全部文字");
  // The empty page is left out, yet the third keeps its own number instead of moving up to 2.
  EXPECT_EQ(clipboard, "第 1 页\nHello page one\n\n第 3 页\nThird page");
  picker->nextDirectory = files_.path();
  click("💾 导出 TXT");
  ASSERT_TRUE(waitUntil([&] { return toast() == "已导出文字到 report-text.txt。"; }));
  EXPECT_EQ(readFile(files_.file("report-text.txt")), "第 1 页\nHello page one\n\n第 3 页\nThird page");
  // An export into a folder that vanished fails and releases the flag.
  picker->nextDirectory = files_.file("missing");
  // The success toast can be seen before the button is free again, and click() insists on an
  // enabled button.
  ASSERT_TRUE(waitUntil([&] { return named("pdfTextExportButton")->isEnabled(); }));
  click("💾 导出 TXT");
  ASSERT_TRUE(waitUntil([&] { return toast() == "所选导出文件夹不存在。"; }));
  EXPECT_TRUE(named("pdfTextExportButton")->isEnabled());

  // A scan: no text layer, no copy or export button.
  const QString scan = files_.file("scan.pdf");
  pdf_fixtures::writeScanPdf(scan, 2);
  // Choosing another file replaces the report of the first one, so its copy button must not
  // survive the scan's result.
  pickFile(scan);
  click("读取信息与文字");
  ASSERT_TRUE(waitUntil([&] { return toast() == "已读取 2 页，但未发现可提取文字层（扫描件需 OCR）。"; }));
  EXPECT_EQ(button(card(), "复制全部文字"), nullptr);
  // A corrupt file: the failure as the result.
  const QString broken = files_.file("broken.pdf");
  writeFile(broken, "not a pdf at all");
  pickFile(broken);
  click("读取信息与文字");
  ASSERT_TRUE(waitUntil([&] { return named("pdfTextReadButton")->isEnabled(); }));
  EXPECT_EQ(card()->findChild<QLabel*>("pdfTextFailure")->text(), "PDF 格式无效或文件已损坏。");
  // Unlike the checksum card, this card records a failed read as a run, with the error text as its
  // detail.
  EXPECT_EQ(lastRunDetail("tool-pdf-text"), "PDF 格式无效或文件已损坏。 | failed");
}

// A PDF whose page tree claims a million pages over 20,000 listed ones:
// both PDF cards count the pages that exist, show how far they got, and a
// click on "取消" stops them with nothing recorded.
TEST_F(FileToolCardsTest, PdfCardsShowProgressOverThePagesThatExistAndCanBeCancelled) {
  const QString pdf = files_.file("claims.pdf");
  pdf_fixtures::writeBytes(pdf, testing_support::hostilePageTreePdf());

  open("tool-pdf-text");
  pickFile(pdf);
  click("读取信息与文字");
  // The caption is caught while the run is still going; the 20,000 pages leave time to press
  // cancel before it would end by itself.
  ASSERT_TRUE(waitUntil([&] { return named("pdfTextReadButton")->text().startsWith("⏳ 正在读取第 "); }));
  // The total comes from the pages that are there, not from the million that the file claims.
  EXPECT_TRUE(named("pdfTextReadButton")->text().endsWith(" / 20000 页"));
  click("取消");
  ASSERT_TRUE(waitUntil([&] { return toast() == "已取消读取。"; }));
  EXPECT_TRUE(named("pdfTextReadButton")->isEnabled());
  EXPECT_EQ(named("pdfTextReadButton")->text(), "读取信息与文字");
  EXPECT_FALSE(named("pdfTextCancelButton")->isVisible());
  // The result section is back to its waiting title, so no partial report is shown.
  EXPECT_EQ(card()->findChild<SectionCard*>()->titleLabel()->text(), "等待选择 PDF");
  // An empty string means that the tool has no run at all: a cancelled read counts neither as a
  // success nor as a failure.
  EXPECT_EQ(lastRunDetail("tool-pdf-text"), "");

  open("tool-pdf-to-image");
  drop({pdf});
  click("▶ 开始转换");
  ASSERT_TRUE(waitUntil([&] { return named("pdfImageStartButton")->text().startsWith("⏳ 正在转换第 "); }));
  EXPECT_TRUE(named("pdfImageStartButton")->text().endsWith(" / 20000 页"));
  click("取消");
  ASSERT_TRUE(waitUntil([&] { return toast() == "已取消转换。"; }));
  EXPECT_TRUE(named("pdfImageStartButton")->isEnabled());
  EXPECT_FALSE(named("pdfImageCancelButton")->isVisible());
  EXPECT_EQ(lastRunDetail("tool-pdf-to-image"), "");
  // The cancelled run left no run folder behind.
  const ToolRunFolders folders = PdfImageConverter::runFolders();
  // The filter follows the base name of the PDF, claims.pdf, so folders of other conversions under
  // the same root do not disturb the check.
  EXPECT_TRUE(QDir(folders.rootPath()).entryList({"claims-*"}, QDir::Dirs).isEmpty());
}

TEST_F(FileToolCardsTest, PdfToImageCardConvertsWithProgressBrowsesAndExports) {
  open("tool-pdf-to-image");
  ASSERT_EQ(card()->objectName(), "pdfToImageToolCard");
  const QString pdf = files_.file("a.pdf");
  pdf_fixtures::writeTextPdf(pdf, {"one", "two", "three"});
  drop({files_.file("x.png")});
  EXPECT_EQ(toast(), "请拖入一个 PDF 文件。");
  // This card picks the PDF out of the dropped paths even when it is not the first, while the text
  // card refuses such a drop.
  drop({files_.file("notes.txt"), pdf});
  EXPECT_EQ(zone()->textLabel()->text(), "已选择：<b>a.pdf</b>");
  auto* dpi = card()->findChild<QComboBox*>("pdfImageDpiField");
  EXPECT_EQ(dpi->currentText(), "96 DPI");
  {
    GlobalPoolHold hold;
    click("▶ 开始转换");
    // The first stage, before any page is converted: the total is not known yet, so the caption
    // has no page numbers.
    EXPECT_EQ(named("pdfImageStartButton")->text(), "⏳ 正在读取 PDF 页数...");
  }
  ASSERT_TRUE(waitUntil([&] { return named("pdfImageStartButton")->isEnabled(); }));
  EXPECT_EQ(toast(), "已导出 3 张 PNG 图片。");
  EXPECT_EQ(lastRunDetail("tool-pdf-to-image"), "导出 3 页 PNG | success");
  EXPECT_EQ(card()->findChild<QLabel*>("pdfImagePosition")->text(), "<b>1 / 3</b>");
  EXPECT_EQ(card()->findChildren<QPushButton*>("pdfImageRow").size(), 3);
  // Two steps lead from 1 / 3 to the last image, where the next button has to be disabled, as
  // browsing does not wrap around.
  click("下一张");
  click("下一张");
  EXPECT_EQ(card()->findChild<QLabel*>("pdfImagePosition")->text(), "<b>3 / 3</b>");
  EXPECT_FALSE(button(card(), "下一张")->isEnabled());

  picker->nextDirectory = files_.path();
  click("💾 导出图片");
  ASSERT_TRUE(waitUntil([&] { return toast() == "已导出 3 张图片。"; }));
  EXPECT_TRUE(QFileInfo::exists(files_.file("a-images/page-3.png")));
  // The page is 595 × 842 points and a point is 1/72 inch, so at 96 DPI the width is 595 × 96 / 72
  // = 793.3 and the height 842 × 96 / 72 = 1122.7. Both are cut down to whole pixels.
  EXPECT_EQ(QImage(files_.file("a-images/page-1.png")).size(), QSize(793, 1122));
  // After the export the card names the folder with the exported copies as its output folder.
  EXPECT_EQ(card()->findChild<QLabel*>("pdfImageFolder")->text(), "输出目录：" + files_.file("a-images"));
  // A new conversion leaves the exported copies in place.
  click("▶ 开始转换");
  ASSERT_TRUE(waitUntil([&] { return named("pdfImageStartButton")->isEnabled(); }));
  EXPECT_TRUE(QFileInfo::exists(files_.file("a-images/page-1.png")));
  // A file named a-images-2 makes the next export fail; the flag is released.
  writeFile(files_.file("a-images-2"), "x");
  picker->nextDirectory = files_.path();
  click("💾 导出图片");
  ASSERT_TRUE(waitUntil([&] { return toast() == "无法写入所选导出文件夹。"; }));
  EXPECT_TRUE(named("pdfImageExportButton")->isEnabled());
  // A corrupt PDF: the failure in the result area.
  const QString broken = files_.file("broken.pdf");
  writeFile(broken, "not a pdf");
  pickFile(broken);
  click("▶ 开始转换");
  ASSERT_TRUE(waitUntil([&] { return named("pdfImageStartButton")->isEnabled(); }));
  EXPECT_EQ(card()->findChild<QLabel*>("pdfImageFailure")->text(), "PDF 格式无效或文件已损坏。");
  EXPECT_EQ(lastRunDetail("tool-pdf-to-image"), "PDF 格式无效或文件已损坏。 | failed");
}

// Chooses `entry` in the context menu that the next action opens.
void chooseMenuEntryLater(const QString& entry) {
  QTimer::singleShot(0, [entry] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    QStringList texts;
    for (QAction* action : menu->actions()) texts << action->text();
    // The empty text is the separator between the copy and save entries and the folder entry.
    EXPECT_EQ(texts, (QStringList{"复制图片", "另存为...", "", "在文件夹中显示"}));
    for (QAction* action : menu->actions()) {
      // Making the entry active lets the Return key below trigger it, as it would for a keyboard
      // user.
      if (action->text() == entry) menu->setActiveAction(action);
    }
    QTest::keyClick(menu, Qt::Key_Return);
  });
}

TEST_F(FileToolCardsTest, ResultImageMenuCopiesAndSavesCopiesUnderFreeNames) {
  open("tool-pdf-to-image");
  const QString pdf = files_.file("photo.pdf");
  pdf_fixtures::writeTextPdf(pdf, {"one"});
  pickFile(pdf);
  click("▶ 开始转换");
  ASSERT_TRUE(waitUntil([&] { return named("pdfImageStartButton")->isEnabled(); }));
  QImage copied;
  // Catches the image in place of the clipboard. The lambda refers to a local variable, so it must
  // not be called after this test has ended.
  session()->copyImage = [&](const QImage& image) { copied = image; };
  auto* image = card()->findChild<ItToolImageLabel*>("pdfImagePreview");
  chooseMenuEntryLater("复制图片");
  QTest::mouseClick(image, Qt::RightButton);
  // The copy has the full size of the converted page, not the size of the preview on the card.
  EXPECT_EQ(copied.size(), QSize(793, 1122));
  EXPECT_EQ(toast(), "图片已复制。");
  // Save as: page-1.png, then page-1-2.png; a vanished folder is reported.
  const QString target = files_.file("out");
  QDir().mkpath(target);
  // The same image is saved twice into one folder: the first copy takes the plain name, so the
  // second has to get the number 2.
  for (const QString& expected : {QStringLiteral("page-1.png"), QStringLiteral("page-1-2.png")}) {
    picker->nextDirectory = target;
    chooseMenuEntryLater("另存为...");
    QTest::mouseClick(image, Qt::RightButton);
    EXPECT_EQ(toast(), "图片已另存为 " + expected + "。");
    EXPECT_TRUE(QFileInfo::exists(target + "/" + expected));
  }
  // This folder is never created, unlike the target above.
  picker->nextDirectory = files_.file("gone");
  chooseMenuEntryLater("另存为...");
  QTest::mouseClick(image, Qt::RightButton);
  EXPECT_EQ(toast(), "图片或导出文件夹不存在。");
  // A file that cannot be decoded cannot be copied.
  session()->copyImage = [&](const QImage&) { ADD_FAILURE() << "nothing to copy"; };
  // Called directly, past the menu, so that a path without a file can be given. The replaced
  // copyImage turns any attempt to copy into a test failure.
  it_tool_images::runAction(*session(), card(), files_.file("missing.png"), it_tool_images::ImageAction::copy);
  EXPECT_EQ(toast(), "复制图片失败。");
}

TEST(ItToolImagePreviewDialogTest, PagesClampsAndZoomsAboutTheTopLeft) {
  testing_support::TempDir dir;
  QStringList paths;
  for (int i = 0; i < 3; ++i) {
    // The widths differ, 40, 41 and 42, so the three images are not the same size.
    QImage image(40 + i, 30, QImage::Format_RGB32);
    image.fill(Qt::red);
    paths << dir.file(QStringLiteral("p%1.png").arg(i));
    ASSERT_TRUE(image.save(paths.back()));
  }
  // The start index is clamped to the list: 99 becomes 2, the last of three, and -4 below becomes
  // 0. At either end the button leading further out is disabled.
  ItToolImagePreviewDialog last(paths, 99);
  EXPECT_EQ(last.index(), 2);
  EXPECT_EQ(last.positionLabel()->text(), "3 / 3");
  EXPECT_FALSE(last.nextButton()->isEnabled());
  ItToolImagePreviewDialog first(paths, -4);
  EXPECT_EQ(first.index(), 0);
  EXPECT_FALSE(first.previousButton()->isEnabled());
  ItToolImageZoomView* view = first.view();
  // 1.25 to the power of 20 is about 87, far above the upper limit, so the scale must stop at 8.
  for (int i = 0; i < 20; ++i) view->zoomBy(1.25);
  EXPECT_DOUBLE_EQ(view->scale(), 8.0);
  // From 8, forty steps of 0.8 would end near 0.001, so this runs into the lower limit of 0.2.
  for (int i = 0; i < 40; ++i) view->zoomBy(0.8);
  EXPECT_DOUBLE_EQ(view->scale(), 0.2);
  view->zoomBy(1.25);
  // The zoom keeps the top left corner in place, so no change of scale moves the picture.
  EXPECT_EQ(view->pan(), QPointF());
  QTest::mouseClick(first.nextButton(), Qt::LeftButton);
  EXPECT_EQ(first.index(), 1);
  EXPECT_DOUBLE_EQ(view->scale(), 1.0);  // every page opens unzoomed
  // An index outside the list is ignored here and the page stays, whereas the constructor clamps
  // it.
  first.showIndex(7);
  EXPECT_EQ(first.index(), 1);
  // A path without a file still counts as a page, so the position reads 1 / 1 while the view has
  // no image to show.
  ItToolImagePreviewDialog single({dir.file("nothing.png")}, 0);
  EXPECT_EQ(single.positionLabel()->text(), "1 / 1");
  EXPECT_FALSE(single.previousButton()->isEnabled());
  EXPECT_FALSE(single.nextButton()->isEnabled());
  EXPECT_FALSE(single.view()->imageShown());
}

TEST_F(FileToolCardsTest, PaletteCardExtractsCopiesAndRefusesUnsupportedFiles) {
  open("tool-image-palette");
  ASSERT_EQ(card()->objectName(), "imagePaletteToolCard");
  QImage image(80, 40, QImage::Format_ARGB32);
  image.fill(QColor(204, 102, 51));
  // Blue fills 20 of the 80 columns over the full height, which is 25 percent; the orange keeps
  // the other 75. The palette is expected with the larger share first.
  for (int x = 0; x < 20; ++x) {
    for (int y = 0; y < 40; ++y) image.setPixelColor(x, y, QColor(0, 0, 255));
  }
  // The upper-case ending checks that the file type is recognised whatever its case. The format is
  // named in save(), so it does not depend on the ending.
  const QString png = files_.file("photo.PNG");
  ASSERT_TRUE(image.save(png, "PNG"));
  drop({files_.file("notes.txt")});
  EXPECT_EQ(toast(), "请选择或拖入支持的图片文件。");
  EXPECT_FALSE(named("paletteRunButton")->isEnabled());
  pickFile(" " + png + " ");
  EXPECT_EQ(picker->requests.back().confirmButtonText, "选择图片文件");
  click("🖌 提取主色");
  ASSERT_TRUE(waitUntil([&] { return named("paletteRunButton")->isEnabled(); }));
  EXPECT_EQ(toast(), "图片调色板已提取。");
  EXPECT_EQ(lastRunDetail("tool-image-palette"), "提取 2 个主色 | success");
  QStringList lines;
  for (QLabel* l : card()->findChildren<QLabel*>("paletteRgb")) lines << l->text();
  EXPECT_EQ(lines, (QStringList{"RGB(204, 102, 51) · 75.0%", "RGB(0, 0, 255) · 25.0%"}));
  // The tiles are told apart by their "hex" property, and the blue one is clicked.
  for (QFrame* tile : card()->findChildren<QFrame*>("paletteTile")) {
    if (tile->property("hex").toString() == "#0000FF") QTest::mouseClick(tile, Qt::LeftButton);
  }
  EXPECT_EQ(clipboard, "#0000FF");
  EXPECT_EQ(toast(), "#0000FF 已复制。");
  ASSERT_TRUE(waitUntil([&] { return button(card(), "📋 复制为 CSS 变量") != nullptr; }));  // shown by the layout
  click("📋 复制为 CSS 变量");
  // The variables are numbered from 1 in palette order; 204, 102, 51 is CC, 66, 33 in hexadecimal.
  EXPECT_EQ(clipboard, "--palette-1: #CC6633;\n--palette-2: #0000FF;");
  // An unreadable image: the failure toast, the flag released, no run.
  const QString broken = files_.file("broken.png");
  writeFile(broken, "not an image");
  pickFile(broken);
  click("🖌 提取主色");
  ASSERT_TRUE(waitUntil([&] { return toast() == "图片颜色提取失败，请确认输入格式。"; }));
  EXPECT_TRUE(named("paletteRunButton")->isEnabled());
  // The newest run is still the earlier success: a failed extraction is not recorded.
  EXPECT_EQ(lastRunDetail("tool-image-palette"), "提取 2 个主色 | success");
}

TEST_F(FileToolCardsTest, TransformCardResizesInSequenceNamesFailuresAndExportsIntoFreeFolders) {
  open("tool-image-transform");
  ASSERT_EQ(card()->objectName(), "imageTransformToolCard");
  QImage wide(2560, 1920, QImage::Format_RGB32);
  wide.fill(Qt::darkGreen);
  QImage small(300, 200, QImage::Format_RGB32);
  small.fill(Qt::yellow);
  const QString a = files_.file("a.png");
  const QString b = files_.file("b.jpg");
  const QString c = files_.file("c.png");
  ASSERT_TRUE(wide.save(a));
  writeFile(b, "not a jpeg");
  ASSERT_TRUE(small.save(c));
  // Five paths give three images: the second a.png is a duplicate and x.txt is no image. The
  // broken b.jpg is accepted, since its content is not examined until the run.
  drop({a, b, a, c, files_.file("x.txt")});
  EXPECT_EQ(zone()->textLabel()->text(), "已选择 3 张图片");
  auto* quality = card()->findChild<QSlider*>("imageTransformQualityField");
  EXPECT_EQ(quality->value(), 82);
  quality->setValue(91);  // moved: the nearest step
  EXPECT_EQ(quality->value(), 90);
  // The first value is put back, so the run below works with the default quality.
  quality->setValue(82);
  {
    GlobalPoolHold hold;
    click("▶ 开始处理");
    // The total counts the broken file too, as it is part of the selection.
    EXPECT_EQ(named("imageTransformStartButton")->text(), "⏳ 正在处理 0 / 3 张");
  }
  ASSERT_TRUE(waitUntil([&] { return named("imageTransformStartButton")->isEnabled(); }));
  // One failure does not fail the run: two images came out, so it is recorded as a success and the
  // broken file is named separately.
  EXPECT_EQ(toast(), "已处理 2 张图片。");
  EXPECT_EQ(lastRunDetail("tool-image-transform"), "处理 2 张图片 | success");
  // The large image is scaled by 0.75 on both sides: 2560 becomes 1920 and 1920 becomes 1440. The
  // small one further down keeps 300×200, as images are not enlarged.
  EXPECT_EQ(card()->findChild<QLabel*>("imageTransformSizes")->text(), "<b>2560×1920 → 1920×1440</b>");
  EXPECT_EQ(card()->findChild<QLabel*>("imageTransformFailures")->text(), "失败：b.jpg");
  QStringList rows;
  for (QPushButton* row : card()->findChildren<QPushButton*>("imageTransformRow")) rows << row->text();
  // Two numberings meet here. The row number counts the results, while the number in the file name
  // is the place in the selection, so c.png is row 2 but c-3.jpg, with b.jpg as the gap.
  EXPECT_EQ(rows, (QStringList{"1  a-1.jpg", "2  c-3.jpg"}));
  click("›");
  EXPECT_EQ(card()->findChild<QLabel*>("imageTransformSizes")->text(), "<b>300×200 → 300×200</b>");

  // The second export must not mix with the first: the folder name is taken, so it gets the number
  // 2.
  for (const QString& folder : {QStringLiteral("图片处理结果"), QStringLiteral("图片处理结果-2")}) {
    picker->nextDirectory = files_.path();
    click("💾 导出全部");
    ASSERT_TRUE(waitUntil([&] { return named("imageTransformExportButton")->isEnabled(); }));
    EXPECT_EQ(toast(), "图片已导出。");
    EXPECT_TRUE(QFileInfo::exists(files_.file(folder + "/c-3.jpg"))) << folder.toStdString();
  }
  // The next free name is held by a file: the failure toast, the flag released.
  writeFile(files_.file("图片处理结果-3"), "x");
  picker->nextDirectory = files_.path();
  click("💾 导出全部");
  ASSERT_TRUE(waitUntil([&] { return toast() == "导出图片失败。"; }));
  EXPECT_TRUE(named("imageTransformExportButton")->isEnabled());
  // Nothing decodes: the failed run.
  drop({b});
  click("▶ 开始处理");
  ASSERT_TRUE(waitUntil([&] { return named("imageTransformStartButton")->isEnabled(); }));
  EXPECT_EQ(toast(), "图片处理失败，请确认输入格式。");
  EXPECT_EQ(lastRunDetail("tool-image-transform"), "没有图片处理成功 | failed");
}

TEST_F(FileToolCardsTest, CollageCardKeepsAnOrderedListBuildsAndExportsUnderFreeNames) {
  open("tool-image-collage");
  ASSERT_EQ(card()->objectName(), "imageCollageToolCard");
  QImage wide(200, 100, QImage::Format_RGB32);
  wide.fill(Qt::red);
  QImage square(100, 100, QImage::Format_RGB32);
  square.fill(Qt::blue);
  const QString a = files_.file("a.png");
  const QString b = files_.file("b.jpg");
  const QString c = files_.file("c.png");
  ASSERT_TRUE(wide.save(a));
  writeFile(b, "not a jpeg");
  ASSERT_TRUE(square.save(c));
  drop({c});
  EXPECT_FALSE(named("imageCollageStartButton")->isEnabled());  // fewer than two
  drop({a, b, c});  // appended, c only once
  // Reads the list as shown. It searches the rows on each call, because edits to the list change
  // them.
  const auto rows = [&] {
    QStringList out;
    for (QWidget* row : card()->findChildren<QWidget*>("imageCollageRow")) out << row->findChild<QLabel*>()->text();
    return out;
  };
  EXPECT_EQ(rows(), (QStringList{"1  c.png", "2  a.png", "3  b.jpg"}));
  // Move c down below a: a, c, b.
  for (QToolButton* down : card()->findChildren<QToolButton*>()) {
    // The label carries the place as well as the name, so this finds the button in the row that is
    // first at the moment.
    if (down->toolTip() == "下移" && down->parentWidget()->findChild<QLabel*>()->text() == "1  c.png") {
      QTest::mouseClick(down, Qt::LeftButton);
      // Left at once, as the click has changed the list and the buttons found before it may belong
      // to rows that are gone.
      break;
    }
  }
  EXPECT_EQ(rows(), (QStringList{"1  a.png", "2  c.png", "3  b.jpg"}));
  click("▶ 开始拼接");
  ASSERT_TRUE(waitUntil([&] { return named("imageCollageStartButton")->isEnabled(); }));
  EXPECT_EQ(toast(), "图片拼接完成。");
  EXPECT_EQ(lastRunDetail("tool-image-collage"), "拼接 2 张图片 | success");
  // At a width of 1080 the 2:1 image is 540 high and the square one 1080, together 1620 of the
  // 1628 pixels. The unreadable b.jpg takes no part in the result and is listed as not processed.
  EXPECT_EQ(card()->findChild<QLabel*>("imageCollageSummary")->text(), "<b>2 张图片 → 1080×1628</b>");
  EXPECT_EQ(card()->findChild<QLabel*>("imageCollageFailures")->text(), "未处理：b.jpg");
  for (const QString& name : {QStringLiteral("collage.png"), QStringLiteral("collage-2.png")}) {
    picker->nextDirectory = files_.path();
    click("💾 导出拼图");
    ASSERT_TRUE(waitUntil([&] { return named("imageCollageExportButton")->isEnabled(); }));
    EXPECT_EQ(toast(), "拼图已导出。");
    // The size is read back from the exported file, so this also proves that the whole collage was
    // written under the expected name.
    EXPECT_EQ(QImage(files_.file(name)).size(), QSize(1080, 1628)) << name.toStdString();
  }
  // Removing the two good images (the first row twice) leaves nothing to join.
  for (int i = 0; i < 2; ++i) {
    // The first row is looked up again for each removal: a.png goes first, and then c.png has
    // moved up to its place.
    QWidget* first = card()->findChildren<QWidget*>("imageCollageRow").front();
    for (QToolButton* remove : first->findChildren<QToolButton*>()) {
      if (remove->toolTip() == "移除") QTest::mouseClick(remove, Qt::LeftButton);
    }
  }
  EXPECT_EQ(rows(), (QStringList{"1  b.jpg"}));
  // Adds nothing: b.jpg is already listed and d.gif does not exist yet. Once the file has been
  // written, the same drop is accepted.
  drop({b, files_.file("d.gif")});
  writeFile(files_.file("d.gif"), "no gif");
  drop({files_.file("d.gif")});
  EXPECT_EQ(rows(), (QStringList{"1  b.jpg", "2  d.gif"}));
  // Two entries are enough to enable the button, but neither can be decoded, so the run fails with
  // nothing to join.
  click("▶ 开始拼接");
  ASSERT_TRUE(waitUntil([&] { return named("imageCollageStartButton")->isEnabled(); }));
  EXPECT_EQ(toast(), "图片拼接失败，请确认输入格式。");
  EXPECT_EQ(lastRunDetail("tool-image-collage"), "没有图片可拼接 | failed");
}

TEST_F(FileToolCardsTest, MetadataCardInspectsTheLatestSelectionCleansAndExports) {
  open("tool-image-metadata");
  ASSERT_EQ(card()->objectName(), "imageMetadataToolCard");
  QImage photo(64, 48, QImage::Format_RGB32);
  photo.fill(Qt::gray);
  const QString a = files_.file("a.jpg");
  const QString b = files_.file("b.jpg");
  const QString c = files_.file("c.png");
  ASSERT_TRUE(photo.save(a, "JPEG"));
  writeFile(b, "not a jpeg");
  ASSERT_TRUE(photo.save(c, "PNG"));
  // A drop during the first inspection: only the newer selection's items land.
  {
    // The hold keeps the inspection of the first drop unfinished until the second has arrived,
    // which is the overlap under test. The note is read inside the block for the same reason.
    GlobalPoolHold hold;
    drop({c});
    drop({a, b, c});
    EXPECT_EQ(zone()->findChild<QLabel*>("itToolDropZoneNote")->text(), "读取中...");
  }
  const auto rows = [&] {
    QStringList out;
    for (QPushButton* row : card()->findChildren<QPushButton*>("imageMetadataRow")) out << row->text();
    return out;
  };
  // Two rows for three files: b.jpg cannot be read and gets none.
  ASSERT_TRUE(waitUntil([&] { return rows().size() == 2; }));
  EXPECT_EQ(rows(), (QStringList{"1  a.jpg", "2  c.png"}));
  EXPECT_EQ(zone()->findChild<QLabel*>("itToolDropZoneNote")->text(), "仅查看，不修改原图");
  EXPECT_EQ(card()->findChild<QLabel*>("imageMetadataFacts")->text(), "JPG / 64×48 / " + formatImageBytes(QFileInfo(a).size()));
  QStringList chips;
  for (QLabel* chip : card()->findChildren<QLabel*>("metadataFlag")) chips << chip->text();
  EXPECT_EQ(chips, (QStringList{"EXIF：无", "GPS：无", "设备：无", "拍摄时间：无"}));
  EXPECT_EQ(card()->findChild<QPlainTextEdit*>("imageMetadataSummary")->toPlainText(), "未发现可读取的 EXIF 元数据。");

  click("🧹 移除元数据并生成副本");
  ASSERT_TRUE(waitUntil([&] { return named("imageMetadataCleanButton")->isEnabled(); }));
  EXPECT_EQ(toast(), "已生成 2 张无元数据副本。");
  EXPECT_EQ(lastRunDetail("tool-image-metadata"), "清理 2 张图片元数据 | success");
  // The label may be laid out a little after the button is enabled, so it is waited for on its
  // own. It names b.jpg, which stays in the selection although it has no row.
  ASSERT_TRUE(waitUntil([&] { return card()->findChild<QLabel*>("imageMetadataFailures") != nullptr; }));
  EXPECT_EQ(card()->findChild<QLabel*>("imageMetadataFailures")->text(), "未清理：b.jpg");
  picker->nextDirectory = files_.path();
  click("💾 导出清理副本");
  ASSERT_TRUE(waitUntil([&] { return named("imageMetadataExportButton")->isEnabled(); }));
  EXPECT_EQ(toast(), "清理副本已导出。");
  EXPECT_TRUE(QFileInfo::exists(files_.file("图片隐私清理结果/a_clean-1.jpg")));
  // The clean copies end in .jpg even for a PNG source, and the number is the place in the
  // selection, so c.png keeps 3 although just two copies were made.
  EXPECT_TRUE(QFileInfo::exists(files_.file("图片隐私清理结果/c_clean-3.jpg")));
  // Nothing readable: the toast and the empty report.
  drop({b});
  ASSERT_TRUE(waitUntil([&] { return toast() == "没有可读取的图片元数据。"; }));
  // The clean button stays usable after a failed inspection; the run then reports its own failure
  // and records it.
  click("🧹 移除元数据并生成副本");
  ASSERT_TRUE(waitUntil([&] { return toast() == "图片元数据清理失败。"; }));
  EXPECT_EQ(lastRunDetail("tool-image-metadata"), "没有图片清理成功 | failed");
}

// A left click at the centre of `target` as the window system delivers it:
// the widget under that point receives it, whatever it is.
void clickThroughWindow(QWidget* target) {
  QWidget* top = target->window();
  ASSERT_NE(top->windowHandle(), nullptr);
  QTest::mouseClick(top->windowHandle(), Qt::LeftButton, Qt::NoModifier, target->mapTo(top, target->rect().center()));
}

// The zone is the button: a click on its main line (the middle of the
// zone) opens the card's picker on every file card; not while a run is in
// progress.
TEST_F(FileToolCardsTest, AClickOnTheMiddleOfEveryDropZoneOpensThePicker) {
  struct Case {
    const char* toolId;
    const char* confirmText;
  };
  const Case cases[] = {
      {"tool-file-checksum", "选择待校验文件"}, {"tool-image-collage", "选择图片文件"},
      {"tool-image-metadata", "选择图片文件"},  {"tool-image-transform", "选择图片文件"},
      {"tool-image-palette", "选择图片文件"},   {"tool-pdf-to-image", "选择 PDF 文件"},
      {"tool-pdf-text", "选择 PDF 文件"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.toolId);
    open(c.toolId);
    ASSERT_NE(zone(), nullptr);
    ASSERT_TRUE(zone()->textLabel()->isVisible());
    // Cleared for each tool, so the count below covers this one click and also shows that the
    // picker is not opened twice.
    picker->requests.clear();
    clickThroughWindow(zone()->textLabel());
    ASSERT_EQ(picker->requests.size(), 1u);
    EXPECT_EQ(picker->requests.back().kind, "file");
    EXPECT_EQ(picker->requests.back().confirmButtonText, QString::fromUtf8(c.confirmText));
  }

  // While a checksum runs the zone does not open the picker.
  open("tool-file-checksum");
  const QString path = files_.file("data.bin");
  writeFile(path, "data");
  drop({path});
  // Declared before the click, so the checksum is still under way when the zone is clicked.
  GlobalPoolHold hold;
  click("🛡 计算校验值");
  picker->requests.clear();
  clickThroughWindow(zone()->textLabel());
  EXPECT_TRUE(picker->requests.empty());
  // Let go by hand, as the wait below is in the same scope and the run cannot end while the pool
  // is held.
  hold.release();
  ASSERT_TRUE(waitUntil([&] { return named("checksumRunButton")->isEnabled(); }));
}

// A phone photo stored landscape with the EXIF orientation 6 (turn 90°
// clockwise): both cards preview it upright, as the preview dialog and the
// clean copy show it, with the stored bottom-left (blue) at the top left.
TEST_F(FileToolCardsTest, PortraitPhotosArePreviewedUprightOnTheMetadataAndPaletteCards) {
  const QString photo = files_.file("portrait.jpg");
  image_fixtures::save(image_fixtures::quadrants(64, 48), photo, "jpeg");
  // The tag is added after the image has been saved, so the stored pixels stay landscape and the
  // orientation alone asks for the turn.
  image_fixtures::writeExif(photo, {{"Exif.Image.Orientation", "6"}});
  const QRgb blue = qRgb(30, 30, 220);
  // Describes the preview in words, with separate answers for a missing label and an empty
  // picture, so a failed comparison tells which step went wrong. The pixel at 2, 2 lies inside the
  // top left quarter, and near() allows for the colour changes of JPEG.
  const auto upright = [&](const QString& name) {
    auto* label = card()->findChild<QLabel*>(name);
    if (label == nullptr) return QString("no preview");
    const QImage shown = label->pixmap().toImage();
    if (shown.isNull()) return QString("empty preview");
    return QStringLiteral("%1 %2")
        .arg(shown.height() > shown.width() ? "portrait" : "landscape",
             image_fixtures::near(shown.pixel(2, 2), blue) ? "blue first" : "turned");
  };

  open("tool-image-metadata");
  drop({photo});
  ASSERT_TRUE(waitUntil([&] { return card()->findChild<QLabel*>("imageMetadataFacts") != nullptr; }));
  EXPECT_EQ(upright("imageMetadataPreview"), "portrait blue first");
  // The size as stored, as the EXIF summary beside it describes the file.
  EXPECT_EQ(card()->findChild<QLabel*>("imageMetadataFacts")->text(), "JPG / 64×48 / " + formatImageBytes(QFileInfo(photo).size()));
  QTest::mouseClick(named("imageMetadataCleanButton"), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return toast() == "已生成 1 张无元数据副本。"; }));
  // The preview now shows the clean copy: the same way up.
  ASSERT_TRUE(waitUntil([&] { return upright("imageMetadataPreview") == "portrait blue first"; }));

  open("tool-image-palette");
  drop({photo});
  click("🖌 提取主色");
  ASSERT_TRUE(waitUntil([&] { return toast() == "图片调色板已提取。"; }));
  // The palette title gives the size after the turn, 48×64, whereas the metadata card reports the
  // stored 64×48.
  EXPECT_EQ(card()->findChild<SectionCard*>()->titleLabel()->text(), "48×64 调色板");
  ASSERT_TRUE(waitUntil([&] { return upright("paletteImage") == "portrait blue first"; }));
}

}  // namespace

namespace {

// Sets both times of the folder back by the given seconds. Call it after the folder's content is
// complete, because creating or removing an entry renews the modification time.
void ageFolder(const QString& path, qint64 secondsAgo) {
  struct utimbuf times {};
  times.actime = static_cast<time_t>(QDateTime::currentSecsSinceEpoch() - secondsAgo);
  times.modtime = times.actime;
  ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &times), 0);
}

}  // namespace

// Each file-producing card sweeps its own run folders older than a day once
// per shell, after its first frame; newer folders and other tools' stay.
TEST_F(FileToolCardsTest, EachRunFolderCardSweepsItsOldRunFoldersOncePerShell) {
  struct Case {
    const char* toolId;
    QString rootName;
  };
  const Case cases[] = {
      {"tool-image-collage", ToolRunFolders::collageRootName()},
      {"tool-image-metadata", ToolRunFolders::metadataRootName()},
      {"tool-image-transform", ToolRunFolders::imageToolsRootName()},
      {"tool-pdf-to-image", ToolRunFolders::pdfImagesRootName()},
      {"tool-qr-code", ToolRunFolders::qrCodeRootName()},
  };
  // The process id keeps these folders apart from those of another test process, as they are
  // created under the tools' own roots.
  const QString tag = QString::number(QCoreApplication::applicationPid()) + QStringLiteral("-sweep-test");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.toolId);
    const ToolRunFolders folders(c.rootName);
    const QString old = folders.createRunFolder(tag + QStringLiteral("-old"));
    const QString fresh = folders.createRunFolder(tag + QStringLiteral("-fresh"));
    ageFolder(old, 2 * 86400);
    // 85,800 seconds, ten minutes short of a day: close to the limit, yet with room for a slow
    // test run before the folder would count as old.
    ageFolder(fresh, 86400 - 600);
    open(QString::fromLatin1(c.toolId));
    ASSERT_TRUE(waitUntil([&] { return !QFileInfo::exists(old); }));
    EXPECT_TRUE(QFileInfo(fresh).isDir());

    // Shown again in the same shell: no second sweep.
    const QString later = folders.createRunFolder(tag + QStringLiteral("-later"));
    // Old enough to be swept, so it survives the return to the tool if the sweep is not repeated.
    ageFolder(later, 2 * 86400);
    // Another tool is selected and then this one again, which shows the card a second time in the
    // same shell.
    harness->controller().apply(
        WorkspaceControllerItToolsActions::selectItTool(harness->state(), QStringLiteral("tool-json")).state,
        ApplyMode::notify);
    harness->controller().apply(
        WorkspaceControllerItToolsActions::selectItTool(harness->state(), QString::fromLatin1(c.toolId)).state,
        ApplyMode::notify);
    // Lets work that the second showing may have queued run first, so that the check below is not
    // made too early.
    drainEvents();
    EXPECT_TRUE(QFileInfo(later).isDir());
    // The sweep leaves these two folders, so the test removes them itself.
    folders.deleteTemporaryOutput(later);
    folders.deleteTemporaryOutput(fresh);
  }
}

namespace {

// A result preview squeezed by the layout shows the whole image, scaled
// down and centred, not a middle slice of it.
TEST(ItToolImageLabelTest, AFittedImageIsShownWholeInWhateverRoomTheLabelHas) {
  // Three bands make a cut visible: 40 red rows on top, 40 green ones at the bottom and blue
  // between. If just the middle were shown, both end colours would be missing.
  QImage tall(100, 400, QImage::Format_RGB32);
  tall.fill(Qt::blue);
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 100; ++x) {
      tall.setPixel(x, y, qRgb(255, 0, 0));
      tall.setPixel(x, 399 - y, qRgb(0, 255, 0));
    }
  }
  ItToolImageLabel label;
  label.setFittedImage(QPixmap::fromImage(tall), QSize(420, 420));
  // The image fits into 420×420, so the label asks for its own size and does not enlarge it.
  EXPECT_EQ(label.sizeHint(), QSize(100, 400));
  label.resize(300, 200);
  const QImage shown = label.grab().toImage();
  // 200 high: scaled by one half, 50 wide, centred at x 125..175.
  EXPECT_EQ(QColor(shown.pixel(150, 2)), QColor(Qt::red));
  EXPECT_EQ(QColor(shown.pixel(150, 197)), QColor(Qt::green));
  EXPECT_EQ(QColor(shown.pixel(150, 100)), QColor(Qt::blue));
  // Left of the picture, which begins at x 125: the free room is not filled by stretching it.
  EXPECT_NE(QColor(shown.pixel(110, 100)), QColor(Qt::blue));
  // Cleared: the label's text shows again.
  label.setFittedImage(QPixmap(), {});
  label.setText(QStringLiteral("无法预览图片。"));
  EXPECT_TRUE(label.fittedImage().isNull());
}

}  // namespace
