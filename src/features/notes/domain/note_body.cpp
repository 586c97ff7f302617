#include "features/notes/domain/note_body.h"

#include <array>
#include <cstdint>
#include <mutex>

// A full workspace has one body per note, most never read: they share a
// few locks rather than carry one each, and room for a text is made only
// when one is read.
struct NoteBody::OnDisk {
  struct Kept {
    QString id;
    QString text;
  };
  std::shared_ptr<const NoteBodySource> source;
  NoteFileStamp stamp;
  std::unique_ptr<Kept> kept;

  // The text kept for `id`, if any (under the lock).
  const QString* keptFor(const QString& id) const { return kept && kept->id == id ? &kept->text : nullptr; }

  std::mutex& mutex() const {
    static std::array<std::mutex, 64> locks;
    return locks[(reinterpret_cast<std::uintptr_t>(this) >> 4) % locks.size()];
  }
};

NoteBody NoteBody::onDisk(std::shared_ptr<const NoteBodySource> source, const NoteFileStamp& stamp) {
  NoteBody body;
  body.lazy_ = std::make_shared<OnDisk>();
  body.lazy_->source = std::move(source);
  body.lazy_->stamp = stamp;
  return body;
}

QString NoteBody::textAt(const QString& id) const {
  if (!lazy_) return held_;
  {
    const std::lock_guard lock(lazy_->mutex());
    if (const QString* kept = lazy_->keptFor(id)) return *kept;
  }
  // Read outside the lock: another body sharing it does not wait for a file.
  QString text = lazy_->source->read(id);
  auto kept = std::make_unique<OnDisk::Kept>(OnDisk::Kept{id, text});
  const std::lock_guard lock(lazy_->mutex());
  lazy_->kept = std::move(kept);
  return text;
}

QString NoteBody::peekAt(const QString& id) const {
  if (!lazy_) return held_;
  {
    const std::lock_guard lock(lazy_->mutex());
    if (const QString* kept = lazy_->keptFor(id)) return *kept;
  }
  return lazy_->source->read(id);
}

std::optional<QString> NoteBody::knownAt(const QString& id) const {
  if (!lazy_) return held_;
  const std::lock_guard lock(lazy_->mutex());
  if (const QString* kept = lazy_->keptFor(id)) return *kept;
  return std::nullopt;
}

bool NoteBody::sameAs(const NoteBody& other) const {
  if (!lazy_ && !other.lazy_) return held_.constData() == other.held_.constData() || held_ == other.held_;
  if (lazy_ == other.lazy_) return true;
  if (!lazy_ || !other.lazy_) return false;
  return lazy_->stamp == other.lazy_->stamp;
}
