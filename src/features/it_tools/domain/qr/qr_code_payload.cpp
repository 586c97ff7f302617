/*
 * Checks user input and builds the text that a QR code will hold. Input that cannot be used ends
 * in a QrCodeFormatError whose message is ready to show, so a returned string has passed its
 * checks. The URL path goes through the plain-text check first, which is why blank input gets the
 * general message there.
 */
#include "features/it_tools/domain/qr/qr_code_payload.h"

#include <QUrl>

QString QrCodePayload::text(const QString& input) {
  const QString trimmed = input.trimmed();
  if (trimmed.isEmpty()) throw QrCodeFormatError(QStringLiteral("请输入要生成二维码的内容。"));
  return trimmed;
}

QString QrCodePayload::urlMessage() { return QStringLiteral("请输入完整的 URL，例如 https://example.com。"); }

QString QrCodePayload::url(const QString& input) {
  const QString trimmed = text(input);
  const QUrl parsed(trimmed, QUrl::StrictMode);
  // A scheme without a host, as in "mailto:a", is refused too.
  if (!parsed.isValid() || parsed.scheme().isEmpty() || parsed.host().isEmpty()) {
    throw QrCodeFormatError(urlMessage());
  }
  return trimmed;
}

// Works in one pass over the input, so the backslashes it adds are not escaped again: a;b becomes
// a\;b, and a single backslash becomes two.
QString QrCodePayload::escapeWifi(const QString& value) {
  QString escaped;
  escaped.reserve(value.size());
  for (const QChar c : value) {
    if (c == QLatin1Char('\\') || c == QLatin1Char(';') || c == QLatin1Char(',') || c == QLatin1Char(':')) {
      escaped.append(QLatin1Char('\\'));
    }
    escaped.append(c);
  }
  return escaped;
}

QString QrCodePayload::wifi(bool hidden, const QString& password, const QString& security,
                            const QString& networkName) {
  const QString name = networkName.trimmed();
  if (name.isEmpty()) throw QrCodeFormatError(QStringLiteral("请输入 Wi-Fi 名称。"));
  const QString upper = security.toUpper();
  // WPA is the starting value, so "WPA2" or an empty setting ends up as WPA and needs a password.
  QString kind = QStringLiteral("WPA");
  if (upper == QLatin1String("WEP")) kind = QStringLiteral("WEP");
  if (upper == QLatin1String("NOPASS")) kind = QStringLiteral("nopass");
  if (kind != QLatin1String("nopass") && password.isEmpty()) {
    throw QrCodeFormatError(QStringLiteral("加密 Wi-Fi 需要输入密码。"));
  }
  QString payload = QStringLiteral("WIFI:T:") + kind + QStringLiteral(";S:") + escapeWifi(name) + QLatin1Char(';');
  if (kind != QLatin1String("nopass")) payload += QStringLiteral("P:") + escapeWifi(password) + QLatin1Char(';');
  if (hidden) payload += QStringLiteral("H:true;");
  payload += QLatin1Char(';');
  return payload;
}
