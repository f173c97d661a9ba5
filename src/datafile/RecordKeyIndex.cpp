#include "RecordKeyIndex.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int32_t kBucketEnd = -1;

size_t LengthBytes(size_t n) {
  size_t k = 1;
  for (; n >= 128; n >>= 7) ++k;
  return k;
}

// The arena bytes of a key's entry.
uint64_t EntryBytes(size_t length) { return 4 + LengthBytes(length) + uint64_t(length); }

char* PutLength(char* p, size_t n) {
  for (; n >= 128; n >>= 7) *p++ = char((n & 127) | 128);
  *p++ = char(n);
  return p;
}

// The entry at `at` of a bucket ending at `end`: its record, key and size; false when
// no whole entry lies there (the bucket's end mark, or bytes that are no entry).
struct Entry {
  int32_t record;
  const char* key;
  size_t length;
  uint32_t bytes;
};
inline bool ReadEntry(const char* arena, uint32_t at, uint32_t end, Entry& e);
uint64_t Load(const char* p, size_t n) {
  uint64_t w = 0;
  std::memcpy(&w, p, n);
  return w;
}

// One entry of a bucket being looked through for repeated keys.
struct Item {
  const char* key;
  size_t length;
  uint32_t offset;  // of the entry in the arena
  uint32_t bytes;
  int32_t record;
};

bool SameKey(const Item& a, const Item& b) {
  return a.length == b.length && (a.length == 0 || std::memcmp(a.key, b.key, a.length) == 0);
}

inline __attribute__((always_inline)) bool ReadEntry(const char* arena, uint32_t at, uint32_t end, Entry& e) {
  if (end - at < 5) return false;
  std::memcpy(&e.record, arena + at, 4);
  if (e.record == kBucketEnd) return false;
  size_t n = 0;
  uint32_t k = at + 4;
  for (int shift = 0;; shift += 7) {
    if (k == end || shift > 28) return false;
    const unsigned char c = static_cast<unsigned char>(arena[k++]);
    n |= size_t(c & 127) << shift;
    if (!(c & 128)) break;
  }
  if (n > end - k) return false;
  e.key = arena + k;
  e.length = n;
  e.bytes = uint32_t(k - at + n);
  return true;
}

}  // namespace

uint64_t CRecordKeyIndex::Hash(std::string_view key) {
  // Eight bytes at a time, each word mixed in by a multiplication, and a final mix so
  // that both the top bits (the part) and the low bits (the bucket) spread well.
  constexpr uint64_t kMul = 0x9E3779B97F4A7C15ull;
  uint64_t h = uint64_t(key.size()) * kMul ^ 0x2545F4914F6CDD1Dull;
  const char* p = key.data();
  size_t n = key.size();
  for (; n >= 8; n -= 8, p += 8) {
    h = (h ^ Load(p, 8)) * kMul;
    h ^= h >> 32;
  }
  if (n) {
    h = (h ^ Load(p, n)) * kMul;
    h ^= h >> 32;
  }
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ull;
  h ^= h >> 33;
  return h;
}

bool CRecordKeyIndex::Assign(int count, const std::function<std::string_view(int)>& key,
                             std::vector<int>& duplicates) {
  Begin(size_t(std::max(0, count)));
  std::string_view keys[kBatch];
  size_t lengths[kBatch];
  uint64_t hashes[kBatch];
  int records[kBatch];
  for (int place = 0; place < 2; ++place) {
    if (place && !Arrange()) return false;
    for (int i = 0; i < count;) {
      size_t n = 0;
      for (; n < kBatch && i < count; ++n, ++i) {
        keys[n] = key(i);
        lengths[n] = keys[n].size();
        hashes[n] = Hash(keys[n]);
        records[n] = i;
      }
      if (place)
        Place(keys, hashes, records, n);
      else
        Count(lengths, hashes, n);
    }
  }
  const size_t first = duplicates.size();
  for (int p = 0; p < kPartitions; ++p) Finish(p, duplicates);
  std::sort(duplicates.begin() + std::ptrdiff_t(first), duplicates.end());
  return true;
}

void CRecordKeyIndex::Clear() {
  for (Part& part : m_parts) part = Part();
  m_arena = CLargeArray<char>();
  m_ends = CLargeArray<uint32_t>();
  m_bucketMask = 0;
  m_broken = false;
}

void CRecordKeyIndex::Begin(size_t keys) {
  Clear();
  // A few keys a bucket: the bucket bounds take about a byte and a half a key.
  const size_t share = keys / kPartitions + 1;
  size_t buckets = 1;
  while (buckets * 3 < share) buckets <<= 1;
  m_bucketMask = buckets - 1;
  m_ends.assign_zero(buckets * kPartitions);
  for (size_t p = 0; p < size_t(kPartitions); ++p) m_parts[p].ends = m_ends.data() + p * buckets;
}

void CRecordKeyIndex::Count(const size_t* lengths, const uint64_t* hashes, size_t n) {
  for (size_t i = 0; i < n; ++i)
    __builtin_prefetch(&m_parts[size_t(PartOf(hashes[i]))].ends[BucketOf(hashes[i])], 1);
  bool broken = false;
  for (size_t i = 0; i < n; ++i) {
    Part& part = m_parts[size_t(PartOf(hashes[i]))];
    const uint64_t bytes = EntryBytes(lengths[i]);
    const uint32_t old = std::atomic_ref<uint32_t>(part.ends[BucketOf(hashes[i])])
                             .fetch_add(uint32_t(bytes), std::memory_order_relaxed);
    broken |= bytes > UINT32_MAX || uint64_t(old) + bytes > UINT32_MAX;
  }
  if (broken) m_broken.store(true, std::memory_order_relaxed);
}

bool CRecordKeyIndex::Arrange() {
  bool fits = !m_broken.load();
  uint64_t all = 0;
  for (Part& part : m_parts) {
    if (!fits) break;
    uint64_t total = 0;
    for (size_t b = 0; b <= m_bucketMask; ++b) {
      const uint32_t bytes = part.ends[b];
      part.ends[b] = uint32_t(total);
      total += bytes;
    }
    fits = total <= UINT32_MAX;
    part.arenaBytes = size_t(total);
    all += total;
  }
  if (!fits) {
    Clear();
    return false;
  }
  m_arena.reserve(size_t(all));
  size_t at = 0;
  for (Part& part : m_parts) {
    part.arena = m_arena.data() + at;
    at += part.arenaBytes;
  }
  return true;
}

void CRecordKeyIndex::Place(const std::string_view* keys, const uint64_t* hashes, const int* records, size_t n) {
  for (; n > kBatch; n -= kBatch, keys += kBatch, hashes += kBatch, records += kBatch)
    Place(keys, hashes, records, kBatch);
  for (size_t i = 0; i < n; ++i)
    __builtin_prefetch(&m_parts[size_t(PartOf(hashes[i]))].ends[BucketOf(hashes[i])], 1);
  // Every place is claimed before any entry is written: a claim waits for the writes
  // before it, and these then all wait together.
  char* places[kBatch];
  bool broken = false;
  for (size_t i = 0; i < n; ++i) {
    Part& part = m_parts[size_t(PartOf(hashes[i]))];
    const uint64_t bytes = EntryBytes(keys[i].size());
    const uint32_t at = std::atomic_ref<uint32_t>(part.ends[BucketOf(hashes[i])])
                            .fetch_add(uint32_t(bytes), std::memory_order_relaxed);
    // A key that was not counted (its source gave other keys the second time) must not
    // write past the arena: the index is marked broken instead.
    if (uint64_t(at) + bytes > part.arenaBytes) {
      places[i] = nullptr;
      broken = true;
      continue;
    }
    places[i] = part.arena + at;
    __builtin_prefetch(places[i], 1);
  }
  for (size_t i = 0; i < n; ++i) {
    char* p = places[i];
    if (!p) continue;
    const int32_t r = records[i];
    std::memcpy(p, &r, 4);
    p = PutLength(p + 4, keys[i].size());
    if (!keys[i].empty()) std::memcpy(p, keys[i].data(), keys[i].size());
  }
  if (broken) m_broken.store(true, std::memory_order_relaxed);
}

void CRecordKeyIndex::Finish(int partNumber, std::vector<int>& duplicates) {
  Part& part = m_parts[size_t(partNumber)];
  char* arena = part.arena;
  std::vector<Item> items;
  std::vector<char> kept;
  size_t keys = 0;
  uint32_t start = 0;
  for (size_t b = 0; b <= m_bucketMask; start = part.ends[b], ++b) {
    const uint32_t end = part.ends[b];
    if (end == start) continue;
    items.clear();
    Entry e;
    for (uint32_t at = start; at < end && ReadEntry(arena, at, end, e); at += e.bytes)
      items.push_back({e.key, e.length, at, e.bytes, e.record});
    // Most buckets hold a few different keys: compared pair by pair.
    bool repeated = false;
    if (items.size() <= 8) {
      for (size_t i = 0; i < items.size() && !repeated; ++i)
        for (size_t j = i + 1; j < items.size() && !repeated; ++j) repeated = SameKey(items[i], items[j]);
    } else {
      repeated = true;
    }
    if (!repeated) {
      keys += items.size();
      continue;
    }
    // Equal keys side by side, lowest record first: that one stays, the others go.
    std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
      if (a.length != b.length) return a.length < b.length;
      const int c = std::memcmp(a.key, b.key, a.length);
      if (c != 0) return c < 0;
      return a.record < b.record;
    });
    kept.clear();
    for (size_t i = 0; i < items.size(); ++i) {
      if (i > 0 && SameKey(items[i - 1], items[i])) {
        duplicates.push_back(items[i].record);
        continue;
      }
      kept.insert(kept.end(), arena + items[i].offset, arena + items[i].offset + items[i].bytes);
      ++keys;
    }
    std::memcpy(arena + start, kept.data(), kept.size());
    // Every entry taken out had at least five bytes: room for the end mark.
    if (kept.size() < end - start) {
      const int32_t mark = kBucketEnd;
      std::memcpy(arena + start + kept.size(), &mark, 4);
    }
  }
  part.keys = keys;
}

int CRecordKeyIndex::Find(std::string_view key) const {
  const uint64_t hash = Hash(key);
  const Part& part = m_parts[size_t(PartOf(hash))];
  if (!part.ends) return -1;
  const size_t b = BucketOf(hash);
  const char* arena = part.arena;
  uint32_t at = b ? part.ends[b - 1] : 0;
  const uint32_t end = part.ends[b];
  Entry e;
  for (; at < end && ReadEntry(arena, at, end, e); at += e.bytes)
    if (e.length == key.size() && (e.length == 0 || std::memcmp(e.key, key.data(), e.length) == 0)) return e.record;
  return -1;
}

size_t CRecordKeyIndex::Size() const {
  size_t n = 0;
  for (const Part& part : m_parts) n += part.keys;
  return n;
}

size_t CRecordKeyIndex::MemoryBytes() const {
  return m_arena.capacity() + m_ends.capacity() * sizeof(uint32_t);
}
