#pragma once
// The program's core with its settings logging the last operator in at start-up: a main
// window built while it lives asks nobody for an operator. Without it the window's view opens
// its Operator Login dialog half a second after it was built; the dialog is modal to the
// window and takes the activation, so a test that works the window by its keys or menus
// loses them to the dialog whenever building and showing the window took longer than that,
// as it does on a loaded machine.
#include <QStringList>

#include "core/AppCore.h"
#include "core/Settings.h"

namespace zvtest {

inline void LogOperatorInAtStartUp(KovAppCore& core) {
  core.GetSettings().System.LastOperatorLogin = true;
  core.GetSystemConfig().Operators = {QStringLiteral("Ann")};
}

struct OperatorLoggedIn {
  KovAppCore core;
  OperatorLoggedIn() { LogOperatorInAtStartUp(core); }
};

}  // namespace zvtest
