/*
 * Runs gnome-keyring-daemon on a private session bus and answers its password prompts in place of
 * a user. The constructor claims the one-time client slot, points the environment at the private
 * bus, starts the daemon, waits for its service name and registers the prompter; a step that fails
 * leaves its reason in unavailable_. When the keyring prompts, Prompter acknowledges each message
 * at once, handles it later from the UI thread's event loop and calls back, with the password
 * sealed by answerExchange. Tests must therefore keep that event loop running while they wait for
 * an unlock.
 */
#include "support/private_keyring.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QPointer>
#include <QStandardPaths>
#include <QThread>
#include <dlfcn.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>
#include <utility>

namespace testing_support {

bool claimSecretServiceClient() {
  // The flag lasts as long as the process and is not reset, so a second PrivateKeyring reports
  // itself unavailable even after the first is gone.
  static bool used = false;
  return !std::exchange(used, true);
}

void keepProcessWhenPrivateBusEnds() {
  // GLib is looked up at run time; without the library or either symbol the function returns and
  // changes nothing. The handle is not closed, because the connection made below goes on using the
  // library's code.
  void* gio = dlopen("libgio-2.0.so.0", RTLD_NOW);
  if (!gio) return;
  using BusGetSync = void* (*)(int busType, void* cancellable, void** error);
  using SetExitOnClose = void (*)(void* connection, int exitOnClose);
  // g_bus_get_sync hands out one shared connection per bus type, so the setting made here also
  // holds for later users of the session bus in this process.
  auto busGetSync = reinterpret_cast<BusGetSync>(dlsym(gio, "g_bus_get_sync"));
  auto setExitOnClose = reinterpret_cast<SetExitOnClose>(dlsym(gio, "g_dbus_connection_set_exit_on_close"));
  if (!busGetSync || !setExitOnClose) return;
  constexpr int kSessionBus = 2;  // G_BUS_TYPE_SESSION
  // The reference is kept: the connection lives for the rest of the process.
  if (void* connection = busGetSync(kSessionBus, nullptr, nullptr)) setExitOnClose(connection, 0);
}

namespace {

const QString kSecrets = QStringLiteral("org.freedesktop.secrets");
const QString kSecretsPath = QStringLiteral("/org/freedesktop/secrets");
const QString kCallback = QStringLiteral("org.gnome.keyring.internal.Prompter.Callback");

// The prompter's half of the keyring's secret exchange ("sx-aes-1"):
// Diffie-Hellman over the 1536-bit MODP group of RFC 3526 (generator 2)
// with the keyring's public key from `offer`, HKDF-SHA256 (no salt, no info)
// of the shared secret to a 16-byte key, and `secret` encrypted with
// AES-128-CBC (PKCS#7 padding) under a random IV.
QString answerExchange(const QString& offer, const QByteArray& secret) {
  QByteArray peerBase64;
  for (const QString& line : offer.split(QLatin1Char('\n'))) {
    // Only the seven characters of "public=" are cut off, so any "=" padding at the end of the
    // Base64 value survives.
    if (line.startsWith(QStringLiteral("public="))) peerBase64 = line.mid(7).trimmed().toLatin1();
  }
  const QByteArray peerBytes = QByteArray::fromBase64(peerBase64);
  // Writes the number big-endian in as few bytes as it needs, without leading zeros, so the length
  // of the result can vary from one value to the next.
  const auto bytesOf = [](const BIGNUM* n) {
    QByteArray out(BN_num_bytes(n), '\0');
    BN_bn2bin(n, reinterpret_cast<unsigned char*>(out.data()));
    return out;
  };
  BN_CTX* ctx = BN_CTX_new();
  BIGNUM* prime = BN_get_rfc3526_prime_1536(nullptr);
  BIGNUM* generator = BN_new();
  BN_set_word(generator, 2);
  BIGNUM* peer =
      BN_bin2bn(reinterpret_cast<const unsigned char*>(peerBytes.constData()), static_cast<int>(peerBytes.size()), nullptr);
  BIGNUM* priv = BN_new();
  BIGNUM* pub = BN_new();
  BIGNUM* shared = BN_new();
  // A shared secret as long as the prime: with or without padding to the
  // prime's length, both sides then feed the same bytes to the key derivation.
  do {
    // A fresh private exponent of exactly 256 bits for each try. The prime takes 192 bytes (1536 /
    // 8); a shared secret that starts with a zero byte would come out as 191 or fewer, and the
    // whole key pair is then drawn again.
    BN_rand(priv, 256, BN_RAND_TOP_ONE, BN_RAND_BOTTOM_ANY);
    BN_mod_exp(pub, generator, priv, prime, ctx);
    BN_mod_exp(shared, peer, priv, prime, ctx);
  } while (BN_num_bytes(shared) != BN_num_bytes(prime));
  const QByteArray sharedBytes = bytesOf(shared);
  const QByteArray publicBytes = bytesOf(pub);
  // Only after both byte copies were taken: this wipes the numbers as well as freeing them.
  for (BIGNUM* n : {prime, generator, peer, priv, pub, shared}) BN_clear_free(n);
  BN_CTX_free(ctx);

  unsigned char key[16];
  // Goes in as the number of bytes wanted, which HKDF takes as its output length, and comes back
  // as the number written.
  std::size_t keyLength = sizeof key;
  EVP_PKEY_CTX* kdf = EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr);
  EVP_PKEY_derive_init(kdf);
  EVP_PKEY_CTX_set_hkdf_md(kdf, EVP_sha256());
  EVP_PKEY_CTX_set1_hkdf_key(kdf, reinterpret_cast<const unsigned char*>(sharedBytes.constData()),
                             static_cast<int>(sharedBytes.size()));
  EVP_PKEY_derive(kdf, key, &keyLength);
  EVP_PKEY_CTX_free(kdf);

  unsigned char iv[16];
  RAND_bytes(iv, sizeof iv);
  // Padding adds 1 to 16 bytes, so 32 spare bytes are enough. The 21-byte kPassword gets a buffer
  // of 53: the update writes one full block of 16, the final call the padded second block, and the
  // truncation leaves 32.
  QByteArray sealed(secret.size() + 32, '\0');
  int written = 0;
  int last = 0;
  EVP_CIPHER_CTX* cipher = EVP_CIPHER_CTX_new();
  EVP_EncryptInit_ex(cipher, EVP_aes_128_cbc(), nullptr, key, iv);
  EVP_EncryptUpdate(cipher, reinterpret_cast<unsigned char*>(sealed.data()), &written,
                    reinterpret_cast<const unsigned char*>(secret.constData()), static_cast<int>(secret.size()));
  EVP_EncryptFinal_ex(cipher, reinterpret_cast<unsigned char*>(sealed.data()) + written, &last);
  EVP_CIPHER_CTX_free(cipher);
  sealed.truncate(written + last);
  // The prompter's public key travels with the sealed secret, since the keyring needs it to derive
  // the same AES key; the IV is sent in the clear, as CBC allows.
  return QStringLiteral("[sx-aes-1]\npublic=%1\nsecret=%2\niv=%3\n")
      .arg(QString::fromLatin1(publicBytes.toBase64()), QString::fromLatin1(sealed.toBase64()),
           QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(iv), sizeof iv).toBase64()));
}

}  // namespace

// The desktop's system prompter, as the keyring reaches it on the bus
// (org.gnome.keyring.SystemPrompter). The keyring begins prompting, asks for
// a password (with its half of the exchange) and stops; the prompter answers
// each through the keyring's callback object. Every step is handled on the
// UI thread.
class PrivateKeyring::Prompter final : public QDBusVirtualObject {
 public:
  Prompter(PrivateKeyring& keyring, QDBusConnection connection)
      : keyring_(keyring), connection_(std::move(connection)) {}

  QString introspect(const QString&) const override { return {}; }

  bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override {
    // The empty reply goes out before any work, so the keyring's call does not wait for onPrompt
    // or the key exchange. The real answer follows as a separate call from handle, and returning
    // true tells Qt that the message was dealt with.
    connection_.send(message.createReply());
    QMetaObject::invokeMethod(qApp, [this, message] { handle(message); }, Qt::QueuedConnection);
    return true;
  }

 private:
  void callBack(const QDBusMessage& message, const QString& member, const QVariantList& arguments) {
    // The first argument of each prompter message is the path of the keyring's callback object,
    // and service() of a received call is its sender, so the answer reaches whoever asked. The
    // call is asynchronous and its result is not looked at.
    QDBusMessage call = QDBusMessage::createMethodCall(
        message.service(), message.arguments().value(0).value<QDBusObjectPath>().path(), kCallback, member);
    call.setArguments(arguments);
    connection_.asyncCall(call);
  }

  void handle(const QDBusMessage& message) {
    const QString member = message.member();
    if (member == QStringLiteral("BeginPrompting")) {
      // Nothing has been asked yet, so both the reply and the exchange are empty; this only
      // signals that a prompt may follow.
      callBack(message, QStringLiteral("PromptReady"), {QString(), QVariant::fromValue(QVariantMap()), QString()});
    } else if (member == QStringLiteral("PerformPrompt")) {
      keyring_.prompts << message.arguments().value(1).toString();
      // Runs before `answer` is read, so the callback can still decide how this very prompt is
      // answered.
      if (keyring_.onPrompt) keyring_.onPrompt();
      if (keyring_.answer == Answer::unlock) {
        // Argument 3 carries the keyring's half of the exchange. A new key pair and IV are made
        // for each prompt.
        const QString exchange = answerExchange(message.arguments().value(3).toString(), kPassword.toUtf8());
        callBack(message, QStringLiteral("PromptReady"),
                 {QStringLiteral("yes"), QVariant::fromValue(QVariantMap()), exchange});
      } else {
        callBack(message, QStringLiteral("PromptReady"), {QStringLiteral("no"), QVariant::fromValue(QVariantMap()), QString()});
      }
    } else if (member == QStringLiteral("StopPrompting")) {
      callBack(message, QStringLiteral("PromptDone"), {});
    }
  }

  // The keyring owns the prompter, and prompter_ is its last member, so it is destroyed before the
  // bus and the other members it relies on.
  PrivateKeyring& keyring_;
  QDBusConnection connection_;
};

PrivateKeyring::PrivateKeyring(EnvGuard& env, const QString& folder) {
  const QString daemon = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
  if (daemon.isEmpty()) {
    unavailable_ = QStringLiteral("gnome-keyring-daemon not installed");
    return;
  }
  if (!bus_.isRunning()) {
    unavailable_ = QStringLiteral("dbus-daemon not available");
    return;
  }
  // Comes after the checks for both programs, so that a missing one does not use up the process's
  // only claim.
  if (!claimSecretServiceClient()) {
    unavailable_ = QStringLiteral("the Secret Service client is bound to another bus; run alone");
    return;
  }
  // The environment has to be complete before the next two steps: GLib finds the private bus
  // through DBUS_SESSION_BUS_ADDRESS, and the daemon gets a copy of the environment as it is at
  // that moment.
  isolateProfile(env, folder);
  env.set("XDG_RUNTIME_DIR", folder);
  env.set("DBUS_SESSION_BUS_ADDRESS", bus_.address());
  keepProcessWhenPrivateBusEnds();
  daemon_.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
  daemon_.start(daemon, {QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
  if (!daemon_.waitForStarted(5000)) {
    unavailable_ = QStringLiteral("gnome-keyring-daemon did not start");
    return;
  }
  // The login keyring's password arrives on standard input.
  daemon_.write(kPassword.toUtf8());
  daemon_.waitForBytesWritten(5000);
  // End of file marks the end of the password, which is sent without a newline.
  daemon_.closeWriteChannel();
  QDBusConnection watcher = bus_.connect(QStringLiteral("watcher"));
  QElapsedTimer clock;
  clock.start();
  // A started process does not yet own its bus name, so the name is polled every 50 ms for at most
  // 10 s. The check is repeated below because the loop can also end without the service.
  while (!watcher.interface()->isServiceRegistered(kSecrets) && clock.elapsed() < 10000) {
    if (daemon_.state() == QProcess::NotRunning) break;
    QThread::msleep(50);
  }
  if (!watcher.interface()->isServiceRegistered(kSecrets)) {
    unavailable_ = QStringLiteral("the Secret Service did not come up: ") + QString::fromLocal8Bit(daemon_.readAllStandardError());
    return;
  }
  QDBusConnection prompterBus = bus_.connect(QStringLiteral("prompter"));
  // The object is registered before the service name, so a caller that finds the name also finds
  // the object. SubPath passes on messages for paths below the registered one too.
  prompter_ = std::make_unique<Prompter>(*this, prompterBus);
  if (!prompterBus.registerVirtualObject(QStringLiteral("/org/gnome/keyring/Prompter"), prompter_.get(),
                                         QDBusConnection::SubPath) ||
      !prompterBus.registerService(QStringLiteral("org.gnome.keyring.SystemPrompter"))) {
    unavailable_ = QStringLiteral("the system prompter could not be registered");
  }
}

PrivateKeyring::~PrivateKeyring() {
  // The members are still alive here, so the daemon is stopped while its bus is running. It gets 3
  // s to end by itself; after a kill, the second wait lets QProcess collect the exit.
  if (daemon_.state() != QProcess::NotRunning) {
    daemon_.terminate();
    if (!daemon_.waitForFinished(3000)) {
      daemon_.kill();
      daemon_.waitForFinished(3000);
    }
  }
}

QString PrivateKeyring::loginCollection() {
  QDBusMessage alias = QDBusMessage::createMethodCall(kSecrets, kSecretsPath, QStringLiteral("org.freedesktop.Secret.Service"),
                                                      QStringLiteral("ReadAlias"));
  alias << QStringLiteral("default");
  // The alias resolves to the object path of the collection that lock and locked work on. A failed
  // call gives an empty path.
  return bus_.connect(QStringLiteral("alias")).call(alias).arguments().value(0).value<QDBusObjectPath>().path();
}

void PrivateKeyring::lock() {
  QDBusMessage lockCall = QDBusMessage::createMethodCall(kSecrets, kSecretsPath, QStringLiteral("org.freedesktop.Secret.Service"),
                                                         QStringLiteral("Lock"));
  // Lock takes an array of object paths, hence the list of one. The call blocks until the service
  // replies, and the reply is dropped.
  lockCall << QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(loginCollection())});
  bus_.connect(QStringLiteral("lock")).call(lockCall);
}

bool PrivateKeyring::locked() {
  QDBusMessage get = QDBusMessage::createMethodCall(kSecrets, loginCollection(), QStringLiteral("org.freedesktop.DBus.Properties"),
                                                    QStringLiteral("Get"));
  get << QStringLiteral("org.freedesktop.Secret.Collection") << QStringLiteral("Locked");
  // Properties.Get wraps its value in a D-Bus variant, which is unwrapped before the conversion.
  // An error reply converts to false, so false does not prove that the collection is open.
  return bus_.connect(QStringLiteral("locked")).call(get).arguments().value(0).value<QDBusVariant>().variant().toBool();
}

}  // namespace testing_support
