#pragma once
// Key text to 0-based record number, for looking records up by key. Keys are 8-bit
// texts compared byte for byte (exact and case-sensitive); the first record with a key
// wins, later records with the same key are not entered.
//
// Built for large files, all keys at once: the keys are spread over kPartitions parts by
// the top bits of their hash, and within a part over buckets by the low bits. Each part
// holds its entries (record, key length, key bytes) packed bucket after bucket in one
// arena, and per bucket the arena offset where it ends; a bucket holds a few entries, so
// a lookup reads the bucket's bounds and then one or two cache lines of the arena. Ten
// million keys of twelve bytes take about 180 MB.
//
// Filling, in steps that may each run on several threads:
//   Begin(keys) once; Count(key, hash) for every key; Arrange() once;
//   Place(key, hash, record) for every key again; Finish(part) for every part.
// Count and Place may run on any number of threads at once; Finish for different parts
// too. Assign does all of it on the calling thread.
#include <QByteArray>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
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

  // Fills the empty index with key(i) for the records i = 0 .. count - 1. The records
  // whose key an earlier record has are appended to duplicates in ascending order.
  // False when the keys do not fit (Arrange).
  bool Assign(int count, const std::function<std::string_view(int)>& key, std::vector<int>& duplicates);

  // Empties the index and makes buckets for about keys keys.
  void Begin(size_t keys);
  // Counts a key's room in its bucket.
  void Count(std::string_view key, uint64_t hash) {
    const size_t length = key.size();
    Count(&length, &hash, 1);
  }
  // Gives every part the room of the keys counted; false (the index left empty) when a
  // part's keys pass 4 GiB.
  bool Arrange();
  // Stores a key counted before with its record.
  void Place(std::string_view key, uint64_t hash, int record) { Place(&key, &hash, &record, 1); }
  // The same for n keys at once (counting needs their lengths only): their buckets and
  // places are fetched from memory all together before any is used, which is much
  // faster than one after the other.
  static constexpr size_t kBatch = 32;
  void Count(const size_t* lengths, const uint64_t* hashes, size_t n);
  void Place(const std::string_view* keys, const uint64_t* hashes, const int* records, size_t n);
  // False when a key was placed beyond its part's arena (keys placed that were not
  // counted; such a key is not stored). Other keys than those counted may also land in
  // the wrong buckets unnoticed: the caller must place exactly the keys it counted.
  bool Intact() const { return !m_broken.load(); }
  // Once every key is placed: keeps the first record of each key of the part and appends
  // the later ones (ascending) to duplicates.
  void Finish(int part, std::vector<int>& duplicates);
  // Back to empty.
  void Clear();

  // The record of the key, -1 when absent.
  int Find(std::string_view key) const;
  int Find(const QByteArray& key) const { return Find(std::string_view(key.constData(), size_t(key.size()))); }
  int Find(const char* key) const { return Find(std::string_view(key)); }

  static uint64_t Hash(std::string_view key);
  static int PartOf(uint64_t hash) { return int(hash >> (64 - kPartitionBits)); }

  // Keys entered (after Finish).
  size_t Size() const;
  // Bytes held by the index (arenas and bucket bounds).
  size_t MemoryBytes() const;

 private:
  struct Part {
    // Entries: 4 bytes record, the key length in 7-bit groups (low first, high bit: more),
    // the key's bytes. A record of -1 ends a bucket early (after duplicates were taken
    // out of it).
    char* arena = nullptr;  // in m_arena
    size_t arenaBytes = 0;
    // Per bucket: while counting its bytes, while placing the offset of its next free
    // byte, and then the offset where it ends (where the next one begins).
    uint32_t* ends = nullptr;  // in m_ends
    size_t keys = 0;
  };
  size_t BucketOf(uint64_t hash) const { return size_t(hash) & m_bucketMask; }

  std::array<Part, kPartitions> m_parts;
  // The parts' arenas one after the other in one block (huge pages are not rounded up
  // part by part).
  CLargeArray<char> m_arena;
  // The same for the parts' bucket bounds.
  CLargeArray<uint32_t> m_ends;
  size_t m_bucketMask = 0;
  std::atomic<bool> m_broken{false};  // keys too large, or placed uncounted
};
