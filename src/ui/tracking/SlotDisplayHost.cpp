#include "SlotDisplayHost.h"

#include "core/AppCore.h"

ISlotDisplayHost* ISlotDisplayHost::Current() {
  KovAppCore* app = GetAppCore();
  return app ? dynamic_cast<ISlotDisplayHost*>(app->GetView()) : nullptr;
}
