#include "RecordKeyIndex.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr size_t kArenaBlock = size_t(1) << 20;
}

uint64_t CRecordKeyIndex::Hash(std::string_view key) {
  // FNV-1a with a final mix: cheap for short keys, spreads well for the table.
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
  m_entries.reserve(n);
  size_t cap = 16;
  while (cap < n + n / 2) cap <<= 1;
  if (cap > m_slots.size()) {
    // Rehash the present entries into the larger table.
    m_slots.assign(cap, 0);
    for (size_t i = 0; i < m_entries.size(); ++i) {
      const Entry& e = m_entries[i];
      const uint64_t h = Hash(std::string_view(e.key, e.length));
      bool found = false;
      const size_t slot = Probe(std::string_view(e.key, e.length), h, &found);
      m_slots[slot] = (h & 0xFFFFFFFF00000000ull) | uint64_t(i + 1);
    }
  }
}

const char* CRecordKeyIndex::Store(std::string_view key) {
  if (key.empty()) return "";
  if (key.size() > kArenaBlock / 4) {
    // A long key gets a block of its own, so the shared block is not wasted.
    m_blocks.emplace_back(new char[key.size()]);
    std::memcpy(m_blocks.back().get(), key.data(), key.size());
    m_arenaBytes += key.size();
    const char* p = m_blocks.back().get();
    // Keep the current shared block last.
    if (m_blocks.size() >= 2) std::swap(m_blocks[m_blocks.size() - 1], m_blocks[m_blocks.size() - 2]);
    if (m_blockSize == 0) m_blockUsed = 0;
    return p;
  }
  if (m_blockSize == 0 || m_blockUsed + key.size() > m_blockSize) {
    m_blocks.emplace_back(new char[kArenaBlock]);
    m_blockSize = kArenaBlock;
    m_blockUsed = 0;
    m_arenaBytes += kArenaBlock;
  }
  char* p = m_blocks.back().get() + m_blockUsed;
  std::memcpy(p, key.data(), key.size());
  m_blockUsed += key.size();
  return p;
}

size_t CRecordKeyIndex::Probe(std::string_view key, uint64_t hash, bool* found) const {
  const size_t mask = m_slots.size() - 1;
  const uint64_t tag = hash & 0xFFFFFFFF00000000ull;
  for (size_t slot = size_t(hash) & mask;; slot = (slot + 1) & mask) {
    const uint64_t v = m_slots[slot];
    if (v == 0) {
      *found = false;
      return slot;
    }
    if ((v & 0xFFFFFFFF00000000ull) == tag) {
      const Entry& e = m_entries[size_t(v & 0xFFFFFFFFull) - 1];
      if (e.length == key.size() && std::memcmp(e.key, key.data(), key.size()) == 0) {
        *found = true;
        return slot;
      }
    }
  }
}

void CRecordKeyIndex::Grow() { Reserve(std::max<size_t>(16, m_slots.size())); }

bool CRecordKeyIndex::Insert(std::string_view key, int record) {
  if ((m_entries.size() + 1) * 3 > m_slots.size() * 2) Reserve(std::max<size_t>(16, m_entries.size() * 2 + 1));
  const uint64_t h = Hash(key);
  bool found = false;
  const size_t slot = Probe(key, h, &found);
  if (found) return false;
  if (key.size() > UINT32_MAX) return false;
  m_entries.push_back({Store(key), uint32_t(key.size()), int32_t(record)});
  m_slots[slot] = (h & 0xFFFFFFFF00000000ull) | uint64_t(m_entries.size());
  return true;
}

int CRecordKeyIndex::Find(std::string_view key) const {
  if (m_slots.empty()) return -1;
  bool found = false;
  const size_t slot = Probe(key, Hash(key), &found);
  if (!found) return -1;
  return m_entries[size_t(m_slots[slot] & 0xFFFFFFFFull) - 1].record;
}

size_t CRecordKeyIndex::MemoryBytes() const {
  return m_arenaBytes + m_entries.capacity() * sizeof(Entry) + m_slots.capacity() * sizeof(uint64_t) +
         m_blocks.capacity() * sizeof(void*);
}
