/*
 * Converts between JSON values and Qt text by way of UTF-8 strings.
 */
#include "app/storage/json.h"

QString prettyJson(const Json& value) {
  // The replace handler turns invalid UTF-8 into U+FFFD, where the default would throw.
  return QString::fromStdString(value.dump(2, ' ', false, Json::error_handler_t::replace));
}

QString compactJson(const Json& value) {
  return QString::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

Json parseJson(const QString& text) {
  try {
    return Json::parse(text.toStdString());
  } catch (const Json::parse_error& e) {
    throw JsonParseError(e.what());
  }
}

Json jsonTextList(const QStringList& list) {
  Json out = Json::array();
  for (const auto& s : list) out.push_back(s.toStdString());
  return out;
}
