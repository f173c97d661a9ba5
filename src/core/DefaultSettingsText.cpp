#include "DefaultSettingsText.h"

#include <QFile>

static void InitDefaultConfigResource() { Q_INIT_RESOURCE(DefaultConfig); }

QByteArray GetDefaultSettingsText() {
  static const bool initialised = (InitDefaultConfigResource(), true);
  (void)initialised;
  QFile f(QStringLiteral(":/config/ZentrovaSettings.cfg"));
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}
