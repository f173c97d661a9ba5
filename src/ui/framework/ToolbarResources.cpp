#include "ToolbarResources.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>
#include <QPainterPath>

namespace {

struct Glyph {
  QRgb colour;
  char letter;
};

// One glyph per image index of the main strip: New, Open, Save, About, Add Camera, Remove
// Camera, Run (ready), Properties, Run (not ready), and the tool and error images.
const Glyph kMainGlyphs[] = {
    {0xFF3070C0, 'N'}, {0xFFD0A020, 'O'}, {0xFF2060A0, 'S'}, {0xFF6060C0, '?'}, {0xFF209040, '+'},
    {0xFFC03030, '-'}, {0xFF20A020, 'R'}, {0xFF806040, 'P'}, {0xFFA0A0A0, 'R'}, {0xFF4080C0, 'T'},
    {0xFF8040A0, 'O'}, {0xFF40A0A0, 'B'}, {0xFFD04020, '!'}, {0xFF20A0D0, 'C'}, {0xFF404040, 'D'},
};
const Glyph kLookupGlyphs[] = {{0xFF2070D0, 'K'}, {0xFF20A050, '#'}};
const Glyph kAddToolGlyphs[] = {{0xFF303030, 'M'}, {0xFF1050A0, 'L'}, {0xFF207020, 'A'}, {0xFF905010, 'O'},
                                {0xFF7030A0, 'B'}, {0xFFA02040, 'G'}, {0xFF107070, 'R'}};

QImage DrawStrip(const Glyph* glyphs, int count, int size, bool disabled, QRgb background = kToolbarMaskColour) {
  QImage strip(size * count, size, QImage::Format_ARGB32);
  strip.fill(background);
  QPainter p(&strip);
  p.setRenderHint(QPainter::Antialiasing, false);
  QFont font;
  font.setPixelSize(size * 2 / 3);
  font.setBold(true);
  p.setFont(font);
  for (int i = 0; i < count; ++i) {
    QColor c = QColor::fromRgb(glyphs[i].colour);
    if (disabled) {
      const int grey = qGray(glyphs[i].colour);
      c = QColor(128 + grey / 4, 128 + grey / 4, 128 + grey / 4);
    }
    const QRect cell(i * size + 1, 1, size - 3, size - 3);
    p.setPen(disabled ? QColor(128, 128, 128) : c.darker(160));
    p.setBrush(c);
    p.drawRoundedRect(cell, size / 6, size / 6);
    p.setPen(disabled ? QColor(224, 224, 224) : QColor(Qt::white));
    p.drawText(cell, Qt::AlignCenter, QString(QChar::fromLatin1(glyphs[i].letter)));
  }
  p.end();
  return strip;
}

}  // namespace

bool LoadToolbarResource(int id, ToolbarResource& out) {
  switch (id) {
    case 214:  // the data-file pane's Lookup Key menu
      out = {16, 16, {219, 218}};
      return true;
    case 268:  // the camera panel's add-tool menu
      out = {32, 32, {32794, 32795, 32796, 32797, 32798, 32799, 32800}};
      return true;
    default:
      return false;
  }
}

QImage LoadToolbarBitmap(int id) {
  constexpr int kMain = int(sizeof kMainGlyphs / sizeof kMainGlyphs[0]);
  switch (id) {
    case 1033: return DrawStrip(kMainGlyphs, kMain, 16, true);
    case 1034: return DrawStrip(kMainGlyphs, kMain, 16, false);
    case 1035: return DrawStrip(kMainGlyphs, kMain, 24, false);
    case 1036: return DrawStrip(kMainGlyphs, kMain, 24, true);
    case 214: return DrawStrip(kLookupGlyphs, 2, 16, false);
    // A sixteen-colour strip on the button face: its background follows the face colour.
    case 268: return DrawStrip(kAddToolGlyphs, 7, 32, false, QApplication::palette().color(QPalette::Button).rgb());
    default: return {};
  }
}

QImage StripCell(const QImage& strip, int cellWidth, int index) {
  if (cellWidth <= 0 || index < 0 || (index + 1) * cellWidth > strip.width()) return {};
  return strip.copy(index * cellWidth, 0, cellWidth, strip.height());
}

QImage ApplyMaskColour(const QImage& image, QRgb maskColour) {
  QImage out = image.convertToFormat(QImage::Format_ARGB32);
  const QRgb key = maskColour | 0xFF000000u;
  for (int y = 0; y < out.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x)
      if ((line[x] | 0xFF000000u) == key) line[x] = 0;
  }
  return out;
}
