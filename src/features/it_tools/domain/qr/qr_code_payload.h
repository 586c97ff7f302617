#pragma once

// The text a QR code encodes: plain text, a web address or the settings of a
// Wi-Fi network ("WIFI:T:WPA;S:name;P:password;;").

#include <QByteArray>
#include <QException>
#include <QString>

// An input problem; `message` is the toast text. A QException, so that it
// reaches a QFuture's waiter as itself and not wrapped.
class QrCodeFormatError : public QException {
 public:
  explicit QrCodeFormatError(QString message) : message_(std::move(message)), utf8_(message_.toUtf8()) {}
  const QString& message() const { return message_; }
  const char* what() const noexcept override { return utf8_.constData(); }
  void raise() const override { throw *this; }
  QrCodeFormatError* clone() const override { return new QrCodeFormatError(*this); }

 private:
  QString message_;
  QByteArray utf8_;
};

class QrCodePayload {
 public:
  // The trimmed text; empty -> "请输入要生成二维码的内容。".
  static QString text(const QString& input);
  // The trimmed text when it is an address with a scheme and a host.
  static QString url(const QString& input);
  // Security "WPA"/"WEP"/"nopass" (any case; anything else is WPA). The
  // name is trimmed, the password kept as typed.
  static QString wifi(bool hidden, const QString& password, const QString& security, const QString& networkName);

  static QString escapeWifi(const QString& value);
  static QString urlMessage();
};
