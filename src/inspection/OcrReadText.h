#pragma once
// The text of an OCR or logo read. A font's labels are characters ("é", "Ж"); every other
// reader reads bytes, and the key lookup, the logs, the printers and the result outputs
// take a read as 8-bit text made wide (datafile/RecordText.h): each character below 256
// the byte it was made wide from, each one beyond 255 its byte in the data file's page.
// A font's letter from 128 to 255 would therefore be taken for the byte of its value ("é"
// for the 0xE9 that is "й" on a 1251 file): it becomes the byte that holds it in the
// loaded data file's code page, as if a code reader had read that byte ("é" is 0xE9 on a
// 1252 file, 0x82 on an 850 one), or U+FFFD when the page cannot hold it, as a letter
// typed into a read that the page cannot hold does: it shows as the replacement character,
// is written "*" and matches no key. Letters beyond 255 ("Ж", 0xC6 on a 1251 file) and
// ASCII stay as they are, and so does every character without an 8-bit page (UTF-16 and
// double-byte files), as a code reader's bytes do there.
#include <QString>
#include <QStringView>

#include "datafile/RecordText.h"

QString OcrReadText(QStringView chars, const CRecordText& page = CRecordText::Loaded());
