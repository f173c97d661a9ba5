#pragma once
// Octree colour quantizer: finds a palette of at most N colours for an image. Every
// colour descends a tree by one bit of red, green and blue per level down to the leaf
// depth; whenever the tree holds more than N leaves, the most recently created node of
// the deepest reducible level absorbs its children. The leaves' mean colours are the
// palette, in the tree's depth-first order.
#include <array>
#include <cstdint>

#include "DibTypes.h"

class CDibData;

class COctreeQuantizer {
 public:
  // maxColors: N; colorBits: the leaf depth, 1 to 8 (clamped).
  COctreeQuantizer(uint32_t maxColors, uint32_t colorBits);
  virtual ~COctreeQuantizer();
  COctreeQuantizer(const COctreeQuantizer&) = delete;
  COctreeQuantizer& operator=(const COctreeQuantizer&) = delete;

  // Adds one colour and reduces the tree back to at most N leaves.
  void AddPixel(uint8_t red, uint8_t green, uint8_t blue);
  uint32_t GetLeafCount() const { return m_leafCount; }
  // Writes one entry per leaf (GetLeafCount entries).
  void GetPaletteColors(ZvRgbQuad* table) const;

 private:
  struct OctreeNode {
    bool leaf = false;
    uint32_t pixelCount = 0;
    uint64_t redSum = 0, greenSum = 0, blueSum = 0;
    std::array<OctreeNode*, 8> children{};
    OctreeNode* next = nullptr;
  };

  void AddColor(OctreeNode*& slot, uint8_t red, uint8_t green, uint8_t blue, uint32_t depth);
  OctreeNode* CreateNode(uint32_t depth);
  bool ReduceTree();
  static void DeleteTree(OctreeNode* node);
  static void WritePalette(const OctreeNode* node, ZvRgbQuad*& out);

  OctreeNode* m_root = nullptr;
  uint32_t m_leafCount = 0;
  std::array<OctreeNode*, 9> m_reducible{};
  uint32_t m_maxColors;
  uint32_t m_colorBits;
};

// Feeds every pixel of a bitmap to the quantizer.
class CDibOctreeQuantizer : public COctreeQuantizer {
 public:
  using COctreeQuantizer::COctreeQuantizer;
  // False (with the thread's last bitmap error set) for a null image or one without a
  // bitmap.
  bool ProcessImage(const CDibData* image);
};
