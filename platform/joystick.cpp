/*
 * Finds, opens, reads and rumbles game controllers through SDL. ListControllers and OpenController
 * each bring the SDL subsystems up before asking about devices, so a caller needs no setup call.
 * An opened controller owns its joystick handle and, where the device can play a constant force or
 * a damper, a haptic handle opened from it. Ids of started effects gather in effects_, which
 * PlayEffect trims and StopEffects walks.
 */
#include "platform/joystick.h"

#include <SDL.h>

#include <algorithm>

namespace platform::joystick {
namespace {

// Checks SDL_WasInit first because SDL counts each start of a subsystem, and repeated calls here
// would raise that count.
bool StartSubsystems() {
  if (!SDL_WasInit(SDL_INIT_JOYSTICK) && SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return false;
  // Haptics are optional: a system without them still has joysticks.
  if (!SDL_WasInit(SDL_INIT_HAPTIC)) SDL_InitSubSystem(SDL_INIT_HAPTIC);
  // Lets SDL notice arrivals and removals before the callers count devices.
  SDL_JoystickUpdate();
  return true;
}

// SDL answers this question for an open joystick, not an index, hence the brief open. SDL counts
// opens per device, so the close leaves a controller that is already in use open.
bool IndexHasHaptic(int index) {
  if (!SDL_WasInit(SDL_INIT_HAPTIC)) return false;
  SDL_Joystick* stick = SDL_JoystickOpen(index);
  if (!stick) return false;
  bool haptic = SDL_JoystickIsHaptic(stick) == SDL_TRUE;
  SDL_JoystickClose(stick);
  return haptic;
}

class SdlController : public Controller {
 public:
  SdlController(SDL_Joystick* stick, SDL_Haptic* haptic) : stick_(stick), haptic_(haptic) {}
  ~SdlController() override {
    if (haptic_) {
      // The haptic handle came from the joystick, so it goes first. Closing it also frees the
      // effects still uploaded.
      SDL_HapticStopAll(haptic_);
      SDL_HapticClose(haptic_);
    }
    SDL_JoystickClose(stick_);
  }
  SdlController(const SdlController&) = delete;
  SdlController& operator=(const SdlController&) = delete;

  std::string Name() const override {
    const char* name = SDL_JoystickName(stick_);
    // SDL may return null here, from which a std::string must not be built.
    return name ? name : "";
  }
  // SDL reports errors as negative counts; as 0 they simply make the loops in Read empty.
  int32_t AxisCount() const override { return std::max(0, SDL_JoystickNumAxes(stick_)); }
  int32_t ButtonCount() const override { return std::max(0, SDL_JoystickNumButtons(stick_)); }
  int32_t HatCount() const override { return std::max(0, SDL_JoystickNumHats(stick_)); }
  bool HasForceFeedback() const override { return haptic_ != nullptr; }

  bool Read(Reading& out) override {
    // Cleared first, so a failed read and the slots beyond the device's own counts hold zeros.
    out = Reading{};
    SDL_JoystickUpdate();
    if (!SDL_JoystickGetAttached(stick_)) return false;
    // The caps here and below are the array sizes in Reading.
    int axes = std::min(AxisCount(), 8);
    for (int i = 0; i < axes; ++i) out.axes[i] = SDL_JoystickGetAxis(stick_, i);
    int hats = std::min(HatCount(), 4);
    for (int i = 0; i < hats; ++i) out.hats[i] = SDL_JoystickGetHat(stick_, i);
    int buttons = std::min(ButtonCount(), 128);
    for (int i = 0; i < buttons; ++i) out.buttons[i] = SDL_JoystickGetButton(stick_, i) ? 1 : 0;
    return true;
  }

  bool PlayEffect(Effect kind, int32_t magnitude, int32_t direction, int32_t delayMs,
                  int32_t lengthMs) override {
    if (!haptic_) return false;
    SDL_HapticEffect effect{};
    // Scales 0..10000 to 0..32767: 5000 gives 16383. The largest product, 327670000, still fits an
    // int.
    int16_t level = static_cast<int16_t>(std::clamp(magnitude, 0, 10000) * 32767 / 10000);
    uint16_t delay = static_cast<uint16_t>(std::clamp(delayMs, 0, 65535));
    // A negative length plays until stopped.
    uint32_t length = lengthMs < 0 ? SDL_HAPTIC_INFINITY : static_cast<uint32_t>(lengthMs);
    if (kind == Effect::Constant) {
      effect.type = SDL_HAPTIC_CONSTANT;
      effect.constant.direction.type = SDL_HAPTIC_POLAR;
      // SDL's polar directions are in hundredths of degrees too, so the value passes unconverted.
      effect.constant.direction.dir[0] = direction;
      effect.constant.length = length;
      effect.constant.delay = delay;
      effect.constant.level = level;
    } else {
      effect.type = SDL_HAPTIC_DAMPER;
      effect.condition.length = length;
      effect.condition.delay = delay;
      // A damper resists motion equally both ways on each axis; direction plays no part.
      for (int axis = 0; axis < 3; ++axis) {
        effect.condition.right_sat[axis] = 0xFFFF;
        effect.condition.left_sat[axis] = 0xFFFF;
        effect.condition.right_coeff[axis] = level;
        effect.condition.left_coeff[axis] = level;
      }
    }
    int id = SDL_HapticNewEffect(haptic_, &effect);
    if (id < 0) return false;
    if (SDL_HapticRunEffect(haptic_, id, 1) != 0) {
      // Frees the device slot of an effect that was uploaded but would not start.
      SDL_HapticDestroyEffect(haptic_, id);
      return false;
    }
    effects_.push_back(id);
    // The device holds a few effects only: drop the oldest beyond eleven.
    if (effects_.size() > 11) {
      SDL_HapticDestroyEffect(haptic_, effects_.front());
      effects_.erase(effects_.begin());
    }
    return true;
  }

  void StopEffects() override {
    if (!haptic_) return;
    for (int id : effects_) SDL_HapticStopEffect(haptic_, id);
  }

  void SetAutoCentre(bool on) override {
    // SDL's scale runs from 0, off, to 100, full strength.
    if (haptic_ && (SDL_HapticQuery(haptic_) & SDL_HAPTIC_AUTOCENTER)) SDL_HapticSetAutocenter(haptic_, on ? 100 : 0);
  }

 private:
  SDL_Joystick* stick_;
  SDL_Haptic* haptic_;
  // Effect ids, oldest first; an effect that has run out stays listed until it is pushed out.
  std::vector<int> effects_;
};

}  // namespace

std::vector<ControllerInfo> ListControllers() {
  std::vector<ControllerInfo> list;
  if (!StartSubsystems()) return list;
  // A negative count, SDL's error result, leaves the list empty.
  int count = SDL_NumJoysticks();
  for (int i = 0; i < count; ++i) {
    const char* name = SDL_JoystickNameForIndex(i);
    list.push_back({name ? name : "", IndexHasHaptic(i)});
  }
  return list;
}

std::unique_ptr<Controller> OpenController(int32_t index) {
  if (!StartSubsystems() || index < 0 || index >= SDL_NumJoysticks()) return nullptr;
  SDL_Joystick* stick = SDL_JoystickOpen(index);
  if (!stick) return nullptr;
  SDL_Haptic* haptic = nullptr;
  if (SDL_WasInit(SDL_INIT_HAPTIC) && SDL_JoystickIsHaptic(stick) == SDL_TRUE) {
    haptic = SDL_HapticOpenFromJoystick(stick);
    // A device that can play neither kind counts as having no force feedback.
    if (haptic && (SDL_HapticQuery(haptic) & (SDL_HAPTIC_CONSTANT | SDL_HAPTIC_DAMPER)) == 0) {
      SDL_HapticClose(haptic);
      haptic = nullptr;
    }
  }
  return std::make_unique<SdlController>(stick, haptic);
}

}  // namespace platform::joystick
