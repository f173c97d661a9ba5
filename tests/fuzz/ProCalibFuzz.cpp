// Geometry calibration files: any file loads or is refused with a reason; a loaded one
// saves and loads again to the same file, and a small one fits (or refuses to) without
// fault. Input: one control byte (bit 0: put the right checksum at the end), then the file.
#include <vector>

#include "FuzzSupport.h"
#include "vision/OcrFont.h"
#include "vision/ProCalib.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zvfuzz::EnsureApp();
  if (size < 1) return 0;
  std::vector<unsigned char> file(data + 1, data + size);
  if ((data[0] & 1) && file.size() >= 4) {
    const unsigned crc = ProCrc32(file.data(), file.size() - 4);
    for (int i = 0; i < 4; ++i) file[file.size() - 4 + size_t(i)] = (unsigned char)(crc >> (8 * i));
  }
  const QString path = zvfuzz::ScratchPath("ProCalib", ".cal");
  const QString copy = zvfuzz::ScratchPath("ProCalib", "-copy.cal");
  zvfuzz::WriteFile(path, file.data(), file.size());

  CProManager::SetLastErrorString("");
  CProCalib calib;
  if (!calib.Load(path.toStdString())) {
    if (CProManager::GetLastErrorString().empty()) zvfuzz::Fail("ProCalib", "a refused file gives no reason");
    QFile::remove(path);
    return 0;
  }
  if (!calib.Save(copy.toStdString())) zvfuzz::Fail("ProCalib", "a loaded calibration cannot be saved");
  CProCalib again;
  if (!again.Load(copy.toStdString())) zvfuzz::Fail("ProCalib", "a saved calibration does not load");
  const QByteArray saved = zvfuzz::ReadFile(copy);
  if (!again.Save(copy.toStdString()) || zvfuzz::ReadFile(copy) != saved)
    zvfuzz::Fail("ProCalib", "save after load changes the file");

  // Fitting and remapping cost grows with the image sizes; keep runs fast.
  const long long pixels = (long long)calib.GetSourceWidth() * calib.GetSourceHeight() +
                           (long long)calib.GetDestinationWidth() * calib.GetDestinationHeight();
  if (pixels <= 2 * 128 * 128 && calib.ApplyCalibration()) {
    CProImage source, target;
    if (source.Create(calib.GetSourceWidth(), calib.GetSourceHeight())) {
      source.Mat().setTo(cv::Scalar(128));
      if (!calib.Restore(source, target, CProCalib::RESTORE_CORRECT)) zvfuzz::Fail("ProCalib", "restore failed");
      CProImage back;
      calib.Restore(target, back, CProCalib::RESTORE_DISTORT);
    }
  }
  QFile::remove(path);
  QFile::remove(copy);
  return 0;
}
