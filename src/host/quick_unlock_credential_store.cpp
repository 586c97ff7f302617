#include "host/quick_unlock_credential_store.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QEventLoop>
#include <QMap>
#include <QTimer>
#include <memory>
#include <qt6keychain/keychain.h>

namespace {

// How long one credential call may take. The store may ask the user to
// unlock the keyring first, so this is generous; it only keeps a store that
// never answers from freezing the window for good.
constexpr int kJobTimeoutMs = 120000;
// An item search answers at once; it never waits for the user.
constexpr int kSearchTimeoutMs = 5000;

// The attributes qtkeychain stores with each item (libsecret schema
// "org.qt.keychain"): the service name under "server", the key under "user".
using SecretAttributes = QMap<QString, QString>;

struct JobOutcome {
  bool finished = false;
  QKeychain::Error error = QKeychain::OtherError;
  QString text;
};

// Runs a keychain job to its end and answers its outcome. The job deletes
// itself once finished, so a job that outlives the time limit is not freed
// while it is still running.
template <typename JobType>
std::shared_ptr<JobOutcome> runJob(JobType* job) {
  auto outcome = std::make_shared<JobOutcome>();
  job->setAutoDelete(true);
  // Never store the secret in a plain file when the Secret Service is missing.
  job->setInsecureFallback(false);
  QEventLoop loop;
  QObject::connect(job, &QKeychain::Job::finished, &loop, [outcome, &loop](QKeychain::Job* finishedJob) {
    outcome->finished = true;
    outcome->error = finishedJob->error();
    if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(finishedJob)) outcome->text = read->textData();
    loop.quit();
  });
  QTimer::singleShot(kJobTimeoutMs, &loop, &QEventLoop::quit);
  job->start();
  if (!outcome->finished) loop.exec(QEventLoop::ExcludeUserInputEvents);
  if (!outcome->finished) {
    // Answer as failed; the job finishes (and deletes itself) later.
    QObject::disconnect(job, nullptr, &loop, nullptr);
    auto timedOut = std::make_shared<JobOutcome>();
    timedOut->finished = true;
    return timedOut;
  }
  return outcome;
}

// Whether qtkeychain may keep its items outside the Secret Service. On KDE
// desktops it prefers KWallet, so an item the Secret Service does not know
// may still be there; elsewhere it stores through libsecret, in the Secret
// Service itself. Any sign of a KDE session counts.
bool keychainMayUseKWallet() {
  const auto has = [](const char* name, const char* word) {
    return qEnvironmentVariable(name).contains(QLatin1String(word), Qt::CaseInsensitive);
  };
  return has("XDG_CURRENT_DESKTOP", "kde") || has("DESKTOP_SESSION", "kde") || has("DESKTOP_SESSION", "plasma") ||
         !qEnvironmentVariableIsEmpty("KDE_FULL_SESSION") || !qEnvironmentVariableIsEmpty("KDE_SESSION_VERSION");
}

}  // namespace

SecretServiceCredentialStore::SecretServiceCredentialStore(std::optional<QDBusConnection> bus) : bus_(std::move(bus)) {}

std::optional<bool> SecretServiceCredentialStore::secretServiceHasItem(const QString& rootPath) {
  static const QMetaType registered = qDBusRegisterMetaType<SecretAttributes>();
  Q_UNUSED(registered);
  const QDBusConnection bus = bus_ ? *bus_ : QDBusConnection::sessionBus();
  if (!bus.isConnected()) return std::nullopt;
  QDBusMessage search = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
      QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("SearchItems"));
  const SecretAttributes attributes{{QStringLiteral("server"), quickUnlockTarget(rootPath)},
                                    {QStringLiteral("user"), kQuickUnlockUserName}};
  search << QVariant::fromValue(attributes);
  const QDBusMessage reply = bus.call(search, QDBus::Block, kSearchTimeoutMs);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2) return std::nullopt;
  // (unlocked items, locked items)
  for (const QVariant& found : reply.arguments()) {
    if (!found.canConvert<QDBusArgument>()) return std::nullopt;
    if (!qdbus_cast<QList<QDBusObjectPath>>(found).isEmpty()) return true;
  }
  return false;
}

bool SecretServiceCredentialStore::has(const QString& rootPath) {
  const std::optional<bool> found = secretServiceHasItem(rootPath);
  if (found.value_or(false)) return true;
  // The Secret Service answered that it holds no such item, and it is where
  // qtkeychain stores: reading would only load libsecret, open its own
  // encrypted session and find nothing (tens of ms at every start).
  if (found && !keychainMayUseKWallet()) return false;
  return !read(rootPath).isEmpty();
}

QString SecretServiceCredentialStore::read(const QString& rootPath) {
  auto* job = new QKeychain::ReadPasswordJob(quickUnlockTarget(rootPath));
  job->setKey(kQuickUnlockUserName);
  const auto outcome = runJob(job);
  if (outcome->error != QKeychain::NoError) return QString();
  return outcome->text;
}

bool SecretServiceCredentialStore::write(const QString& rootPath, const QString& password) {
  auto* job = new QKeychain::WritePasswordJob(quickUnlockTarget(rootPath));
  job->setKey(kQuickUnlockUserName);
  job->setTextData(password);
  return runJob(job)->error == QKeychain::NoError;
}

bool SecretServiceCredentialStore::remove(const QString& rootPath) {
  auto* job = new QKeychain::DeletePasswordJob(quickUnlockTarget(rootPath));
  job->setKey(kQuickUnlockUserName);
  const QKeychain::Error error = runJob(job)->error;
  return error == QKeychain::NoError || error == QKeychain::EntryNotFound;
}
