// The image transformer card: the selected images resized (downscale only)
// and re-encoded one after the other on workers into a run folder, with
// progress, a result browser and the export into a picked folder.

#include <QComboBox>
#include <QPixmap>
#include <QScrollArea>
#include <QSlider>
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
#include "features/it_tools/presentation/text/text_tool_card_support.h"
#include "shell/api/flow_layout.h"
#include "shell/api/shell_context.h"
#include "shell/api/shell_elements.h"

namespace {

// Passed along for the shown-card checks, the run record and the toasts, so all of them must use
// this same id.
const QString kToolId = QStringLiteral("tool-image-transform");

// Kept in the session rather than in the widget. A running worker's callbacks reach it through the
// session pointer, so the card needs no pointer in them. Both the card and those callbacks change
// it and then emit viewChanged.
struct ImageTransformCardState {
  QStringList paths;
  // In pixels, and one of the item data values of the edge box; 0 stands for keeping the size.
  int longestEdge = 1920;
  QString format = QStringLiteral("jpg");
  // 82 lies between the slider's stops of 80 and 85 and stays as it is until the user moves the
  // slider.
  int quality = 82;
  int done = 0;
  int total = 0;
  // Zero-based position in result->items. It is set back to 0 on a new selection, at the start of
  // a run and when a run lands.
  int index = 0;
  bool running = false;
  bool exporting = false;
  bool cleanupScheduled = false;
  // Empty before and during a run. A failed run still stores a result here, which is how the card
  // tells "failed" from "nothing run yet".
  std::optional<ImageTransformResult> result;
};

// The returned box has a horizontal layout that callers may extend: the quality field appends its
// number label through layout().
QWidget* labelled(const QString& label, QWidget* field, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* h = new QHBoxLayout(box);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(6);
  h->addWidget(new QLabel(label, box));
  field->setParent(box);
  h->addWidget(field);
  return box;
}

// The constructor builds every fixed widget once, and only the row buttons of the list are rebuilt
// later. Handlers write to the session state and emit viewChanged, while showSession copies the
// state back into the widgets. A handler that changed a widget without the state would see its
// change undone at the next showSession.
class ImageTransformCard : public ItToolFramedCard {
 public:
  ImageTransformCard(ItToolsRouteSession& session, QWidget* parent) : ItToolFramedCard(session, parent) {
    setObjectName(QStringLiteral("imageTransformToolCard"));
    zone_ = new ItToolDropZone(QStringLiteral("🖼"), QStringLiteral("仅选择，不自动处理"), this);
    body()->addWidget(zone_);
    connect(zone_, &ItToolDropZone::clicked, this, [this] {
      if (state().running) return;
      const std::optional<QString> path = it_tool_files::pickFile(QStringLiteral("选择图片文件"));
      // The route or the current tool may have changed while the picker was open; a file picked
      // for a card no longer shown is dropped.
      if (path && it_tool_files::cardShown(session_, kToolId)) select({*path});
    });
    connect(zone_, &ItToolDropZone::filesDropped, this, [this](const QStringList& paths) { select(paths); });

    auto* row = new QWidget(this);
    auto* flow = new FlowLayout(row, 10);
    edge_ = new QComboBox(row);
    edge_->setObjectName(QStringLiteral("imageTransformEdgeField"));
    // The item data, not the text, is what goes into the state and what showSession looks up
    // again, so the captions can change freely.
    edge_->addItem(QStringLiteral("保持尺寸"), 0);
    for (int edge : {1280, 1920, 2560}) edge_->addItem(QStringLiteral("%1 像素").arg(edge), edge);
    flow->addWidget(labelled(QStringLiteral("最长边"), edge_, row));
    format_ = new QComboBox(row);
    format_->setObjectName(QStringLiteral("imageTransformFormatField"));
    format_->addItem(QStringLiteral("JPEG"), QStringLiteral("jpg"));
    format_->addItem(QStringLiteral("PNG"), QStringLiteral("png"));
    format_->addItem(QStringLiteral("WebP"), QStringLiteral("webp"));
    flow->addWidget(labelled(QStringLiteral("输出格式"), format_, row));
    quality_ = new QSlider(Qt::Horizontal, row);
    quality_->setObjectName(QStringLiteral("imageTransformQualityField"));
    quality_->setRange(40, 100);
    quality_->setSingleStep(5);
    quality_->setPageStep(5);
    quality_->setFixedWidth(160);
    qualityLabel_ = new QLabel(row);
    auto* qualityBox = labelled(QStringLiteral("质量"), quality_, row);
    qualityBox->layout()->addWidget(qualityLabel_);
    flow->addWidget(qualityBox);
    start_ = itToolButton(QStringLiteral("▶ 开始处理"), ItToolButtonStyle::filled, row);
    start_->setObjectName(QStringLiteral("imageTransformStartButton"));
    export_ = itToolButton(QStringLiteral("💾 导出全部"), ItToolButtonStyle::outlined, row);
    export_->setObjectName(QStringLiteral("imageTransformExportButton"));
    flow->addWidget(start_);
    flow->addWidget(export_);
    body()->addWidget(row);
    auto* note = new QLabel(QStringLiteral("图片在本机后台逐张处理，结果先进入临时预览，确认后再导出；PNG 为无损格式，不使用质量参数。"),
                            this);
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("color: #6F7882;"));
    body()->addWidget(note);
    // activated fires only for a choice made by the user. The setCurrentIndex calls in showSession
    // therefore do not come back here and cause another viewChanged.
    connect(edge_, &QComboBox::activated, this, [this](int i) {
      state().longestEdge = edge_->itemData(i).toInt();
      emit session_.viewChanged();
    });
    connect(format_, &QComboBox::activated, this, [this](int i) {
      state().format = format_->itemData(i).toString();
      emit session_.viewChanged();
    });
    // Unlike activated on the boxes, valueChanged also fires for setValue from code, so this
    // handler has to recognise both its own corrections and those made by showSession.
    connect(quality_, &QSlider::valueChanged, this, [this](int value) {
      if (showingQuality_) return;  // the stored 82 is shown as it is
      // Rounds to the nearest stop counted from 40. One key press up from 82 gives 87: 87 - 40 + 2
      // = 49, 49 / 5 = 9, so 40 + 45 = 85. A drag to 83 also gives 85, and 81 gives 80.
      const int stepped = 40 + ((value - 40 + 2) / 5) * 5;  // 12 steps of 5
      if (stepped != value) {
        // setValue enters this handler again with the rounded value, which then equals its own
        // stop and is stored by that inner call. Hence the return without storing anything here.
        quality_->setValue(stepped);
        return;
      }
      // A small drag that rounds back to the stored stop, such as 86 with 85 stored, ends here
      // without a redraw.
      if (state().quality == stepped) return;
      state().quality = stepped;
      emit session_.viewChanged();
    });
    connect(start_, &QPushButton::clicked, this, [this] { run(); });
    connect(export_, &QPushButton::clicked, this, [this] { exportAll(); });

    // Result: preview beside the details from 780 px on.
    auto* imagePane = new QWidget(this);
    auto* iv = new QVBoxLayout(imagePane);
    iv->setContentsMargins(0, 0, 0, 0);
    auto* nav = new QWidget(imagePane);
    auto* nh = new QHBoxLayout(nav);
    nh->setContentsMargins(0, 0, 0, 0);
    previous_ = itToolButton(QStringLiteral("‹"), ItToolButtonStyle::outlined, nav);
    previous_->setToolTip(QStringLiteral("上一张"));
    position_ = new QLabel(nav);
    position_->setObjectName(QStringLiteral("imageTransformPosition"));
    next_ = itToolButton(QStringLiteral("›"), ItToolButtonStyle::outlined, nav);
    next_->setToolTip(QStringLiteral("下一张"));
    nh->addWidget(previous_);
    nh->addWidget(position_);
    nh->addWidget(next_);
    nh->addStretch(1);
    iv->addWidget(nav);
    image_ = new ItToolImageLabel(imagePane);
    image_->setObjectName(QStringLiteral("imageTransformPreview"));
    image_->setAlignment(Qt::AlignCenter);
    image_->setMinimumSize(200, 200);
    image_->setCursor(Qt::PointingHandCursor);
    iv->addWidget(image_, 1);
    connect(previous_, &QPushButton::clicked, this, [this] { step(-1); });
    connect(next_, &QPushButton::clicked, this, [this] { step(1); });
    connect(image_, &ItToolImageLabel::clicked, this, [this] {
      if (!state().result) return;
      QStringList outputs;
      // Collected in the order of items, so that state().index names the same image in the preview
      // as in this card.
      for (const ImageTransformItem& item : state().result->items) outputs << item.outputPath;
      it_tool_images::showPreview(session_, this, outputs, state().index);
    });
    connect(image_, &ItToolImageLabel::contextMenuRequested, this, [this](const QPoint& at) {
      // The path stays empty until a first successful result has been drawn, and until then there
      // is no file to offer a menu for.
      if (!shownImage_.isEmpty()) it_tool_images::showContextMenu(session_, this, shownImage_, at);
    });
    auto* detailPane = new QWidget(this);
    auto* dv = new QVBoxLayout(detailPane);
    dv->setContentsMargins(0, 0, 0, 0);
    sizes_ = new QLabel(detailPane);
    sizes_->setObjectName(QStringLiteral("imageTransformSizes"));
    bytes_ = new QLabel(detailPane);
    bytes_->setObjectName(QStringLiteral("imageTransformBytes"));
    failures_ = new QLabel(detailPane);
    failures_->setObjectName(QStringLiteral("imageTransformFailures"));
    failures_->setWordWrap(true);
    failures_->setStyleSheet(QStringLiteral("color: #B54708;"));
    for (QLabel* l : {sizes_, bytes_, failures_}) dv->addWidget(l);
    list_ = new QWidget(detailPane);
    listLayout_ = new QVBoxLayout(list_);
    listLayout_->setContentsMargins(0, 0, 0, 0);
    listLayout_->setSpacing(2);
    auto* scroll = new QScrollArea(detailPane);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(list_);
    dv->addWidget(scroll, 1);
    panes_ = new TextToolPanels(imagePane, detailPane, 780, this, 3, 2);
    hint_ = it_tool_files::hintLabel(QString(), this);
    section_ = it_tool_files::resultSection(QStringLiteral("等待选择图片"), hint_, panes_, this);
    body()->addWidget(section_, 1);
  }

 protected:
  // Writes the whole card from the state, so it may run any number of times. It must not change
  // the user's settings, which is why the slider is guarded below.
  void showSession(const WorkspaceState&, const ITToolItem&, const ItToolTabEntry&) override {
    ImageTransformCardState& s = state();
    // Called on every show, but the cleanupScheduled flag lets only the first call for this state
    // schedule a sweep.
    scheduleCleanup();
    zone_->setClickEnabled(!s.running);
    zone_->setText(s.paths.isEmpty() ? QStringLiteral("拖入一张或多张图片，或点击选择文件")
                                     : QStringLiteral("已选择 %1 张图片").arg(s.paths.size()));
    // findData gives -1 for a value that is not in the box; max turns that into entry 0, the kept
    // size here and JPEG for the format.
    edge_->setCurrentIndex(std::max(0, edge_->findData(s.longestEdge)));
    format_->setCurrentIndex(std::max(0, format_->findData(s.format)));
    if (quality_->value() != s.quality) {
      // setValue emits valueChanged before it returns. Without the flag a stored 82 would be
      // rounded to 80 and written back to the state merely by showing the card.
      showingQuality_ = true;
      quality_->setValue(s.quality);
      showingQuality_ = false;
    }
    qualityLabel_->setText(QString::number(s.quality));
    edge_->setEnabled(!s.running);
    format_->setEnabled(!s.running);
    // PNG only disables the slider. The stored quality is kept and applies again once JPEG or WebP
    // is chosen.
    quality_->setEnabled(!s.running && s.format != QLatin1String("png"));
    const QString progress = s.total < 1 ? QStringLiteral("正在处理...")
                                         : QStringLiteral("正在处理 %1 / %2 张").arg(s.done).arg(s.total);
    // No run while this tool exports: the export reads the run folder.
    it_tool_files::showBusy(start_, s.running, QStringLiteral("▶ 开始处理"), progress,
                            !s.paths.isEmpty() && !s.exporting);
    // Three cases follow from result and success: no result yet, a result without success, and a
    // success. Only the last shows the panes and the export button; the other two show the hint.
    const bool success = s.result && s.result->success();
    export_->setVisible(success);
    it_tool_files::showBusy(export_, s.exporting, QStringLiteral("💾 导出全部"), QStringLiteral("导出中..."), !s.running);
    section_->titleLabel()->setText(!s.result ? QStringLiteral("等待选择图片")
                                    : success ? QStringLiteral("处理完成")
                                              : QStringLiteral("处理失败"));
    hint_->setVisible(!success);
    hint_->setText(s.result ? QStringLiteral("没有图片处理成功，请确认输入格式。")
                            : QStringLiteral("拖入或选择图片，设置尺寸、格式和质量后开始处理。"));
    panes_->setVisible(success);
    // showItems dereferences the result and needs at least one item, so it is reached only on
    // success.
    if (success) showItems();
  }

 private:
  ImageTransformCardState& state() { return session_.cardState<ImageTransformCardState>(); }

  void scheduleCleanup() {
    it_tool_files::scheduleRunFolderSweep<ImageTransformCardState>(session_, ImageTransformer::runFolders());
  }

  // A selection without any accepted image leaves the former paths and result in place. Otherwise
  // the old result is cleared together with the paths, so the card never pairs a new selection
  // with the images of an earlier one at this point.
  void select(const QStringList& raw) {
    const QStringList accepted = image_tool_names::acceptedImagePaths(raw);
    if (accepted.isEmpty()) {
      toast(QStringLiteral("请选择或拖入支持的图片文件。"));
      return;
    }
    ImageTransformCardState& s = state();
    s.paths = accepted;
    s.result.reset();
    s.index = 0;
    emit session_.viewChanged();
  }

  void step(int delta) {
    ImageTransformCardState& s = state();
    if (!s.result) return;
    // The index stops at both ends instead of wrapping: with 3 items, stepping on from 2 gives
    // clamp(3, 0, 2) = 2. The inner max keeps the upper bound at 0 for an empty list, since clamp
    // needs low <= high.
    s.index = std::clamp(s.index + delta, 0, std::max(0, static_cast<int>(s.result->items.size()) - 1));
    emit session_.viewChanged();
  }

  // Works in three stages: a worker clears the run folders, then transform reads a copy of the
  // paths and settings and reports progress, then land stores the outcome. Everything the stages
  // need is captured by value or through the session, so they do not depend on this card.
  void run() {
    ImageTransformCardState& s = state();
    if (s.running || s.exporting || s.paths.isEmpty()) return;
    // Must be read before the reset below, which drops the only copy of the folder name held in
    // this state.
    const QString previous = s.result ? s.result->outputDirectory : QString();
    s.running = true;
    s.result.reset();
    s.index = s.done = 0;
    s.total = static_cast<int>(s.paths.size());
    // Emitted once all fields are set, so that the first redraw already shows 0 of the new total
    // and a disabled start button.
    emit session_.viewChanged();
    ImageTransformer::Options options;
    options.format = s.format;
    options.longestEdge = s.longestEdge;
    options.quality = s.quality;
    // A drop is still accepted during a run and replaces s.paths; the copy keeps the running job
    // on the images it started with.
    const QStringList paths = s.paths;
    ItToolsRouteSession* session = &session_;
    // The one end for success and failure alike: it clears running, without which the card would
    // stay busy, and stores the result. The run is recorded even if the user has moved to another
    // tool, while the toast appears only if this card is shown.
    const auto land = [session](const ImageTransformResult& result) {
      auto& st = session->cardState<ImageTransformCardState>();
      st.running = false;
      st.result = result;
      st.index = 0;
      emit session->viewChanged();
      const bool ok = result.success();
      it_tool_files::recordRun(*session, kToolId,
                               ok ? QStringLiteral("处理 %1 张图片").arg(result.items.size())
                                  : QStringLiteral("没有图片处理成功"),
                               ok);
      it_tool_files::toastIfShown(*session, kToolId,
                                  ok ? QStringLiteral("已处理 %1 张图片。").arg(result.items.size())
                                     : QStringLiteral("图片处理失败，请确认输入格式。"));
    };
    // The clearing gets its own worker step and transform starts only in its continuation, so no
    // new output is written while old folders are still being cleared.
    auto transformed = ui_thread::after(QtConcurrent::run([previous] {
      ImageTransformer::runFolders().clearBeforeRun(previous);
    }))
        .then(session,
              [session, paths, options] {
                return ImageTransformer::transform(paths, options, session, [session](int done, int total) {
                  auto& st = session->cardState<ImageTransformCardState>();
                  // A progress report that arrives after land has cleared the flag is ignored and
                  // cannot touch the counts of a finished run.
                  if (!st.running) return;
                  st.done = done;
                  st.total = total;
                  emit session->viewChanged();
                });
              })
        .unwrap();
    // unwrap has joined the future returned by transform to the outer one, so land waits for the
    // images and not just for their start. An exception from the clearing or the transform ends in
    // onFailed, which lands an empty result.
    ui_thread::after(transformed)
        .then(session, land)
        .onFailed([land] { land(ImageTransformResult{}); });
  }

  void exportAll() {
    const ImageTransformCardState& s = state();
    if (s.exporting || s.running || !s.result || !s.result->success()) return;
    // The worker and the landing step both use this copy, since a new selection may clear the
    // state's result in the meantime.
    const ImageTransformResult result = *s.result;
    it_tool_files::exportOnWorker<ImageTransformCardState>(
        session_, kToolId,
        [result](const QString& target) { return ImageTransformer::exportAll(result, target); },
        [result](ImageTransformCardState& st, const ImageTransformResult& exported) {
          // Reached only when the export did not throw, so after a failed export the run folder
          // and the result remain for another try. Afterwards the exported result takes the place
          // of the temporary one, and preview and list follow its paths.
          ImageTransformer::runFolders().deleteTemporaryOutput(result.outputDirectory);
          // A new selection during the export has already cleared the result.
          if (st.result && st.result->outputDirectory == result.outputDirectory) st.result = exported;
          return QStringLiteral("图片已导出。");
        },
        QStringLiteral("导出图片失败。"));
  }

  // Needs a result with at least one item: with none, the clamp bounds would be 0 and -1. Image
  // and list are each rebuilt only when their remembered key differs, as redraws also come from
  // unrelated changes such as the quality.
  void showItems() {
    const ImageTransformCardState& s = state();
    const ImageTransformResult& r = *s.result;
    const int count = static_cast<int>(r.items.size());
    const int index = std::clamp(s.index, 0, count - 1);
    const ImageTransformItem& item = r.items[static_cast<std::size_t>(index)];
    previous_->setEnabled(index > 0);
    next_->setEnabled(index < count - 1);
    position_->setText(QStringLiteral("%1 / %2").arg(index + 1).arg(count));
    sizes_->setText(QStringLiteral("<b>%1×%2 → %3×%4</b>")
                        .arg(item.originalWidth)
                        .arg(item.originalHeight)
                        .arg(item.outputWidth)
                        .arg(item.outputHeight));
    bytes_->setText(formatImageBytes(item.originalBytes) + QStringLiteral(" → ") + formatImageBytes(item.outputBytes));
    failures_->setVisible(!r.failures.isEmpty());
    failures_->setText(QStringLiteral("失败：") + r.failures.join(QStringLiteral("、")));
    // The path is the key for the loaded image, so a redraw does not decode the file again. A
    // changed file under an unchanged path is not reloaded.
    if (shownImage_ != item.outputPath) {
      shownImage_ = item.outputPath;
      const QPixmap pixmap(shownImage_);
      if (pixmap.isNull()) {
        image_->setFittedImage(QPixmap(), {});
        image_->setText(QStringLiteral("无法预览图片。"));
      } else {
        // Fits the image into a square of 420 with its proportions kept: 1920×1080 becomes
        // 420×236. Smaller images are enlarged, so 100×50 becomes 420×210.
        image_->setFittedImage(pixmap.scaled(420, 420, Qt::KeepAspectRatio, Qt::SmoothTransformation), QSize(420, 420));
      }
    }
    // The index is part of the key because it decides which row is highlighted. Stepping from 0 to
    // 1 therefore rebuilds the rows although the paths are the same.
    QString signature = QString::number(index);
    for (const ImageTransformItem& i : r.items) signature += QLatin1Char('\n') + i.outputPath;
    if (signature == listSignature_) return;
    listSignature_ = signature;
    // takeAt hands over the layout item, which is deleted here, but not its widget. The trailing
    // stretch has no widget. A row's own click can lead here through viewChanged, so rows go
    // through discardWidget instead of being deleted at once.
    while (QLayoutItem* li = listLayout_->takeAt(0)) {
      if (QWidget* w = li->widget()) it_tool_files::discardWidget(w);
      delete li;
    }
    for (int i = 0; i < count; ++i) {
      auto* rowButton = new QPushButton(
          QStringLiteral("%1  %2").arg(i + 1).arg(it_tool_files::fileName(r.items[static_cast<std::size_t>(i)].outputPath)),
          list_);
      rowButton->setObjectName(QStringLiteral("imageTransformRow"));
      rowButton->setFlat(true);
      rowButton->setStyleSheet(i == index ? QStringLiteral("text-align: left; background: #E8EFFA; padding: 4px;")
                                          : QStringLiteral("text-align: left; padding: 4px;"));
      // The row number is captured by value and equals the item's position in the result, which
      // holds because a change of the paths rebuilds all rows.
      connect(rowButton, &QPushButton::clicked, this, [this, i] {
        state().index = i;
        emit session_.viewChanged();
      });
      listLayout_->addWidget(rowButton);
    }
    listLayout_->addStretch(1);
  }

  // The widget pointers own nothing; the Qt parent tree deletes the widgets together with the
  // card.
  ItToolDropZone* zone_;
  QComboBox* edge_;
  QComboBox* format_;
  QSlider* quality_;
  QLabel* qualityLabel_;
  QPushButton* start_;
  QPushButton* export_;
  QPushButton* previous_;
  QPushButton* next_;
  QLabel* position_;
  ItToolImageLabel* image_;
  QLabel* sizes_;
  QLabel* bytes_;
  QLabel* failures_;
  QWidget* list_;
  QVBoxLayout* listLayout_;
  QLabel* hint_;
  TextToolPanels* panes_;
  SectionCard* section_;
  // Path of the image last loaded into image_, also used by its context menu; it is set even if
  // the file could not be decoded.
  QString shownImage_;
  QString listSignature_;
  // True only while showSession sets the slider, so that valueChanged can tell this from a move by
  // the user.
  bool showingQuality_ = false;
};

}  // namespace

// The card class is local to this unit, so this is the way to create one from outside. The parent,
// if given, owns the card.
ItToolCard* makeImageTransformToolCard(ItToolsRouteSession& session, QWidget* parent) {
  return new ImageTransformCard(session, parent);
}
