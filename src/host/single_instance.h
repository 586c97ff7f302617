#pragma once

// One running instance per user. The first process holds a lock file and
// listens on a local socket; a later start connects, asks it to show its
// window again and ends. Two processes writing the same data root would
// overwrite each other's changes, and a hidden window (Ctrl+W) has no other
// way back.

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <memory>

class SingleInstance : public QObject {
  Q_OBJECT
 public:
  enum class Role {
    Primary,     // this process runs the application
    HandedOver,  // a running instance was asked to show its window; end now
    Failed,      // another instance holds the lock but did not answer
  };

  // `serverName` is the socket path; the lock file is `serverName` + ".lock".
  explicit SingleInstance(QString serverName, QObject* parent = nullptr);
  ~SingleInstance() override;

  // The socket path of the user's instance: ombrix-instance in the user's
  // runtime folder ($XDG_RUNTIME_DIR, or Qt's private stand-in for it).
  static QString defaultServerName();

  // Becomes the primary instance or hands over to the running one. Blocks up
  // to `timeoutMs` while the running one is still starting its server.
  Role start(int timeoutMs = 5000);

  Role role() const { return role_; }
  QString serverName() const { return serverName_; }

 signals:
  // Another start asked this (primary) instance to show its window.
  void activationRequested();

 private:
  bool listen();
  bool handOver(int timeoutMs);
  void onNewConnection();

  QString serverName_;
  std::unique_ptr<QLockFile> lock_;
  std::unique_ptr<QLocalServer> server_;
  Role role_ = Role::Failed;
};
