/*
 * Implements timing, random numbers, angle maths and a few text queries; frame and wait commands
 * go straight to engine::core. Angles pass through Rad as floats, the C++ maths functions work in
 * double, and the result is rounded back to float. WrapAngle rests on TruncateToInt, and EaseAngle
 * rests on WrapAngle. Text commands return pointers into strings held by the command itself, so a
 * text lasts until the same command is called again.
 */
#include "engine/commands/core.h"

#include <climits>
#include <cmath>
#include <ctime>
#include <string>

#include "engine/core/core.h"
#include "platform/random.h"
#include "platform/services.h"

namespace {
constexpr float kDegToRad = 0.0174532923847437f;
// A little below 180/pi (57.2957795), so AcosDegrees(-1) gives about 179.99998; compare converted
// angles with a tolerance.
constexpr float kRadToDeg = 57.2957763671875f;
// Computed in double and rounded to float on return, as the engine's maths does.
inline float Rad(float degrees) { return degrees * kDegToRad; }
// Float to int32 as the processor's truncating conversion does: values out of
// range (and NaN) give the integer indefinite value.
inline int32_t TruncateToInt(float x) {
  // Written as a negated range test so that NaN, which fails both comparisons, is caught too.
  // Without it the cast would be undefined for such values.
  if (!(x > -2147483648.0f && x < 2147483648.0f)) return INT32_MIN;
  return static_cast<int32_t>(x);
}
}  // namespace

int32_t TimerMilliseconds() { return static_cast<int32_t>(platform::Milliseconds()); }
void SeedRandom(int32_t seed) { platform::SeedRandom(static_cast<uint32_t>(seed)); }

// The range includes n, hence the modulo by n + 1: n = 5 gives 0 to 5. Even n = 0 uses up a draw,
// so the sequence after a seed depends on how many calls were made.
int32_t RandomInteger(int32_t n) {
  if (n < 0) n = 0;
  if (n <= platform::kRandomMax) return platform::RandomValue() % (n + 1);
  // One 15-bit value cannot reach the top of a larger range: two draws make a
  // 30-bit value, first the high half. 64 bits, so n + 1 cannot overflow.
  const int64_t high = platform::RandomValue();
  // Separate statements fix which draw is the high half; inside one expression the order of the
  // two calls would be unspecified.
  const int64_t low = platform::RandomValue();
  return static_cast<int32_t>((high * 32768 + low) % (static_cast<int64_t>(n) + 1));
}

// Adds up scaled draws, one more for each threshold that n passes. With n = 500 and draws 3, 40
// and 7 the sum is 300 + 400 + 7 = 707, and 707 % 501 gives 206. For n of 0 or less no draw is
// used.
int32_t RandomLarge(int32_t n) {
  if (n <= 0) return 0;
  int64_t sum = 0;
  if (n > 1000) sum += 1000LL * platform::RandomValue();
  if (n > 100) sum += 100LL * platform::RandomValue();
  if (n > 10) sum += 10LL * platform::RandomValue();
  sum += platform::RandomValue();
  return static_cast<int32_t>(sum % (static_cast<int64_t>(n) + 1));
}

void Sync() { engine::core::Sync(); }
void FastSync() { engine::core::FastSync(); }
void SyncOn() { engine::core::SyncOn(); }
void SyncOff() { engine::core::SyncOff(); }
void SetSyncRate(int32_t rate) { engine::core::SetSyncRate(rate); }
bool CheckEngineRunning() { return engine::core::CheckEngineRunning(); }
void WaitMilliseconds(int32_t ms) { engine::core::WaitMilliseconds(ms); }
void SleepMilliseconds(int32_t ms) { engine::core::WaitMilliseconds(ms); }
void WaitKey() { engine::core::WaitKey(); }
void WaitMouse() { engine::core::WaitMouse(); }

float Abs(float x) { return std::fabs(x); }
float Sqrt(float x) { return static_cast<float>(std::sqrt(static_cast<double>(x))); }
// The radians are rounded to float before the sine is taken, so SinDegrees(180) is about
// -0.00000009, not exactly 0.
float SinDegrees(float a) { return static_cast<float>(std::sin(static_cast<double>(Rad(a)))); }
float CosDegrees(float a) { return static_cast<float>(std::cos(static_cast<double>(Rad(a)))); }
float TanDegrees(float a) { return static_cast<float>(std::tan(static_cast<double>(Rad(a)))); }
float SinhDegrees(float a) { return static_cast<float>(std::sinh(static_cast<double>(Rad(a)))); }
float CoshDegrees(float a) { return static_cast<float>(std::cosh(static_cast<double>(Rad(a)))); }
float TanhDegrees(float a) { return static_cast<float>(std::tanh(static_cast<double>(Rad(a)))); }
// Input outside -1 to 1 gives NaN, here and in AsinDegrees.
float AcosDegrees(float x) { return static_cast<float>(std::acos(static_cast<double>(x)) * kRadToDeg); }
float AsinDegrees(float x) { return static_cast<float>(std::asin(static_cast<double>(x)) * kRadToDeg); }
float AtanDegrees(float x) { return static_cast<float>(std::atan(static_cast<double>(x)) * kRadToDeg); }
// The first argument is the sine side and the second the cosine side: (1, 0) gives about 90.
float Atan2Degrees(float a, float b) {
  return static_cast<float>(std::atan2(static_cast<double>(a), static_cast<double>(b)) * kRadToDeg);
}
float Exp(float x) { return static_cast<float>(std::exp(static_cast<double>(x))); }
float Ceil(float x) { return std::ceil(x); }
float Floor(float x) { return std::floor(x); }
int32_t Truncate(float x) { return TruncateToInt(x); }

// Brings an angle into 0 up to but not including 360. Whole turns go first: 725 loses 720 and
// leaves 5. The remainder keeps its sign, so -30 reaches the loop unchanged and becomes 330.
float WrapAngle(float angle) {
  int32_t i = TruncateToInt(angle);
  float value = angle - static_cast<float>(i - i % 360);
  // The loop is bounded because adding 360 to a huge float may not change it at all, and the loop
  // would never end.
  for (int n = 0; n < 10000; ++n) {
    if (value < 0.0f) {
      value += 360.0f;
    } else if (value >= 360.0f) {
      value -= 360.0f;
    } else {
      break;
    }
  }
  // Catches NaN and values still out of range after the loop; both become 0.
  if (!(value >= 0.0f && value < 360.0f)) return 0.0f;
  return value;
}

// Moves one step of 1/speed of the remaining distance: from 0 towards 100 at speed 4 gives 25,
// then 43.75. A speed below 1 counts as 1, which lands on the destination and avoids division by
// zero.
float CurveValue(float destination, float current, float speed) {
  if (speed < 1.0f) speed = 1.0f;
  return current + (destination - current) / speed;
}

float EaseAngle(float destination, float current, float speed) {
  if (speed < 1.0f) speed = 1.0f;
  float d = WrapAngle(destination);
  float c = WrapAngle(current);
  float diff = d - c;
  // Takes the shorter way round: from 350 to 10 the difference -340 becomes 20, so speed 4 gives
  // 355. The next line mirrors this for differences above 180.
  if (diff < -180.0f) diff = d + 360.0f - c;
  if (diff > 180.0f) diff = d - (c + 360.0f);
  return WrapAngle(c + diff / speed);
}

// Angle 0 steps along positive z and 90 along positive x. The y form subtracts, so a positive
// angle up to 180 lowers y.
float StepXByAngle(float x, float angle, float step) { return x + SinDegrees(angle) * step; }
float StepYByAngle(float y, float angle, float step) { return y - SinDegrees(angle) * step; }
float StepZByAngle(float z, float angle, float step) { return z + CosDegrees(angle) * step; }

const char* LastKeyChar() {
  static std::string result;
  uint8_t c = engine::core::LastTypedChar();
  // A character code of 0 gives an empty string, so the caller never gets a null pointer.
  result = c ? std::string(1, static_cast<char>(c)) : std::string();
  return result.c_str();
}

const char* CommandLine() {
  static std::string result;
  result = engine::core::GetCommandLine();
  return result.c_str();
}

namespace {
// The local date or time through strftime, kept in the command's own holder.
const char* LocalTimeText(std::string& holder, const char* format) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // Both formats in use need 9 bytes with the terminator. If a longer format did not fit, strftime
  // would leave the contents unspecified, so enlarge the buffer along with the format.
  char text[32];
  std::strftime(text, sizeof text, format, &local);
  holder = text;
  return holder.c_str();
}
}  // namespace

// The date and the time have separate holders, so both texts can be used in one expression.
const char* DateText() {
  static std::string result;
  return LocalTimeText(result, "%m/%d/%y");
}

const char* TimeText() {
  static std::string result;
  return LocalTimeText(result, "%H:%M:%S");
}

const char* DirectXVersion() {
  // There is no registry value to read here; the device layer is always present.
  static std::string result = "9.0c";
  return result.c_str();
}
