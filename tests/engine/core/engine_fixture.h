#pragma once
// A fixture that starts every test with the core as it is at load, a fake
// clock and the null window backend.
#include <gtest/gtest.h>

#include "engine/core/core.h"
#include "platform/services.h"
#include "platform/window.h"

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::core::ResetEngineForTests();
    platform::SetBackend(platform::Backend::Null);
    clock_.SetStepPerRead(1);
    platform::SetClock(&clock_);
  }
  void TearDown() override {
    platform::SetClock(nullptr);
    engine::core::ResetEngineForTests();
  }
  platform::FakeClock clock_;
};
