#include "host/quick_unlock_credential_store.h"

#include <QEventLoop>
#include <QTimer>
#include <memory>
#include <qt6keychain/keychain.h>

namespace {

// How long one credential call may take. The store may ask the user to
// unlock the keyring first, so this is generous; it only keeps a store that
// never answers from freezing the window for good.
constexpr int kJobTimeoutMs = 120000;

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

}  // namespace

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
