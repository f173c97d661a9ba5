#pragma once
// The built-in text of the default settings file, ZentrovaSettings.cfg, compiled into the
// program from src/res.
#include <QByteArray>

QByteArray GetDefaultSettingsText();
