/*
 * Pins how note documents and their blocks are read from JSON and written back. Reading is lenient
 * about what is absent or of an unknown type, and strict about a known member of the wrong type.
 * Small helpers for block type names, deltas and attachments are checked first, then whole blocks
 * and documents.
 */
#include <gtest/gtest.h>

#include "features/notes/domain/note_document.h"

namespace {

// The match is on the exact snake-case spelling. Another case or a camel-case name gives unknown
// instead of an error.
TEST(NoteBlockTypeTest, JsonValuesMatchExactly) {
  EXPECT_EQ(noteBlockTypeFromJsonValue("bullet_list"), NoteBlockType::bulletList);
  EXPECT_EQ(noteBlockTypeFromJsonValue("Paragraph"), NoteBlockType::unknown);
  EXPECT_EQ(noteBlockTypeFromJsonValue("bulletList"), NoteBlockType::unknown);
  EXPECT_EQ(noteBlockTypeJsonValue(NoteBlockType::bookmarkEmbed), "bookmark_embed");
  EXPECT_EQ(noteBlockTypeJsonValue(NoteBlockType::codeBlock), "code_block");
}

// Elements that are not maps are dropped and the rest kept, while a value that is not a list gives
// an empty list. Nothing throws.
TEST(RichTextDeltaTest, ParseKeepsOnlyMaps) {
  const Json mixed = Json::parse(R"([{"insert":"a"}, "b", 3])");
  EXPECT_EQ(parseRichTextDelta(mixed), Json::parse(R"([{"insert":"a"}])"));
  EXPECT_EQ(parseRichTextDelta(Json::parse(R"({"insert":"a"})")), Json::array());
  EXPECT_EQ(parseRichTextDelta(Json("text")), Json::array());
  EXPECT_EQ(parseRichTextDelta(Json()), Json::array());
}

// The text ends up in one op with line feeds only. A newline is added when the text does not end
// with one, so "done\n" is not given a second.
TEST(RichTextDeltaTest, PlainTextDelta) {
  struct Case {
    QString input;
    std::string insert;
  } cases[] = {
      {"hello\r\nworld", "hello\nworld\n"},
      {"done\n", "done\n"},
      {"", "\n"},
  };
  for (const auto& c : cases) {
    const Json delta = plainTextDelta(c.input);
    ASSERT_EQ(delta.size(), 1u);
    EXPECT_EQ(delta[0]["insert"], c.insert) << c.input.toStdString();
  }
}

// The path is trimmed but otherwise kept, and the name is its last segment, here after a
// backslash. With an empty path the name falls back to the second argument.
TEST(AttachmentRefTest, FromInput) {
  const auto ref = attachmentFromInput("image/*", "image", "  C:\\My Files\\holiday photo.png  ");
  EXPECT_EQ(ref.path, "C:\\My Files\\holiday photo.png");
  EXPECT_EQ(ref.name, "holiday photo.png");
  EXPECT_EQ(ref.mime, "image/*");
  EXPECT_FALSE(ref.size.has_value());
  const auto empty = attachmentFromInput("file/*", "file", "");
  EXPECT_EQ(empty.path, "");
  EXPECT_EQ(empty.name, "file");
}

// An unknown block keeps its type name and data, so writing it back loses nothing. A missing id is
// read as empty and then written out, and a missing type reads as "unknown".
TEST(NoteDocumentDomainTest, UnknownAndUntypedBlocks) {
  const auto unknown = NoteBlock::fromJson(Json::parse(R"({"type":"mermaid","data":{"src":"a->b"}})"));
  ASSERT_EQ(unknown->type, NoteBlockType::unknown);
  EXPECT_EQ(unknown->id, "");
  EXPECT_EQ(unknown->as<UnknownBlock>()->rawType, "mermaid");
  EXPECT_EQ(unknown->as<UnknownBlock>()->data, Json::parse(R"({"src":"a->b"})"));
  EXPECT_EQ(unknown->toJson(), Json::parse(R"({"id":"","type":"mermaid","data":{"src":"a->b"}})"));

  const auto untyped = NoteBlock::fromJson(Json::parse(R"({"id":"x"})"));
  EXPECT_EQ(untyped->as<UnknownBlock>()->rawType, "unknown");
}

// Elements of the wrong kind are skipped: the list has six entries and yields five blocks, and the
// table keeps one of its two rows. Missing members take defaults, such as level 1 and schema
// version 1.
TEST(NoteDocumentDomainTest, ReadsDefaultsAndWritesInOrder) {
  const Json doc = Json::parse(R"({"blocks":[
    {"id":"h","type":"heading","data":{}},
    {"id":"c","type":"check_list","data":{"items":[{"delta":[{"insert":"x\n"}]}, 5]}},
    {"id":"i","type":"image","data":{"attachment":{"path":"a.png"},"width":10}},
    {"id":"l","type":"link_card","data":{"url":"u"}},
    {"id":"t","type":"table","data":{"rows":[{"b":1,"a":"x"}, "skip"]}},
    "not a block"]})");
  const NoteDocument parsed = NoteDocument::fromJson(doc);
  EXPECT_EQ(parsed.schemaVersion, 1);
  ASSERT_EQ(parsed.blocks.size(), 5u);
  EXPECT_EQ(parsed.blocks[0]->as<HeadingBlock>()->level, 1);
  EXPECT_FALSE(parsed.blocks[1]->as<CheckListBlock>()->items[0].checked);
  const auto* image = parsed.blocks[2]->as<ImageBlock>();
  EXPECT_EQ(image->attachment.mime, "application/octet-stream");
  EXPECT_EQ(*image->width, 10);
  EXPECT_FALSE(image->height.has_value());
  EXPECT_EQ(parsed.blocks[3]->as<LinkCardBlock>()->icon, "globe");
  EXPECT_EQ(parsed.blocks[4]->as<TableBlock>()->rows.size(), 1u);

  // Defaults filled in while reading are written out, and absent optional values become explicit
  // nulls. The text comparison also fixes the member order.
  EXPECT_EQ(parsed.blocks[2]->toJson().dump(),
            R"({"id":"i","type":"image","data":{"attachment":{"path":"a.png","name":"","mime":"application/octet-stream","size":null},"caption":"","width":10,"height":null}})");
  EXPECT_EQ(parsed.toJson().begin().key(), "schemaVersion");
}

// A default replaces only what is missing. A value that is present must have the right type: "2"
// is not converted to a number and 1.5 is not cut to a whole one. One bad block fails the whole
// document.
TEST(NoteDocumentDomainTest, WrongTypesFail) {
  const char* bad[] = {
      R"({"blocks":[{"type":"heading","data":{"level":"2"}}]})",
      R"({"blocks":[{"type":"image","data":{"width":1.5}}]})",
      R"({"blocks":[{"type":"paragraph","data":"text"}]})",
      R"({"schemaVersion":"1","blocks":[]})",
  };
  for (const char* text : bad) {
    EXPECT_THROW(NoteDocument::fromJson(Json::parse(text)), JsonTypeError) << text;
  }
}

}  // namespace
