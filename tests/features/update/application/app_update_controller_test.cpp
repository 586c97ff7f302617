/*
 * Runs the update controller against a local HTTP server and local files, and checks the
 * snapshots, button labels and launcher calls that come out. A typical test serves a manifest,
 * builds a controller for its address, checks for updates, then presses the primary action, whose
 * effect depends on the state the check has left. The fixture's helpers spin the event loop until
 * an operation reports its end, so the tests read as plain sequences. Controllers within a test
 * share the server, the temporary folders, the recorded check times and the recording launcher.
 * SetUp has to redirect the profile and the temporary folder before a controller does any work.
 */
#include "features/update/application/app_update_controller.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

#include "workspace/workspace_store.h"
#include "core/time/clock.h"
#include "core/storage/json.h"
#include "features/update/application/app_update_badge_reader.h"
#include "features/update/domain/app_update_error.h"
#include "features/update/infrastructure/app_update_package_file.h"
#include "support/local_http_server.h"
#include "support/test_support.h"

namespace {

using testing_support::LocalHttpResponse;
using testing_support::LocalHttpServer;

// Spelled out here instead of taken from the code under test, so a changed wording makes the tests
// fail.
const QString kConnectText = QStringLiteral("无法连接升级服务，请稍后重试。");
const QString kHttpText = QStringLiteral("升级服务响应异常，请稍后重试。");
const QString kFormatText = QStringLiteral("升级清单格式不正确。");
// Upper bound for a wait, which ends as soon as its condition holds. It lies above the 10000 ms
// time-outs used below, so a controller's own time-out comes first.
constexpr int kWaitMs = 20000;

// Gives lower-case digits; the download test turns them to upper case to show that the comparison
// ignores case.
QString sha256Hex(const QByteArray& bytes) {
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Bytes run 7, 38, 69 and so on, and at i = 8 wrap to 255 % 251 = 4. The pattern repeats after 251
// bytes, a prime that fits no power-of-two buffer, so a lost or doubled block changes the content.
// The int product holds up to about 69 million bytes, far above the sizes used here.
QByteArray packageBytes(int size) {
  QByteArray bytes(size, '\0');
  for (int i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 31 + 7) % 251);
  return bytes;
}

// The body goes out as given and need not be valid JSON; the failure tests send broken bytes
// through here.
LocalHttpResponse jsonResponse(const QByteArray& body, int status = 200) {
  LocalHttpResponse response;
  response.status = status;
  response.body = body;
  response.headers = {{"Content-Type", "application/json"}};
  return response;
}

// The tests for bad connections take this response and then set where it is cut, whether it hangs
// or whether its length is sent.
LocalHttpResponse binaryResponse(const QByteArray& body) {
  LocalHttpResponse response;
  response.body = body;
  response.headers = {{"Content-Type", "application/octet-stream"}};
  return response;
}

// Manifest with one release for this platform.
QByteArray manifestFor(const QString& version, const QString& packageUrl, const QString& sha256,
                       const QString& fileName = QString()) {
  Json package = Json::object();
  package["url"] = toStd(packageUrl);
  package["sha256"] = toStd(sha256);
  // Without a file name the download is named after the last part of the package address.
  if (!fileName.isEmpty()) package["fileName"] = toStd(fileName);
  Json release = Json::object();
  release["version"] = toStd(version);
  release["notes"] = Json::array({"faster start", "fixes"});
  // An empty address drops the whole package, digest included, which gives a release that is newer
  // but has nothing to download.
  if (!packageUrl.isEmpty()) release["package"] = package;
  Json manifest = Json::object();
  manifest["platforms"] = Json::object({{"linux-x64", release}});
  return QByteArray::fromStdString(manifest.dump());
}

class AppUpdateControllerTest : public ::testing::Test {
 protected:
  // Qt takes its temporary folder from TMPDIR on Unix, so setting it sends downloads below tmp_.
  // The launcher is swapped as well, so that opening a file or page is recorded and starts no
  // program on the desktop.
  void SetUp() override {
    testing_support::isolateProfile(env_, profile_.path());
    env_.set("TMPDIR", tmp_.path());
    launcher_ = std::make_shared<testing_support::RecordingFileLauncher>();
    SystemFileLauncher::setCurrent(launcher_);
  }
  // The current launcher is shared by the whole process and would otherwise outlast the test.
  void TearDown() override { SystemFileLauncher::setCurrent(nullptr); }

  // The empty default address makes a controller without an address of its own unconfigured. Tests
  // that need a fallback address, other time-outs or a shorter first delay change the returned
  // copy.
  AppUpdateControllerOptions options() const {
    AppUpdateControllerOptions o;
    o.defaultManifestUrl = QString();
    o.timeouts = {5000, 5000, 5000};
    return o;
  }

  // Starts with no earlier check time and appends the times it is told to store to recorded_.
  // Controllers made here in one test share that list, so a count covers them together unless it
  // is cleared in between.
  std::unique_ptr<AppUpdateController> controllerFor(const QString& manifestUrl,
                                                     AppUpdateControllerOptions o) {
    return std::make_unique<AppUpdateController>(
        std::nullopt, manifestUrl, [this](std::int64_t micros) { recorded_.push_back(micros); }, std::move(o));
  }
  std::unique_ptr<AppUpdateController> controllerFor(const QString& manifestUrl) {
    return controllerFor(manifestUrl, options());
  }

  // Runs an operation to its end; returns the failure passed on, if any.
  template <typename Start>
  std::exception_ptr runToEnd(Start start) {
    // The start function receives a callback that may run at once or later from the event loop;
    // both work, as the wait looks at the flag first. A null result means that no failure was
    // passed on.
    bool finished = false;
    std::exception_ptr passed;
    start([&](std::exception_ptr error) {
      passed = error;
      finished = true;
    });
    // An ASSERT would not compile here, because it returns without a value. After a time-out the
    // test therefore goes on and fails on its own expectations too.
    EXPECT_TRUE(QTest::qWaitFor([&] { return finished; }, kWaitMs));
    return passed;
  }
  // Drops the failure passed on, as the outcome is read from the snapshot. A test that needs the
  // exception calls runToEnd itself.
  void check(AppUpdateController& c, bool manual = true) {
    runToEnd([&](auto done) { c.checkForUpdates(manual, done); });
  }
  // What this does follows from the last state: it downloads, opens the package, opens the release
  // page or checks again.
  void primary(AppUpdateController& c) {
    runToEnd([&](auto done) { c.runPrimaryAction(done); });
  }

  // The path the controller is expected to choose below TMPDIR. Asking for it does not create the
  // folder.
  QString downloadFolder() const { return tmp_.path() + QStringLiteral("/ombrix_updates"); }

  testing_support::TempDir profile_;
  testing_support::TempDir tmp_;
  testing_support::EnvGuard env_;
  std::shared_ptr<testing_support::RecordingFileLauncher> launcher_;
  // Check times in microseconds since the epoch, in the order they were handed over.
  std::vector<std::int64_t> recorded_;
  LocalHttpServer server_;
};

TEST_F(AppUpdateControllerTest, NewerReleaseIsAvailableWithBadgeAndRecordedInLauncherFile) {
  server_.route(QStringLiteral("/ombrix/update.json"),
                jsonResponse(manifestFor(QStringLiteral("1.5.0"), QStringLiteral("https://h.test/o.zip"),
                                         sha256Hex("x"))));
  // Written to the launcher settings first, because the controller below reads its address from
  // there.
  WorkspaceStore::configureUpdateManifestUrl(server_.url(QStringLiteral("/ombrix/update.json")));
  auto o = options();
  auto controller = AppUpdateController::fromLauncherSettings(o);
  EXPECT_EQ(controller->configuredManifestUrl(), server_.url(QStringLiteral("/ombrix/update.json")));
  QSignalSpy changes(controller.get(), &AppUpdateController::snapshotChanged);

  check(*controller);

  const AppUpdateSnapshot& s = controller->snapshot();
  EXPECT_EQ(s.status, AppUpdateStatus::available);
  EXPECT_EQ(s.latestVersion, QStringLiteral("1.5.0"));
  // The running version in these tests. The manifests are built around it: 1.5.0 is newer, 1.4.0
  // the same and 1.4.0-rc older.
  EXPECT_EQ(s.currentVersion, QStringLiteral("1.4.0"));
  EXPECT_EQ(s.releaseNotes, (QStringList{QStringLiteral("faster start"), QStringLiteral("fixes")}));
  EXPECT_TRUE(s.hasUnreadUpdate);
  EXPECT_TRUE(controller->hasUnreadUpdate());
  EXPECT_EQ(controller->primaryActionLabel(), QStringLiteral("下载更新"));
  EXPECT_GE(changes.count(), 2);  // checking, then available
  ASSERT_TRUE(s.lastCheckedAt);

  const Json launcher = WorkspaceStore::readLauncher();
  ASSERT_TRUE(launcher.contains("lastUpdateCheckAt"));
  const auto stored = WorkspaceStore::configuredLastUpdateCheckAt();
  ASSERT_TRUE(stored);
  // The file holds microseconds and the snapshot's date milliseconds, hence the division by 1000.
  EXPECT_EQ(*stored / 1000, s.lastCheckedAt->toMSecsSinceEpoch());
  const QByteArray head = server_.lastRequestHead(QStringLiteral("/ombrix/update.json"));
  // Header names ignore case, so the head is lowered first. The leading line break ties the match
  // to the start of a header line.
  EXPECT_TRUE(head.toLower().contains("\r\naccept: application/json")) << head.toStdString();

  // The settings page has been seen; a recheck of the same version keeps the
  // badge away, a newer one brings it back.
  controller->markUpdateSeen();
  EXPECT_FALSE(controller->hasUnreadUpdate());
  check(*controller);
  EXPECT_EQ(controller->snapshot().status, AppUpdateStatus::available);
  EXPECT_FALSE(controller->hasUnreadUpdate());
  // This release has neither a package nor a release page, so the button can offer nothing but
  // another check.
  server_.route(QStringLiteral("/ombrix/update.json"),
                jsonResponse(manifestFor(QStringLiteral("1.6.0"), QString(), QString())));
  check(*controller);
  EXPECT_TRUE(controller->hasUnreadUpdate());
  EXPECT_EQ(controller->primaryActionLabel(), QStringLiteral("重新检查"));
}

TEST_F(AppUpdateControllerTest, SameOrOlderReleaseOrOtherPlatformIsUpToDate) {
  struct Case {
    QByteArray manifest;
    QString latest;
  };
  // A pre-release of the running version ranks below it and is no update. In the third case 9.0.0
  // is offered for Windows alone, and the same number at the top level does not stand in for this
  // platform. Where no version applies, the latest one shown is the running one.
  const Case cases[] = {
      {manifestFor(QStringLiteral("1.4.0"), QString(), QString()), QStringLiteral("1.4.0")},
      {manifestFor(QStringLiteral("1.4.0-rc"), QString(), QString()), QStringLiteral("1.4.0-rc")},
      {R"({"version": "9.0.0", "platforms": {"windows-x64": {"version": "9.0.0"}}})", QStringLiteral("1.4.0")},
      {R"({"notes": ["top"]})", QStringLiteral("1.4.0")},
  };
  for (const Case& c : cases) {
    server_.route(QStringLiteral("/m.json"), jsonResponse(c.manifest));
    // A new controller per case, so no result of the case before can carry over.
    auto controller = controllerFor(server_.url(QStringLiteral("/m.json")));
    check(*controller);
    EXPECT_EQ(controller->snapshot().status, AppUpdateStatus::upToDate) << c.manifest.toStdString();
    EXPECT_EQ(controller->snapshot().latestVersion, c.latest);
    EXPECT_FALSE(controller->hasUnreadUpdate());
    EXPECT_FALSE(controller->snapshot().package);
  }
}

TEST_F(AppUpdateControllerTest, FailuresShowTheirTextsAndStillRecordTheCheck) {
  server_.route(QStringLiteral("/array.json"), jsonResponse("[]"));
  server_.route(QStringLiteral("/broken.json"), jsonResponse("{\"version\": "));
  // The byte E9 is a letter in Latin-1 but is not valid UTF-8 when a quote follows it.
  server_.route(QStringLiteral("/latin1.json"), jsonResponse("{\"version\": \"1.5\xE9\"}"));
  server_.route(QStringLiteral("/typed.json"), jsonResponse("{\"version\": 2}"));
  // A complete object followed by the first two bytes of a three-byte UTF-8 character. The valid
  // start must not be enough to accept the answer.
  server_.route(QStringLiteral("/cut-utf8.json"), jsonResponse("{}\xE4\xB8"));
  server_.route(QStringLiteral("/error.json"), jsonResponse("{}", 500));
  LocalHttpResponse hang;
  hang.hang = true;
  server_.route(QStringLiteral("/hang.json"), hang);
  // Blanks before an object are valid JSON, so the format error expected for these 9 MiB comes
  // from the size, not from the content.
  server_.route(QStringLiteral("/huge.json"), jsonResponse(QByteArray(9 * 1024 * 1024, ' ') + "{}"));
  // Nothing listens on this port, so the connection itself fails.
  const QString closed = QStringLiteral("http://127.0.0.1:%1/update.json").arg(testing_support::closedLocalPort());

  // Only the silent server needs a short time-out; the others keep a long
  // one so a busy machine cannot turn them into time-outs.
  struct Case {
    QString url;
    QString text;
    int timeoutMs = 10000;
  };
  const Case cases[] = {
      {server_.url(QStringLiteral("/array.json")), kFormatText},
      {server_.url(QStringLiteral("/broken.json")), kFormatText},
      {server_.url(QStringLiteral("/latin1.json")), kFormatText},
      {server_.url(QStringLiteral("/typed.json")), QStringLiteral("Update manifest field \"version\" must be a string.")},
      {server_.url(QStringLiteral("/huge.json")), kFormatText},
      {server_.url(QStringLiteral("/cut-utf8.json")), kFormatText},
      {server_.url(QStringLiteral("/missing.json")), kHttpText},
      {server_.url(QStringLiteral("/error.json")), kHttpText},
      {closed, kConnectText},
      {server_.url(QStringLiteral("/hang.json")), kConnectText, 400},
      {QStringLiteral("not an address"), kFormatText},
      {QStringLiteral("http://example.invalid/ombrix/update.json"), appUpdateInsecureAddressText()},
  };
  for (const Case& c : cases) {
    auto o = options();
    o.timeouts = {c.timeoutMs, c.timeoutMs, c.timeoutMs};
    auto controller = controllerFor(c.url, o);
    // Cleared per case, so the count below belongs to this check alone.
    recorded_.clear();
    check(*controller);
    EXPECT_EQ(controller->snapshot().status, AppUpdateStatus::failed) << c.url.toStdString();
    EXPECT_EQ(controller->snapshot().errorMessage, c.text) << c.url.toStdString();
    EXPECT_TRUE(controller->snapshot().lastCheckedAt);
    // A failed check stores its time once, just as a successful one does.
    EXPECT_EQ(recorded_.size(), 1u) << c.url.toStdString();
    EXPECT_FALSE(controller->isBusy());
    EXPECT_EQ(controller->primaryActionLabel(), QStringLiteral("检查更新"));
  }
  // One request in spite of the time-out: the controller does not retry on its own.
  EXPECT_EQ(server_.hits(QStringLiteral("/hang.json")), 1);
}

TEST_F(AppUpdateControllerTest, FailingToStoreTheCheckTimeFailsTheCheckAndIsPassedOn) {
  server_.route(QStringLiteral("/m.json"), jsonResponse(manifestFor(QStringLiteral("1.5.0"), QString(), QString())));
  int attempts = 0;
  AppUpdateController controller(
      std::nullopt, server_.url(QStringLiteral("/m.json")),
      [&](std::int64_t) {
        ++attempts;
        throw std::runtime_error("launcher.json is read-only");
      },
      options());
  const std::exception_ptr passed = runToEnd([&](auto done) { controller.checkForUpdates(true, done); });
  // Failed checks record their time too. The first throw turns the check into a failure, recording
  // that one throws again, and the error reaches the callback as well as the snapshot.
  EXPECT_EQ(attempts, 2);
  EXPECT_TRUE(passed);
  EXPECT_EQ(controller.snapshot().status, AppUpdateStatus::failed);
  EXPECT_EQ(controller.snapshot().errorMessage, QStringLiteral("launcher.json is read-only"));
  EXPECT_FALSE(controller.isBusy());
}

TEST_F(AppUpdateControllerTest, ManifestFromLocalFile) {
  const QString path = tmp_.file(QStringLiteral("update.json"));
  testing_support::writeBytes(path, manifestFor(QStringLiteral("2.0.0"), QString(), QString()));
  // A file address is read from disk, so this test sets up no route.
  auto controller = controllerFor(QUrl::fromLocalFile(path).toString());
  check(*controller);
  EXPECT_EQ(controller->snapshot().status, AppUpdateStatus::available);
  EXPECT_EQ(controller->snapshot().latestVersion, QStringLiteral("2.0.0"));
}

TEST_F(AppUpdateControllerTest, DownloadWithMatchingDigestLandsInTempFolderWithProgress) {
  // Large enough to arrive in many pieces, with 17 bytes over so that the size is no round number
  // of blocks.
  const QByteArray body = packageBytes(3 * 1024 * 1024 + 17);
  server_.route(QStringLiteral("/pkg/latest"), binaryResponse(body));
  // The address ends in "latest", which would make a poor file name, so the manifest names the
  // file itself.
  server_.route(QStringLiteral("/m.json"),
                jsonResponse(manifestFor(QStringLiteral("1.5.0"), server_.url(QStringLiteral("/pkg/latest")),
                                         sha256Hex(body).toUpper(), QStringLiteral("Orvelle-1.5.0.zip"))));
  auto controller = controllerFor(server_.url(QStringLiteral("/m.json")));
  check(*controller);
  ASSERT_EQ(controller->snapshot().status, AppUpdateStatus::available);

  std::vector<double> progress;
  // Connected after the check, so the list holds the download's steps alone. Snapshots in other
  // states are left out, which means that the closing 1.0 must be reported while the state is
  // still downloading.
  QObject::connect(controller.get(), &AppUpdateController::snapshotChanged, [&] {
    const auto& s = controller->snapshot();
    if (s.status == AppUpdateStatus::downloading && s.downloadProgress) progress.push_back(*s.downloadProgress);
  });
  primary(*controller);

  const AppUpdateSnapshot& s = controller->snapshot();
  ASSERT_EQ(s.status, AppUpdateStatus::downloaded) << s.errorMessage.value_or(QString()).toStdString();
  EXPECT_EQ(s.downloadProgress, 1.0);
  EXPECT_EQ(s.downloadedInstallerPath, downloadFolder() + QStringLiteral("/Orvelle-1.5.0.zip"));
  EXPECT_EQ(testing_support::readBytes(*s.downloadedInstallerPath), body);
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.front(), 0.0);
  EXPECT_EQ(progress.back(), 1.0);
  // Progress may repeat a value but must not go back.
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_TRUE(s.package);  // the release data stays
  EXPECT_EQ(controller->primaryActionLabel(), QStringLiteral("打开安装包"));

  // Opening hands the archive to the desktop's handler and returns to downloaded.
  primary(*controller);
  EXPECT_EQ(controller->snapshot().status, AppUpdateStatus::downloaded);
  EXPECT_EQ(launcher_->opened, std::vector<QString>{*s.downloadedInstallerPath});
  EXPECT_TRUE(launcher_->revealed.empty());

  // A file changed on disk after the download is not opened.
  testing_support::writeBytes(*controller->snapshot().downloadedInstallerPath, "tampered");
  primary(*controller);
  EXPECT_EQ(controller->snapshot().status, AppUpdateStatus::failed);
  EXPECT_EQ(controller->snapshot().errorMessage, appUpdateIntegrityFailureText());
  EXPECT_EQ(launcher_->opened.size(), 1u);
  // The path is kept after the failure, although the file was not opened.
  EXPECT_TRUE(controller->snapshot().downloadedInstallerPath);
}

TEST_F(AppUpdateControllerTest, DownloadedProgramIsShownInItsFolderNotRun) {
  const QByteArray body = packageBytes(4096);
  server_.route(QStringLiteral("/pkg/Orvelle.AppImage"), binaryResponse(body));
  server_.route(QStringLiteral("/m.json"),
                jsonResponse(manifestFor(QStringLiteral("1.5.0"),
                                         server_.url(QStringLiteral("/pkg/Orvelle.AppImage")), sha256Hex(body))));
  auto controller = controllerFor(server_.url(QStringLiteral("/m.json")));
  check(*controller);
  primary(*controller);
  ASSERT_EQ(controller->snapshot().status, AppUpdateStatus::downloaded);
  const QString path = *controller->snapshot().downloadedInstallerPath;
  EXPECT_EQ(path, downloadFolder() + QStringLiteral("/Orvelle.AppImage"));
  // The download must not gain the right to execute, so that it cannot be started by accident.
  EXPECT_FALSE(QFileInfo(path).isExecutable());
  primary(*controller);
  EXPECT_EQ(controller->snapshot().status, AppUpdateStatus::downloaded);
  EXPECT_TRUE(launcher_->opened.empty());
  // An archive goes to its handler, but an AppImage is itself a program: opening it would run it,
  // so its folder is shown instead.
  EXPECT_EQ(launcher_->revealed, std::vector<QString>{path});

  // A recheck that still finds the release newer asks for a new download.
  check(*controller);
  EXPECT_EQ(controller->snapshot().status, AppUpdateStatus::available);
  // The new check drops the path of the earlier download, so the next press downloads afresh
  // instead of showing the old file.
  EXPECT_FALSE(controller->snapshot().downloadedInstallerPath);
  EXPECT_EQ(controller->primaryActionLabel(), QStringLiteral("下载更新"));
}

TEST_F(AppUpdateControllerTest, DownloadFolderIsPrivateAndNeverFollowsLinks) {
  const QByteArray body = packageBytes(2048);
  server_.route(QStringLiteral("/pkg/o.zip"), binaryResponse(body));
  server_.route(QStringLiteral("/m.json"), jsonResponse(manifestFor(
                                               QStringLiteral("1.5.0"), server_.url(QStringLiteral("/pkg/o.zip")),
                                               sha256Hex(body))));
  const QString elsewhere = tmp_.file(QStringLiteral("elsewhere"));
  QDir().mkpath(elsewhere);
  const QString victim = elsewhere + QStringLiteral("/victim.txt");
  testing_support::writeBytes(victim, "keep me");

  // A link planted under the installer's name is replaced, not written through.
  QDir().mkpath(downloadFolder());
  // The link has the very name the download will get. Writing through it would overwrite
  // victim.txt outside the folder.
  ASSERT_TRUE(QFile::link(victim, downloadFolder() + QStringLiteral("/o.zip")));
  auto controller = controllerFor(server_.url(QStringLiteral("/m.json")));
  check(*controller);
  primary(*controller);
  ASSERT_EQ(controller->snapshot().status, AppUpdateStatus::downloaded);
  EXPECT_FALSE(QFileInfo(downloadFolder() + QStringLiteral("/o.zip")).isSymLink());
  EXPECT_EQ(testing_support::readBytes(victim), QByteArray("keep me"));
  // In Qt's permission flags the mask 0x0077 covers read, write and execute for the group and for
  // others. The result must be empty even though the folder existed before the download.
  EXPECT_EQ(QFile::permissions(downloadFolder()) & 0x0077, QFileDevice::Permissions());

  // A download folder that is a link elsewhere is refused.
  ASSERT_TRUE(QDir(downloadFolder()).removeRecursively());
  // The real folder had to be removed first, since the link takes its name.
  ASSERT_TRUE(QFile::link(elsewhere, downloadFolder()));
  auto second = controllerFor(server_.url(QStringLiteral("/m.json")));
  check(*second);
  primary(*second);
  EXPECT_EQ(second->snapshot().status, AppUpdateStatus::failed);
  // Compares the beginning alone, which leaves room for details after it.
  EXPECT_TRUE(second->snapshot().errorMessage->startsWith(QStringLiteral("下载目录不属于当前用户")));
  // The folder behind the link has gained no file, so the refusal came before anything was
  // written.
  EXPECT_EQ(testing_support::entries(elsewhere), QStringList{QStringLiteral("victim.txt")});
}

TEST_F(AppUpdateControllerTest, RedirectsStayOnPermittedAddresses) {
  server_.route(QStringLiteral("/real.json"),
                jsonResponse(manifestFor(QStringLiteral("1.5.0"), QString(), QString())));
  LocalHttpResponse moved;
  moved.status = 302;
  // The target is a complete address on the same local server, which is permitted, so the redirect
  // is followed.
  moved.headers = {{"Location", server_.url(QStringLiteral("/real.json")).toUtf8()}};
  server_.route(QStringLiteral("/moved.json"), moved);
  LocalHttpResponse away;
  away.status = 302;
  away.headers = {{"Location", "http://example.invalid/ombrix/update.json"}};
  server_.route(QStringLiteral("/away.json"), away);

  auto followed = controllerFor(server_.url(QStringLiteral("/moved.json")));
  check(*followed);
  EXPECT_EQ(followed->snapshot().status, AppUpdateStatus::available);
  EXPECT_EQ(server_.hits(QStringLiteral("/real.json")), 1);

  auto refused = controllerFor(server_.url(QStringLiteral("/away.json")));
  check(*refused);
  EXPECT_EQ(refused->snapshot().status, AppUpdateStatus::failed);
  // The target of a redirect gets the same address check and the same text as an address entered
  // directly.
  EXPECT_EQ(refused->snapshot().errorMessage, appUpdateInsecureAddressText());
}

TEST_F(AppUpdateControllerTest, UnreadableLauncherFileLeavesDefaults) {
  // Broken before the controller is built, because the address and the last check time are read at
  // that point.
  testing_support::writeText(WorkspaceStore::launcherFilePath(), QStringLiteral("{broken"));
  auto o = options();
  o.defaultManifestUrl = QStringLiteral("https://updates.test/ombrix/update.json");
  auto controller = AppUpdateController::fromLauncherSettings(o);
  // With no readable setting the default address steps in, and the controller is idle rather than
  // unconfigured or failed.
  EXPECT_EQ(controller->configuredManifestUrl(), QStringLiteral("https://updates.test/ombrix/update.json"));
  EXPECT_FALSE(controller->snapshot().lastCheckedAt.has_value());
  EXPECT_EQ(controller->snapshot().status, AppUpdateStatus::idle);
}

TEST_F(AppUpdateControllerTest, BadgeClearsAfterTheSettingsPageWasShown) {
  const QString path = tmp_.file(QStringLiteral("update.json"));
  testing_support::writeBytes(path, manifestFor(QStringLiteral("2.0.0"), QString(), QString()));
  auto controller = controllerFor(QUrl::fromLocalFile(path).toString());
  check(*controller);
  ASSERT_TRUE(controller->hasUnreadUpdate());

  bool onSettings = false;
  // The function is asked again when the scheduled read takes place, so what counts is whether the
  // page is still shown then, not when the read was requested.
  AppUpdateBadgeReader reader(controller.get(), [&] { return onSettings; });
  reader.scheduleRead(false);
  EXPECT_FALSE(reader.isPending());
  // Gives a wrongly scheduled read the time to run before the badge is looked at.
  QTest::qWait(20);
  EXPECT_TRUE(controller->hasUnreadUpdate());

  // Shown, then left before the frame ended: the badge stays.
  reader.scheduleRead(true);
  // onSettings is still false here, which plays the user leaving the page between the request and
  // the read.
  EXPECT_TRUE(reader.isPending());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !reader.isPending(); }, kWaitMs));
  EXPECT_TRUE(controller->hasUnreadUpdate());

  onSettings = true;
  QSignalSpy changes(controller.get(), &AppUpdateController::snapshotChanged);
  reader.scheduleRead(true);
  reader.scheduleRead(true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !controller->hasUnreadUpdate(); }, kWaitMs));
  // Two requests before the read takes place clear the badge with a single change signal.
  EXPECT_EQ(changes.count(), 1);
}

TEST_F(AppUpdateControllerTest, BadDownloadsFailAndLeaveNoFile) {
  const QByteArray body = packageBytes(200000);
  server_.route(QStringLiteral("/pkg/a.zip"), binaryResponse(body));
  LocalHttpResponse cut = binaryResponse(body);
  // The connection ends after 1000 of the 200000 bytes announced, which counts as a bad answer
  // from the server.
  cut.truncateBodyAt = 1000;
  server_.route(QStringLiteral("/pkg/cut.zip"), cut);
  LocalHttpResponse stall = binaryResponse(body);
  stall.hang = true;
  server_.route(QStringLiteral("/pkg/stall.zip"), stall);
  LocalHttpResponse midway = binaryResponse(body);
  midway.truncateBodyAt = 5000;
  // Here the connection stays open after 5000 bytes, so the time-out has to end the download, and
  // the text is the one for connections.
  midway.holdOpen = true;
  server_.route(QStringLiteral("/pkg/midway.zip"), midway);
  struct Case {
    QString url;
    QString sha;
    QString text;
    int timeoutMs = 10000;
  };
  // A release without a digest fails just like one with the wrong digest: a package that cannot be
  // verified is not accepted. The two 400 ms cases are the ones in which the server falls silent.
  const Case cases[] = {
      {server_.url(QStringLiteral("/pkg/a.zip")), sha256Hex("other bytes"), appUpdateIntegrityFailureText()},
      {server_.url(QStringLiteral("/pkg/a.zip")), QString(), appUpdateIntegrityFailureText()},
      {server_.url(QStringLiteral("/pkg/none.zip")), sha256Hex(body), kHttpText},
      {server_.url(QStringLiteral("/pkg/cut.zip")), sha256Hex(body), kHttpText},
      {server_.url(QStringLiteral("/pkg/stall.zip")), sha256Hex(body), kConnectText, 400},
      {server_.url(QStringLiteral("/pkg/midway.zip")), sha256Hex(body), kConnectText, 400},
      {QStringLiteral("http://example.invalid/a.zip"), sha256Hex(body), appUpdateInsecureAddressText()},
  };
  for (const Case& c : cases) {
    server_.route(QStringLiteral("/m.json"), jsonResponse(manifestFor(QStringLiteral("1.5.0"), c.url, c.sha)));
    auto o = options();
    // The same limits apply to fetching the manifest, so even the 400 ms cases rely on the local
    // server answering that request in time.
    o.timeouts = {c.timeoutMs, c.timeoutMs, c.timeoutMs};
    auto controller = controllerFor(server_.url(QStringLiteral("/m.json")), o);
    check(*controller);
    // The check accepts the release even if its package has no digest or a refused address; those
    // are rejected when the download is asked for.
    ASSERT_EQ(controller->snapshot().status, AppUpdateStatus::available);
    primary(*controller);
    const AppUpdateSnapshot& s = controller->snapshot();
    EXPECT_EQ(s.status, AppUpdateStatus::failed) << c.url.toStdString();
    EXPECT_EQ(s.errorMessage, c.text) << c.url.toStdString();
    EXPECT_FALSE(s.downloadProgress);
    EXPECT_FALSE(s.downloadedInstallerPath);
    // Whatever had been written before the failure is gone, including the partial files of the cut
    // and halted downloads.
    EXPECT_TRUE(testing_support::entries(downloadFolder()).isEmpty()) << c.url.toStdString();
    // The next press downloads again.
    EXPECT_EQ(controller->primaryActionLabel(), QStringLiteral("检查更新"));
  }
}

TEST_F(AppUpdateControllerTest, UnknownLengthKeepsProgressAtZeroUntilTheEnd) {
  const QByteArray body = packageBytes(1024 * 1024);
  LocalHttpResponse response = binaryResponse(body);
  // Without a length the total is unknown, so no fraction can be worked out while the bytes come
  // in.
  response.sendContentLength = false;
  server_.route(QStringLiteral("/pkg/a.zip"), response);
  server_.route(QStringLiteral("/m.json"), jsonResponse(manifestFor(
                                               QStringLiteral("1.5.0"), server_.url(QStringLiteral("/pkg/a.zip")),
                                               sha256Hex(body))));
  auto controller = controllerFor(server_.url(QStringLiteral("/m.json")));
  check(*controller);
  std::vector<double> progress;
  QObject::connect(controller.get(), &AppUpdateController::snapshotChanged, [&] {
    const auto& s = controller->snapshot();
    // A missing progress is recorded as -1, so it cannot pass for the expected 0.
    if (s.status == AppUpdateStatus::downloading) progress.push_back(s.downloadProgress.value_or(-1));
  });
  primary(*controller);
  ASSERT_EQ(controller->snapshot().status, AppUpdateStatus::downloaded);
  EXPECT_EQ(controller->snapshot().downloadProgress, 1.0);
  // One downloading snapshot in all: the arriving pieces cause no further ones, and the final 1.0
  // belongs to the downloaded state, which the filter above leaves out.
  EXPECT_EQ(progress, std::vector<double>{0.0});
}

TEST_F(AppUpdateControllerTest, LocalPackageIsUsedInPlaceAndNeverDeleted) {
  const QByteArray body = packageBytes(5000);
  const QString packagePath = tmp_.file(QStringLiteral("mirror/Orvelle.zip"));
  testing_support::writeBytes(packagePath, body);
  const QString manifestPath = tmp_.file(QStringLiteral("mirror/update.json"));
  // The second round writes a manifest with a wrong digest for the same file, to see what a
  // failure does to a package the controller did not download.
  for (const bool matching : {true, false}) {
    testing_support::writeBytes(manifestPath, manifestFor(QStringLiteral("1.5.0"),
                                                          QUrl::fromLocalFile(packagePath).toString(),
                                                          matching ? sha256Hex(body) : sha256Hex("no")));
    auto controller = controllerFor(QUrl::fromLocalFile(manifestPath).toString());
    check(*controller);
    primary(*controller);
    if (matching) {
      EXPECT_EQ(controller->snapshot().status, AppUpdateStatus::downloaded);
      EXPECT_EQ(controller->snapshot().downloadedInstallerPath, packagePath);
    } else {
      EXPECT_EQ(controller->snapshot().status, AppUpdateStatus::failed);
      EXPECT_EQ(controller->snapshot().errorMessage, appUpdateIntegrityFailureText());
    }
    // Partial downloads are deleted on failure, but this file belongs to the user and must survive
    // a mismatch unchanged.
    EXPECT_EQ(testing_support::readBytes(packagePath), body);
  }
  // Using the file in place also means that the download folder is not even created.
  EXPECT_FALSE(QFileInfo::exists(downloadFolder()));
}

TEST_F(AppUpdateControllerTest, ReleasePageOpensWholeAndOnlyWhenSafe) {
  // The query holds "&" and "|": cutting the address at the first or encoding the second twice
  // would show in the comparison below.
  const QString page = QStringLiteral("https://example.test/releases?tag=1.5.0&x=a|b");
  const QByteArray withPage = R"({"platforms": {"linux": {"version": "1.5.0", "releasePageUrl": ")" +
                              page.toUtf8() + R"("}}})";
  server_.route(QStringLiteral("/m.json"), jsonResponse(withPage));
  auto controller = controllerFor(server_.url(QStringLiteral("/m.json")));
  check(*controller);
  EXPECT_EQ(controller->primaryActionLabel(), QStringLiteral("查看发布页"));
  primary(*controller);
  EXPECT_EQ(controller->snapshot().status, AppUpdateStatus::available);
  ASSERT_EQ(launcher_->opened.size(), 1u);
  // The bar may arrive as %7C, so the address is decoded before it is compared.
  EXPECT_EQ(QUrl::fromPercentEncoding(launcher_->opened[0].toUtf8()).toStdString(), page.toStdString());

  // Replaces the manifest for later requests; the first controller keeps the page address from its
  // own check and is used again at the end.
  server_.route(QStringLiteral("/m.json"),
                jsonResponse(R"({"platforms": {"linux": {"version": "1.5.0", "releasePageUrl": "file:///etc/passwd"}}})"));
  auto unsafe = controllerFor(server_.url(QStringLiteral("/m.json")));
  check(*unsafe);
  // The label follows from there being a page address at all. Whether it may be opened is decided
  // when the button is pressed.
  EXPECT_EQ(unsafe->primaryActionLabel(), QStringLiteral("查看发布页"));
  // Counted before the press, so the extra request shows that a new check ran in place of opening
  // the file address.
  const int hits = server_.hits(QStringLiteral("/m.json"));
  primary(*unsafe);  // falls back to a manual check
  EXPECT_EQ(server_.hits(QStringLiteral("/m.json")), hits + 1);
  EXPECT_EQ(launcher_->opened.size(), 1u);

  // From here on the launcher fails. Its message is shown as it is, and the state moves from
  // available to failed.
  launcher_->failWith = QStringLiteral("no browser");
  primary(*controller);
  EXPECT_EQ(controller->snapshot().status, AppUpdateStatus::failed);
  EXPECT_EQ(controller->snapshot().errorMessage, QStringLiteral("no browser"));
}

TEST_F(AppUpdateControllerTest, AutomaticCheckRunsOnceADayAtStart) {
  const QDateTime lastCheck(QDate(2026, 3, 6), QTime(23, 59));
  struct Case {
    QDateTime now;
    bool expected;
  };
  // The calendar day decides, not the hours passed: two minutes later but past midnight is due, 30
  // seconds later on the same day is not. An earlier hour of the same day is not due either, and
  // the same day and month a year later is, so the year counts.
  const Case cases[] = {
      {QDateTime(QDate(2026, 3, 7), QTime(0, 1)), true},
      {QDateTime(QDate(2026, 3, 6), QTime(23, 59, 30)), false},
      {QDateTime(QDate(2026, 3, 6), QTime(0, 0)), false},
      {QDateTime(QDate(2027, 3, 6), QTime(23, 0)), true},
  };
  AppUpdateController controller(lastCheck.toMSecsSinceEpoch() * 1000, QStringLiteral("https://h.test/u.json"), {},
                                 options());
  for (const Case& c : cases) {
    EXPECT_EQ(controller.shouldRunAutomaticCheck(c.now), c.expected) << c.now.toString().toStdString();
  }
  AppUpdateController never(std::nullopt, QStringLiteral("https://h.test/u.json"), {}, options());
  // The time that was not due above is due here, because no check has been stored yet.
  EXPECT_TRUE(never.shouldRunAutomaticCheck(cases[1].now));
}

TEST_F(AppUpdateControllerTest, StartSchedulesTheFirstCheckOnlyOnANewDay) {
  // One minute past midnight, so that a check two minutes earlier already belongs to the day
  // before.
  auto clock = std::make_shared<ManualClock>(QDateTime(QDate(2026, 3, 7), QTime(0, 1)));
  ScopedClock scoped(clock);
  const std::int64_t yesterday = QDateTime(QDate(2026, 3, 6), QTime(23, 59)).toMSecsSinceEpoch() * 1000;
  const std::int64_t today = QDateTime(QDate(2026, 3, 7), QTime(0, 0)).toMSecsSinceEpoch() * 1000;

  AppUpdateController sameDay(today, QStringLiteral("https://h.test/u.json"), {}, options());
  sameDay.start();
  EXPECT_EQ(sameDay.snapshot().status, AppUpdateStatus::idle);
  EXPECT_FALSE(sameDay.isFirstCheckScheduled());
  // The repeating timer runs even if today's check has been done; otherwise a program left open
  // for days would not check again.
  EXPECT_TRUE(sameDay.isPeriodicCheckScheduled());
  // One day in milliseconds, 86400000, which still fits an int.
  EXPECT_EQ(sameDay.periodicIntervalMs(), 86400 * 1000);

  AppUpdateController newDay(yesterday, QStringLiteral("https://h.test/u.json"), {}, options());
  newDay.start();
  EXPECT_TRUE(newDay.isFirstCheckScheduled());
  EXPECT_EQ(newDay.firstCheckDelayMs(), 15000);
  EXPECT_TRUE(newDay.isPeriodicCheckScheduled());
  // Has to stop both timers, or a check could begin after the controller was shut down.
  newDay.dispose();
  EXPECT_FALSE(newDay.isFirstCheckScheduled());
  EXPECT_FALSE(newDay.isPeriodicCheckScheduled());

  // Yesterday's check would make a new one due, but without an address there is nothing to ask, so
  // neither timer is set.
  AppUpdateController unconfigured(yesterday, std::nullopt, {}, options());
  unconfigured.start();
  EXPECT_EQ(unconfigured.snapshot().status, AppUpdateStatus::unconfigured);
  EXPECT_FALSE(unconfigured.isFirstCheckScheduled());
  EXPECT_FALSE(unconfigured.isPeriodicCheckScheduled());
}

TEST_F(AppUpdateControllerTest, FirstCheckTimerRunsTheCheck) {
  server_.route(QStringLiteral("/m.json"), jsonResponse(manifestFor(QStringLiteral("1.5.0"), QString(), QString())));
  auto o = options();
  // Stands in for the default of 15000 ms, which would make the test slow.
  o.firstCheckDelayMs = 10;
  auto controller = controllerFor(server_.url(QStringLiteral("/m.json")), o);
  controller->start();
  // A second start must not set another timer: the counts below allow one request and one stored
  // time.
  controller->start();
  ASSERT_TRUE(QTest::qWaitFor([&] { return controller->snapshot().status == AppUpdateStatus::available; }, kWaitMs));
  EXPECT_EQ(server_.hits(QStringLiteral("/m.json")), 1);
  EXPECT_EQ(recorded_.size(), 1u);
}

TEST_F(AppUpdateControllerTest, AddressChangeResetsTheSnapshotButKeepsTheCheckTime) {
  server_.route(QStringLiteral("/m.json"), jsonResponse(manifestFor(QStringLiteral("1.5.0"), QString(), QString())));
  auto o = options();
  // The blanks around the address test the trimming; the expected value further down has none.
  o.defaultManifestUrl = QStringLiteral(" https://updates.test/ombrix/update.json ");
  auto controller = controllerFor(server_.url(QStringLiteral("/m.json")), o);
  check(*controller);
  ASSERT_EQ(controller->snapshot().status, AppUpdateStatus::available);
  const auto checkedAt = controller->snapshot().lastCheckedAt;

  QSignalSpy changes(controller.get(), &AppUpdateController::snapshotChanged);
  // After trimming this is the address already in use, so the result of the check is kept and no
  // signal is sent.
  controller->updateManifestUrl(QStringLiteral("  ") + server_.url(QStringLiteral("/m.json")));
  EXPECT_EQ(changes.count(), 0);

  // Without an address of its own the controller falls back to the default. What was found at the
  // old address no longer applies and is cleared, while the check time stays.
  controller->updateManifestUrl(std::nullopt);
  EXPECT_EQ(changes.count(), 1);
  EXPECT_EQ(controller->configuredManifestUrl(), QStringLiteral("https://updates.test/ombrix/update.json"));
  const AppUpdateSnapshot& s = controller->snapshot();
  EXPECT_EQ(s.status, AppUpdateStatus::idle);
  EXPECT_FALSE(s.latestVersion);
  EXPECT_TRUE(s.releaseNotes.isEmpty());
  EXPECT_FALSE(s.hasUnreadUpdate);
  EXPECT_EQ(s.lastCheckedAt, checkedAt);

  auto noDefault = controllerFor(server_.url(QStringLiteral("/m.json")));
  noDefault->updateManifestUrl(QStringLiteral("   "));
  EXPECT_EQ(noDefault->snapshot().status, AppUpdateStatus::unconfigured);
  EXPECT_FALSE(noDefault->configuredManifestUrl());
  // Without an address an automatic check leaves no trace, while a manual one puts a time in the
  // snapshot so that the user sees a response. Neither reaches recorded_.
  check(*noDefault, false);
  EXPECT_FALSE(noDefault->snapshot().lastCheckedAt);
  check(*noDefault, true);
  EXPECT_EQ(noDefault->snapshot().status, AppUpdateStatus::unconfigured);
  EXPECT_TRUE(noDefault->snapshot().lastCheckedAt);
  EXPECT_TRUE(recorded_.size() == 1u);  // only the first controller's check
}

TEST_F(AppUpdateControllerTest, DisposeDuringACheckAbortsItQuietly) {
  LocalHttpResponse hang;
  hang.hang = true;
  server_.route(QStringLiteral("/hang.json"), hang);
  auto controller = controllerFor(server_.url(QStringLiteral("/hang.json")));
  bool finished = false;
  // Called directly, as the check() helper would wait for an end that is not to come before
  // dispose.
  controller->checkForUpdates(true, [&](std::exception_ptr) { finished = true; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return server_.hits(QStringLiteral("/hang.json")) == 1; }, kWaitMs));
  // A second check while one runs is dropped, not queued.
  bool secondDone = false;
  controller->checkForUpdates(false, [&](std::exception_ptr) { secondDone = true; });
  // The callback of the dropped check has run before the call returned, so a caller waiting for it
  // is not left hanging.
  EXPECT_TRUE(secondDone);
  EXPECT_FALSE(finished);
  QTest::qWait(50);
  EXPECT_EQ(server_.hits(QStringLiteral("/hang.json")), 1);

  // Attached once the check is under way, so it counts just the signals sent from dispose on.
  QSignalSpy changes(controller.get(), &AppUpdateController::snapshotChanged);
  controller->dispose();
  // The callback of the aborted check still runs. The snapshot then reads failed, but no signal
  // announces it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, kWaitMs));
  EXPECT_EQ(changes.count(), 0);
  EXPECT_EQ(controller->snapshot().status, AppUpdateStatus::failed);
  EXPECT_FALSE(controller->isBusy());
}

TEST_F(AppUpdateControllerTest, DisposeDuringADownloadDeletesThePartialFile) {
  const QByteArray body = packageBytes(300000);
  LocalHttpResponse midway = binaryResponse(body);
  // A third of the body arrives and the connection then stays open, which holds the download in
  // the middle for as long as the test needs.
  midway.truncateBodyAt = 100000;
  midway.holdOpen = true;
  server_.route(QStringLiteral("/pkg/o.zip"), midway);
  server_.route(QStringLiteral("/m.json"), jsonResponse(manifestFor(
                                               QStringLiteral("1.5.0"), server_.url(QStringLiteral("/pkg/o.zip")),
                                               sha256Hex(body))));
  auto controller = controllerFor(server_.url(QStringLiteral("/m.json")));
  check(*controller);
  bool finished = false;
  controller->downloadLatestPackage([&](std::exception_ptr) { finished = true; });
  const QString partial = downloadFolder() + QStringLiteral("/o.zip");
  // Waits for bytes on disk, since disposing any earlier might leave no partial file to delete.
  // The data is written under the final name from the start.
  ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(partial).size() > 0; }, kWaitMs));
  EXPECT_EQ(controller->snapshot().status, AppUpdateStatus::downloading);
  // The full length was announced, so the part received shows as a fraction above zero.
  EXPECT_GT(*controller->snapshot().downloadProgress, 0.0);
  controller->dispose();
  ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, kWaitMs));
  EXPECT_FALSE(QFileInfo::exists(partial));
  EXPECT_EQ(controller->snapshot().status, AppUpdateStatus::failed);
}

}  // namespace
