#pragma once
// Saving the program's pictures as .bmp files: a camera image becomes an upright 8-bit
// grey bitmap, and a bitmap is written as an uncompressed device-independent bitmap
// through CDibData (DibData.h), so every .bmp the program writes has the same layout.
#include <QImage>
#include <QString>

class CCameraImage;

// A copy of the camera image's pixels as an 8-bit grey bitmap, upright; a null image when
// the camera image has no 8-bit pixels or its lock cannot be had.
QImage CameraImageBitmap(CCameraImage& image);

// Writes the bitmap as an uncompressed .bmp file (the whole file replaced only after a
// complete write). False, without a report, when the bitmap is null or the file cannot be
// written: the callers decide whether a failure is worth telling.
bool SaveBitmapFile(const QImage& bitmap, const QString& path);
