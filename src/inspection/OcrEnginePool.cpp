#include "OcrEnginePool.h"

#include "vision/ProOcr.h"

std::vector<COcrEnginePool::Entry>& COcrEnginePool::Entries() {
  static std::vector<Entry> entries;
  return entries;
}

std::mutex& COcrEnginePool::Mutex() {
  static std::mutex mutex;
  return mutex;
}

void COcrEnginePool::Create() {
  auto& entries = Entries();
  if (!entries.empty()) return;
  entries.resize(kEngineCount);
  for (Entry& e : entries) e.engine = std::make_unique<CProOcrBinary>();
}

CProOcrBinary* COcrEnginePool::Acquire() {
  for (Entry& e : Entries()) {
    if (!e.inUse) {
      e.inUse = true;
      e.engine->ResetParameters(false);
      return e.engine.get();
    }
  }
  return nullptr;
}

void COcrEnginePool::Release(CProOcrBinary* engine) {
  if (engine == nullptr) return;
  for (Entry& e : Entries()) {
    if (e.engine.get() == engine) {
      e.inUse = false;
      return;
    }
  }
}

void COcrEnginePool::Destroy() { Entries().clear(); }

int COcrEnginePool::Size() { return int(Entries().size()); }

int COcrEnginePool::InUseCount() {
  int n = 0;
  for (const Entry& e : Entries()) n += e.inUse ? 1 : 0;
  return n;
}

#include <QSize>

bool GetOcrFontGlyphSizes(const CProOcrBase& engine, QSize& smallest, QSize& largest, QSize& average) {
  const int n = engine.GetFontNumEntries();
  if (n <= 0) return false;
  long long sumW = 0, sumH = 0;
  for (int i = 0; i < n; ++i) {
    const int w = engine.GetFontWidth(i);
    const int h = engine.GetFontHeight(i);
    if (i == 0) {
      smallest = QSize(w, h);
      largest = QSize(w, h);
    } else {
      if (w < smallest.width()) smallest.setWidth(w);
      if (h < smallest.height()) smallest.setHeight(h);
      if (w > largest.width()) largest.setWidth(w);
      if (h > largest.height()) largest.setHeight(h);
    }
    sumW += w;
    sumH += h;
  }
  average = QSize(int(sumW / n), int(sumH / n));
  return true;
}
