/*
 * Runs CanvasesModuleStorage against a real temporary folder: the tests lay out files below
 * canvases/, call read, write or writeCanvasFile, and compare the returned list, the file texts or
 * the folder entries. A workspace is a folder with a meta.json, a canvas is a scene file with a
 * .meta.json sidecar, and canvases/meta.json holds the workspace order. The order of calls
 * matters, since the storage remembers for each root which records were read: a write deletes a
 * record missing from its list only if an earlier read or write made it known, and leaves newer
 * arrivals on disk. Times come from the replaceable clock, so tests that check a fallback time fix
 * it first.
 */
#include "features/canvases/infrastructure/canvases_module_storage.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <gtest/gtest.h>

#include <memory>

#include "core/time/clock.h"
#include "core/storage/storage_fs.h"
#include "support/test_support.h"

using testing_support::entries;
using testing_support::mtimeNs;
using testing_support::readBytes;
using testing_support::readText;
using testing_support::TempDir;
using testing_support::writeText;

namespace {

// Each test gets its own root folder, so the tests share no files; file() turns a path relative to
// that root into a full one.
class CanvasesStorageTest : public ::testing::Test {
 protected:
  // The known ids belong to static storage keyed by the root path, not to this fixture, so they
  // have to be dropped by hand. TearDown runs before the members are destroyed, so dir.path() is
  // still valid here.
  void TearDown() override { CanvasesModuleStorage::forgetKnownIds(dir.path()); }
  QString root() const { return dir.path(); }
  QString file(const QString& relative) const { return dir.file(relative); }

  TempDir dir;
};

// The whole text is compared with the seed file, so key order, two-space indent, the null grid
// size and the missing final newline all count.
const char* kEmptySceneIa =
    "{\n"
    "  \"type\": \"excalidraw\",\n"
    "  \"version\": 2,\n"
    "  \"source\": \"https://github.com/excalidraw/excalidraw\",\n"
    "  \"name\": \"Windows MVP IA\",\n"
    "  \"elements\": [],\n"
    "  \"appState\": {\n"
    "    \"viewBackgroundColor\": \"#ffffff\",\n"
    "    \"gridSize\": null\n"
    "  },\n"
    "  \"files\": {}\n"
    "}";

QStringList ids(const std::vector<CanvasWorkspace>& workspaces) {
  QStringList out;
  for (const auto& w : workspaces) out << w.id;
  return out;
}

// Follows the order of the canvases vector itself, so it can be compared with canvasOrder to show
// that the two agree.
QStringList canvasIds(const CanvasWorkspace& workspace) {
  QStringList out;
  for (const auto& c : workspace.canvases) out << c.id;
  return out;
}

// The file name and relative path stay unset, so write has to derive the scene's file from the
// name.
CanvasFile newCanvas(const QString& id, const QString& name) {
  CanvasFile c;
  c.id = id;
  c.name = name;
  c.updatedAt = QStringLiteral("2026-04-01 08:00");
  c.scene = createEmptyCanvasScene(name);
  return c;
}

}  // namespace

TEST_F(CanvasesStorageTest, FreshRootWritesTheSeedFallbackExactlyAndReadsItBack) {
  // One call covers both directions: the fallback is written because the folder is new, and the
  // returned list describes what now lies on disk.
  const auto read = CanvasesModuleStorage::read(root(), buildCanvasSeedWorkspaces());

  EXPECT_EQ(readText(file("canvases/meta.json")),
            QStringLiteral("{\n  \"workspaceOrder\": [\n    \"canvas-workspace-default\"\n  ]\n}"));
  EXPECT_EQ(readText(file(QStringLiteral("canvases/默认/meta.json"))),
            QStringLiteral("{\n  \"id\": \"canvas-workspace-default\",\n  \"name\": \"默认\",\n"
                           "  \"description\": \"默认画布空间\",\n  \"canvasOrder\": [\n    \"canvas-ia\",\n"
                           "    \"canvas-editor\",\n    \"canvas-weekly\"\n  ]\n}"));
  // The sidecar's name is the full scene file name plus .meta.json, so it keeps the .excalidraw
  // part. Capitals sort before small letters here, which puts meta.json last.
  EXPECT_EQ(entries(file(QStringLiteral("canvases/默认"))),
            (QStringList{"Editor Flow.excalidraw", "Editor Flow.excalidraw.meta.json", "Weekly Plan.excalidraw",
                         "Weekly Plan.excalidraw.meta.json", "Windows MVP IA.excalidraw",
                         "Windows MVP IA.excalidraw.meta.json", "meta.json"}));
  EXPECT_EQ(readText(file(QStringLiteral("canvases/默认/Windows MVP IA.excalidraw"))), QString::fromUtf8(kEmptySceneIa));
  EXPECT_EQ(readText(file(QStringLiteral("canvases/默认/Windows MVP IA.excalidraw.meta.json"))),
            QStringLiteral("{\n  \"id\": \"canvas-ia\",\n  \"updatedAt\": \"2026-03-21 10:32\",\n"
                           "  \"lastOpenedAt\": \"2026-03-21 10:32\",\n  \"elementCount\": 0\n}"));
  // A canvas that was never opened keeps the lastOpenedAt key with an empty text; the key is not
  // left out.
  EXPECT_EQ(readText(file(QStringLiteral("canvases/默认/Editor Flow.excalidraw.meta.json"))),
            QStringLiteral("{\n  \"id\": \"canvas-editor\",\n  \"updatedAt\": \"2026-03-21 16:18\",\n"
                           "  \"lastOpenedAt\": \"\",\n  \"elementCount\": 0\n}"));

  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].id, "canvas-workspace-default");
  EXPECT_EQ(read[0].name, QStringLiteral("默认"));
  EXPECT_EQ(read[0].relativePath, QStringLiteral("canvases/默认"));
  // The order comes from the stored canvasOrder. By file name it would be Editor Flow, Weekly
  // Plan, Windows MVP IA, that is canvas-editor first.
  EXPECT_EQ(canvasIds(read[0]), (QStringList{"canvas-ia", "canvas-editor", "canvas-weekly"}));
  EXPECT_EQ(read[0].canvasOrder, canvasIds(read[0]));
  EXPECT_EQ(read[0].canvases[1].relativePath, QStringLiteral("canvases/默认/Editor Flow.excalidraw"));
  EXPECT_EQ(read[0].canvases[1].fileName, "Editor Flow.excalidraw");
  EXPECT_EQ(read[0].canvases[1].updatedAt, "2026-03-21 16:18");
  EXPECT_EQ(read[0].canvases[0].scene, createEmptyCanvasScene("Windows MVP IA"));
}

// With nothing to seed, the read still creates canvases/meta.json, holding an empty list.
TEST_F(CanvasesStorageTest, EmptyFolderWithoutFallbackWritesAnEmptyOrder) {
  EXPECT_TRUE(CanvasesModuleStorage::read(root()).empty());
  EXPECT_EQ(readText(file("canvases/meta.json")), QStringLiteral("{\n  \"workspaceOrder\": []\n}"));
}

TEST_F(CanvasesStorageTest, SceneWithoutSidecarReadsWithPathIdAndCountThenGetsItsSidecar) {
  auto clock = std::make_shared<ManualClock>(QDateTime(QDate(2026, 5, 6), QTime(7, 8)));
  ScopedClock scoped(clock);
  // The extension is matched without regard to case. No meta.json and no sidecar exist, so ids and
  // names must come from the paths.
  writeText(file("canvases/Ideas/Plan.EXCALIDRAW"),
            "{\"elements\": [{\"isDeleted\": true}, {\"isDeleted\": \"true\"}, {}, 5], \"appState\": {\"zoom\": 2}}");
  writeText(file("canvases/Ideas/notes.txt"), "keep");

  const auto read = CanvasesModuleStorage::read(root());
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].id, "canvases/Ideas");
  EXPECT_EQ(read[0].name, "Ideas");
  ASSERT_EQ(read[0].canvases.size(), 1u);
  const CanvasFile& plan = read[0].canvases[0];
  EXPECT_EQ(plan.id, "canvases/Ideas/Plan.EXCALIDRAW");
  EXPECT_EQ(plan.name, "Plan");
  // Without a sidecar the time is taken from the clock, not from the file's modification time,
  // which would be the real time of the test run.
  EXPECT_EQ(plan.updatedAt, "2026-05-06 07:08");
  EXPECT_EQ(plan.lastOpenedAt, "");
  // Of the four elements two count: the one with isDeleted true is out and so is 5, which is no
  // object. The text "true" is not the boolean, so that element counts, as does the empty object.
  EXPECT_EQ(plan.elementCount, 2);
  EXPECT_EQ(plan.scene["appState"]["zoom"], 2);

  CanvasesModuleStorage::write(root(), read);
  // The file keeps its found name's place: the wanted name differs only by the
  // extension's case, which this file system tells apart, so it is renamed.
  EXPECT_EQ(readText(file("canvases/Ideas/Plan.excalidraw.meta.json")),
            QStringLiteral("{\n  \"id\": \"canvases/Ideas/Plan.EXCALIDRAW\",\n  \"updatedAt\": \"2026-05-06 07:08\",\n"
                           "  \"lastOpenedAt\": \"\",\n  \"elementCount\": 2\n}"));
  // Files that are neither scenes nor metadata are not the storage's to remove.
  EXPECT_TRUE(QFileInfo::exists(file("canvases/Ideas/notes.txt")));
  const auto again = CanvasesModuleStorage::read(root());
  EXPECT_EQ(again[0].id, "canvases/Ideas");
  // The id was first derived from the path, but the sidecar has fixed it since: the file now ends
  // in .excalidraw while the id keeps the old spelling. Ids therefore survive a rename.
  EXPECT_EQ(again[0].canvases[0].id, "canvases/Ideas/Plan.EXCALIDRAW");
}

TEST_F(CanvasesStorageTest, WritingTheSameListTwiceChangesNoFile) {
  const auto read = CanvasesModuleStorage::read(root(), buildCanvasSeedWorkspaces());
  QStringList files;
  for (const auto& name : entries(file(QStringLiteral("canvases/默认")))) files << file(QStringLiteral("canvases/默认/") + name);
  files << file("canvases/meta.json");
  std::vector<qint64> before;
  for (const auto& f : files) before.push_back(mtimeNs(f));
  // The times were taken before this pause, so a file rewritten with the same bytes would still
  // show a later time.
  QThread::msleep(20);
  CanvasesModuleStorage::write(root(), read);
  CanvasesModuleStorage::write(root(), read);
  for (int i = 0; i < files.size(); ++i) EXPECT_EQ(mtimeNs(files[i]), before[i]) << files[i].toStdString();
}

TEST_F(CanvasesStorageTest, OrdersDuplicatesAndNamesFollowTheStoredMeta) {
  // B is written before A, so the order expected below cannot come from the order of creation.
  writeText(file("canvases/B/meta.json"), "{\"id\": \"w-b\"}");
  writeText(file("canvases/A/meta.json"), "{\"id\": \"w-a\"}");
  writeText(file("canvases/C/meta.json"), "{\"id\": \"w-c\", \"canvasOrder\": [\" y \", \"x\", \"zz\"]}");
  writeText(file("canvases/C/x.excalidraw"), "{}");
  writeText(file("canvases/C/y.excalidraw"), "{}");
  writeText(file("canvases/C/y.excalidraw.meta.json"), "{\"id\": \"y\"}");
  writeText(file("canvases/meta.json"), "{\"workspaceOrder\": [\"w-c\", \"w-c\", \"gone\"]}");
  const auto read = CanvasesModuleStorage::read(root());
  // The stored order names w-c twice and an id that does not exist. The repeat and the unknown id
  // are dropped, and the workspaces it does not mention follow as w-a, w-b.
  EXPECT_EQ(ids(read), (QStringList{"w-c", "w-a", "w-b"}));
  // " y " is trimmed and matches the sidecar's id. "x" matches nothing, because x.excalidraw has
  // no sidecar and so has its path as id; it is appended after the listed ones, and "zz" is
  // dropped.
  EXPECT_EQ(read[0].canvasOrder, (QStringList{"y", "canvases/C/x.excalidraw"}));
}

TEST_F(CanvasesStorageTest, WronglyTypedValuesReadAsAbsentAndTheirFilesAreKept) {
  // Each case damages one file of a workspace A holding the canvas x; the
  // rest reads, a save follows, and the damaged bytes lie beside the file.
  struct Case {
    const char* name;
    // Relative to the case's root; this file is overwritten with the damaged text after the sound
    // ones are laid out.
    const char* file;
    const char* text;
    // Gets the only workspace of the first read, before anything is saved.
    std::function<void(const CanvasWorkspace&)> check;
    bool fileKept;  // the save leaves the damaged file as it is
  };
  const std::vector<Case> cases = {
      {"workspace name", "canvases/A/meta.json", R"({"id": "w-a", "name": 3, "description": "d"})",
       [](const CanvasWorkspace& w) {
         EXPECT_EQ(w.id, "w-a");
         // Only the damaged value falls back, here to the folder's name; the id and description
         // beside it are still used.
         EXPECT_EQ(w.name, "A");
         EXPECT_EQ(w.description, "d");
       },
       false},
      {"canvas order", "canvases/A/meta.json", R"({"id": "w-a", "canvasOrder": "x"})",
       [](const CanvasWorkspace& w) { EXPECT_EQ(w.canvasOrder, QStringList{"canvases/A/x.excalidraw"}); }, false},
      {"workspace order", "canvases/meta.json", R"({"workspaceOrder": {"w-a": 1}})",
       [](const CanvasWorkspace& w) { EXPECT_EQ(w.id, "w-a"); }, false},
      {"sidecar values", "canvases/A/x.excalidraw.meta.json",
       R"({"id": "c-x", "updatedAt": 4, "lastOpenedAt": "2026-02-02 10:00", "elementCount": "many"})",
       [](const CanvasWorkspace& w) {
         EXPECT_EQ(w.canvases[0].id, "c-x");
         // The number 4 is no time text, so the clock's time stands in, while the valid
         // lastOpenedAt is kept.
         EXPECT_EQ(w.canvases[0].updatedAt, "2026-05-06 07:08");
         EXPECT_EQ(w.canvases[0].lastOpenedAt, "2026-02-02 10:00");
         // "many" is no count, so the elements are counted again from the scene, which holds one.
         EXPECT_EQ(w.canvases[0].elementCount, 1);
       },
       false},
      {"one element not an object", "canvases/A/x.excalidraw", R"({"elements": [5, {"id": "e1"}], "version": "2"})",
       [](const CanvasWorkspace& w) {
         // The 5 is dropped and e1 moves up to index 0; the rest of the drawing is not given up
         // for one bad element.
         ASSERT_EQ(w.canvases[0].scene["elements"].size(), 1u);
         EXPECT_EQ(w.canvases[0].scene["elements"][0]["id"], "e1");
         // The version given as text is replaced by the number 2.
         EXPECT_EQ(w.canvases[0].scene["version"], 2);
       },
       false},
      {"elements not a list", "canvases/A/x.excalidraw", R"({"elements": {"id": "e1"}})",
       [](const CanvasWorkspace& w) { EXPECT_EQ(w.canvases[0].scene, createEmptyCanvasScene("x")); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir caseDir;
    // Each case has a root of its own, which TearDown does not know about, so its ids are cleared
    // here and again at the end of the round.
    CanvasesModuleStorage::forgetKnownIds(caseDir.path());
    ScopedClock scoped(std::make_shared<ManualClock>(QDateTime(QDate(2026, 5, 6), QTime(7, 8))));
    writeText(caseDir.file("canvases/A/meta.json"), R"({"id": "w-a"})");
    writeText(caseDir.file("canvases/A/x.excalidraw"), R"({"elements": [{"id": "e1"}]})");
    writeText(caseDir.file(c.file), QString::fromUtf8(c.text));
    std::vector<CanvasWorkspace> read;
    ASSERT_NO_THROW(read = CanvasesModuleStorage::read(caseDir.path()));
    ASSERT_EQ(read.size(), 1u);
    ASSERT_EQ(read[0].canvases.size(), 1u);
    // An ASSERT failing inside check leaves only that function, so the save and the checks below
    // still run.
    c.check(read[0]);
    CanvasesModuleStorage::write(caseDir.path(), read);
    const QFileInfo info(caseDir.file(c.file));
    const QStringList kept =
        info.absoluteDir().entryList({info.fileName() + QStringLiteral(".unreadable-*")}, QDir::Files);
    // Exactly one copy: reading and then saving the same damaged file must not keep it twice.
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(readText(info.absoluteDir().filePath(kept.front())), QString::fromUtf8(c.text));
    // Compares two truths: with fileKept false the save must have replaced the damaged text, with
    // true it must still be there. Only the scene whose elements are no list is kept, since it
    // read as an empty drawing that must not take its place.
    EXPECT_EQ(readText(info.filePath()) == QString::fromUtf8(c.text), c.fileKept);
    CanvasesModuleStorage::forgetKnownIds(caseDir.path());
  }
}

TEST_F(CanvasesStorageTest, SameNamesTakeNumberedFilesAndFolders) {
  CanvasesModuleStorage::read(root());
  CanvasWorkspace a{"w1", "Team", "", "", {newCanvas("c1", "Plan"), newCanvas("c2", "Plan")}, {"c1", "c2"}};
  CanvasWorkspace b{"w2", "Team", "", "", {newCanvas("c3", "")}, {"c3"}};
  // The second Plan becomes "Plan 2", the second Team folder "Team 2", and the empty name
  // "untitled".
  CanvasesModuleStorage::write(root(), {a, b});
  EXPECT_TRUE(QFileInfo::exists(file("canvases/Team/Plan.excalidraw")));
  EXPECT_TRUE(QFileInfo::exists(file("canvases/Team/Plan 2.excalidraw")));
  EXPECT_TRUE(QFileInfo::exists(file("canvases/Team 2/untitled.excalidraw")));
  const auto read = CanvasesModuleStorage::read(root());
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0].name, "Team");
  EXPECT_EQ(read[1].name, "Team");
  // A canvas takes its name from its file, as the sidecar stores none, so c2 comes back as "Plan
  // 2". A workspace's name is stored in its meta.json, so both stay "Team" although the folders
  // differ.
  EXPECT_EQ(read[0].canvases[1].name, "Plan 2");
  EXPECT_EQ(read[1].canvases[0].name, "untitled");
}

TEST_F(CanvasesStorageTest, RenamesMoveFilesAndRemovedRecordsLoseTheirFiles) {
  CanvasesModuleStorage::read(root());
  CanvasWorkspace a{"w1", "Team", "", "", {newCanvas("c1", "Plan"), newCanvas("c2", "Other")}, {"c1", "c2"}};
  CanvasWorkspace b{"w2", "Gone", "", "", {newCanvas("c3", "X")}, {"c3"}};
  CanvasesModuleStorage::write(root(), {a, b});
  writeText(file("canvases/Team/readme.md"), "mine");
  // Reading again fills in the paths the write chose; the records edited below carry them, which
  // ties the new names to the old files.
  auto read = CanvasesModuleStorage::read(root());

  ASSERT_EQ(read[0].id, "w1");
  // copyWith changes only the fields named, so the id and the old path stay and the folder can be
  // moved rather than made anew.
  CanvasWorkspace renamed = read[0].copyWith({.name = QStringLiteral("Crew")});
  std::vector<CanvasFile> canvases = renamed.canvases;
  canvases[0] = canvases[0].copyWith({.name = QStringLiteral("Roadmap")});
  canvases.pop_back();
  renamed = renamed.copyWith({.canvases = canvases, .canvasOrder = QStringList{"c1"}});
  // The list lacks w2 and the canvas c2, both known from the read, so the folder Gone and the
  // files of Other are deleted.
  CanvasesModuleStorage::write(root(), {renamed});

  EXPECT_EQ(entries(file("canvases")), (QStringList{"Crew", "meta.json"}));
  // The foreign readme.md moves along with the folder.
  EXPECT_EQ(entries(file("canvases/Crew")),
            (QStringList{"Roadmap.excalidraw", "Roadmap.excalidraw.meta.json", "meta.json", "readme.md"}));
  // The name is also stored inside the scene, so a rename rewrites the scene text as well.
  EXPECT_TRUE(readText(file("canvases/Crew/Roadmap.excalidraw")).contains("\"name\": \"Roadmap\""));
}

TEST_F(CanvasesStorageTest, FoldersAndScenesThatAppearedAfterTheReadAreKept) {
  const auto read = CanvasesModuleStorage::read(root(), buildCanvasSeedWorkspaces());
  writeText(file("canvases/Synced/meta.json"), "{\"id\": \"w-synced\", \"name\": \"Synced\"}");
  writeText(file(QStringLiteral("canvases/默认/New.excalidraw")), "{}");
  // The list was read before both additions, so their absence from it does not mean that the user
  // deleted them.
  CanvasesModuleStorage::write(root(), read);
  EXPECT_TRUE(QFileInfo::exists(file("canvases/Synced/meta.json")));
  EXPECT_TRUE(QFileInfo::exists(file(QStringLiteral("canvases/默认/New.excalidraw"))));
  // Once read, they are the state's: a list without them deletes them.
  auto again = CanvasesModuleStorage::read(root());
  ASSERT_EQ(again.size(), 2u);
  // canvases/meta.json does not list w-synced, so it comes after the seed workspace and is the one
  // removed.
  again.pop_back();
  ASSERT_EQ(again[0].id, "canvas-workspace-default");
  auto canvases = again[0].canvases;
  canvases.pop_back();  // New.excalidraw sorts after the seed's ids
  again[0] = again[0].copyWith({.canvases = canvases});
  CanvasesModuleStorage::write(root(), again);
  EXPECT_FALSE(QFileInfo::exists(file("canvases/Synced")));
  EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("canvases/默认/New.excalidraw"))));
}

TEST_F(CanvasesStorageTest, AnUnloadableSceneIsNeverReplacedByAnEmptyOne) {
  auto read = CanvasesModuleStorage::read(root(), buildCanvasSeedWorkspaces());
  const QString path = file(QStringLiteral("canvases/默认/Editor Flow.excalidraw"));
  writeText(path, "{\"elements\": [ broken");
  // The second read brings the empty replacement scene into the list, which is the state a save
  // could wrongly write back.
  read = CanvasesModuleStorage::read(root());
  EXPECT_EQ(read[0].canvases[1].scene, createEmptyCanvasScene("Editor Flow"));
  CanvasesModuleStorage::write(root(), read);
  // Both ways of saving are tried, the whole list and the single canvas; neither may put the empty
  // scene over the broken text.
  CanvasesModuleStorage::writeCanvasFile(root(), read[0].canvases[1]);
  EXPECT_EQ(readText(path), "{\"elements\": [ broken");

  // A drawing made since replaces it.
  Json scene = createEmptyCanvasScene("Editor Flow");
  scene["elements"].push_back(Json{{"id", "e1"}});
  CanvasesModuleStorage::writeCanvasFile(root(), read[0].canvases[1].copyWith({.elementCount = 1, .scene = scene}));
  EXPECT_TRUE(readText(path).contains("\"e1\""));
  // What the unreadable file held is kept beside it.
  const QStringList kept = QDir(QFileInfo(path).absolutePath())
                               .entryList({QStringLiteral("Editor Flow.excalidraw.unreadable-*")}, QDir::Files);
  // One copy only, although the file was read once and saved three times.
  ASSERT_EQ(kept.size(), 1);
  EXPECT_EQ(readText(QFileInfo(path).absolutePath() + QLatin1Char('/') + kept.front()), "{\"elements\": [ broken");
}

TEST_F(CanvasesStorageTest, WriteCanvasFileRewritesOnlyAnExistingFileInsideTheFolder) {
  auto read = CanvasesModuleStorage::read(root(), buildCanvasSeedWorkspaces());
  CanvasFile canvas = read[0].canvases[0].copyWith({.lastOpenedAt = QStringLiteral("2026-06-01 12:00")});
  // A change of lastOpenedAt alone has to reach the sidecar through the single-canvas path too.
  CanvasesModuleStorage::writeCanvasFile(root(), canvas);
  EXPECT_TRUE(readText(file(QStringLiteral("canvases/默认/Windows MVP IA.excalidraw.meta.json")))
                  .contains("\"lastOpenedAt\": \"2026-06-01 12:00\""));

  // A blank path and a path to a file that does not exist are both ignored without an exception,
  // and the missing folder is not created.
  CanvasesModuleStorage::writeCanvasFile(root(), canvas.copyWith({.relativePath = QStringLiteral("  ")}));
  CanvasesModuleStorage::writeCanvasFile(root(), canvas.copyWith({.relativePath = QStringLiteral("canvases/x/none.excalidraw")}));
  EXPECT_FALSE(QFileInfo::exists(file("canvases/x")));

  writeText(file("outside.excalidraw"), "{}");
  // The path starts with canvases/ but resolves to a file in the root, and that file exists, so a
  // check of the prefix or of existence would let it through. The two lines after this show that
  // neither scene nor sidecar was written.
  EXPECT_THROW(CanvasesModuleStorage::writeCanvasFile(
                   root(), canvas.copyWith({.relativePath = QStringLiteral("canvases/../outside.excalidraw")})),
               FileSystemError);
  EXPECT_EQ(readText(file("outside.excalidraw")), "{}");
  EXPECT_FALSE(QFileInfo::exists(file("outside.excalidraw.meta.json")));
}

TEST_F(CanvasesStorageTest, ASceneNamedOnlyByItsExtensionBecomesUntitled) {
  // The leading dot also makes this a hidden file on Unix, yet the read has to find it.
  writeText(file("canvases/W/.excalidraw"), "{}");
  const auto read = CanvasesModuleStorage::read(root());
  ASSERT_EQ(read[0].canvases.size(), 1u);
  // Taking the extension off leaves nothing. The read reports the empty name as it is, and only
  // the write turns it into "untitled".
  EXPECT_EQ(read[0].canvases[0].name, "");
  CanvasesModuleStorage::write(root(), read);
  EXPECT_EQ(entries(file("canvases/W")),
            (QStringList{"meta.json", "untitled.excalidraw", "untitled.excalidraw.meta.json"}));
  EXPECT_EQ(CanvasesModuleStorage::read(root())[0].canvases[0].name, "untitled");
}

TEST_F(CanvasesStorageTest, LinkedFoldersAreNeitherFollowedNorDeleted) {
  TempDir outside;
  // The outside folder looks like a complete workspace, so only its being reached through a link
  // keeps it out of the list.
  writeText(outside.file("meta.json"), "{\"id\": \"w-linked\"}");
  writeText(outside.file("Plan.excalidraw"), "{}");
  CanvasesModuleStorage::read(root(), buildCanvasSeedWorkspaces());
  ASSERT_TRUE(QFile::link(outside.path(), file("canvases/Linked")));
  const auto read = CanvasesModuleStorage::read(root());
  ASSERT_EQ(read.size(), 1u);
  // An empty list deletes every known workspace; a deletion that followed the link would empty the
  // outside folder.
  CanvasesModuleStorage::write(root(), {});
  EXPECT_EQ(entries(outside.path()), (QStringList{"Plan.excalidraw", "meta.json"}));
}
