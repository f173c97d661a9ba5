#pragma once
// The About dialog: the program's version and the versions of what it works with: the
// USB camera driver (required / found), the camera firmware it requires, the decoding
// library (required / found) and the I/O controllers (the highest firmware version the
// controllers require / the first controller's own version).
#include <QDialog>
#include <QString>
#include <array>

class QLabel;

// The numbers the dialog shows; the caller fills them.
struct CAboutVersions {
  std::array<int, 4> program{};
  std::array<int, 4> driverRequired{};   // [Versions] CameraDriver
  std::array<int, 4> driverFound{};      // the USB camera driver's version text
  std::array<int, 3> cameraFirmware{};   // [Versions] CameraFirmware
  std::array<int, 3> gigeFirmware{};     // [Versions] GigECameraFirmware
  std::array<int, 4> decodingRequired{}; // [Versions] DecodingLibrary
  std::array<int, 4> decodingFound{};    // the decoding library's product version
  unsigned controllerRequired = 0;       // the highest firmware version the controllers require
  unsigned controllerFirst = 0;          // the first controller's firmware version
};

class CAboutDialog : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kTemplateId = 100;

  explicit CAboutDialog(const CAboutVersions& versions, QWidget* parent = nullptr);

  // "Orlun Zentrova Version %d.%d.%d.%d" with the program's version.
  static QString ProgramText(const CAboutVersions& versions);
  // The versions text: driver, firmware, decoding library and I/O controller lines.
  static QString VersionsText(const CAboutVersions& versions);
  // "%04X.%X / %04X.%X": the high and low 16 bits of the two controller versions.
  static QString ControllerText(unsigned required, unsigned first);
  // A version text "a.b.c.d" as four numbers; a missing or unreadable part is 0.
  static std::array<int, 4> SplitVersion(const QString& text);

  QLabel* GetProgramLabel() const { return m_program; }
  QLabel* GetVersionsLabel() const { return m_versions; }

 private:
  QLabel* m_program;
  QLabel* m_versions;
};
