// The QR code card: text, web address or Wi-Fi settings to a 1,024 px PNG
// in a run folder, a preview, copy of the payload and export. Every edit of
// the inputs discards the preview and deletes its run folder, so a preview
// always matches the inputs it was made from.

#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPixmap>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include "core/threads/ui_thread.h"
#include "features/it_tools/domain/qr/qr_code_payload.h"
#include "features/it_tools/infrastructure/qr/qr_code_image_renderer.h"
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

// Turns the inputs into a payload string, has a worker render it and keeps the outcome in session
// state, from which the widgets are refilled. Input handlers write to that state through
// discardPreview, which also counts the edit, while showSession goes the other way and copies
// state into the widgets. generate clears the earlier run folder, renders, and lands the image
// only if no edit came in between. exportPng needs a landed result and afterwards points the
// preview at the exported copy. Generating and exporting exclude each other.
const QString kToolId = QStringLiteral("tool-qr-code");

// Held by the session rather than by the card, so asynchronous handlers can reach it without
// touching a widget. The strings in mode and wifiSecurity must equal the item data of the two
// combo boxes, because showSession looks them up with findData and payload branches on mode.
struct QrCodeCardState {
  QString mode = QStringLiteral("text");
  QString content;
  QString wifiName;
  QString wifiPassword;
  QString wifiSecurity = QStringLiteral("WPA");
  bool wifiHidden = false;
  bool generating = false;
  bool exporting = false;
  bool cleanupScheduled = false;
  int edits = 0;  // input changes, so a generation overtaken by one is dropped
  // Empty while a generation runs, because generate resets it before starting. When set, it holds
  // the payload and the image path that preview, copy and export work from.
  std::optional<QrCodeImageResult> result;
};

QLineEdit* lineField(const QString& name, const QString& hint, int width, QWidget* parent) {
  auto* field = new QLineEdit(parent);
  field->setObjectName(name);
  field->setPlaceholderText(hint);
  field->setFixedWidth(width);
  return field;
}

// The widgets mirror QrCodeCardState and are not the source of truth: handlers store a change in
// the state first, and generate reads the state, not the fields. A new input therefore needs a
// state member, a handler that goes through discardPreview and a line in showSession.
class QrCodeCard : public ItToolFramedCard {
 public:
  QrCodeCard(ItToolsRouteSession& session, QWidget* parent) : ItToolFramedCard(session, parent) {
    setObjectName(QStringLiteral("qrCodeToolCard"));
    auto* row = new QWidget(this);
    auto* flow = new FlowLayout(row, 10);
    mode_ = new QComboBox(row);
    mode_->setObjectName(QStringLiteral("qrCodeModeField"));
    mode_->setToolTip(QStringLiteral("内容类型"));
    // The second argument is the value stored in the state, so the visible label can change freely
    // while "text", "url" and "wifi" have to stay in step with the comparisons in showSession and
    // payload.
    mode_->addItem(QStringLiteral("文本"), QStringLiteral("text"));
    mode_->addItem(QStringLiteral("URL"), QStringLiteral("url"));
    mode_->addItem(QStringLiteral("Wi-Fi 配置"), QStringLiteral("wifi"));
    flow->addWidget(labelled(QStringLiteral("内容类型"), mode_, row));
    content_ = lineField(QStringLiteral("qrCodeContentField"), QStringLiteral("要编码的文本"), 360, row);
    flow->addWidget(content_);
    wifiName_ = lineField(QStringLiteral("qrCodeWifiNameField"), QStringLiteral("Wi-Fi 名称（SSID）"), 220, row);
    flow->addWidget(wifiName_);
    wifiPassword_ = lineField(QStringLiteral("qrCodeWifiPasswordField"), QStringLiteral("Wi-Fi 密码"), 200, row);
    wifiPassword_->setEchoMode(QLineEdit::Password);
    flow->addWidget(wifiPassword_);
    security_ = new QComboBox(row);
    security_->setObjectName(QStringLiteral("qrCodeSecurityField"));
    security_->addItem(QStringLiteral("WPA/WPA2"), QStringLiteral("WPA"));
    security_->addItem(QStringLiteral("WEP"), QStringLiteral("WEP"));
    security_->addItem(QStringLiteral("无密码"), QStringLiteral("nopass"));
    // The box is kept as a member so that showSession can hide the label and the combo box
    // together outside Wi-Fi mode.
    securityBox_ = labelled(QStringLiteral("加密方式"), security_, row);
    flow->addWidget(securityBox_);
    hidden_ = itToolButton(QStringLiteral("隐藏网络"), ItToolButtonStyle::outlined, row);
    hidden_->setCheckable(true);
    flow->addWidget(hidden_);
    generate_ = itToolButton(QStringLiteral("▦ 生成二维码"), ItToolButtonStyle::filled, row);
    generate_->setObjectName(QStringLiteral("qrCodeGenerateButton"));
    flow->addWidget(generate_);
    export_ = itToolButton(QStringLiteral("💾 导出 PNG"), ItToolButtonStyle::outlined, row);
    export_->setObjectName(QStringLiteral("qrCodeExportButton"));
    flow->addWidget(export_);
    body()->addWidget(row);

    // The activated signal comes only from a user's choice, not from setCurrentIndex. showSession
    // can therefore set the index without discarding the preview it is about to show.
    connect(mode_, &QComboBox::activated, this, [this](int index) {
      const QString mode = mode_->itemData(index).toString();
      discardPreview([mode](QrCodeCardState& s) { s.mode = mode; });
    });
    connect(security_, &QComboBox::activated, this, [this](int index) {
      const QString security = security_->itemData(index).toString();
      discardPreview([security](QrCodeCardState& s) { s.wifiSecurity = security; });
    });
    // The clicked signal is not emitted by setChecked, so restoring the toggle in showSession does
    // not count as an edit.
    connect(hidden_, &QPushButton::clicked, this,
            [this](bool on) { discardPreview([on](QrCodeCardState& s) { s.wifiHidden = on; }); });
    // textEdited fires for typing but not for setText, which keeps the refill in showSession from
    // running discardPreview. With textChanged, the refill itself would drop the result.
    connect(content_, &QLineEdit::textEdited, this,
            [this](const QString& t) { discardPreview([t](QrCodeCardState& s) { s.content = t; }); });
    connect(wifiName_, &QLineEdit::textEdited, this,
            [this](const QString& t) { discardPreview([t](QrCodeCardState& s) { s.wifiName = t; }); });
    connect(wifiPassword_, &QLineEdit::textEdited, this,
            [this](const QString& t) { discardPreview([t](QrCodeCardState& s) { s.wifiPassword = t; }); });
    connect(generate_, &QPushButton::clicked, this, [this] { generate(); });
    connect(export_, &QPushButton::clicked, this, [this] { exportPng(); });

    // Preview: the image beside the details from 700 px on.
    image_ = new ItToolImageLabel(this);
    image_->setObjectName(QStringLiteral("qrCodePreviewImage"));
    // The label stays connected when there is no image, so both mouse handlers test for a result
    // before they read its path.
    connect(image_, &ItToolImageLabel::clicked, this, [this] {
      if (state().result) it_tool_images::showPreview(session_, this, {state().result->outputPath}, 0);
    });
    connect(image_, &ItToolImageLabel::contextMenuRequested, this, [this](const QPoint& at) {
      if (state().result) it_tool_images::showContextMenu(session_, this, state().result->outputPath, at);
    });
    image_->setAlignment(Qt::AlignCenter);
    image_->setMinimumSize(160, 160);
    image_->setStyleSheet(QStringLiteral("background: white; padding: 16px;"));
    image_->setCursor(Qt::PointingHandCursor);
    auto* details = new QWidget(this);
    details->setMinimumWidth(240);
    auto* dv = new QVBoxLayout(details);
    dv->setContentsMargins(0, 0, 0, 0);
    length_ = new QLabel(details);
    length_->setObjectName(QStringLiteral("qrCodeLength"));
    dv->addWidget(length_);
    auto* note = new QLabel(QStringLiteral("点击可放大预览；右键可复制、另存为或定位文件。"), details);
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("color: #6F7882;"));
    dv->addWidget(note);
    auto* copy = itToolButton(QStringLiteral("复制内容"), ItToolButtonStyle::text, details);
    dv->addWidget(copy, 0, Qt::AlignLeft);
    dv->addStretch(1);
    connect(copy, &QPushButton::clicked, this, [this] {
      if (!state().result) return;
      // Copies the payload stored with the result, so for Wi-Fi the clipboard gets the encoded
      // configuration string and not just one of the fields.
      session_.copyText(state().result->payload);
      toast(QStringLiteral("二维码内容已复制。"));
    });
    preview_ = new TextToolPanels(image_, details, 700, this, 1, 0);
    hint_ = it_tool_files::hintLabel(QStringLiteral("支持文本、URL 与 Wi-Fi 配置；生成和导出都不会联网。"), this);
    section_ = it_tool_files::resultSection(QStringLiteral("等待输入内容"), hint_, preview_, this);
    body()->addWidget(section_, 1);
  }

 protected:
  // Must give the same widgets for the same state however often it runs, as it is the one place
  // where state is written into them. Expensive or disturbing updates, such as loading the image
  // or replacing field text, are skipped when nothing changed.
  void showSession(const WorkspaceState&, const ITToolItem&, const ItToolTabEntry&) override {
    QrCodeCardState& s = state();
    scheduleCleanup();
    const bool wifi = s.mode == QLatin1String("wifi");
    // findData returns -1 for an unknown value, and max turns that into 0, so the first entry is
    // shown instead of an empty combo box. "wifi" is found at index 2.
    mode_->setCurrentIndex(std::max(0, mode_->findData(s.mode)));
    content_->setVisible(!wifi);
    content_->setPlaceholderText(s.mode == QLatin1String("url") ? QStringLiteral("完整 URL")
                                                                 : QStringLiteral("要编码的文本"));
    // The pairs hold pointers to the state strings, so nothing is copied just to compare. The text
    // is set only when it differs, because setText moves the cursor to the end and would disturb
    // someone typing in the middle of a line.
    for (auto [field, text] : {std::pair{content_, &s.content}, std::pair{wifiName_, &s.wifiName},
                               std::pair{wifiPassword_, &s.wifiPassword}}) {
      if (field->text() != *text) field->setText(*text);
    }
    wifiName_->setVisible(wifi);
    wifiPassword_->setVisible(wifi);
    securityBox_->setVisible(wifi);
    security_->setCurrentIndex(std::max(0, security_->findData(s.wifiSecurity)));
    hidden_->setVisible(wifi);
    hidden_->setChecked(s.wifiHidden);
    // No generation while this tool exports: the export reads the run folder.
    it_tool_files::showBusy(generate_, s.generating, QStringLiteral("▦ 生成二维码"), QStringLiteral("生成中..."),
                            !s.exporting);
    export_->setVisible(s.result.has_value());
    it_tool_files::showBusy(export_, s.exporting, QStringLiteral("💾 导出 PNG"), QStringLiteral("导出中..."),
                            !s.generating);
    section_->titleLabel()->setText(s.result ? QStringLiteral("二维码预览") : QStringLiteral("等待输入内容"));
    hint_->setVisible(!s.result);
    preview_->setVisible(s.result.has_value());
    if (s.result) {
      // Decoding and scaling the PNG happens only when the path changes, not on each refresh. An
      // export changes outputPath to the copy, so the image is then loaded once more from there.
      if (shownImage_ != s.result->outputPath) {
        shownImage_ = s.result->outputPath;
        const QPixmap pixmap(shownImage_);
        // Keeping the aspect ratio, a square of 1,024 px becomes 320 by 320.
        image_->setPixmap(pixmap.isNull() ? QPixmap()
                                          : pixmap.scaled(320, 320, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        // Has to follow setPixmap: a QLabel shows either text or a pixmap, and setting the pixmap
        // afterwards would remove the message.
        if (pixmap.isNull()) image_->setText(QStringLiteral("无法预览图片。"));
      }
      length_->setText(QStringLiteral("<b>内容长度：%1</b>").arg(s.result->payload.size()));
    } else {
      // Forgetting the path makes the next result load even if it has the same path as the last
      // one. Otherwise the label cleared below would stay blank.
      shownImage_.clear();
      image_->clear();
    }
  }

 private:
  // Looked up on each call. Code that runs later, such as the continuations in generate, fetches
  // the state again through the session instead of keeping this reference.
  QrCodeCardState& state() { return session_.cardState<QrCodeCardState>(); }

  // Moves the field from its first parent into a new box beside its label. Callers must lay out
  // the returned box, not the field.
  static QWidget* labelled(const QString& label, QWidget* field, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* h = new QHBoxLayout(box);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);
    h->addWidget(new QLabel(label, box));
    field->setParent(box);
    h->addWidget(field);
    return box;
  }

  // Once per shell: sweeps old run folders, keeping the current preview's.
  void scheduleCleanup() {
    it_tool_files::scheduleRunFolderSweep<QrCodeCardState>(session_, QrCodeImageRenderer::runFolders());
  }

  // Takes the edit as a function, so each input handler shares one sequence: remember the folder,
  // apply the change, count it, drop the result, announce it. Changing an input without this would
  // leave a preview of the old inputs on screen.
  template <class Change>
  void discardPreview(Change change) {
    QrCodeCardState& s = state();
    // Copied before the reset below, which destroys the only record of the path. It is empty when
    // no preview exists, and then no deletion is started.
    const QString folder = s.result ? s.result->outputDirectory : QString();
    change(s);
    // Needed even without a result: during a generation this counter is the only sign that the
    // image under way is outdated.
    ++s.edits;
    s.result.reset();
    emit session_.viewChanged();
    if (!folder.isEmpty()) {
      // Deletion runs on a worker so that typing does not wait for the disk. The future is dropped
      // on purpose, as nothing depends on its end.
      static_cast<void>(QtConcurrent::run([folder] { QrCodeImageRenderer::runFolders().deleteTemporaryOutput(folder); }));
    }
  }

  // Chooses the encoder by mode, with plain text as the fallback for any other value. It may throw
  // QrCodeFormatError, which generate catches. The const_cast is there only because state() is not
  // const; nothing is modified.
  QString payload() const {
    const QrCodeCardState& s = const_cast<QrCodeCard*>(this)->state();
    if (s.mode == QLatin1String("url")) return QrCodePayload::url(s.content);
    if (s.mode == QLatin1String("wifi")) {
      return QrCodePayload::wifi(s.wifiHidden, s.wifiPassword, s.wifiSecurity, s.wifiName);
    }
    return QrCodePayload::text(s.content);
  }

  void generate() {
    QrCodeCardState& s = state();
    // The buttons' busy state is only display; this test is what keeps a second run from starting
    // over a running generation or export.
    if (s.generating || s.exporting) return;
    QString text;
    try {
      // Built before any state changes, so rejected input shows its message and leaves an existing
      // preview in place.
      text = payload();
    } catch (const QrCodeFormatError& error) {
      toast(error.message());
      return;
    }
    // Must be read before the reset below. The worker needs the folder name for its clean-up, and
    // by then the result is gone.
    const QString previous = s.result ? s.result->outputDirectory : QString();
    const bool wifi = s.mode == QLatin1String("wifi");
    // Snapshot to compare on landing. If it is 3 here and one key is pressed during rendering, the
    // state holds 4 and the finished image is thrown away.
    const int edits = s.edits;
    s.generating = true;
    s.result.reset();
    emit session_.viewChanged();
    ItToolsRouteSession* session = &session_;
    // Clean-up and rendering are chained, so the new image is not started until the earlier folder
    // has been handled. Both lambdas capture strings by value and touch no widget or session
    // state.
    ui_thread::after(QtConcurrent::run([previous] {
      QrCodeImageRenderer::runFolders().clearBeforeRun(previous);
    }).then(QtFuture::Launch::Async, [text] { return QrCodeImageRenderer::renderPreviewNow(text); }))
        .then(session,
              [session, wifi, edits](const QrCodeImageResult& result) {
                auto& st = session->cardState<QrCodeCardState>();
                st.generating = false;
                // The busy flag is cleared before this test, so an overtaken run still frees the
                // button. It leaves no run record and shows no success message.
                if (st.edits != edits) {
                  // The inputs changed meanwhile: this image no longer matches them.
                  QrCodeImageRenderer::runFolders().deleteTemporaryOutput(result.outputDirectory);
                  emit session->viewChanged();
                  return;
                }
                st.result = result;
                emit session->viewChanged();
                it_tool_files::recordRun(*session, kToolId,
                                         wifi ? QStringLiteral("生成 Wi-Fi 二维码") : QStringLiteral("生成二维码"), true);
                it_tool_files::toastIfShown(*session, kToolId, QStringLiteral("二维码已生成。"));
              })
        .onFailed([session] {
          // The old result was dropped at the start, so a failure returns the card to its waiting
          // state, not to the earlier preview.
          session->cardState<QrCodeCardState>().generating = false;
          emit session->viewChanged();
          it_tool_files::toastIfShown(*session, kToolId, QStringLiteral("二维码生成失败，请缩短内容后重试。"));
        });
  }

  void exportPng() {
    const QrCodeCardState& s = state();
    // Generation needs no test of its own here, since no result exists while one runs.
    if (s.exporting || !s.result || s.result->outputPath.isEmpty()) return;
    // A copy by value, because an edit during the export resets the result in the state while the
    // worker still needs its path.
    const QrCodeImageResult result = *s.result;
    it_tool_files::exportOnWorker<QrCodeCardState>(
        session_, kToolId,
        [result](const QString& target) { return QrCodeImageRenderer::exportTo(result.outputPath, target); },
        [result](QrCodeCardState& st, const QString& copy) {
          QrCodeImageRenderer::runFolders().deleteTemporaryOutput(result.outputDirectory);
          // The preview still belongs to the inputs: an edit during the
          // export has already discarded it.
          if (st.result && st.result->outputPath == result.outputPath) {
            st.result->outputDirectory = QFileInfo(copy).absolutePath();
            st.result->outputPath = copy;
          }
          return QStringLiteral("二维码 PNG 已导出。");
        },
        QStringLiteral("二维码导出失败。"));
  }

  QComboBox* mode_;
  QLineEdit* content_;
  QLineEdit* wifiName_;
  QLineEdit* wifiPassword_;
  QComboBox* security_;
  QWidget* securityBox_;
  QPushButton* hidden_;
  QPushButton* generate_;
  QPushButton* export_;
  ItToolImageLabel* image_;
  QLabel* length_;
  QLabel* hint_;
  TextToolPanels* preview_;
  SectionCard* section_;
  QString shownImage_;
};

}  // namespace

// The card is handed over as a raw pointer and belongs to parent through Qt ownership; with a null
// parent the caller has to delete it.
ItToolCard* makeQrCodeToolCard(ItToolsRouteSession& session, QWidget* parent) { return new QrCodeCard(session, parent); }
