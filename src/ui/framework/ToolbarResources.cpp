#include "ToolbarResources.h"

#include <QHash>
#include <QPainter>

#include "ProgramIcons.h"

namespace {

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

// The camera panel's Add Tool menu: Data Matrix, Linear, OCR, OMR, Blob, Logo, OCR Address.
const ProgramIcon kAddToolIcons[] = {ProgramIcon::DataMatrixTool, ProgramIcon::LinearTool, ProgramIcon::OcrTool,
                                     ProgramIcon::OmrTool,        ProgramIcon::BlobTool,   ProgramIcon::LogoTool,
                                     ProgramIcon::OcrAddressTool};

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
    case 268: strip = DrawIconStrip(kAddToolIcons, 7, 32, false); break;
    default: break;
  }
  if (!strip.isNull()) made.insert(id, strip);
  return strip;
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
