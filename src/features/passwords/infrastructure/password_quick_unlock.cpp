/*
 * Asks the host's credential store about one root's master password over a single method channel
 * and turns each answer into a plain bool or optional. A question asked ahead runs in the
 * background and leaves its future in one process-wide slot guarded by a mutex. Taking the answer,
 * or saving or clearing that root's password, empties the slot.
 */
#include "features/passwords/infrastructure/password_quick_unlock.h"

#include <QVariantMap>
#include <QtConcurrent/QtConcurrentRun>
#include <mutex>

#include "core/platform/method_channel.h"

namespace {

const QString kChannel = QString::fromLatin1(channel_names::kPasswordSecureStore);

// The call's success value; nothing for an error answer or a missing handler.
std::optional<QVariant> call(const QString& method, const QVariantMap& arguments) {
  const MethodResult result = method_channels::invoke(kChannel, method, arguments);
  if (!result.isSuccess()) return std::nullopt;
  // An empty QVariant still comes back as an engaged optional, so a save counts it as done, while
  // the other callers reject it by its type.
  return result.value();
}

QVariantMap rootArguments(const QString& root) { return {{QStringLiteral("storageRootPath"), root}}; }

// The question asked ahead (askPasswordQuickUnlockAhead): its root and its
// answer to come.
struct AskedAhead {
  std::mutex mutex;
  QString root;
  std::optional<QFuture<bool>> answer;
};

AskedAhead& askedAhead() {
  static AskedAhead asked;
  return asked;
}

// Resetting only lets go of the future: a question already running goes on, and an answer already
// taken is out of reach here.
void dropAskedAhead(const QString& root) {
  AskedAhead& asked = askedAhead();
  const std::lock_guard lock(asked.mutex);
  if (asked.root == root) asked.answer.reset();
}

// The type is checked first because toBool() also converts: the text "true" or the number 1 would
// otherwise count as yes.
bool availableIn(const std::optional<QVariant>& answer) {
  return answer && answer->typeId() == QMetaType::Bool && answer->toBool();
}

}  // namespace

bool passwordQuickUnlockAvailable(const QString& dataRoot) {
  const QString root = dataRoot.trimmed();
  if (root.isEmpty()) return false;
  return availableIn(call(QStringLiteral("hasPassword"), rootArguments(root)));
}

std::function<bool()> passwordQuickUnlockAvailability(const QString& dataRoot) {
  const QString root = dataRoot.trimmed();
  if (root.isEmpty()) return [] { return false; };
  return [root, handler = method_channels::hostHandler(kChannel)] {
    if (!handler) return false;
    const MethodResult result = handler(QStringLiteral("hasPassword"), rootArguments(root));
    return result.isSuccess() && availableIn(result.value());
  };
}

void askPasswordQuickUnlockAhead(const QString& dataRoot) {
  const QString root = dataRoot.trimmed();
  if (root.isEmpty()) return;
  // Started before the lock is taken, so the mutex is held only for the two assignments. A second
  // question replaces the first, even for the same root.
  QFuture<bool> answer = QtConcurrent::run(passwordQuickUnlockAvailability(root));
  AskedAhead& asked = askedAhead();
  const std::lock_guard lock(asked.mutex);
  asked.root = root;
  asked.answer = std::move(answer);
}

std::optional<QFuture<bool>> takePasswordQuickUnlockAskedAhead(const QString& dataRoot) {
  const QString root = dataRoot.trimmed();
  AskedAhead& asked = askedAhead();
  const std::lock_guard lock(asked.mutex);
  // Roots are compared as trimmed text only: an answer asked for "/data" is not found under
  // "/data/".
  if (root.isEmpty() || asked.root != root || !asked.answer) return std::nullopt;
  std::optional<QFuture<bool>> answer = std::move(asked.answer);
  // Moving from the optional leaves it engaged with a moved-from future; without the reset a
  // second take would hand that out.
  asked.answer.reset();
  return answer;
}

std::optional<QString> readPasswordQuickUnlock(const QString& dataRoot) {
  const QString root = dataRoot.trimmed();
  if (root.isEmpty()) return std::nullopt;
  const std::optional<QVariant> answer = call(QStringLiteral("readPassword"), rootArguments(root));
  if (!answer || answer->typeId() != QMetaType::QString) return std::nullopt;
  const QString password = answer->toString().trimmed();
  if (password.isEmpty()) return std::nullopt;
  return password;
}

bool savePasswordQuickUnlock(const QString& dataRoot, const QString& password) {
  const QString root = dataRoot.trimmed();
  if (root.isEmpty() || password.isEmpty()) return false;
  // Dropped before the call, so an answer from before the save cannot be taken while the store
  // changes. It stays dropped when the save fails.
  dropAskedAhead(root);
  QVariantMap arguments = rootArguments(root);
  arguments.insert(QStringLiteral("password"), password);
  // The store's own answer is not used; only a failed call counts.
  return call(QStringLiteral("savePassword"), arguments).has_value();
}

void clearPasswordQuickUnlock(const QString& dataRoot) {
  const QString root = dataRoot.trimmed();
  if (root.isEmpty()) return;
  dropAskedAhead(root);
  call(QStringLiteral("deletePassword"), rootArguments(root));
}
