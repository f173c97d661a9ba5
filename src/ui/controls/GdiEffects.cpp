#include "GdiEffects.h"

#include <QPen>
#include <QtMath>
#include <algorithm>
#include <cstdlib>

int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  const long long num = (long long)a * b;
  long long q = num / c;
  const long long r = num % c;
  // Round half away from zero.
  if (2 * std::llabs(r) >= std::llabs((long long)c)) q += ((num < 0) != (c < 0)) ? -1 : 1;
  return int(std::clamp<long long>(q, INT_MIN, INT_MAX));
}

namespace {

// Largest texture, in pixels, generated pixel by pixel; bigger rectangles fill solid.
constexpr qint64 kMaxTexturePixels = 16 * 1024 * 1024;
// Largest image worked on pixel by pixel (shadows, effect copies).
constexpr qint64 kMaxEffectPixels = 16 * 1024 * 1024;

bool SizeWithin(int w, int h, qint64 limit) { return w > 0 && h > 0 && qint64(w) * h <= limit; }

QImage To32(const QImage& image) {
  if (image.format() == QImage::Format_ARGB32) return image;
  return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32)
      .convertToFormat(QImage::Format_ARGB32);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// CPaletteBitmap

bool CPaletteBitmap::Create(int width, int height, int bitCount) {
  Reset();
  if (!SizeWithin(width, height, kMaxTexturePixels)) return false;
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24) return false;
  m_image = QImage(width, height, bitCount == 24 ? QImage::Format_RGB888 : QImage::Format_Indexed8);
  if (m_image.isNull()) return false;
  m_bitCount = bitCount;
  m_stride = ((width * bitCount + 31) / 32) * 4;
  m_paletteSize = bitCount == 1 ? 2 : bitCount == 4 ? 16 : bitCount == 8 ? 256 : 0;
  if (m_paletteSize > 0) {
    m_palette = QVector<QRgb>(256, qRgb(0, 0, 0));
    m_image.setColorTable(m_palette);
  }
  m_image.fill(0);
  return true;
}

void CPaletteBitmap::Reset() {
  m_image = QImage();
  m_palette.clear();
  m_bitCount = m_stride = m_paletteSize = 0;
}

int CPaletteBitmap::GetTotalSize() const {
  if (m_image.isNull()) return 0;
  return 40 + 4 * m_paletteSize + m_stride * m_image.height();
}

void CPaletteBitmap::SetPaletteEntry(int index, int red, int green, int blue) {
  if (index < 0 || index >= m_paletteSize) return;
  m_palette[index] = qRgb(red & 0xFF, green & 0xFF, blue & 0xFF);
  m_image.setColorTable(m_palette);
}

QRgb CPaletteBitmap::PaletteEntry(int index) const {
  return (index >= 0 && index < m_paletteSize) ? m_palette[index] : 0;
}

void CPaletteBitmap::BlendPalette(ColorRef colour, int percent) {
  if (m_paletteSize == 0) return;
  const int p = std::clamp(percent, 0, 100);
  for (int i = 0; i < m_paletteSize; ++i) {
    const QRgb e = m_palette[i];
    m_palette[i] = qRgb((qRed(e) * (100 - p) + ColorRefRed(colour) * p) / 100,
                        (qGreen(e) * (100 - p) + ColorRefGreen(colour) * p) / 100,
                        (qBlue(e) * (100 - p) + ColorRefBlue(colour) * p) / 100);
  }
  m_image.setColorTable(m_palette);
}

void CPaletteBitmap::Fill(uint8_t value) {
  if (m_image.isNull()) return;
  if (m_paletteSize > 0) {
    m_image.fill(uint(value) & uint(m_paletteSize - 1));
  } else {
    for (int y = 0; y < m_image.height(); ++y) memset(m_image.scanLine(y), value, size_t(m_image.width()) * 3);
  }
}

void CPaletteBitmap::SetPixelIndex(int x, int y, uint8_t index) {
  if (m_paletteSize == 0 || x < 0 || y < 0 || x >= m_image.width() || y >= m_image.height()) return;
  m_image.scanLine(y)[x] = uint8_t(index & (m_paletteSize - 1));
}

uint8_t CPaletteBitmap::PixelIndex(int x, int y) const {
  if (m_paletteSize == 0 || x < 0 || y < 0 || x >= m_image.width() || y >= m_image.height()) return 0;
  return m_image.constScanLine(y)[x];
}

QImage CPaletteBitmap::ToImage() const {
  if (m_image.isNull()) return QImage();
  return m_image.convertToFormat(QImage::Format_RGB32);
}

void CPaletteBitmap::Draw(QPainter& painter, int x, int y) const {
  if (m_image.isNull()) return;
  painter.drawImage(QPoint(x, y), ToImage());
}

// ---------------------------------------------------------------------------------------
// Fills

int CGdiEffects::NextRandom() {
  // The classic C runtime generator: 15-bit values of a 32-bit linear congruence.
  m_seed = m_seed * 214013u + 2531011u;
  return int((m_seed >> 16) & 0x7FFF);
}

void CGdiEffects::FillEffect(QPainter& p, int effect, const QRect& rect, ColorRef begin, ColorRef mid, ColorRef end,
                             int granularity, int blendPercent) {
  if (rect.width() <= 0 || rect.height() <= 0) return;
  const int l = rect.left(), t = rect.top(), w = rect.width(), h = rect.height();
  switch (effect) {
    case EFFECT_HGRADIENT:
    case EFFECT_VGRADIENT:
      FillGradient(p, rect, begin, end, effect == EFFECT_HGRADIENT);
      return;
    case EFFECT_HCGRADIENT:
    case EFFECT_3HGRADIENT: {
      const int half = w / 2;
      const ColorRef second = effect == EFFECT_HCGRADIENT ? end : mid;
      FillGradient(p, QRect(l, t, half, h), begin, second, true);
      FillGradient(p, QRect(l + half, t, w - half, h), second, effect == EFFECT_HCGRADIENT ? begin : end, true);
      return;
    }
    case EFFECT_VCGRADIENT:
    case EFFECT_3VGRADIENT: {
      const int half = h / 2;
      const ColorRef second = effect == EFFECT_VCGRADIENT ? end : mid;
      FillGradient(p, QRect(l, t, w, half), begin, second, false);
      FillGradient(p, QRect(l, t + half, w, h - half), second, effect == EFFECT_VCGRADIENT ? begin : end, false);
      return;
    }
    default:
      break;
  }
  if (effect >= EFFECT_NOISE && effect <= EFFECT_METAL && SizeWithin(w, h, kMaxTexturePixels)) {
    FillNoise(rect, effect, granularity, blendPercent, begin, mid, end);
    m_palette.Draw(p, l, t);
    return;
  }
  p.fillRect(rect, ToQColor(begin));
}

void CGdiEffects::FillGradient(QPainter& p, const QRect& rect, ColorRef first, ColorRef second, bool horizontal) {
  const int size = horizontal ? rect.width() : rect.height();
  if (size <= 0 || (horizontal ? rect.height() : rect.width()) <= 0) return;
  for (int i = 0; i < 64; ++i) {
    const int from = int((qint64(i) * size) >> 6);
    const int to = int((qint64(i + 1) * size) >> 6);
    if (to <= from) continue;
    const QColor c((ColorRefRed(first) * (64 - i) + ColorRefRed(second) * i) >> 6,
                   (ColorRefGreen(first) * (64 - i) + ColorRefGreen(second) * i) >> 6,
                   (ColorRefBlue(first) * (64 - i) + ColorRefBlue(second) * i) >> 6);
    if (horizontal)
      p.fillRect(QRect(rect.left() + from, rect.top(), to - from, rect.height()), c);
    else
      p.fillRect(QRect(rect.left(), rect.top() + from, rect.width(), to - from), c);
  }
}

void CGdiEffects::FillNoise(const QRect& rect, int effect, int granularity, int blendPercent, ColorRef begin,
                            ColorRef mid, ColorRef end) {
  const int W = rect.width(), H = rect.height();
  if (!m_palette.Create(W, H, 8)) return;
  for (int i = 0; i <= 128; ++i) {
    m_palette.SetPaletteEntry(i, ((128 - i) * ColorRefRed(end) + i * ColorRefRed(mid)) / 128,
                              ((128 - i) * ColorRefGreen(end) + i * ColorRefGreen(mid)) / 128,
                              ((128 - i) * ColorRefBlue(end) + i * ColorRefBlue(mid)) / 128);
  }
  for (int k = 1; k <= 128; ++k) {
    m_palette.SetPaletteEntry(127 + k, ((128 - k) * ColorRefRed(mid) + k * ColorRefRed(begin)) / 128,
                              ((128 - k) * ColorRefGreen(mid) + k * ColorRefGreen(begin)) / 128,
                              ((128 - k) * ColorRefBlue(mid) + k * ColorRefBlue(begin)) / 128);
  }
  m_palette.BlendPalette(begin, blendPercent);

  const int g = std::clamp(granularity, 0, 255);
  const int s = g == 0 ? 1 : 2 * g;
  auto n = [&]() { return NextRandom() / (32767 / s); };
  const int D = 255 - 2 * g;
  // r counts rows from the bottom of the image, c columns from the left.
  auto put = [&](int c, int r, int value) { m_palette.SetPixelIndex(c, H - 1 - r, uint8_t(value & 0xFF)); };
  auto get = [&](int c, int r) { return int(m_palette.PixelIndex(c, H - 1 - r)); };
  auto withNoise = [&](int value) { return ((value & 0xFF) + n() - g) & 0xFF; };
  auto bump = [](int a, int b, int k) {
    const int d = a * 255 / b - 127;
    return ((d * d * d / 128) / 128) * (128 - k) / 128 + 128;
  };

  for (int r = 0; r < H && effect != EFFECT_METAL && effect != EFFECT_HARDBUMP; ++r) {
    for (int c = 0; c < W; ++c) {
      int v = 0;
      switch (effect) {
        case EFFECT_NOISE: v = (n() + 128 - g) & 0xFF; break;
        case EFFECT_DIAGSHADE: v = withNoise(g + (D / 2) * r / H + (W - c) * (D / 2) / W); break;
        case EFFECT_HSHADE: v = withNoise(D * r / H + g); break;
        case EFFECT_VSHADE: v = withNoise((W - c) * D / W + g); break;
        case EFFECT_HBUMP: v = withNoise(bump(r, H, g)); break;
        case EFFECT_VBUMP: v = withNoise(bump(W - c, W, g)); break;
        case EFFECT_SOFTBUMP: {
          const int u = r * 255 / H - 127, w2 = (W - c) * 255 / W - 127;
          v = ((u * u * u / 128) / 128 + (w2 * w2 * w2 / 128) / 128) * (128 - g) / 128 + 128;
          if (v > 255 - g) v = 255 - g;
          if (v < g) v = g;
          v = withNoise(v);
          break;
        }
        default: break;
      }
      put(c, r, v);
    }
  }
  if (effect == EFFECT_HARDBUMP) {
    for (int r = 0; r < H; ++r)
      for (int c = 0; c < W; ++c) put(c, r, withNoise(bump(r, H, 2 * g)));
    const int t = std::min(W / 6, 16);
    const long long q = (long long)H * H / 4;
    // A rectangle under 6 pixels wide or 2 high has no room for the side ramps.
    if (t > 0 && q > 0) {
      for (int r = 0; r < H; ++r) {
        for (int c = 0; c < W; ++c) {
          const long long dy = r - H / 2, dx = c - W / 2;
          const long long u = (W / 2 - t) + dy * dy * t / q;
          if (dx > u)
            put(c, r, g + (((W - c) * 128 / t) & 0xFF));
          else if (dx + u < 0)
            put(c, r, (255 - g) - ((c * 128 / t) & 0xFF));
        }
      }
    }
    for (int r = 0; r < H; ++r)
      for (int c = 0; c < W; ++c) put(c, r, get(c, r) + n() - g);
  }
  if (effect == EFFECT_METAL) {
    const int divW = std::max(1, 32767 / W), divH = std::max(1, 32767 / H);
    const int divM = std::max(1, 32767 / std::min(W, H));
    for (int i = 0; i < 200; ++i) {
      const int x0 = NextRandom() / divW;
      const int y0 = NextRandom() / divH;
      const int length = (NextRandom() / divM) / 2;
      const int value = NextRandom() / (32767 / 40);
      for (int k = 0; k < length; ++k) {
        if (x0 - k > 0 && y0 + k < H) m_palette.SetPixelIndex(x0 - k, y0 + k, uint8_t(value));
        if (x0 + k < W && y0 - k > 0) m_palette.SetPixelIndex(W - x0 + k, y0 - k, uint8_t(value));
      }
    }
    const int t = (255 - 2 * g - 40) / 2;
    for (int r = 0; r < H; ++r)
      for (int c = 0; c < W; ++c) {
        const int v = (get(c, r) + t * r / H + (W - c) * t / W) & 0xFF;
        put(c, r, v + n());
      }
  }
}

// ---------------------------------------------------------------------------------------
// Copies, blends and shadows

void CGdiEffects::TileBlt(QPainter& p, int x, int y, int width, int height, const QImage& source, int sx, int sy,
                          int tileW, int tileH) {
  if (tileW <= 0 || tileH <= 0 || width <= 0 || height <= 0 || source.isNull()) return;
  const QImage tile = source.copy(sx, sy, tileW, tileH);
  for (int ty = 0; ty < height; ty += tileH) {
    const int h = std::min(tileH, height - ty);
    for (int tx = 0; tx < width; tx += tileW) {
      const int w = std::min(tileW, width - tx);
      p.drawImage(QPoint(x + tx, y + ty), tile, QRect(0, 0, w, h));
    }
  }
}

void CGdiEffects::BlendBitmap(QPainter& p, int x, int y, int width, int height, const QImage& source, int sx, int sy,
                              int opacityPercent) {
  if (width <= 0 || height <= 0 || source.isNull() || opacityPercent <= 0) return;
  const QImage block = source.copy(sx, sy, width, height).convertToFormat(QImage::Format_RGB32);
  p.save();
  if (opacityPercent >= 100) {
    p.setCompositionMode(QPainter::CompositionMode_Source);
  } else {
    p.setOpacity(opacityPercent / 100.0);
  }
  p.drawImage(QPoint(x, y), block);
  p.restore();
}

void CGdiEffects::AlphaBlendBitmap(QPainter& p, int x, int y, int width, int height, const QImage& source, int sx,
                                   int sy) {
  if (width <= 0 || height <= 0 || source.isNull()) return;
  p.drawImage(QPoint(x, y), source.copy(sx, sy, width, height).convertToFormat(QImage::Format_ARGB32));
}

QVector<uint8_t> CGdiEffects::ShadowFactors(const QImage& mask, int w, int h, bool soft, int bx, int by) {
  QVector<uint8_t> out;
  if (!SizeWithin(w, h, kMaxEffectPixels) || mask.isNull()) return out;
  QImage a(w, h, QImage::Format_RGB32);
  a.fill(Qt::white);
  if (soft) {
    bx = std::max(bx, 1) | 1;
    by = std::max(by, 1) | 1;
    bx = std::min(bx, 255);
    by = std::min(by, 255);
    if (w - bx > 0 && h - by > 0) {
      QPainter mp(&a);
      mp.drawImage(QRect(bx / 2, by / 2, w - bx, h - by), mask);
    }
  } else {
    QPainter mp(&a);
    mp.drawImage(QPoint(0, 0), mask);
  }
  out.resize(qsizetype(w) * h);
  for (int y = 0; y < h; ++y) {
    const QRgb* line = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    for (int x = 0; x < w; ++x) out[qsizetype(y) * w + x] = uint8_t(qBlue(line[x]));
  }
  if (!soft) return out;
  // Separable running-sum box filter; pixels outside the mask count as white.
  QVector<int> rows(qsizetype(w) * h);
  const int rx = bx / 2, ry = by / 2;
  for (int y = 0; y < h; ++y) {
    int sum = 0;
    for (int k = -rx; k <= rx; ++k) sum += (k < 0 || k >= w) ? 255 : out[qsizetype(y) * w + k];
    for (int x = 0; x < w; ++x) {
      rows[qsizetype(y) * w + x] = sum;
      const int outX = x - rx, inX = x + rx + 1;
      sum -= (outX < 0 || outX >= w) ? 255 : out[qsizetype(y) * w + outX];
      sum += (inX < 0 || inX >= w) ? 255 : out[qsizetype(y) * w + inX];
    }
  }
  const int area = bx * by;
  for (int x = 0; x < w; ++x) {
    long long sum = 0;
    for (int k = -ry; k <= ry; ++k) sum += (k < 0 || k >= h) ? 255LL * bx : rows[qsizetype(k) * w + x];
    for (int y = 0; y < h; ++y) {
      out[qsizetype(y) * w + x] = uint8_t(sum / area);
      const int outY = y - ry, inY = y + ry + 1;
      sum -= (outY < 0 || outY >= h) ? 255LL * bx : rows[qsizetype(outY) * w + x];
      sum += (inY < 0 || inY >= h) ? 255LL * bx : rows[qsizetype(inY) * w + x];
    }
  }
  return out;
}

void CGdiEffects::DrawShadow(QPainter& p, int x, int y, int w, int h, const QImage& mask, bool soft, int bx,
                             int by) {
  const QVector<uint8_t> f = ShadowFactors(mask, w, h, soft, bx, by);
  if (f.isEmpty()) return;
  // Black with alpha (255 - factor) over the destination multiplies it by the factor.
  QImage layer(w, h, QImage::Format_ARGB32);
  for (int row = 0; row < h; ++row) {
    QRgb* line = reinterpret_cast<QRgb*>(layer.scanLine(row));
    for (int col = 0; col < w; ++col) line[col] = qRgba(0, 0, 0, 255 - f[qsizetype(row) * w + col]);
  }
  p.drawImage(QPoint(x, y), layer);
}

// ---------------------------------------------------------------------------------------
// Images

QImage CGdiEffects::CreateEffectBitmap(const QImage& image, int width, int height, int style, bool useTransparent,
                                       ColorRef transparent, ColorRef colour) {
  if (image.isNull() || !SizeWithin(width, height, kMaxEffectPixels)) return QImage();
  QImage src = image.size() == QSize(width, height) ? image : image.scaled(width, height);
  const bool sourceAlpha = src.hasAlphaChannel();
  QImage out = To32(src);
  const QRgb key = qRgb(ColorRefRed(transparent), ColorRefGreen(transparent), ColorRefBlue(transparent));
  for (int y = 0; y < height; ++y) {
    QRgb* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < width; ++x) {
      QRgb px = line[x];
      int a = sourceAlpha ? qAlpha(px) : 255;
      if (sourceAlpha && a != 255) m_hasAlpha = true;
      int r = qRed(px), g = qGreen(px), b = qBlue(px);
      if ((useTransparent && (px & 0xFFFFFF) == (key & 0xFFFFFF)) || a == 0) {
        r = g = b = 0;
        a = 0;
      } else {
        if (style & IMGS_GRAY) r = g = b = int(0.299 * r + 0.587 * g + 0.114 * b);
        if (style & IMGS_DARKEN) {
          r = int(r * 0.75);
          g = int(g * 0.75);
          b = int(b * 0.75);
        }
        if (style & IMGS_LIGHTEN) {
          r = std::min(255, int(r * 1.25));
          g = std::min(255, int(g * 1.25));
          b = std::min(255, int(b * 1.25));
        }
        if (style & IMGS_MONO) {
          r = ColorRefRed(colour);
          g = ColorRefGreen(colour);
          b = ColorRefBlue(colour);
        }
      }
      if (style & IMGS_INVERT) {
        r = 255 - r;
        g = 255 - g;
        b = 255 - b;
      }
      line[x] = qRgba(r, g, b, a);
    }
  }
  return out;
}

void CGdiEffects::DrawEffectImage(QPainter& p, int x, int y, int w, int h, const QImage& image, bool useTransparent,
                                  ColorRef transparent, int style, bool shadowOrOffset, int ox, int oy, int bx,
                                  int by, ColorRef colour, bool isIcon) {
  m_hasAlpha = false;
  if (image.isNull() || w <= 0 || h <= 0) return;
  QImage drawn = CreateEffectBitmap(image, w, h, style & ~IMGS_INVERT, useTransparent, transparent, colour);
  if (drawn.isNull()) return;
  if (isIcon && (style & IMGS_MONO)) {
    // The shape of the icon in the colour.
    drawn = CreateEffectBitmap(image, w, h, IMGS_MONO, false, 0, colour);
  }
  int ix = x, iy = y;
  if (shadowOrOffset) {
    if (style & (IMGS_SHADOW | IMGS_SOFT_SHADOW)) {
      // Silhouette in the colour on white: visible pixels take the shadow colour.
      QImage mask(w, h, QImage::Format_RGB32);
      mask.fill(Qt::white);
      for (int row = 0; row < h; ++row) {
        const QRgb* in = reinterpret_cast<const QRgb*>(drawn.constScanLine(row));
        QRgb* m = reinterpret_cast<QRgb*>(mask.scanLine(row));
        for (int col = 0; col < w; ++col)
          if (qAlpha(in[col]) != 0) m[col] = qRgb(ColorRefRed(colour), ColorRefGreen(colour), ColorRefBlue(colour));
      }
      DrawShadow(p, x + ox, y + oy, w, h, mask, (style & IMGS_SOFT_SHADOW) != 0, bx, by);
    } else {
      ix += ox;
      iy += oy;
    }
  }
  p.drawImage(QPoint(ix, iy), drawn);
}

void CGdiEffects::DrawBitmap(QPainter& p, int x, int y, int width, int height, const QImage& bitmap,
                             bool useTransparent, ColorRef transparent, int style, bool shadowOrOffset, int offsetX,
                             int offsetY, int depthX, int depthY, ColorRef colour) {
  DrawEffectImage(p, x, y, width, height, bitmap, useTransparent, transparent, style, shadowOrOffset, offsetX, offsetY,
                  depthX, depthY, colour, false);
}

void CGdiEffects::DrawIcon(QPainter& p, int x, int y, int width, int height, const QImage& icon, int style,
                           bool shadowOrOffset, int offsetX, int offsetY, int depthX, int depthY, ColorRef colour) {
  DrawEffectImage(p, x, y, width, height, icon, false, 0, style, shadowOrOffset, offsetX, offsetY, depthX, depthY,
                  colour, true);
}

void CGdiEffects::DrawImageStripCell(QPainter& p, int x, int y, int width, int height, const QImage& strip,
                                     int index, int cellWidth, int cellHeight, bool useTransparent,
                                     ColorRef transparent, int style, bool shadowOrOffset, int offsetX, int offsetY,
                                     int depthX, int depthY, ColorRef colour) {
  if (strip.isNull() || cellWidth <= 0 || cellHeight <= 0 || index < 0) return;
  const int across = strip.width() / cellWidth, down = strip.height() / cellHeight;
  if (across == 0 || down == 0 || qint64(index) >= qint64(across) * down) return;
  const QImage cell = strip.copy((index % across) * cellWidth, (index / across) * cellHeight, cellWidth, cellHeight);
  DrawBitmap(p, x, y, width, height, cell, useTransparent, transparent, style, shadowOrOffset, offsetX, offsetY, depthX,
             depthY, colour);
}

// ---------------------------------------------------------------------------------------
// Lines

namespace {

QPen MakePen(ColorRef colour, int penType, int width) {
  Qt::PenStyle style = Qt::SolidLine;
  switch (penType) {
    case PEN_DASH: style = Qt::DashLine; break;
    case PEN_DOT: style = Qt::DotLine; break;
    case PEN_DASHDOT: style = Qt::DashDotLine; break;
    case PEN_DASHDOTDOT: style = Qt::DashDotDotLine; break;
    default: break;
  }
  QPen pen(ToQColor(colour), width, style, Qt::SquareCap, Qt::MiterJoin);
  return pen;
}

void DrawFrame(QPainter& p, double l, double t, double r, double b, ColorRef tl, ColorRef br, int penType,
               int width) {
  const double h = width / 2.0;
  const QPointF bl(l + h, b - h), tlp(l + h, t + h), tr(r - h, t + h), brp(r - h, b - h);
  if (brp.x() < tlp.x() || brp.y() < tlp.y()) return;
  p.setPen(MakePen(tl, penType, width));
  const QPointF first[] = {bl, tlp, tr};
  p.drawPolyline(first, 3);
  if (br != tl) p.setPen(MakePen(br, penType, width));
  const QPointF second[] = {tr, brp, bl};
  p.drawPolyline(second, 3);
}

}  // namespace

void CGdiEffects::DrawRectangle(QPainter& p, const QRect& rect, ColorRef topLeft, ColorRef bottomRight, int penType,
                                int width) {
  DrawRectangle(p, rect.left(), rect.top(), rect.left() + rect.width(), rect.top() + rect.height(), topLeft,
                bottomRight, penType, width);
}

void CGdiEffects::DrawRectangle(QPainter& p, int left, int top, int right, int bottom, ColorRef topLeft,
                                ColorRef bottomRight, int penType, int width) {
  if (penType == PEN_NONE || width <= 0 || right <= left || bottom <= top) return;
  p.save();
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setBrush(Qt::NoBrush);
  DrawFrame(p, left, top, right, bottom, topLeft, bottomRight, penType, width);
  if (penType == PEN_DOUBLE) {
    const int in = 2 * width;
    DrawFrame(p, left + in, top + in, right - in, bottom - in, topLeft, bottomRight, penType, width);
  }
  p.restore();
}

void CGdiEffects::DrawLine(QPainter& p, int x1, int y1, int x2, int y2, ColorRef colour, int penType, int width) {
  if (penType == PEN_NONE || width <= 0) return;
  p.save();
  p.setRenderHint(QPainter::Antialiasing, false);
  QPen pen = MakePen(colour, penType, width);
  pen.setCapStyle(Qt::FlatCap);
  p.setPen(pen);
  // Pixel centres: a line of odd width covers the pixels from its first point on.
  const double off = (width % 2) ? 0.5 : 0.0;
  auto line = [&](double ax, double ay, double bx, double by) {
    p.drawLine(QLineF(ax + (ax == bx ? off : 0), ay + (ay == by ? off : 0), bx + (ax == bx ? off : 0),
                      by + (ay == by ? off : 0)));
  };
  line(x1, y1, x2, y2);
  if (penType == PEN_DOUBLE) {
    const int d = 2 * width;
    if (y1 == y2)
      line(x1, y1 + d, x2, y2 + d);
    else if (x1 == x2)
      line(x1 + d, y1, x2 + d, y2);
    else
      line(x1 + d, y1 + d, x2 + d, y2 + d);
  }
  p.restore();
}
