#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <exception>
#include <functional>
#include <optional>
#include <QList>

#include "features/update/domain/app_update_models.h"

class QNetworkAccessManager;
class QNetworkReply;

// Time limits of the update's HTTP traffic. A manifest request must connect
// (headers received) within connectMs and then finish within transferMs; a
// download must connect within connectMs and then receive some bytes at least
// every stallMs. Tests shorten them; production keeps 30 s.
struct AppUpdateNetworkTimeouts {
  int connectMs = 30000;
  int transferMs = 30000;
  int stallMs = 30000;
};

// The update's network and file side: fetches the manifest (file: or HTTP
// GET), downloads and verifies the installer, and hands files and addresses
// to the desktop. One HTTP client for its whole life. Callbacks run on the
// thread of the object's event loop; every failure arrives as an
// AppUpdateError (or another std::exception) in the callback.
class HttpAppUpdateBackend : public QObject {
  Q_OBJECT

 public:
  using ManifestDone = std::function<void(std::optional<AppUpdateManifest>, std::exception_ptr)>;
  using TextDone = std::function<void(std::optional<QString>, std::exception_ptr)>;
  using Progress = std::function<void(qint64 received, qint64 total)>;
  using DownloadDone = std::function<void(std::optional<QString> path, std::exception_ptr)>;

  explicit HttpAppUpdateBackend(AppUpdateNetworkTimeouts timeouts = {}, QObject* parent = nullptr);
  ~HttpAppUpdateBackend() override;

  const AppUpdateNetworkTimeouts& timeouts() const { return timeouts_; }

  // Reads the manifest at the address: a file: address from the local file,
  // anything else through readRemoteText.
  void fetchManifest(const QString& address, ManifestDone done);
  // HTTP GET with "Accept: application/json"; a 2xx body as strict UTF-8.
  void readRemoteText(const QUrl& url, TextDone done);
  // Downloads the package into the download folder (a file: address is used
  // where it lies) and checks its SHA-256; a mismatch deletes a downloaded
  // file and fails.
  void downloadPackage(const AppUpdatePackage& package, Progress onProgress, DownloadDone done);
  // Hands a file or web address to the desktop. A downloaded installer is
  // never executed: packages open with the desktop's handler and programs are
  // shown in their folder. Throws on failure.
  void openUri(const QString& address);
  // Aborts every request in flight; their callbacks receive a failure.
  void close();

  // Manifest text to manifest: format failures for malformed JSON and
  // non-objects, the reader's own description for a wrong field type.
  static AppUpdateManifest parseManifestText(const QString& text);
  // Parses an address; throws a format failure when it is not absolute.
  static QUrl parseAddress(const QString& address);
  // https anywhere, http only to a loopback host, and file:.
  static bool isPermittedAddress(const QUrl& url);
  static bool isLoopbackHost(const QString& host);

 private:
  QNetworkReply* startGet(const QUrl& url, bool acceptJson);

  AppUpdateNetworkTimeouts timeouts_;
  QNetworkAccessManager* network_ = nullptr;
  QList<QPointer<QNetworkReply>> active_;
};
