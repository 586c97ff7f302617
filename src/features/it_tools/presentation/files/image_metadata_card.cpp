// The image metadata cleaner card: the selected images inspected for EXIF,
// GPS, device and capture-date data one after the other on workers, and
// clean copies (orientation applied, no metadata) written into a run folder
// and exported into a picked folder. Each inspection carries its selection:
// the result of an older selection is dropped.

#include <QComboBox>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include "core/threads/ui_thread.h"
#include "features/it_tools/domain/images/image_bytes_text.h"
#include "features/it_tools/infrastructure/images/image_tools.h"
#include "features/it_tools/presentation/files/file_tool_cards.h"
#include "features/it_tools/presentation/files/it_tool_file_support.h"
#include "features/it_tools/presentation/files/it_tool_image_actions.h"
#include "features/it_tools/presentation/it_tool_frame.h"
#include "features/it_tools/presentation/it_tools_session.h"
#include "shell/api/flow_layout.h"
#include "shell/api/shell_context.h"
#include "shell/api/shell_elements.h"

namespace {

const QString kToolId = QStringLiteral("tool-image-metadata");

// Kept by the session under this type, so the widgets hold no state of their own: handlers and
// worker answers write here and emit viewChanged, and showSession redraws from it. The three busy
// flags lock each other out: cleaning waits for exporting to end, and exporting waits for
// cleaning.
struct ImageMetadataCardState {
  QStringList paths;
  quint64 selection = 0;  // counts selections; an inspection answers with its own
  std::vector<ImageMetadataItem> items;
  // The picked row in items, back to 0 with each new selection. showSession clamps it before use,
  // so a value past the end of a shorter list does no harm there.
  int index = 0;
  QString format = QStringLiteral("jpg");
  // Empty until a cleaning run has ended for the current selection, and emptied again by a new
  // selection or the start of the next run. A set value alone does not mean copies exist, since a
  // failed run also stores a result; success() decides that.
  std::optional<ImageMetadataCleanResult> result;
  bool inspecting = false;
  bool cleaning = false;
  bool exporting = false;
  bool cleanupScheduled = false;
};

// Joins the label and the finding into one text: flagChip("GPS", true, ...) reads "GPS：发现" on
// amber, and false gives "GPS：无" on grey.
QLabel* flagChip(const QString& label, bool found, QWidget* parent) {
  auto* chip = new QLabel(label + QStringLiteral("：") + (found ? QStringLiteral("发现") : QStringLiteral("无")), parent);
  chip->setObjectName(QStringLiteral("metadataFlag"));
  chip->setStyleSheet(found ? QStringLiteral("background: #FEF0C7; color: #B54708; border-radius: 6px; padding: 3px 6px;")
                            : QStringLiteral("background: #E7EAEE; color: #6F7882; border-radius: 6px; padding: 3px 6px;"));
  return chip;
}

// Control runs in a loop through the session. A pick or drop goes through select() into inspect(),
// whose answer fills the items; clean() then produces a result and exportCopies() moves it to the
// target. Each step changes the state first and emits viewChanged after, and showReport() rebuilds
// the lower section only when what it shows has changed.
class ImageMetadataCard : public ItToolFramedCard {
 public:
  ImageMetadataCard(ItToolsRouteSession& session, QWidget* parent) : ItToolFramedCard(session, parent) {
    setObjectName(QStringLiteral("imageMetadataToolCard"));
    zone_ = new ItToolDropZone(QStringLiteral("🛡"), QStringLiteral("仅查看，不修改原图"), this);
    body()->addWidget(zone_);
    connect(zone_, &ItToolDropZone::clicked, this, [this] {
      if (state().inspecting || state().cleaning) return;
      const std::optional<QString> path = it_tool_files::pickFile(QStringLiteral("选择图片文件"));
      // Without a path, or when this card is no longer the one shown after the dialog closes, the
      // current selection stays as it was.
      if (path && it_tool_files::cardShown(session_, kToolId)) select({*path});
    });
    // The whole drop is passed on unfiltered; select() sorts out which paths are images.
    connect(zone_, &ItToolDropZone::filesDropped, this, [this](const QStringList& paths) { select(paths); });

    auto* row = new QWidget(this);
    auto* flow = new FlowLayout(row, 10);
    auto* formatBox = new QWidget(row);
    auto* fh = new QHBoxLayout(formatBox);
    fh->setContentsMargins(0, 0, 0, 0);
    fh->addWidget(new QLabel(QStringLiteral("清理副本格式"), formatBox));
    format_ = new QComboBox(formatBox);
    format_->setObjectName(QStringLiteral("imageMetadataFormatField"));
    format_->addItem(QStringLiteral("JPEG"), QStringLiteral("jpg"));
    format_->addItem(QStringLiteral("PNG"), QStringLiteral("png"));
    format_->addItem(QStringLiteral("WebP"), QStringLiteral("webp"));
    fh->addWidget(format_);
    flow->addWidget(formatBox);
    clean_ = itToolButton(QStringLiteral("🧹 移除元数据并生成副本"), ItToolButtonStyle::filled, row);
    clean_->setObjectName(QStringLiteral("imageMetadataCleanButton"));
    export_ = itToolButton(QStringLiteral("💾 导出清理副本"), ItToolButtonStyle::outlined, row);
    export_->setObjectName(QStringLiteral("imageMetadataExportButton"));
    flow->addWidget(clean_);
    flow->addWidget(export_);
    body()->addWidget(row);
    // activated fires only for a choice made by the user, so the setCurrentIndex call in
    // showSession does not come back here and emit viewChanged again.
    connect(format_, &QComboBox::activated, this, [this](int i) {
      state().format = format_->itemData(i).toString();
      emit session_.viewChanged();
    });
    connect(clean_, &QPushButton::clicked, this, [this] { clean(); });
    connect(export_, &QPushButton::clicked, this, [this] { exportCopies(); });
    auto* note = new QLabel(QStringLiteral("可查看图片可能携带的拍摄时间、设备型号和 GPS。清理时生成新副本，原图不会修改。"), this);
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("color: #6F7882;"));
    body()->addWidget(note);

    content_ = new QWidget(this);
    contentLayout_ = new QVBoxLayout(content_);
    contentLayout_->setContentsMargins(0, 0, 0, 0);
    section_ = new SectionCard(QStringLiteral("等待选择图片"), content_, true, this);
    body()->addWidget(section_, 1);
  }

 protected:
  void showSession(const WorkspaceState&, const ITToolItem&, const ItToolTabEntry&) override {
    ImageMetadataCardState& s = state();
    scheduleCleanup();
    // The same two flags that the click handler checks, so a new file dialog cannot be opened
    // while images are being read or cleaned.
    zone_->setClickEnabled(!s.inspecting && !s.cleaning);
    zone_->setText(s.paths.isEmpty() ? QStringLiteral("拖入一张或多张图片，或点击选择文件")
                                     : QStringLiteral("已选择 %1 张图片").arg(s.paths.size()));
    zone_->setNote(s.inspecting ? QStringLiteral("读取中...") : QStringLiteral("仅查看，不修改原图"));
    // findData gives -1 for a format the box does not list; max turns that into 0, the JPEG entry,
    // instead of leaving the box blank.
    format_->setCurrentIndex(std::max(0, format_->findData(s.format)));
    format_->setEnabled(!s.cleaning);
    // No cleaning while this tool exports: the export reads the run folder.
    it_tool_files::showBusy(clean_, s.cleaning, QStringLiteral("🧹 移除元数据并生成副本"), QStringLiteral("清理中..."),
                            !s.paths.isEmpty() && !s.exporting);
    const bool success = s.result && s.result->success();
    // The export button exists for the user only after a successful run; exportCopies() checks the
    // same condition again.
    export_->setVisible(success);
    it_tool_files::showBusy(export_, s.exporting, QStringLiteral("💾 导出清理副本"), QStringLiteral("导出中..."),
                            !s.cleaning);
    const int count = static_cast<int>(s.items.size());
    // The inner max keeps the upper bound from falling to -1 with no items, since std::clamp needs
    // its low bound not above its high one. With 3 items a stored index of 5 becomes 2 and the
    // title reads "3 / 3"; with none the result is 0.
    const int index = std::clamp(s.index, 0, std::max(0, count - 1));
    section_->titleLabel()->setText(count == 0 ? QStringLiteral("等待选择图片")
                                               : QStringLiteral("图片元数据 %1 / %2").arg(index + 1).arg(count));
    showReport(index);
  }

 private:
  // Looked up again by each handler and each worker answer, so those lambdas need to capture only
  // the session or the card and never a reference into the state.
  ImageMetadataCardState& state() { return session_.cardState<ImageMetadataCardState>(); }

  void scheduleCleanup() {
    it_tool_files::scheduleRunFolderSweep<ImageMetadataCardState>(session_, ImageMetadataCleaner::runFolders());
  }

  // Starts over with new images. When no path is accepted it only shows a toast and leaves the
  // earlier selection, its items and its result untouched.
  void select(const QStringList& raw) {
    const QStringList accepted = image_tool_names::acceptedImagePaths(raw);
    if (accepted.isEmpty()) {
      toast(QStringLiteral("请选择或拖入支持的图片文件。"));
      return;
    }
    ImageMetadataCardState& s = state();
    s.paths = accepted;
    s.items.clear();
    s.index = 0;
    // The copies belong to the images selected before, so neither the preview nor the export may
    // use them any longer.
    s.result.reset();
    // Must come before inspect(), which hands this number to the worker. The increase is also what
    // makes an answer still on its way count as old.
    ++s.selection;
    inspect();
  }

  // Inspects the current selection; an answer for an older one is dropped
  // (the newer inspection is already on its way).
  void inspect() {
    ImageMetadataCardState& s = state();
    if (s.paths.isEmpty()) return;
    s.inspecting = true;
    emit session_.viewChanged();
    // The lambdas below capture the session rather than this, so an answer can be stored without
    // touching the card widget.
    ItToolsRouteSession* session = &session_;
    ui_thread::after(ImageMetadataCleaner::inspect(s.selection, s.paths))
        .then(session,
              [session](const ImageMetadataCleaner::Inspection& inspection) {
                auto& st = session->cardState<ImageMetadataCardState>();
                // Returns before clearing inspecting, because that flag now belongs to the newer
                // inspection. If selection 4 is being read and a drop makes it 5, the answer for 4
                // changes nothing and the card stays busy until 5 answers.
                if (inspection.selection != st.selection) return;
                st.inspecting = false;
                st.items = inspection.items;
                st.index = 0;
                emit session->viewChanged();
                // An inspection that ends normally but yields no items gets the same message as
                // one that fails.
                if (st.items.empty()) {
                  it_tool_files::toastIfShown(*session, kToolId, QStringLiteral("没有可读取的图片元数据。"));
                }
              })
        .onFailed([session, selection = s.selection] {
          auto& st = session->cardState<ImageMetadataCardState>();
          // A failure carries no selection number of its own, so the one captured when the
          // inspection started is compared instead.
          if (selection != st.selection) return;
          st.inspecting = false;
          emit session->viewChanged();
          it_tool_files::toastIfShown(*session, kToolId, QStringLiteral("没有可读取的图片元数据。"));
        });
  }

  // Empties the run folders on a worker, then writes the copies, then stores the outcome through
  // land. Does nothing while a cleaning or an export is running or when no image is selected.
  void clean() {
    ImageMetadataCardState& s = state();
    if (s.cleaning || s.exporting || s.paths.isEmpty()) return;
    // Has to be read before the reset below, which drops the only record of the last output
    // directory; it is empty when there was no earlier result.
    const QString previous = s.result ? s.result->outputDirectory : QString();
    s.cleaning = true;
    s.result.reset();
    emit session_.viewChanged();
    // Paths and format are copied because the state can change before the cleaning step begins;
    // the run works with the values from the moment of the click.
    const QStringList paths = s.paths;
    const QString format = s.format;
    ItToolsRouteSession* session = &session_;
    // Shared by success and failure: both must clear the busy flag, store a result, redraw, record
    // the run and report it. The failure branch passes a default-constructed result.
    const auto land = [session](const ImageMetadataCleanResult& result) {
      auto& st = session->cardState<ImageMetadataCardState>();
      st.cleaning = false;
      st.result = result;
      emit session->viewChanged();
      const bool ok = result.success();
      it_tool_files::recordRun(*session, kToolId,
                               ok ? QStringLiteral("清理 %1 张图片元数据").arg(result.outputPaths.size())
                                  : QStringLiteral("没有图片清理成功"),
                               ok);
      it_tool_files::toastIfShown(*session, kToolId,
                                  ok ? QStringLiteral("已生成 %1 张无元数据副本。").arg(result.outputPaths.size())
                                     : QStringLiteral("图片元数据清理失败。"));
    };
    // The order matters: cleaning starts only after the old folders have been cleared, so the
    // clearing cannot run into the files of the new run. clean() itself returns a future, and
    // unwrap flattens the nested one so that land waits for the copies and not just for the start
    // of the work.
    auto cleaned = ui_thread::after(QtConcurrent::run([previous] {
      ImageMetadataCleaner::runFolders().clearBeforeRun(previous);
    }))
        .then(session, [paths, format] { return ImageMetadataCleaner::clean(paths, format); })
        .unwrap();
    ui_thread::after(cleaned)
        .then(session, land)
        .onFailed([land] { land(ImageMetadataCleanResult{}); });
  }

  // Needs a successful result and no other run in progress; any other state makes the click a
  // no-op.
  void exportCopies() {
    const ImageMetadataCardState& s = state();
    if (s.exporting || s.cleaning || !s.result || !s.result->success()) return;
    // Copied so that both lambdas keep the paths of this run, even if a new selection clears the
    // state while files are being written.
    const ImageMetadataCleanResult result = *s.result;
    it_tool_files::exportOnWorker<ImageMetadataCardState>(
        session_, kToolId,
        [result](const QString& target) { return ImageMetadataCleaner::exportAll(result, target); },
        [result](ImageMetadataCardState& st, const ImageMetadataCleanResult& exported) {
          // Uses the captured directory, so the run folder is removed even when the state no
          // longer refers to it. The state then takes the result exportAll returned, because paths
          // into the deleted folder would no longer open.
          ImageMetadataCleaner::runFolders().deleteTemporaryOutput(result.outputDirectory);
          // A new selection during the export has already cleared the result.
          if (st.result && st.result->outputDirectory == result.outputDirectory) st.result = exported;
          return QStringLiteral("清理副本已导出。");
        },
        QStringLiteral("导出清理副本失败。"));
  }

  // Rebuilds the preview, details and image list for one item. The index must already be within
  // the items, as showSession ensures by clamping it, unless there are none, in which case only a
  // hint is shown.
  void showReport(int index) {
    const ImageMetadataCardState& s = state();
    // Names everything that calls for a rebuild: selection 3, first row, 2 items gives "3/0/2",
    // followed by the output paths and failures once a run has ended. Changes outside it, such as
    // a busy flag, then do not decode the image again or reset the scroll position of the summary.
    QString signature = QString::number(s.selection) + QLatin1Char('/') + QString::number(index) +
                        QLatin1Char('/') + QString::number(s.items.size());
    if (s.result) signature += s.result->outputPaths.join(QLatin1Char('|')) + s.result->failures.join(QLatin1Char('|'));
    if (built_ && signature == shownSignature_) return;
    built_ = true;
    shownSignature_ = signature;
    // takeAt hands over the layout item but not the widget it wraps, so the two are disposed of
    // separately.
    while (QLayoutItem* item = contentLayout_->takeAt(0)) {
      if (QWidget* w = item->widget()) it_tool_files::discardWidget(w);
      delete item;
    }
    if (s.items.empty()) {
      contentLayout_->addWidget(
          it_tool_files::hintLabel(QStringLiteral("选择图片后会显示 EXIF、GPS、设备和拍摄时间标记。"), content_));
      return;
    }
    const ImageMetadataItem& item = s.items[static_cast<std::size_t>(index)];
    // The clean copy at the item's position in the selection, else the source.
    QString shown = item.sourcePath;
    // Taken from paths and not from the row in items, because the copy's name is built from the
    // place in the selection. The third path has position 2 and is named with number 3; -1 means
    // the path was not found and the source is shown.
    const int position = static_cast<int>(s.paths.indexOf(item.sourcePath));
    if (s.result && position >= 0) {
      const QString copyName = image_tool_names::cleanOutputName(item.sourcePath, position + 1, s.format);
      // Searched by file name because an image that failed has no copy, so the output list need
      // not line up with the selection. Ignoring the directory also lets the match work after an
      // export has changed it.
      for (const QString& out : s.result->outputPaths) {
        if (it_tool_files::fileName(out) == copyName) shown = out;
      }
    }
    auto* parts = new QWidget(content_);
    auto* h = new QHBoxLayout(parts);
    h->setContentsMargins(0, 0, 0, 0);
    auto* image = new ItToolImageLabel(parts);
    image->setObjectName(QStringLiteral("imageMetadataPreview"));
    image->setAlignment(Qt::AlignCenter);
    image->setMinimumSize(160, 160);
    image->setCursor(Qt::PointingHandCursor);
    const QPixmap pixmap = QPixmap::fromImage(it_tool_images::readUpright(shown));
    if (pixmap.isNull()) {
      image->setText(QStringLiteral("无法预览图片。"));
    } else {
      // Fits the picture into a 360 by 360 box without distortion: 4000×3000 becomes 360×270.
      image->setPixmap(pixmap.scaled(360, 360, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    // The path is captured by value, so the preview opens the very file displayed here, be it copy
    // or source.
    connect(image, &ItToolImageLabel::clicked, this, [this, shown] { it_tool_images::showPreview(session_, this, {shown}, 0); });
    connect(image, &ItToolImageLabel::contextMenuRequested, this,
            [this, shown](const QPoint& at) { it_tool_images::showContextMenu(session_, this, shown, at); });
    h->addWidget(image, 1);
    auto* details = new QWidget(parts);
    details->setFixedWidth(280);
    auto* dv = new QVBoxLayout(details);
    dv->setContentsMargins(0, 0, 0, 0);
    // The bold tag makes this label rich text, so a name containing & or < has to be escaped or it
    // would be read as markup.
    auto* name = new QLabel(QStringLiteral("<b>%1</b>").arg(it_tool_files::fileName(item.sourcePath).toHtmlEscaped()), details);
    // Ignoring the width hint keeps a long file name from demanding more than the fixed 280 pixel
    // column.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    dv->addWidget(name);
    // All four values go into one arg call, which fills the placeholders in a single pass, so a
    // percent sign inside a value is never taken for a placeholder.
    auto* facts = new QLabel(QStringLiteral("%1 / %2×%3 / %4")
                                 .arg(item.formatLabel, QString::number(item.width), QString::number(item.height),
                                      formatImageBytes(item.fileBytes)),
                             details);
    facts->setObjectName(QStringLiteral("imageMetadataFacts"));
    dv->addWidget(facts);
    auto* chips = new QWidget(details);
    auto* chipFlow = new FlowLayout(chips, 6);
    chipFlow->addWidget(flagChip(QStringLiteral("EXIF"), item.hasExif, chips));
    chipFlow->addWidget(flagChip(QStringLiteral("GPS"), item.hasGps, chips));
    chipFlow->addWidget(flagChip(QStringLiteral("设备"), item.hasDeviceInfo, chips));
    chipFlow->addWidget(flagChip(QStringLiteral("拍摄时间"), item.hasCaptureDate, chips));
    dv->addWidget(chips);
    dv->addWidget(new QLabel(QStringLiteral("<b>元数据摘要</b>"), details));
    // A plain text widget shows the summary literally, without reading markup from it, and scrolls
    // when it is long.
    auto* summary = new QPlainTextEdit(item.summary, details);
    summary->setObjectName(QStringLiteral("imageMetadataSummary"));
    summary->setReadOnly(true);
    summary->setStyleSheet(QStringLiteral("font-family: monospace; font-size: small;"));
    dv->addWidget(summary, 1);
    // Also reached after a run that succeeded for some images, so failures and exportable copies
    // can appear together.
    if (s.result && !s.result->failures.isEmpty()) {
      auto* failures = new QLabel(QStringLiteral("未清理：") + s.result->failures.join(QStringLiteral("、")), details);
      failures->setObjectName(QStringLiteral("imageMetadataFailures"));
      failures->setWordWrap(true);
      failures->setStyleSheet(QStringLiteral("color: #B54708;"));
      dv->addWidget(failures);
    }
    h->addWidget(details);
    auto* list = new QWidget(parts);
    list->setFixedWidth(210);
    auto* lv = new QVBoxLayout(list);
    lv->setContentsMargins(0, 0, 0, 0);
    lv->setSpacing(2);
    for (int i = 0; i < static_cast<int>(s.items.size()); ++i) {
      auto* rowButton = new QPushButton(
          QStringLiteral("%1  %2").arg(i + 1).arg(it_tool_files::fileName(s.items[static_cast<std::size_t>(i)].sourcePath)),
          list);
      rowButton->setObjectName(QStringLiteral("imageMetadataRow"));
      rowButton->setFlat(true);
      // Compares with the clamped index, so the highlighted row is the one whose details are
      // shown.
      rowButton->setStyleSheet(i == index ? QStringLiteral("text-align: left; background: #E8EFFA; padding: 4px;")
                                          : QStringLiteral("text-align: left; padding: 4px;"));
      // Only stores the row and asks for a redraw; the changed index alters the signature, which
      // makes showReport build the new item.
      connect(rowButton, &QPushButton::clicked, this, [this, i] {
        state().index = i;
        emit session_.viewChanged();
      });
      lv->addWidget(rowButton);
    }
    lv->addStretch(1);
    h->addWidget(list);
    contentLayout_->addWidget(parts);
  }

  ItToolDropZone* zone_;
  QComboBox* format_;
  QPushButton* clean_;
  QPushButton* export_;
  SectionCard* section_;
  QWidget* content_;
  QVBoxLayout* contentLayout_;
  QString shownSignature_;
  bool built_ = false;
};

}  // namespace

// The card class is local to this file, so this function is the way to create one. With a non-null
// parent, Qt's parent ownership deletes the card.
ItToolCard* makeImageMetadataToolCard(ItToolsRouteSession& session, QWidget* parent) {
  return new ImageMetadataCard(session, parent);
}
