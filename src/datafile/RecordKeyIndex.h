#pragma once
// Key text to 0-based record number, for looking records up by key. Keys are 8-bit
// texts compared byte for byte (exact and case-sensitive); the first record with a key
// wins, later records with the same key are not entered.
//
// Built for large files: the keys sit in one arena of 1 MiB blocks and an open-address
// hash table points at compact entries, so ten million keys of ten bytes take about
// 400 MB and a lookup costs a few memory accesses.
#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

class CRecordKeyIndex {
 public:
  CRecordKeyIndex() = default;
  CRecordKeyIndex(const CRecordKeyIndex&) = delete;
  CRecordKeyIndex& operator=(const CRecordKeyIndex&) = delete;

  // Room for about n keys without growing.
  void Reserve(size_t n);
  // Enters the key with its record; false (nothing changed) when the key is present.
  bool Insert(std::string_view key, int record);
  bool Insert(const QByteArray& key, int record) { return Insert(std::string_view(key.constData(), size_t(key.size())), record); }
  // The record of the key, -1 when absent.
  int Find(std::string_view key) const;
  int Find(const QByteArray& key) const { return Find(std::string_view(key.constData(), size_t(key.size()))); }
  int Find(const char* key) const { return Find(std::string_view(key)); }

  size_t Size() const { return m_entries.size(); }
  // Bytes held by the index (arena, entries and table).
  size_t MemoryBytes() const;

 private:
  struct Entry {
    const char* key;
    uint32_t length;
    int32_t record;
  };
  static uint64_t Hash(std::string_view key);
  const char* Store(std::string_view key);
  void Grow();
  size_t Probe(std::string_view key, uint64_t hash, bool* found) const;

  std::vector<std::unique_ptr<char[]>> m_blocks;
  size_t m_blockUsed = 0;
  size_t m_blockSize = 0;
  size_t m_arenaBytes = 0;
  std::vector<Entry> m_entries;
  // Per slot: high 32 bits of the hash, low 32 bits entry index + 1 (0: empty).
  std::vector<uint64_t> m_slots;
};
