// The image collage card: an ordered list of images joined vertically,
// horizontally or in a grid on one worker into a run folder, previewed and
// exported into a picked folder.

#include <QComboBox>
#include <QFileInfo>
#include <QPixmap>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include "core/threads/ui_thread.h"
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

const QString kToolId = QStringLiteral("tool-image-collage");

// The card's data, held by the session so that a run can finish without the card. building and
// exporting exclude each other: build() and exportCollage() both return when either is set.
struct ImageCollageCardState {
  // In joining order and without duplicates, which add() ensures.
  QStringList paths;
  ImageCollageOptions options;
  // Emptied by list edits and by a new run, but kept when an option changes: the old collage stays
  // visible until the next start.
  std::optional<ImageCollageResult> result;
  bool building = false;
  bool exporting = false;
  // Not touched by the card itself; the state type is handed to scheduleRunFolderSweep() as a
  // template argument.
  bool cleanupScheduled = false;
};

// One combo box entry: a UTF-8 label and the value stored in the options. The value is a string or
// an int and has to compare equal to the option field, or select() will not find it.
struct Choice {
  const char* label;
  QVariant value;
};

// Edits to the list or the options go into the session state and are announced with viewChanged;
// showSession() then derives each widget's text, visibility and enabled state from it. build() and
// exportCollage() do their work on workers and report back to the session, not to the card, so
// they hold no pointer to it.
class ImageCollageCard : public ItToolFramedCard {
 public:
  ImageCollageCard(ItToolsRouteSession& session, QWidget* parent) : ItToolFramedCard(session, parent) {
    setObjectName(QStringLiteral("imageCollageToolCard"));
    zone_ = new ItToolDropZone(QStringLiteral("🧩"), QStringLiteral("仅选择，不自动拼接"), this);
    body()->addWidget(zone_);
    connect(zone_, &ItToolDropZone::clicked, this, [this] {
      if (state().building) return;
      const std::optional<QString> path = it_tool_files::pickFile(QStringLiteral("选择图片文件"));
      // The dialog adds a single image per visit, while a drop hands its whole list to add().
      if (path && it_tool_files::cardShown(session_, kToolId)) add({*path});
    });
    connect(zone_, &ItToolDropZone::filesDropped, this, [this](const QStringList& paths) { add(paths); });

    listScroll_ = new QScrollArea(this);
    listScroll_->setObjectName(QStringLiteral("imageCollageList"));
    listScroll_->setFixedHeight(104);
    listScroll_->setWidgetResizable(true);
    list_ = new QWidget(listScroll_);
    listLayout_ = new QVBoxLayout(list_);
    listLayout_->setContentsMargins(4, 4, 4, 4);
    listLayout_->setSpacing(2);
    listScroll_->setWidget(list_);
    body()->addWidget(listScroll_);

    auto* row = new QWidget(this);
    auto* flow = new FlowLayout(row, 10);
    layout_ = choice(QStringLiteral("布局"), {{"纵向长图", "vertical"}, {"横向拼接", "horizontal"}, {"网格拼图", "grid"}},
                     row, flow, [](ImageCollageOptions& o, const QVariant& v) { o.layout = v.toString(); });
    size_ = choice(QStringLiteral("统一尺寸"), {{"720 像素", 720}, {"1080 像素", 1080}, {"1440 像素", 1440}}, row, flow,
                   [](ImageCollageOptions& o, const QVariant& v) { o.size = v.toInt(); });
    columns_ = choice(QStringLiteral("列数"), {{"2 列", 2}, {"3 列", 3}, {"4 列", 4}}, row, flow,
                      [](ImageCollageOptions& o, const QVariant& v) { o.columns = v.toInt(); });
    spacing_ = choice(QStringLiteral("间距"), {{"无间距", 0}, {"8 像素", 8}, {"16 像素", 16}, {"24 像素", 24}}, row, flow,
                      [](ImageCollageOptions& o, const QVariant& v) { o.spacing = v.toInt(); });
    background_ = choice(QStringLiteral("背景"), {{"白色", "white"}, {"黑色", "black"}, {"透明", "transparent"}}, row,
                         flow, [](ImageCollageOptions& o, const QVariant& v) { o.background = v.toString(); });
    format_ = choice(QStringLiteral("格式"), {{"PNG", "png"}, {"JPEG", "jpg"}, {"WebP", "webp"}}, row, flow,
                     [](ImageCollageOptions& o, const QVariant& v) { o.format = v.toString(); });
    start_ = itToolButton(QStringLiteral("▶ 开始拼接"), ItToolButtonStyle::filled, row);
    start_->setObjectName(QStringLiteral("imageCollageStartButton"));
    export_ = itToolButton(QStringLiteral("💾 导出拼图"), ItToolButtonStyle::outlined, row);
    export_->setObjectName(QStringLiteral("imageCollageExportButton"));
    flow->addWidget(start_);
    flow->addWidget(export_);
    body()->addWidget(row);
    connect(start_, &QPushButton::clicked, this, [this] { build(); });
    connect(export_, &QPushButton::clicked, this, [this] { exportCollage(); });
    auto* note = new QLabel(QStringLiteral("纵向和横向会统一图片尺寸；网格布局会按单元格等比缩放图片，不裁切内容。结果先临时预览，确认后导出。"),
                            this);
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("color: #6F7882;"));
    body()->addWidget(note);

    image_ = new ItToolImageLabel(this);
    image_->setObjectName(QStringLiteral("imageCollagePreview"));
    image_->setAlignment(Qt::AlignCenter);
    image_->setMinimumSize(200, 200);
    image_->setCursor(Qt::PointingHandCursor);
    connect(image_, &ItToolImageLabel::clicked, this, [this] {
      // The result is checked at click time, since the label exists for the whole life of the card
      // and the result does not.
      if (state().result) it_tool_images::showPreview(session_, this, {state().result->outputPath}, 0);
    });
    connect(image_, &ItToolImageLabel::contextMenuRequested, this, [this](const QPoint& at) {
      if (state().result) it_tool_images::showContextMenu(session_, this, state().result->outputPath, at);
    });
    auto* details = new QWidget(this);
    details->setFixedWidth(230);
    auto* dv = new QVBoxLayout(details);
    dv->setContentsMargins(0, 0, 0, 0);
    summary_ = new QLabel(details);
    summary_->setObjectName(QStringLiteral("imageCollageSummary"));
    failures_ = new QLabel(details);
    failures_->setObjectName(QStringLiteral("imageCollageFailures"));
    failures_->setWordWrap(true);
    failures_->setStyleSheet(QStringLiteral("color: #B54708;"));
    auto* tip = new QLabel(QStringLiteral("点击预览可查看大图、缩放或右键另存为。"), details);
    tip->setWordWrap(true);
    tip->setStyleSheet(QStringLiteral("color: #6F7882;"));
    for (QLabel* l : {summary_, failures_, tip}) dv->addWidget(l);
    dv->addStretch(1);
    panes_ = new TextToolPanels(image_, details, 780, this, 1, 0);
    hint_ = it_tool_files::hintLabel(QString(), this);
    section_ = it_tool_files::resultSection(QStringLiteral("等待选择图片"), hint_, panes_, this);
    body()->addWidget(section_, 1);
  }

 protected:
  void showSession(const WorkspaceState&, const ITToolItem&, const ItToolTabEntry&) override {
    ImageCollageCardState& s = state();
    scheduleCleanup();
    zone_->setClickEnabled(!s.building);
    zone_->setText(s.paths.isEmpty() ? QStringLiteral("拖入两张或更多图片，或点击选择文件")
                                     : QStringLiteral("已选择 %1 张图片").arg(s.paths.size()));
    showList();
    const ImageCollageOptions& o = s.options;
    const bool grid = o.layout == QLatin1String("grid");
    // These calls only move the current index. They do not fire activated, so showing the state
    // never changes it.
    select(layout_, o.layout);
    select(size_, o.size);
    select(columns_, o.columns);
    select(spacing_, o.spacing);
    select(background_, o.background);
    select(format_, o.format);
    sizeLabel_->setText(grid ? QStringLiteral("单元格尺寸") : QStringLiteral("统一尺寸"));
    // The parent is the small box made in choice(), so the caption disappears together with the
    // combo box.
    columns_->parentWidget()->setVisible(grid);
    for (QComboBox* box : {layout_, size_, columns_, spacing_, background_, format_}) box->setEnabled(!s.building);
    // No run while this tool exports: the export reads the run folder.
    it_tool_files::showBusy(start_, s.building, QStringLiteral("▶ 开始拼接"), QStringLiteral("拼接中..."),
                            s.paths.size() >= 2 && !s.exporting);
    // Three cases follow from here: no result yet, a result without success (a run that ended but
    // produced no collage), and a success. Only the last one shows the panes and the export
    // button.
    const bool success = s.result && s.result->success();
    export_->setVisible(success);
    it_tool_files::showBusy(export_, s.exporting, QStringLiteral("💾 导出拼图"), QStringLiteral("导出中..."),
                            !s.building);
    section_->titleLabel()->setText(!s.result ? QStringLiteral("等待选择图片")
                                    : success ? QStringLiteral("拼接完成")
                                              : QStringLiteral("拼接失败"));
    hint_->setVisible(!success);
    hint_->setText(s.result ? QStringLiteral("没有图片拼接成功，请确认输入格式。")
                            : QStringLiteral("拖入两张或更多图片，设置布局后开始拼接。"));
    panes_->setVisible(success);
    if (!success) {
      // Forgetting the path makes the next success load its picture again, even if it were written
      // to the same path.
      shownImage_.clear();
      return;
    }
    const ImageCollageResult& r = *s.result;
    summary_->setText(QStringLiteral("<b>%1 张图片 → %2×%3</b>").arg(r.inputCount).arg(r.width).arg(r.height));
    failures_->setVisible(!r.failures.isEmpty());
    failures_->setText(QStringLiteral("未处理：") + r.failures.join(QStringLiteral("、")));
    // This method runs on every redraw, so the file is decoded only when the path differs. After
    // an export the path is that of the copy, which is then loaded once.
    if (shownImage_ != r.outputPath) {
      shownImage_ = r.outputPath;
      const QPixmap pixmap(shownImage_);
      if (pixmap.isNull()) {
        image_->setFittedImage(QPixmap(), {});
        image_->setText(QStringLiteral("无法预览图片。"));
      } else {
        // Fits the picture into 420 × 420 with its proportions kept: 2160 × 1080 becomes 420 ×
        // 210. Smaller pictures are enlarged in the same way, 100 × 50 also to 420 × 210.
        image_->setFittedImage(pixmap.scaled(420, 420, Qt::KeepAspectRatio, Qt::SmoothTransformation), QSize(420, 420));
      }
    }
  }

 private:
  ImageCollageCardState& state() { return session_.cardState<ImageCollageCardState>(); }

  // Builds a captioned combo box and adds it to the row. apply writes the picked entry's value
  // into one field of the options, which lets all six boxes share the same handler.
  QComboBox* choice(const QString& label, std::initializer_list<Choice> choices, QWidget* row, FlowLayout* flow,
                    std::function<void(ImageCollageOptions&, const QVariant&)> apply) {
    auto* box = new QWidget(row);
    auto* h = new QHBoxLayout(box);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);
    auto* text = new QLabel(label, box);
    h->addWidget(text);
    // showSession() dereferences sizeLabel_ without a check, so this text must stay identical to
    // the caption passed in the constructor; otherwise the pointer stays null.
    if (label == QStringLiteral("统一尺寸")) sizeLabel_ = text;
    auto* combo = new QComboBox(box);
    for (const Choice& c : choices) combo->addItem(QString::fromUtf8(c.label), c.value);
    h->addWidget(combo);
    flow->addWidget(box);
    // activated fires for the user's choice and not for setCurrentIndex(). The state is fetched at
    // that moment, so no reference into it is kept by the connection.
    connect(combo, &QComboBox::activated, this, [this, combo, apply](int i) {
      apply(state().options, combo->itemData(i));
      emit session_.viewChanged();
    });
    return combo;
  }

  // findData() answers -1 for an unknown value, which becomes 0: a size of 900 would show the
  // first entry, 720, while the options still hold 900.
  static void select(QComboBox* box, const QVariant& value) { box->setCurrentIndex(std::max(0, box->findData(value))); }

  void scheduleCleanup() {
    it_tool_files::scheduleRunFolderSweep<ImageCollageCardState>(session_, ImageCollageBuilder::runFolders());
  }

  // Follows each edit of the list. The collage shown was made from the earlier list, so it is
  // dropped before the redraw is announced.
  void changed() {
    state().result.reset();
    emit session_.viewChanged();
  }

  void add(const QStringList& raw) {
    // The message appears only when no path at all is accepted. In a mixed drop the accepted
    // images are added and the others are left out without a message.
    const QStringList accepted = image_tool_names::acceptedImagePaths(raw);
    if (accepted.isEmpty()) {
      toast(QStringLiteral("请选择或拖入支持的图片文件。"));
      return;
    }
    for (const QString& path : accepted) {
      // Also catches a path repeated within one drop, since each accepted path is stored before
      // the next one is tested.
      if (!state().paths.contains(path)) state().paths << path;
    }
    changed();
  }

  // Shifts one image by step places, -1 up and 1 down. With A, B, C, move(0, 1) gives B, A, C;
  // move(2, 1) has target 3, which is out of range, and leaves the list and the result untouched.
  void move(int position, int step) {
    QStringList& paths = state().paths;
    const int target = position + step;
    if (target < 0 || target >= paths.size()) return;
    paths.move(position, target);
    changed();
  }

  void showList() {
    const QStringList& paths = state().paths;
    listScroll_->setVisible(!paths.isEmpty());
    // An empty list equals the initial shownPaths_, so listBuilt_ is needed to let the first call
    // through. Skipping unchanged lists keeps the rows, and the scroll position, across other
    // redraws.
    if (paths == shownPaths_ && listBuilt_) return;
    listBuilt_ = true;
    shownPaths_ = paths;
    // Empties the layout completely, the clear button included; takeAt() releases only the item,
    // so its widget is discarded separately.
    while (QLayoutItem* item = listLayout_->takeAt(0)) {
      if (QWidget* w = item->widget()) it_tool_files::discardWidget(w);
      delete item;
    }
    for (int i = 0; i < paths.size(); ++i) {
      auto* rowWidget = new QWidget(list_);
      rowWidget->setObjectName(QStringLiteral("imageCollageRow"));
      auto* h = new QHBoxLayout(rowWidget);
      h->setContentsMargins(0, 0, 0, 0);
      // The name is filled in last, so a file name containing "%1" is not mistaken for a
      // placeholder.
      auto* name = new QLabel(QStringLiteral("%1  %2").arg(i + 1).arg(it_tool_files::fileName(paths[i])), rowWidget);
      // Ignoring the label's size hint lets a long file name be cut off instead of widening the
      // row and pushing the buttons out of view.
      name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
      h->addWidget(name, 1);
      const auto iconButton = [rowWidget, h](const QString& text, const QString& tip) {
        auto* b = new QToolButton(rowWidget);
        b->setText(text);
        b->setToolTip(tip);
        b->setAutoRaise(true);
        h->addWidget(b);
        return b;
      };
      QToolButton* up = iconButton(QStringLiteral("↑"), QStringLiteral("上移"));
      QToolButton* down = iconButton(QStringLiteral("↓"), QStringLiteral("下移"));
      QToolButton* remove = iconButton(QStringLiteral("×"), QStringLiteral("移除"));
      up->setEnabled(i > 0);
      down->setEnabled(i < paths.size() - 1);
      // The handlers capture the row's index, not its path. This holds because a changed list gets
      // new rows with new indices.
      connect(up, &QToolButton::clicked, this, [this, i] { move(i, -1); });
      connect(down, &QToolButton::clicked, this, [this, i] { move(i, 1); });
      connect(remove, &QToolButton::clicked, this, [this, i] {
        // Protects against an index beyond the end of a list that has become shorter since this
        // row was built.
        if (i < state().paths.size()) state().paths.removeAt(i);
        changed();
      });
      listLayout_->addWidget(rowWidget);
    }
    auto* clear = itToolButton(QStringLiteral("清空图片"), ItToolButtonStyle::text, list_);
    connect(clear, &QPushButton::clicked, this, [this] {
      state().paths.clear();
      changed();
    });
    listLayout_->addWidget(clear, 0, Qt::AlignLeft);
  }

  void build() {
    ImageCollageCardState& s = state();
    // At least two images are needed. A running export also blocks the start, because the worker
    // clears run folders while the export still reads from one.
    if (s.building || s.exporting || s.paths.size() < 2) return;
    // Must be read before the reset below, after which the folder of the last result is no longer
    // known here. Empty when there was no result.
    const QString previous = s.result ? s.result->outputDirectory : QString();
    s.building = true;
    s.result.reset();
    emit session_.viewChanged();
    // The worker gets its own copies, so edits made on the UI thread during the run do not reach
    // it.
    const QStringList paths = s.paths;
    const ImageCollageOptions options = s.options;
    ItToolsRouteSession* session = &session_;
    ui_thread::after(QtConcurrent::run([previous, paths, options] {
      // Clearing comes first and on the same worker, so it is over before the new collage is
      // written.
      ImageCollageBuilder::runFolders().clearBeforeRun(previous);
      return ImageCollageBuilder::buildNow(paths, options);
    }))
        .then(session,
              [session](const ImageCollageResult& result) {
                auto& st = session->cardState<ImageCollageCardState>();
                st.building = false;
                // Stored even when no collage came out: showSession() needs a result without
                // success to show the failure text, and the run is recorded as failed below.
                st.result = result;
                emit session->viewChanged();
                const bool ok = result.success();
                it_tool_files::recordRun(*session, kToolId,
                                         ok ? QStringLiteral("拼接 %1 张图片").arg(result.inputCount)
                                            : QStringLiteral("没有图片可拼接"),
                                         ok);
                it_tool_files::toastIfShown(*session, kToolId,
                                            ok ? QStringLiteral("图片拼接完成。")
                                               : QStringLiteral("图片拼接失败，请确认输入格式。"));
              })
        .onFailed([session] {
          // An exception leaves the result empty, as build() had reset it, so the card returns to
          // its waiting text; only the message tells of the failure, and no run is recorded here.
          session->cardState<ImageCollageCardState>().building = false;
          emit session->viewChanged();
          it_tool_files::toastIfShown(*session, kToolId, QStringLiteral("图片拼接失败，请确认输入格式。"));
        });
  }

  void exportCollage() {
    const ImageCollageCardState& s = state();
    if (s.exporting || s.building || !s.result || !s.result->success()) return;
    // A copy, because the state's result can be emptied by a list edit while the export is under
    // way.
    const ImageCollageResult result = *s.result;
    it_tool_files::exportOnWorker<ImageCollageCardState>(
        session_, kToolId,
        [result](const QString& target) { return ImageCollageBuilder::exportTo(result.outputPath, target); },
        [result](ImageCollageCardState& st, const QString& copy) {
          // Done once the copy exists. The run folder's picture is no longer needed then, but the
          // state still points to it until the lines below.
          ImageCollageBuilder::runFolders().deleteTemporaryOutput(result.outputDirectory);
          // The list may have changed during the export, which empties the result. Only if it is
          // still the exported one is it redirected to the copy, so that preview and context menu
          // keep a file to open.
          if (st.result && st.result->outputPath == result.outputPath) {
            st.result->outputPath = copy;
            st.result->outputDirectory = QFileInfo(copy).absolutePath();
          }
          return QStringLiteral("拼图已导出。");
        },
        QStringLiteral("导出拼图失败。"));
  }

  ItToolDropZone* zone_;
  QScrollArea* listScroll_;
  QWidget* list_;
  QVBoxLayout* listLayout_;
  QComboBox* layout_;
  // Set by choice() when it meets the size caption; renamed by showSession() for the grid layout,
  // where the size applies to a cell.
  QLabel* sizeLabel_ = nullptr;
  QComboBox* size_;
  QComboBox* columns_;
  QComboBox* spacing_;
  QComboBox* background_;
  QComboBox* format_;
  QPushButton* start_;
  QPushButton* export_;
  ItToolImageLabel* image_;
  QLabel* summary_;
  QLabel* failures_;
  QLabel* hint_;
  TextToolPanels* panes_;
  SectionCard* section_;
  // Path of the picture last loaded into image_, empty while no successful result is shown.
  QString shownImage_;
  // The list the rows were last built from; meaningful only once listBuilt_ is true.
  QStringList shownPaths_;
  bool listBuilt_ = false;
};

}  // namespace

// The card keeps a reference to the session, which therefore has to outlive it.
ItToolCard* makeImageCollageToolCard(ItToolsRouteSession& session, QWidget* parent) {
  return new ImageCollageCard(session, parent);
}
