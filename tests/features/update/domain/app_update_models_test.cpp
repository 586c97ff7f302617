/*
 * Checks how an update manifest turns into a release for the running platform, and how version
 * order, error texts and state snapshots behave around it. JSON literals go through manifestOf
 * into the backend's own parser, and releaseForCurrentPlatform then picks from the result, so
 * parsing and selection are tested as one path. The expected releases come from "linux" keys, so
 * those tests presume a Linux build. Rejected manifests surface as AppUpdateError, whose kind
 * steers the text that humanizeError returns.
 */
#include "features/update/domain/app_update_models.h"

#include <gtest/gtest.h>

#include "features/update/infrastructure/http_app_update_backend.h"
#include "features/update/domain/app_update_error.h"

namespace {

// Only the direction of a comparison matters to the table, so results are reduced to -1, 0 or 1
// first.
int sign(int value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

TEST(CompareVersionStrings, OrdersReleasesAsPublished) {
  struct Case {
    const char* a;
    const char* b;
    int expected;
  };
  // Numbers compare by value: 1.10.0 beats 1.9.9 because 10 > 9, where plain text order would say
  // the opposite. Equal numbers do not settle it, since a leading v, an -rc suffix or a missing
  // third part each rank below plain 1.4.0.
  const Case cases[] = {
      {"1.4.1", "1.4.0", 1},        {"1.10.0", "1.9.9", 1},
      {"v1.4.0", "1.4.0", -1},      {"1.4.0-rc", "1.4.0", -1},
      {"1.4.0-beta", "1.4.0-alpha", 1}, {"1.4", "1.4.0", -1},
      {"1.4.0", "1.4.0", 0},        {"2", "1.99.99", 1},
      {"1.4.0", "1.4.1", -1},       {"99999999999999999999.0", "0.0.1", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sign(compareVersionStrings(QString::fromLatin1(c.a), QString::fromLatin1(c.b))), c.expected)
        << c.a << " vs " << c.b;
    // Swapping the arguments must flip the sign, as sorting needs a consistent order; for equal
    // versions 0 stays 0.
    EXPECT_EQ(sign(compareVersionStrings(QString::fromLatin1(c.b), QString::fromLatin1(c.a))), -c.expected)
        << c.b << " vs " << c.a;
  }
}

TEST(ParseNumericParts, SplitsAtEveryRunOfNonDigits) {
  // The doubled dot adds no empty part, 04 reads as 4, and the 3 of rc3 becomes a part of its own.
  EXPECT_EQ(parseNumericParts(QStringLiteral("v1.04..2-rc3")), (std::vector<long long>{1, 4, 2, 3}));
  EXPECT_TRUE(parseNumericParts(QStringLiteral("beta")).empty());
}

AppUpdateManifest manifestOf(const char* json) {
  return HttpAppUpdateBackend::parseManifestText(QString::fromUtf8(json));
}

// The exact key "linux" is chosen although "linux-arm64" stands before it with a higher version.
// Once a platform entry matches, the legacy package and the top-level 9.9.9 play no part.
TEST(AppUpdateManifest, PlatformsWinOverPackagesAndFollowKeyOrder) {
  const auto manifest = manifestOf(R"({
    "version": "9.9.9",
    "notes": ["top", "  ", 7],
    "releasePageUrl": "https://example.test/top",
    "packages": {"linux-x64": {"url": "https://example.test/legacy.AppImage", "sha256": "aa"}},
    "platforms": {
      "linux-arm64": {"version": "2.0.0", "url": "https://example.test/arm.AppImage"},
      "linux": {"version": " 1.5.0 ", "package": {"url": " https://example.test/l.zip ", "sha256": " AB ", "fileName": " "},
                "notes": ["one"], "publishedAt": "2026-03-01T10:00:00Z"},
      "windows-x64": {"version": "3.0.0"}
    }})");
  const auto release = manifest.releaseForCurrentPlatform();
  ASSERT_TRUE(release);
  EXPECT_EQ(release->version, QStringLiteral("1.5.0"));
  ASSERT_TRUE(release->package);
  EXPECT_EQ(release->package->url, QStringLiteral("https://example.test/l.zip"));
  EXPECT_EQ(release->package->sha256, QStringLiteral("AB"));
  // A blank file name becomes no value instead of an empty string, so a presence check is enough.
  EXPECT_FALSE(release->package->fileName);
  // An entry's own notes replace the top-level ones; the two lists are not merged.
  EXPECT_EQ(release->notes, QStringList{QStringLiteral("one")});
  ASSERT_TRUE(release->publishedAt);
  // Compared in UTC so that the result does not depend on the time zone of the machine.
  EXPECT_EQ(release->publishedAt->toUTC().toString(Qt::ISODate), QStringLiteral("2026-03-01T10:00:00Z"));
  // Inherited from the top level.
  EXPECT_EQ(release->releasePageUrl, QStringLiteral("https://example.test/top"));
  // The blank note is dropped and the number 7 is turned into text, so three entries leave two.
  EXPECT_EQ(manifest.notes, (QStringList{QStringLiteral("top"), QStringLiteral("7")}));
}

TEST(AppUpdateManifest, PrefixRuleIsCaseSensitiveAndTakesDocumentOrder) {
  // With no exact key present, two keys start with "linux" and the earlier one is taken, even
  // though 3.0.0 is the higher version. "Linux-x64" is passed over for its capital L.
  const auto viaPrefix = manifestOf(R"({"platforms": {
      "Linux-x64": {"version": "5.0.0"},
      "linux-arm64": {"version": "2.0.0", "url": "https://example.test/a"},
      "linux-riscv": {"version": "3.0.0"}}})");
  const auto release = viaPrefix.releaseForCurrentPlatform();
  ASSERT_TRUE(release);
  EXPECT_EQ(release->version, QStringLiteral("2.0.0"));
  EXPECT_EQ(release->package->url, QStringLiteral("https://example.test/a"));

  const auto otherPlatformsOnly =
      manifestOf(R"({"version": "9.0.0", "platforms": {"windows-x64": {"version": "9.0.0"}}})");
  // Platform entries that all belong to other systems mean no release here; the top-level 9.0.0 is
  // not used as a substitute.
  EXPECT_FALSE(otherPlatformsOnly.releaseForCurrentPlatform());
}

TEST(AppUpdateManifest, EmptyPlatformVersionsFallBackToLegacyForm) {
  const auto manifest = manifestOf(R"({
    "version": "1.6.0", "notes": ["n"], "releasePageUrl": " ",
    "packages": {" ": {"url": "https://example.test/skip"}, "linux-x86_64": {"url": "https://example.test/x"},
                 "linux": {"url": ""}, "linux-x64": "not an object"},
    "platforms": {"linux-x64": {"version": ""}, "linux": {"version": "  "}}})");
  // Entries whose version is empty or blank are dropped while parsing. That leaves no platforms at
  // all, which is what opens the way to the top-level version and packages.
  EXPECT_TRUE(manifest.platforms.empty());
  const auto release = manifest.releaseForCurrentPlatform();
  ASSERT_TRUE(release);
  EXPECT_EQ(release->version, QStringLiteral("1.6.0"));
  EXPECT_FALSE(release->releasePageUrl);
  // "linux" comes before "linux-x86_64" in the key list, but its url is empty.
  EXPECT_FALSE(release->package);

  const auto noVersion = manifestOf(R"({"packages": {"linux": {"url": "https://example.test/x"}}})");
  // A package alone makes no release: the legacy form needs a top-level version.
  EXPECT_FALSE(noVersion.releaseForCurrentPlatform());
}

TEST(AppUpdateManifest, PackageFromEntryItselfWhenPackageObjectHasNoUrl) {
  // The blank url disqualifies the nested package object, so url, digest and file name are read
  // from beside the version. Null notes count as absent and the top-level list is inherited.
  const auto manifest = manifestOf(R"({"platforms": {"linux-x64": {
      "version": "2.0.0", "package": {"url": " "}, "url": "https://example.test/own.AppImage",
      "sha256": "00", "fileName": "own.AppImage", "notes": null}}, "notes": ["from top"]})");
  const auto release = manifest.releaseForCurrentPlatform();
  ASSERT_TRUE(release && release->package);
  EXPECT_EQ(release->package->url, QStringLiteral("https://example.test/own.AppImage"));
  EXPECT_EQ(release->package->fileName, QStringLiteral("own.AppImage"));
  EXPECT_EQ(release->notes, QStringList{QStringLiteral("from top")});
}

TEST(AppUpdateManifest, RejectsWhatIsNotAReadableObject) {
  struct Case {
    const char* text;
    AppUpdateError::Kind kind;
  };
  // Text that is not a JSON object, or breaks off early, gives the format kind. A proper object
  // with a field of the wrong type, such as a numeric version or digest, gives the other kind.
  const Case cases[] = {
      {"[]", AppUpdateError::Kind::format},
      {"\"text\"", AppUpdateError::Kind::format},
      {"{\"version\": ", AppUpdateError::Kind::format},
      {"{\"version\": 1}", AppUpdateError::Kind::other},
      {"{\"notes\": {}}", AppUpdateError::Kind::other},
      {"{\"platforms\": {\"linux\": {\"version\": \"2\", \"sha256\": 5}}}", AppUpdateError::Kind::other},
  };
  for (const Case& c : cases) {
    try {
      manifestOf(c.text);
      // Reached only if nothing was thrown; it records the failure and lets the remaining cases
      // run.
      ADD_FAILURE() << "accepted " << c.text;
    } catch (const AppUpdateError& e) {
      EXPECT_EQ(e.kind(), c.kind) << c.text;
      if (c.kind == AppUpdateError::Kind::format) {
        EXPECT_EQ(humanizeError(e), QStringLiteral("升级清单格式不正确。"));
      } else {
        // Type errors carry their own description, while format errors above share one fixed text.
        EXPECT_TRUE(e.description().contains(QStringLiteral("must be"))) << e.description().toStdString();
      }
    }
  }
}

TEST(HumanizeError, MapsKindsToTheirTexts) {
  using Kind = AppUpdateError::Kind;
  EXPECT_EQ(humanizeError(AppUpdateError(Kind::connection, "x")), QStringLiteral("无法连接升级服务，请稍后重试。"));
  EXPECT_EQ(humanizeError(AppUpdateError(Kind::http, "x")), QStringLiteral("升级服务响应异常，请稍后重试。"));
  EXPECT_EQ(humanizeError(AppUpdateError(Kind::format, "x")), QStringLiteral("升级清单格式不正确。"));
  // The first three kinds hide the description "x" behind a fixed text; this kind shows its
  // description, trimmed. When nothing but blanks is left, as in the next check, a general text
  // stands in.
  EXPECT_EQ(humanizeError(AppUpdateError(Kind::other, "  disk full \n")), QStringLiteral("disk full"));
  EXPECT_EQ(humanizeError(std::runtime_error("   ")), QStringLiteral("升级过程发生未知错误。"));
  EXPECT_EQ(humanizeError(AppUpdateError(Kind::integrity, appUpdateIntegrityFailureText())),
            appUpdateIntegrityFailureText());
}

TEST(AppUpdateSnapshot, CopyWithClearFlagWinsOverValue) {
  AppUpdateSnapshot snapshot = AppUpdateSnapshot::initial(QStringLiteral("1.4.0"), true);
  EXPECT_EQ(snapshot.status, AppUpdateStatus::idle);
  EXPECT_EQ(AppUpdateSnapshot::initial(QStringLiteral("1.4.0"), false).status, AppUpdateStatus::unconfigured);
  // Fields not named in the call keep their value, so "e" set here is still present after the next
  // copy.
  snapshot = snapshot.copyWith({.latestVersion = QStringLiteral("2.0.0"), .errorMessage = QStringLiteral("e")});
  // The flag is needed because an unset value means "keep"; given both, clearing beats 3.0.0.
  const auto next = snapshot.copyWith(
      {.status = AppUpdateStatus::failed, .latestVersion = QStringLiteral("3.0.0"), .clearLatestVersion = true});
  EXPECT_FALSE(next.latestVersion);
  EXPECT_EQ(next.errorMessage, QStringLiteral("e"));
  EXPECT_EQ(next.status, AppUpdateStatus::failed);
  EXPECT_EQ(next.currentVersion, QStringLiteral("1.4.0"));
}

// Pins the version compiled into the app, so a version bump has to change this literal too.
TEST(AppUpdateBuild, ReportsBuiltInVersion) { EXPECT_EQ(appBuiltInVersion(), QStringLiteral("1.4.0")); }

}  // namespace
