// Every way a file can fail to open: each is a KdbxError of the right kind
// with a message, never a partial database.

#include <gtest/gtest.h>

#include <functional>

#include "features/passwords/infrastructure/kdbx/kdbx_crypto.h"
#include "features/passwords/infrastructure/kdbx/kdbx_error.h"
#include "features/passwords/infrastructure/kdbx/kdbx_format.h"
#include "features/passwords/infrastructure/kdbx/kdbx_test_tools.h"
#include "support/test_support.h"

using namespace kdbx_test;
using Kind = KdbxError::Kind;

namespace {

const QString kPassword = QStringLiteral("the right password");

// Built once, so headerEnd() and every damaged copy refer to the same bytes.
const QByteArray& goodFile() {
  static const QByteArray bytes = [] {
    const QDateTime now = at("2026-03-05T08:00:00Z");
    KdbxDatabase db = KdbxDatabase::create(QStringLiteral("v"), now);
    for (int i = 0; i < 20; ++i) {
      KdbxEntry* e = db.createEntry(db.rootGroup(), now);
      e->setString(KdbxEntry::kTitle, QStringLiteral("entry %1").arg(i));
      // The last argument marks the value as protected, so the payload also runs through the inner
      // random stream.
      e->setString(KdbxEntry::kPassword, QStringLiteral("secret %1").arg(i), true);
    }
    return KdbxWriter::save(db, kPassword);
  }();
  return bytes;
}

// The offsets in the table count on what follows here: 32 bytes of header hash, 32 bytes of header
// HMAC, then the blocks. Each block is a 32-byte HMAC, a 4-byte little-endian size and the data.
std::size_t headerEnd() { return kdbx::parseOuterHeader(goodFile()).endOffset; }

// Takes its own copy, so the shared good file stays as it is. The default mask flips only the
// lowest bit.
QByteArray flipped(QByteArray b, std::size_t offset, char mask = 0x01) {
  b[static_cast<qsizetype>(offset)] = static_cast<char>(b[static_cast<qsizetype>(offset)] ^ mask);
  return b;
}

// A header with correct hash whose fields are set by `change`, followed by
// a zero HMAC and no blocks: enough to reach the checks after the hash.
QByteArray craftedHeader(const std::function<void(kdbx::OuterHeader&, kdbx::VariantDictionary&)>& change) {
  kdbx::OuterHeader h = kdbx::parseOuterHeader(goodFile());
  kdbx::VariantDictionary kdf = kdbx::VariantDictionary::parse(h.kdfParameters);
  // The KDF settings are passed separately because the header holds them in serialized form. They
  // are written back after the change, so a change made to h.kdfParameters itself would be lost.
  change(h, kdf);
  h.kdfParameters = kdf.serialize();
  const QByteArray header = kdbx::serializeOuterHeader(h);
  // The hash is computed over the changed header, so the open gets past HeaderCorrupt for a bad
  // hash. The zero HMAC cannot match, so a setting that is not refused before the key check would
  // end as WrongPassword and fail its row.
  return header + kdbx::sha256({header}).toByteArray() + QByteArray(32, '\0') + QByteArray(100, 'x');
}

// A KDBX 3.1 header: signatures, version 3.1, the given fields (two-byte
// sizes), the end field, then some bytes where the payload would be.
QByteArray kdbx31File(const std::vector<std::pair<int, QByteArray>>& fields) {
  // After the two signatures come minor version 1 and major version 3, two little-endian bytes
  // each.
  QByteArray out = QByteArray::fromHex("03d9a29a67fb4bb501000300");
  for (const auto& [id, data] : fields) {
    out.append(static_cast<char>(id));
    // Low byte first, then the high one; a field can hold at most 65535 bytes in this format.
    out.append(static_cast<char>(data.size() & 0xFF));
    out.append(static_cast<char>(data.size() >> 8));
    out.append(data);
  }
  // The end field: id 0, size 4, and the four bytes CR LF CR LF.
  out.append(QByteArray::fromHex("0004000d0a0d0a"));
  return out + QByteArray(64, 'p');
}

QByteArray le32(std::uint32_t v) {
  QByteArray b;
  kdbx::appendLe32(b, v);
  return b;
}

QByteArray le64(std::uint64_t v) {
  QByteArray b;
  kdbx::appendLe64(b, v);
  return b;
}

// Every field a KDBX 3.1 header needs, with `rounds` AES-KDF rounds.
std::vector<std::pair<int, QByteArray>> kdbx31Fields(std::uint64_t rounds, const QByteArray& cipher) {
  // Field ids start at 2 and follow each other without gaps, so the field with id n sits at index
  // n - 2. The error cases rely on this when they change or remove a field by its index.
  return {{2, cipher},           {3, le32(1)},          {4, QByteArray(32, 'm')}, {5, QByteArray(32, 't')},
          {6, le64(rounds)},     {7, QByteArray(16, 'i')}, {8, QByteArray(32, 'k')}, {9, QByteArray(32, 's')},
          {10, le32(2)}};
}

QByteArray withVersion(QByteArray b, char minor, char major) {
  // Bytes 8 and 9 hold the minor version and 10 and 11 the major one, low byte first. The header
  // hash is left unrepaired, so the version has to be judged before the hash for these rows to
  // pass.
  b[8] = minor;
  b[9] = 0;
  b[10] = major;
  b[11] = 0;
  return b;
}

struct ErrorCase {
  const char* name;
  // A function, so the file is made when its case runs and not while the table is being built.
  std::function<QByteArray()> bytes;
  Kind kind;
  const char* messagePart;  // a piece the message must contain
  // Comes last with a default, so rows that use the right password can leave it out.
  const char* password = nullptr;  // the right password when not set
};

class KdbxReaderErrors : public ::testing::TestWithParam<ErrorCase> {};

}  // namespace

// A header HMAC that does not match reads as a wrong password, since the key comes from the
// password; a bad header hash needs no key and reads as damage. Flipping the lowest bit of byte 8
// changes only the minor version, so the major version is still accepted and the hash is what
// fails.
std::vector<ErrorCase> errorCases() {
  // For the blocks, headerEnd() + 64 is the first one and + 35 is the top byte of its size. Mask
  // 0x40 adds 1 GiB, more than the file holds, hence Truncated. Mask 0x80 sets the sign bit, and a
  // negative size is BlockCorrupt. The file ends with an empty block of 32 + 4 = 36 bytes, so
  // chopping 36 leaves whole blocks but no end mark, which must still be noticed.
  return {
        ErrorCase{"Empty", [] { return QByteArray(); }, Kind::Empty, "为空"},
        ErrorCase{"NotKdbx", [] { return QByteArray("just some text, not a vault"); }, Kind::NotKdbx, "不是 KDBX"},
        ErrorCase{"WrongPassword", [] { return goodFile(); }, Kind::WrongPassword, "密码错误", "the wrong password"},
        ErrorCase{"FlippedMasterSeedByte", [] { return flipped(goodFile(), 50); }, Kind::HeaderCorrupt, "文件头已损坏"},
        ErrorCase{"FlippedVersionByte", [] { return flipped(goodFile(), 8); }, Kind::HeaderCorrupt, "文件头已损坏"},
        ErrorCase{"FlippedStoredHeaderHash", [] { return flipped(goodFile(), headerEnd()); }, Kind::HeaderCorrupt,
                  "文件头已损坏"},
        ErrorCase{"FlippedHeaderHmac", [] { return flipped(goodFile(), headerEnd() + 32); }, Kind::WrongPassword,
                  "密码错误"},
        ErrorCase{"FlippedPayloadByte", [] { return flipped(goodFile(), headerEnd() + 64 + 36 + 100); },
                  Kind::BlockCorrupt, "数据块已损坏"},
        ErrorCase{"FlippedBlockHmac", [] { return flipped(goodFile(), headerEnd() + 64 + 3); }, Kind::BlockCorrupt,
                  "数据块已损坏"},
        ErrorCase{"HugeBlockSize", [] { return flipped(goodFile(), headerEnd() + 64 + 35, 0x40); }, Kind::Truncated,
                  "不完整"},
        ErrorCase{"NegativeBlockSize", [] { return flipped(goodFile(), headerEnd() + 64 + 35, char(0x80)); },
                  Kind::BlockCorrupt, "数据块已损坏"},
        ErrorCase{"FlippedFinalBlockHmac",
                  [] { return flipped(goodFile(), static_cast<std::size_t>(goodFile().size()) - 36); },
                  Kind::BlockCorrupt, "数据块已损坏"},
        ErrorCase{"TruncatedHalf", [] { return goodFile().left(goodFile().size() / 2); }, Kind::Truncated, "不完整"},
        ErrorCase{"TruncatedFinalBlock", [] { return goodFile().chopped(36); }, Kind::Truncated, "不完整"},
        ErrorCase{"TruncatedOneByte", [] { return goodFile().chopped(1); }, Kind::Truncated, "不完整"},
        ErrorCase{"TruncatedInHeader", [] { return goodFile().left(40); }, Kind::Truncated, "不完整"},
        ErrorCase{"TruncatedInHeaderHash", [] { return goodFile().left(static_cast<qsizetype>(headerEnd()) + 20); },
                  Kind::Truncated, "不完整"},
        ErrorCase{"TruncatedInSignature", [] { return goodFile().left(6); }, Kind::Truncated, "不完整"},
        ErrorCase{"Kdbx30", [] { return withVersion(goodFile(), 0, 3); }, Kind::UnsupportedVersion,
                  "不支持 KDBX 3.0 文件，仅支持 KDBX 3.1 和 KDBX 4。"},
        ErrorCase{"Kdbx20", [] { return withVersion(goodFile(), 0, 2); }, Kind::UnsupportedVersion, "KDBX 2.0"},
        ErrorCase{"Kdbx32", [] { return withVersion(goodFile(), 2, 3); }, Kind::UnsupportedVersion, "KDBX 3.2"},
        ErrorCase{"Kdbx5", [] { return withVersion(goodFile(), 0, 5); }, Kind::UnsupportedVersion, "KDBX 5.0"},
        ErrorCase{"Kdbx31MissingStreamStartBytes",
                  [] {
                    auto fields = kdbx31Fields(1000, kdbx::cipherAes256Id());
                    // Index 7 is the field with id 9.
                    fields.erase(fields.begin() + 7);
                    return kdbx31File(fields);
                  },
                  Kind::HeaderCorrupt, "缺少必需字段"},
        ErrorCase{"Kdbx31WithKdfParameters",
                  [] {
                    auto fields = kdbx31Fields(1000, kdbx::cipherAes256Id());
                    // Field 11 belongs to KDBX 4 headers, so a 3.1 header that has it is refused
                    // even though all its own fields are present.
                    fields.push_back({11, QByteArray::fromHex("000100")});
                    return kdbx31File(fields);
                  },
                  Kind::HeaderCorrupt, "未知字段 11"},
        ErrorCase{"Kdbx31ShortTransformSeed",
                  [] {
                    auto fields = kdbx31Fields(1000, kdbx::cipherAes256Id());
                    // Index 3 is the field with id 5, cut from 32 bytes to 31.
                    fields[3].second.chop(1);
                    return kdbx31File(fields);
                  },
                  Kind::HeaderCorrupt, "AES-KDF"},
        ErrorCase{"Kdbx31FieldRunsPastTheEnd",
                  [] { return kdbx31File(kdbx31Fields(1000, kdbx::cipherAes256Id())).left(60); }, Kind::Truncated,
                  "不完整"},
        ErrorCase{"Kdbx31Twofish", [] { return kdbx31File(kdbx31Fields(1000, kdbx::cipherTwofishId())); },
                  Kind::UnsupportedCipher, "Twofish"},
        ErrorCase{"Kdbx31ArcFourInnerStream",
                  [] {
                    auto fields = kdbx31Fields(1000, kdbx::cipherAes256Id());
                    // Index 8 is the field with id 10; 1 selects ArcFour instead of the Salsa20
                    // set by kdbx31Fields.
                    fields[8].second = le32(1);
                    return kdbx31File(fields);
                  },
                  Kind::UnsupportedFeature, "内部随机流"},
        // Refused before any derivation: deriving first would take hours.
        ErrorCase{"Kdbx31EndlessRounds",
                  [] { return kdbx31File(kdbx31Fields(~0ull, kdbx::cipherAes256Id())); }, Kind::UnsupportedKdf,
                  "密钥派生设置超出上限（AES-KDF 轮数 18446744073709551615，上限 2000000000），为避免长时间无响应，"
                  "未打开该文件。"},
        ErrorCase{"KeePass1", [] { return QByteArray::fromHex("03d9a29a65fb4bb5") + QByteArray(200, '\0'); },
                  Kind::UnsupportedVersion, "KeePass 1.x"},
        ErrorCase{"Twofish",
                  [] { return craftedHeader([](auto& h, auto&) { h.cipherId = kdbx::cipherTwofishId(); }); },
                  Kind::UnsupportedCipher, "Twofish"},
        ErrorCase{"UnknownKdf",
                  [] {
                    return craftedHeader([](auto&, auto& kdf) { kdf.setBytes("$UUID", QByteArray(16, '\x11')); });
                  },
                  Kind::UnsupportedKdf, "密钥派生"},
        ErrorCase{"HugeArgon2Memory",
                  [] { return craftedHeader([](auto&, auto& kdf) { kdf.setUInt64("M", 64ull << 30); }); },
                  Kind::UnsupportedKdf, "Argon2 内存 65536 MiB，上限 2048 MiB"},
        ErrorCase{"EndlessArgon2Iterations",
                  [] { return craftedHeader([](auto&, auto& kdf) { kdf.setUInt64("I", 0xFFFFFFFFull); }); },
                  Kind::UnsupportedKdf, "Argon2 迭代次数 4294967295，上限 100000"},
        ErrorCase{"TooManyArgon2Lanes",
                  [] {
                    return craftedHeader([](auto&, auto& kdf) {
                      // 1 << 20 is the 1048576 in the message. Memory is set to 1 GiB, under its
                      // own limit of 2048 MiB, so that the lanes are what gets reported.
                      kdf.setUInt32("P", 1u << 20);
                      kdf.setUInt64("M", 1ull << 30);
                    });
                  },
                  Kind::UnsupportedKdf, "Argon2 并行度 1048576，上限 1024"},
        ErrorCase{"TooMuchArgon2Work",
                  [] {
                    return craftedHeader([](auto&, auto& kdf) {
                      // Both values sit exactly at their own limits, and only the product is too
                      // large: 2048 MiB x 100000 = 204800000 MiB against 32768 MiB.
                      kdf.setUInt64("M", 2ull << 30);
                      kdf.setUInt64("I", 100000);
                    });
                  },
                  Kind::UnsupportedKdf, "Argon2 内存 × 迭代次数为 204800000 MiB，上限 32768 MiB"},
        ErrorCase{"EndlessAesKdf",
                  [] {
                    return craftedHeader([](auto&, auto& kdf) {
                      kdbx::VariantDictionary aes;
                      aes.setBytes("$UUID", kdbx::kdfAesId());
                      aes.setUInt64("R", ~0ull);
                      aes.setBytes("S", QByteArray(32, 's'));
                      // Replaces the whole dictionary, so no Argon2 settings are left beside the
                      // AES-KDF ones.
                      kdf = aes;
                    });
                  },
                  Kind::UnsupportedKdf, "AES-KDF 轮数"},
        ErrorCase{"UnknownCompression", [] { return craftedHeader([](auto& h, auto&) { h.compressionFlags = 2; }); },
                  Kind::UnsupportedFeature, "压缩"},
        ErrorCase{"ShortIv", [] { return craftedHeader([](auto& h, auto&) { h.encryptionIv.chop(4); }); },
                  Kind::HeaderCorrupt, "初始向量"},
        ErrorCase{"MissingKdfSalt",
                  [] {
                    return craftedHeader([](auto&, auto& kdf) {
                      kdbx::VariantDictionary only;
                      only.setBytes("$UUID", kdbx::kdfArgon2dId());
                      // Only the id of the KDF remains, so the salt is gone together with the
                      // other Argon2 settings.
                      kdf = only;
                    });
                  },
                  Kind::HeaderCorrupt, "Argon2"}};
}

TEST_P(KdbxReaderErrors, FailsWithAClearError) {
  const ErrorCase& c = GetParam();
  const QByteArray bytes = c.bytes();
  try {
    KdbxReader::open(bytes, c.password ? QString::fromUtf8(c.password) : kPassword);
    // Reached only when the open did not throw. FAIL records the failure and returns, so it does
    // not end up in the catch below.
    FAIL() << "opened " << c.name;
  } catch (const KdbxError& e) {
    EXPECT_EQ(e.kind(), c.kind) << e.message().toStdString();
    EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.messagePart))) << e.message().toStdString();
    // No error text may carry the file's password, whichever way the open failed.
    EXPECT_FALSE(e.message().contains(kPassword));
  }
}

// The row's name becomes part of the test's name, so names must be unique and made of letters and
// digits; googletest rejects blanks and dashes.
INSTANTIATE_TEST_SUITE_P(
    Table, KdbxReaderErrors, ::testing::ValuesIn(errorCases()),
    [](const ::testing::TestParamInfo<ErrorCase>& i) { return std::string(i.param.name); });

TEST(KdbxReaderErrorsExtra, WrongPasswordOnEveryRowIsNotConfusedWithDamage) {
  // A wrong password on an intact file is a wrong password, not damage.
  try {
    KdbxReader::open(goodFile(), QStringLiteral("wrong"));
    FAIL();
  } catch (const KdbxError& e) {
    EXPECT_EQ(e.kind(), Kind::WrongPassword);
  }
  // The same bytes open with the right password and give all 20 entries, so the failure above came
  // from the password alone.
  EXPECT_EQ(KdbxReader::open(goodFile(), kPassword).rootGroup()->allEntries().size(), 20u);
}

TEST(KdbxReaderErrorsExtra, FileThatNeedsAKeyFileNamesIt) {
  // keepassxc-cli adds a key file to one of our files; opening it with the
  // password alone names the key file as a possible cause.
  testing_support::TempDir dir;
  const QString key = dir.file("k.key");
  testing_support::writeBytes(key, QByteArray("some key file content"));
  const QString path = dir.file("kf.kdbx");
  testing_support::writeBytes(path, goodFile());
  // The tool unlocks the file with the password and rewrites it in place, so that both the
  // password and the key file are needed from then on.
  const ProcessResult edited = keepassxc({"db-edit", "-q", "--set-key-file", key, path}, kPassword);
  ASSERT_EQ(edited.exitCode, 0) << edited.err.toStdString();
  const QByteArray bytes = testing_support::readBytes(path);
  // If the tool had left the file alone, the open below would succeed and say nothing about key
  // files.
  ASSERT_NE(bytes, goodFile());
  try {
    KdbxReader::open(bytes, kPassword);
    FAIL();
  } catch (const KdbxError& e) {
    // A missing key file yields a wrong key just as a wrong password does, and the reader cannot
    // tell them apart. The kind is therefore the same, and the message has to mention both causes.
    EXPECT_EQ(e.kind(), Kind::WrongPassword);
    EXPECT_TRUE(e.message().contains(QStringLiteral("密钥文件"))) << e.message().toStdString();
  }
}

// Each inner header field is a type byte, a 4-byte little-endian size and the data. In the full
// header below, 01 04000000 03000000 selects stream 3, 02 04000000 01020304 is the stream key, and
// 00 00000000 ends the header. The XML follows directly. Each row spoils one of these parts or the
// document after them.
TEST(KdbxReaderErrorsExtra, DamagedPayloadBehindValidBlocksIsAnError) {
  // Bytes that pass every HMAC but are not a valid payload: the payload
  // layer still refuses them.
  const std::vector<QByteArray> payloads = {
      QByteArray(),                                    // no inner header
      QByteArray::fromHex("0104000000"),               // inner field runs past the end
      QByteArray::fromHex("010400000003000000") + QByteArray::fromHex("0000000000"),  // no stream key
      QByteArray::fromHex("0104000000030000000204000000010203040000000000") + "<KeePassFile><Meta>",
      QByteArray::fromHex("0104000000010000000204000000010203040000000000") + "<KeePassFile/>",  // ArcFour
      QByteArray::fromHex("0104000000030000000204000000010203040000000000") + "<Other/>",
      QByteArray::fromHex("0104000000030000000204000000010203040000000000") +
          "<KeePassFile><Root><Group><Entry><String><Key>Password</Key><Value Protected=\"True\">%%%</Value>",
  };
  for (const QByteArray& p : payloads) {
    // parsePayload takes the decrypted and unpacked bytes, so no password or block is involved.
    // Only the error type is checked, not its kind.
    EXPECT_THROW(KdbxReader::parsePayload(p), KdbxError) << p.toStdString();
  }
  // The same header with the right root element is accepted, so the rows above fail because of
  // what they change and not because of the short key.
  const KdbxDatabase ok = KdbxReader::parsePayload(
      QByteArray::fromHex("0104000000030000000204000000010203040000000000") + "<KeePassFile/>");
  EXPECT_EQ(ok.rootGroup(), nullptr);  // parses, but holds no root group
}

// Each limit is tried at its value and one step past it. Memory is in bytes, and its step is 1
// KiB. The work limit is memory times iterations: 32 MiB x 1024 = 32768 MiB passes, 32 MiB x 1025
// = 32800 MiB does not. The rows for the iteration limit use 64 KiB, so their work of 6250 MiB
// stays far below that and only the iterations decide.
TEST(KdbxKdfLimits, RealSettingsPassAndTheFirstStepPastALimitIsRefused) {
  struct Case {
    const char* name;
    const char* kdf;  // "aes" or "argon2"
    // Columns that the row's KDF does not use are 0 and are not written into the settings.
    std::uint64_t rounds, iterations, memory, parallelism;
    bool accepted;
  };
  const std::vector<Case> cases = {
      // keepassxc-cli db-create: its default, and its longest choice (5 s) on the machine the limits were measured on.
      {"KeepassxcDefault", "aes", 1000000, 0, 0, 0, true},
      {"Keepassxc5s", "aes", 277777792, 0, 0, 0, true},
      {"RoundsAtLimit", "aes", 2000000000, 0, 0, 0, true},
      {"RoundsPastLimit", "aes", 2000000001, 0, 0, 0, false},
      // The module's own vault files; a 64 MiB vault tuned for 5 s (8 lanes).
      {"ModuleVault", "argon2", 0, 2, 1 << 20, 1, true},
      {"Argon2FiveSeconds", "argon2", 0, 160, 64ull << 20, 8, true},
      {"TwoGiBOnePass", "argon2", 0, 1, 2ull << 30, 4, true},
      {"MemoryPastLimit", "argon2", 0, 1, (2ull << 30) + 1024, 4, false},
      {"IterationsAtLimit", "argon2", 0, 100000, 64 << 10, 1, true},
      {"IterationsPastLimit", "argon2", 0, 100001, 64 << 10, 1, false},
      {"LanesAtLimit", "argon2", 0, 2, 64ull << 20, 1024, true},
      {"LanesPastLimit", "argon2", 0, 2, 64ull << 20, 1025, false},
      {"WorkAtLimit", "argon2", 0, 1024, 32ull << 20, 8, true},
      {"WorkPastLimit", "argon2", 0, 1025, 32ull << 20, 8, false},
  };
  for (const Case& c : cases) {
    kdbx::VariantDictionary kdf;
    // Made into a std::string because comparing two char pointers would compare addresses.
    if (std::string(c.kdf) == "aes") {
      kdf.setBytes("$UUID", kdbx::kdfAesId());
      // No salt is set in either branch: the limits are judged from the numbers alone, and nothing
      // can be derived from these settings. That keeps rows with billions of rounds instant.
      kdf.setUInt64("R", c.rounds);
    } else {
      kdf.setBytes("$UUID", kdbx::kdfArgon2dId());
      kdf.setUInt64("I", c.iterations);
      kdf.setUInt64("M", c.memory);
      // Parallelism is stored as a 32-bit value, unlike the 64-bit iterations and memory, so the
      // table's wider number is narrowed here.
      kdf.setUInt32("P", static_cast<std::uint32_t>(c.parallelism));
    }
    if (c.accepted) {
      EXPECT_NO_THROW(kdbx::checkKdfLimits(kdf)) << c.name;
    } else {
      // Caught by hand instead of with EXPECT_THROW, because the kind and the text are checked
      // too.
      try {
        kdbx::checkKdfLimits(kdf);
        ADD_FAILURE() << c.name << " passed";
      } catch (const KdbxError& e) {
        EXPECT_EQ(e.kind(), Kind::UnsupportedKdf) << c.name;
        // Only the common start is compared, since the rest names the setting that went past its
        // limit.
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("密钥派生设置超出上限（"))) << e.message().toStdString();
      }
    }
  }
}
