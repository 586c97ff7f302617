// The host loads its application library on a thread of its own before it
// builds the application object; the QLibrary it loads afterwards must find
// that library, loaded once, and a file that does not load must still be
// reported by the QLibrary with its reason.

#include "host/library_preload.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#include <atomic>

#include "support/test_support.h"

using namespace testing_support;

namespace {

QString probeLibrary() { return QCoreApplication::applicationDirPath() + QStringLiteral("/libpreload_probe.so"); }

}  // namespace

TEST(LibraryPreloadTest, TheLaterQLibraryFindsTheLibraryLoadedOnceOffTheCallingThread) {
  ASSERT_TRUE(QFileInfo::exists(probeLibrary())) << "the probe library is not built";
  using Count = int (*)();
  using OnCallingThread = bool (*)();
  QLibrary library(probeLibrary());
  library.setLoadHints(QLibrary::ExportExternalSymbolsHint);
  // The work that follows the load runs on the same thread, after it.
  std::atomic<bool> loadedBeforeThen{false};
  std::atomic<bool> thenOnCallingThread{true};
  const pthread_t caller = pthread_self();
  {
    LibraryPreload preload(probeLibrary().toStdString(), RTLD_LAZY | RTLD_GLOBAL, [&] {
      void* loaded = dlopen(probeLibrary().toUtf8().constData(), RTLD_LAZY | RTLD_NOLOAD);
      loadedBeforeThen = loaded != nullptr;
      if (loaded) dlclose(loaded);
      thenOnCallingThread = pthread_equal(caller, pthread_self()) != 0;
    });
    EXPECT_TRUE(preload.wait());
    EXPECT_TRUE(loadedBeforeThen);
    EXPECT_FALSE(thenOnCallingThread);
    EXPECT_TRUE(preload.wait()) << "a second wait answers the same";
    ASSERT_TRUE(library.load()) << qPrintable(library.errorString());
  }
  // The preload's reference is gone; the QLibrary's keeps the library.
  auto count = reinterpret_cast<Count>(library.resolve("preload_probe_constructions"));
  auto onCallingThread = reinterpret_cast<OnCallingThread>(library.resolve("preload_probe_constructed_on_calling_thread"));
  ASSERT_NE(count, nullptr);
  ASSERT_NE(onCallingThread, nullptr);
  EXPECT_EQ(count(), 1);
  EXPECT_FALSE(onCallingThread()) << "the static constructor ran on the preload's thread";
  library.unload();
}

TEST(LibraryPreloadTest, AFileThatDoesNotLoadIsLeftToTheQLibraryToReport) {
  TempDir dir;
  const QString missing = dir.file("data/libapp.so");
  LibraryPreload preload(missing.toStdString(), RTLD_LAZY | RTLD_GLOBAL);
  EXPECT_FALSE(preload.wait());
  QLibrary library(missing);
  EXPECT_FALSE(library.load());
  EXPECT_TRUE(library.errorString().contains(missing)) << qPrintable(library.errorString());

  // Not a library at all: the same.
  const QString notALibrary = dir.file("data/libnotes.so");
  writeText(notALibrary, "not an ELF file");
  LibraryPreload second(notALibrary.toStdString(), RTLD_LAZY | RTLD_GLOBAL);
  EXPECT_FALSE(second.wait());
  QLibrary other(notALibrary);
  EXPECT_FALSE(other.load());
  EXPECT_FALSE(other.errorString().isEmpty());

  // An empty path loads nothing; the work after it still runs.
  LibraryPreload none(std::string{}, RTLD_LAZY);
  EXPECT_FALSE(none.wait());
  std::atomic<bool> ran{false};
  LibraryPreload onlyThen(std::string{}, RTLD_LAZY, [&ran] { ran = true; });
  EXPECT_FALSE(onlyThen.wait());
  EXPECT_TRUE(ran);
}

TEST(LibraryPreloadTest, TheApplicationLibraryIsDataLibappBesideTheRunningProgram) {
  EXPECT_EQ(QString::fromStdString(LibraryPreload::applicationLibraryPath()),
            QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data/libapp.so")));
}
