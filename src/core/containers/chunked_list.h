#pragma once

// ChunkedList<T>: an immutable random-access list held as a table of
// shared, immutable chunks of elements.
//
// A list made from another one by a few edits (`Builder`) shares every
// chunk the edits did not touch with it, so making it costs the touched
// chunks and the small chunk table, not a copy of every element. Reading
// is what a const std::vector offers: size/empty/operator[]/front/back and
// random-access const iterators (an index step within a chunk is a plain
// increment; a jump looks the chunk up in the table).
//
// Chunks hold between one and `kMaxChunk` elements; a list built element by
// element, or from a vector, has chunks of `kChunkSize`. An edit copies the
// chunk it changes, and at most one neighbour that a few loose elements
// join. Two lists that
// share a chunk hold the same object (`chunk(i)`), which lets a comparison
// skip it.

#include <algorithm>
#include <cassert>
#include <compare>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

template <class T>
class ChunkedList {
 public:
  using value_type = T;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using reference = const T&;
  using const_reference = const T&;
  using pointer = const T*;
  using const_pointer = const T*;
  using Chunk = std::vector<T>;
  using ChunkPtr = std::shared_ptr<const Chunk>;

  // The size of the chunks a list is cut into; an edit copies about this
  // many elements.
  static constexpr size_type kChunkSize = 256;
  // A chunk that an edit merged with its neighbour is at most this long.
  static constexpr size_type kMaxChunk = 2 * kChunkSize;

  class const_iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using iterator_concept = std::random_access_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = const T*;
    using reference = const T&;

    const_iterator() = default;

    reference operator*() const { return (*list_->chunks_[chunk_])[index_ - chunkStart_]; }
    pointer operator->() const { return &**this; }
    reference operator[](difference_type n) const { return *(*this + n); }

    const_iterator& operator++() {
      ++index_;
      if (index_ == list_->ends_[chunk_]) {
        chunkStart_ = index_;
        ++chunk_;
      }
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++*this;
      return before;
    }
    const_iterator& operator--() {
      if (index_ == chunkStart_) {
        --chunk_;
        chunkStart_ = list_->chunkStart(chunk_);
      }
      --index_;
      return *this;
    }
    const_iterator operator--(int) {
      const_iterator before = *this;
      --*this;
      return before;
    }
    const_iterator& operator+=(difference_type n) {
      index_ = static_cast<size_type>(static_cast<difference_type>(index_) + n);
      if (index_ < chunkStart_ || chunk_ >= list_->chunks_.size() || index_ >= list_->ends_[chunk_]) locate();
      return *this;
    }
    const_iterator& operator-=(difference_type n) { return *this += -n; }
    friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
    friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
    friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
      return static_cast<difference_type>(a.index_) - static_cast<difference_type>(b.index_);
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.index_ == b.index_; }
    friend std::strong_ordering operator<=>(const const_iterator& a, const const_iterator& b) {
      return a.index_ <=> b.index_;
    }

    // The position in the list.
    size_type index() const { return index_; }

   private:
    friend class ChunkedList;
    const_iterator(const ChunkedList* list, size_type index) : list_(list), index_(index) { locate(); }
    void locate() {
      chunk_ = list_->chunkOf(index_);
      chunkStart_ = list_->chunkStart(chunk_);
    }

    const ChunkedList* list_ = nullptr;
    size_type index_ = 0;
    size_type chunk_ = 0;       // the chunk holding index_; the chunk count at the end
    size_type chunkStart_ = 0;  // the index of that chunk's first element
  };
  using iterator = const_iterator;

  // Makes lists from pieces: single elements, and runs of another list
  // whose whole chunks it shares.
  class Builder {
   public:
    Builder() = default;
    // Room for `chunks` chunks in the table (a hint).
    void reserveChunks(size_type chunks) {
      chunks_.reserve(chunks);
      ends_.reserve(chunks);
    }

    void push_back(const T& item) {
      pending_.push_back(item);
      if (pending_.size() >= kChunkSize) flush();
    }
    void push_back(T&& item) {
      pending_.push_back(std::move(item));
      if (pending_.size() >= kChunkSize) flush();
    }

    // Appends a whole chunk: shared as it is, or merged with the few
    // elements appended one by one just before it (fewer than half a
    // chunk) while the two fit in a chunk, so that edits leave no run of
    // small chunks behind.
    void appendChunk(const ChunkPtr& chunk) {
      if (!chunk || chunk->empty()) return;
      if (!pending_.empty() && pending_.size() < kChunkSize / 2 && pending_.size() + chunk->size() <= kMaxChunk) {
        pending_.insert(pending_.end(), chunk->begin(), chunk->end());
        if (pending_.size() >= kChunkSize) flush();
        return;
      }
      flush();
      add(chunk);
    }

    // Appends the elements [from, to) of `list`, sharing the chunks that
    // lie wholly inside the range.
    void append(const ChunkedList& list, size_type from, size_type to) {
      to = std::min(to, list.size());
      while (from < to) {
        const size_type c = list.chunkOf(from);
        const size_type start = list.chunkStart(c);
        const size_type end = list.ends_[c];
        if (from == start && end <= to) {
          appendChunk(list.chunks_[c]);
          from = end;
          continue;
        }
        const Chunk& items = *list.chunks_[c];
        const size_type stop = std::min(end, to);
        for (; from < stop; ++from) push_back(items[from - start]);
      }
    }
    void append(const ChunkedList& list) { append(list, 0, list.size()); }

    ChunkedList finish() && {
      flush();
      ChunkedList list;
      list.chunks_ = std::move(chunks_);
      list.ends_ = std::move(ends_);
      chunks_.clear();
      ends_.clear();
      return list;
    }

   private:
    void flush() {
      if (pending_.empty()) return;
      add(std::make_shared<const Chunk>(std::move(pending_)));
      pending_ = Chunk();
    }
    void add(ChunkPtr chunk) {
      ends_.push_back((ends_.empty() ? 0 : ends_.back()) + chunk->size());
      chunks_.push_back(std::move(chunk));
    }

    std::vector<ChunkPtr> chunks_;
    std::vector<size_type> ends_;
    Chunk pending_;
  };

  ChunkedList() = default;
  // The items cut into chunks of kChunkSize (moved, not copied).
  ChunkedList(std::vector<T> items) {  // NOLINT(google-explicit-constructor): a vector stands for a list
    const size_type count = items.size();
    chunks_.reserve((count + kChunkSize - 1) / kChunkSize);
    ends_.reserve(chunks_.capacity());
    for (size_type start = 0; start < count; start += kChunkSize) {
      const size_type end = std::min(count, start + kChunkSize);
      Chunk chunk;
      chunk.reserve(end - start);
      std::move(items.begin() + static_cast<difference_type>(start), items.begin() + static_cast<difference_type>(end),
                std::back_inserter(chunk));
      chunks_.push_back(std::make_shared<const Chunk>(std::move(chunk)));
      ends_.push_back(end);
    }
  }
  ChunkedList(std::initializer_list<T> items) : ChunkedList(std::vector<T>(items)) {}

  size_type size() const { return ends_.empty() ? 0 : ends_.back(); }
  bool empty() const { return ends_.empty(); }
  const T& operator[](size_type index) const {
    const size_type c = chunkOf(index);
    return (*chunks_[c])[index - chunkStart(c)];
  }
  const T& at(size_type index) const {
    if (index >= size()) throw std::out_of_range("ChunkedList::at");
    return (*this)[index];
  }
  const T& front() const { return chunks_.front()->front(); }
  const T& back() const { return chunks_.back()->back(); }
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, size()); }
  const_iterator cbegin() const { return begin(); }
  const_iterator cend() const { return end(); }

  // The elements as one vector (a copy of each).
  std::vector<T> toVector() const {
    std::vector<T> out;
    out.reserve(size());
    for (const ChunkPtr& chunk : chunks_) out.insert(out.end(), chunk->begin(), chunk->end());
    return out;
  }

  size_type chunkCount() const { return chunks_.size(); }
  const ChunkPtr& chunk(size_type c) const { return chunks_[c]; }
  size_type chunkStart(size_type c) const { return c == 0 ? 0 : ends_[c - 1]; }
  // The chunk holding `index` (the chunk count for the end).
  size_type chunkOf(size_type index) const {
    return static_cast<size_type>(std::upper_bound(ends_.begin(), ends_.end(), index) - ends_.begin());
  }

  // Element by element with `same`; chunks the two lists share at the same
  // place are not walked.
  template <class Same>
  bool sameAs(const ChunkedList& other, Same same) const {
    if (size() != other.size()) return false;
    if (ends_ == other.ends_) {
      for (size_type c = 0; c < chunks_.size(); ++c) {
        if (chunks_[c] == other.chunks_[c]) continue;
        if (!std::equal(chunks_[c]->begin(), chunks_[c]->end(), other.chunks_[c]->begin(), same)) return false;
      }
      return true;
    }
    return std::equal(begin(), end(), other.begin(), same);
  }
  friend bool operator==(const ChunkedList& a, const ChunkedList& b) { return a.sameAs(b, std::equal_to<T>()); }
  friend bool operator==(const ChunkedList& a, const std::vector<T>& b) {
    return a.size() == b.size() && std::equal(b.begin(), b.end(), a.begin());
  }

 private:
  std::vector<ChunkPtr> chunks_;
  std::vector<size_type> ends_;  // the end index of each chunk, ascending
};
