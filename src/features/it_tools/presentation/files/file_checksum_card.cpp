// The file checksum card: one file, its SHA-256, SHA-1 and MD5 computed on
// a worker, and a verdict against a pasted expected value that follows the
// typing.

#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/threads/ui_thread.h"
#include "features/it_tools/domain/images/image_bytes_text.h"
#include "features/it_tools/infrastructure/checksum/file_checksum.h"
#include "features/it_tools/presentation/files/file_tool_cards.h"
#include "features/it_tools/presentation/files/it_tool_file_support.h"
#include "features/it_tools/presentation/it_tool_frame.h"
#include "features/it_tools/presentation/it_tools_session.h"
#include "shell/api/flow_layout.h"
#include "shell/api/shell_context.h"
#include "shell/api/shell_elements.h"

namespace {

const QString kToolId = QStringLiteral("tool-file-checksum");

// Lives as long as the shell; never stored.
struct FileChecksumCardState {
  // True from calculate() until one of its two continuations runs; meanwhile a second calculation
  // and the file dialog are refused.
  bool busy = false;
  QString path;
  // Empty until a run succeeds, and emptied again by a newly selected file or a new run, so old
  // digests are not shown for another file.
  std::optional<FileChecksumResult> result;
  // Kept exactly as typed, so that restoring it does not change the field; showVerdict() trims its
  // own copy.
  QString expected;
};

// A bordered digest box; a click copies the digest.
class DigestBox : public QFrame {
 public:
  // onClick must hold a callable: it is invoked without a check, and an empty std::function would
  // throw.
  DigestBox(const QString& algorithm, const QString& digest, std::function<void()> onClick, QWidget* parent)
      : QFrame(parent), onClick_(std::move(onClick)) {
    setObjectName(QStringLiteral("itToolSection"));
    setProperty("algorithm", algorithm);
    setCursor(Qt::PointingHandCursor);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(4);
    auto* name = new QLabel(QStringLiteral("<b>%1</b>").arg(algorithm.toHtmlEscaped()), this);
    layout->addWidget(name);
    auto* value = new QLabel(digest, this);
    value->setObjectName(QStringLiteral("checksumDigest"));
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    value->setWordWrap(true);
    value->setStyleSheet(QStringLiteral("font-family: monospace;"));
    layout->addWidget(value);
    auto* hint = new QLabel(QStringLiteral("点击复制"), this);
    hint->setStyleSheet(QStringLiteral("color: #6F7882; font-size: small;"));
    layout->addWidget(hint);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    QFrame::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton) onClick_();
  }

 private:
  std::function<void()> onClick_;
};

// Holds widgets only; path, result and expected value live in the session's FileChecksumCardState.
// User actions change that state and emit viewChanged, and showSession() copies the state back
// into the widgets, so a newly built card can pick up where the last one stopped.
class FileChecksumCard : public ItToolFramedCard {
 public:
  FileChecksumCard(ItToolsRouteSession& session, QWidget* parent) : ItToolFramedCard(session, parent) {
    setObjectName(QStringLiteral("fileChecksumToolCard"));
    zone_ = new ItToolDropZone(QStringLiteral("🛡"), QStringLiteral("只读取，不修改文件"), this);
    body()->addWidget(zone_);
    connect(zone_, &ItToolDropZone::clicked, this, [this] { choose(); });
    // Only the first path of a drop is used; front() needs the list to be non-empty.
    connect(zone_, &ItToolDropZone::filesDropped, this, [this](const QStringList& paths) { select(paths.front()); });

    auto* row = new QWidget(this);
    auto* flow = new FlowLayout(row, 10);
    expected_ = new QLineEdit(row);
    expected_->setObjectName(QStringLiteral("checksumExpectedField"));
    expected_->setPlaceholderText(QStringLiteral("可选：粘贴期望校验值进行核对"));
    expected_->setFixedWidth(360);
    flow->addWidget(expected_);
    run_ = itToolButton(QStringLiteral("🛡 计算校验值"), ItToolButtonStyle::filled, row);
    run_->setObjectName(QStringLiteral("checksumRunButton"));
    flow->addWidget(run_);
    body()->addWidget(row);
    // textEdited reports typing but not setText(), so restoring the field in showSession() does
    // not write back into the state. The verdict is refreshed directly, without a redraw of the
    // whole card.
    connect(expected_, &QLineEdit::textEdited, this, [this](const QString& text) {
      state().expected = text;
      showVerdict();
    });
    connect(run_, &QPushButton::clicked, this, [this] { calculate(); });

    content_ = new QWidget(this);
    contentLayout_ = new QVBoxLayout(content_);
    contentLayout_->setContentsMargins(0, 0, 0, 0);
    section_ = new SectionCard(QStringLiteral("等待选择文件"), content_, true, this);
    body()->addWidget(section_, 1);
  }

 protected:
  void showSession(const WorkspaceState&, const ITToolItem&, const ItToolTabEntry&) override {
    FileChecksumCardState& s = state();
    zone_->setClickEnabled(!s.busy);
    zone_->setText(s.path.isEmpty() ? QStringLiteral("拖入任意文件，或点击选择文件")
                                    : QStringLiteral("<b>%1</b>").arg(it_tool_files::fileName(s.path).toHtmlEscaped()));
    // Setting the same text again would move the cursor to the end and drop the selection, so the
    // field is left alone when it already matches.
    if (expected_->text() != s.expected) expected_->setText(s.expected);
    it_tool_files::showBusy(run_, s.busy, QStringLiteral("🛡 计算校验值"), QStringLiteral("计算中..."),
                            !s.path.isEmpty());
    section_->titleLabel()->setText(s.result ? QStringLiteral("文件校验结果") : QStringLiteral("等待选择文件"));
    showResult();
  }

 private:
  FileChecksumCardState& state() { return session_.cardState<FileChecksumCardState>(); }

  void choose() {
    if (state().busy) return;
    const std::optional<QString> path = it_tool_files::pickFile(QStringLiteral("选择待校验文件"));
    if (path && it_tool_files::cardShown(session_, kToolId)) select(*path);
  }

  // Takes a path from a drop or the dialog. A rejected path returns before the state is touched,
  // so the earlier file and its result stay in place.
  void select(const QString& raw) {
    const QString path = raw.trimmed();
    if (!it_tool_files::isFile(path)) {
      toast(QStringLiteral("请选择或拖入可访问的普通文件。"));
      return;
    }
    FileChecksumCardState& s = state();
    s.path = path;
    s.result.reset();
    emit session_.viewChanged();
  }

  // Checks busy and path itself instead of relying on the button being disabled. busy is set and
  // the old result cleared before viewChanged is emitted, so whoever redraws on it sees the
  // running state.
  void calculate() {
    FileChecksumCardState& s = state();
    if (s.busy || s.path.isEmpty()) return;
    s.busy = true;
    s.result.reset();
    emit session_.viewChanged();
    // The session is the context: the result is dropped with the shell, and
    // lands even when this card is gone.
    ItToolsRouteSession* session = &session_;
    ui_thread::after(FileChecksum::calculate(s.path))
        .then(session,
              [session](const FileChecksumResult& result) {
                // The state is fetched again through the session, because neither the card nor the
                // reference taken in calculate() may be used here.
                auto& st = session->cardState<FileChecksumCardState>();
                st.busy = false;
                st.result = result;
                emit session->viewChanged();
                it_tool_files::recordRun(*session, kToolId,
                                         QStringLiteral("已计算 ") + formatImageBytes(result.size) +
                                             QStringLiteral(" 文件校验值"),
                                         true);
                it_tool_files::toastIfShown(*session, kToolId, QStringLiteral("文件校验值已计算。"));
              })
        .onFailed([session] {
          // The result was already cleared when the run began, so the card falls back to its hint;
          // the path and the expected value remain for another try.
          session->cardState<FileChecksumCardState>().busy = false;
          emit session->viewChanged();
          it_tool_files::toastIfShown(*session, kToolId, QStringLiteral("文件校验失败，请确认文件仍可访问。"));
        });
  }

  void showResult() {
    const FileChecksumCardState& s = state();
    // Rebuild only when the result changed; the verdict follows the typing.
    const QString signature = s.result ? s.result->path + QString::number(s.result->size) +
                                             (s.result->digests.empty() ? QString() : s.result->digests.front().second)
                                       : QString();
    // On the first call the signature and shownSignature_ can both be empty, so the item count is
    // what makes the hint get built at all.
    if (signature == shownSignature_ && content_->layout()->count() > 0) {
      showVerdict();
      return;
    }
    shownSignature_ = signature;
    // takeAt() hands over the layout item but not its widget, so both have to be disposed of
    // separately.
    while (QLayoutItem* item = contentLayout_->takeAt(0)) {
      if (QWidget* w = item->widget()) it_tool_files::discardWidget(w);
      delete item;
    }
    // The label sat inside the scroll area just discarded. Nulling the pointer makes showVerdict()
    // return early until a new label exists.
    verdict_ = nullptr;
    if (!s.result) {
      contentLayout_->addWidget(it_tool_files::hintLabel(
          QStringLiteral("支持 SHA-256、SHA-1、MD5；大文件会以流式方式读取。"), content_));
      return;
    }
    auto* scroll = new QScrollArea(content_);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* list = new QWidget(scroll);
    auto* v = new QVBoxLayout(list);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    auto* head = new QLabel(list);
    head->setObjectName(QStringLiteral("checksumHeader"));
    head->setText(QStringLiteral("<b>%1 / %2</b>")
                      .arg(it_tool_files::fileName(s.result->path).toHtmlEscaped(), formatImageBytes(s.result->size)));
    v->addWidget(head);
    verdict_ = new QLabel(list);
    verdict_->setObjectName(QStringLiteral("checksumVerdict"));
    verdict_->setWordWrap(true);
    v->addWidget(verdict_);
    for (const auto& [algorithm, digest] : s.result->digests) {
      // Named copies, because a lambda cannot portably capture structured bindings before C++20,
      // and because the click handler outlives both the loop and the stored result.
      const QString name = algorithm;
      const QString value = digest;
      v->addWidget(new DigestBox(name, value, [this, name, value] {
        session_.copyText(value);
        toast(name + QStringLiteral(" 已复制。"));
      }, list));
    }
    v->addStretch(1);
    scroll->setWidget(list);
    contentLayout_->addWidget(scroll);
    showVerdict();
  }

  // Runs on each edit of the expected value and after each showResult() that has digests to show;
  // without a label it does nothing.
  void showVerdict() {
    if (!verdict_) return;
    const FileChecksumCardState& s = state();
    const QString expected = s.expected.trimmed();
    // An expected value of blanks only counts as none: the label is hidden instead of reporting a
    // mismatch.
    if (expected.isEmpty() || !s.result) {
      verdict_->hide();
      return;
    }
    // The expected value is not tied to an algorithm chosen by the user; the name that comes back,
    // such as SHA-1, is put into the message, and no name means no match.
    const std::optional<QString> match = s.result->matchingAlgorithm(expected);
    verdict_->setText(match ? QStringLiteral("校验通过：与 ") + *match + QStringLiteral(" 一致。")
                            : QStringLiteral("期望校验值未匹配当前文件。"));
    verdict_->setStyleSheet(match ? QStringLiteral("background: #E7F6EC; color: #1B7F3B; border: 1px solid #B7E1C3;"
                                                   " border-radius: 4px; padding: 8px;")
                                  : QStringLiteral("background: #FDECEC; color: #B42318; border: 1px solid #F5C2C0;"
                                                   " border-radius: 4px; padding: 8px;"));
    verdict_->show();
  }

  ItToolDropZone* zone_;
  QLineEdit* expected_;
  QPushButton* run_;
  SectionCard* section_;
  QWidget* content_;
  QVBoxLayout* contentLayout_;
  // Null whenever the hint is shown in place of digests.
  QLabel* verdict_ = nullptr;
  // Signature of the result the widgets were last built for; compared in showResult() to avoid a
  // rebuild that would also reset the scroll position.
  QString shownSignature_;
};

}  // namespace

ItToolCard* makeFileChecksumToolCard(ItToolsRouteSession& session, QWidget* parent) {
  return new FileChecksumCard(session, parent);
}
