// The PDF to images card: every page of one PDF to PNG in a run folder on a
// worker, with progress, a page browser and the export into a picked folder.

#include <QComboBox>
#include <QFileInfo>
#include <QPixmap>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include "core/threads/ui_thread.h"
#include "features/it_tools/infrastructure/pdf/pdf_image_converter.h"
#include "features/it_tools/presentation/files/file_tool_cards.h"
#include "features/it_tools/presentation/files/it_tool_file_support.h"
#include "features/it_tools/presentation/files/it_tool_image_actions.h"
#include "features/it_tools/presentation/it_tool_frame.h"
#include "features/it_tools/presentation/it_tools_session.h"
#include "features/it_tools/presentation/text/text_tool_card_support.h"
#include "shell/api/flow_layout.h"
#include "shell/api/shell_context.h"
#include "shell/api/shell_elements.h"

namespace {

const QString kToolId = QStringLiteral("tool-pdf-to-image");

// Kept by the session so that conversion and export can finish without the card. The type is also
// the template argument of the shared sweep and export helpers.
struct PdfImageCardState {
  QString path;
  int dpi = 96;
  bool converting = false;
  // Read in this card but not assigned here, like cleanupScheduled. Check exportOnWorker and
  // scheduleRunFolderSweep, which receive this type, before renaming either field.
  bool exporting = false;
  bool cleanupScheduled = false;
  int done = 0;
  int total = 0;
  // Zero-based position in result->imagePaths, shared by the arrows, the list rows and the preview
  // dialog's starting page.
  int index = 0;
  // The running conversion's stop request.
  WorkerCancel cancel;
  // Its directory and paths first point into the run folder and, after a successful export, to the
  // exported files.
  std::optional<PdfImageConversionResult> result;
};

class PdfToImageCard : public ItToolFramedCard {
 public:
  PdfToImageCard(ItToolsRouteSession& session, QWidget* parent) : ItToolFramedCard(session, parent) {
    setObjectName(QStringLiteral("pdfToImageToolCard"));
    zone_ = new ItToolDropZone(QStringLiteral("⇪"), QStringLiteral("仅选择，不自动转换"), this);
    body()->addWidget(zone_);
    connect(zone_, &ItToolDropZone::clicked, this, [this] { choose(); });
    connect(zone_, &ItToolDropZone::filesDropped, this, [this](const QStringList& paths) {
      // The first path with a PDF ending is taken and the rest are ignored: dropping a.png, b.pdf
      // and c.pdf selects b.pdf. If select() then rejects that file, the later ones are not tried.
      for (const QString& path : paths) {
        if (path.toLower().endsWith(QLatin1String(".pdf"))) {
          select(path);
          return;
        }
      }
      toast(QStringLiteral("请拖入一个 PDF 文件。"));
    });

    auto* row = new QWidget(this);
    auto* flow = new FlowLayout(row, 10);
    auto* dpiBox = new QWidget(row);
    auto* dh = new QHBoxLayout(dpiBox);
    dh->setContentsMargins(0, 0, 0, 0);
    dh->addWidget(new QLabel(QStringLiteral("清晰度"), dpiBox));
    dpi_ = new QComboBox(dpiBox);
    dpi_->setObjectName(QStringLiteral("pdfImageDpiField"));
    // The number is stored as item data, so the visible label can change without affecting the
    // value read back on selection.
    for (int dpi : {72, 96, 144, 216}) dpi_->addItem(QStringLiteral("%1 DPI").arg(dpi), dpi);
    dh->addWidget(dpi_);
    flow->addWidget(dpiBox);
    start_ = itToolButton(QStringLiteral("▶ 开始转换"), ItToolButtonStyle::filled, row);
    start_->setObjectName(QStringLiteral("pdfImageStartButton"));
    export_ = itToolButton(QStringLiteral("💾 导出图片"), ItToolButtonStyle::filled, row);
    export_->setObjectName(QStringLiteral("pdfImageExportButton"));
    open_ = itToolButton(QStringLiteral("打开图片文件夹"), ItToolButtonStyle::outlined, row);
    cancel_ = itToolButton(QStringLiteral("取消"), ItToolButtonStyle::outlined, row);
    cancel_->setObjectName(QStringLiteral("pdfImageCancelButton"));
    for (QPushButton* b : {start_, cancel_, export_, open_}) flow->addWidget(b);
    body()->addWidget(row);
    connect(cancel_, &QPushButton::clicked, this, [this] {
      state().cancel.cancel();
      cancel_->setEnabled(false);
    });
    // Only a user's choice emits activated. The setCurrentIndex() call in showSession() therefore
    // does not come back here and start another refresh.
    connect(dpi_, &QComboBox::activated, this, [this](int i) {
      state().dpi = dpi_->itemData(i).toInt();
      emit session_.viewChanged();
    });
    connect(start_, &QPushButton::clicked, this, [this] { convert(); });
    connect(export_, &QPushButton::clicked, this, [this] { exportImages(); });
    connect(open_, &QPushButton::clicked, this, [this] {
      if (!state().result) return;
      // The folder may have been removed since the conversion; the failure arrives as an exception
      // and becomes a message.
      try {
        session_.shell().openPathInSystem(state().result->outputDirectory);
      } catch (const std::exception&) {
        toast(QStringLiteral("图片或导出文件夹不存在。"));
      }
    });
    auto* note = new QLabel(
        QStringLiteral("PDF 仅在本机读取。转换结果先进入临时目录；需要保留时请点击“导出图片”选择保存位置。"), this);
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("color: #6F7882;"));
    body()->addWidget(note);

    // Result: the image pane beside the list from 760 px on.
    auto* imagePane = new QWidget(this);
    auto* iv = new QVBoxLayout(imagePane);
    iv->setContentsMargins(0, 0, 0, 0);
    auto* nav = new QWidget(imagePane);
    auto* nh = new QHBoxLayout(nav);
    nh->setContentsMargins(0, 0, 0, 0);
    previous_ = itToolButton(QStringLiteral("上一张"), ItToolButtonStyle::outlined, nav);
    position_ = new QLabel(nav);
    position_->setObjectName(QStringLiteral("pdfImagePosition"));
    position_->setFixedWidth(100);
    position_->setAlignment(Qt::AlignCenter);
    next_ = itToolButton(QStringLiteral("下一张"), ItToolButtonStyle::outlined, nav);
    nh->addWidget(previous_);
    nh->addWidget(position_);
    nh->addWidget(next_);
    nh->addStretch(1);
    iv->addWidget(nav);
    image_ = new ItToolImageLabel(imagePane);
    image_->setObjectName(QStringLiteral("pdfImagePreview"));
    image_->setCursor(Qt::PointingHandCursor);
    connect(image_, &ItToolImageLabel::clicked, this, [this] {
      // The dialog receives the path list as it is now and starts at the current page. Paging
      // inside it does not change the card's index.
      if (const auto& r = state().result; r && r->success) {
        it_tool_images::showPreview(session_, this, r->imagePaths, state().index);
      }
    });
    connect(image_, &ItToolImageLabel::contextMenuRequested, this, [this](const QPoint& at) {
      // Uses the path last loaded into the label, so the menu acts on the picture the user sees.
      // It is empty when there are no pages.
      if (!shownImage_.isEmpty()) it_tool_images::showContextMenu(session_, this, shownImage_, at);
    });
    image_->setAlignment(Qt::AlignCenter);
    image_->setMinimumSize(200, 200);
    iv->addWidget(image_, 1);
    connect(previous_, &QPushButton::clicked, this, [this] { step(-1); });
    connect(next_, &QPushButton::clicked, this, [this] { step(1); });
    auto* listPane = new QWidget(this);
    auto* lv = new QVBoxLayout(listPane);
    lv->setContentsMargins(0, 0, 0, 0);
    message_ = new QLabel(listPane);
    message_->setWordWrap(true);
    lv->addWidget(message_);
    folder_ = new QLabel(listPane);
    folder_->setObjectName(QStringLiteral("pdfImageFolder"));
    folder_->setWordWrap(true);
    folder_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    folder_->setStyleSheet(QStringLiteral("font-family: monospace; font-size: small;"));
    lv->addWidget(folder_);
    list_ = new QWidget(listPane);
    listLayout_ = new QVBoxLayout(list_);
    listLayout_->setContentsMargins(0, 0, 0, 0);
    listLayout_->setSpacing(2);
    auto* scroll = new QScrollArea(listPane);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(list_);
    lv->addWidget(scroll, 1);
    panes_ = new TextToolPanels(imagePane, listPane, 760, this, 3, 2);
    hint_ = it_tool_files::hintLabel(QStringLiteral("拖入或选择 PDF，再点击“开始转换”。图片会按页导出为 PNG。"), this);
    failure_ = new QLabel(this);
    failure_->setObjectName(QStringLiteral("pdfImageFailure"));
    failure_->setAlignment(Qt::AlignCenter);
    failure_->setWordWrap(true);
    failure_->setStyleSheet(QStringLiteral("color: #B54708;"));
    auto* content = new QWidget(this);
    auto* cv = new QVBoxLayout(content);
    cv->setContentsMargins(0, 0, 0, 0);
    // The three widgets share one place, and showSession() makes exactly one visible: the hint
    // without a result, the failure text for a failed one, the panes for a successful one. The
    // casts give the list a common element type.
    for (QWidget* w : {static_cast<QWidget*>(hint_), static_cast<QWidget*>(failure_), static_cast<QWidget*>(panes_)}) {
      cv->addWidget(w, 1);
    }
    section_ = new SectionCard(QStringLiteral("等待选择 PDF"), content, true, this);
    body()->addWidget(section_, 1);
  }

 protected:
  void showSession(const WorkspaceState&, const ITToolItem&, const ItToolTabEntry&) override {
    PdfImageCardState& s = state();
    // Runs at every refresh and not just the first, so the call has to tolerate repetition.
    scheduleCleanup();
    zone_->setClickEnabled(!s.converting);
    zone_->setText(s.path.isEmpty()
                       ? QStringLiteral("拖入 PDF，或点击这里选择文件")
                       : QStringLiteral("已选择：<b>%1</b>").arg(it_tool_files::fileName(s.path).toHtmlEscaped()));
    // findData() returns -1 for a value that is not offered; the first entry is then shown instead
    // of an empty field.
    dpi_->setCurrentIndex(std::max(0, dpi_->findData(s.dpi)));
    dpi_->setEnabled(!s.converting);
    const QString progress = s.total == 0 ? QStringLiteral("正在读取 PDF 页数...")
                                          : QStringLiteral("正在转换第 %1 / %2 页").arg(s.done).arg(s.total);
    // No conversion while this tool exports: the export reads the run folder.
    it_tool_files::showBusy(start_, s.converting, QStringLiteral("▶ 开始转换"), progress,
                            !s.path.isEmpty() && !s.exporting);
    cancel_->setVisible(s.converting);
    cancel_->setEnabled(s.converting && !s.cancel.cancelled());
    const bool success = s.result && s.result->success;
    export_->setVisible(success);
    open_->setVisible(success);
    // The counterpart of the rule for the start button: the export is not available while a
    // conversion runs.
    it_tool_files::showBusy(export_, s.exporting, QStringLiteral("💾 导出图片"), QStringLiteral("导出中..."),
                            !s.converting);
    section_->titleLabel()->setText(!s.result ? QStringLiteral("等待选择 PDF")
                                    : success ? QStringLiteral("转换完成")
                                              : QStringLiteral("转换失败"));
    hint_->setVisible(!s.result);
    failure_->setVisible(s.result && !success);
    failure_->setText(s.result && !success ? s.result->message : QString());
    panes_->setVisible(success);
    // showImages() dereferences the result without a test of its own, so it may be called only in
    // this case.
    if (success) showImages();
  }

 private:
  PdfImageCardState& state() { return session_.cardState<PdfImageCardState>(); }

  void scheduleCleanup() {
    it_tool_files::scheduleRunFolderSweep<PdfImageCardState>(session_, PdfImageConverter::runFolders());
  }

  void choose() {
    if (state().converting) return;
    const std::optional<QString> path = it_tool_files::pickFile(QStringLiteral("选择 PDF 文件"));
    if (path && it_tool_files::cardShown(session_, kToolId)) select(*path);
  }

  void select(const QString& raw) {
    const QString path = raw.trimmed();
    if (!path.toLower().endsWith(QLatin1String(".pdf")) || !it_tool_files::isFile(path)) {
      toast(QStringLiteral("请选择或拖入可访问的 PDF 文件。"));
      return;
    }
    PdfImageCardState& s = state();
    s.path = path;
    // The old pages belong to another file. Counters and index are reset with them, so the next
    // conversion does not start with stale progress or a stale position.
    s.result.reset();
    s.done = s.total = s.index = 0;
    emit session_.viewChanged();
  }

  void step(int delta) {
    PdfImageCardState& s = state();
    if (!s.result) return;
    const int last = static_cast<int>(s.result->imagePaths.size()) - 1;
    // Stops at both ends: with 5 pages, a step forward from index 4 stays at 4. std::max keeps the
    // range valid for an empty list, where last is -1.
    s.index = std::clamp(s.index + delta, 0, std::max(0, last));
    emit session_.viewChanged();
  }

  void convert() {
    PdfImageCardState& s = state();
    // Exporting blocks a conversion as well, since the run folder being cleared may be the one the
    // export is reading.
    if (s.converting || s.exporting || s.path.isEmpty()) return;
    // Has to be read before the result is reset below, or the directory of the last run would be
    // lost to the clean-up step.
    const QString previous = s.result ? s.result->outputDirectory : QString();
    s.converting = true;
    s.result.reset();
    s.done = s.total = 0;
    s.cancel = WorkerCancel();
    emit session_.viewChanged();
    ItToolsRouteSession* session = &session_;
    const QString path = s.path;
    const int dpi = s.dpi;
    const WorkerCancel cancel = s.cancel;
    // The single end point for success, failure and exceptions. It captures the session and not
    // the card, which may be gone by then, and clears the converting flag before doing anything
    // else.
    const auto land = [session, cancel](const PdfImageConversionResult& result) {
      auto& st = session->cardState<PdfImageCardState>();
      st.converting = false;
      // Only an unsuccessful run counts as cancelled. If the last page was finished before the
      // stop request took effect, the complete result is kept and shown.
      if (cancel.cancelled() && !result.success) {
        // Stopped by the user: nothing to show and no run to record.
        emit session->viewChanged();
        it_tool_files::toastIfShown(*session, kToolId, PdfImageConverter::cancelledMessage());
        return;
      }
      st.result = result;
      st.index = 0;
      emit session->viewChanged();
      it_tool_files::recordRun(*session, kToolId,
                               result.success ? QStringLiteral("导出 %1 页 PNG").arg(result.imagePaths.size())
                                              : result.message,
                               result.success);
      it_tool_files::toastIfShown(*session, kToolId, result.message);
    };
    // Two steps in strict order: the folders are cleared on a worker, and only then does the
    // continuation start the conversion, so clearing cannot hit the new output. convert() itself
    // returns a future, and unwrap() flattens the nested one so that the code below waits for the
    // images and not merely for the start.
    auto converted = ui_thread::after(QtConcurrent::run([previous] {
      PdfImageConverter::runFolders().clearBeforeRun(previous);
    }))
        .then(session,
              [session, path, dpi, cancel] {
                return PdfImageConverter::convert(
                    path, dpi, session,
                    [session](int done, int total) {
                      auto& st = session->cardState<PdfImageCardState>();
                      // A progress report that comes after landing is dropped, so it cannot alter
                      // the counters of a finished run.
                      if (!st.converting) return;
                      st.done = done;
                      st.total = total;
                      emit session->viewChanged();
                    },
                    PdfImageConverter::runFolders(), cancel);
              })
        .unwrap();
    // An exception from the clearing or from the conversion skips land in then() and reaches
    // onFailed, which builds a failed result and passes it to the same land. Without that the
    // converting flag would stay set and the card would remain busy.
    ui_thread::after(converted)
        .then(session, land)
        .onFailed([land] {
          // Only the message is set, so this relies on success being false by default.
          PdfImageConversionResult failed;
          failed.message = QStringLiteral("PDF 转换失败，请重试或确认文件可正常打开。");
          land(failed);
        });
  }

  void exportImages() {
    const PdfImageCardState& s = state();
    if (s.exporting || s.converting || !s.result || !s.result->success) return;
    // Copied, because the worker and the completion step run later, when the state may already
    // hold another selection.
    const PdfImageConversionResult result = *s.result;
    const QString pdfName = it_tool_files::fileName(s.path);
    it_tool_files::exportOnWorker<PdfImageCardState>(
        session_, kToolId,
        [result, pdfName](const QString& target) {
          return PdfImageConverter::exportImages(result.imagePaths, pdfName, target);
        },
        [result](PdfImageCardState& st, const PdfImageExportResult& exported) {
          if (exported.success) {
            // The temporary images are removed only after a successful export; a failed one leaves
            // them for another attempt.
            PdfImageConverter::runFolders().deleteTemporaryOutput(result.outputDirectory);
            // A new selection during the export has already cleared the result.
            if (st.result && st.result->outputDirectory == result.outputDirectory) {
              // The three fields move together to the exported files. Had the paths stayed, the
              // preview, the menu and the folder button would point at the deleted run folder. The
              // new paths also make showImages() reload the picture and rebuild the list.
              st.result->message = exported.message;
              st.result->outputDirectory = exported.directory;
              st.result->imagePaths = exported.paths;
            }
          }
          return exported.message;
        },
        QStringLiteral("无法写入所选导出文件夹。"));
  }

  void showImages() {
    const PdfImageCardState& s = state();
    const PdfImageConversionResult& r = *s.result;
    const int count = static_cast<int>(r.imagePaths.size());
    // The stored index is limited for display only. With no pages the result is 0, both arrows are
    // disabled and the position reads "0 / 0".
    const int index = std::clamp(s.index, 0, std::max(0, count - 1));
    previous_->setEnabled(index > 0);
    next_->setEnabled(index < count - 1);
    position_->setText(QStringLiteral("<b>%1 / %2</b>").arg(count == 0 ? 0 : index + 1).arg(count));
    message_->setText(QStringLiteral("<b>%1</b>").arg(r.message.toHtmlEscaped()));
    folder_->setText(QStringLiteral("输出目录：") + r.outputDirectory);
    const QString current = count == 0 ? QString() : r.imagePaths[index];
    // Decoding and smooth scaling are costly, so they run only when the path changes and not at
    // every refresh.
    if (current != shownImage_) {
      shownImage_ = current;
      const QPixmap pixmap(current);
      if (pixmap.isNull()) {
        // The old picture has to be cleared, because the label draws its text only while it holds
        // no image.
        image_->setFittedImage(QPixmap(), {});
        image_->setText(QStringLiteral("无法预览当前图片。"));
      } else {
        // The label keeps a copy fitted into 420x420 instead of the full page: 794x1123 pixels
        // become roughly 297x420. The preview dialog reads the file again at full size.
        image_->setFittedImage(pixmap.scaled(420, 420, Qt::KeepAspectRatio, Qt::SmoothTransformation), QSize(420, 420));
      }
    }
    // The index is included because the highlighted row depends on it, so each page change
    // rebuilds the rows.
    const QString signature = r.imagePaths.join(QLatin1Char('\n')) + QString::number(index);
    if (signature == listSignature_) return;
    listSignature_ = signature;
    while (QLayoutItem* item = listLayout_->takeAt(0)) {
      // The rebuild can start from a click on one of these rows, so the sender is not deleted
      // directly inside its own signal. The trailing stretch is an item without a widget, hence
      // the test.
      if (QWidget* w = item->widget()) it_tool_files::discardWidget(w);
      delete item;
    }
    for (int i = 0; i < count; ++i) {
      auto* rowButton = new QPushButton(QStringLiteral("%1  %2").arg(i + 1).arg(it_tool_files::fileName(r.imagePaths[i])),
                                        list_);
      rowButton->setObjectName(QStringLiteral("pdfImageRow"));
      rowButton->setFlat(true);
      rowButton->setStyleSheet(i == index ? QStringLiteral("text-align: left; background: #E8EFFA; padding: 4px;")
                                          : QStringLiteral("text-align: left; padding: 4px;"));
      // i is captured by value; each row keeps its own position after the loop has ended.
      connect(rowButton, &QPushButton::clicked, this, [this, i] {
        state().index = i;
        emit session_.viewChanged();
      });
      listLayout_->addWidget(rowButton);
    }
    // Keeps a short list at the top instead of spreading the rows over the height. It is taken out
    // again with the rows at the next rebuild.
    listLayout_->addStretch(1);
  }

  ItToolDropZone* zone_;
  QComboBox* dpi_;
  QPushButton* start_;
  QPushButton* export_;
  QPushButton* open_;
  QPushButton* cancel_;
  QPushButton* previous_;
  QPushButton* next_;
  QLabel* position_;
  ItToolImageLabel* image_;
  QLabel* message_;
  QLabel* folder_;
  QLabel* hint_;
  QLabel* failure_;
  QWidget* list_;
  QVBoxLayout* listLayout_;
  TextToolPanels* panes_;
  SectionCard* section_;
  // This and listSignature_ describe what the widgets currently display. They belong to the card,
  // so a new card starts empty and loads everything once.
  QString shownImage_;
  QString listSignature_;
};

}  // namespace

// Ownership of the new card goes to the parent widget.
ItToolCard* makePdfToImageToolCard(ItToolsRouteSession& session, QWidget* parent) {
  return new PdfToImageCard(session, parent);
}
