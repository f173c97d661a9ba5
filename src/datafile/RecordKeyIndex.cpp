#include "RecordKeyIndex.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr size_t kArenaBlock = size_t(1) << 20;
constexpr uint64_t kTagMask = 0xFFFFFFFF00000000ull;
}  // namespace

uint64_t CRecordKeyIndex::Hash(std::string_view key) {
  // FNV-1a with a final mix: cheap for short keys, spreads well for the table and the
  // parts (which take the top bits).
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : key) {
    h ^= c;
    h *= 1099511628211ull;
  }
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  return h;
}

void CRecordKeyIndex::Reserve(size_t n) {
  // Each part gets its share and a little more: the hash spreads keys evenly.
  const size_t share = n / kPartitions + n / (kPartitions * 64) + 16;
  for (Part& part : m_parts) part.Reserve(share);
}

bool CRecordKeyIndex::InsertHashed(std::string_view key, uint64_t hash, int record) {
  return m_parts[size_t(PartOf(hash))].Insert(key, hash, record);
}

int CRecordKeyIndex::Find(std::string_view key) const {
  const uint64_t hash = Hash(key);
  return m_parts[size_t(PartOf(hash))].Find(key, hash);
}

size_t CRecordKeyIndex::Size() const {
  size_t n = 0;
  for (const Part& part : m_parts) n += part.entries.size();
  return n;
}

size_t CRecordKeyIndex::MemoryBytes() const {
  size_t n = 0;
  for (const Part& part : m_parts) n += part.MemoryBytes();
  return n;
}

void CRecordKeyIndex::Part::Reserve(size_t n) {
  entries.reserve(n);
  size_t cap = 16;
  while (cap < n + n / 2) cap <<= 1;
  if (cap <= table.size()) return;
  // Rehash the present entries into the larger table.
  table.assign_zero(cap);
  for (size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    const std::string_view key(KeyAt(e), e.length);
    const uint64_t h = Hash(key);
    bool found = false;
    const size_t slot = Probe(key, h, &found);
    table[slot] = (h & kTagMask) | uint64_t(i + 1);
  }
}

bool CRecordKeyIndex::Part::Store(std::string_view key, uint32_t& place) {
  constexpr size_t kMaxBlocks = size_t(1) << (32 - kOffsetBits);
  if (key.empty()) {
    place = 0;
    return true;
  }
  if (key.size() > kArenaBlock / 4) {
    // A long key gets a block of its own, so the shared block is not wasted.
    if (blocks.size() >= kMaxBlocks) return false;
    blocks.emplace_back().reserve(key.size());
    std::memcpy(blocks.back().data(), key.data(), key.size());
    arenaBytes += key.size();
    place = uint32_t(blocks.size() - 1) << kOffsetBits;
    return true;
  }
  if (freeBytes < key.size()) {
    if (blocks.size() >= kMaxBlocks) return false;
    while (nextBlock < key.size()) nextBlock <<= 1;
    blocks.emplace_back().reserve(nextBlock);
    freeBlock = blocks.size() - 1;
    freeOffset = 0;
    freeBytes = nextBlock;
    arenaBytes += nextBlock;
    nextBlock = std::min(nextBlock * 2, kArenaBlock);
  }
  std::memcpy(blocks[freeBlock].data() + freeOffset, key.data(), key.size());
  place = (uint32_t(freeBlock) << kOffsetBits) | uint32_t(freeOffset);
  freeOffset += key.size();
  freeBytes -= key.size();
  return true;
}

size_t CRecordKeyIndex::Part::Probe(std::string_view key, uint64_t hash, bool* found) const {
  const size_t mask = table.size() - 1;
  const uint64_t tag = hash & kTagMask;
  // The low bits pick the slot; the part was chosen by the top bits.
  for (size_t slot = size_t(hash) & mask;; slot = (slot + 1) & mask) {
    const uint64_t v = table[slot];
    if (v == 0) {
      *found = false;
      return slot;
    }
    if ((v & kTagMask) == tag) {
      const Entry& e = entries[size_t(v & 0xFFFFFFFFull) - 1];
      if (e.length == key.size() && std::memcmp(KeyAt(e), key.data(), key.size()) == 0) {
        *found = true;
        return slot;
      }
    }
  }
}

bool CRecordKeyIndex::Part::Insert(std::string_view key, uint64_t hash, int record) {
  if (key.size() > UINT32_MAX || entries.size() >= UINT32_MAX - 1) return false;
  if ((entries.size() + 1) * 3 > table.size() * 2) Reserve(std::max<size_t>(16, entries.size() * 2 + 1));
  bool found = false;
  const size_t slot = Probe(key, hash, &found);
  if (found) return false;
  uint32_t place = 0;
  if (!Store(key, place)) return false;
  entries.push_back({place, uint32_t(key.size()), int32_t(record)});
  table[slot] = (hash & kTagMask) | uint64_t(entries.size());
  return true;
}

int CRecordKeyIndex::Part::Find(std::string_view key, uint64_t hash) const {
  if (table.empty()) return -1;
  bool found = false;
  const size_t slot = Probe(key, hash, &found);
  if (!found) return -1;
  return entries[size_t(table[slot] & 0xFFFFFFFFull) - 1].record;
}

size_t CRecordKeyIndex::Part::MemoryBytes() const {
  return arenaBytes + entries.capacity() * sizeof(Entry) + table.capacity() * sizeof(uint64_t) +
         blocks.capacity() * sizeof(CLargeArray<char>);
}
