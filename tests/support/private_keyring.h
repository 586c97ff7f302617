#pragma once

// gnome-keyring's Secret Service on a private session bus (a dbus-daemon of
// the test's own), with a throw-away login keyring in a temporary HOME that
// opens with kPassword, and a stand-in for the desktop's system prompter:
// every prompt the keyring shows (to unlock itself) is recorded and answered
// as a user would, the password travelling through the keyring's own secret
// exchange. While the object lives, the process environment (HOME,
// XDG_RUNTIME_DIR, DBUS_SESSION_BUS_ADDRESS) points at them.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "support/private_session_bus.h"
#include "support/test_support.h"

namespace testing_support {

// The Secret Service client (libsecret, through qtkeychain) binds to the
// first session bus its process uses, so only the first test of a process
// that reaches it sees its own private bus (ctest runs every test in a
// process of its own): true the first time only.
bool claimSecretServiceClient();

// GLib's shared session-bus connection, which the Secret Service client
// uses, ends the whole process when its bus goes away. The private bus goes
// away at the end of the test, so the connection is made here first, to the
// private bus (DBUS_SESSION_BUS_ADDRESS must be set), and told to stay quiet.
void keepProcessWhenPrivateBusEnds();

class PrivateKeyring {
 public:
  static inline const QString kPassword = QStringLiteral("keyring-test-password");
  enum class Answer { unlock, cancel };

  PrivateKeyring(EnvGuard& env, const QString& folder);
  ~PrivateKeyring();
  PrivateKeyring(const PrivateKeyring&) = delete;
  PrivateKeyring& operator=(const PrivateKeyring&) = delete;

  // Empty while the keyring runs; otherwise why it does not (the test is
  // skipped then).
  const QString& unavailable() const { return unavailable_; }
  PrivateSessionBus& bus() { return bus_; }
  // Locks the login keyring, as a new session or a screen lock leaves it
  // (locking never prompts).
  void lock();
  bool locked();

  // How the next prompts are answered.
  Answer answer = Answer::unlock;
  // The prompts shown so far, each by its kind ("password").
  QStringList prompts;
  // Runs while a prompt is shown, before it is answered (on the UI thread).
  std::function<void()> onPrompt;

 private:
  class Prompter;
  QString loginCollection();

  PrivateSessionBus bus_;
  QProcess daemon_;
  QString unavailable_;
  std::unique_ptr<Prompter> prompter_;
};

}  // namespace testing_support
