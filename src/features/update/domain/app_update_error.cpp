/*
 * Turns failures into Chinese sentences for display. An exception_ptr is rethrown to recover its
 * type; an AppUpdateError is then worded by its kind, while another standard exception shows its
 * own text. A blank description, a null pointer or a foreign type ends in one generic sentence.
 */
#include "features/update/domain/app_update_error.h"

QString appUpdateIntegrityFailureText() {
  return QStringLiteral("下载的安装包未通过完整性校验，未打开。");
}

QString appUpdateInsecureAddressText() {
  return QStringLiteral("升级地址必须使用 HTTPS。");
}

namespace {

QString ownDescription(const QString& description) {
  const QString trimmed = description.trimmed();
  return trimmed.isEmpty() ? QStringLiteral("升级过程发生未知错误。") : trimmed;
}

}  // namespace

QString humanizeError(const AppUpdateError& error) {
  switch (error.kind()) {
    case AppUpdateError::Kind::connection: return QStringLiteral("无法连接升级服务，请稍后重试。");
    case AppUpdateError::Kind::http: return QStringLiteral("升级服务响应异常，请稍后重试。");
    case AppUpdateError::Kind::format: return QStringLiteral("升级清单格式不正确。");
    case AppUpdateError::Kind::integrity:
    case AppUpdateError::Kind::other: return ownDescription(error.description());
  }
  return ownDescription(error.description());
}

QString humanizeError(const std::exception& error) {
  // Overloads are chosen by static type, so without this cast an AppUpdateError caught as
  // std::exception would lose its kind and its fixed wording.
  if (const auto* update = dynamic_cast<const AppUpdateError*>(&error)) return humanizeError(*update);
  return ownDescription(QString::fromUtf8(error.what()));
}

QString humanizeError(std::exception_ptr error) {
  if (!error) return ownDescription(QString());
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return humanizeError(e);
  } catch (...) {
    return ownDescription(QString());
  }
}
