#pragma once
// The program's toolbar resources: for each toolbar id the image size and the command of
// every button position (0 = separator), and the image strip with one cell per non-separator
// button. Every strip is made from the program's icons (ProgramIcons.h) on a transparent
// ground. Strips are made here rather than stored so that the small, large and
// disabled sets always match.
#include <QImage>
#include <QList>
#include <QRgb>

struct ToolbarResource {
  int width = 0;
  int height = 0;
  QList<quint32> commands;  // in button order; 0 is a separator
};

// The mask colour of every strip below (red 255, green 0, blue 255).
constexpr QRgb kToolbarMaskColour = 0xFFFF00FF;

// Fills out with the toolbar resource of the id; false when the program has none.
bool LoadToolbarResource(int id, ToolbarResource& out);

// The bitmap resource of the id: the main toolbar's strips (1033 small disabled, 1034 small,
// 1035 large, 1036 large disabled) and the strips of the toolbar resources. Null when unknown.
QImage LoadToolbarBitmap(int id);

// Cell index of a strip image (cells of width w side by side). Null for an index outside.
QImage StripCell(const QImage& strip, int cellWidth, int index);

// Pixels of the colour become transparent (the strip's mask).
QImage ApplyMaskColour(const QImage& image, QRgb maskColour);
