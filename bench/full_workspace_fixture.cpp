// Writes a realistic full data root through the program's own storages, for
// the benchmarks of start-up, route opens, memory and saves
// (bench/full_workspace.sh, bench/startup.sh):
//
//   full_workspace_fixture ROOT SCALE [--every-module]
//
// At scale 1: 2,000 tasks in 20 boards (2 task workspaces), 5,000 schedule
// events (20 daily and 20 weekly series with their occurrences, the rest
// single events), 10,000 notes of about 4 KB in 200 folders, 500 links in
// 50 categories (5 spaces), and resources: 200 hosts, 1,600 ports, 200
// entries in 5 namespaces. Other scales (0.1, 0.3) multiply every item
// count and keep the containers (boards, folders, categories, series,
// namespaces), so what grows with the data shows. Scale 0 writes the empty
// root: one empty board, no events, links, notes or resources (the
// reference "empty route" of the route benchmarks). Stickies, canvases and
// passwords are the seed's.
//
// With --every-module every data module grows with the scale (the ten times
// benchmark, bench/scale_routes.sh): at scale 1 the same tasks, events and
// notes, 10,000 links (written by the storage's bulk import, category by
// category), 2,000 resource entries (200 hosts, 1,600 ports), 100 stickies
// and a vault of 1,000 password entries (the module's own KDBX writer,
// master password "bench master password", left locked); scale 10 is
// 20,000 tasks, 50,000 events, 100,000 notes, 100,000 links, 20,000
// resource entries, 1,000 stickies and 10,000 entries.
//
// The state modules go through WorkspaceStore::writeRoot, the series through
// the schedule's own range fill-in, notes through NotesModuleStorage
// (folders and native notes with sidecars), links through
// NavigationModuleStorage's create operations. Dates lie around today, so
// the first screen and the month view show them. Everything is derived
// from a fixed seed: the same scale gives the same root (apart from
// today's date and the creation stamps the storages write).

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <cmath>
#include <cstdio>
#include <random>

#include "core/storage/json.h"
#include "core/time/clock.h"
#include "core/time/date_time_format.h"
#include "features/navigation/infrastructure/navigation_module_storage.h"
#include "features/notes/infrastructure/notes_module_storage.h"
#include "features/passwords/infrastructure/passwords_module_storage.h"
#include "features/schedule/application/workspace_controller_schedule.h"
#include "workspace/workspace_seed.h"
#include "workspace/workspace_store.h"
#include "workspace/workspace_write_scope.h"

namespace {

struct Counts {
  int tasks = 0;
  int boards = 0;
  int events = 0;
  int seriesDays = 0;  // how many days each series runs
  int notes = 0;
  int noteFolders = 0;
  int links = 0;
  int linkCategories = 0;
  int hosts = 0;
  int ports = 0;
  int entries = 0;
  int stickies = 0;
  int passwords = 0;
};

Counts countsFor(double scale, bool everyModule) {
  auto scaled = [scale](int full) { return static_cast<int>(std::lround(full * scale)); };
  Counts c;
  if (scale <= 0) {
    c.boards = 1;
    return c;
  }
  c.tasks = scaled(2000);
  c.boards = 20;
  c.events = scaled(5000);
  // 20 daily and 20 weekly series over 91 days make 2,080 events at scale 1.
  c.seriesDays = std::max(7, scaled(91));
  c.notes = scaled(10000);
  c.noteFolders = 200;
  c.links = scaled(500);
  c.linkCategories = 50;
  c.hosts = scaled(200);
  c.ports = scaled(1600);
  c.entries = scaled(200);
  if (everyModule) {
    c.links = scaled(10000);
    c.entries = scaled(2000);
    c.stickies = scaled(100);
    c.passwords = scaled(1000);
  }
  return c;
}

const QStringList kWords = {
    QStringLiteral("发布"), QStringLiteral("评审"), QStringLiteral("设计"), QStringLiteral("接口"), QStringLiteral("测试"),
    QStringLiteral("文档"), QStringLiteral("性能"), QStringLiteral("迁移"), QStringLiteral("客户"), QStringLiteral("预算"),
    QStringLiteral("招聘"), QStringLiteral("复盘"), QStringLiteral("数据"), QStringLiteral("安全"), QStringLiteral("运维")};

class Words {
 public:
  explicit Words(unsigned seed) : random_(seed) {}
  int below(int n) { return static_cast<int>(random_() % static_cast<unsigned>(n)); }
  QString word() { return kWords[below(static_cast<int>(kWords.size()))]; }
  // A sentence of roughly `chars` characters.
  QString sentence(int chars) {
    QString text;
    while (text.size() < chars) {
      text += word() + QStringLiteral("的") + word() + QStringLiteral("需要在本周内确认，并同步给相关同事");
      text += below(3) == 0 ? QStringLiteral("。") : QStringLiteral("，");
    }
    return text;
  }

 private:
  std::minstd_rand random_;
};

QString pad(int n, int width = 2) { return QStringLiteral("%1").arg(n, width, 10, QLatin1Char('0')); }

// --- boards ---

std::vector<TaskWorkspace> buildBoards(const Counts& c, const QDate& today, Words& words) {
  std::vector<TaskWorkspace> list;
  const int workspaces = c.boards >= 2 ? 2 : 1;
  const int boardsPerWorkspace = c.boards / workspaces;
  const QStringList statuses = {QStringLiteral("planned"), QStringLiteral("doing"), QStringLiteral("done")};
  const QStringList levels = {QStringLiteral("low"), QStringLiteral("medium"), QStringLiteral("high")};
  int n = 0;
  for (int w = 0; w < workspaces; ++w) {
    TaskWorkspace ws;
    ws.id = QStringLiteral("workspace-%1").arg(w + 1);
    ws.name = w == 0 ? QStringLiteral("产品研发") : QStringLiteral("运营与支持");
    ws.description = QStringLiteral("集中整理%1的看板与任务。").arg(ws.name);
    QStringList boardIds;
    for (int b = 0; b < boardsPerWorkspace; ++b) {
      const int boardIndex = w * boardsPerWorkspace + b;
      TaskBoard board;
      board.id = QStringLiteral("board-%1").arg(pad(boardIndex + 1));
      board.name = QStringLiteral("%1 %2").arg(words.word()).arg(boardIndex + 1);
      board.focus = words.sentence(24);
      board.team = QStringLiteral("小组 %1").arg(boardIndex % 5 + 1);
      // Tasks spread evenly over the boards (the first boards take the rest).
      const int count = c.tasks / c.boards + (boardIndex < c.tasks % c.boards ? 1 : 0);
      for (int t = 0; t < count; ++t, ++n) {
        TaskItem task;
        task.id = QStringLiteral("task-%1").arg(1767225600000000LL + n * 1000LL);
        task.title = QStringLiteral("%1%2任务 %3").arg(words.word(), words.word()).arg(n + 1);
        task.description = words.sentence(60 + words.below(120));
        task.status = statuses[words.below(10) < 6 ? 0 : (words.below(2) == 0 ? 1 : 2)];
        task.priority = levels[words.below(3)];
        task.importance = levels[words.below(2) * 2];
        task.urgency = levels[words.below(2) * 2];
        task.quadrantOrder = t;
        task.createdAt = formatTaskDate(today.addDays(-words.below(120))) + QStringLiteral(" 09:%1").arg(pad(n % 60));
        task.due = words.below(4) == 0 ? QString() : formatTaskDate(today.addDays(words.below(90) - 30));
        task.assignee = QStringLiteral("QEV");
        task.tags = {words.word(), words.word()};
        task.tags.removeDuplicates();
        task.colorHex = normalizeTaskColorHex(std::nullopt, task.priority);
        board.tasks.push_back(task);
      }
      boardIds << board.id;
      ws.boards.push_back(board);
    }
    ws.boardColumns = normalizeBoardColumns({}, boardIds);
    list.push_back(ws);
  }
  return list;
}

// --- schedule ---

ScheduleEvent baseEvent(const QString& id, const QDate& date, int startMinute, int minutes, Words& words) {
  ScheduleEvent e;
  e.id = id;
  e.date = formatTaskDate(date);
  e.time = scheduleTimeFromMinutes(startMinute);
  e.endDate = e.date;
  e.endTime = scheduleTimeFromMinutes(std::min(startMinute + minutes, 23 * 60 + 59));
  e.title = QStringLiteral("%1%2会议").arg(words.word(), words.word());
  const QStringList types = {QStringLiteral("待办"), QStringLiteral("重要"), QStringLiteral("紧急")};
  e.type = types[words.below(3)];
  e.owner = QStringLiteral("QEV");
  e.description = words.sentence(10 + words.below(30));
  e.createdAt = formatTaskDate(date.addDays(-7)) + QStringLiteral(" 08:00");
  e.updatedAt = e.createdAt;
  return e;
}

std::vector<ScheduleEvent> buildEvents(const Counts& c, const WorkspaceState& base, const QDate& today, Words& words) {
  if (c.events == 0) return {};
  // The series: masters from the first day of the range, each ending after
  // `seriesDays` (a series that was cut there), filled in by the program's
  // own range fill-in.
  const QDate first = today.addDays(-c.seriesDays / 2);
  const QDate last = first.addDays(c.seriesDays - 1);
  std::vector<ScheduleEvent> masters;
  for (int i = 0; i < 40; ++i) {
    const QDate date = first.addDays(i % 7);
    ScheduleEvent m = baseEvent(QStringLiteral("event-series-%1").arg(pad(i + 1)), date, 8 * 60 + (i % 20) * 30, 45,
                                words);
    m.seriesId = m.id;
    m.repeat = i < 20 ? QStringLiteral("daily") : QStringLiteral("weekly");
    m.repeatUntil = formatTaskDate(last);
    m.title = (i < 20 ? QStringLiteral("每日%1站会 %2") : QStringLiteral("每周%1例会 %2")).arg(words.word()).arg(i + 1);
    masters.push_back(m);
  }
  const WorkspaceState withMasters = base.copyWith({.events = makeSharedList(masters)});
  const WorkspaceState filled =
      WorkspaceControllerScheduleActions::ensureRecurringEventsForRange(withMasters, first, last).state;
  std::vector<ScheduleEvent> events = *filled.events;
  // Single events around today (half a year either side, denser near it).
  for (int n = 0; static_cast<int>(events.size()) < c.events; ++n) {
    const int spread = words.below(4) == 0 ? 180 : 45;
    const QDate date = today.addDays(words.below(2 * spread + 1) - spread);
    ScheduleEvent e = baseEvent(QStringLiteral("event-%1").arg(1767225600000000LL + n * 1000LL), date,
                                7 * 60 + words.below(24) * 30, 30 + words.below(4) * 30, words);
    if (words.below(10) == 0) {
      e.allDay = true;
      e.time.clear();
      e.endTime.clear();
    }
    e.done = date < today && words.below(2) == 0;
    // A reminder on some events still to come (none is due while measuring).
    if (date > today.addDays(1) && words.below(5) == 0 && !e.allDay) {
      e.reminderAt = e.date + QStringLiteral("T") + e.time + QStringLiteral(":00.000");
    }
    events.push_back(e);
  }
  return sortScheduleEvents(events);
}

// --- resources ---

struct Resources {
  std::vector<ResourceNamespace> namespaces;
  std::vector<ResourceHost> hosts;
  std::vector<ResourceEntry> entries;
  std::vector<ResourcePort> ports;
  std::vector<ResourcePortPlan> plans;
};

Resources buildResources(const Counts& c, const QDate& today, Words& words) {
  Resources r;
  if (c.hosts == 0) return r;
  const QString stamp = formatTaskDate(today.addDays(-30)) + QStringLiteral(" 10:00");
  const QStringList names = {QStringLiteral("prod"), QStringLiteral("staging"), QStringLiteral("dev"),
                             QStringLiteral("test"), QStringLiteral("ops")};
  for (int i = 0; i < names.size(); ++i) {
    r.namespaces.push_back({QStringLiteral("resource-namespace-%1").arg(i + 1), names[i], stamp, stamp});
    r.plans.push_back({QStringLiteral("resource-plan-%1").arg(i + 1), names[i], QStringLiteral("%1 服务端口").arg(names[i]),
                       20000 + i * 5000, 24999 + i * 5000, QStringLiteral("TCP"), QString(), stamp, stamp});
  }
  for (int h = 0; h < c.hosts; ++h) {
    ResourceHost host;
    host.id = QStringLiteral("resource-host-%1").arg(pad(h + 1, 3));
    host.namespace_ = names[h % names.size()];
    host.name = QStringLiteral("%1-app-%2").arg(host.namespace_, pad(h + 1, 3));
    host.aliases = {QStringLiteral("10.%1.%2.%3").arg(h % names.size()).arg(h / 250).arg(h % 250 + 1)};
    host.note = words.below(3) == 0 ? words.sentence(20) : QString();
    host.createdAt = stamp;
    host.updatedAt = stamp;
    r.hosts.push_back(host);
  }
  const QStringList technologies = {QStringLiteral("PostgreSQL"), QStringLiteral("Redis"), QStringLiteral("Nginx"),
                                    QStringLiteral("Kafka"), QStringLiteral("Java")};
  for (int e = 0; e < c.entries; ++e) {
    ResourceEntry entry;
    entry.id = QStringLiteral("resource-%1").arg(pad(e + 1, 3));
    entry.hostId = r.hosts[static_cast<std::size_t>(e % c.hosts)].id;
    entry.type = static_cast<ResourceType>(e % 5);
    entry.technology = technologies[e % technologies.size()];
    entry.name = QStringLiteral("%1-%2").arg(entry.technology.toLower()).arg(e + 1);
    entry.project = QStringLiteral("%1项目").arg(words.word());
    entry.deploy = QStringLiteral("容器");
    entry.note = words.sentence(20);
    entry.tags = {words.word()};
    entry.createdAt = stamp;
    entry.updatedAt = stamp;
    r.entries.push_back(entry);
  }
  for (int p = 0; p < c.ports; ++p) {
    const ResourceHost& host = r.hosts[static_cast<std::size_t>(p % c.hosts)];
    const int ns = static_cast<int>(names.indexOf(host.namespace_));
    ResourcePort port;
    port.id = QStringLiteral("resource-port-%1").arg(pad(p + 1, 4));
    port.hostId = host.id;
    port.port = 20000 + ns * 5000 + p / c.hosts;
    port.label = QStringLiteral("服务 %1").arg(p + 1);
    if (p < c.entries) port.resourceId = r.entries[static_cast<std::size_t>(p)].id;
    port.softwareName = technologies[p % technologies.size()];
    port.planId = r.plans[static_cast<std::size_t>(ns)].id;
    port.allocationStrategy = QStringLiteral("sequential");
    port.allocatedAt = stamp;
    port.note = p % 3 == 0 ? words.sentence(16) : QString();
    r.ports.push_back(port);
  }
  return r;
}

// --- notes and links (their own storages) ---

QString noteDocument(int n, Words& words) {
  // About 4 KB of UTF-8: a heading and paragraphs of ~300 characters.
  Json blocks = Json::array();
  Json heading = Json::object();
  heading["id"] = "h1";
  heading["type"] = "heading";
  heading["level"] = 1;
  heading["text"] = toStd(QStringLiteral("第%1篇笔记").arg(n + 1));
  blocks.push_back(heading);
  std::size_t bytes = 0;
  for (int p = 0; bytes < 3700; ++p) {
    const QString text = words.sentence(200);
    Json insert = Json::object();
    insert["insert"] = toStd(text);
    Json newline = Json::object();
    newline["insert"] = "\n";
    Json block = Json::object();
    block["id"] = "p" + std::to_string(p + 1);
    block["type"] = "paragraph";
    block["delta"] = Json::array({insert, newline});
    blocks.push_back(block);
    bytes += static_cast<std::size_t>(text.toUtf8().size()) + 120;
  }
  Json doc = Json::object();
  doc["format"] = "blocks_v1";
  doc["version"] = 1;
  doc["blocks"] = blocks;
  return prettyJson(doc);
}

void writeNotes(const QString& root, const Counts& c, Words& words) {
  if (c.notes == 0) return;
  QStringList folders;
  const int top = 20;
  for (int t = 0; t < top && folders.size() < c.noteFolders; ++t) {
    const QString parent = NotesModuleStorage::createFolder(root, QStringLiteral("%1 %2").arg(words.word(), pad(t + 1)),
                                                            std::nullopt);
    folders << parent;
    for (int s = 1; s < c.noteFolders / top && folders.size() < c.noteFolders; ++s) {
      folders << NotesModuleStorage::createFolder(root, QStringLiteral("子目录 %1").arg(pad(s)), parent);
    }
  }
  const std::int64_t now = Clock::current().nowMicros();
  constexpr std::int64_t day = 86400LL * 1000000LL;
  for (int n = 0; n < c.notes; ++n) {
    const QString folder = folders[n % folders.size()];
    const std::int64_t created = now - (n % 365 + 1) * day;
    NotesModuleStorage::createSeedNativeNote(root, QStringLiteral("%1笔记 %2").arg(words.word()).arg(n + 1),
                                             noteDocument(n, words), created, folder, created + day / 2, n % 50 == 0);
  }
}

void writeLinks(const QString& root, const Counts& c, Words& words) {
  if (c.links == 0) return;
  QStringList spaces;
  for (int s = 0; s < 5; ++s) {
    if (auto id = NavigationModuleStorage::createSpace(root, QStringLiteral("第 %1 组常用入口").arg(s + 1),
                                                       QStringLiteral("%1空间").arg(words.word()) + QString::number(s + 1))) {
      spaces << *id;
    }
  }
  QStringList categories;
  for (int k = 0; k < c.linkCategories; ++k) {
    if (auto id = NavigationModuleStorage::createCategory(root, words.sentence(16),
                                                          QStringLiteral("%1分组 %2").arg(words.word(), pad(k + 1)),
                                                          spaces[k % spaces.size()])) {
      categories << *id;
    }
  }
  // Many links go through the bulk import (one meta.json write per
  // category; the drafts carry no emoji); a few one by one, as a user
  // makes them.
  const bool bulk = c.links > 1000;
  std::vector<std::vector<NavItemDraft>> drafts(static_cast<std::size_t>(categories.size()));
  for (int n = 0; n < c.links; ++n) {
    const QString url = n % 11 == 0 ? QStringLiteral("http://localhost:%1/app").arg(8000 + n % 100)
                                    : QStringLiteral("https://site%1.example/path?q=%1").arg(n);
    QStringList tags;
    if (n % 3 == 0) tags << words.word();
    const std::optional<QString> emoji = n % 7 == 0 ? std::optional<QString>(QStringLiteral("🔗")) : std::nullopt;
    const QString description = words.sentence(20);
    const QString title = QStringLiteral("站点 %1 %2").arg(n + 1).arg(words.word());
    if (bulk) {
      drafts[static_cast<std::size_t>(n % categories.size())].push_back({title, url, description, n % 5 == 0, tags});
    } else {
      NavigationModuleStorage::createItem(root, categories[n % categories.size()], description, emoji, n % 5 == 0,
                                          tags, title, url);
    }
  }
  for (std::size_t k = 0; bulk && k < drafts.size(); ++k) {
    std::shared_ptr<NavigationModuleStorage::ImportNames> names;
    QStringList ids;
    std::vector<QStringList> tags;
    for (std::size_t from = 0; from < drafts[k].size();) {
      NavigationModuleStorage::ItemsBatch batch =
          NavigationModuleStorage::createItemFiles(root, categories[static_cast<qsizetype>(k)], drafts[k], from, 1000,
                                                   names);
      if (batch.failure) std::rethrow_exception(batch.failure);
      ids << batch.ids;
      tags.insert(tags.end(), batch.tags.begin(), batch.tags.end());
      from = batch.next;
    }
    NavigationModuleStorage::recordCreatedItems(root, categories[static_cast<qsizetype>(k)], ids, tags);
  }
}

// --- stickies and passwords ---

std::vector<StickyNote> buildStickies(const Counts& c, const QDate& today, Words& words) {
  std::vector<StickyNote> notes;
  const QString stamp = formatTaskDate(today.addDays(-3)) + QStringLiteral(" 09:00");
  for (int n = 0; n < c.stickies; ++n) {
    StickyNote note;
    note.id = QStringLiteral("sticky-%1").arg(1767225600000000LL + n * 1000LL);
    note.title = QStringLiteral("%1便签 %2").arg(words.word()).arg(n + 1);
    note.text = words.sentence(40 + words.below(80));
    // The board (3,600 by 2,400) holds 13 by 11 places 270 by 210 apart;
    // the stickies fill them row by row, each next round 12 units lower
    // and to the right (a thousand stickies lie seven deep).
    const int place = n % 143;
    const int round = n / 143;
    note.x = 20 + (place % 13) * 270 + round * 12;
    note.y = 20 + (place / 13) * 210 + round * 12;
    note.zIndex = n + 1;
    note.checked = n % 9 == 0;
    note.createdAt = stamp;
    note.updatedAt = stamp;
    notes.push_back(note);
  }
  return notes;
}

// One vault of `c.passwords` entries, written by the module's own KDBX
// writer under the benchmarks' master password, then locked.
void writeVault(const QString& root, const Counts& c) {
  if (c.passwords == 0) return;
  PasswordsModuleStorage::initializeSecureStore(root, QStringLiteral("bench master password"));
  const PasswordsSnapshot loaded = PasswordsModuleStorage::read(root, {}, {});
  PasswordVault vault;
  vault.id = QStringLiteral("password-vault-1");
  vault.name = QStringLiteral("工作");
  std::vector<PasswordEntry> entries;
  entries.reserve(static_cast<std::size_t>(c.passwords));
  const QStringList groups = {QString(), QStringLiteral("Work"), QStringLiteral("Work/Mail"), QStringLiteral("Personal"),
                              QStringLiteral("Personal/银行")};
  for (int i = 0; i < c.passwords; ++i) {
    PasswordEntry e;
    e.id = QStringLiteral("password-entry-%1").arg(i);
    e.vaultId = vault.id;
    e.groupPath = groups[i % groups.size()];
    e.title = QStringLiteral("条目 %1").arg(i);
    e.account = QStringLiteral("user%1@example.com").arg(i);
    e.password = i % 50 == 0 ? QStringLiteral("Shared#Pass2026")
                 : i % 7 == 0 ? QStringLiteral("pw%1").arg(i)
                              : QStringLiteral("P4ss-%1-%2!x").arg(i).arg(i * 7919);
    e.website = QStringLiteral("https://site%1.example.com/login").arg(i);
    e.notes = QStringLiteral("note for %1").arg(i);
    e.tags = {QStringLiteral("tag%1").arg(i % 10), QStringLiteral("common")};
    e.favorite = i % 13 == 0;
    e.updatedAt = i % 3 == 0 ? QStringLiteral("2025-01-05 09:00") : QStringLiteral("2026-03-01 09:05");
    entries.push_back(std::move(e));
  }
  PasswordsModuleStorage::write(root, {vault}, entries, loaded.entriesOrigin);
  PasswordsModuleStorage::lock();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  bool ok = false;
  const bool everyModule = args.size() == 4 && args[3] == QLatin1String("--every-module");
  const double scale = args.size() == 3 || everyModule ? args[2].toDouble(&ok) : 0;
  if (!ok || scale < 0) {
    std::fprintf(stderr,
                 "usage: full_workspace_fixture ROOT SCALE [--every-module]   (SCALE: 0 for the empty root, 0.1, 0.3, "
                 "1...)\n");
    return 2;
  }
  const QString root = QDir(args[1]).absolutePath();
  QElapsedTimer timer;
  timer.start();
  QDir().mkpath(root);
  WorkspaceStore::ensureRootStructure(root);
  const Counts c = countsFor(scale, everyModule);
  const QDate today = Clock::current().nowLocal().date();
  Words words(20260301);

  const WorkspaceState seed =
      WorkspaceSeed::build().copyWith({.storage = WorkspaceStore::defaultStorageProfile(root)});
  std::vector<TaskWorkspace> boards = buildBoards(c, today, words);
  const QString workspaceId = boards.front().id;
  const QString boardId = boards.front().boards.empty() ? QString() : boards.front().boards.front().id;
  if (c.boards == 1 && c.tasks == 0) boards.front().boards.front().name = QStringLiteral("空看板");
  const std::vector<ScheduleEvent> events = buildEvents(c, seed, today, words);
  Resources resources = buildResources(c, today, words);
  WorkspaceState state = seed.copyWith({.activeWorkspaceId = workspaceId,
                                        .activeBoardId = boardId,
                                        .workspaces = makeSharedList(std::move(boards)),
                                        .events = makeSharedList(events)});
  if (c.stickies > 0) state = state.copyWith({.stickyNotes = makeSharedList(buildStickies(c, today, words))});
  if (c.hosts > 0) {
    state = state.copyWith({.resourceNamespaces = makeSharedList(std::move(resources.namespaces)),
                            .resourceHosts = makeSharedList(std::move(resources.hosts)),
                            .resources = makeSharedList(std::move(resources.entries)),
                            .resourcePorts = makeSharedList(std::move(resources.ports)),
                            .resourcePortPlans = makeSharedList(std::move(resources.plans))});
  } else if (scale <= 0) {
    state = state.copyWith({.resourceNamespaces = makeSharedList<ResourceNamespace>(),
                            .resourceHosts = makeSharedList<ResourceHost>(),
                            .resources = makeSharedList<ResourceEntry>(),
                            .resourcePorts = makeSharedList<ResourcePort>(),
                            .resourcePortPlans = makeSharedList<ResourcePortPlan>()});
  }
  WorkspaceStore::writeRoot(root, state, WorkspaceWriteScope::all());
  writeLinks(root, c, words);
  writeNotes(root, c, words);
  writeVault(root, c);
  std::printf("root %s scale %g: %d tasks in %d boards, %zu events, %d notes in %d folders, %d links in %d categories, "
              "%d hosts, %d ports, %d entries, %d stickies, %d passwords (%.1f s)\n",
              qPrintable(root), scale, c.tasks, c.boards, events.size(), c.notes, c.noteFolders, c.links,
              c.linkCategories, c.hosts, c.ports, c.entries, c.stickies, c.passwords, static_cast<double>(timer.elapsed()) / 1000.0);
  return 0;
}
