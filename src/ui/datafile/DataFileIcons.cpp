#include "DataFileIcons.h"

#include "ui/framework/ProgramIcons.h"
#include "ui/framework/ToolbarResources.h"

namespace {
QPixmap StripIcon(int index, int size) {
  const QImage strip = ApplyMaskColour(LoadToolbarBitmap(214), kToolbarMaskColour);
  const QImage cell = StripCell(strip, strip.height(), index);
  if (cell.isNull()) return {};
  return QPixmap::fromImage(cell.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}
}  // namespace

QPixmap DataPanePixmap(DataPaneIcon icon, int size) {
  switch (icon) {
    case DataPaneIcon::HideThumbnails: return GetProgramPixmap(ProgramIcon::HideThumbnails, size);
    case DataPaneIcon::ShowThumbnails: return GetProgramPixmap(ProgramIcon::ShowThumbnails, size);
    case DataPaneIcon::EntryMode: return GetProgramPixmap(ProgramIcon::DropDown, size);
    case DataPaneIcon::LookupKey: return StripIcon(0, size);
    case DataPaneIcon::GoToRecord: return StripIcon(1, size);
  }
  return {};
}
