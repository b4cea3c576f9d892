#pragma once
#include <cstdint>
#include <string>

// The one OpenAL Soft device and context that the sound and music modules
// share. The first Acquire opens them, the last Release closes them. Tests
// choose a loopback device, which renders the mix into memory only when
// asked, so what comes out is exact and repeatable.
namespace platform::audio {

struct DeviceConfig {
  bool loopback = false;     // render into memory through ALC_SOFT_loopback
  int sampleRate = 44100;    // loopback only: output rate (stereo, float samples)
  int monoSources = 0;       // above 0: the context holds at most this many sources
  std::string deviceName;    // empty: the default playback device
};

// Applies to the next open (the device in use is not touched).
void SetDeviceConfig(const DeviceConfig& config);
DeviceConfig GetDeviceConfig();

// Opens the device and makes its context current on first use; false (and no
// reference taken) when no device opens.
bool AcquireDevice();
void ReleaseDevice();
bool DeviceOpen();

// The number of sources the sound module's voices may hold: the configured
// limit, else the library's usual 256 less a reserve for music streams.
int SoundSourceBudget();

// Loopback only: mixes `frames` stereo frames into out (2 x frames floats,
// left then right). False when the open device is not a loopback device.
bool RenderLoopback(float* out, int frames);

// The device's clock in nanoseconds: how much it has played (for a loopback
// device, how much has been rendered). 0 without a device.
int64_t DeviceClockNanoseconds();

}  // namespace platform::audio
