#pragma once
// The program's icons. Each is asked of the desktop's icon theme by its freedesktop.org
// name; when the theme has none, the image bundled with the program is used (the Tango
// set, public domain, at 16, 24 and 32 pixels; src/res/icons). Icons that no theme names,
// such as a camera to add or a run that cannot start, are made from two: a base icon with
// a smaller emblem in its lower right corner.
#include <QIcon>
#include <QPixmap>
#include <QString>

enum class ProgramIcon {
  New,
  Open,
  Save,
  About,
  AddCamera,
  RemoveCamera,
  Run,
  CameraProperties,
  RunNotReady,
  ZoomOut,
  ZoomOriginal,
  ZoomIn,
  StopOnError,
  ClearStopError,
  DecodeImage,
  LookupKey,
  GoToRecord,
  Operator,
  Folder,
  Application,
  // The kinds of tool the camera panel adds, in the order of its Add Tool menu.
  DataMatrixTool,
  LinearTool,
  OcrTool,
  OmrTool,
  BlobTool,
  LogoTool,
  OcrAddressTool,
  // The data pane's buttons: hide or show the camera pictures, the entry mode's list.
  HideThumbnails,
  ShowThumbnails,
  DropDown,
  // The run grid's row pictures: the slot with a camera, a printer or a diverter.
  Camera,
  Printer,
  Diverter,
};

// The theme's icon of the name, else the bundled one; null when neither has it.
QIcon LoadThemedIcon(const QString& name);
// Whether the program carries its own image of the name.
bool HasBundledIcon(const QString& name);

// The program's icon (cached; user-interface thread only).
QIcon GetProgramIcon(ProgramIcon which);
// The icon drawn at size x size pixels in the mode (Normal, Disabled, Active).
QPixmap GetProgramPixmap(ProgramIcon which, int size, QIcon::Mode mode = QIcon::Normal);
