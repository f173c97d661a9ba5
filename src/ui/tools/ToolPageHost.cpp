#include "ToolPageHost.h"

#include "core/AppCore.h"

IToolPageHost* IToolPageHost::Current() {
  KovAppCore* app = GetAppCore();
  return app ? dynamic_cast<IToolPageHost*>(app->GetView()) : nullptr;
}
