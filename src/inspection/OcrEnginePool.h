#pragma once
// The process's shared OCR engines: 20 binary OCR engines handed out to the OCR readers
// and the OCR dialogs. Acquire and Release do not lock; every user holds the pool's
// mutex while it configures its engine, reads with it and gives it back, so all OCR work
// of the process runs one read at a time.
#include <memory>
#include <mutex>
#include <vector>

class CProOcrBinary;

class COcrEnginePool {
 public:
  static constexpr int kEngineCount = 20;

  // Fills the pool with 20 free engines (start-up). A second call does nothing.
  static void Create();
  // The first free engine, marked in use, with its parameters back at their defaults;
  // null when all are in use (or the pool was not created).
  static CProOcrBinary* Acquire();
  // Marks the engine free; null is ignored.
  static void Release(CProOcrBinary* engine);
  // Deletes every engine (exit).
  static void Destroy();
  // Engines in the pool and how many are in use.
  static int Size();
  static int InUseCount();
  // The pool's mutex, held by every user of an OCR engine.
  static std::mutex& Mutex();

 private:
  struct Entry {
    bool inUse = false;
    std::unique_ptr<CProOcrBinary> engine;
  };
  static std::vector<Entry>& Entries();
};

class CProOcrBase;
class QSize;
// Smallest, largest and average glyph size of the engine's font (widths and heights per
// coordinate; the average by integer division). False when the font has no entries.
bool GetOcrFontGlyphSizes(const CProOcrBase& engine, QSize& smallest, QSize& largest, QSize& average);
