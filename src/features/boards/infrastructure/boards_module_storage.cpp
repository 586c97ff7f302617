#include "features/boards/infrastructure/boards_module_storage.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStringDecoder>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>

#include "core/diagnostics/diagnostic_log.h"
#include "core/storage/json.h"
#include "core/storage/json_fields.h"
#include "core/storage/known_files.h"
#include "core/storage/parallel_reads.h"
#include "core/storage/path_utils.h"
#include "core/storage/storage_fs.h"
#include "core/storage/unreadable_file.h"

namespace {

const QString kMeta = QStringLiteral("meta.json");
const QString kContent = QStringLiteral("content.txt");

// --- disk nodes of one scan ---

struct TaskDiskNode {
  QString id;
  QString directory;
  Json meta;
  bool used = false;
  bool removed = false;
  // The task whose text the folder's files hold since our last write, and
  // whether the folder then had the plain name of its title (no " N").
  std::optional<TaskItem> synced;
  bool plainName = false;
};
using TaskNodePtr = std::shared_ptr<TaskDiskNode>;

struct BoardDiskNode {
  QString id;
  QString directory;
  Json meta;
  std::vector<TaskNodePtr> tasks;
  bool used = false;
  bool removed = false;
};
using BoardNodePtr = std::shared_ptr<BoardDiskNode>;

struct WorkspaceDiskNode {
  QString id;
  QString directory;
  Json meta;
  std::vector<BoardNodePtr> boards;
  bool used = false;
  bool removed = false;
};
using WorkspaceNodePtr = std::shared_ptr<WorkspaceDiskNode>;

void rebasePath(QString& dir, const QString& from, const QString& to) {
  if (dir == from) {
    dir = to;
  } else if (dir.startsWith(from + QLatin1Char('/'))) {
    dir = to + dir.mid(from.size());
  }
}

struct BoardsSnapshot {
  std::vector<WorkspaceNodePtr> workspaces;
};

bool isAtOrUnder(const QString& path, const QString& folder) {
  return path == folder || (path.startsWith(folder) && path.size() > folder.size() && path.at(folder.size()) == '/');
}

QString parentOf(const QString& path) {
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  return slash < 0 ? QString() : path.left(slash);
}

[[noreturn]] void throwOs(const QString& what, const QString& path, int code) {
  throw FileSystemError(
      QStringLiteral("%1 (OS Error: %2, errno = %3)").arg(what, QString::fromLocal8Bit(std::strerror(code)), QString::number(code)),
      path, code);
}

void logDuplicate(const QString& what, const QString& id, const QString& where) {
  DiagnosticLog::error(QStringLiteral("boards.duplicate"),
                       QStringLiteral("%1 id %2 named twice in %3; read once").arg(what, id, where));
}

// A board folder held open while its own files and its tasks' are read:
// each is opened by a walk of one or two names from it instead of one
// through the whole path (a board holds a hundred tasks or more, two files
// each).
class OpenFolder {
 public:
  explicit OpenFolder(const QString& path)
      : path_(path), fd_(::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
  ~OpenFolder() {
    if (fd_ >= 0) ::close(fd_);
  }
  OpenFolder(const OpenFolder&) = delete;
  OpenFolder& operator=(const OpenFolder&) = delete;

  int fd() const { return fd_; }
  // The name of `file` in `folder` relative to this folder, when `folder`
  // is this folder or one directly inside it and this folder is open.
  std::optional<QByteArray> relative(const QString& folder, const QString& file) const {
    if (fd_ < 0) return std::nullopt;
    if (folder == path_) return QFile::encodeName(file);
    if (folder.size() <= path_.size() + 1 || !folder.startsWith(path_) || folder.at(path_.size()) != QLatin1Char('/')) {
      return std::nullopt;
    }
    const QString inner = folder.mid(path_.size() + 1);
    if (inner.contains(QLatin1Char('/')) || inner == QLatin1String(".") || inner == QLatin1String("..")) {
      return std::nullopt;
    }
    return QFile::encodeName(inner + QLatin1Char('/') + file);
  }

 private:
  const QString path_;
  const int fd_;
};

// The file `file` of `folder` as bytes; nothing when it does not exist.
// With `known`, the file is recorded as read (by its whole path). With
// `open`, it is opened from that folder when it lies there.
std::optional<QByteArray> readBytes(const QString& folder, const QString& file, KnownEntries* known,
                                    const OpenFolder* open = nullptr) {
  const QString path = PathUtils::join(folder, file);
  const std::optional<QByteArray> relative = open ? open->relative(folder, file) : std::nullopt;
  auto read = relative ? known_files::readWithStampAt(open->fd(), *relative, path) : known_files::readWithStamp(path);
  if (!read) return std::nullopt;
  if (known) known->recordRead(path, *read);
  return std::move(read->bytes);
}

// UTF-8 text with a leading byte-order mark dropped; nothing when the bytes
// are not valid UTF-8.
std::optional<QString> decodeUtf8(const QByteArray& bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = decoder.decode(bytes);
  if (decoder.hasError()) return std::nullopt;
  if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
  return text;
}

// A meta.json as an object: missing, blank, unparsable or non-object files
// count as empty. A file that is not UTF-8, not JSON or not an object is kept
// aside first, since the next write replaces it.
Json readMeta(const QString& folder, KnownEntries* known, const OpenFolder* open = nullptr) {
  const QString path = PathUtils::join(folder, kMeta);
  const auto bytes = readBytes(folder, kMeta, known, open);
  if (!bytes) return Json::object();
  const auto text = decodeUtf8(*bytes);
  if (!text) {
    unreadable_file::preserve(path, QStringLiteral("not UTF-8 text"));
    return Json::object();
  }
  if (text->trimmed().isEmpty()) return Json::object();
  Json parsed = Json::parse(text->toStdString(), nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) {
    unreadable_file::preserve(path, parsed.is_discarded() ? QStringLiteral("not JSON") : QStringLiteral("not a JSON object"));
    return Json::object();
  }
  return parsed;
}

// Trimmed text of a meta key; a value of another type counts as absent
// (the file kept aside, since the next write replaces it), so one
// hand-edited file cannot stop the whole load.
QString metaText(const Json& meta, const char* key, const QString& folder, const QString& fallback = QString()) {
  return StorageFs::readStringKeeping(meta, key, PathUtils::join(folder, kMeta), fallback);
}

// The folders in `folder` (hidden ones too; links are neither listed nor
// followed, and files, pipes and sockets are no folders), as paths sorted
// by UTF-16 code units; none when it cannot be listed. Read with readdir: the
// entry's type comes with its name, and only an entry of unknown type is
// asked with lstat (a directory iterator made a file info of every entry,
// 4 us each here, 8 ms of a start's boards read at 2,000 tasks).
QStringList listDirectories(const QString& folder) {
  QStringList paths;
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(QFile::encodeName(folder).constData()), &::closedir);
  if (!dir) return paths;
  while (const dirent* entry = ::readdir(dir.get())) {
    const char* name = entry->d_name;
    if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
    bool isFolder = entry->d_type == DT_DIR;
    if (entry->d_type == DT_UNKNOWN) {
      struct stat st;
      isFolder = ::fstatat(::dirfd(dir.get()), name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
    }
    if (isFolder) paths.push_back(PathUtils::join(folder, QFile::decodeName(name)));
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

QString nodeId(const Json& meta, const QString& root, const QString& directory) {
  return metaText(meta, "id", directory, StorageFs::relativePathFromRoot(root, directory));
}

// Lists the folders of `folder`; with `known`, the folder is recorded with
// the stamp it had before the listing.
QStringList listRecorded(const QString& folder, KnownEntries* known) {
  if (!known) return listDirectories(folder);
  const qint64 clock = known_files::coarseNowNs();
  const auto stamp = known_files::stampOf(folder);
  QStringList list = listDirectories(folder);
  if (stamp) known->recordFolder(folder, *stamp, known_files::settled(*stamp, clock));
  return list;
}

// What a part of the tree read on a helper thread gave, with the entries
// it recorded.
template <class T>
struct ReadPart {
  T value;
  KnownEntries reads;
};

// The part's entries and what it kept aside, taken over by the reading
// thread in the order one read after another would have made them.
template <class T>
T takePart(parallel_reads::HeldPart<ReadPart<T>>& part, KnownEntries* known) {
  if (known) known->recordReadsOf(std::move(part.value.reads));
  unreadable_file::handOver(std::move(part.keeps));
  return std::move(part.value.value);
}

// `read(i, known)` for every i in [0, count), board folders side by side:
// a tree of thousands of small files is read at the pace of opening them
// one by one otherwise. The parts come back in index order.
template <class Read>
auto readParts(std::size_t count, bool recording, Read&& read) {
  using T = decltype(read(std::size_t{}, static_cast<KnownEntries*>(nullptr)));
  return parallel_reads::byIndexHeld(count, [&](std::size_t i) {
    KnownEntries reads;
    T value = read(i, recording ? &reads : nullptr);
    return ReadPart<T>{std::move(value), std::move(reads)};
  });
}

// One board folder: its task folders listed, its own and every task's
// meta.json read.
BoardNodePtr scanBoard(const QString& root, const QString& directory, KnownEntries* known) {
  auto b = std::make_shared<BoardDiskNode>();
  b->directory = directory;
  const QStringList taskDirs = listRecorded(directory, known);
  const OpenFolder open(directory);
  b->meta = readMeta(directory, known, &open);
  b->id = nodeId(b->meta, root, directory);
  for (const QString& tDir : taskDirs) {
    auto t = std::make_shared<TaskDiskNode>();
    t->directory = tDir;
    // A task folder itself is not recorded: nothing in it but its two
    // files (recorded each) is ever looked at, and a task folder added,
    // removed or renamed changes its board folder's stamp.
    t->meta = readMeta(tDir, known, &open);
    t->id = nodeId(t->meta, root, tDir);
    b->tasks.push_back(std::move(t));
  }
  return b;
}

// The tree as it lies on disk. With `known`, every folder listed and every
// file read is recorded. The board folders are read side by side; what
// they record and keep aside is taken over in the order of one scan.
BoardsSnapshot scan(const QString& root, KnownEntries* known) {
  const QString boards = BoardsModuleStorage::boardsFolder(root);
  if (!QDir().mkpath(boards)) throwOs(QStringLiteral("Creation failed"), boards, errno ? errno : EIO);
  BoardsSnapshot snapshot;
  std::vector<QStringList> boardDirsOf;
  std::vector<QString> boardDirs;
  for (const QString& wDir : listRecorded(boards, known)) {
    auto w = std::make_shared<WorkspaceDiskNode>();
    w->directory = wDir;
    boardDirsOf.push_back(listRecorded(wDir, known));
    for (const QString& bDir : boardDirsOf.back()) boardDirs.push_back(bDir);
    snapshot.workspaces.push_back(std::move(w));
  }
  auto parts = readParts(boardDirs.size(), known != nullptr,
                         [&](std::size_t i, KnownEntries* reads) { return scanBoard(root, boardDirs[i], reads); });
  std::size_t next = 0;
  for (std::size_t i = 0; i < snapshot.workspaces.size(); ++i) {
    WorkspaceDiskNode& w = *snapshot.workspaces[i];
    w.meta = readMeta(w.directory, known);
    w.id = nodeId(w.meta, root, w.directory);
    for (qsizetype k = 0; k < boardDirsOf[i].size(); ++k) w.boards.push_back(takePart(parts[next++], known));
  }
  return snapshot;
}

// Nodes by id, first one wins; later ones are logged.
template <class Ptr>
QHash<QString, Ptr> indexById(const std::vector<Ptr>& nodes, const QString& what, const QString& where,
                              std::vector<Ptr>* ordered = nullptr) {
  QHash<QString, Ptr> index;
  for (const auto& node : nodes) {
    if (index.contains(node->id)) {
      logDuplicate(what, node->id, where);
      continue;
    }
    index.insert(node->id, node);
    if (ordered) ordered->push_back(node);
  }
  return index;
}

// A present value of a meta file that is not a list reads as an empty one;
// the file (`where`) is kept aside, since the next write replaces it.
bool isListKeeping(const Json* value, const QString& where, const QString& what = QStringLiteral("an order")) {
  if (!value || value->is_null()) return false;
  if (value->is_array()) return true;
  unreadable_file::preserveResetValue(where, what + QStringLiteral(" is not a list"));
  return false;
}

// Texts of a JSON list, trimmed, empty ones and repeats dropped (repeats are
// logged).
QStringList readStringList(const Json* value, const QString& where) {
  QStringList out;
  if (!isListKeeping(value, where)) return out;
  QSet<QString> seen;
  for (const Json& item : *value) {
    const QString text = json_fields::valueText(item).trimmed();
    if (text.isEmpty()) continue;
    if (seen.contains(text)) {
      logDuplicate(QStringLiteral("entry"), text, where);
      continue;
    }
    seen.insert(text);
    out.push_back(text);
  }
  return out;
}


// Lanes of a JSON value: each list element a lane read like a string list;
// an id already placed in an earlier lane is dropped (logged).
std::vector<QStringList> readStringColumns(const Json* value, const QString& where) {
  std::vector<QStringList> lanes;
  if (!isListKeeping(value, where)) return lanes;
  QSet<QString> seen;
  for (const Json& lane : *value) {
    if (!isListKeeping(&lane, where, QStringLiteral("a lane"))) continue;
    QStringList kept;
    for (const QString& id : readStringList(&lane, where)) {
      if (seen.contains(id)) {
        logDuplicate(QStringLiteral("board"), id, where);
        continue;
      }
      seen.insert(id);
      kept.push_back(id);
    }
    lanes.push_back(kept);
  }
  return lanes;
}

QStringList flattenColumns(const std::vector<QStringList>& lanes) {
  QStringList out;
  for (const auto& lane : lanes) out += lane;
  return out;
}

const Json* metaValue(const Json& meta, const char* key) {
  const auto it = meta.find(key);
  return it == meta.end() ? nullptr : &*it;
}

// Header values are single lines.
QString headerValue(QString text) {
  text.replace(QLatin1Char('\r'), QLatin1Char(' '));
  text.replace(QLatin1Char('\n'), QLatin1Char(' '));
  return text;
}

QString trimEnd(const QString& text) {
  qsizetype end = text.size();
  while (end > 0 && text.at(end - 1).isSpace()) --end;
  return text.left(end);
}

Json lanesJson(const std::vector<QStringList>& lanes) {
  Json out = Json::array();
  for (const auto& lane : lanes) out.push_back(jsonTextList(lane));
  return out;
}

QStringList boardIdsOf(const TaskWorkspace& workspace) {
  QStringList ids;
  for (const auto& b : workspace.boards) ids.push_back(b.id);
  return ids;
}

// --- the writer ---

class TreeWriter {
 public:
  // `known` holds what the disk has at every recorded path: either checked
  // just now (the mirror of the last write or read, every entry unchanged),
  // or recorded by the scan this writer starts from.
  TreeWriter(QString root, BoardsSnapshot snapshot, KnownEntries& known)
      : root_(std::move(root)), snapshot_(std::move(snapshot)), known_(known) {
    boards_ = BoardsModuleStorage::boardsFolder(root_);
    for (const auto& w : snapshot_.workspaces) {
      nodesW_.push_back(w);
      for (const auto& b : w->boards) {
        nodesB_.push_back(b);
        for (const auto& t : b->tasks) nodesT_.push_back(t);
      }
    }
  }

  BoardsWriteStats run(const std::vector<TaskWorkspace>& workspaces) {
    for (const auto& w : workspaces) {
      listedWorkspaces_.insert(w.id);
      for (const auto& b : w.boards) {
        listedBoards_.insert(b.id);
        for (const auto& t : b.tasks) listedTasks_.insert(t.id);
      }
    }
    // Nodes anywhere in the tree, so that a board or task that moved to
    // another parent takes its folder (and the user's files in it) along.
    for (const auto& w : snapshot_.workspaces) {
      for (const auto& b : w->boards) {
        if (!allBoards_.contains(b->id)) allBoards_.insert(b->id, b);
        for (const auto& t : b->tasks) {
          if (!allTasks_.contains(t->id)) allTasks_.insert(t->id, t);
        }
      }
    }
    const auto index = indexById(snapshot_.workspaces, QStringLiteral("workspace"), boards_);
    for (const auto& node : snapshot_.workspaces) {
      if (index.value(node->id) != node || listedWorkspaces_.contains(node->id)) continue;
      bool keepsListed = false;
      for (const auto& b : node->boards) {
        if (listedBoards_.contains(b->id)) keepsListed = true;
        for (const auto& t : b->tasks) {
          if (listedTasks_.contains(t->id)) keepsListed = true;
        }
      }
      removeNode(node->directory, keepsListed);
    }
    for (const auto& workspace : workspaces) {
      WorkspaceNodePtr node = index.value(workspace.id);
      if (node && node->used) node = nullptr;
      syncWorkspace(node, workspace);
    }
    for (const auto& dir : deferred_) {
      if (QFileInfo(dir).isDir()) deleteTree(dir);
    }
    Json order = Json::array();
    for (const auto& w : workspaces) order.push_back(toStd(w.id));
    Json meta = Json::object();
    meta["workspaceOrder"] = order;
    writeJson(PathUtils::join(boards_, kMeta), meta);
    // Our own changes inside these folders are not someone else's.
    for (const QString& dir : touched_) {
      if (!isTaskFolder(dir)) known_.recordTouchedFolder(dir);
    }
    return stats_;
  }

  // The tree as a scan would now find it: every node that was not deleted,
  // under the folder it now lies in, sorted by path.
  BoardsSnapshot finalSnapshot() {
    if (stats_.directoriesCreated + stats_.directoriesRenamed + stats_.directoriesDeleted == 0) {
      // No folder created, moved or deleted: the tree is the one started from.
      for (const auto& w : nodesW_) {
        w->meta = Json();
        w->used = false;
      }
      for (const auto& b : nodesB_) {
        b->meta = Json();
        b->used = false;
      }
      for (const auto& t : nodesT_) {
        t->meta = Json();
        t->used = false;
      }
      return std::move(snapshot_);
    }
    BoardsSnapshot out;
    QHash<QString, WorkspaceNodePtr> workspaceAt;
    QHash<QString, BoardNodePtr> boardAt;
    for (const auto& w : nodesW_) {
      if (w->removed || parentOf(w->directory) != boards_) continue;
      w->boards.clear();
      w->meta = Json();
      w->used = false;
      workspaceAt.insert(w->directory, w);
      out.workspaces.push_back(w);
    }
    for (const auto& b : nodesB_) {
      if (b->removed) continue;
      const auto w = workspaceAt.value(parentOf(b->directory));
      if (!w) continue;
      b->tasks.clear();
      b->meta = Json();
      b->used = false;
      boardAt.insert(b->directory, b);
      w->boards.push_back(b);
    }
    for (const auto& t : nodesT_) {
      if (t->removed) continue;
      const auto b = boardAt.value(parentOf(t->directory));
      if (!b) continue;
      t->meta = Json();
      t->used = false;
      b->tasks.push_back(t);
    }
    auto byPath = [](const auto& a, const auto& b) { return a->directory < b->directory; };
    std::sort(out.workspaces.begin(), out.workspaces.end(), byPath);
    for (const auto& w : out.workspaces) {
      std::sort(w->boards.begin(), w->boards.end(), byPath);
      for (const auto& b : w->boards) std::sort(b->tasks.begin(), b->tasks.end(), byPath);
    }
    return out;
  }

 private:
  void syncWorkspace(WorkspaceNodePtr node, const TaskWorkspace& workspace) {
    if (!node) {
      node = std::make_shared<WorkspaceDiskNode>();
      node->id = workspace.id;
      nodesW_.push_back(node);
    }
    node->used = true;
    const std::optional<QString> current = node->directory.isEmpty() ? std::nullopt : std::optional(node->directory);
    const QString dir = ensureDirectory(workspace.name, current, boards_);
    node->directory = dir;
    std::vector<BoardNodePtr> boards = node->boards;
    const auto index = indexById(boards, QStringLiteral("board"), dir);
    QSet<QString> own;
    for (const auto& b : workspace.boards) own.insert(b.id);
    for (const auto& b : boards) {
      if (index.value(b->id) != b || own.contains(b->id)) continue;
      // A board listed elsewhere is moved there by its own sync.
      if (listedBoards_.contains(b->id)) continue;
      bool keepsListed = false;
      for (const auto& t : b->tasks) {
        if (listedTasks_.contains(t->id)) keepsListed = true;
      }
      removeNode(b->directory, keepsListed);
    }
    for (const auto& board : workspace.boards) {
      BoardNodePtr b = index.value(board.id);
      if (!b || b->used) b = allBoards_.value(board.id);
      if (b && b->used) b = nullptr;
      syncBoard(board, dir, b);
    }
    Json meta = Json::object();
    meta["id"] = toStd(workspace.id);
    meta["name"] = toStd(workspace.name);
    meta["description"] = toStd(workspace.description);
    meta["boardColumns"] = lanesJson(normalizeBoardColumns(workspace.boardColumns, boardIdsOf(workspace)));
    writeJson(PathUtils::join(dir, kMeta), meta);
  }

  void syncBoard(const TaskBoard& board, const QString& workspaceDir, BoardNodePtr node) {
    if (!node) {
      node = std::make_shared<BoardDiskNode>();
      node->id = board.id;
      nodesB_.push_back(node);
    }
    node->used = true;
    const std::optional<QString> current = node->directory.isEmpty() ? std::nullopt : std::optional(node->directory);
    const QString dir = ensureDirectory(board.name, current, workspaceDir);
    node->directory = dir;
    std::vector<TaskNodePtr> tasks = node->tasks;
    const auto index = indexById(tasks, QStringLiteral("task"), dir);
    QSet<QString> own;
    for (const auto& t : board.tasks) own.insert(t.id);
    for (const auto& t : tasks) {
      if (index.value(t->id) != t || own.contains(t->id) || listedTasks_.contains(t->id)) continue;
      removeNode(t->directory, false);
    }
    Json order = Json::array();
    for (const auto& task : board.tasks) {
      TaskNodePtr t = index.value(task.id);
      if (!t || t->used) t = allTasks_.value(task.id);
      if (t && t->used) t = nullptr;
      syncTask(task, dir, t);
      order.push_back(toStd(task.id));
    }
    Json meta = Json::object();
    meta["id"] = toStd(board.id);
    meta["name"] = toStd(board.name);
    meta["focus"] = toStd(board.focus);
    meta["team"] = toStd(board.team);
    meta["taskOrder"] = order;
    writeJson(PathUtils::join(dir, kMeta), meta);
  }

  void syncTask(const TaskItem& task, const QString& boardDir, TaskNodePtr node) {
    // The task as last written, in its folder under this board, and that
    // folder named plainly after the title: nothing can have to change
    // (the files were found unchanged before this write began).
    if (node && node->synced && node->plainName && *node->synced == task && parentOf(node->directory) == boardDir &&
        !node->directory.isEmpty()) {
      node->used = true;
      return;
    }
    if (!node) {
      node = std::make_shared<TaskDiskNode>();
      node->id = task.id;
      nodesT_.push_back(node);
    }
    node->used = true;
    node->synced.reset();
    const std::optional<QString> current = node->directory.isEmpty() ? std::nullopt : std::optional(node->directory);
    const QString dir = ensureDirectory(task.title, current, boardDir);
    node->directory = dir;
    writeText(PathUtils::join(dir, kContent), BoardsModuleStorage::buildTaskContent(task));
    Json meta = Json::object();
    meta["id"] = toStd(task.id);
    const QString createdAt = task.createdAt.trimmed();
    if (!createdAt.isEmpty()) meta["createdAt"] = toStd(createdAt);
    writeJson(PathUtils::join(dir, kMeta), meta);
    node->synced = task;
    node->plainName = StorageFs::entityName(dir) == BoardsModuleStorage::directoryNameFor(task.title);
  }

  // The entity's folder in `parent`, named after `name`: created, renamed
  // or moved from `current`, or kept.
  QString ensureDirectory(const QString& name, std::optional<QString> current, const QString& parent) {
    if (current && !QFileInfo(*current).isDir()) current.reset();  // vanished meanwhile
    const QString wanted = BoardsModuleStorage::directoryNameFor(name);
    std::optional<QString> own;
    if (current && QFileInfo(*current).absolutePath() == QFileInfo(parent).absoluteFilePath()) {
      own = StorageFs::entityName(*current);
    }
    const QString target = PathUtils::join(parent, StorageFs::nextAvailableName(parent, wanted, true, own));
    guard(target);
    if (!current) {
      if (!QDir().mkpath(target)) throwOs(QStringLiteral("Creation failed"), target, errno ? errno : EIO);
      ++stats_.directoriesCreated;
      touched_.insert(target);
      touched_.insert(parent);
      return target;
    }
    if (*current == target) return target;
    guard(*current);
    if (::rename(QFile::encodeName(*current).constData(), QFile::encodeName(target).constData()) != 0) {
      throwOs(QStringLiteral("Rename failed"), *current, errno);
    }
    ++stats_.directoriesRenamed;
    rebase(*current, target);
    touched_.insert(parentOf(*current));
    touched_.insert(parent);
    touched_.insert(target);
    return target;
  }

  // A folder three levels below the boards folder (workspace/board/task).
  bool isTaskFolder(const QString& dir) const {
    return dir.size() > boards_.size() && dir.mid(boards_.size() + 1).count(QLatin1Char('/')) == 2;
  }

  // Every node, recorded entry and pending path at or below `from` now lies
  // below `to`.
  void rebase(const QString& from, const QString& to) {
    for (auto& w : nodesW_) rebasePath(w->directory, from, to);
    for (auto& b : nodesB_) rebasePath(b->directory, from, to);
    for (auto& t : nodesT_) rebasePath(t->directory, from, to);
    for (auto& dir : deferred_) rebasePath(dir, from, to);
    QSet<QString> touched;
    for (QString dir : touched_) {
      rebasePath(dir, from, to);
      touched.insert(dir);
    }
    touched_ = std::move(touched);
    known_.rebase(from, to);
  }

  // Deletes the folder of a removed entity now, or at the end of the write
  // when a listed entity still lies inside it (it moves out first).
  void removeNode(const QString& directory, bool later) {
    if (later) {
      deferred_.push_back(directory);
      return;
    }
    if (QFileInfo(directory).isDir()) deleteTree(directory);
  }

  void deleteTree(const QString& directory) {
    guard(directory);
    // Forgotten first: a folder deleted halfway is not what was recorded.
    known_.forgetUnder(directory);
    for (auto it = touched_.begin(); it != touched_.end();) {
      it = isAtOrUnder(*it, directory) ? touched_.erase(it) : std::next(it);
    }
    touched_.insert(parentOf(directory));
    for (auto& w : nodesW_) w->removed = w->removed || isAtOrUnder(w->directory, directory);
    for (auto& b : nodesB_) b->removed = b->removed || isAtOrUnder(b->directory, directory);
    for (auto& t : nodesT_) t->removed = t->removed || isAtOrUnder(t->directory, directory);
    removeRecursively(directory);
    ++stats_.directoriesDeleted;
  }

  // Removes a folder and everything in it without following symbolic links
  // (a link is removed, never what it points to).
  static void removeRecursively(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    if (::lstat(native.constData(), &st) != 0) {
      if (errno == ENOENT) return;
      throwOs(QStringLiteral("Deletion failed"), path, errno);
    }
    if (S_ISDIR(st.st_mode)) {
      const QStringList names =
          QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::NoSort);
      for (const QString& name : names) removeRecursively(path + QLatin1Char('/') + name);
      if (::rmdir(native.constData()) != 0) throwOs(QStringLiteral("Deletion failed"), path, errno);
    } else if (::unlink(native.constData()) != 0) {
      throwOs(QStringLiteral("Deletion failed"), path, errno);
    }
  }

  void guard(const QString& path) const {
    if (path == boards_ || !PathUtils::isInside(boards_, path)) {
      throw FileSystemError(QStringLiteral("Refused a path outside the boards folder"), path, EPERM);
    }
  }

  void writeBytes(const QString& path, const QByteArray& utf8) {
    if (writeKnownFile(known_, path, utf8)) {
      ++stats_.filesWritten;
      // The temporary file (and a copy kept aside) changed the folder too.
      touched_.insert(parentOf(path));
    }
  }
  void writeText(const QString& path, const QString& text) { writeBytes(path, text.toUtf8()); }
  void writeJson(const QString& path, const Json& map) { writeBytes(path, prettyJson(map).toUtf8()); }

  QString root_;
  QString boards_;
  BoardsSnapshot snapshot_;
  KnownEntries& known_;
  std::vector<WorkspaceNodePtr> nodesW_;
  std::vector<BoardNodePtr> nodesB_;
  std::vector<TaskNodePtr> nodesT_;
  QSet<QString> listedWorkspaces_, listedBoards_, listedTasks_;
  QHash<QString, BoardNodePtr> allBoards_;
  QHash<QString, TaskNodePtr> allTasks_;
  std::vector<QString> deferred_;
  QSet<QString> touched_;
  BoardsWriteStats stats_;
};

// --- the reader ---

ParsedTaskContent readTaskContent(const QString& directory, KnownEntries* known, const OpenFolder* open) {
  const QString path = PathUtils::join(directory, kContent);
  const auto bytes = readBytes(directory, kContent, known, open);
  if (!bytes) return {};
  auto text = decodeUtf8(*bytes);
  if (!text) {
    // Read what can be read; the original bytes are kept beside it because
    // the next write replaces the file.
    unreadable_file::preserve(path, QStringLiteral("not UTF-8 text"));
    text = QString::fromUtf8(*bytes);
  }
  return BoardsModuleStorage::parseTaskContent(*text);
}

TaskItem readTask(const TaskDiskNode& node, KnownEntries* known, const OpenFolder* open) {
  const ParsedTaskContent content = readTaskContent(node.directory, known, open);
  const auto& h = content.header;
  TaskItem t;
  t.id = metaText(node.meta, "id", node.directory, node.id);
  t.title = StorageFs::readHeaderValue(h, QStringLiteral("title"), StorageFs::entityName(node.directory));
  t.description = content.description;
  t.status = StorageFs::readHeaderValue(h, QStringLiteral("status"), QStringLiteral("planned"));
  const QString priority = StorageFs::readHeaderValue(h, QStringLiteral("priority"));
  t.priority = normalizeTaskPriority(priority);
  t.importance = normalizeTaskImportance(StorageFs::readHeaderValue(h, QStringLiteral("importance")), t.priority);
  t.urgency = normalizeTaskUrgency(StorageFs::readHeaderValue(h, QStringLiteral("urgency")), t.priority);
  const QString order = StorageFs::readHeaderValue(h, QStringLiteral("quadrantorder"));
  t.quadrantOrder = normalizeTaskQuadrantOrder(order.isEmpty() ? Json() : Json(toStd(order)));
  t.completed = t.status == QLatin1String("done");
  t.createdAt = metaText(node.meta, "createdAt", node.directory);
  t.due = StorageFs::readHeaderValue(h, QStringLiteral("due"));
  t.colorHex = normalizeTaskColorHex(StorageFs::readHeaderValue(h, QStringLiteral("color")), t.priority);
  return t;
}

TaskBoard readBoard(const BoardDiskNode& node, KnownEntries* known) {
  std::vector<TaskNodePtr> ordered;
  const auto index = indexById(node.tasks, QStringLiteral("task"), node.directory, &ordered);
  TaskBoard b;
  b.id = metaText(node.meta, "id", node.directory, node.id);
  b.name = metaText(node.meta, "name", node.directory, StorageFs::entityName(node.directory));
  b.focus = metaText(node.meta, "focus", node.directory);
  b.team = metaText(node.meta, "team", node.directory);
  QSet<QString> done;
  const OpenFolder open(node.directory);
  for (const QString& id : readStringList(metaValue(node.meta, "taskOrder"), node.directory + QStringLiteral("/meta.json"))) {
    const auto t = index.value(id);
    if (!t) continue;
    done.insert(id);
    b.tasks.push_back(readTask(*t, known, &open));
  }
  for (const auto& t : ordered) {
    if (!done.contains(t->id)) b.tasks.push_back(readTask(*t, known, &open));
  }
  return b;
}

// The boards of a workspace that its read takes: the first of each id.
std::vector<const BoardDiskNode*> boardsRead(const WorkspaceDiskNode& node) {
  QSet<QString> seen;
  std::vector<const BoardDiskNode*> out;
  for (const auto& b : node.boards) {
    if (seen.contains(b->id)) continue;
    seen.insert(b->id);
    out.push_back(b.get());
  }
  return out;
}

// `boardOf` gives each board taken, read as readBoard reads it.
TaskWorkspace readWorkspace(const WorkspaceDiskNode& node, KnownEntries* known,
                            const std::function<TaskBoard(const BoardDiskNode&)>& boardOf) {
  std::vector<BoardNodePtr> ordered;
  const auto index = indexById(node.boards, QStringLiteral("board"), node.directory, &ordered);
  QStringList scanIds;
  for (const auto& b : ordered) scanIds.push_back(b->id);
  const std::vector<QStringList> lanes =
      readStringColumns(metaValue(node.meta, "boardColumns"), node.directory + QStringLiteral("/meta.json"));
  TaskWorkspace w;
  w.id = metaText(node.meta, "id", node.directory, node.id);
  w.name = metaText(node.meta, "name", node.directory, StorageFs::entityName(node.directory));
  w.description = metaText(node.meta, "description", node.directory);
  QSet<QString> done;
  for (const QString& id : flattenColumns(normalizeBoardColumns(lanes, scanIds))) {
    if (done.contains(id)) continue;
    done.insert(id);
    w.boards.push_back(boardOf(*index.value(id)));
  }
  w.boardColumns = normalizeBoardColumns(lanes, boardIdsOf(w));
  return w;
}

// Lanes of `workspace` appended to the merged workspace, skipping boards
// already taken.
void appendWorkspace(const TaskWorkspace& workspace, std::vector<TaskBoard>& boards, std::vector<QStringList>& lanes,
                     QSet<QString>& taken) {
  QHash<QString, const TaskBoard*> byId;
  for (const auto& b : workspace.boards) {
    if (!byId.contains(b.id)) byId.insert(b.id, &b);
  }
  for (const auto& lane : normalizeBoardColumns(workspace.boardColumns, boardIdsOf(workspace))) {
    QStringList kept;
    for (const auto& id : lane) {
      if (taken.contains(id)) continue;
      taken.insert(id);
      boards.push_back(*byId.value(id));
      kept.push_back(id);
    }
    if (!kept.isEmpty()) lanes.push_back(kept);
  }
}


bool isLegacyDefaultWorkspaceId(const QString& id) {
  return id == QLatin1String("workspace-product") || id == QLatin1String("workspace-personal");
}

bool hasLegacyDefaultWorkspace(const std::vector<TaskWorkspace>& workspaces) {
  return std::any_of(workspaces.begin(), workspaces.end(),
                     [](const TaskWorkspace& w) { return isLegacyDefaultWorkspaceId(w.id); });
}

// --- what the last write or read left on disk, per data root ---

// The tree as this process last wrote or read it: its nodes and every
// folder and file recorded with its stamp. A write starts from it instead of
// scanning when every recorded entry is unchanged on disk (one lstat each,
// nothing read); anything else (a change by someone else, a failed write, a
// first write) makes the write scan the tree as before.
struct BoardsMirror {
  std::recursive_mutex mutex;
  BoardsSnapshot snapshot;
  KnownEntries entries;
  bool valid = false;

  void invalidate() {
    valid = false;
    snapshot = {};
    entries.clear();
  }
};

// The mirrors of the few roots used last (a process works on one root; tests
// and root switches use others).
std::shared_ptr<BoardsMirror> mirrorFor(const QString& root) {
  static std::mutex mutex;
  static std::vector<std::pair<QString, std::shared_ptr<BoardsMirror>>> mirrors;
  constexpr std::size_t kKept = 4;
  std::lock_guard lock(mutex);
  for (auto it = mirrors.begin(); it != mirrors.end(); ++it) {
    if (it->first != root) continue;
    auto found = *it;
    mirrors.erase(it);
    mirrors.insert(mirrors.begin(), found);
    return found.second;
  }
  auto mirror = std::make_shared<BoardsMirror>();
  mirrors.insert(mirrors.begin(), {root, mirror});
  if (mirrors.size() > kKept) mirrors.pop_back();
  return mirror;
}

BoardsWriteStats writeLocked(BoardsMirror& mirror, const QString& root, const std::vector<TaskWorkspace>& workspaces) {
  const bool fromMirror = mirror.valid && mirror.entries.allUnchanged();
  BoardsSnapshot start;
  if (fromMirror) {
    start = std::move(mirror.snapshot);
  } else {
    mirror.entries.beginPass();
    start = scan(root, &mirror.entries);
  }
  mirror.valid = false;
  try {
    TreeWriter writer(root, std::move(start), mirror.entries);
    BoardsWriteStats stats = writer.run(workspaces);
    stats.scannedTree = !fromMirror;
    if (!fromMirror) mirror.entries.endPass();
    mirror.snapshot = writer.finalSnapshot();
    mirror.valid = true;
    return stats;
  } catch (...) {
    // Nothing recorded may claim a file holds what failed to reach it.
    mirror.invalidate();
    throw;
  }
}

std::vector<TaskWorkspace> readLocked(BoardsMirror& mirror, const QString& root,
                                      const std::optional<std::vector<TaskWorkspace>>& fallback) {
  mirror.valid = false;
  mirror.entries.beginPass();
  BoardsSnapshot snapshot;
  try {
    snapshot = scan(root, &mirror.entries);
  } catch (...) {
    mirror.invalidate();
    throw;
  }
  const QString boards = BoardsModuleStorage::boardsFolder(root);
  if (snapshot.workspaces.empty()) {
    if (fallback && !fallback->empty()) {
      writeLocked(mirror, root, *fallback);
      return readLocked(mirror, root, std::nullopt);
    }
    mirror.invalidate();
    Json meta = Json::object();
    meta["workspaceOrder"] = Json::array();
    StorageFs::writeJsonIfChanged(PathUtils::join(boards, kMeta), meta, prettyJson);
    return {};
  }
  std::vector<TaskWorkspace> list;
  try {
    std::vector<WorkspaceNodePtr> ordered;
    const auto index = indexById(snapshot.workspaces, QStringLiteral("workspace"), boards, &ordered);
    // Every board a workspace takes is read exactly once, side by side;
    // the workspaces are then put together in order, each board's part
    // taken over where one read after another would have read it.
    std::vector<const BoardDiskNode*> taken;
    for (const auto& node : ordered) {
      for (const BoardDiskNode* b : boardsRead(*node)) taken.push_back(b);
    }
    auto parts =
        readParts(taken.size(), true, [&](std::size_t i, KnownEntries* reads) { return readBoard(*taken[i], reads); });
    QHash<const BoardDiskNode*, std::size_t> partOf;
    for (std::size_t i = 0; i < taken.size(); ++i) partOf.insert(taken[i], i);
    const auto boardOf = [&](const BoardDiskNode& b) { return takePart(parts[partOf.value(&b)], &mirror.entries); };
    const Json moduleMeta = readMeta(boards, &mirror.entries);
    QSet<QString> done;
    for (const QString& id :
         readStringList(metaValue(moduleMeta, "workspaceOrder"), boards + QStringLiteral("/meta.json"))) {
      const auto node = index.value(id);
      if (!node) continue;
      done.insert(id);
      list.push_back(readWorkspace(*node, &mirror.entries, boardOf));
    }
    for (const auto& node : ordered) {
      if (!done.contains(node->id)) list.push_back(readWorkspace(*node, &mirror.entries, boardOf));
    }
  } catch (...) {
    mirror.invalidate();
    throw;
  }
  mirror.entries.endPass();
  for (const auto& w : snapshot.workspaces) {
    w->meta = Json();
    for (const auto& b : w->boards) {
      b->meta = Json();
      for (const auto& t : b->tasks) t->meta = Json();
    }
  }
  mirror.snapshot = std::move(snapshot);
  mirror.valid = true;
  // Only the legacy default workspaces are merged (and the result written).
  if (!hasLegacyDefaultWorkspace(list)) return list;
  std::vector<TaskWorkspace> migrated = BoardsModuleStorage::migrateLegacyDefaultWorkspaces(list);
  if (!BoardsModuleStorage::taskWorkspaceListsEqual(migrated, list)) writeLocked(mirror, root, migrated);
  return migrated;
}

}  // namespace

QString BoardsModuleStorage::boardsFolder(const QString& root) {
  return PathUtils::join(root, QStringLiteral("boards"));
}

QString BoardsModuleStorage::directoryNameFor(const QString& name) {
  // The toolbox's name rule; its cut leaves room for " N" (kMaxDirectoryNameBytes).
  return StorageFs::sanitizeFileSystemName(name);
}

QString BoardsModuleStorage::buildTaskContent(const TaskItem& task) {
  QStringList lines;
  lines << QStringLiteral("title: ") + headerValue(task.title);
  QString status = isTaskCompleted(task) ? QStringLiteral("done")
                   : task.status.trimmed().isEmpty() ? QStringLiteral("planned")
                                                     : task.status;
  lines << QStringLiteral("status: ") + headerValue(status);
  lines << QStringLiteral("priority: ") + headerValue(task.priority);
  lines << QStringLiteral("importance: ") + headerValue(task.importance);
  lines << QStringLiteral("urgency: ") + headerValue(task.urgency);
  if (task.quadrantOrder) lines << QStringLiteral("quadrantOrder: ") + QString::number(*task.quadrantOrder);
  lines << QStringLiteral("due: ") + headerValue(task.due);
  lines << QStringLiteral("color: ") + normalizeTaskColorHex(task.colorHex, task.priority);
  const QString description = trimEnd(task.description);
  if (!description.isEmpty()) {
    lines << QStringLiteral("---");
    lines << description;
  }
  return lines.join(QLatin1Char('\n'));
}

ParsedTaskContent BoardsModuleStorage::parseTaskContent(const QString& input) {
  ParsedTaskContent out;
  QString text = input;
  if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  const QStringList lines = text.split(QLatin1Char('\n'));
  qsizetype i = 0;
  for (; i < lines.size(); ++i) {
    const QString& line = lines.at(i);
    if (line.trimmed() == QLatin1String("---")) {
      ++i;
      break;
    }
    const qsizetype colon = line.indexOf(QLatin1Char(':'));
    if (colon > 0) {
      out.header.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
      continue;
    }
    if (line.trimmed().isEmpty()) continue;
    break;  // the first description line
  }
  out.description = trimEnd(lines.mid(i).join(QLatin1Char('\n')));
  return out;
}

bool BoardsModuleStorage::taskWorkspaceListsEqual(const std::vector<TaskWorkspace>& a,
                                                  const std::vector<TaskWorkspace>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (compactJson(a[i].toJson()) != compactJson(b[i].toJson())) return false;
  }
  return true;
}

std::vector<TaskWorkspace> BoardsModuleStorage::migrateLegacyDefaultWorkspaces(
    const std::vector<TaskWorkspace>& workspaces) {
  const TaskWorkspace* product = nullptr;
  const TaskWorkspace* personal = nullptr;
  const TaskWorkspace* base = nullptr;
  for (const auto& w : workspaces) {
    if (w.id == QLatin1String("workspace-product")) product = &w;
    if (w.id == QLatin1String("workspace-personal")) personal = &w;
    if (!base && w.id == QLatin1String("workspace-default")) base = &w;
  }
  if (!product && !personal) return workspaces;
  std::vector<TaskBoard> boards;
  std::vector<QStringList> lanes;
  QSet<QString> taken;
  for (const TaskWorkspace* w : {base, product, personal}) {
    if (w) appendWorkspace(*w, boards, lanes, taken);
  }
  TaskWorkspace merged;
  merged.id = QStringLiteral("workspace-default");
  merged.name = base ? base->name : QStringLiteral("默认");
  merged.description = base ? base->description : QStringLiteral("用于集中整理当前空间下的看板与任务。");
  merged.boards = std::move(boards);
  merged.boardColumns = std::move(lanes);
  std::vector<TaskWorkspace> out;
  bool inserted = false;
  for (const auto& w : workspaces) {
    const bool removed = w.id == QLatin1String("workspace-default") || (product && w.id == product->id) ||
                         (personal && w.id == personal->id);
    if (!removed) {
      out.push_back(w);
    } else if (!inserted) {
      out.push_back(merged);
      inserted = true;
    }
  }
  return out;
}

BoardsWriteStats BoardsModuleStorage::write(const QString& root, const std::vector<TaskWorkspace>& workspaces) {
  const auto mirror = mirrorFor(root);
  std::lock_guard lock(mirror->mutex);
  return writeLocked(*mirror, root, workspaces);
}

std::vector<TaskWorkspace> BoardsModuleStorage::read(const QString& root,
                                                     const std::optional<std::vector<TaskWorkspace>>& fallback) {
  const auto mirror = mirrorFor(root);
  std::lock_guard lock(mirror->mutex);
  return readLocked(*mirror, root, fallback);
}

void BoardsModuleStorage::forgetWrittenState(const QString& root) {
  const auto mirror = mirrorFor(root);
  std::lock_guard lock(mirror->mutex);
  mirror->invalidate();
}
