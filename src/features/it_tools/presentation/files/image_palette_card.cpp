// The colour palette card: up to six main colours of one image, extracted
// on a worker; a tile click copies its HEX value, a button the palette as
// CSS custom properties.

#include <QMouseEvent>
#include <QPixmap>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/threads/ui_thread.h"
#include "features/it_tools/domain/images/image_tool_records.h"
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

const QString kToolId = QStringLiteral("tool-image-palette");

// Held by the session. The result is empty before the first extraction, after a new image is
// chosen, while a run is in progress and after a failed one.
struct ImagePaletteCardState {
  bool busy = false;
  QString path;
  std::optional<ImagePaletteResult> result;
};

// One colour: the swatch, its HEX value and its RGB line; a click copies.
class ColourTile : public QFrame {
 public:
  // The callback is stored and runs only on a click. The HEX value serves three times: as a
  // property on the tile, as the swatch background and as the bold text.
  ColourTile(const ImagePaletteColor& colour, std::function<void()> onClick, QWidget* parent)
      : QFrame(parent), onClick_(std::move(onClick)) {
    setObjectName(QStringLiteral("paletteTile"));
    setProperty("hex", colour.hex());
    setFixedWidth(148);
    setCursor(Qt::PointingHandCursor);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(4);
    auto* swatch = new QFrame(this);
    swatch->setFixedHeight(76);
    swatch->setStyleSheet(QStringLiteral("background: %1; border: 1px solid #D0D5DD; border-radius: 4px;")
                              .arg(colour.hex()));
    v->addWidget(swatch);
    v->addWidget(new QLabel(QStringLiteral("<b>%1</b>").arg(colour.hex()), this));
    auto* rgb = new QLabel(colour.rgbLine(), this);
    rgb->setObjectName(QStringLiteral("paletteRgb"));
    rgb->setWordWrap(true);
    rgb->setStyleSheet(QStringLiteral("color: #6F7882; font-size: small;"));
    v->addWidget(rgb);
  }

 // As tall as its content at its fixed width: a wrapped RGB line makes the
  // tile taller instead of pushing the text onto the swatch.
  QSize sizeHint() const override { return {width(), layout()->totalHeightForWidth(width())}; }
  // Equal to the preferred size, so a layout that respects minimum sizes cannot squeeze the tile
  // and cut its text.
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    QFrame::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton) onClick_();
  }

 private:
  // Called without a check on a left-button release, so it must hold a callable; an empty
  // std::function would throw.
  std::function<void()> onClick_;
};

// Choosing an image and extracting its colours are separate steps: select() only stores the path,
// and the button starts extract(). Both write to the session state and emit viewChanged;
// showResult() then builds the image and tiles, or the hint when there is no result.
class ImagePaletteCard : public ItToolFramedCard {
 public:
  ImagePaletteCard(ItToolsRouteSession& session, QWidget* parent) : ItToolFramedCard(session, parent) {
    setObjectName(QStringLiteral("imagePaletteToolCard"));
    zone_ = new ItToolDropZone(QStringLiteral("🎨"), QStringLiteral("仅提取，不修改原图"), this);
    body()->addWidget(zone_);
    connect(zone_, &ItToolDropZone::clicked, this, [this] { choose(); });
    // Only the first path of a drop is used, as the card works on one image.
    connect(zone_, &ItToolDropZone::filesDropped, this, [this](const QStringList& paths) { select(paths.front()); });
    run_ = itToolButton(QStringLiteral("🖌 提取主色"), ItToolButtonStyle::filled, this);
    run_->setObjectName(QStringLiteral("paletteRunButton"));
    body()->addWidget(run_, 0, Qt::AlignLeft);
    connect(run_, &QPushButton::clicked, this, [this] { extract(); });
    content_ = new QWidget(this);
    contentLayout_ = new QVBoxLayout(content_);
    contentLayout_->setContentsMargins(0, 0, 0, 0);
    section_ = new SectionCard(QStringLiteral("等待选择图片"), content_, true, this);
    body()->addWidget(section_, 1);
  }

 protected:
  void showSession(const WorkspaceState&, const ITToolItem&, const ItToolTabEntry&) override {
    ImagePaletteCardState& s = state();
    zone_->setClickEnabled(!s.busy);
    // The chosen name is shown as rich text and therefore escaped, so characters such as < and &
    // appear as typed.
    zone_->setText(s.path.isEmpty() ? QStringLiteral("拖入一张图片，或点击选择文件")
                                    : QStringLiteral("<b>%1</b>").arg(it_tool_files::fileName(s.path).toHtmlEscaped()));
    it_tool_files::showBusy(run_, s.busy, QStringLiteral("🖌 提取主色"), QStringLiteral("提取中..."), !s.path.isEmpty());
    section_->titleLabel()->setText(s.result ? s.result->title() : QStringLiteral("等待选择图片"));
    showResult();
  }

  void resizeEvent(QResizeEvent* event) override {
    ItToolFramedCard::resizeEvent(event);
    // image_ is null while the hint is shown. At a content width of 680 or more the picture is
    // visible; at 679 it is hidden and leaves the room to the tiles.
    if (image_) image_->setVisible(content_->width() >= 680);
  }

 private:
  ImagePaletteCardState& state() { return session_.cardState<ImagePaletteCardState>(); }

  void choose() {
    if (state().busy) return;
    const std::optional<QString> path = it_tool_files::pickFile(QStringLiteral("选择图片文件"));
    if (path && it_tool_files::cardShown(session_, kToolId)) select(*path);
  }

  // An unsupported file only brings up a toast and keeps the current image and its colours. An
  // accepted one drops the old result, so the tiles of another image do not remain under the new
  // name.
  void select(const QString& raw) {
    const QStringList accepted = image_tool_names::acceptedImagePaths({raw});
    if (accepted.isEmpty()) {
      toast(QStringLiteral("请选择或拖入支持的图片文件。"));
      return;
    }
    ImagePaletteCardState& s = state();
    s.path = accepted.front();
    s.result.reset();
    emit session_.viewChanged();
  }

  // Needs a chosen image and no run in progress. The old result is emptied first, so the section
  // falls back to its hint while the worker runs.
  void extract() {
    ImagePaletteCardState& s = state();
    if (s.busy || s.path.isEmpty()) return;
    s.busy = true;
    s.result.reset();
    emit session_.viewChanged();
    // The answers capture the session and not the card, so they can update the state without
    // relying on this widget.
    ItToolsRouteSession* session = &session_;
    ui_thread::after(ImagePaletteExtractor::extract(s.path))
        .then(session,
              [session](const ImagePaletteResult& result) {
                auto& st = session->cardState<ImagePaletteCardState>();
                st.busy = false;
                st.result = result;
                emit session->viewChanged();
                it_tool_files::recordRun(*session, kToolId,
                                         QStringLiteral("提取 %1 个主色").arg(result.colors.size()), true);
                it_tool_files::toastIfShown(*session, kToolId, QStringLiteral("图片调色板已提取。"));
              })
        .onFailed([session] {
          // No result has to be cleared here, since the run emptied it at its start; ending the
          // busy state makes the button usable for another try.
          session->cardState<ImagePaletteCardState>().busy = false;
          emit session->viewChanged();
          it_tool_files::toastIfShown(*session, kToolId, QStringLiteral("图片颜色提取失败，请确认输入格式。"));
        });
  }

  void showResult() {
    const ImagePaletteCardState& s = state();
    // Path and CSS text together identify what is shown: two images with equal colours still
    // differ by path, and a new run on the same image with the same colours keeps the existing
    // widgets.
    const QString signature = s.result ? s.result->sourcePath + s.result->cssVariables() : QString();
    // Without a result the signature is empty, just like the initial shownSignature_. built_ tells
    // the two apart, so that the hint is built the first time.
    if (built_ && signature == shownSignature_) return;
    built_ = true;
    shownSignature_ = signature;
    while (QLayoutItem* item = contentLayout_->takeAt(0)) {
      if (QWidget* w = item->widget()) it_tool_files::discardWidget(w);
      delete item;
    }
    // The label was just discarded with the other widgets. Clearing the pointer keeps resizeEvent
    // from using it if no new one is created below.
    image_ = nullptr;
    if (!s.result) {
      contentLayout_->addWidget(
          it_tool_files::hintLabel(QStringLiteral("主色以本地采样和量化方式提取，适合作为设计与主题参考。"), content_));
      return;
    }
    // A copy, so the CSS button keeps its own colours however the state changes later.
    const ImagePaletteResult result = *s.result;
    auto* scroll = new QScrollArea(content_);
    scroll->setFrameShape(QFrame::NoFrame);
    // Makes the column follow the width of the scroll area, which lets the tiles wrap to it while
    // the height can scroll.
    scroll->setWidgetResizable(true);
    auto* column = new QWidget(scroll);
    auto* v = new QVBoxLayout(column);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(12);
    image_ = new ItToolImageLabel(column);
    image_->setObjectName(QStringLiteral("paletteImage"));
    image_->setFixedHeight(160);
    image_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    image_->setCursor(Qt::PointingHandCursor);
    const QPixmap pixmap = QPixmap::fromImage(it_tool_images::readUpright(result.sourcePath));
    // Scales to the label's fixed height and lets the width follow: 1600×800 becomes 320×160. An
    // image that cannot be read leaves the label empty.
    if (!pixmap.isNull()) image_->setPixmap(pixmap.scaledToHeight(160, Qt::SmoothTransformation));
    const QString source = result.sourcePath;
    connect(image_, &ItToolImageLabel::clicked, this,
            [this, source] { it_tool_images::showPreview(session_, this, {source}, 0); });
    connect(image_, &ItToolImageLabel::contextMenuRequested, this,
            [this, source](const QPoint& at) { it_tool_images::showContextMenu(session_, this, source, at); });
    // resizeEvent applies the same limit only when the size changes, so a newly built label has to
    // be checked here as well.
    image_->setVisible(content_->width() >= 680);
    v->addWidget(image_);
    auto* tiles = new QWidget(column);
    auto* flow = new FlowLayout(tiles, 10);
    for (const ImagePaletteColor& colour : result.colors) {
      const QString hex = colour.hex();
      // Each tile gets its own copy of the HEX text, because the loop variable is gone by the time
      // of a click.
      flow->addWidget(new ColourTile(colour, [this, hex] {
        session_.copyText(hex);
        toast(hex + QStringLiteral(" 已复制。"));
      }, tiles));
    }
    v->addWidget(tiles);
    auto* css = itToolButton(QStringLiteral("📋 复制为 CSS 变量"), ItToolButtonStyle::outlined, column);
    connect(css, &QPushButton::clicked, this, [this, result] {
      session_.copyText(result.cssVariables());
      toast(QStringLiteral("CSS 变量已复制。"));
    });
    v->addWidget(css, 0, Qt::AlignLeft);
    // Takes up the spare height, so image, tiles and button stay together at the top.
    v->addStretch(1);
    scroll->setWidget(column);
    contentLayout_->addWidget(scroll);
  }

  ItToolDropZone* zone_;
  QPushButton* run_;
  SectionCard* section_;
  QWidget* content_;
  QVBoxLayout* contentLayout_;
  ItToolImageLabel* image_ = nullptr;
  QString shownSignature_;
  bool built_ = false;
};

}  // namespace

// Gives the rest of the program a card through its base type, as the class is local to this file.
// A non-null parent owns the card and deletes it.
ItToolCard* makeImagePaletteToolCard(ItToolsRouteSession& session, QWidget* parent) {
  return new ImagePaletteCard(session, parent);
}
