#pragma once
// Drawing toolkit of the markup drawer and the balloon tooltip: background fills (solid,
// 64-band gradients, generated textures), bitmaps and icons with image styles and drop
// shadows, shadows under any shape, constant and per-pixel alpha blending, tiling and
// patterned lines. Everything draws through a QPainter; the pixel rules that Qt has no
// call for (texture generation, image styles, the box-blurred shadow mask) are done here
// on 32-bit QImages.
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QVector>
#include <cstdint>

// Colour value with red in the low byte (0x00BBGGRR), as stored in markup and settings.
using ColorRef = uint32_t;
constexpr ColorRef MakeColorRef(int r, int g, int b) {
  return ColorRef(r & 0xFF) | (ColorRef(g & 0xFF) << 8) | (ColorRef(b & 0xFF) << 16);
}
constexpr int ColorRefRed(ColorRef c) { return int(c & 0xFF); }
constexpr int ColorRefGreen(ColorRef c) { return int((c >> 8) & 0xFF); }
constexpr int ColorRefBlue(ColorRef c) { return int((c >> 16) & 0xFF); }
inline QColor ToQColor(ColorRef c) { return QColor(ColorRefRed(c), ColorRefGreen(c), ColorRefBlue(c)); }
inline ColorRef FromQColor(const QColor& c) { return MakeColorRef(c.red(), c.green(), c.blue()); }

// a * b / c rounded to the nearest integer (halves away from zero); -1 when c is 0.
int MulDiv(int a, int b, int c);

// Image style bits.
enum ImageStyle : int {
  IMGS_GRAY = 0x01,
  IMGS_DARKEN = 0x02,
  IMGS_LIGHTEN = 0x04,
  IMGS_MONO = 0x08,
  IMGS_SHADOW = 0x100,
  IMGS_SOFT_SHADOW = 0x200,
  IMGS_INVERT = 0x8000,
};

// Background effects of FillEffect; any other number fills solid.
enum FillEffectKind : int {
  EFFECT_SOLID = 0,
  EFFECT_HGRADIENT = 1,
  EFFECT_VGRADIENT = 2,
  EFFECT_HCGRADIENT = 3,
  EFFECT_VCGRADIENT = 4,
  EFFECT_3HGRADIENT = 5,
  EFFECT_3VGRADIENT = 6,
  EFFECT_NOISE = 7,
  EFFECT_DIAGSHADE = 8,
  EFFECT_HSHADE = 9,
  EFFECT_VSHADE = 10,
  EFFECT_HBUMP = 11,
  EFFECT_VBUMP = 12,
  EFFECT_SOFTBUMP = 13,
  EFFECT_HARDBUMP = 14,
  EFFECT_METAL = 15,
};

// Pen types of DrawRectangle and DrawLine: 0 none, 1 solid, 2 dash, 3 dot, 4 dash-dot,
// 5 dash-dot-dot, 6 double (solid with a second line twice the width inside).
enum PenType : int { PEN_NONE = 0, PEN_SOLID = 1, PEN_DASH = 2, PEN_DOT = 3, PEN_DASHDOT = 4, PEN_DASHDOTDOT = 5, PEN_DOUBLE = 6 };

// A small palette image: 1, 4 or 8 bits per pixel with a palette, or 24 bits without.
// Rows are addressed from the top.
class CPaletteBitmap {
 public:
  virtual ~CPaletteBitmap() = default;

  // Makes a zero-filled image; false (and no image) for a size or depth it cannot hold.
  bool Create(int width, int height, int bitCount);
  void Reset();
  bool IsNull() const { return m_image.isNull(); }
  int Width() const { return m_image.width(); }
  int Height() const { return m_image.height(); }
  int BitCount() const { return m_bitCount; }
  int Stride() const { return m_stride; }
  // Entries of the palette: 2, 16, 256, or 0 for 24 bits.
  int GetPaletteSize() const { return m_paletteSize; }
  // Header, palette and rows of the packed image.
  int GetTotalSize() const;
  void SetPaletteEntry(int index, int red, int green, int blue);
  QRgb PaletteEntry(int index) const;
  // Every entry := (entry x (100 - percent) + colour x percent) / 100, percent at most 100.
  void BlendPalette(ColorRef colour, int percent);
  void Fill(uint8_t value);
  void SetPixelIndex(int x, int y, uint8_t index);
  uint8_t PixelIndex(int x, int y) const;
  // The image in 32 bits with the palette applied.
  QImage ToImage() const;
  void Draw(QPainter& painter, int x, int y) const;

 private:
  QImage m_image;  // Indexed8 for 1, 4 and 8 bits (index values stay inside the palette), RGB888 for 24
  QVector<QRgb> m_palette;
  int m_bitCount = 0;
  int m_stride = 0;
  int m_paletteSize = 0;
};

class CGdiEffects {
 public:
  CGdiEffects() = default;
  virtual ~CGdiEffects() = default;

  // Noise of the textures comes from a repeatable generator: the same seed draws the
  // same texture. The seed is 1 at construction.
  void SetNoiseSeed(uint32_t seed) { m_seed = seed; }
  int NextRandom();  // 0..32767

  void FillEffect(QPainter& p, int effect, const QRect& rect, ColorRef begin, ColorRef mid, ColorRef end,
                  int granularity = 0, int blendPercent = 0);
  void FillGradient(QPainter& p, const QRect& rect, ColorRef first, ColorRef second, bool horizontal);
  // Renders a texture effect (7 to 15) into the palette image of the rectangle's size.
  void FillNoise(const QRect& rect, int effect, int granularity, int blendPercent, ColorRef begin, ColorRef mid,
                 ColorRef end);
  const CPaletteBitmap& PaletteBitmap() const { return m_palette; }

  // Repeats the block (sx, sy, tileW, tileH) of the source over the rectangle, clipping
  // the last tiles. A zero tile size draws nothing.
  void TileBlt(QPainter& p, int x, int y, int width, int height, const QImage& source, int sx, int sy, int tileW,
               int tileH);
  // Copies at 100 % or more; otherwise mixes source and destination by the percentage.
  void BlendBitmap(QPainter& p, int x, int y, int width, int height, const QImage& source, int sx, int sy,
                   int opacityPercent);
  // Mixes by each source pixel's own (straight) alpha.
  void AlphaBlendBitmap(QPainter& p, int x, int y, int width, int height, const QImage& source, int sx, int sy);
  // Darkens the rectangle by the mask: white leaves a pixel, black makes it black, grey
  // scales it. A soft shadow blurs the mask with a box of the (odd) depths.
  void DrawShadow(QPainter& p, int x, int y, int width, int height, const QImage& mask, bool soft, int depthX,
                  int depthY);
  // The factor mask of DrawShadow (0..255 per pixel, 255 = unchanged), exposed for checks.
  static QVector<uint8_t> ShadowFactors(const QImage& mask, int width, int height, bool soft, int depthX,
                                        int depthY);

  // A 32-bit copy of the image at the size with the style applied; transparent pixels
  // (equal to the transparent colour) become 0. Sets HasAlpha() when a source pixel
  // carries a nonzero alpha.
  QImage CreateEffectBitmap(const QImage& image, int width, int height, int style, bool useTransparent,
                            ColorRef transparent, ColorRef colour);
  bool HasAlpha() const { return m_hasAlpha; }

  void DrawBitmap(QPainter& p, int x, int y, int width, int height, const QImage& bitmap, bool useTransparent,
                  ColorRef transparent, int style, bool shadowOrOffset, int offsetX, int offsetY, int depthX,
                  int depthY, ColorRef colour);
  // An icon is an image with its own alpha; the mono style turns its shape into the colour.
  void DrawIcon(QPainter& p, int x, int y, int width, int height, const QImage& icon, int style,
                bool shadowOrOffset, int offsetX, int offsetY, int depthX, int depthY, ColorRef colour);
  void DrawImageStripCell(QPainter& p, int x, int y, int width, int height, const QImage& strip, int index,
                          int cellWidth, int cellHeight, bool useTransparent, ColorRef transparent, int style,
                          bool shadowOrOffset, int offsetX, int offsetY, int depthX, int depthY, ColorRef colour);
  static QSize GetBitmapSize(const QImage& bitmap) { return bitmap.isNull() ? QSize(0, 0) : bitmap.size(); }

  void DrawRectangle(QPainter& p, const QRect& rect, ColorRef topLeft, ColorRef bottomRight, int penType,
                     int width);
  void DrawRectangle(QPainter& p, int left, int top, int right, int bottom, ColorRef topLeft, ColorRef bottomRight,
                     int penType, int width);
  void DrawLine(QPainter& p, int x1, int y1, int x2, int y2, ColorRef colour, int penType, int width);

 private:
  void DrawEffectImage(QPainter& p, int x, int y, int width, int height, const QImage& image, bool useTransparent,
                       ColorRef transparent, int style, bool shadowOrOffset, int offsetX, int offsetY, int depthX,
                       int depthY, ColorRef colour, bool isIcon);

  CPaletteBitmap m_palette;
  bool m_hasAlpha = false;
  uint32_t m_seed = 1;
};
