#pragma once

// Naming, placing and verifying the downloaded installer.

#include <QString>
#include <optional>

inline constexpr const char* kAppUpdateDefaultFileStem = "ombrix_update";
inline constexpr const char* kAppUpdateFallbackExtension = ".bin";

// <temporary folder>/ombrix_updates; every download lands here.
QString appUpdateDownloadFolder();
// Creates the download folder with its parents. The temporary folder may be
// shared with other accounts, so the folder must be a real directory owned
// by this user, and it is made private (0700). Returns the folder; throws
// AppUpdateError (other) otherwise.
QString ensureAppUpdateDownloadFolder();

// ".dmg", ".pkg", ".mpkg", ".zip", ".exe", ".msi", ".appimage" (trimmed,
// case-insensitive).
bool isKnownInstallerExtension(const QString& extension);
// The extension for a response's media type (parameters dropped), or none.
std::optional<QString> extensionFromMimeType(const std::optional<QString>& contentType);
// The trimmed text's final "." and 1 to 8 ASCII letters or digits, lower-cased.
std::optional<QString> extensionOfText(const QString& text);
// The file name a Content-Disposition header carries: filename* (percent-
// decoded UTF-8) first, then a quoted filename, then an unquoted one.
std::optional<QString> contentDispositionFileName(const std::optional<QString>& headerValue);
// The name of the downloaded installer: the manifest's fileName, the header's
// name, the address's last path segment, else "ombrix_update"; separators
// become "_", so the name never leaves the download folder; the extension of
// the media type (else of the address, else ".bin") is enforced over a known
// installer extension.
QString resolveDownloadedPackageFileName(const std::optional<QString>& contentDisposition,
                                         const std::optional<QString>& packageFileName,
                                         const std::optional<QString>& mediaType, const QString& address);
// folder + "/" + name when that path stays directly inside folder; otherwise
// folder + "/ombrix_update.bin".
QString containedDownloadPath(const QString& folder, const QString& name);

// Lower-case hexadecimal SHA-256 of a file; throws AppUpdateError (other) when
// it cannot be read.
QString sha256HexOfFile(const QString& path);
// True when expected is 64 hexadecimal digits equal (any case) to actual.
bool sha256Matches(const QString& actualHex, const QString& expected);
