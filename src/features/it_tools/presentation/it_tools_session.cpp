/*
 * Keeps the tabs of the IT tools in one workbench object and links them to a fixed set of shared
 * text fields. A field change runs a listener that writes the text into the current tab's record
 * and restarts a delayed file write, while loading a tab pushes its record back into the fields.
 * Each redraw calls `sync`, which starts the file restore when the storage root is new, settles
 * which tab is current and loads it. The restore and the writes finish later through futures, so
 * flags and root sets keep them in order: a root is not written until its restore has ended, and
 * one background write runs at a time.
 */
#include "features/it_tools/presentation/it_tools_session.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QWidget>

#include "core/diagnostics/diagnostic_log.h"
#include "core/threads/ui_thread.h"
#include "features/it_tools/application/workspace_controller_it_tools.h"
#include "shell/api/shell_context.h"

namespace {

using Actions = WorkspaceControllerItToolsActions;

// Every text field of the session tools, in creation order.
const QStringList& fieldNames() {
  // These names are the keys of `fields_`. A lookup of a name that is not listed gives a null
  // pointer, which `bindCopy` and `loadTab` don't check for, so a new field has to be added here
  // before it is bound or loaded.
  static const QStringList names{
      "jsonInputField",      "jsonOutputField",       "urlInputField",     "urlOutputField",
      "regexPatternField",   "regexInputField",       "regexOutputField",  "timeInputField",
      "timeOutputField",     "timeYearField",         "timeMonthField",    "timeDayField",
      "timeHourField",       "timeMinuteField",       "timeSecondField",   "cronInputField",
      "cronOutputField",     "localPortQueryField",   "localPortOutputField", "httpUrlField",
      "httpHeadersField",    "httpBodyField",         "httpResponseField", "dnsHostField",
      "dnsOutputField",      "portHostField",         "portNumberField",   "portOutputField",
      "hashInputField",      "hashCompareField",      "hashOutputField",   "base64InputField",
      "base64OutputField",   "jwtInputField",         "jwtHeaderField",    "jwtPayloadField",
      "jwtSecretField",      "jwtOutputField",        "passwordGeneratorLengthField",
      "passwordGeneratorCountField", "passwordGeneratorOutputField", "uuidCountField", "uuidOutputField",
      "randomMinField",      "randomMaxField",        "randomCountField",  "randomDecimalsField",
      "randomOutputField",   "diceSidesField",        "diceCountField",    "diceModifierField",
      "diceOutputField"};
  return names;
}

// The six date and time parts that are edited together; they share one listener, since a change to
// one part needs the other five to be read as well.
const QStringList& timeEditorFields() {
  static const QStringList names{"timeYearField", "timeMonthField",  "timeDayField",
                                 "timeHourField", "timeMinuteField", "timeSecondField"};
  return names;
}

}  // namespace

// Looks only among the direct children of the shell's widget, so a session deeper in the widget
// tree is not picked up. The constructor makes the new session a child of that same widget, which
// is how the next call finds it and why it is deleted with the widget.
ItToolsRouteSession* ItToolsRouteSession::of(ShellContext& shell) {
  if (auto* session = shell.widget()->findChild<ItToolsRouteSession*>(QString(), Qt::FindDirectChildrenOnly)) {
    return session;
  }
  return new ItToolsRouteSession(shell);
}

ItToolsRouteSession::ItToolsRouteSession(ShellContext& shell)
    : QObject(shell.widget()), shell_(shell), files_(std::make_shared<ItToolRuntimeFiles>()) {
  setObjectName(QStringLiteral("itToolsRouteSession"));
  copyText = [](const QString& text) {
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
  };
  copyImage = [](const QImage& image) {
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setImage(image);
  };
  // The fields must exist first, because the listeners look them up by name in `fields_` when they
  // connect.
  createFields();
  registerListeners();
}

void ItToolsRouteSession::createFields() {
  for (const QString& name : fieldNames()) fields_.insert(name, new ItToolTextField(name, this));
}

ItToolTextField* ItToolsRouteSession::field(const QString& name) const { return fields_.value(name); }

// A tool without a copied label, such as after `resetCopies`, shows the idle label.
QString ItToolsRouteSession::shownResultLabel(const QString& toolId) const {
  return labelCopies_.value(toolId, it_tool_session::idleLabel());
}

void ItToolsRouteSession::clearCurrentError(const QString& toolId) {
  // `value` reads without inserting an entry for an unknown tool, and `viewChanged` goes out only
  // if an error was really shown. Typing in a field that has no error therefore causes no extra
  // redraw.
  if (errorCopies_.value(toolId)) {
    errorCopies_[toolId].reset();
    emit viewChanged();
  }
}

// Connects one field to one member of the record type R. `currentRecord` is null when the current
// tab belongs to another tool, so text that changes then is dropped rather than stored in the
// wrong record. With `clearsError`, an edit removes the error both from the record and from the
// card's copy. R needs an `error` member and a `kToolId` even where `clearsError` is false, as the
// code is compiled for both cases.
template <class R>
void ItToolsRouteSession::bindCopy(const QString& name, QString R::* member, bool clearsError) {
  ItToolTextField* f = fields_.value(name);
  connect(f, &ItToolTextField::changed, this, [this, f, member, clearsError] {
    R* record = currentRecord<R>();
    if (!record) return;
    record->*member = f->text();
    if (clearsError && record->error) {
      record->error.reset();
      clearCurrentError(QString::fromLatin1(R::kToolId));
    }
    schedulePersist();
  });
}

// Rewrites the field when the clamp helper returns a replacement. `setText` runs this listener
// again, so the helper has to return nothing for its own result or the calls would not end. The
// helper takes the fallback first and the maximum before the minimum, unlike this method.
void ItToolsRouteSession::bindClamp(const QString& name, std::int64_t minimum, std::int64_t maximum,
                                    std::int64_t fallback) {
  ItToolTextField* f = fields_.value(name);
  connect(f, &ItToolTextField::changed, this, [f, minimum, maximum, fallback] {
    if (const std::optional<QString> next = clampItToolNumericText(f->text(), fallback, maximum, minimum)) {
      f->setText(*next);
    }
  });
}

void ItToolsRouteSession::registerListeners() {
  bindCopy<JsonToolTabState>("jsonInputField", &JsonToolTabState::input, true);
  bindCopy<JsonToolTabState>("jsonOutputField", &JsonToolTabState::output, false);
  bindCopy<UrlToolTabState>("urlInputField", &UrlToolTabState::input, true);
  bindCopy<UrlToolTabState>("urlOutputField", &UrlToolTabState::output, false);
  // The pattern and the input share a listener that stores nothing itself: it hands the tab id to
  // the preview hook. While `loadTab` fills the fields it stays quiet, as a preview run between
  // two `setText` calls would combine the new tab's pattern with the old tab's input.
  for (const char* name : {"regexPatternField", "regexInputField"}) {
    connect(fields_.value(name), &ItToolTextField::changed, this, [this] {
      if (regexFieldsLoading || !currentRecord<RegexToolTabState>()) return;
      // `currentTabId` can be dereferenced here, since `currentRecord` returned a record only
      // because the id is set.
      if (refreshRegexToolPreview) refreshRegexToolPreview(*workbench_.currentTabId);
    });
  }
  {
    ItToolTextField* f = fields_.value("regexOutputField");
    connect(f, &ItToolTextField::changed, this, [this, f] {
      if (regexFieldsLoading) return;
      RegexToolTabState* record = currentRecord<RegexToolTabState>();
      if (!record) return;
      record->output = f->text();
      schedulePersist();
    });
  }
  {
    ItToolTextField* f = fields_.value("timeInputField");
    connect(f, &ItToolTextField::changed, this, [this, f] {
      TimeToolTabState* record = currentRecord<TimeToolTabState>();
      if (!record) return;
      record->input = f->text();
      if (record->error) {
        record->error.reset();
        clearCurrentError(QString::fromLatin1(TimeToolTabState::kToolId));
      }
      // The text is already in the record at this point. During a load, or without a preview hook,
      // only the write is scheduled; otherwise the hook is called with false, meaning that the
      // input field is the source and not the six editor fields.
      if (timeFieldsLoading || !refreshTimeToolPreview) {
        schedulePersist();
        return;
      }
      refreshTimeToolPreview(*workbench_.currentTabId, false);
    });
  }
  bindCopy<TimeToolTabState>("timeOutputField", &TimeToolTabState::output, false);
  // An edit of one part clears the error, brings all six parts into the record and then refreshes
  // with the editor as the source. During a load the listener returns at once, because the parts
  // change one after another and a half-filled date would be read.
  for (const QString& name : timeEditorFields()) {
    connect(fields_.value(name), &ItToolTextField::changed, this, [this] {
      if (timeFieldsLoading) return;
      TimeToolTabState* record = currentRecord<TimeToolTabState>();
      if (!record) return;
      if (record->error) {
        record->error.reset();
        clearCurrentError(QString::fromLatin1(TimeToolTabState::kToolId));
      }
      // A copy of the id, so both hooks get the same tab even if the first one changes
      // `currentTabId`.
      const QString tabId = *workbench_.currentTabId;
      if (syncTimeToolSessionEditorFields) {
        syncTimeToolSessionEditorFields(tabId);
      } else {
        // Without the sync hook, all six parts are read again and trimmed, not just the one that
        // changed.
        record->year = field("timeYearField")->text().trimmed();
        record->month = field("timeMonthField")->text().trimmed();
        record->day = field("timeDayField")->text().trimmed();
        record->hour = field("timeHourField")->text().trimmed();
        record->minute = field("timeMinuteField")->text().trimmed();
        record->second = field("timeSecondField")->text().trimmed();
      }
      if (refreshTimeToolPreview) {
        refreshTimeToolPreview(tabId, true);
      } else {
        schedulePersist();
      }
    });
  }
  bindCopy<CronToolTabState>("cronInputField", &CronToolTabState::input, true);
  bindCopy<CronToolTabState>("cronOutputField", &CronToolTabState::output, false);
  bindCopy<LocalPortToolTabState>("localPortQueryField", &LocalPortToolTabState::query, true);
  bindCopy<LocalPortToolTabState>("localPortOutputField", &LocalPortToolTabState::output, false);
  // The HTTP fields, and the port fields below, pass false for their inputs too, so typing in them
  // leaves a stored error in place.
  bindCopy<HttpToolTabState>("httpUrlField", &HttpToolTabState::url, false);
  bindCopy<HttpToolTabState>("httpHeadersField", &HttpToolTabState::headers, false);
  bindCopy<HttpToolTabState>("httpBodyField", &HttpToolTabState::body, false);
  bindCopy<HttpToolTabState>("httpResponseField", &HttpToolTabState::response, false);
  bindCopy<DnsToolTabState>("dnsHostField", &DnsToolTabState::host, true);
  bindCopy<DnsToolTabState>("dnsOutputField", &DnsToolTabState::output, false);
  bindCopy<PortToolTabState>("portHostField", &PortToolTabState::host, false);
  bindCopy<PortToolTabState>("portNumberField", &PortToolTabState::port, false);
  bindCopy<PortToolTabState>("portOutputField", &PortToolTabState::output, false);
  bindCopy<HashToolTabState>("hashInputField", &HashToolTabState::input, true);
  bindCopy<HashToolTabState>("hashCompareField", &HashToolTabState::compare, true);
  bindCopy<HashToolTabState>("hashOutputField", &HashToolTabState::output, false);
  bindCopy<Base64ToolTabState>("base64InputField", &Base64ToolTabState::input, true);
  bindCopy<Base64ToolTabState>("base64OutputField", &Base64ToolTabState::output, false);
  bindCopy<JwtToolTabState>("jwtInputField", &JwtToolTabState::input, true);
  bindCopy<JwtToolTabState>("jwtHeaderField", &JwtToolTabState::header, true);
  bindCopy<JwtToolTabState>("jwtPayloadField", &JwtToolTabState::payload, true);
  bindCopy<JwtToolTabState>("jwtSecretField", &JwtToolTabState::secret, true);
  bindCopy<JwtToolTabState>("jwtOutputField", &JwtToolTabState::output, false);
  // The clamp runs first (and rewrites the field, which runs the copy with
  // the clamped text); the copy then stores the text as it stands.
  bindClamp("passwordGeneratorLengthField", 6, 128, 16);
  bindCopy<PasswordGeneratorToolTabState>("passwordGeneratorLengthField", &PasswordGeneratorToolTabState::length, true);
  bindClamp("passwordGeneratorCountField", 1, 100, 10);
  bindCopy<PasswordGeneratorToolTabState>("passwordGeneratorCountField", &PasswordGeneratorToolTabState::count, true);
  bindCopy<PasswordGeneratorToolTabState>("passwordGeneratorOutputField", &PasswordGeneratorToolTabState::output,
                                          false);
  bindClamp("uuidCountField", 1, 100, 1);
  bindCopy<UuidToolTabState>("uuidCountField", &UuidToolTabState::count, true);
  bindCopy<UuidToolTabState>("uuidOutputField", &UuidToolTabState::output, false);
  bindCopy<RandomToolTabState>("randomOutputField", &RandomToolTabState::output, false);
  bindCopy<DiceToolTabState>("diceOutputField", &DiceToolTabState::output, false);
}

// --- pane ---

void ItToolsRouteSession::toggleCategoryCollapsed(const QString& categoryId) {
  // `remove` returns true when the id was in the set, which means the category was open and is now
  // collapsed; otherwise the id is inserted and the category opens.
  if (!expandedCategoryIds_.remove(categoryId)) expandedCategoryIds_.insert(categoryId);
  emit viewChanged();
}

void ItToolsRouteSession::expandCategory(const QString& categoryId) {
  // Returns silently for an open category, so callers may repeat the call without causing redraws.
  if (expandedCategoryIds_.contains(categoryId)) return;
  expandedCategoryIds_.insert(categoryId);
  emit viewChanged();
}

// --- tabs ---

void ItToolsRouteSession::openTab(const WorkspaceState& state, const ITToolItem& tool, bool duplicate) {
  const ItToolTabEntry tab = openItToolTabInternal(workbench_, tool, duplicate);
  // Must come before `loadTab`. The listeners write to the record of `currentTabId`, so with the
  // previous tab of the same tool still current, the new tab's values would be written over that
  // tab's record.
  workbench_.currentTabId = tab.id;
  workbench_.activeTabIds.set(tool.id, tab.id);
  loadTab(tab);
  Actions::apply(shell_.controller(), Actions::selectItTool(state, tool.id));
  schedulePersist();
}

// Only marks the tab as current and leaves the loading to `sync`. Clearing `loadedTabId` makes
// `sync` fill the fields again, even if this tab was the one loaded last. A tab whose tool is not
// in the catalogue is ignored.
void ItToolsRouteSession::selectTab(const WorkspaceState& state, const ItToolTabEntry& tab) {
  if (!Actions::itToolDefinitionById(state, tab.toolId)) return;
  workbench_.currentTabId = tab.id;
  workbench_.activeTabIds.set(tab.toolId, tab.id);
  workbench_.loadedTabId.reset();
  Actions::apply(shell_.controller(), Actions::selectItTool(state, tab.toolId));
  schedulePersist();
  shell_.redraw();
}

// `closeItToolTab` changes the workbench and returns the tab to go to. If it returns none, nothing
// is selected, saved or redrawn here. The current tab is not set in this method; `sync` settles
// it.
void ItToolsRouteSession::closeTab(const WorkspaceState& state, const QString& tabId) {
  const std::optional<ItToolTabEntry> next = closeItToolTab(workbench_, tabId, state.activeItToolId);
  if (!next) return;
  Actions::apply(shell_.controller(), Actions::selectItTool(state, next->toolId));
  schedulePersist();
  shell_.redraw();
}

namespace {

template <class R>
struct FieldLoad {
  const char* field;
  QString R::* member;
};

}  // namespace

// Fills the shared fields from the tab's record, creating the record with defaults if it is
// missing, and then refreshes the card copies. The caller must have made the tab current first. A
// tool that matches no branch sets no fields, but its tab is still marked as loaded.
void ItToolsRouteSession::loadTab(const ItToolTabEntry& tab) {
  workbench_.loadedTabId = tab.id;
  const QString& toolId = tab.toolId;
  auto setFields = [this, &tab](auto& record, std::initializer_list<std::pair<const char*, QString>> values) {
    (void)record;
    (void)tab;
    for (const auto& [name, value] : values) fields_.value(QString::fromLatin1(name))->setText(value);
  };
  // Called with the record fetched anew and not with the local copy `r`. Filling the fields may
  // have run listeners that reset the record's error, and the card should show what the record
  // holds now.
  auto copies = [this, &toolId](const auto& record) {
    errorCopies_[toolId] = record.error;
    labelCopies_[toolId] = record.resultLabel;
  };
  // Each load copies the record's values before setting the fields: the
  // listeners write into the same record while the fields change.
  if (toolId == QLatin1String(JsonToolTabState::kToolId)) {
    const JsonToolTabState r = recordFor<JsonToolTabState>(tab.id);
    setFields(r, {{"jsonInputField", r.input}, {"jsonOutputField", r.output}});
    // JSON copies the error alone, so its result label stays as it was.
    errorCopies_[toolId] = recordFor<JsonToolTabState>(tab.id).error;
  } else if (toolId == QLatin1String(UrlToolTabState::kToolId)) {
    const UrlToolTabState r = recordFor<UrlToolTabState>(tab.id);
    setFields(r, {{"urlInputField", r.input}, {"urlOutputField", r.output}});
    copies(recordFor<UrlToolTabState>(tab.id));
  } else if (toolId == QLatin1String(RegexToolTabState::kToolId)) {
    const RegexToolTabState r = recordFor<RegexToolTabState>(tab.id);
    regexFieldsLoading = true;
    // The flag must drop even when a setter throws. If it stayed true, the regex listeners would
    // ignore all later edits.
    try {
      setFields(r, {{"regexPatternField", r.pattern}, {"regexInputField", r.input}, {"regexOutputField", r.output}});
    } catch (...) {
      regexFieldsLoading = false;
      throw;
    }
    regexFieldsLoading = false;
    copies(recordFor<RegexToolTabState>(tab.id));
  } else if (toolId == QLatin1String(TimeToolTabState::kToolId)) {
    const TimeToolTabState r = recordFor<TimeToolTabState>(tab.id);
    // With the hook set, filling the time fields is left to it. The fallback raises
    // `timeFieldsLoading` itself, which silences the six editor listeners and the preview, while
    // the input and output listeners still store their text.
    if (syncTimeToolControllersFromSession) {
      syncTimeToolControllersFromSession(tab.id);
    } else {
      timeFieldsLoading = true;
      setFields(r, {{"timeInputField", r.input},
                    {"timeOutputField", r.output},
                    {"timeYearField", r.year},
                    {"timeMonthField", r.month},
                    {"timeDayField", r.day},
                    {"timeHourField", r.hour},
                    {"timeMinuteField", r.minute},
                    {"timeSecondField", r.second}});
      timeFieldsLoading = false;
    }
    copies(recordFor<TimeToolTabState>(tab.id));
  } else if (toolId == QLatin1String(CronToolTabState::kToolId)) {
    const CronToolTabState r = recordFor<CronToolTabState>(tab.id);
    setFields(r, {{"cronInputField", r.input}, {"cronOutputField", r.output}});
    copies(recordFor<CronToolTabState>(tab.id));
  } else if (toolId == QLatin1String(LocalPortToolTabState::kToolId)) {
    const LocalPortToolTabState r = recordFor<LocalPortToolTabState>(tab.id);
    setFields(r, {{"localPortQueryField", r.query}, {"localPortOutputField", r.output}});
    copies(recordFor<LocalPortToolTabState>(tab.id));
  } else if (toolId == QLatin1String(HttpToolTabState::kToolId)) {
    const HttpToolTabState r = recordFor<HttpToolTabState>(tab.id);
    setFields(r, {{"httpUrlField", r.url},
                  {"httpHeadersField", r.headers},
                  {"httpBodyField", r.body},
                  {"httpResponseField", r.response}});
    copies(recordFor<HttpToolTabState>(tab.id));
  } else if (toolId == QLatin1String(DnsToolTabState::kToolId)) {
    const DnsToolTabState r = recordFor<DnsToolTabState>(tab.id);
    setFields(r, {{"dnsHostField", r.host}, {"dnsOutputField", r.output}});
    copies(recordFor<DnsToolTabState>(tab.id));
  } else if (toolId == QLatin1String(PortToolTabState::kToolId)) {
    const PortToolTabState r = recordFor<PortToolTabState>(tab.id);
    setFields(r, {{"portHostField", r.host}, {"portNumberField", r.port}, {"portOutputField", r.output}});
    copies(recordFor<PortToolTabState>(tab.id));
  } else if (toolId == QLatin1String(HashToolTabState::kToolId)) {
    const HashToolTabState r = recordFor<HashToolTabState>(tab.id);
    setFields(r, {{"hashInputField", r.input}, {"hashCompareField", r.compare}, {"hashOutputField", r.output}});
    copies(recordFor<HashToolTabState>(tab.id));
  } else if (toolId == QLatin1String(Base64ToolTabState::kToolId)) {
    const Base64ToolTabState r = recordFor<Base64ToolTabState>(tab.id);
    setFields(r, {{"base64InputField", r.input}, {"base64OutputField", r.output}});
    copies(recordFor<Base64ToolTabState>(tab.id));
  } else if (toolId == QLatin1String(JwtToolTabState::kToolId)) {
    const JwtToolTabState r = recordFor<JwtToolTabState>(tab.id);
    // The hook gets the new input and secret before the fields change, so whatever it does is done
    // by the time their listeners run.
    if (bumpJwtFieldEpochs) bumpJwtFieldEpochs(r.input, r.secret);
    setFields(r, {{"jwtInputField", r.input},
                  {"jwtHeaderField", r.header},
                  {"jwtPayloadField", r.payload},
                  {"jwtSecretField", r.secret},
                  {"jwtOutputField", r.output}});
    copies(recordFor<JwtToolTabState>(tab.id));
  } else if (toolId == QLatin1String(PasswordGeneratorToolTabState::kToolId)) {
    const PasswordGeneratorToolTabState r = recordFor<PasswordGeneratorToolTabState>(tab.id);
    setFields(r, {{"passwordGeneratorLengthField", r.length},
                  {"passwordGeneratorCountField", r.count},
                  {"passwordGeneratorOutputField", r.output}});
    copies(recordFor<PasswordGeneratorToolTabState>(tab.id));
  } else if (toolId == QLatin1String(UuidToolTabState::kToolId)) {
    const UuidToolTabState r = recordFor<UuidToolTabState>(tab.id);
    setFields(r, {{"uuidCountField", r.count}, {"uuidOutputField", r.output}});
    copies(recordFor<UuidToolTabState>(tab.id));
  } else if (toolId == QLatin1String(RandomToolTabState::kToolId)) {
    const RandomToolTabState r = recordFor<RandomToolTabState>(tab.id);
    setFields(r, {{"randomMinField", r.min},
                  {"randomMaxField", r.max},
                  {"randomCountField", r.count},
                  {"randomDecimalsField", r.decimals},
                  {"randomOutputField", r.output}});
    copies(recordFor<RandomToolTabState>(tab.id));
  } else if (toolId == QLatin1String(DiceToolTabState::kToolId)) {
    const DiceToolTabState r = recordFor<DiceToolTabState>(tab.id);
    setFields(r, {{"diceSidesField", r.sides},
                  {"diceCountField", r.count},
                  {"diceModifierField", r.modifier},
                  {"diceOutputField", r.output}});
    copies(recordFor<DiceToolTabState>(tab.id));
  }
  emit viewChanged();
}

// `sync` calls this on each redraw of a tool that is not a session tool. The signal is sent only
// if a tab was loaded, so repeated redraws don't keep asking for another one.
void ItToolsRouteSession::resetCopies() {
  const bool wasLoaded = workbench_.loadedTabId.has_value();
  workbench_.loadedTabId.reset();
  errorCopies_.clear();
  labelCopies_.clear();
  if (wasLoaded) emit viewChanged();
}

// The steps depend on their order: tabs of tools no longer in the catalogue are pruned before this
// tool's tabs are listed, and the tab is made current before it is loaded, because the field
// listeners write to the current tab.
void ItToolsRouteSession::sync(const WorkspaceState& state) {
  const QString root = state.storage.path;
  // Only one restore runs at a time. If the root changes from A to B while A is being read,
  // nothing starts for B yet; once A has ended, `restoredRoot_` is A, and the next `sync` sees the
  // difference and starts B.
  if ((!restoredRoot_ || *restoredRoot_ != root) && !restoring_) startRestore(state);
  const ITToolItem* tool = currentItTool(*state.itToolCategories, state.activeItToolCategoryId, state.activeItToolId);
  if (!tool) {
    workbench_.currentTabId.reset();
    return;
  }
  pruneItToolTabs(workbench_, itToolIdsOf(*state.itToolCategories));
  const std::vector<const ItToolTabEntry*> tabs = workbench_.tabsOf(tool->id);
  std::optional<ItToolTabEntry> opened;
  // The first visit to a tool opens a tab for it, so the lookup below is dereferenced only when
  // the tool already had one.
  if (tabs.empty()) {
    opened = openItToolTabInternal(workbench_, *tool, false);
    schedulePersist();
  }
  const ItToolTabEntry tab = opened ? *opened : *currentItToolTab(workbench_, tool->id);
  workbench_.currentTabId = tab.id;
  workbench_.activeTabIds.set(tool->id, tab.id);
  // A tab opened here is loaded at once too: the card shows it from this
  // redraw on, and a run started before the next redraw would otherwise
  // read and fill fields that still show the tab it replaced.
  if (isSessionItTool(tab.toolId)) {
    // Loading only on a change of tab matters because this runs at every redraw: loading each time
    // would set the fields again and announce `viewChanged` each time.
    if (workbench_.loadedTabId != tab.id) loadTab(tab);
  } else {
    resetCopies();
  }
}

// --- runtime file ---

void ItToolsRouteSession::schedulePersist() {
  // The root is taken when the change happens, not when the timer fires. Each call restarts the
  // delay, so edits at 0, 100 and 200 ms lead to one write at about 420 ms.
  scheduledRoot_ = shell_.controller().state().storage.path;
  if (!persistTimer_) persistTimer_ = shell_.makeTimer();
  QPointer<ItToolsRouteSession> self(this);
  persistTimer_->start(kPersistDelayMs, false, [self] {
    if (self) self->persistRoot(self->scheduledRoot_);
  });
}

// Reads the root's file and, when it ends, settles what happens to writes that came due meanwhile.
// After a successful restore they are dropped; if the file was missing or the read failed, the
// workbench stays as it is and a waiting write starts. The active tool's id is captured now, so
// the restored current tab is the one for the tool that was active at the start.
void ItToolsRouteSession::startRestore(const WorkspaceState& state) {
  const QString root = state.storage.path;
  const QString activeToolId = state.activeItToolId;
  restoring_ = root;
  QPointer<ItToolsRouteSession> self(this);
  ui_thread::after(files_->read(ItToolRuntimeFiles::filePath(root), itToolIdsOf(*state.itToolCategories)))
      .then(this, [self, root, activeToolId](const ItToolRuntimeReadResult& result) {
        if (!self) return;
        self->restoring_.reset();
        // Set for each outcome, failures included, so that a file that can't be read is not tried
        // again at every redraw.
        self->restoredRoot_ = root;
        self->endedRestores_.insert(root);
        if (result.keepFile) self->keptRoots_.insert(root);
        if (result.kind == ItToolRuntimeReadResult::Kind::failed) {
          DiagnosticLog::error(QStringLiteral("it_tools.runtime_restore"), result.error);
        } else if (result.kind == ItToolRuntimeReadResult::Kind::restored) {
          // The file's tabs replace whatever the workbench held before (the
          // tab a first redraw opens): a write of those changes would only
          // write the file back as it is, so none is due any more.
          if (self->persistTimer_ && self->scheduledRoot_ == root) self->persistTimer_->stop();
          self->waitingWrites_.remove(root);
          ItToolWorkbenchState& w = self->workbench_;
          w.tabs = result.content.tabs;
          w.activeTabIds = result.content.activeTabIds;
          w.sessions = result.content.sessions;
          w.counter = result.content.counter;
          const QString* active = w.activeTabIds.find(activeToolId);
          w.currentTabId = active ? std::optional<QString>(*active) : std::nullopt;
          // The fields still show the replaced workbench. Clearing this makes the `sync` of the
          // redraw below load the restored tab.
          w.loadedTabId.reset();
        }
        // `remove` both tests and clears the mark. It finds nothing after a successful restore,
        // where the mark is already gone. A root in `keptRoots_` is still refused inside
        // `startWrite`.
        if (self->waitingWrites_.remove(root)) self->startWrite(root);
        if (result.kind == ItToolRuntimeReadResult::Kind::restored) self->shell_.redraw();
      });
}

void ItToolsRouteSession::persistRoot(const QString& root) {
  // A write never replaces a file whose restore has not ended yet.
  if (!endedRestores_.contains(root)) {
    waitingWrites_.insert(root);
    return;
  }
  startWrite(root);
}

// Starts a background write unless one is running. A request during a write only fills the single
// `queuedWrite_` slot, so three requests for one root lead to one further write, which takes the
// workbench as it is by then.
void ItToolsRouteSession::startWrite(const QString& root) {
  if (keptRoots_.contains(root)) {
    DiagnosticLog::error(QStringLiteral("it_tools.runtime_write"),
                         QStringLiteral("unreadable runtime file could not be kept aside; not overwritten"));
    return;
  }
  if (writing_) {
    queuedWrite_ = root;
    return;
  }
  writing_ = true;
  QPointer<ItToolsRouteSession> self(this);
  runningWrite_ = files_->write(ItToolRuntimeFiles::filePath(root), workbench_);
  // Posted to the application and checked here: a teardown that waits for
  // this write (flushPendingWrite) may delete the session before the post
  // of a continuation whose context it is would land.
  ui_thread::after(runningWrite_).then(this, [self, root](QFuture<void> done) {
    if (!self) return;
    // Must be cleared before the queued write is started below; otherwise `startWrite` would just
    // queue it again.
    self->writing_ = false;
    // A failed write stays on the shell's problem bar until a later write
    // of the file succeeds; the tabs stay in memory until then.
    const QString problem = QStringLiteral("it_tools.runtime_write");
    try {
      // Called for its exception: it rethrows what the worker threw, which is how a failed write
      // gets to the handler below.
      done.waitForFinished();
      if (self->shell_.isMounted()) self->shell_.resolveProblem(problem);
    } catch (const std::exception& e) {
      // The worker's error, not its wrapper's text.
      const WriteFailure failure = WriteFailure::of(e);
      DiagnosticLog::error(QStringLiteral("it_tools.runtime_write"), failure.detail);
      if (self->shell_.isMounted()) {
        // The retry goes through `persistRoot`, so it obeys the same restore check and queue as an
        // ordinary write, and saves the workbench as it is at the time of the retry.
        self->shell_.reportWriteFailure(problem, failure, [self, root] {
          if (self) self->persistRoot(root);
        });
      }
    }
    // Runs after a failure as well, so one failed write doesn't hold up the next. The slot is
    // emptied first, since `startWrite` sets `writing_` and may be asked for yet another write
    // later.
    if (self->queuedWrite_) {
      const QString next = *self->queuedWrite_;
      self->queuedWrite_.reset();
      self->startWrite(next);
    }
  });
}

// Writes at once what is still due, either because the delay is running or because a write is
// queued; a queued root takes precedence. With nothing due it returns without waiting, even if a
// write is running.
void ItToolsRouteSession::flushPendingWrite() {
  const bool pending = persistTimer_ && persistTimer_->isActive();
  if (persistTimer_) persistTimer_->stop();
  std::optional<QString> root;
  if (pending) root = scheduledRoot_;
  if (queuedWrite_) root = queuedWrite_;
  queuedWrite_.reset();
  if (!root) return;
  // A root whose file was never read (or could not be kept aside) is left
  // as it is: a write now would replace what the user has not seen.
  if (!endedRestores_.contains(*root) || keptRoots_.contains(*root)) return;
  try {
    // The running write has to end first: it started with older content and could otherwise finish
    // after this one and leave that in the file.
    if (writing_) runningWrite_.waitForFinished();
  } catch (const std::exception&) {
    // Logged by the write's own continuation.
  }
  // The exception stops here and is only logged, so a failed last write doesn't break off the
  // teardown.
  try {
    files_->writeNow(ItToolRuntimeFiles::filePath(*root), workbench_);
  } catch (const std::exception& e) {
    DiagnosticLog::error(QStringLiteral("it_tools.runtime_write"), QString::fromUtf8(e.what()));
  }
}
