#include "host/quick_unlock_credential_store.h"

#include <QEventLoop>
#include <qt6keychain/keychain.h>

namespace {

// Runs a keychain job to its end and answers its error code.
QKeychain::Error runJob(QKeychain::Job& job) {
  job.setAutoDelete(false);
  // Never store the secret in a plain file when the Secret Service is missing.
  job.setInsecureFallback(false);
  QEventLoop loop;
  bool finished = false;
  QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
    finished = true;
    loop.quit();
  });
  job.start();
  // The job may have finished synchronously (an immediate failure).
  if (!finished) loop.exec(QEventLoop::ExcludeUserInputEvents);
  return job.error();
}

}  // namespace

QString SecretServiceCredentialStore::read(const QString& rootPath) {
  QKeychain::ReadPasswordJob job(quickUnlockTarget(rootPath));
  job.setKey(kQuickUnlockUserName);
  if (runJob(job) != QKeychain::NoError) return QString();
  return job.textData();
}

bool SecretServiceCredentialStore::write(const QString& rootPath, const QString& password) {
  QKeychain::WritePasswordJob job(quickUnlockTarget(rootPath));
  job.setKey(kQuickUnlockUserName);
  job.setTextData(password);
  return runJob(job) == QKeychain::NoError;
}

bool SecretServiceCredentialStore::remove(const QString& rootPath) {
  QKeychain::DeletePasswordJob job(quickUnlockTarget(rootPath));
  job.setKey(kQuickUnlockUserName);
  const QKeychain::Error error = runJob(job);
  return error == QKeychain::NoError || error == QKeychain::EntryNotFound;
}
