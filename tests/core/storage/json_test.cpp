#include "core/storage/json.h"

#include <gtest/gtest.h>

// The linear-time reader gives what Json::parse gives: the same values, the
// same key order, a key given twice in its first place with its last value,
// the same refusal of malformed text (and its message).
TEST(ParseJsonText, ReadsWhatJsonParseReads) {
  std::vector<std::string> documents{
      R"({"b": 1, "a": [1, 2.5, -3, 18446744073709551615, true, null, "x"], "c": {"z": {}, "y": []}})",
      R"({"k": 1, "other": 2, "k": {"inner": "last"}})",
      R"([{"a": 1, "a": 2}, [[], {}], "中文", "\u00e9\n"])",
      R"("text")",
      R"(  42  )",
  };
  // Objects past the size from which keys are indexed, keys given again
  // before and after the members' room grows, short keys and long ones,
  // and sibling objects at one depth (built in the same frames).
  std::string many = "{";
  for (int i = 0; i < 200; ++i) {
    const int key = i < 100 ? i : (i * 7) % 110;
    if (i) many += ", ";
    many += "\"" + std::string(key % 2 ? "k" : "a-long-key-that-is-kept-outside-the-string-") + std::to_string(key) +
            "\": ";
    many += i % 3 ? std::to_string(i) : "{\"n\": [" + std::to_string(i) + ", {\"m\": 1, \"m\": 2}]}";
  }
  many += "}";
  documents.push_back(many);
  documents.push_back("[" + many + ", {\"a\": 0}, " + many + "]");
  for (const std::string& text : documents) {
    const std::optional<Json> parsed = parseJsonText(text);
    ASSERT_TRUE(parsed.has_value()) << text;
    EXPECT_EQ(parsed->dump(), Json::parse(text).dump()) << text;
  }
  for (const std::string& text : {std::string("{\"a\": }"), std::string("[1, 2"), std::string(""),
                                  std::string("{\"a\": 1} trailing")}) {
    std::string error;
    EXPECT_FALSE(parseJsonText(text, &error).has_value()) << text;
    try {
      const Json taken = Json::parse(text);
      ADD_FAILURE() << "Json::parse took " << text << " as " << taken.dump();
    } catch (const Json::parse_error& expected) {
      EXPECT_EQ(error, expected.what()) << text;
    }
    EXPECT_THROW(parseJson(QString::fromStdString(text)), JsonParseError) << text;
  }
}

// An object with 200,000 keys (the items of a navigation meta.json after a
// large import) keeps them all, in their order.
TEST(ParseJsonText, ManyKeysKeepTheirOrder) {
  std::string text = "{";
  for (int i = 0; i < 200000; ++i) {
    if (i) text += ',';
    text += "\"navigation/默认/导入/站点 " + std::to_string(199999 - i) + ".txt\": {\"tags\": [\"t\"]}";
  }
  text += "}";
  const std::optional<Json> parsed = parseJsonText(text);
  ASSERT_TRUE(parsed.has_value());
  ASSERT_EQ(parsed->size(), 200000u);
  EXPECT_EQ(parsed->begin().key(), "navigation/默认/导入/站点 199999.txt");
  EXPECT_EQ((--parsed->end()).key(), "navigation/默认/导入/站点 0.txt");
}

// The element spans of an array, found without parsing: each span parses to
// the element Json::parse finds at that place; any text not shaped as one
// array gives nothing (the whole parse then reports it).
TEST(JsonArrayElementSpans, FindsEachElementOfAnArrayAndNothingElse) {
  const std::vector<std::string> arrays{
      "[]",
      " \n[ ] \t",
      R"([1, "two", {"a": [1, {"b": "]"}]}, [[], {}], null])",
      R"(["a \"quoted\" ] , text", "back\\", "\\\"", {"k": "}{"}])",
      R"(["", "\\", "\\\\\"x", "\\\\"])",
      "[\n  {\n    \"id\": \"中文\"\n  },\n  true\n]\n",
  };
  for (const std::string& text : arrays) {
    const auto spans = jsonArrayElementSpans(text);
    ASSERT_TRUE(spans.has_value()) << text;
    const Json whole = Json::parse(text);
    ASSERT_EQ(spans->size(), whole.size()) << text;
    for (std::size_t i = 0; i < spans->size(); ++i) {
      const auto [begin, end] = (*spans)[i];
      EXPECT_EQ(Json::parse(text.substr(begin, end - begin)), whole[i]) << text << " element " << i;
    }
  }
  for (const std::string& text :
       {std::string(""), std::string("{}"), std::string("\"[1]\""), std::string("[1, 2"), std::string("[1,, 2]"),
        std::string("[1, ]"), std::string("[, 1]"), std::string("[\"open]"), std::string("[1]]"), std::string("[1] x"),
        std::string("[{]"), std::string("[}]"), std::string(R"(["a\"])"), std::string(R"(["\\\"])")}) {
    EXPECT_FALSE(jsonArrayElementSpans(text).has_value()) << text;
  }
}
