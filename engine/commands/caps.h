#pragma once
// The device capability commands the game calls (engine/object3d/device_caps.h
// describes the answers).
#include <cstdint>

int32_t DeviceCapLineFog();
int32_t DeviceCapBlendOp();
