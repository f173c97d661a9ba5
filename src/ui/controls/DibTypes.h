#pragma once
// The structures of a packed device-independent bitmap as .bmp files store them
// (little-endian), the colour value with red in the low byte, and the error codes the
// bitmap operations leave in the thread's last bitmap error.
#include <cstdint>

#include "core/IniFile.h"  // ZvColorRef: 0x00BBGGRR

#pragma pack(push, 1)
struct ZvBitmapInfoHeader {
  uint32_t biSize = 40;
  int32_t biWidth = 0;
  int32_t biHeight = 0;
  uint16_t biPlanes = 1;
  uint16_t biBitCount = 0;
  uint32_t biCompression = 0;
  uint32_t biSizeImage = 0;
  int32_t biXPelsPerMeter = 0;
  int32_t biYPelsPerMeter = 0;
  uint32_t biClrUsed = 0;
  uint32_t biClrImportant = 0;
};
struct ZvRgbQuad {
  uint8_t rgbBlue = 0;
  uint8_t rgbGreen = 0;
  uint8_t rgbRed = 0;
  uint8_t rgbReserved = 0;
};
#pragma pack(pop)
static_assert(sizeof(ZvBitmapInfoHeader) == 40, "the bitmap header is 40 bytes");
static_assert(sizeof(ZvRgbQuad) == 4, "a colour table entry is 4 bytes");

enum ZvDibCompression : uint32_t { ZV_BI_RGB = 0, ZV_BI_RLE8 = 1, ZV_BI_RLE4 = 2, ZV_BI_BITFIELDS = 3 };

// Error codes, with the platform's values.
enum ZvDibError : uint32_t {
  ZV_DIB_OK = 0,
  ZV_ERROR_INVALID_HANDLE = 6,
  ZV_ERROR_OUTOFMEMORY = 14,
  ZV_ERROR_INVALID_PARAMETER = 87,
  ZV_ERROR_BAD_DRIVER_LEVEL = 119,
  ZV_ERROR_ALREADY_INITIALIZED = 1247,
};

// The calling thread's last bitmap error. Operations set it on failure; a step that
// sets it "unless one is set" leaves an earlier code in place.
uint32_t ZvDibGetLastError();
void ZvDibSetLastError(uint32_t code);

inline int ZvRValue(ZvColorRef c) { return int(c & 0xFF); }
inline int ZvGValue(ZvColorRef c) { return int((c >> 8) & 0xFF); }
inline int ZvBValue(ZvColorRef c) { return int((c >> 16) & 0xFF); }
