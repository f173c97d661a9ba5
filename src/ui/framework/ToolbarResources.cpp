#include "ToolbarResources.h"

#include <QApplication>
#include <QHash>
#include <QPainter>
#include <QPalette>
#include <QPainterPath>

#include "ProgramIcons.h"

namespace {

struct Glyph {
  QRgb colour;
  char letter;
};

// The images of the main strip, by image index: New, Open, Save, About, Add Camera, Remove
// Camera, Run (ready), Properties, Run (not ready), the three zoom images, Stop On Error,
// Clear Stop Error and Decode Image.
const ProgramIcon kMainIcons[] = {
    ProgramIcon::New,          ProgramIcon::Open,        ProgramIcon::Save,         ProgramIcon::About,
    ProgramIcon::AddCamera,    ProgramIcon::RemoveCamera, ProgramIcon::Run,         ProgramIcon::CameraProperties,
    ProgramIcon::RunNotReady,  ProgramIcon::ZoomOut,     ProgramIcon::ZoomOriginal, ProgramIcon::ZoomIn,
    ProgramIcon::StopOnError,  ProgramIcon::ClearStopError, ProgramIcon::DecodeImage,
};
// The data-file pane's Lookup Key menu: Lookup Key, Go To Record.
const ProgramIcon kLookupIcons[] = {ProgramIcon::LookupKey, ProgramIcon::GoToRecord};

// A strip of the icons at size x size each, on a transparent ground (the mask colour
// appears nowhere, so masking it changes nothing).
QImage DrawIconStrip(const ProgramIcon* icons, int count, int size, bool disabled) {
  QImage strip(size * count, size, QImage::Format_ARGB32);
  strip.fill(Qt::transparent);
  QPainter p(&strip);
  for (int i = 0; i < count; ++i)
    p.drawPixmap(i * size, 0, GetProgramPixmap(icons[i], size, disabled ? QIcon::Disabled : QIcon::Normal));
  p.end();
  return strip;
}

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
      out = {32, 32, {1357, 32797, 32792, 32794, 32795, 32788, 32798}};
      return true;
    default:
      return false;
  }
}

QImage LoadToolbarBitmap(int id) {
  constexpr int kMain = int(sizeof kMainIcons / sizeof kMainIcons[0]);
  // The icon strips are made once: the icons do not change while the program runs.
  static QHash<int, QImage> made;
  if (const auto found = made.constFind(id); found != made.constEnd()) return *found;
  QImage strip;
  switch (id) {
    case 1033: strip = DrawIconStrip(kMainIcons, kMain, 16, true); break;
    case 1034: strip = DrawIconStrip(kMainIcons, kMain, 16, false); break;
    case 1035: strip = DrawIconStrip(kMainIcons, kMain, 24, false); break;
    case 1036: strip = DrawIconStrip(kMainIcons, kMain, 24, true); break;
    case 214: strip = DrawIconStrip(kLookupIcons, 2, 16, false); break;
    default: break;
  }
  if (!strip.isNull()) {
    made.insert(id, strip);
    return strip;
  }
  switch (id) {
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
