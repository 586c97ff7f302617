/*
 * Pins how the text of a note file turns into a NoteDocument and how a document turns back into
 * file text. Reading tests pass JSON literals through read() and inspect the typed blocks with
 * as<>(); text that cannot be taken as a block file is expected back as one paragraph holding that
 * text. Writing tests go through serializeNoteDocument for a whole file or noteBlockToStorageJson
 * for a single block. They compare exact strings, so key order, indentation and explicit nulls are
 * part of the contract.
 */
#include <gtest/gtest.h>

#include "features/notes/domain/note_file_codec.h"

using namespace NoteFileCodec;

namespace {

NoteDocument read(const QString& text) { return noteDocumentForContent(true, text); }

// A block of another type makes p null; the failure is recorded and an empty string returned, so
// the calling test goes on instead of dereferencing null. The result includes the line end that
// closes the paragraph's delta, which is why callers expect "hello\n" and not "hello".
std::string paragraphText(const NoteDocument& doc, size_t index = 0) {
  const auto* p = doc.blocks.at(index)->as<ParagraphBlock>();
  EXPECT_NE(p, nullptr);
  return p ? deltaToPlainText(p->delta).toStdString() : std::string();
}

TEST(NoteFileCodecTest, BlankContentIsOneEmptyParagraph) {
  for (const QString& text : {QString(), QStringLiteral("  \r\n\n\t ")}) {
    const NoteDocument doc = read(text);
    ASSERT_EQ(doc.blocks.size(), 1u);
    // Even an empty paragraph holds one newline insert; an empty delta array would fail here. The
    // id is generated, so just its prefix can be compared.
    EXPECT_EQ(doc.blocks[0]->as<ParagraphBlock>()->delta, Json::parse(R"([{"insert":"\n"}])"));
    EXPECT_TRUE(doc.blocks[0]->id.startsWith("block-"));
  }
}

TEST(NoteFileCodecTest, LayoutSelection) {
  // Empty blocks array: a document without blocks.
  EXPECT_TRUE(read(R"({"format":"blocks_v1","version":1,"blocks":[]})").blocks.empty());

  // Version 2 without format: blocks_v1 layout, version kept.
  const NoteDocument v2 = read(R"({"version":2,"blocks":[{"id":"a","type":"heading","text":"T"}]})");
  EXPECT_EQ(v2.schemaVersion, 2);
  EXPECT_EQ(v2.blocks[0]->as<HeadingBlock>()->text, "T");

  // Version null: the domain layout ("data" holds the fields).
  const NoteDocument domain =
      read(R"({"version":null,"blocks":[{"id":"a","type":"heading","data":{"text":"D","level":2}}]})");
  EXPECT_EQ(domain.blocks[0]->as<HeadingBlock>()->text, "D");
  EXPECT_EQ(domain.blocks[0]->as<HeadingBlock>()->level, 2);
}

TEST(NoteFileCodecTest, BrokenFilesOpenAsTheirText) {
  // Each text fails for a different reason: a version given as a string, a fractional width,
  // blocks that is an object, a top-level array, and no JSON at all. The second case shows that
  // one bad value inside a block turns the whole file into text instead of dropping that block.
  const QString cases[] = {
      R"({"format":"blocks_v1","version":"1","blocks":[]})",
      R"({"format":"blocks_v1","blocks":[{"type":"image","path":"a.png","width":1.5}]})",
      R"({"format":"blocks_v1","blocks":{}})",
      "[1,2]",
      "just words",
  };
  for (const QString& text : cases) {
    const NoteDocument doc = read(text);
    ASSERT_EQ(doc.blocks.size(), 1u) << text.toStdString();
    EXPECT_EQ(paragraphText(doc), text.trimmed().toStdString() + "\n");
  }
  // Only native notes are parsed as blocks.
  NoteEntry entry;
  // The content stays the same while the kind changes: as a native note it has no blocks, as a
  // text file it is one paragraph showing the JSON itself.
  entry.content = R"({"format":"blocks_v1","blocks":[]})";
  entry.kind = NoteEntryKind::nativeNote;
  EXPECT_TRUE(noteDocumentFor(entry).blocks.empty());
  entry.kind = NoteEntryKind::textFile;
  EXPECT_EQ(noteDocumentFor(entry).blocks.size(), 1u);
}

TEST(NoteFileCodecTest, BlockReadingRules) {
  const NoteDocument doc = read(R"({"format":"blocks_v1","version":1,"blocks":[
      {"type":"code_block","code":"x"},
      {"id":"t","type":"table"},
      {"id":"H","type":"Heading","text":"cap"},
      {"id":"p","type":"paragraph","text":"hello"},
      {"id":"q","type":"quote","delta":[],"text":"said"},
      {"id":"v","type":"video","path":" C:\\v\\clip.mp4 "},
      {"id":"f","type":"file","path":"周报.note.assets\\a b.pdf"}
  ]})");
  ASSERT_EQ(doc.blocks.size(), 7u);
  EXPECT_TRUE(doc.blocks[0]->id.startsWith("block-"));
  // Blocks 0 to 2 have types this layout does not take and fall back to paragraphs. "Heading" is
  // among them because type names are matched with their case, yet its text "cap" survives.
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(doc.blocks[i]->type, NoteBlockType::paragraph) << i;
  EXPECT_EQ(paragraphText(doc, 2), "cap\n");
  EXPECT_EQ(paragraphText(doc, 3), "hello\n");
  // An empty delta array counts as no delta, so the quote takes its content from "text".
  EXPECT_EQ(deltaToPlainText(doc.blocks[4]->as<QuoteBlock>()->delta), "said\n");
  const auto* video = doc.blocks[5]->as<VideoBlock>();
  // The path loses its outer spaces, and the name is the part after the last backslash. With no
  // mime in the file a default for the block type is used: the file block gets
  // application/octet-stream although its path ends in .pdf.
  EXPECT_EQ(video->attachment.path, "C:\\v\\clip.mp4");
  EXPECT_EQ(video->attachment.name, "clip.mp4");
  EXPECT_EQ(video->attachment.mime, "video/*");
  const auto* file = doc.blocks[6]->as<FileBlock>();
  EXPECT_EQ(file->attachment.mime, "application/octet-stream");
  EXPECT_EQ(file->attachment.name, "a b.pdf");

  // A block without id gets a fresh id at every read.
  const QString noId = R"({"format":"blocks_v1","blocks":[{"type":"divider"}]})";
  EXPECT_NE(read(noId).blocks[0]->id, read(noId).blocks[0]->id);
}

TEST(NoteFileCodecTest, WritesExactBlocksV1) {
  NoteDocument doc;
  doc.blocks = {
      std::make_shared<HeadingBlock>("h", 2, "标题"),
      std::make_shared<VideoBlock>("v", attachmentFromInput("video/*", "video", "a.mp4"), std::nullopt, std::nullopt),
      std::make_shared<FileBlock>("f", attachmentFromInput("application/pdf", "file", "x.pdf")),
      std::make_shared<DividerBlock>("d"),
  };
  // Optional video values are written as null, not left out. The video block stores no mime and
  // neither attachment stores its name, since reading rebuilds them from the block type and path.
  // The text ends at the closing brace without a newline.
  EXPECT_EQ(serializeNoteDocument(doc).toStdString(),
            "{\n"
            "  \"format\": \"blocks_v1\",\n"
            "  \"version\": 1,\n"
            "  \"blocks\": [\n"
            "    {\n"
            "      \"id\": \"h\",\n"
            "      \"type\": \"heading\",\n"
            "      \"level\": 2,\n"
            "      \"text\": \"标题\"\n"
            "    },\n"
            "    {\n"
            "      \"id\": \"v\",\n"
            "      \"type\": \"video\",\n"
            "      \"path\": \"a.mp4\",\n"
            "      \"posterPath\": null,\n"
            "      \"durationMs\": null\n"
            "    },\n"
            "    {\n"
            "      \"id\": \"f\",\n"
            "      \"type\": \"file\",\n"
            "      \"path\": \"x.pdf\",\n"
            "      \"mime\": \"application/pdf\"\n"
            "    },\n"
            "    {\n"
            "      \"id\": \"d\",\n"
            "      \"type\": \"divider\"\n"
            "    }\n"
            "  ]\n"
            "}");
}

TEST(NoteFileCodecTest, BlocksWithoutBlocksV1FormBecomeParagraphText) {
  const NoteDocument doc = read(R"({"schemaVersion":1,"blocks":[
      {"id":"c","type":"code_block","data":{"code":"  int x;  ","language":"c"}},
      {"id":"t","type":"table","data":{"rows":[{"a":"1","b":2},{"a":"x","b":true}]}},
      {"id":"u","type":"sketch","data":{"k":1}},
      {"id":"b","type":"bookmark_embed","data":{"url":" https://a ","title":"A"}}
  ]})");
  ASSERT_EQ(doc.blocks.size(), 4u);
  // Each block is reduced to trimmed text under "text". Table cells are joined by spaces and rows
  // by newlines, with values that are not strings spelled as in JSON, so {"a":"x","b":true} gives
  // "x true". The unknown type leaves just its type name, and the bookmark gives its title and
  // then its URL. In these raw strings \n is the two-character JSON escape.
  EXPECT_EQ(noteBlockToStorageJson(*doc.blocks[0]).dump(), R"({"id":"c","type":"paragraph","text":"int x;"})");
  EXPECT_EQ(noteBlockToStorageJson(*doc.blocks[1]).dump(), R"({"id":"t","type":"paragraph","text":"1 2\nx true"})");
  EXPECT_EQ(noteBlockToStorageJson(*doc.blocks[2]).dump(), R"({"id":"u","type":"paragraph","text":"sketch"})");
  EXPECT_EQ(noteBlockToStorageJson(*doc.blocks[3]).dump(), R"({"id":"b","type":"paragraph","text":"A\nhttps://a"})");

  // Read back, they are paragraphs holding that text.
  const NoteDocument again = read(serializeNoteDocument(doc));
  EXPECT_EQ(paragraphText(again, 0), "int x;\n");
}

TEST(NoteFileCodecTest, PlainText) {
  const NoteDocument doc = read(R"({"format":"blocks_v1","blocks":[
      {"id":"c","type":"check_list","items":[{"checked":true,"delta":[{"insert":" one\n"}]},{"delta":[{"insert":"two\n"},{"insert":{"image":"x.png"}}]}]},
      {"id":"d","type":"divider"},
      {"id":"a","type":"audio","path":"s.mp3","title":" song "}
  ]})");
  // Blocks are joined by a newline. The list gives "one\ntwo", its items trimmed and the image
  // embed adding nothing; the divider gives an empty string, which leaves the blank line; the
  // audio block gives its trimmed title and then its path.
  EXPECT_EQ(noteDocumentPlainText(doc), "one\ntwo\n\nsong\ns.mp3");
}

}  // namespace
