#pragma once
// Dialog units: sizes of dialog layouts given in units of the dialog's font, turned into
// pixels. A horizontal unit is a quarter of the font's average character width (measured
// over the letters A-Z and a-z), a vertical unit an eighth of its character height, so a
// layout keeps its proportions to the text whatever the font and the screen.
#include <QSize>

class QFont;

QSize DialogUnitsToPixels(const QFont& font, const QSize& units);
