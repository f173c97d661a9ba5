#pragma once
// The train texts of the two OCR training dialogs. Each character of a train text labels
// one glyph read ("é" and "Ж" are one character each); "?", "*" and blanks leave a glyph
// out. A character no glyph can be labelled with (CProOcrFont::CanHoldLabelChar: a
// control, a blank other than the space, a mark on its own, a character beyond the Basic
// Multilingual Plane) is refused before anything is trained, by a message that names it.
#include <QString>

// The train text as the characters it shows: an accent typed after its letter ("e" and
// U+0301, as some input methods send it) is composed with it ("é", Unicode's form C), so
// that one letter labels one glyph.
QString OcrComposeTrainText(const QString& text);

// The message for the first character of text the font cannot hold; empty when it holds
// them all.
QString OcrTrainRefusal(const QString& text);
