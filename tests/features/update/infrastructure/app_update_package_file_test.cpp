/*
 * Checks how a downloaded package gets its local name and path, and how its digest is compared. A
 * name comes from the Content-Disposition header, the manifest or the address, is stripped of
 * separators and control characters, and gets an extension from the media type or the address.
 * containedDownloadPath then joins it to the folder and applies its own check, so a bad name that
 * skipped the first step still stays inside.
 */
#include "features/update/infrastructure/app_update_package_file.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

// Lets a table row write nullptr for a value that is absent, which differs from one that is
// present but empty.
std::optional<QString> opt(const char* text) {
  if (!text) return std::nullopt;
  return QString::fromUtf8(text);
}

TEST(ResolveDownloadedPackageFileName, FollowsCandidateAndExtensionRules) {
  struct Case {
    const char* disposition;
    const char* fileName;
    const char* mediaType;
    const char* address;
    const char* expected;
  };
  // The media type overrules the name's own extension, so build.zip sent as an .exe type becomes
  // build.exe. Whatever follows the last dot counts as the extension: "Setup 1.5" loses ".5" and
  // ends as "Setup 1.exe". A blank name gives way to the address's last segment, percent-decoded,
  // and an address without one leads to the fixed fallback name. Each separator turns into an
  // underscore and each control character into a blank.
  const Case cases[] = {
      {nullptr, "setup.exe", "application/octet-stream", "https://h.test/dl/latest", "setup.exe"},
      {"attachment; filename=\"Setup 1.5.msi\"", nullptr, "application/x-msi", "https://h.test/dl", "Setup 1.5.msi"},
      {nullptr, nullptr, "application/x-msdownload", "https://h.test/files/latest", "latest.exe"},
      {nullptr, "build.zip", "application/x-msdownload", "https://h.test/x", "build.exe"},
      {nullptr, "Setup 1.5", "application/x-msdownload", "https://h.test/x", "Setup 1.exe"},
      {nullptr, nullptr, nullptr, "https://h.test/", "ombrix_update.bin"},
      // Media type parameters and case are ignored.
      {nullptr, "a.dmg", "Application/ZIP; charset=binary", "https://h.test/x", "a.zip"},
      // The address's extension is enforced when the type says nothing.
      {nullptr, "orvelle", nullptr, "https://h.test/files/orvelle-1.5.AppImage?x=1", "orvelle.appimage"},
      // An enforced extension that is no installer leaves a named file alone.
      {nullptr, "notes.txt", "application/json", "https://h.test/x", "notes.txt"},
      {nullptr, "  \t ", nullptr, "https://h.test/a/Setup%201.5.exe", "Setup 1.5.exe"},
      {nullptr, "a\r\nb.exe", nullptr, "https://h.test/x.exe", "a  b.exe"},
      {nullptr, "..\\..\\evil.exe", nullptr, "https://h.test/x.exe", ".._.._evil.exe"},
      {nullptr, "../../evil.exe", nullptr, "https://h.test/x.exe", ".._.._evil.exe"},
      {nullptr, "..", nullptr, "https://h.test/", "...bin"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resolveDownloadedPackageFileName(opt(c.disposition), opt(c.fileName), opt(c.mediaType),
                                               QString::fromUtf8(c.address)),
              QString::fromUtf8(c.expected))
        << c.expected;
  }
}

TEST(ContentDispositionFileName, ExtendedFormWinsAndEachFormIsRead) {
  struct Case {
    const char* header;
    const char* expected;
  };
  // The extended form wins even when it comes second, and its bytes C3 A9 decode to é. If it
  // decodes to blanks only, the plain form is used. Parameter names ignore case, and a semicolon
  // inside quotes does not end the value.
  const Case cases[] = {
      {"attachment; filename=\"a.exe\"; filename*=UTF-8''b%C3%A9.exe", "bé.exe"},
      {"attachment; FILENAME* = utf-8'en'x.msi", "x.msi"},
      {"attachment; filename = plain name.zip ; size=3", "plain name.zip"},
      {"attachment; filename=\"quoted;name.msi\"", "quoted;name.msi"},
      {"attachment; filename*=UTF-8''%20%20; filename=\"fallback.exe\"", "fallback.exe"},
      {"inline", nullptr},
      {"   ", nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(contentDispositionFileName(QString::fromUtf8(c.header)), opt(c.expected)) << c.header;
  }
  EXPECT_FALSE(contentDispositionFileName(std::nullopt));
}

TEST(ExtensionFromMimeType, KnowsTheTableOnly) {
  EXPECT_EQ(extensionFromMimeType(QStringLiteral("application/x-apple-diskimage")), QStringLiteral(".dmg"));
  EXPECT_EQ(extensionFromMimeType(QStringLiteral("application/vnd.microsoft.portable-executable")),
            QStringLiteral(".exe"));
  EXPECT_EQ(extensionFromMimeType(QStringLiteral(" application/octet-stream+msi ")), QStringLiteral(".msi"));
  // The generic type gives no extension, which leaves the choice to the name or address.
  EXPECT_FALSE(extensionFromMimeType(QStringLiteral("application/octet-stream")));
  // The whole type must match, so a longer one that merely begins with a known type is refused.
  EXPECT_FALSE(extensionFromMimeType(QStringLiteral("application/zipx")));
  EXPECT_FALSE(extensionFromMimeType(std::nullopt));
}

TEST(ContainedDownloadPath, NeverLeavesTheDownloadFolder) {
  const QString folder = QStringLiteral("/tmp/x/ombrix_updates");
  // Runs a hostile name through the real resolver first, to show that both steps together keep it
  // a single segment.
  const QString evil = resolveDownloadedPackageFileName(std::nullopt, QStringLiteral("..\\..\\evil.exe"),
                                                        std::nullopt, QStringLiteral("https://h.test/"));
  EXPECT_EQ(containedDownloadPath(folder, evil), folder + QStringLiteral("/.._.._evil.exe"));
  // These two names skip the resolver. Joined as they are, "a/../../b" would end at /tmp/x/b, one
  // level above the folder, so the fallback name is used instead.
  EXPECT_EQ(containedDownloadPath(folder, QStringLiteral("..")), folder + QStringLiteral("/ombrix_update.bin"));
  EXPECT_EQ(containedDownloadPath(folder, QStringLiteral("a/../../b")), folder + QStringLiteral("/ombrix_update.bin"));
}

TEST(Sha256Matches, IgnoresCaseAndRejectsMissingDigests) {
  const QString digest = QStringLiteral("9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08");
  EXPECT_TRUE(sha256Matches(digest, digest.toUpper()));
  EXPECT_TRUE(sha256Matches(digest, QStringLiteral("  ") + digest + QStringLiteral(" ")));
  // A missing digest never counts as a match, so a package without one cannot pass this
  // comparison.
  EXPECT_FALSE(sha256Matches(digest, QString()));
  // One character short is a mismatch; a common beginning is not enough.
  EXPECT_FALSE(sha256Matches(digest, digest.left(63)));
}

}  // namespace
