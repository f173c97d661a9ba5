#include "IoSetup.h"

#include "core/DebugTrace.h"
#include "core/PrivateProfile.h"

int CIoSetup::LoadPrinters(const QString& ioSetupPath, PrinterTable& printers) {
  for (auto& p : printers) p.reset();
  CPrivateProfile io(ioSetupPath, false);
  int n = 1;
  for (; n <= kMaxPrinters; ++n) {
    io.SetSection(QString::asprintf("Printer %d", n));
    if (!io.SectionExists()) break;
    const int id = io.GetInt(QStringLiteral("id"), 0);
    const QString address = io.GetString(QStringLiteral("IP Address"), QLatin1String(kLocalHostName));
    const int port = io.GetInt(QStringLiteral("Port Number"), CTavrinPrinter::kDefaultPort);
    const int mode = io.GetInt(QStringLiteral("Record Mode"), 2);
    const int maxQueue = io.GetInt(QStringLiteral("Max Print Q Len"), 5);
    const QByteArray a = address.toLocal8Bit();
    ZvTracef(ZV_TRACE_INFO, "### Loading Ini Printer %d: Ip=%s, mode=%d, id=%d...", n, a.constData(), mode, id);
    printers[size_t(n - 1)] = std::make_unique<CTavrinPrinter>(id, address, port, mode, maxQueue);
  }
  return n - 1;
}

std::unique_ptr<CZvServer> CIoSetup::CreateZvServer(const QString& settingsPath, const QString& machineId) {
  CPrivateProfile settings(settingsPath, false);
  settings.SetSection(QStringLiteral("ZV Server"));
  if (!settings.SectionExists() || !settings.GetBool(QStringLiteral("Enabled"), false)) return nullptr;
  const QString address = settings.GetString(QStringLiteral("IP Address"), QLatin1String(kLocalHostName));
  const int port = settings.GetInt(QStringLiteral("Port Number"), CZvServer::kDefaultPort);
  const QByteArray a = address.toLocal8Bit();
  ZvTracef(ZV_TRACE_INFO, "### Creating Zentrova Server at %s", a.constData());
  return std::make_unique<CZvServer>(address, port, machineId);
}
