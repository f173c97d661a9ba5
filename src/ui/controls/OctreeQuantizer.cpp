#include "OctreeQuantizer.h"

#include <algorithm>

#include "DibData.h"

COctreeQuantizer::COctreeQuantizer(uint32_t maxColors, uint32_t colorBits)
    : m_maxColors(std::max<uint32_t>(1, maxColors)), m_colorBits(std::clamp<uint32_t>(colorBits, 1, 8)) {}

COctreeQuantizer::~COctreeQuantizer() { DeleteTree(m_root); }

void COctreeQuantizer::DeleteTree(OctreeNode* node) {
  if (!node) return;
  for (OctreeNode* child : node->children) DeleteTree(child);
  delete node;
}

COctreeQuantizer::OctreeNode* COctreeQuantizer::CreateNode(uint32_t depth) {
  auto* node = new OctreeNode;
  if (depth == m_colorBits) {
    node->leaf = true;
    ++m_leafCount;
  } else {
    node->next = m_reducible[depth];
    m_reducible[depth] = node;
  }
  return node;
}

void COctreeQuantizer::AddColor(OctreeNode*& slot, uint8_t red, uint8_t green, uint8_t blue, uint32_t depth) {
  OctreeNode** current = &slot;
  for (;;) {
    if (!*current) *current = CreateNode(depth);
    OctreeNode* node = *current;
    if (node->leaf) {
      ++node->pixelCount;
      node->redSum += red;
      node->greenSum += green;
      node->blueSum += blue;
      return;
    }
    const unsigned mask = 0x80u >> depth;
    const unsigned shift = 7 - depth;
    const unsigned index = (((red & mask) >> shift) << 2) | (((green & mask) >> shift) << 1) | ((blue & mask) >> shift);
    current = &node->children[index];
    ++depth;
  }
}

bool COctreeQuantizer::ReduceTree() {
  int level = int(m_colorBits) - 1;
  while (level > 0 && !m_reducible[size_t(level)]) --level;
  OctreeNode* node = m_reducible[size_t(level)];
  if (!node) return false;
  m_reducible[size_t(level)] = node->next;
  uint32_t children = 0;
  for (OctreeNode*& child : node->children) {
    if (!child) continue;
    // A reduced node's children are leaves: the deepest reducible level is reduced first.
    node->pixelCount += child->pixelCount;
    node->redSum += child->redSum;
    node->greenSum += child->greenSum;
    node->blueSum += child->blueSum;
    DeleteTree(child);
    child = nullptr;
    ++children;
  }
  node->leaf = true;
  m_leafCount = m_leafCount - children + 1;
  return true;
}

void COctreeQuantizer::AddPixel(uint8_t red, uint8_t green, uint8_t blue) {
  AddColor(m_root, red, green, blue, 0);
  // A node with one child reduces to a leaf without lowering the count; the loop goes
  // on until the count is back at N or nothing is left to reduce.
  while (m_leafCount > m_maxColors && ReduceTree()) {
  }
}

void COctreeQuantizer::WritePalette(const OctreeNode* node, ZvRgbQuad*& out) {
  if (!node) return;
  if (node->leaf) {
    const uint64_t n = std::max<uint32_t>(1, node->pixelCount);
    out->rgbBlue = uint8_t(node->blueSum / n);
    out->rgbGreen = uint8_t(node->greenSum / n);
    out->rgbRed = uint8_t(node->redSum / n);
    out->rgbReserved = 0;
    ++out;
    return;
  }
  for (const OctreeNode* child : node->children) WritePalette(child, out);
}

void COctreeQuantizer::GetPaletteColors(ZvRgbQuad* table) const {
  if (!table) return;
  WritePalette(m_root, table);
}

bool CDibOctreeQuantizer::ProcessImage(const CDibData* image) {
  if (!image) {
    ZvDibSetLastError(ZV_ERROR_INVALID_PARAMETER);
    return false;
  }
  if (image->IsEmpty()) {
    ZvDibSetLastError(ZV_ERROR_INVALID_HANDLE);
    return false;
  }
  const int width = image->GetWidth();
  const int height = image->GetHeight();
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int64_t c = image->GetPixelRGB(x, y);
      if (c < 0) {
        AddPixel(255, 255, 255);
      } else {
        const auto ref = ZvColorRef(c);
        AddPixel(uint8_t(ZvRValue(ref)), uint8_t(ZvGValue(ref)), uint8_t(ZvBValue(ref)));
      }
    }
  }
  return true;
}
