#pragma once
// The fixture of the tool page and tool dialog tests: an operator logged in, decode results
// routed to a host of the fixture's cameras, message boxes answered by script, and the
// camera view over those cameras. A test adds its cameras (AddCamera), then opens the view
// (OpenView); its TearDown drops what it built on the view before calling this one.
#include <gtest/gtest.h>

#include <memory>

#include "app/DecodeResultTestSupport.h"
#include "cameras/Camera.h"
#include "cameras/CameraKinds.h"
#include "core/AppCore.h"
#include "core/AppLock.h"
#include "core/Settings.h"
#include "support/TestSupport.h"
#include "ui/main/KovCameraView.h"

class ToolViewFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    app.GetSettings().System.LastOperatorLogin = true;
    app.GetSystemConfig().Operators = {"Ann"};
    CDecodeResultRouter::SetCurrent(&router);
  }
  void TearDown() override {
    view.reset();
    CDecodeResultRouter::SetCurrent(nullptr);
    for (CCamera* c : routerHost.cameras) delete c;
  }

  // A USB camera with the number, owned by the fixture.
  CUsbCamera* AddCamera(int number) {
    auto* c = new CUsbCamera(app.GetSettings());
    c->number = number;
    routerHost.cameras.push_back(c);
    return c;
  }
  // The camera view over the cameras added so far.
  void OpenView() {
    view = std::make_unique<KovCameraView>();
    view->OnInitialUpdate();
  }
  static void StartDecoding(CCamera& c) {
    CAppLock lock(0, 0);
    c.StartDecoding();
  }

  KovAppCore app;
  zvtest::ScriptedMessageBox boxes;
  routertest::FakeHost routerHost;
  CDecodeResultRouter router{routerHost};
  std::unique_ptr<KovCameraView> view;
  CCamera* camera = nullptr;
};
