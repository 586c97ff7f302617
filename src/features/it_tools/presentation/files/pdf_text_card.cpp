// The PDF text card: page count, size, encryption, page sizes and the text
// layer of one PDF read on a worker; copy and export of all text.

#include <QComboBox>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include "core/threads/ui_thread.h"
#include "features/it_tools/domain/images/image_bytes_text.h"
#include "features/it_tools/infrastructure/pdf/pdf_text_extractor.h"
#include "features/it_tools/presentation/files/file_tool_cards.h"
#include "features/it_tools/presentation/files/it_tool_file_support.h"
#include "features/it_tools/presentation/it_tool_frame.h"
#include "features/it_tools/presentation/it_tools_session.h"
#include "shell/api/flow_layout.h"
#include "shell/api/shell_context.h"
#include "shell/api/shell_elements.h"

namespace {

const QString kToolId = QStringLiteral("tool-pdf-text");

// Lives in the session and not in the widget, so a reading can land its result without touching
// the card that started it. The card redraws itself from these fields.
struct PdfTextCardState {
  QString path;
  // Set by inspect() and cleared when the reading succeeds, fails or is cancelled. While it is
  // set, a second reading and the file picker are refused.
  bool reading = false;
  bool exporting = false;
  // Zero-based position in result->pages, not the page number shown to the user.
  int pageIndex = 0;
  // Pages read of the running reading, and its stop request.
  int done = 0;
  // Zero means the page count is not known yet, and the button then shows a plain busy text
  // instead of "page x of y".
  int total = 0;
  // Replaced for each reading. The cancel button acts on this object while the callbacks test
  // their own copy, so the scheme depends on copies sharing one stop flag.
  WorkerCancel cancel;
  // Empty before a reading, while one runs and after a cancelled one. A failed reading is stored
  // too, with success false and its message.
  std::optional<PdfTextInspectionResult> result;
};

class PdfTextCard : public ItToolFramedCard {
 public:
  // Builds the permanent widgets once. Their texts, visibility and enabled state come from
  // showSession(), and only the inside of content_ is rebuilt later.
  PdfTextCard(ItToolsRouteSession& session, QWidget* parent) : ItToolFramedCard(session, parent) {
    setObjectName(QStringLiteral("pdfTextToolCard"));
    zone_ = new ItToolDropZone(QStringLiteral("📄"), QStringLiteral("只读取，不修改 PDF"), this);
    body()->addWidget(zone_);
    connect(zone_, &ItToolDropZone::clicked, this, [this] { choose(); });
    // Only the first dropped file counts, whatever its type.
    connect(zone_, &ItToolDropZone::filesDropped, this, [this](const QStringList& paths) { select(paths.front()); });

    auto* row = new QWidget(this);
    auto* flow = new FlowLayout(row, 10);
    read_ = itToolButton(QStringLiteral("读取信息与文字"), ItToolButtonStyle::filled, row);
    read_->setObjectName(QStringLiteral("pdfTextReadButton"));
    copy_ = itToolButton(QStringLiteral("复制全部文字"), ItToolButtonStyle::outlined, row);
    export_ = itToolButton(QStringLiteral("💾 导出 TXT"), ItToolButtonStyle::filled, row);
    export_->setObjectName(QStringLiteral("pdfTextExportButton"));
    cancel_ = itToolButton(QStringLiteral("取消"), ItToolButtonStyle::outlined, row);
    cancel_->setObjectName(QStringLiteral("pdfTextCancelButton"));
    for (QPushButton* b : {read_, cancel_, copy_, export_}) flow->addWidget(b);
    body()->addWidget(row);
    connect(read_, &QPushButton::clicked, this, [this] { inspect(); });
    connect(cancel_, &QPushButton::clicked, this, [this] {
      // This is only a request: reading stays true until the worker answers. The button is
      // disabled at once, and showSession() keeps it so by testing cancelled().
      state().cancel.cancel();
      cancel_->setEnabled(false);
    });
    connect(copy_, &QPushButton::clicked, this, [this] {
      if (!state().result) return;
      session_.copyText(state().result->textForExport());
      toast(QStringLiteral("PDF 全部文字已复制。"));
    });
    connect(export_, &QPushButton::clicked, this, [this] { exportText(); });

    content_ = new QWidget(this);
    contentLayout_ = new QVBoxLayout(content_);
    contentLayout_->setContentsMargins(0, 0, 0, 0);
    section_ = new SectionCard(QStringLiteral("等待选择 PDF"), content_, true, this);
    body()->addWidget(section_, 1);
  }

 protected:
  void showSession(const WorkspaceState&, const ITToolItem&, const ItToolTabEntry&) override {
    PdfTextCardState& s = state();
    zone_->setClickEnabled(!s.reading);
    // The label shows rich text, so the file name is escaped; a name containing & or < would
    // otherwise be read as markup.
    zone_->setText(s.path.isEmpty() ? QStringLiteral("拖入 PDF，或点击选择文件")
                                    : QStringLiteral("<b>%1</b>").arg(it_tool_files::fileName(s.path).toHtmlEscaped()));
    it_tool_files::showBusy(read_, s.reading, QStringLiteral("读取信息与文字"),
                            s.total == 0 ? QStringLiteral("读取中...")
                                         : QStringLiteral("正在读取第 %1 / %2 页").arg(s.done).arg(s.total),
                            !s.path.isEmpty());
    cancel_->setVisible(s.reading);
    cancel_->setEnabled(s.reading && !s.cancel.cancelled());
    // A PDF can be read successfully and still have no text layer. Copy and export are hidden in
    // that case, while the page information stays visible.
    const bool hasText = s.result && s.result->success && s.result->hasExtractableText();
    copy_->setVisible(hasText);
    export_->setVisible(hasText);
    it_tool_files::showBusy(export_, s.exporting, QStringLiteral("💾 导出 TXT"), QStringLiteral("导出中..."), true);
    section_->titleLabel()->setText(!s.result           ? QStringLiteral("等待选择 PDF")
                                    : s.result->success ? QStringLiteral("PDF 信息与文字层")
                                                        : QStringLiteral("读取失败"));
    showResult();
  }

 private:
  PdfTextCardState& state() { return session_.cardState<PdfTextCardState>(); }

  void choose() {
    if (state().reading) return;
    const std::optional<QString> path = it_tool_files::pickFile(QStringLiteral("选择 PDF 文件"));
    // The card may no longer be the shown one when the picker returns, so this is tested before
    // the choice is applied.
    if (path && it_tool_files::cardShown(session_, kToolId)) select(*path);
  }

  void select(const QString& raw) {
    const QString path = raw.trimmed();
    // Tested on the trimmed path and without regard to case, so " /docs/Report.PDF " is accepted.
    // A rejected path returns before the state is touched, leaving the earlier selection and
    // result in place.
    if (!path.toLower().endsWith(QLatin1String(".pdf")) || !it_tool_files::isFile(path)) {
      toast(QStringLiteral("请选择或拖入可访问的 PDF 文件。"));
      return;
    }
    PdfTextCardState& s = state();
    s.path = path;
    s.pageIndex = 0;
    // The old result belongs to another file; keeping it would show and export text that does not
    // match the new name.
    s.result.reset();
    emit session_.viewChanged();
  }

  // Marks the state busy, starts the worker and returns at once. The outcome arrives through one
  // of two routes: the success branch of the continuation, or landFailure for reported failures,
  // cancellation and exceptions.
  void inspect() {
    PdfTextCardState& s = state();
    if (s.reading || s.path.isEmpty()) return;
    s.reading = true;
    s.result.reset();
    s.pageIndex = 0;
    s.done = s.total = 0;
    // A fresh object is needed, since one cancelled in an earlier reading would stop this one as
    // well.
    s.cancel = WorkerCancel();
    emit session_.viewChanged();
    // The callbacks capture the session and not this, because the card widget may be gone before
    // the reading ends.
    ItToolsRouteSession* session = &session_;
    const WorkerCancel cancel = s.cancel;
    const auto landFailure = [session, cancel](const QString& message) {
      // The state is looked up again at landing time instead of keeping a reference from the start
      // of the reading.
      auto& st = session->cardState<PdfTextCardState>();
      // Cleared before viewChanged on each path, so that the refresh already finds the card idle.
      st.reading = false;
      if (cancel.cancelled()) {
        // Stopped by the user: nothing to show and no run to record.
        emit session->viewChanged();
        it_tool_files::toastIfShown(*session, kToolId, PdfTextExtractor::cancelledMessage());
        return;
      }
      // Only the message is filled in, so this relies on a default-constructed result having
      // success false.
      PdfTextInspectionResult failed;
      failed.message = message;
      st.result = failed;
      emit session->viewChanged();
      it_tool_files::recordRun(*session, kToolId, message, false);
      it_tool_files::toastIfShown(*session, kToolId, message);
    };
    const auto progress = [session](int done, int total) {
      auto& st = session->cardState<PdfTextCardState>();
      // Drops a progress report that arrives after the reading has landed, which would otherwise
      // overwrite the counters and refresh the view for nothing.
      if (!st.reading) return;
      st.done = done;
      st.total = total;
      emit session->viewChanged();
    };
    ui_thread::after(PdfTextExtractor::inspect(s.path, session, progress, cancel))
        .then(session,
              [session, landFailure, cancel](const PdfTextInspectionResult& result) {
                // Cancelling wins even over a finished reading: if the user pressed cancel just
                // before a good result arrived, that result is discarded and landFailure shows the
                // cancelled message.
                if (!result.success || cancel.cancelled()) {
                  landFailure(result.message);
                  return;
                }
                auto& st = session->cardState<PdfTextCardState>();
                st.reading = false;
                st.result = result;
                emit session->viewChanged();
                it_tool_files::recordRun(*session, kToolId,
                                         QStringLiteral("读取 %1 页 / %2 个文字")
                                             .arg(result.pages.size())
                                             .arg(result.characterCount()),
                                         true);
                it_tool_files::toastIfShown(*session, kToolId, result.message);
              })
        .onFailed([landFailure] {
          // The engine answers its failures as results; anything else still
          // releases the flag.
          landFailure(QStringLiteral("PDF 读取失败，请重试或确认文件可正常打开。"));
        });
  }

  void exportText() {
    PdfTextCardState& s = state();
    // Repeats the conditions behind the button's visibility and also blocks a second export while
    // one runs.
    if (s.exporting || !s.result || !s.result->hasExtractableText()) return;
    const std::optional<QString> folder = it_tool_files::pickExportDirectory();
    if (!folder || !session_.shell().isMounted()) return;
    s.exporting = true;
    emit session_.viewChanged();
    ItToolsRouteSession* session = &session_;
    // Used for success and failure alike, so the exporting flag is released on both routes.
    const auto release = [session](const QString& message) {
      session->cardState<PdfTextCardState>().exporting = false;
      emit session->viewChanged();
      it_tool_files::toastIfShown(*session, kToolId, message);
    };
    // The worker gets its own copies of the result and the folder. Selecting another PDF during
    // the export resets the state's result without affecting the text being written.
    ui_thread::after(QtConcurrent::run(
                         [result = *s.result, target = *folder] { return PdfTextExtractor::exportText(result, target); }))
        .then(session, [release](const PdfTextExportResult& result) { release(result.message); })
        .onFailed([release] { release(QStringLiteral("无法写入所选导出文件夹。")); });
  }

  void clearContent() {
    while (QLayoutItem* item = contentLayout_->takeAt(0)) {
      // takeAt() hands over the layout item but not its widget, so the two are disposed of
      // separately. The page combo's own signal can lead to this rebuild, and a direct delete
      // could destroy the sender while it is still emitting.
      if (QWidget* w = item->widget()) it_tool_files::discardWidget(w);
      delete item;
    }
  }

  void showResult() {
    const PdfTextCardState& s = state();
    // Identifies what content_ displays: file, message, selected page and page count. A change
    // that should trigger a rebuild has to be part of it.
    const QString signature = !s.result ? QString()
                                        : s.result->path + s.result->message + QString::number(s.pageIndex) +
                                              QString::number(s.result->pages.size());
    // Skipping an unchanged rebuild keeps the scroll position and text selection across refreshes.
    // built_ is needed for the first call, where the empty signature equals the initial
    // shownSignature_ and the hint would not be created.
    if (built_ && signature == shownSignature_) return;
    built_ = true;
    shownSignature_ = signature;
    clearContent();
    // Also reached while a reading runs, since inspect() clears the result first.
    if (!s.result) {
      contentLayout_->addWidget(it_tool_files::hintLabel(
          QStringLiteral("可读取页数、页面尺寸和 PDF 中实际存在的文字层；不会进行 OCR。"), content_));
      return;
    }
    const PdfTextInspectionResult& r = *s.result;
    if (!r.success) {
      auto* message = new QLabel(r.message, content_);
      message->setObjectName(QStringLiteral("pdfTextFailure"));
      message->setAlignment(Qt::AlignCenter);
      message->setWordWrap(true);
      message->setStyleSheet(QStringLiteral("color: #B54708;"));
      contentLayout_->addWidget(message);
      return;
    }
    auto* scroll = new QScrollArea(content_);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* column = new QWidget(scroll);
    auto* v = new QVBoxLayout(column);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    auto* chips = new QWidget(column);
    chips->setObjectName(QStringLiteral("pdfTextChips"));
    auto* chipFlow = new FlowLayout(chips, 6);
    const qint64 count = r.characterCount();
    for (const QString& chip :
         {QStringLiteral("页数 %1").arg(r.pages.size()), formatImageBytes(r.fileBytes),
          r.encrypted ? QStringLiteral("已加密") : QStringLiteral("未加密"),
          count > 0 ? QStringLiteral("%1 个文字").arg(count) : QStringLiteral("没有文字层")}) {
      chipFlow->addWidget(new MiniTag(chip, false, chips));
    }
    v->addWidget(chips);
    auto* message = new QLabel(r.message, column);
    message->setWordWrap(true);
    v->addWidget(message);
    if (!r.pages.empty()) {
      // Keeps the index inside the list: with 3 pages, a stored 5 shows the last one, index 2. The
      // enclosing test for an empty list keeps the upper bound from becoming -1.
      const int index = std::clamp(s.pageIndex, 0, static_cast<int>(r.pages.size()) - 1);
      const PdfTextPage& page = r.pages[static_cast<std::size_t>(index)];
      auto* pickRow = new QWidget(column);
      auto* h = new QHBoxLayout(pickRow);
      h->setContentsMargins(0, 0, 0, 0);
      h->addWidget(new QLabel(QStringLiteral("预览页面"), pickRow));
      auto* pages = new QComboBox(pickRow);
      pages->setObjectName(QStringLiteral("pdfTextPageField"));
      for (const PdfTextPage& p : r.pages) pages->addItem(QStringLiteral("第 %1 页").arg(p.pageNumber));
      pages->setCurrentIndex(index);
      // activated is emitted for a user's choice and not for setCurrentIndex(), so filling the
      // combo does not cause another refresh. The choice changes the signature, and the whole
      // content is rebuilt for the new page.
      connect(pages, &QComboBox::activated, this, [this](int i) {
        state().pageIndex = i;
        emit session_.viewChanged();
      });
      h->addWidget(pages);
      h->addStretch(1);
      v->addWidget(pickRow);
      auto* size = new QLabel(QStringLiteral("<b>%1</b>").arg(pdf_tool_text::pageSizeLine(page).toHtmlEscaped()),
                              column);
      size->setObjectName(QStringLiteral("pdfTextPageSize"));
      v->addWidget(size);
      // Trimming affects this preview and its test for an empty page; the copy and export use the
      // result's own text.
      const QString text = page.text.trimmed();
      auto* box = new QLabel(text.isEmpty() ? QStringLiteral("此页没有可提取的文字层。") : text, column);
      box->setObjectName(QStringLiteral("pdfTextPageText"));
      box->setWordWrap(true);
      // QLabel otherwise guesses the format, and page text that looks like HTML would be rendered
      // instead of shown literally.
      box->setTextFormat(Qt::PlainText);
      box->setTextInteractionFlags(Qt::TextSelectableByMouse);
      box->setAlignment(Qt::AlignTop | Qt::AlignLeft);
      box->setStyleSheet(QStringLiteral("border: 1px solid #DDE3EA; border-radius: 4px; padding: 8px;"
                                        " background: #F7F9FC;"));
      v->addWidget(box);
    }
    v->addStretch(1);
    scroll->setWidget(column);
    contentLayout_->addWidget(scroll);
  }

  ItToolDropZone* zone_;
  QPushButton* read_;
  QPushButton* copy_;
  QPushButton* export_;
  QPushButton* cancel_;
  SectionCard* section_;
  QWidget* content_;
  QVBoxLayout* contentLayout_;
  // Belongs to the widget and not to the session state, because a newly created card has to build
  // its content even if the result is old.
  QString shownSignature_;
  bool built_ = false;
};

}  // namespace

// The parent owns the returned card, as usual for Qt widgets.
ItToolCard* makePdfTextToolCard(ItToolsRouteSession& session, QWidget* parent) {
  return new PdfTextCard(session, parent);
}
