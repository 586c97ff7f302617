#include "core/storage/plain_json_object.h"

#include <gtest/gtest.h>

#include "core/storage/json.h"

namespace {

// What readObject gave, laid into a document the way the parser lays an
// object's members (a key given twice keeps its first place and its last
// value); nothing when it said no.
std::optional<Json> readPlain(const std::string& text) {
  Json out = Json::object();
  const bool read = plain_json::readObject(text, [&out](std::string_view key, const plain_json::Value& value) {
    Json& slot = out[std::string(key)];
    switch (value.kind) {
      case plain_json::Kind::text:
        slot = std::string(value.text);
        break;
      case plain_json::Kind::boolean:
        slot = value.boolean;
        break;
      case plain_json::Kind::null:
        slot = nullptr;
        break;
    }
  });
  if (!read) return std::nullopt;
  return out;
}

}  // namespace

// Objects of texts, booleans and nulls read as the parsed document holds
// them: the same members in the same order, escapes decoded.
TEST(PlainJsonObject, ReadsWhatTheParsedDocumentHolds) {
  const std::string texts[] = {
      R"({"id": "event-1", "done": true, "allDay": false, "owner": null})",
      "{}",
      " \t\r\n{ \n } \n",
      "{\n  \"title\" :\t\"评审会议 ✓ 😀\" ,\n  \"b\":false}\n",
      R"({"q": "quote \" slash \\ solidus \/ b\b f\f n\n r\r t\t end", "after": "plain"})",
      R"({"tab\tkey": "x", "": ""})",
      R"({"a": "first", "b": "x", "a": null})",
      R"({"a": null, "a": "last"})",
      R"({"nested-looking": "[{\"a\": 1}]", "commas": ",,}{"})",
  };
  for (const std::string& text : texts) {
    const std::optional<Json> plain = readPlain(text);
    ASSERT_TRUE(plain.has_value()) << text;
    EXPECT_EQ(plain->dump(), Json::parse(text).dump()) << text;
  }
}

// Everything else is declined: valid JSON of another shape (the caller
// parses it) and text that is not valid JSON (the parser names the fault).
TEST(PlainJsonObject, DeclinesEverythingElse) {
  struct Case {
    std::string text;
    bool validJson;
  };
  const Case cases[] = {
      {R"({"n": 1})", true},
      {R"({"a": "x", "list": []})", true},
      {R"({"a": {"b": "c"}})", true},
      {R"({"e": "\u00e9"})", true},
      {R"({"\u0069d": "x"})", true},
      {R"(["a"])", true},
      {R"("text")", true},
      {"null", true},
      {"", false},
      {"{", false},
      {R"({"a": "x",})", false},
      {R"({"a" "x"})", false},
      {R"({"a": tru})", false},
      {R"({"a": truex})", false},
      {R"({"a": nul})", false},
      {R"({"a": True})", false},
      {R"({"a": "x"} x)", false},
      {R"({"a": "x"}})", false},
      {R"({"a": "x")", false},
      {R"({"a": "unterminated})", false},
      {R"({a: "x"})", false},
      {R"({'a': 'x'})", false},
      {R"({"a": "x" "b": "y"})", false},
      {R"({"a": "bad \q escape"})", false},
      {R"({"a": "ends in a backslash\)", false},
      {std::string("{\"a\": \"raw \x01 control\"}"), false},
      {std::string("{\"a\": \"raw\nnewline\"}"), false},
      {std::string("{\"a\": \"overlong \xC0\x80\"}"), false},
      {std::string("{\"a\": \"surrogate \xED\xA0\x80\"}"), false},
      {std::string("{\"a\": \"past U+10FFFF \xF4\x90\x80\x80\"}"), false},
      {std::string("{\"a\": \"cut \xE4\xB8\"}"), false},
      {std::string("{\"a\": \"lone \x80 continuation\"}"), false},
      {std::string("{\"a\": \"\xF5\x80\x80\x80\"}"), false},
      {std::string("{\"a\":\v\"x\"}"), false},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(readPlain(c.text).has_value()) << c.text;
    // The table itself: what it calls valid parses, the rest does not.
    EXPECT_EQ(parseJsonText(c.text).has_value(), c.validJson) << c.text;
  }
}
