/*
 * Builds new note blocks from a menu value, either at once or from fields typed into a dialog. The
 * value picks the route: five values map to a dialog kind, and the other eight get an empty
 * starting block from simpleBlock. A dialog keys its inputs by their visible labels, and
 * blockFromInput looks up the same label strings in the map that values() collects, so these
 * strings are the contract between the two. block() joins both halves once the dialog has been
 * accepted.
 */
#include "features/notes/presentation/note_block_dialogs.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "shell/api/dialog_submit_on_enter.h"
#include "features/notes/domain/note_file_codec.h"

namespace {

// An empty text is not an empty array but one insert of a newline, because a delta's last line
// also ends in one.
Json emptyLine() { return Json::array({Json{{"insert", "\n"}}}); }

// Blanks around the number are dropped. Empty, non-numeric or out-of-range text gives none instead
// of 0, so " 1500 " gives 1500 and "12px" gives none.
std::optional<std::int64_t> integerOf(const QString& text) {
  bool ok = false;
  const qlonglong value = text.trimmed().toLongLong(&ok);
  return ok ? std::optional<std::int64_t>(value) : std::nullopt;
}

// Both the caption of the path field and its key in the values map, shared by the video, audio,
// file and image kinds.
const QString kPath = QStringLiteral("本地路径");

}  // namespace

namespace NoteBlockMenu {

// The list is built on the first call and lives until the program ends, so the reference stays
// valid. A value added here also needs a branch in simpleBlock or kindForValue; without one it
// opens no dialog and yields a null block.
const std::vector<std::pair<QString, QString>>& entries() {
  static const std::vector<std::pair<QString, QString>> list{
      {"paragraph", QStringLiteral("文本块")},   {"heading", QStringLiteral("标题块")},
      {"bullet_list", QStringLiteral("无序列表")}, {"numbered_list", QStringLiteral("有序列表")},
      {"check_list", QStringLiteral("清单")},      {"callout", QStringLiteral("提示块")},
      {"quote", QStringLiteral("引用")},           {"image", QStringLiteral("图片")},
      {"file", QStringLiteral("文件")},            {"audio", QStringLiteral("音频")},
      {"video", QStringLiteral("视频")},           {"link_card", QStringLiteral("链接卡片")},
      {"divider", QStringLiteral("分隔线")},
  };
  return list;
}

// Asks the dialog's own mapping, so the menu keeps no second list of dialog values that could
// drift from it.
bool needsDialog(const QString& value) { return NoteBlockDialog::kindForValue(value).has_value(); }

NoteBlockPtr simpleBlock(const QString& value) {
  const QString id = NoteFileCodec::nextNoteBlockId();
  if (value == QLatin1String("paragraph")) return std::make_shared<ParagraphBlock>(id, emptyLine());
  // A heading takes a plain string where the other text blocks take a delta, so its empty text is
  // an empty QString and not emptyLine().
  if (value == QLatin1String("heading")) return std::make_shared<HeadingBlock>(id, 1, QString());
  if (value == QLatin1String("bullet_list")) {
    // Lists start with one item holding an empty line, not with zero items.
    return std::make_shared<BulletListBlock>(id, std::vector<NoteListItem>{NoteListItem{emptyLine()}});
  }
  if (value == QLatin1String("numbered_list")) {
    return std::make_shared<NumberedListBlock>(id, std::vector<NoteListItem>{NoteListItem{emptyLine()}});
  }
  if (value == QLatin1String("check_list")) {
    return std::make_shared<CheckListBlock>(id, std::vector<NoteChecklistItem>{NoteChecklistItem{false, emptyLine()}});
  }
  if (value == QLatin1String("callout")) {
    return std::make_shared<CalloutBlock>(id, QStringLiteral("lightbulb"), QStringLiteral("info"), emptyLine());
  }
  if (value == QLatin1String("quote")) return std::make_shared<QuoteBlock>(id, emptyLine());
  if (value == QLatin1String("divider")) return std::make_shared<DividerBlock>(id);
  return nullptr;
}

}  // namespace NoteBlockMenu

// The match is exact and case-sensitive. None covers both the values simpleBlock handles and
// unknown ones, so it does not prove that a value is valid.
std::optional<NoteBlockDialog::Kind> NoteBlockDialog::kindForValue(const QString& value) {
  if (value == QLatin1String("link_card")) return Kind::linkCard;
  if (value == QLatin1String("video")) return Kind::video;
  if (value == QLatin1String("audio")) return Kind::audio;
  if (value == QLatin1String("file")) return Kind::file;
  if (value == QLatin1String("image")) return Kind::image;
  return std::nullopt;
}

// Works from the map alone, without a dialog. A label missing from the map reads as an empty
// string, so an absent optional field counts as blank. The required field is checked after
// trimming and before an id is requested: a path of three spaces returns null.
NoteBlockPtr NoteBlockDialog::blockFromInput(Kind kind, const QMap<QString, QString>& values) {
  const auto value = [&](const QString& label) { return values.value(label).trimmed(); };
  const QString required = kind == Kind::linkCard ? value(QStringLiteral("链接地址")) : value(kPath);
  if (required.isEmpty()) return nullptr;
  const QString id = NoteFileCodec::nextNoteBlockId();
  const QString path = values.value(kPath);
  switch (kind) {
    case Kind::linkCard: {
      const QString icon = value(QStringLiteral("图标标识"));
      // The dialog prefills "globe", so this fallback matters when the user clears the field or
      // the map has no such label.
      return std::make_shared<LinkCardBlock>(id, required, value(QStringLiteral("标题")), value(QStringLiteral("描述")),
                                             icon.isEmpty() ? QStringLiteral("globe") : icon, std::nullopt);
    }
    case Kind::video: {
      const QString poster = value(QStringLiteral("封面路径"));
      return std::make_shared<VideoBlock>(id, attachmentFromInput(QStringLiteral("video/*"), QStringLiteral("video"), path),
                                          poster.isEmpty() ? std::nullopt : std::optional<QString>(poster),
                                          integerOf(values.value(QStringLiteral("时长（毫秒）"))));
    }
    case Kind::audio:
      return std::make_shared<AudioBlock>(id, attachmentFromInput(QStringLiteral("audio/*"), QStringLiteral("audio"), path),
                                          value(QStringLiteral("标题")),
                                          integerOf(values.value(QStringLiteral("时长（毫秒）"))));
    case Kind::file: {
      const QString mime = value(QStringLiteral("MIME 类型"));
      return std::make_shared<FileBlock>(
          id, attachmentFromInput(mime.isEmpty() ? QStringLiteral("application/octet-stream") : mime,
                                  QStringLiteral("file"), path));
    }
    case Kind::image:
      return std::make_shared<ImageBlock>(id, attachmentFromInput(QStringLiteral("image/*"), QStringLiteral("image"), path),
                                          value(QStringLiteral("说明文字")), integerOf(values.value(QStringLiteral("宽度"))),
                                          integerOf(values.value(QStringLiteral("高度"))));
  }
  // Each Kind returns inside the switch, so only a value outside the enum gets here.
  return nullptr;
}

// Fills one column widget with the fields of the kind, then places it above the buttons. Every
// label is appended to labels_ in display order and its input is filed under it in lines_, except
// the description. A label spelled differently here than in blockFromInput would make that field
// read as blank.
NoteBlockDialog::NoteBlockDialog(Kind kind, QWidget* parent) : QDialog(parent), kind_(kind) {
  setModal(true);
  auto* outer = new QVBoxLayout(this);
  auto* fields = new QWidget(this);
  auto* form = new QVBoxLayout(fields);
  form->setContentsMargins(0, 0, 0, 0);
  setLayout(outer);

  // Fields go into `form` through addLine; the description is multi-line.
  const auto addTo = [&](const QString& label, const QString& start, bool numeric) {
    auto* caption = new QLabel(label, fields);
    form->addWidget(caption);
    auto* line = new QLineEdit(start, fields);
    line->setObjectName(label);
    // This only advises input methods and validates nothing, so integerOf must still cope with
    // other text.
    if (numeric) line->setInputMethodHints(Qt::ImhDigitsOnly);
    form->addWidget(line);
    labels_ << label;
    lines_.insert(label, line);
  };

  switch (kind) {
    case Kind::linkCard: {
      setWindowTitle(QStringLiteral("新建链接卡片"));
      setFixedWidth(480);
      addTo(QStringLiteral("链接地址"), QString(), false);
      addTo(QStringLiteral("标题"), QString(), false);
      // The description is a QPlainTextEdit and cannot go into lines_, so it is built by hand. Its
      // label still joins labels_, otherwise values() would leave it out.
      form->addWidget(new QLabel(QStringLiteral("描述"), fields));
      description_ = new QPlainTextEdit(fields);
      description_->setObjectName(QStringLiteral("描述"));
      // The box grows between three and five text lines plus 12 pixels: a line spacing of 16 gives
      // 60 to 92.
      const int lineHeight = description_->fontMetrics().lineSpacing();
      description_->setMinimumHeight(lineHeight * 3 + 12);
      description_->setMaximumHeight(lineHeight * 5 + 12);
      form->addWidget(description_);
      labels_ << QStringLiteral("描述");
      addTo(QStringLiteral("图标标识"), QStringLiteral("globe"), false);
      break;
    }
    case Kind::video:
      setWindowTitle(QStringLiteral("新建视频块"));
      setFixedWidth(460);
      addTo(kPath, QString(), false);
      addTo(QStringLiteral("封面路径"), QString(), false);
      addTo(QStringLiteral("时长（毫秒）"), QString(), true);
      break;
    case Kind::audio:
      setWindowTitle(QStringLiteral("新建音频块"));
      setFixedWidth(460);
      addTo(kPath, QString(), false);
      addTo(QStringLiteral("标题"), QString(), false);
      addTo(QStringLiteral("时长（毫秒）"), QString(), true);
      break;
    case Kind::file:
      setWindowTitle(QStringLiteral("新建文件块"));
      setFixedWidth(460);
      addTo(kPath, QString(), false);
      addTo(QStringLiteral("MIME 类型"), QStringLiteral("application/octet-stream"), false);
      break;
    case Kind::image: {
      setWindowTitle(QStringLiteral("新建图片块"));
      setFixedWidth(460);
      addTo(kPath, QString(), false);
      addTo(QStringLiteral("说明文字"), QString(), false);
      // Width and height side by side.
      auto* row = new QWidget(fields);
      auto* rowLayout = new QHBoxLayout(row);
      rowLayout->setContentsMargins(0, 0, 0, 0);
      // addTo stacks fields in the form, so these two are built by hand to share a row. Both must
      // still be entered in labels_ and lines_ to be readable later.
      for (const QString& label : {QStringLiteral("宽度"), QStringLiteral("高度")}) {
        auto* column = new QWidget(row);
        auto* columnLayout = new QVBoxLayout(column);
        columnLayout->setContentsMargins(0, 0, 0, 0);
        columnLayout->addWidget(new QLabel(label, column));
        auto* line = new QLineEdit(column);
        line->setObjectName(label);
        line->setInputMethodHints(Qt::ImhDigitsOnly);
        columnLayout->addWidget(line);
        rowLayout->addWidget(column);
        labels_ << label;
        lines_.insert(label, line);
      }
      form->addWidget(row);
      break;
    }
  }

  if (kind == Kind::image) {
    auto* scroll = new QScrollArea(this);
    // Lets the fields follow the width of the scroll area. setWidget then hands ownership of the
    // fields to it.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(fields);
    outer->addWidget(scroll, 1);
  } else {
    outer->addWidget(fields, 1);
  }

  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  auto* cancel = new QPushButton(QStringLiteral("取消"), this);
  cancel->setObjectName(QStringLiteral("cancel"));
  auto* save = new QPushButton(QStringLiteral("保存"), this);
  save->setObjectName(QStringLiteral("save"));
  buttons->addWidget(cancel);
  buttons->addWidget(save);
  outer->addLayout(buttons);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // Saving checks no field: with the required one blank the dialog still closes as accepted, and
  // block() then returns null.
  connect(save, &QPushButton::clicked, this, &QDialog::accept);
  // The first label is the required field of every kind, the link address or the path. It must
  // stay a single-line input, since a label without an entry in lines_ would give null here.
  new DialogSubmitOnEnter(this, [this] { accept(); }, lines_.value(labels_.value(0)));
}


QStringList NoteBlockDialog::fieldLabels() const { return labels_; }

// The description is tested first because lines_ does not hold it. A label this kind does not have
// is ignored.
void NoteBlockDialog::setFieldText(const QString& label, const QString& text) {
  if (description_ && label == QStringLiteral("描述")) {
    description_->setPlainText(text);
    return;
  }
  if (auto* line = lines_.value(label)) line->setText(text);
}

QString NoteBlockDialog::fieldText(const QString& label) const {
  if (description_ && label == QStringLiteral("描述")) return description_->toPlainText();
  if (auto* line = lines_.value(label)) return line->text();
  return QString();
}

QMap<QString, QString> NoteBlockDialog::values() const {
  QMap<QString, QString> out;
  for (const auto& label : labels_) out.insert(label, fieldText(label));
  return out;
}

// Each call builds a new block with a newly requested id, so call it once after the dialog closes
// and keep the result.
NoteBlockPtr NoteBlockDialog::block() const {
  if (result() != QDialog::Accepted) return nullptr;
  return blockFromInput(kind_, values());
}
