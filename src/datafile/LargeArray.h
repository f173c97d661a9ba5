#pragma once
// Memory for the large tables of the data-file indexes (hundreds of megabytes for ten
// million records). Blocks of 2 MiB and more are mapped from the system directly,
// aligned to 2 MiB and offered to it for huge pages: they arrive zeroed, are touched
// first by the threads that fill them, and a table of hundreds of megabytes costs a few
// hundred page faults instead of many thousands. Smaller blocks come from the heap.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <utility>

// Bytes of at least n zeroed bytes (zeroed: whether the memory is known to be zero);
// throws std::bad_alloc when there is no memory. Freed with FreeLarge and the same n.
void* AllocateLarge(size_t n, bool* zeroed);
void FreeLarge(void* p, size_t n);

// A growable array of plain values in such memory.
template <class T>
class CLargeArray {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  CLargeArray() = default;
  ~CLargeArray() { Release(); }
  CLargeArray(const CLargeArray&) = delete;
  CLargeArray& operator=(const CLargeArray&) = delete;
  CLargeArray(CLargeArray&& o) noexcept { *this = std::move(o); }
  CLargeArray& operator=(CLargeArray&& o) noexcept {
    if (this != &o) {
      Release();
      std::swap(m_data, o.m_data);
      std::swap(m_size, o.m_size);
      std::swap(m_capacity, o.m_capacity);
    }
    return *this;
  }

  size_t size() const { return m_size; }
  size_t capacity() const { return m_capacity; }
  bool empty() const { return m_size == 0; }
  T* data() { return m_data; }
  const T* data() const { return m_data; }
  T& operator[](size_t i) { return m_data[i]; }
  const T& operator[](size_t i) const { return m_data[i]; }

  // Room for n values; the values present stay.
  void reserve(size_t n) {
    if (n <= m_capacity) return;
    bool zeroed = false;
    T* p = static_cast<T*>(AllocateLarge(n * sizeof(T), &zeroed));
    if (m_size) std::memcpy(p, m_data, m_size * sizeof(T));
    Free();
    m_data = p;
    m_capacity = n;
  }
  void push_back(const T& v) {
    if (m_size == m_capacity) reserve(std::max<size_t>(16, m_capacity * 2));
    m_data[m_size++] = v;
  }
  // n zero values in place of the present ones.
  void assign_zero(size_t n) {
    bool zeroed = false;
    if (n > m_capacity) {
      Free();
      m_data = static_cast<T*>(AllocateLarge(n * sizeof(T), &zeroed));
      m_capacity = n;
    }
    if (!zeroed && n) std::memset(static_cast<void*>(m_data), 0, n * sizeof(T));
    m_size = n;
  }

 private:
  void Free() {
    if (m_data) FreeLarge(m_data, m_capacity * sizeof(T));
    m_data = nullptr;
  }
  void Release() {
    Free();
    m_size = m_capacity = 0;
  }
  T* m_data = nullptr;
  size_t m_size = 0;
  size_t m_capacity = 0;
};
