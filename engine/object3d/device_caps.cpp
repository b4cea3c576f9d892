// The device capability queries.
#include "engine/object3d/device_caps.h"

#include <cstring>

#include "engine/object3d/render_queue.h"
#include "platform/device.h"

namespace engine::object3d {

namespace {
// The open device's record; null while no display is open.
const platform::Caps* DeviceCaps() {
  // Asked for at each query and not kept, so an answer belongs to the device the queue has at that
  // moment.
  platform::Device* device = QueueDevice();
  return device ? &device->GetCaps() : nullptr;
}

// The member pointer picks the capability word, so this one function serves every row of the flag
// list. The null test comes first, which keeps the word from being read without a device.
int32_t HasFlag(uint32_t platform::Caps::*word, uint32_t bit) {
  const platform::Caps* caps = DeviceCaps();
  return caps && (caps->*word & bit) ? 1 : 0;
}

// Values above the integer range are held to its top.
int32_t Value(uint32_t platform::Caps::*field) {
  const platform::Caps* caps = DeviceCaps();
  if (!caps) return 0;
  uint32_t v = caps->*field;
  // A field of 0xFFFFFFFF, often used for "no limit", comes out as 2147483647, where a plain cast
  // would give -1 and fail every "at least" comparison.
  return v > 0x7fffffffu ? 0x7fffffff : static_cast<int32_t>(v);
}

// The version word holds the major number in its high byte (signed) and the
// minor one in its low byte.
float ShaderVersion(uint32_t platform::Caps::*field) {
  const platform::Caps* caps = DeviceCaps();
  if (!caps || caps->maxStreams == 0) return 0.0f;
  // Only the low 16 bits count. 0xFFFE0201 has 2 in its high byte and 1 in its low byte, which
  // gives 2 + 1 / 10 = 2.1; the upper half is dropped by the masks.
  uint32_t version = caps->*field;
  auto major = static_cast<int8_t>((version >> 8) & 0xff);
  auto minor = static_cast<uint8_t>(version & 0xff);
  return static_cast<float>(major) + static_cast<float>(minor) / 10.0f;
}
}  // namespace

// Defines two functions for each row. The bit is written in the list relative to
// platform::capbits, which is added here. Narrowing to a byte loses nothing, since HasFlag gives
// only 0 or 1.
#define VALTORIA_DEFINE_DEVICE_CAP(name, word, bit)                                             \
  int32_t DeviceCap##name() { return HasFlag(&platform::Caps::word, platform::capbits::bit); } \
  uint8_t DeviceCap##name##Entry() { return static_cast<uint8_t>(DeviceCap##name()); }
VALTORIA_DEVICE_CAP_FLAGS(VALTORIA_DEFINE_DEVICE_CAP)
#undef VALTORIA_DEFINE_DEVICE_CAP

uint8_t DeviceCapSeparateAlphaBlendSecondEntry() { return DeviceCapSeparateAlphaBlendEntry(); }
// Both second entries forward to the first entry of the same flag, so the two cannot give
// different answers.
uint8_t DeviceCapBltSysToNonLocalSecondEntry() { return DeviceCapBltSysToNonLocalEntry(); }

// These six go through Value, so each gives 0 without a device and is held to the top of the
// integer range.
int32_t DeviceCapDeviceType() { return Value(&platform::Caps::deviceType); }
int32_t DeviceCapMaxTextureWidth() { return Value(&platform::Caps::maxTextureWidth); }
int32_t DeviceCapMaxTextureHeight() { return Value(&platform::Caps::maxTextureHeight); }
int32_t DeviceCapMaxVolumeExtent() { return Value(&platform::Caps::maxVolumeExtent); }
int32_t DeviceCapMaxVertexShaderConst() { return Value(&platform::Caps::maxVertexShaderConst); }
int32_t DeviceCapMaxActiveLights() { return Value(&platform::Caps::maxActiveLights); }

int32_t DeviceCapPixelShaderMaxValue() {
  const platform::Caps* caps = DeviceCaps();
  if (!caps) return 0;
  int32_t bits = 0;
  // The bits are copied, not converted: a maximum of 1.0f comes out as 0x3F800000, which is
  // 1065353216 as an integer.
  std::memcpy(&bits, &caps->pixelShader1xMaxValue, sizeof bits);
  return bits;
}
float DeviceCapPixelShaderMaxValueEntry() {
  int32_t bits = DeviceCapPixelShaderMaxValue();
  float value = 0;
  // Undoes the copy above, so the caller gets the float itself; the 0 given without a device turns
  // back into 0.0f.
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

float DeviceCapVertexShaderVersion() { return ShaderVersion(&platform::Caps::vertexShaderVersion); }
float DeviceCapPixelShaderVersion() { return ShaderVersion(&platform::Caps::pixelShaderVersion); }

int32_t DeviceCapDeviceTypeEntry() { return DeviceCapDeviceType(); }
int32_t DeviceCapMaxTextureWidthEntry() { return DeviceCapMaxTextureWidth(); }
int32_t DeviceCapMaxTextureHeightEntry() { return DeviceCapMaxTextureHeight(); }
int32_t DeviceCapMaxVolumeExtentEntry() { return DeviceCapMaxVolumeExtent(); }
int32_t DeviceCapMaxVertexShaderConstEntry() { return DeviceCapMaxVertexShaderConst(); }
int32_t DeviceCapMaxActiveLightsEntry() { return DeviceCapMaxActiveLights(); }
float DeviceCapVertexShaderVersionEntry() { return DeviceCapVertexShaderVersion(); }
float DeviceCapPixelShaderVersionEntry() { return DeviceCapPixelShaderVersion(); }

// The constants never ask for the device, so unlike the flag queries they give 1 even while no
// display is open.
int32_t DeviceCapConstantA() { return 1; }
int32_t DeviceCapConstantB() { return 1; }
int32_t DeviceCapConstantC() { return 1; }
int32_t DeviceCapConstantD() { return 1; }
uint8_t DeviceCapConstantAEntry() { return 1; }
uint8_t DeviceCapConstantBEntry() { return 1; }
uint8_t DeviceCapConstantCEntry() { return 1; }
uint8_t DeviceCapConstantDEntry() { return 1; }

}  // namespace engine::object3d
