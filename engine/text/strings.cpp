/*
 * Implements the string commands: converting numbers, cutting, searching and splitting text. Most
 * commands that return a string build it in the module's one work buffer, and ReturnWorkString
 * then copies it into newly allocated storage. Inputs are copied or read before `previous` is
 * released, so a caller may pass its earlier result as both `previous` and the input. The work
 * buffer and the token position are shared without locking, so calls must not overlap between
 * threads.
 */
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/core/error.h"
#include "engine/text/text.h"
#include "engine/text/text_module.h"

namespace engine::text {
namespace {

// Stands in for the core's service before PassCoreData (tests, tools).
void FallbackAllocString(char** str, int32_t size) {
  // A positive size makes zeroed storage and ignores the old pointer. Any other size frees the
  // string and nulls the pointer.
  if (!str) return;
  if (size > 0) {
    *str = static_cast<char*>(std::calloc(static_cast<size_t>(size), 1));
  } else {
    std::free(*str);
    *str = nullptr;
  }
}

using AllocFn = void (*)(char**, int32_t);
AllocFn Allocator() {
  AllocFn fn = Module().allocString;
  return fn ? fn : &FallbackAllocString;
}

size_t Length(const char* text) { return text ? std::strlen(text) : 0; }

// Copies the input into the work buffer (empty for null) and returns it.
char* LoadWork(const char* text) {
  size_t length = Length(text);
  // The buffer may move or be cleared as it grows, so `text` must not point into it.
  char* work = GrowWorkBuffer(length);
  if (length) std::memcpy(work, text, length);
  work[length] = '\0';
  return work;
}

template <typename... Args>
char* FormatWork(char* previous, const char* format, Args... args) {
  // 64 bytes hold every number these formats produce.
  char* work = GrowWorkBuffer(64);
  // GrowWorkBuffer(64) guarantees 64 + 2 bytes, the bound given here.
  std::snprintf(work, 66, format, args...);
  return ReturnWorkString(previous);
}

// strchr also finds the terminating zero, so `c` must not be '\0'. ScanToken ensures this by
// staying below the length.
bool IsDelimiter(char c, const char* delimiters) { return std::strchr(delimiters, c) != nullptr; }

// Runs of delimiters count as one. With "a,,b" and ",", the first call gives "a" and leaves the
// position at 2, the second skips the other comma and gives "b", and later calls give "".
char* ScanToken(char* previous, const char* delimiters) {
  TextModule& m = Module();
  if (!delimiters || !*delimiters) delimiters = " ";
  const char* buffer = m.tokens.data();
  size_t length = std::strlen(buffer);
  size_t at = m.tokenPosition < length ? m.tokenPosition : length;
  while (at < length && IsDelimiter(buffer[at], delimiters)) ++at;
  size_t start = at;
  while (at < length && !IsDelimiter(buffer[at], delimiters)) ++at;
  size_t end = at;
  // Like strtok, the delimiter that ends a token is consumed.
  m.tokenPosition = at < length ? at + 1 : length;
  return CopyToNewString(previous, buffer + start, end - start);
}

}  // namespace

TextModule& Module() {
  static TextModule module;
  return module;
}

char* GrowWorkBuffer(size_t length) {
  std::vector<char>& work = Module().work;
  // Growing clears the contents and invalidates earlier pointers, so it has to happen before
  // anything is written.
  if (work.size() < length + 2) work.assign(length + 2, 0);
  return work.data();
}

void ReleaseString(char* text) {
  if (text) Allocator()(&text, 0);
}

char* CopyToNewString(char* previous, const char* text, size_t length) {
  // `previous` goes first, so `text` must not point into it.
  ReleaseString(previous);
  char* result = nullptr;
  // The allocator takes an int32 size that includes the terminating zero. A longer text leaves
  // `result` null and ends in the error below.
  if (length < static_cast<size_t>(INT32_MAX)) Allocator()(&result, static_cast<int32_t>(length + 1));
  if (!result) {
    engine::core::RaiseRunTimeError(101);
    return nullptr;
  }
  if (length) std::memcpy(result, text, length);
  result[length] = '\0';
  return result;
}

char* ReturnWorkString(char* previous) {
  const char* work = Module().work.data();
  // The copy ends at the first zero byte, so a command shortens its result by writing one.
  return CopyToNewString(previous, work, std::strlen(work));
}

char* IntToString(char* previous, int32_t n) { return FormatWork(previous, "%d", n); }
char* FloatToString(char* previous, float x) { return FormatWork(previous, "%.12g", static_cast<double>(x)); }
char* DoubleToString(char* previous, double x) { return FormatWork(previous, "%.16g", x); }
// Negative numbers appear in two's complement: -1 gives FFFFFFFF.
char* HexString(char* previous, int32_t n) { return FormatWork(previous, "%X", static_cast<uint32_t>(n)); }

char* BitString(char* previous, int32_t n) {
  char* work = GrowWorkBuffer(33);
  uint32_t bits = static_cast<uint32_t>(n);
  work[0] = '%';
  // The highest bit comes first, so 5 gives '%', 29 zeros and then 101.
  for (int i = 0; i < 32; ++i) work[1 + i] = (bits >> (31 - i)) & 1u ? '1' : '0';
  work[33] = '\0';
  return ReturnWorkString(previous);
}

int32_t StringToFloat(const char* text) {
  float value = StringToFloatValue(text);
  // Truncation of a float outside the int32 range is undefined: saturate.
  if (std::isnan(value)) return 0;
  // The bound is 2^31 because a float cannot hold INT32_MAX: "2147483647" is rounded up to
  // 2147483648 and is caught here. The lower bound itself fits, hence the strict comparison.
  if (value >= 2147483648.0f) return INT32_MAX;
  if (value < -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(value);
}

float StringToFloatValue(const char* text) {
  if (!text) return 0.0f;
  // A plain integer of up to nine digits, as data files mostly hold, is exact
  // in a double: the same value strtod gives, without its cost.
  const char* p = text;
  // The sign is kept apart and applied to the double, so "-0" gives negative zero just as strtod
  // does.
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  if (*p >= '0' && *p <= '9') {
    int32_t n = 0;
    int digits = 0;
    // Nine digits reach at most 999999999, which fits an int32. A tenth leaves `p` on a digit, and
    // the text goes to strtod.
    while (*p >= '0' && *p <= '9' && digits < 9) {
      n = n * 10 + (*p - '0');
      ++p;
      ++digits;
    }
    if (*p == '\0') {
      double value = static_cast<double>(n);
      return static_cast<float>(negative ? -value : value);
    }
    // A plain decimal fraction of up to fifteen digits in all: the digits as
    // one integer, exact in a double, divided by an exact power of ten is
    // the correctly rounded double that strtod gives.
    if (*p == '.') {
      int64_t whole = n;
      int total = digits;
      int decimals = 0;
      const char* q = p + 1;
      // For "-12.50" this makes `whole` 1250 with 2 decimals, which gives 12.5 and then -12.5. A
      // sixteenth digit stops the loop early and sends the text to strtod.
      while (*q >= '0' && *q <= '9' && total < 15) {
        whole = whole * 10 + (*q - '0');
        ++q;
        ++total;
        ++decimals;
      }
      if (*q == '\0') {
        static constexpr double kPowers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7,
                                             1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
        const double value = static_cast<double>(whole) / kPowers[decimals];
        return static_cast<float>(negative ? -value : value);
      }
    }
  }
  // Takes the rest from the start of the text: leading spaces, exponents, a missing whole part as
  // in ".5", longer numbers and trailing characters.
  return static_cast<float>(std::strtod(text, nullptr));
}

int64_t StringToInt64(const char* text) {
  if (!text) return 0;
  // strtoll gives 0 when there are no digits and saturates at the int64 limits.
  return static_cast<int64_t>(std::strtoll(text, nullptr, 10));
}

char* CharToString(char* previous, int32_t code) {
  // Higher bits are ignored: 321 gives 'A' (65), and 256 gives the empty string.
  char c = static_cast<char>(code & 0xFF);
  return CopyToNewString(previous, &c, c ? 1 : 0);
}

int32_t CharCode(const char* text) { return text ? static_cast<unsigned char>(text[0]) : 0; }

int32_t StringLength(const char* text) { return static_cast<int32_t>(Length(text)); }

char* LeftString(char* previous, const char* text, int32_t n) {
  char* work = LoadWork(text);
  size_t length = Length(text);
  // An `n` at or beyond the length keeps the whole text.
  if (n < 1) work[0] = '\0';
  else if (static_cast<size_t>(n) < length) work[n] = '\0';
  return ReturnWorkString(previous);
}

char* RightString(char* previous, const char* text, int32_t n) {
  char* work = LoadWork(text);
  size_t length = Length(text);
  if (n <= 0) {
    work[0] = '\0';
  } else if (static_cast<size_t>(n) < length) {
    // The ranges can overlap, which memcpy does not allow: the last 3 characters of "abcde" move
    // from offset 2 to 0.
    std::memmove(work, work + (length - n), static_cast<size_t>(n));
    work[n] = '\0';
  }
  return ReturnWorkString(previous);
}

char* MidString(char* previous, const char* text, int32_t position) {
  char* work = LoadWork(text);
  size_t length = Length(text);
  if (position < 1 || static_cast<size_t>(position) > length) {
    work[0] = '\0';
  } else {
    work[0] = work[position - 1];
    work[1] = '\0';
  }
  return ReturnWorkString(previous);
}

char* UpperString(char* previous, const char* text) {
  for (char* c = LoadWork(text); *c; ++c)
    if (*c >= 'a' && *c <= 'z') *c = static_cast<char>(*c - 'a' + 'A');
  return ReturnWorkString(previous);
}

char* LowerString(char* previous, const char* text) {
  for (char* c = LoadWork(text); *c; ++c)
    if (*c >= 'A' && *c <= 'Z') *c = static_cast<char>(*c - 'A' + 'a');
  return ReturnWorkString(previous);
}

char* SpaceString(char* previous, int32_t n) {
  size_t count = n > 0 ? static_cast<size_t>(n) : 0;
  char* work = GrowWorkBuffer(count);
  std::memset(work, ' ', count);
  work[count] = '\0';
  return ReturnWorkString(previous);
}

char* ReverseString(char* text) {
  if (!text) return nullptr;
  size_t length = std::strlen(text);
  // `j` stays one past the character to swap. "abcd" swaps a with d, then b with c, and stops at i
  // = 2, j = 2. The test also holds for an empty text, where `j - 1` would wrap around.
  for (size_t i = 0, j = length; i + 1 < j; ++i, --j) std::swap(text[i], text[j - 1]);
  return text;
}

int32_t FindChar(const char* text, const char* characters) {
  if (!text || !characters || !*characters) return 0;
  // Only the first of `characters` is searched for.
  const char* at = std::strchr(text, characters[0]);
  return at ? static_cast<int32_t>(at - text) + 1 : 0;
}

int32_t FindLastChar(const char* text, const char* characters) {
  if (!text || !characters || !*characters) return 0;
  const char* at = std::strrchr(text, characters[0]);
  return at ? static_cast<int32_t>(at - text) + 1 : 0;
}

int32_t FindString(const char* text, const char* pattern) {
  const char* haystack = text ? text : "";
  // An empty or null pattern matches at the start and gives 1, even in an empty text, whereas
  // FindChar gives 0.
  const char* at = std::strstr(haystack, pattern ? pattern : "");
  return at ? static_cast<int32_t>(at - haystack) + 1 : 0;
}

int32_t StringsEqual(const char* a, const char* b) {
  return std::strcmp(a ? a : "", b ? b : "") == 0 ? 1 : 0;
}

char* FirstToken(char* previous, const char* text, const char* delimiters) {
  TextModule& m = Module();
  size_t length = Length(text);
  if (m.tokens.size() <= length) m.tokens.assign(length + 2, 0);
  // The text is copied before ScanToken releases `previous`, and NextToken no longer needs the
  // caller's string.
  if (length) std::memcpy(m.tokens.data(), text, length);
  m.tokens[length] = '\0';
  m.tokenPosition = 0;
  return ScanToken(previous, delimiters);
}

char* NextToken(char* previous, const char* delimiters) { return ScanToken(previous, delimiters); }

char* GetTextFont(char* previous) {
  const std::string& face = Module().font.face;
  return CopyToNewString(previous, face.data(), face.size());
}

}  // namespace engine::text
