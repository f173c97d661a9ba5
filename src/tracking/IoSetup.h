#pragma once
// The line devices that IoSetup.ini and Settings.ini describe beyond the controllers:
// the printers ("Printer 1" to "Printer 8" of IoSetup.ini) and the record-server
// client ("ZV Server" of Settings.ini). Every call reads the file again; nothing is
// cached, so edits take effect at the next load.
#include <QString>
#include <array>
#include <memory>

#include "TavrinPrinter.h"
#include "ZvServer.h"

class CIoSetup {
 public:
  static constexpr int kMaxPrinters = 8;
  // The address a missing "IP Address" key stands for: this machine.
  static constexpr const char* kLocalHostName = "localhost";

  using PrinterTable = std::array<std::unique_ptr<CTavrinPrinter>, kMaxPrinters>;

  // Fills the printer table from "Printer 1" upwards until the first missing section
  // (at most 8): slot n-1 holds the printer of "Printer n"; later slots are emptied.
  // Printers are made without a link (enabling one makes it). Returns the count.
  static int LoadPrinters(const QString& ioSetupPath, PrinterTable& printers);

  // The record-server client when Settings.ini's "ZV Server" section exists and its
  // "Enabled" is on (the client starts connecting at once); null otherwise.
  static std::unique_ptr<CZvServer> CreateZvServer(const QString& settingsPath, const QString& machineId);
};
