/*
 * Pins how note blocks become the insert-only delta lists the editor works on, how such lists
 * become documents again, and how edits at an offset change them. The delta type comes first,
 * since splitting, merging and length counting decide the op borders the later tests expect. Most
 * checks compare dumped JSON text, so op borders and member order count as well as values. Offsets
 * are in UTF-16 units with an embed as one, and the worked positions below depend on that.
 * Generated ids depend on a clock, so the test that checks one in full replaces the clock first.
 */
#include <gtest/gtest.h>

#include "core/time/clock.h"
#include "features/notes/domain/delta.h"
#include "features/notes/domain/editor_delta.h"
#include "features/notes/domain/note_file_codec.h"

namespace {

using namespace NoteEditorDelta;

// Malformed JSON throws here, so a typing error in a literal shows up as an exception in the test
// and not as a wrong result.
Json J(const char* text) { return Json::parse(text); }

// Comparing text instead of values makes the order of members part of the expectation, and a
// failure prints both lists in readable form.
std::string dumped(const Json& value) { return value.dump(); }

// Attribute maps are compared by content, so "ab" and "c" join although their keys come in another
// order. The null member leaves "d" with no attributes at all, which differs from bold and italic,
// so it starts a new op and is written without an "attributes" member.
TEST(DeltaTest, MergesAdjacentTextsWithEqualAttributesOnly) {
  delta::Delta d;
  d.insert("ab", J(R"({"bold":true,"italic":true})"));
  d.insert("c", J(R"({"italic":true,"bold":true})"));  // same map, other order
  d.insert("d", J(R"({"bold":null})"));                 // null members vanish
  d.insertEmbed(J(R"({"image":"x.png"})"));
  d.insertEmbed(J(R"({"image":"x.png"})"));  // embeds never merge
  d.insert("\n");
  EXPECT_EQ(dumped(d.toJson()),
            R"([{"insert":"abc","attributes":{"bold":true,"italic":true}},{"insert":"d"},)"
            R"({"insert":{"image":"x.png"}},{"insert":{"image":"x.png"}},{"insert":"\n"}])");
}

// The sum is 1 for "中", 2 for the emoji, 1 for the video and 1 for the newline, which gives 5.
TEST(DeltaTest, LengthCountsUtf16UnitsAndEmbedsAsOne) {
  // "😀" is a surrogate pair: two units.
  const auto d = delta::Delta::fromJson(J(R"([{"insert":"中😀"},{"insert":{"video":"v.mp4"}},{"insert":"\n"}])"));
  ASSERT_TRUE(d);
  EXPECT_EQ(d->length(), 5);
}

// Each input breaks one rule: the top level must be a list, an op must be a map with an insert, an
// insert must be text or a non-empty map, and attributes must be a map. A refusal is an empty
// result, not an exception.
TEST(DeltaTest, RejectsWhatADocumentCannotHold) {
  for (const char* bad : {R"({"insert":"a"})", R"([{"retain":3}])", R"([{"insert":3}])", R"([{"insert":{}}])",
                          R"([{"insert":"a","attributes":"bold"}])", R"(["a"])"}) {
    EXPECT_FALSE(delta::Delta::fromJson(J(bad))) << bad;
  }
}

// Offset 2 lies inside "abcd", so the op is cut into "ab" and "cd", and both halves must keep the
// bold attribute.
TEST(DeltaTest, InsertAndDeleteSplitTexts) {
  const auto d = delta::Delta::fromJson(J(R"([{"insert":"abcd","attributes":{"bold":true}},{"insert":"\n"}])"));
  const auto inserted = d->withEmbedInserted(2, J(R"({"image":"p"})"));
  EXPECT_EQ(dumped(inserted.toJson()),
            R"([{"insert":"ab","attributes":{"bold":true}},{"insert":{"image":"p"}},)"
            R"({"insert":"cd","attributes":{"bold":true}},{"insert":"\n"}])");
  // Removing the embed joins the halves again.
  EXPECT_EQ(inserted.withRangeDeleted(2, 1).toJson(), d->toJson());
}

// A line's format sits on its newline op, so a plain line keeps its newline inside the text op
// while a formatted one needs a separate op. Even an empty document yields one newline, because
// the editor form ends with one.
TEST(EditorDeltaTest, BlockDeltas) {
  EXPECT_EQ(dumped(documentEditorDelta(NoteDocument{})), R"([{"insert":"\n"}])");

  // The cases pin edge values: heading levels 0 and 9 are clamped to 1 and 6, and checklist and
  // callout text is trimmed. Checklist text also loses its inline bold. An empty checklist still
  // gives one unchecked line, blank link card parts give no line, and the code text's final
  // newline adds no empty code line. A table row without a value for "b" ends after its "a" cell,
  // with no separator.
  struct Case {
    NoteBlockPtr block;
    const char* expected;
  } cases[] = {
      {std::make_shared<HeadingBlock>("h", 0, "T"), R"([{"insert":"T"},{"insert":"\n","attributes":{"header":1}}])"},
      {std::make_shared<HeadingBlock>("h", 9, "T"), R"([{"insert":"T"},{"insert":"\n","attributes":{"header":6}}])"},
      {std::make_shared<ParagraphBlock>("p", J(R"([{"insert":"ab"}])")), R"([{"insert":"ab\n"}])"},
      {std::make_shared<ParagraphBlock>("p", J(R"([{"insert":{"image":"a.png"}}])")),
       R"([{"insert":{"image":"a.png"}},{"insert":"\n"}])"},
      {std::make_shared<CheckListBlock>(
           "c", std::vector<NoteChecklistItem>{{true, J(R"([{"insert":"b","attributes":{"bold":true}},{"insert":"\n"}])")},
                                               {false, J(R"([{"insert":" x \n"}])")}}),
       R"([{"insert":"b"},{"insert":"\n","attributes":{"list":"checked"}},{"insert":"x"},)"
       R"({"insert":"\n","attributes":{"list":"unchecked"}}])"},
      {std::make_shared<CheckListBlock>("c", std::vector<NoteChecklistItem>{}),
       R"([{"insert":"\n","attributes":{"list":"unchecked"}}])"},
      {std::make_shared<LinkCardBlock>("l", " https://a.example ", "", "", "globe", std::nullopt),
       R"([{"insert":"https://a.example","attributes":{"link":"https://a.example"}},{"insert":"\n"}])"},
      {std::make_shared<LinkCardBlock>("l", "", " ", "", "globe", std::nullopt), R"([{"insert":"\n"}])"},
      {std::make_shared<LinkCardBlock>("l", "u", "T", "D", "globe", std::nullopt),
       R"([{"insert":"T\nD\n"},{"insert":"u","attributes":{"link":"u"}},{"insert":"\n"}])"},
      {std::make_shared<DividerBlock>("d"), "[{\"insert\":\"\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80"
                                            "\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\\n\"}]"},
      {std::make_shared<CodeBlock>("k", "a\r\nb\n", "cpp"),
       R"([{"insert":"a"},{"insert":"\n","attributes":{"code-block":true}},{"insert":"b"},)"
       R"({"insert":"\n","attributes":{"code-block":true}}])"},
      {std::make_shared<TableBlock>("t", std::vector<Json>{J(R"({"a":"x","b":2})"), J(R"({"a":"y"})")}),
       R"([{"insert":"x | 2\ny\n"}])"},
      {std::make_shared<UnknownBlock>("u", "mind_map", Json::object()), R"([{"insert":"[mind_map]\n"}])"},
      {std::make_shared<CalloutBlock>("c", "lightbulb", "info", J(R"([{"insert":" tip \n"}])")),
       R"([{"insert":"tip"},{"insert":"\n","attributes":{"blockquote":true}}])"},
      {std::make_shared<VideoBlock>("v", attachmentFromInput("video/*", "video", "m.mp4"), "p.png", 5),
       R"([{"insert":{"video":"m.mp4"}},{"insert":"\n"}])"},
  };
  // The expected text is streamed because the cases share this one line, and it tells which of
  // them failed.
  for (const auto& c : cases) EXPECT_EQ(dumped(editorDeltaForBlock(*c.block)), c.expected) << c.expected;
}

// The embed's "custom" value is JSON text holding one member, whose value is again JSON text.
// Quotes and backslashes are therefore escaped twice: the single backslash in the path becomes two
// in the inner text and four in the outer one. The payload takes the block's id as its embedId,
// and the width is written but the height is not.
TEST(EditorDeltaTest, ImageBlockGivesTheExactTwoLevelEmbed) {
  const ImageBlock withWidth("block-1", attachmentFromInput("image/*", "image", "周报.note.assets\\p.png"), "图", 320,
                             200);
  const Json delta = editorDeltaForBlock(withWidth);
  ASSERT_EQ(delta.size(), 2u);
  const std::string custom = delta[0]["insert"]["custom"].get<std::string>();
  EXPECT_EQ(custom,
            "{\"image_attachment\":\"{\\\"kind\\\":\\\"image\\\",\\\"path\\\":\\\"周报.note.assets\\\\\\\\p.png\\\","
            "\\\"name\\\":\\\"p.png\\\",\\\"embedId\\\":\\\"block-1\\\",\\\"width\\\":320}\"}");
  // The first newline closes the line the image stands on, and the caption then gets a line of its
  // own.
  EXPECT_EQ(delta[1], J(R"({"insert":"\n图\n"})"));

  // A caption of blanks counts as none, so only the closing newline follows the image. With no
  // width the payload has no "width" member at all, even though a height is given.
  const ImageBlock noWidth("b2", attachmentFromInput("image/*", "image", "/x/a.png"), "  ", std::nullopt, 1);
  const Json plain = editorDeltaForBlock(noWidth);
  ASSERT_EQ(plain.size(), 2u);
  // Reading the payload back undoes both levels of encoding, so the inner map can be checked
  // without escapes.
  const Json payload = payloadFromNodeData(fromStd(plain[0]["insert"]["custom"].get<std::string>()));
  EXPECT_EQ(payload.dump(), R"({"kind":"image","path":"/x/a.png","name":"a.png","embedId":"b2"})");
  EXPECT_EQ(plain[1], J(R"({"insert":"\n"})"));
}

// The extension is lower-cased while the path and name keep their case. For audio, the trimmed
// title takes the place of the file name "s.mp3".
TEST(EditorDeltaTest, FileAndAudioPayloads) {
  const FileBlock file("f", attachmentFromInput("application/pdf", "file", "b.PDF"));
  EXPECT_EQ(editorDeltaForBlock(file)[0]["insert"]["custom"].get<std::string>(),
            R"({"file_attachment":"{\"kind\":\"file\",\"path\":\"b.PDF\",\"name\":\"b.PDF\",\"extension\":\".pdf\"}"})");
  const AudioBlock audio("a", attachmentFromInput("audio/*", "audio", "C:\\m\\s.mp3"), "  歌  ", std::nullopt);
  const Json payload =
      payloadFromNodeData(fromStd(editorDeltaForBlock(audio)[0]["insert"]["custom"].get<std::string>()));
  EXPECT_EQ(payload.dump(), R"({"kind":"audio","path":"C:\\m\\s.mp3","name":"歌","extension":".mp3"})");
  // The dot in "b.c" belongs to a folder, so the last path segment has no extension. Both slash
  // and backslash separate segments.
  EXPECT_EQ(extensionOfPath("a/b.c/noext"), "");
  EXPECT_EQ(extensionOfPath("x\\Song.MP3"), ".mp3");
}

TEST(EditorDeltaTest, GeneratedEmbedIdAndWidthRounding) {
  // The generated id contains the clock's microsecond-sized value, so the clock is held still for
  // this scope. Without it neither the prefix nor the equality of two ids made one after the other
  // could be checked.
  ScopedClock clock(std::make_shared<ManualClock>(1700000000000123));
  const Json payload = imageAttachmentPayload("a.png", std::nullopt, 320.5);
  EXPECT_EQ(payload["width"], 321);
  const QString id = fromStd(payload["embedId"].get<std::string>());
  EXPECT_TRUE(id.startsWith("image_1700000000000123_")) << id.toStdString();
  EXPECT_EQ(id, generatedImageEmbedId("a.png"));
  // NaN has no whole number to round to, so the member is left out. Halves round away from zero:
  // 320.5 gives 321 and -2.5 gives -3.
  EXPECT_FALSE(imageAttachmentPayload("a.png", "e", std::nan("")).contains("width"));
  EXPECT_EQ(imageAttachmentPayload("a.png", "e", -2.5)["width"], -3);
}

// The missing newline joins a final text op and takes on its attributes, here bold, but after an
// embed it needs an op of its own. Normalising also merges ops, and an empty attribute map counts
// as no attributes there.
TEST(EditorDeltaTest, TrailingNewlineAndNormalising) {
  EXPECT_EQ(dumped(ensureEditorDeltaTrailingNewline(J(R"([{"insert":"a","attributes":{"bold":true}}])"))),
            R"([{"insert":"a\n","attributes":{"bold":true}}])");
  EXPECT_EQ(dumped(ensureEditorDeltaTrailingNewline(J(R"([{"insert":{"image":"p"}}])"))),
            R"([{"insert":{"image":"p"}},{"insert":"\n"}])");
  EXPECT_EQ(dumped(normalizeEditorDelta(J(R"([{"insert":"a"},{"insert":"b","attributes":{}},{"insert":"\n"}])"))),
            R"([{"insert":"ab\n"}])");
  // A list the document model rejects keeps its ops; only the newline is ensured.
  EXPECT_EQ(dumped(normalizeEditorDelta(J(R"([{"retain":1},{"insert":"a"}])"))),
            R"([{"retain":1},{"insert":"a\n"}])");
}

// The whole delta becomes a single paragraph that takes over the first block's id, so "second"
// disappears. The schema version is carried over, the final newline is added, and a document
// without blocks gets a generated id.
TEST(EditorDeltaTest, DocumentFromDeltaKeepsFirstIdAndVersion) {
  NoteDocument doc;
  doc.schemaVersion = 3;
  doc.blocks = {std::make_shared<HeadingBlock>("first", 1, "T"), std::make_shared<DividerBlock>("second")};
  const NoteDocument saved = noteDocumentFromEditorDelta(doc, J(R"([{"insert":"x"}])"));
  EXPECT_EQ(saved.schemaVersion, 3);
  ASSERT_EQ(saved.blocks.size(), 1u);
  EXPECT_EQ(saved.blocks[0]->id, "first");
  EXPECT_EQ(dumped(saved.blocks[0]->as<ParagraphBlock>()->delta), R"([{"insert":"x\n"}])");
  EXPECT_TRUE(noteDocumentFromEditorDelta(NoteDocument{}, Json::array()).blocks[0]->id.startsWith("block-"));
}

// The edited form made in one step is the two-step conversion's, for
// paragraphs that are and are not normal, lists the model rejects and
// documents of several blocks.
TEST(EditorDeltaTest, EditorFormInOneStepIsTheTwoStepConversion) {
  const std::vector<const char*> paragraphs = {
      R"([])",
      R"([{"insert":"a"},{"insert":"b","attributes":{}},{"insert":"\n"}])",
      R"([{"insert":"no newline","attributes":{"bold":true}}])",
      R"([{"insert":{"image":"p.png"}}])",
      R"([{"retain":1},{"insert":"a"}])",
      R"([{"insert":"x","attributes":{"italic":true,"bold":true}},{"insert":"y","attributes":{"bold":true,"italic":true}},{"insert":"\n","attributes":{"header":2}}])",
      R"("not a list")",
  };
  std::vector<NoteDocument> documents;
  for (const char* text : paragraphs) {
    NoteDocument doc;
    doc.schemaVersion = 2;
    doc.blocks = {std::make_shared<ParagraphBlock>("p", J(text))};
    documents.push_back(doc);
  }
  NoteDocument several;
  several.blocks = {std::make_shared<HeadingBlock>("h", 2, "T"), std::make_shared<DividerBlock>("d"),
                    std::make_shared<ParagraphBlock>("p", J(R"([{"insert":"tail"}])"))};
  documents.push_back(several);
  for (const NoteDocument& doc : documents) {
    // Blocks are held by pointer, so comparing the documents' file texts checks their content,
    // including ids and schema version.
    const NoteDocument expected = noteDocumentFromEditorDelta(doc, documentEditorDelta(doc));
    const NoteDocument made = noteDocumentInEditorForm(doc);
    EXPECT_EQ(NoteFileCodec::serializeNoteDocument(made), NoteFileCodec::serializeNoteDocument(expected));
  }
}

// A list with nothing but whitespace is replaced, so the new line does not end up below a blank
// one. Plain text followed by a plain line merges into one op.
TEST(EditorDeltaTest, AppendReplacesWhitespaceOnlyContent) {
  const Json heading = lineDelta("", J(R"({"header":1})"));
  EXPECT_EQ(dumped(appendEditorDelta(J(R"([{"insert":"   \n"}])"), heading)),
            R"([{"insert":"\n","attributes":{"header":1}}])");
  EXPECT_EQ(dumped(appendEditorDelta(J(R"([{"insert":"abc\n"}])"), lineDelta(kDividerText))),
            "[{\"insert\":\"abc\\n\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80"
            "\xE2\x94\x80\xE2\x94\x80\\n\"}]");
  // An embed is content even without text.
  EXPECT_EQ(appendEditorDelta(J(R"([{"insert":{"image":"p"}},{"insert":"\n"}])"), heading).size(), 3u);
}

// A block from the menu goes where the caret is: in place of a blank line,
// else after the caret's line; the caret goes to the end of its last line.
TEST(EditorDeltaTest, InsertingABlockAtTheCaretsLine) {
  // With empty text the heading is one newline op, so it adds exactly one unit to the offsets
  // below.
  const Json heading = lineDelta("", J(R"({"header":1})"));
  const QString divider = kDividerText;
  struct Case {
    const char* name;
    const char* document;
    int caret;
    Json block;
    std::string expected;
    int expectedCaret;
  };
  // In the first case caret 5 is inside "two", whose newline is at 7, so the block starts at 8,
  // and the caret stays there because the heading has no text. In the blank line case the line
  // starts at 4 and is removed, so the block and the caret are both at 4. A caret of 99 counts as
  // the last line: "abc\n" is 4 units and the divider 8, which puts the caret at 12, before the
  // divider's newline.
  const std::vector<Case> cases = {
      {"middle of a line", R"([{"insert":"one\ntwo\nthree\n"}])", 5, heading,
       R"([{"insert":"one\ntwo\n"},{"insert":"\n","attributes":{"header":1}},{"insert":"three\n"}])", 8},
      {"first line, caret at its start", R"([{"insert":"one\ntwo\n"}])", 0, heading,
       R"([{"insert":"one\n"},{"insert":"\n","attributes":{"header":1}},{"insert":"two\n"}])", 4},
      {"blank line is replaced", R"([{"insert":"one\n \nthree\n"}])", 5, heading,
       R"([{"insert":"one\n"},{"insert":"\n","attributes":{"header":1}},{"insert":"three\n"}])", 4},
      {"line of an embed is kept", R"([{"insert":{"image":"p"}},{"insert":"\n"}])", 1, heading,
       R"([{"insert":{"image":"p"}},{"insert":"\n"},{"insert":"\n","attributes":{"header":1}}])", 2},
      {"whitespace note is replaced", R"([{"insert":"   \n"}])", 2, heading,
       R"([{"insert":"\n","attributes":{"header":1}}])", 0},
      {"caret past the end", R"([{"insert":"abc\n"}])", 99, lineDelta(divider),
       "[{\"insert\":\"abc\\n\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80"
           "\xE2\x94\x80\xE2\x94\x80\\n\"}]",
       12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const EditorDeltaInsertion inserted = insertEditorDeltaAtLine(J(c.document), c.block, c.caret);
    EXPECT_EQ(dumped(inserted.delta), c.expected);
    EXPECT_EQ(inserted.caret, c.expectedCaret);
  }
}

// An embed makes a note non-empty but adds nothing to its plain text. In the last check the CRLF
// becomes a single line feed and just one of the two final newlines is dropped.
TEST(EditorDeltaTest, EmptinessAndPlainText) {
  EXPECT_TRUE(isEffectivelyEmptyEditorDelta(J(R"([{"insert":" \n\t\n"}])")));
  EXPECT_FALSE(isEffectivelyEmptyEditorDelta(J(R"([{"insert":{"image":"p"}},{"insert":"\n"}])")));
  EXPECT_TRUE(editorDeltaContainsEmbed(J(R"([{"insert":{"video":"v"}}])")));
  EXPECT_EQ(editorPlainText(J(R"([{"insert":"a\r\nb"},{"insert":{"image":"p"}},{"insert":"c\n\n"}])")), "a\nbc\n");
}

// Offsets outside the text are clamped: 1000 becomes 4, in front of the final newline, and -4
// becomes 0. An empty list gets its newline first, so the embed can go before it.
TEST(EditorDeltaTest, EmbedInsertAndRemoveAtOffsets) {
  const Json five = J(R"([{"insert":"abcd\n"}])");
  const Json embed = J(R"({"image":"p"})");
  EXPECT_EQ(dumped(notesEditorDeltaWithInsertedEmbedAtOffset(five, embed, 1000)),
            R"([{"insert":"abcd"},{"insert":{"image":"p"}},{"insert":"\n"}])");
  EXPECT_EQ(dumped(notesEditorDeltaWithInsertedEmbedAtOffset(five, embed, -4)),
            R"([{"insert":{"image":"p"}},{"insert":"abcd\n"}])");
  EXPECT_EQ(dumped(notesEditorDeltaWithInsertedEmbedAtOffset(Json::array(), embed, 3)),
            R"([{"insert":{"image":"p"}},{"insert":"\n"}])");

  const Json withImage = J(R"([{"insert":"ab"},{"insert":{"image":"p"}},{"insert":"c\n"}])");
  // Offset 2 is the image itself. Once it is gone, "ab" and "c\n" are equal in attributes and
  // merge.
  EXPECT_EQ(dumped(notesEditorDeltaAfterRemovingEmbedAtOffset(withImage, 2)), R"([{"insert":"abc\n"}])");
  EXPECT_EQ(notesEditorDeltaAfterRemovingEmbedAtOffset(withImage, -1), withImage);
  EXPECT_EQ(notesEditorDeltaAfterRemovingEmbedAtOffset(withImage, 4), withImage);  // the final "\n"
}

TEST(EditorDeltaTest, MovingAnImageWithinABlock) {
  const Json image = notesEditorImageAttachmentInsertMap("a.png", QStringLiteral("img-1"), 100.0);
  Json delta = Json::array();
  delta.push_back(Json{{"insert", "ab"}});
  delta.push_back(Json{{"insert", image}});
  delta.push_back(Json{{"insert", "cdefg\n"}});
  NoteDocument doc;
  doc.blocks = {std::make_shared<ParagraphBlock>("p", delta)};

  DraggedInlineImage dragged{"a.png", "p", image, 2, QStringLiteral("img-1"), 100.0};
  // The target 6 is counted with the image still at 2. Taking the image out shifts everything
  // after it by one, so it lands at 5, between "e" and "f", and the text itself stays unchanged.
  const auto moved = noteDocumentWithMovedInlineImage(doc, dragged, "p", 6);
  ASSERT_TRUE(moved);
  const Json result = moved->blocks[0]->as<ParagraphBlock>()->delta;
  EXPECT_EQ(notesEditorImageEmbedOffsetInDelta(result, QStringLiteral("img-1"), "a.png"), 5);
  EXPECT_EQ(editorPlainText(result), "abcdefg");

  // A stale offset falls back to searching by embed id.
  dragged.sourceOffset = 40;
  const auto found = noteDocumentWithMovedInlineImage(doc, dragged, "p", 0);
  ASSERT_TRUE(found);
  // The path is empty here, so the image has to be found by its embed id alone. The target 0 lies
  // before the old place and needs no shift.
  EXPECT_EQ(notesEditorImageEmbedOffsetInDelta(found->blocks[0]->as<ParagraphBlock>()->delta, "img-1", ""), 0);

  // Missing target or an unsupported block: nothing happens.
  EXPECT_FALSE(noteDocumentWithMovedInlineImage(doc, dragged, "nope", 0));
  // The heading has the id that is asked for, so the refusal comes from its type and not from a
  // failed lookup.
  NoteDocument heading;
  heading.blocks = {std::make_shared<HeadingBlock>("p", 1, "x")};
  EXPECT_FALSE(noteDocumentWithMovedInlineImage(heading, dragged, "p", 0));
}

// A payload is accepted wrapped, as text under a single member, or directly as a map. The refused
// inputs are text that is not JSON, a list, a map that is neither form, and a wrapper whose inner
// text is a list. All of them must surface as std::runtime_error, the JSON parse failure included.
TEST(EditorDeltaTest, CustomPayloadReading) {
  const QString regular = fromStd(notesEditorImageAttachmentInsertMap("a.png", QStringLiteral("e"))["custom"]);
  EXPECT_EQ(payloadFromNodeData(regular)["path"], "a.png");
  EXPECT_EQ(payloadFromNodeData(R"({"path":"x","kind":"audio"})")["kind"], "audio");
  for (const char* bad : {"not json", "[1]", R"({"a":1,"b":2})", R"({"t":"[1]"})"}) {
    EXPECT_THROW(payloadFromNodeData(bad), std::runtime_error) << bad;
  }
}

TEST(EditorDeltaTest, WordAndLineCounts) {
  EXPECT_EQ(noteWordCount(QStringLiteral("Hello, 世界 2024_v1 café")), 5);
  // Empty text has no lines. Otherwise the count is one more than the number of newlines, so a
  // final newline opens another line.
  EXPECT_EQ(noteLineCount(""), 0);
  EXPECT_EQ(noteLineCount("a"), 1);
  EXPECT_EQ(noteLineCount("a\n"), 2);
}

}  // namespace
