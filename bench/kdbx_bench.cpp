// Open and save of a 500-entry vault with the module's vault file settings
// (AES-256, gzip, Argon2d 1 MiB / 2 passes, ChaCha20 inner stream).
//
// `bench_kdbx --write-vault=PATH [--entries=N]` writes the same vault (500
// entries unless told) to PATH and exits; bench/kdbx.sh uses it to time
// keepassxc-cli on that file.

#include <benchmark/benchmark.h>

#include <QFile>
#include <cstdlib>
#include <cstring>

#include "features/passwords/infrastructure/kdbx/kdbx_reader.h"
#include "features/passwords/infrastructure/kdbx/kdbx_writer.h"

namespace {

// Times saving, opening, and opening then saving a vault, all on data from makeVault, so a file
// exported for another tool has the same shape as the one timed here. The save benchmark builds
// its own database ahead of its loop, while the two that open share the encoded bytes of
// vaultBytes. main looks for its own flags first and exits before the benchmark library starts
// when an output path was given.
const QString kPassword = QStringLiteral("bench master password");

KdbxDatabase makeVault(int entries) {
  const QDateTime now = QDateTime::currentDateTimeUtc();
  KdbxDatabase db = KdbxDatabase::create(QStringLiteral("Bench vault"), now);
  db.meta.databaseDescription = QStringLiteral("500 entries");
  const QStringList groups = {QString(), QStringLiteral("Work"), QStringLiteral("Work/Mail"), QStringLiteral("Personal"),
                              QStringLiteral("Personal/银行")};
  // Entries rotate through the five group paths, the first of them empty: entry 7 goes to index 2,
  // Work/Mail, and 500 entries put 100 in each group.
  for (int i = 0; i < entries; ++i) {
    KdbxEntry* e = db.createEntry(db.ensureGroupPath(groups[i % groups.size()], now), now);
    e->setString(KdbxEntry::kTitle, QStringLiteral("条目 %1").arg(i));
    e->setString(KdbxEntry::kUserName, QStringLiteral("user%1@example.com").arg(i));
    e->setString(KdbxEntry::kPassword, QStringLiteral("p4ss-%1-%2").arg(i).arg(i * 7919), true);
    e->setString(KdbxEntry::kUrl, QStringLiteral("https://site%1.example.com/login").arg(i));
    e->setString(KdbxEntry::kNotes, QStringLiteral("note line one for %1\nnote line two").arg(i));
    e->tags = {QStringLiteral("tag%1").arg(i % 10), QStringLiteral("common")};
    // Every third entry from 0 on is a favorite, 167 of 500.
    e->customData.set(QStringLiteral("ombrix.favorite"), i % 3 ? QStringLiteral("false") : QStringLiteral("true"), now);
    e->customData.set(QStringLiteral("ombrix.updatedAt"), QStringLiteral("2026-03-01 09:05"), now);
    e->customData.set(QStringLiteral("ombrix.lastUsedAt"), QString(), now);
  }
  return db;
}

// Encoded on the first call and kept until exit. Callers take the reference before their loop, so
// building and encoding stay out of the measured time.
const QByteArray& vaultBytes() {
  static const QByteArray bytes = KdbxWriter::save(makeVault(500), kPassword);
  return bytes;
}

void BM_KdbxSave500(benchmark::State& state) {
  const KdbxDatabase db = makeVault(500);
  for (auto _ : state) benchmark::DoNotOptimize(KdbxWriter::save(db, kPassword));
}
BENCHMARK(BM_KdbxSave500)->Unit(benchmark::kMillisecond);

void BM_KdbxOpen500(benchmark::State& state) {
  const QByteArray& bytes = vaultBytes();
  for (auto _ : state) benchmark::DoNotOptimize(KdbxReader::open(bytes, kPassword));
}
BENCHMARK(BM_KdbxOpen500)->Unit(benchmark::kMillisecond);

void BM_KdbxOpenAndSave500(benchmark::State& state) {
  const QByteArray& bytes = vaultBytes();
  for (auto _ : state) {
    // The save takes the database just parsed, not the one makeVault built, so each pass is a full
    // round trip.
    const KdbxDatabase db = KdbxReader::open(bytes, kPassword);
    benchmark::DoNotOptimize(KdbxWriter::save(db, kPassword));
  }
}
BENCHMARK(BM_KdbxOpenAndSave500)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QString writePath;
  int entries = 500;
  for (int i = 1; i < argc; ++i) {
    // The offsets 14 and 10 are the lengths of the flag prefixes, so what follows is the value. A
    // repeated flag overrides the earlier one.
    if (std::strncmp(argv[i], "--write-vault=", 14) == 0) writePath = QString::fromLocal8Bit(argv[i] + 14);
    if (std::strncmp(argv[i], "--entries=", 10) == 0) entries = std::atoi(argv[i] + 10);
  }
  if (!writePath.isEmpty()) {
    const QByteArray bytes = entries == 500 ? vaultBytes() : KdbxWriter::save(makeVault(entries), kPassword);
    QFile f(writePath);
    // Exits with 0 only if the file opened and write took the full byte count.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() ? 0 : 1;
  }
  // The flags above are still in argv here, so --entries without a path is reported as
  // unrecognized and ends the run with 1.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
