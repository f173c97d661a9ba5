#pragma once
// Key text to 0-based record number, for looking records up by key. Keys are 8-bit
// texts compared byte for byte (exact and case-sensitive); the first record with a key
// wins, later records with the same key are not entered.
//
// Built for large files: the keys sit in arenas of blocks of up to 1 MiB and
// open-address hash tables point at compact entries, so ten million keys of ten bytes
// take about 400 MB and a lookup costs a few memory accesses. The entries and tables
// are in huge-page memory (CLargeArray), touched first by the threads that fill them.
// The keys are spread over kPartitions parts by their hash; each part is a table of its own, so that the parts
// can be filled on as many threads at once (InsertHashed), while a key's records still
// meet in one part in the order they are entered.
#include <QByteArray>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "LargeArray.h"

class CRecordKeyIndex {
 public:
  static constexpr int kPartitionBits = 4;
  static constexpr int kPartitions = 1 << kPartitionBits;

  CRecordKeyIndex() = default;
  CRecordKeyIndex(const CRecordKeyIndex&) = delete;
  CRecordKeyIndex& operator=(const CRecordKeyIndex&) = delete;

  // Room for about n keys without growing.
  void Reserve(size_t n);
  // Enters the key with its record; false (nothing changed) when the key is present.
  bool Insert(std::string_view key, int record) { return InsertHashed(key, Hash(key), record); }
  bool Insert(const QByteArray& key, int record) { return Insert(std::string_view(key.constData(), size_t(key.size())), record); }
  // The same with the key's Hash. Calls for different parts (PartOf) may run on
  // different threads at once; calls for one part must not.
  bool InsertHashed(std::string_view key, uint64_t hash, int record);
  // Starts loading the table slot where the key of this hash goes, so that an
  // InsertHashed a few keys later does not wait for memory.
  void Prefetch(uint64_t hash) const { m_parts[size_t(PartOf(hash))].Prefetch(hash); }
  // The record of the key, -1 when absent.
  int Find(std::string_view key) const;
  int Find(const QByteArray& key) const { return Find(std::string_view(key.constData(), size_t(key.size()))); }
  int Find(const char* key) const { return Find(std::string_view(key)); }

  static uint64_t Hash(std::string_view key);
  static int PartOf(uint64_t hash) { return int(hash >> (64 - kPartitionBits)); }

  size_t Size() const;
  // Bytes held by the index (arenas, entries and tables).
  size_t MemoryBytes() const;

 private:
  // A key's place in its part's arena: block number in the high bits, offset in the low
  // kOffsetBits (blocks hold at most 1 MiB; a longer key has a block of its own).
  static constexpr int kOffsetBits = 20;
  struct Entry {
    uint32_t place;
    uint32_t length;
    int32_t record;
  };
  struct Part {
    void Reserve(size_t n);
    // Copies the key into the arena; false when the arena has no room for more blocks.
    bool Store(std::string_view key, uint32_t& place);
    const char* KeyAt(const Entry& e) const {
      return e.length ? blocks[e.place >> kOffsetBits].data() + (e.place & ((1u << kOffsetBits) - 1)) : "";
    }
    size_t Probe(std::string_view key, uint64_t hash, bool* found) const;
    void Prefetch(uint64_t hash) const {
      if (!table.empty()) __builtin_prefetch(table.data() + (size_t(hash) & (table.size() - 1)), 1);
    }
    bool Insert(std::string_view key, uint64_t hash, int record);
    int Find(std::string_view key, uint64_t hash) const;
    size_t MemoryBytes() const;

    std::vector<CLargeArray<char>> blocks;
    size_t freeBlock = 0;  // the newest shared block, its next free byte and the room left
    size_t freeOffset = 0;
    size_t freeBytes = 0;
    size_t nextBlock = 4096;  // blocks grow to 1 MiB, so that a small index stays small
    size_t arenaBytes = 0;
    CLargeArray<Entry> entries;
    // Per slot: high 32 bits of the hash, low 32 bits entry index + 1 (0: empty).
    CLargeArray<uint64_t> table;
  };
  std::array<Part, kPartitions> m_parts;
};
