// Lighting calibration (.alc) files: any file loads or is refused (leaving no gains); a
// loaded one is saved as the same bytes.
#include "FuzzSupport.h"
#include "cameras/LightCalibration.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zvfuzz::EnsureApp();
  const QString path = zvfuzz::ScratchPath("LightCalibration", ".alc");
  const QString copy = zvfuzz::ScratchPath("LightCalibration", "-copy.alc");
  zvfuzz::WriteFile(path, data, size);

  CLightCalibration calib;
  calib.SetFileName(path);
  if (calib.Load() != 0) {
    if (calib.IsValid()) zvfuzz::Fail("LightCalibration", "a refused file left gains");
    QFile::remove(path);
    return 0;
  }
  if (std::int64_t(calib.GetWidth()) * calib.GetHeight() != std::int64_t(calib.GetGains().size()))
    zvfuzz::Fail("LightCalibration", "gains do not match the size");
  calib.SetFileName(copy);
  if (calib.Save() != 0) zvfuzz::Fail("LightCalibration", "a loaded calibration cannot be saved");
  if (zvfuzz::ReadFile(copy) != QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)))
    zvfuzz::Fail("LightCalibration", "saved file differs from the loaded one");
  QFile::remove(path);
  QFile::remove(copy);
  return 0;
}
