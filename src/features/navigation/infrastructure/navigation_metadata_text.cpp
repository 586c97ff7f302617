#include "features/navigation/infrastructure/navigation_metadata_text.h"

#include <bit>
#include <cstring>
#include <functional>
#include <mutex>
#include <string_view>
#include <unordered_map>

#include "core/storage/parallel_reads.h"
#include "core/storage/storage_fs.h"

namespace {

constexpr auto kDumpErrors = Json::error_handler_t::replace;

std::uint64_t mixed(std::uint64_t h, std::uint64_t value) {
  h ^= value + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  return h;
}

std::uint64_t textDigest(std::uint64_t h, const std::string& text) {
  h = mixed(h, text.size());
  return mixed(h, std::hash<std::string_view>{}(std::string_view(text)));
}

// A digest of a value's content (types, texts, numbers, key orders): two
// values with the same digest print the same. Cheap beside printing: no
// escaping, nothing allocated.
std::uint64_t contentDigest(const Json& value, std::uint64_t h = 0) {
  h = mixed(h, static_cast<std::uint64_t>(value.type()));
  switch (value.type()) {
    case Json::value_t::object:
      h = mixed(h, value.size());
      for (const auto& item : value.items()) {
        h = textDigest(h, item.key());
        h = contentDigest(item.value(), h);
      }
      return h;
    case Json::value_t::array:
      h = mixed(h, value.size());
      for (const Json& element : value) h = contentDigest(element, h);
      return h;
    case Json::value_t::string:
      return textDigest(h, value.get_ref<const std::string&>());
    case Json::value_t::boolean:
      return mixed(h, value.get<bool>() ? 1 : 0);
    case Json::value_t::number_integer:
      return mixed(h, static_cast<std::uint64_t>(value.get<std::int64_t>()));
    case Json::value_t::number_unsigned:
      return mixed(h, value.get<std::uint64_t>());
    case Json::value_t::number_float:
      return mixed(h, std::bit_cast<std::uint64_t>(value.get<double>()));
    case Json::value_t::binary:
      // Never stored in meta.json; printed again every time.
      return mixed(h, reinterpret_cast<std::uintptr_t>(&value));
    case Json::value_t::null:
    case Json::value_t::discarded:
      return h;
  }
  return h;
}

// The pretty dump of `value` as it stands `depth` levels deep: every line
// after the first moved 2 * depth spaces right (a printed text holds no
// line break, it is escaped, so every '\n' starts a line of the value).
void appendPrinted(std::string& out, const Json& value, int depth) {
  const std::string text = value.dump(2, ' ', false, kDumpErrors);
  const std::string indent(static_cast<std::size_t>(2 * depth), ' ');
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = text.find('\n', from);
    if (at == std::string::npos) {
      out.append(text, from, std::string::npos);
      return;
    }
    out.append(text, from, at + 1 - from);
    out += indent;
    from = at + 1;
  }
}

// `"key": ` with the key escaped as the dump escapes it.
void appendKey(std::string& out, const std::string& key) {
  out += Json(key).dump(-1, ' ', false, kDumpErrors);
  out += ": ";
}

std::string entryText(const std::string& key, const Json& value) {
  std::string out = "    ";
  appendKey(out, key);
  appendPrinted(out, value, 2);
  return out;
}

}  // namespace

void NavigationMetadataText::clear() {
  members_.clear();
  text_.clear();
  text_.shrink_to_fit();
  printed_ = false;
}

const std::string& NavigationMetadataText::print(const Json& document, bool& unchanged) {
  unchanged = false;
  if (!document.is_object() || document.empty()) {
    clear();
    text_ = document.dump(2, ' ', false, kDumpErrors);
    return text_;
  }
  // Every member and entry of the document beside its part of the last
  // text, when there is one for its key.
  std::vector<Member> next;
  next.reserve(document.size());
  std::vector<const Json*> memberValues;
  std::vector<std::vector<const Json*>> entryValues;
  // For each new entry, the old entry of the same key (or none).
  std::vector<std::vector<const Entry*>> previous;
  // Whether every member and entry lies where it lay: the text can then be
  // changed in place, part by part.
  bool samePlaces = printed_ && document.size() == members_.size();
  std::size_t position = 0;
  for (const auto& item : document.items()) {
    const std::size_t at = position++;
    const Member* old = nullptr;
    if (at < members_.size() && members_[at].key == item.key()) {
      old = &members_[at];
    } else {
      samePlaces = false;
      for (const Member& member : members_) {
        if (member.key == item.key()) old = &member;
      }
    }
    Member member;
    member.key = item.key();
    const Json& value = item.value();
    member.section = value.is_object() && !value.empty();
    memberValues.push_back(&value);
    previous.emplace_back();
    entryValues.emplace_back();
    if (member.section) {
      const bool oldSection = old && old->section;
      if (!oldSection || old->entries.size() != value.size()) samePlaces = false;
      // The old entries by key, made only when the keys no longer line up.
      std::unordered_map<std::string_view, const Entry*> byKey;
      auto oldEntry = [&](std::size_t index, const std::string& key) -> const Entry* {
        if (!oldSection) return nullptr;
        if (index < old->entries.size() && old->entries[index].key == key) return &old->entries[index];
        samePlaces = false;
        if (byKey.empty()) {
          byKey.reserve(old->entries.size());
          for (const Entry& entry : old->entries) byKey.emplace(entry.key, &entry);
        }
        const auto found = byKey.find(key);
        return found == byKey.end() ? nullptr : found->second;
      };
      member.entries.reserve(value.size());
      std::size_t index = 0;
      for (const auto& entry : value.items()) {
        Entry made;
        made.key = entry.key();
        made.digest = contentDigest(entry.value());
        previous.back().push_back(oldEntry(index, made.key));
        entryValues.back().push_back(&entry.value());
        member.entries.push_back(std::move(made));
        ++index;
      }
    } else if (!old || old->section) {
      samePlaces = false;
    }
    next.push_back(std::move(member));
  }
  // The parts to print: the entries whose content changed (one or two
  // after a change, all of them after the first read: printed side by side
  // then) and the members printed whole.
  struct Printed {
    std::size_t member;
    std::size_t entry;  // npos: the member's whole value
    std::string text;
  };
  constexpr std::size_t kWhole = std::size_t(-1);
  std::vector<Printed> printed;
  for (std::size_t m = 0; m < next.size(); ++m) {
    if (!next[m].section) {
      printed.push_back({m, kWhole, {}});
      continue;
    }
    for (std::size_t e = 0; e < next[m].entries.size(); ++e) {
      const Entry* before = previous[m][e];
      if (!before || before->digest != next[m].entries[e].digest) printed.push_back({m, e, {}});
    }
  }
  auto printOne = [&](std::size_t i) {
    Printed& part = printed[i];
    if (part.entry == kWhole) {
      appendPrinted(part.text, *memberValues[part.member], 1);
    } else {
      part.text = entryText(next[part.member].entries[part.entry].key, *entryValues[part.member][part.entry]);
    }
    return 0;
  };
  if (printed.size() > 256) {
    parallel_reads::byIndex(printed.size(), parallel_reads::threadsForOneRead(), printOne);
  } else {
    for (std::size_t i = 0; i < printed.size(); ++i) printOne(i);
  }
  auto oldSpan = [&](std::size_t offset, std::size_t length) {
    return std::string_view(text_).substr(offset, length);
  };
  if (samePlaces) {
    // The text changed in place, last part first so that the places of
    // the parts before it hold; unchanged when every new part is the old.
    unchanged = true;
    for (auto it = printed.rbegin(); it != printed.rend(); ++it) {
      const Member& old = members_[it->member];
      const std::size_t offset = it->entry == kWhole ? old.offset : old.entries[it->entry].offset;
      const std::size_t length = it->entry == kWhole ? old.length : old.entries[it->entry].length;
      if (oldSpan(offset, length) == it->text) continue;
      unchanged = false;
      text_.replace(offset, length, it->text);
    }
    // The parts' places in the text as it is now.
    std::size_t shift = 0;
    std::size_t p = 0;
    for (std::size_t m = 0; m < next.size(); ++m) {
      const Member& old = members_[m];
      Member& member = next[m];
      if (!member.section) {
        member.offset = old.offset + shift;
        member.length = printed[p++].text.size();
        shift += member.length - old.length;
        continue;
      }
      for (std::size_t e = 0; e < member.entries.size(); ++e) {
        const Entry& before = old.entries[e];
        Entry& entry = member.entries[e];
        entry.offset = before.offset + shift;
        entry.length = before.length;
        if (p < printed.size() && printed[p].member == m && printed[p].entry == e) {
          entry.length = printed[p++].text.size();
          shift += entry.length - before.length;
        }
      }
    }
    members_ = std::move(next);
    return text_;
  }
  // Anything moved, came or went: the text made anew, from the old text's
  // parts and the printed ones, as {"key": value, ...} as the dump lays it
  // out.
  std::size_t size = 4;
  for (const Printed& part : printed) size += part.text.size() + 4;
  for (std::size_t m = 0; m < next.size(); ++m) {
    size += next[m].key.size() + 16;
    for (std::size_t e = 0; e < next[m].entries.size(); ++e) {
      if (previous[m][e]) size += previous[m][e]->length + 2;
    }
  }
  std::string out;
  out.reserve(size);
  out += "{\n";
  std::size_t p = 0;
  for (std::size_t m = 0; m < next.size(); ++m) {
    Member& member = next[m];
    if (m > 0) out += ",\n";
    out += "  ";
    appendKey(out, member.key);
    if (!member.section) {
      member.offset = out.size();
      out += printed[p++].text;
      member.length = out.size() - member.offset;
      continue;
    }
    out += "{\n";
    for (std::size_t e = 0; e < member.entries.size(); ++e) {
      if (e > 0) out += ",\n";
      Entry& entry = member.entries[e];
      entry.offset = out.size();
      if (p < printed.size() && printed[p].member == m && printed[p].entry == e) {
        out += printed[p++].text;
      } else {
        out += oldSpan(previous[m][e]->offset, previous[m][e]->length);
      }
      entry.length = out.size() - entry.offset;
    }
    out += "\n  }";
  }
  out += "\n}";
  text_ = std::move(out);
  members_ = std::move(next);
  printed_ = true;
  return text_;
}

namespace navigation_metadata_file {

namespace {

// What this process last printed of meta.json, and the stamp of the file
// when it held exactly that text. One data root at a time; calls come from
// the root's serial queue, the lock guards a switch of roots.
struct Memo {
  std::mutex mutex;
  QString path;
  NavigationMetadataText text;
  std::optional<EntryStamp> stamp;
  bool trusted = false;
};

Memo& memo() {
  static Memo instance;
  return instance;
}

// The memo for `path`: a print for another root starts afresh.
Memo& memoFor(const QString& path) {
  Memo& m = memo();
  if (m.path != path) {
    m.path = path;
    m.text.clear();
    m.stamp.reset();
  }
  return m;
}

}  // namespace

void noteRead(const QString& path, const Json& document, const QByteArray& bytes, const EntryStamp& stamp) {
  Memo& m = memo();
  const std::lock_guard lock(m.mutex);
  memoFor(path);
  bool unchanged = false;
  const std::string& text = m.text.print(document, unchanged);
  const bool holds = std::string_view(bytes.constData(), std::size_t(bytes.size())) == text;
  m.stamp = holds ? std::optional<EntryStamp>(stamp) : std::nullopt;
  // The read's stamp is trusted (settled): the caller passes only such.
  m.trusted = holds;
}

bool write(const QString& path, const Json& document) {
  Memo& m = memo();
  const std::lock_guard lock(m.mutex);
  memoFor(path);
  // Whether the file still holds what was last printed: its stamp then,
  // taken before anything is printed.
  bool known = false;
  if (m.stamp) {
    const qint64 clock = known_files::coarseNowNs();
    const std::optional<EntryStamp> now = known_files::stampOf(path);
    known = now && *now == *m.stamp && (m.trusted || known_files::settled(*now, clock));
  }
  m.stamp.reset();
  bool unchanged = false;
  const std::string& text = m.text.print(document, unchanged);
  const QByteArray bytes = QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size()));
  bool wrote = false;
  if (known && unchanged) {
    wrote = false;
  } else if (known) {
    // The file holds our own last text (UTF-8): nothing to compare or keep.
    StorageFs::writeFileAtomically(path, bytes, false);
    wrote = true;
  } else {
    wrote = StorageFs::writeUtf8IfChanged(path, bytes);
  }
  if (wrote) {
    if (const auto marked = known_files::markNow(path)) {
      m.stamp = marked->first;
      m.trusted = marked->second;
    }
  } else if (const std::optional<EntryStamp> now = known_files::stampOf(path)) {
    m.stamp = now;
    m.trusted = known && m.trusted;
  }
  return wrote;
}

bool trustedStamp(const QString& path, const EntryStamp& stamp) {
  Memo& m = memo();
  const std::lock_guard lock(m.mutex);
  return m.path == path && m.stamp && *m.stamp == stamp && m.trusted;
}

}  // namespace navigation_metadata_file
