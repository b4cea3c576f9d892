#include "platform/audio/device.h"

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <dlfcn.h>
#include <errno.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace platform::audio {
namespace {

constexpr int kDefaultSoundSources = 240;

struct DeviceState {
  std::mutex mutex;
  DeviceConfig config;
  DeviceConfig openConfig;  // the config the open device was made with
  ALCdevice* device = nullptr;
  ALCcontext* context = nullptr;
  int references = 0;
};

DeviceState& State() {
  static DeviceState state;
  return state;
}

// The sound library and the ALSA library below it write a line to standard
// error for every output they try and fail: twenty lines on a machine with
// no sound card. Unless ALSOFT_LOGLEVEL asks for them, both stay quiet, and
// a failed open says so in one line of ours.
void QuietAlsaReport(const char*, int, const char*, int, const char*, ...) {}

void QuietSoundLibraries() {
  static bool done = false;
  if (done) return;
  done = true;
  if (std::getenv("ALSOFT_LOGLEVEL")) return;
  ::setenv("ALSOFT_LOGLEVEL", "0", 0);
  using AlsaReport = void (*)(const char*, int, const char*, int, const char*, ...);
  using SetAlsaReport = int (*)(AlsaReport);
  // OpenAL Soft loads ALSA itself; the report handler is ALSA's process-wide setting.
  if (void* alsa = ::dlopen("libasound.so.2", RTLD_LAZY)) {
    if (auto set = reinterpret_cast<SetAlsaReport>(::dlsym(alsa, "snd_lib_error_set_handler"))) set(&QuietAlsaReport);
  }
}

void ReportNoDevice() {
  static bool reported = false;
  if (reported) return;
  reported = true;
  std::fprintf(stderr, "%s: no sound device could be opened; the program runs without sound.\n",
               program_invocation_short_name);
}

void CloseLocked(DeviceState& s) {
  alcMakeContextCurrent(nullptr);
  if (s.context) alcDestroyContext(s.context);
  if (s.device) alcCloseDevice(s.device);
  s.context = nullptr;
  s.device = nullptr;
}

}  // namespace

void SetDeviceConfig(const DeviceConfig& config) {
  DeviceState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.config = config;
}

DeviceConfig GetDeviceConfig() {
  DeviceState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.config;
}

bool AcquireDevice() {
  DeviceState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.references > 0) {
    ++s.references;
    return true;
  }
  const DeviceConfig& c = s.config;
  std::vector<ALCint> attributes;
  if (c.loopback) {
    s.device = alcLoopbackOpenDeviceSOFT(c.deviceName.empty() ? nullptr : c.deviceName.c_str());
    attributes.insert(attributes.end(), {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT,
                                         ALC_FLOAT_SOFT, ALC_FREQUENCY, c.sampleRate});
  } else {
    QuietSoundLibraries();
    s.device = alcOpenDevice(c.deviceName.empty() ? nullptr : c.deviceName.c_str());
    if (!s.device) ReportNoDevice();
  }
  if (!s.device) return false;
  // A plain stereo mix: no head-related filtering and no limiter, so what is
  // rendered follows the gains exactly.
  attributes.insert(attributes.end(), {ALC_HRTF_SOFT, ALC_FALSE, ALC_OUTPUT_LIMITER_SOFT, ALC_FALSE});
  if (c.monoSources > 0) {
    attributes.insert(attributes.end(), {ALC_MONO_SOURCES, c.monoSources, ALC_STEREO_SOURCES, 0});
  }
  attributes.push_back(0);
  s.context = alcCreateContext(s.device, attributes.data());
  if (!s.context || !alcMakeContextCurrent(s.context)) {
    CloseLocked(s);
    return false;
  }
  // Positions are in world units; the distance model is the inverse-distance
  // law clamped at each source's minimum and maximum distance.
  alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
  s.openConfig = c;
  s.references = 1;
  return true;
}

void ReleaseDevice() {
  DeviceState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.references == 0) return;
  if (--s.references == 0) CloseLocked(s);
}

bool DeviceOpen() {
  DeviceState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.device != nullptr;
}

int SoundSourceBudget() {
  DeviceState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  const DeviceConfig& c = s.device ? s.openConfig : s.config;
  return c.monoSources > 0 ? c.monoSources : kDefaultSoundSources;
}

bool RenderLoopback(float* out, int frames) {
  DeviceState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!s.device || !s.openConfig.loopback || frames < 0) return false;
  alcRenderSamplesSOFT(s.device, out, frames);
  return true;
}

int64_t DeviceClockNanoseconds() {
  DeviceState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!s.device) return 0;
  ALCint64SOFT value = 0;
  alcGetInteger64vSOFT(s.device, ALC_DEVICE_CLOCK_SOFT, 1, &value);
  return value;
}

}  // namespace platform::audio
