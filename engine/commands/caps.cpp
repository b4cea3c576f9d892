/*
 * Forwards two device capability queries to the 3D object library's entry functions.
 */
#include "engine/commands/caps.h"

#include "engine/object3d/device_caps.h"

int32_t DeviceCapLineFog() { return engine::object3d::DeviceCapLineFogEntry(); }
int32_t DeviceCapBlendOp() { return engine::object3d::DeviceCapBlendOpEntry(); }
