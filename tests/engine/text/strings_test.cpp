/*
 * Checks the text commands through calls paired with expected results, then the engine::text
 * functions that draw storage from the core's AllocString hook. The commands hand back pointers
 * the tests never free. FirstToken starts a text and NextToken carries on in it, so those calls
 * depend on their order. The engine::text calls instead take the previous string, release it and
 * return a new one that ends with ReleaseString. The last test swaps in a counting allocator and
 * removes it again at its end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "engine/commands/text.h"
#include "engine/core/core_data.h"
#include "engine/core/error.h"
#include "engine/text/text.h"

namespace {

// The call is stored as a function, so it runs inside the loop right before its own check. Results
// computed while the table was built could be overwritten by a later row that uses the same
// command.
struct TextCase {
  const char* name;
  std::function<const char*()> call;
  const char* expected;  // null: the command returns null
};

TEST(StringCommands, TextResults) {
  // CharToString keeps the low byte, so 0x141 gives 0x41, "A". MidString counts from 1: position 3
  // of "abc" is "c", while 0 and 4 give an empty text. Case changes leave bytes outside ASCII
  // alone, and 0.1f shows its float rounding at eleven significant digits.
  const std::vector<TextCase> cases = {
      {"int", [] { return IntToString(-1943); }, "-1943"},
      {"float 0.1", [] { return FloatToString(0.1f); }, "0.10000000149"},
      {"float whole", [] { return FloatToString(2.0f); }, "2"},
      {"double", [] { return DoubleToString(0.1); }, "0.1"},
      {"hex", [] { return HexString(255); }, "FF"},
      {"hex negative", [] { return HexString(-1); }, "FFFFFFFF"},
      {"bits 5", [] { return BitString(5); }, "%00000000000000000000000000000101"},
      {"bits negative", [] { return BitString(INT32_MIN); }, "%10000000000000000000000000000000"},
      {"char", [] { return CharToString(0x141); }, "A"},
      {"char 0", [] { return CharToString(0); }, ""},
      {"left 0", [] { return LeftString("abc", 0); }, ""},
      {"left 2", [] { return LeftString("abc", 2); }, "ab"},
      {"left long", [] { return LeftString("abc", 9); }, "abc"},
      {"left null", [] { return LeftString(nullptr, 3); }, ""},
      {"right year", [] { return RightString(IntToString(1943), 2); }, "43"},
      {"right long", [] { return RightString("abc", 5); }, "abc"},
      {"right 0", [] { return RightString("abc", 0); }, ""},
      {"right negative", [] { return RightString("abc", -4); }, ""},
      {"mid 3", [] { return MidString("abc", 3); }, "c"},
      {"mid 4", [] { return MidString("abc", 4); }, ""},
      {"mid 0", [] { return MidString("abc", 0); }, ""},
      {"upper", [] { return UpperString("Abz\xe4!"); }, "ABZ\xe4!"},
      {"lower", [] { return LowerString("AbZ\xc4!"); }, "abz\xc4!"},
      {"spaces", [] { return SpaceString(3); }, "   "},
      {"spaces negative", [] { return SpaceString(-3); }, ""},
  };
  for (const TextCase& c : cases) {
    const char* result = c.call();
    // A null result ends the whole test, so later rows do not run; a wrong text is reported and
    // the loop goes on.
    ASSERT_NE(result, nullptr) << c.name;
    EXPECT_STREQ(result, c.expected) << c.name;
  }
}

TEST(StringCommands, NumberConversions) {
  EXPECT_EQ(StringToFloat("2.9"), 2);
  // The fraction is cut toward zero: -2.9 gives -2, where rounding down would give -3.
  EXPECT_EQ(StringToFloat("-2.9"), -2);
  EXPECT_EQ(StringToFloat(nullptr), 0);
  EXPECT_EQ(StringToFloat("abc"), 0);
  // Values beyond 32 bits stop at the nearest limit. NaN compares false with both limits, so it
  // needs its own path to 0.
  EXPECT_EQ(StringToFloat("1e20"), INT32_MAX);
  EXPECT_EQ(StringToFloat("-1e20"), INT32_MIN);
  EXPECT_EQ(StringToFloat("nan"), 0);
  EXPECT_EQ(StringToFloatValue("2.9"), 2.9f);
  EXPECT_EQ(StringToFloatValue(nullptr), 0.0f);
  // Plain integers take a short way; every text reads as strtod reads it,
  // the sign of zero included.
  for (const char* text : {"0", "-0", "+0", "7", "+7", "-7", "007", "-007", "123456789", "-999999999",
                           "1234567890", "9999999999", "-2147483648", "16777217", "12a", " 5", "5 ", "0x10", "-",
                           "+", "", "1.5", "-1e3", "inf", "99999999999999999999",
                           // Decimal fractions: short ones, ones that round, fifteen digits and past.
                           "0.1", "-0.0", "1.", "-2.", ".5", "2.5.", "1.5e2", "0.3", "3.14159", "-271.828",
                           "0.000001", "16777217.5", "123456789.123456", "99999999.9999999", "0.1234567890123456",
                           "1234567890.5", "1.00000005960464477539", "5.5 ", "7.-1"}) {
    // Parsing as double and then narrowing fixes the rounding: 16777217 is 2^24 + 1, halfway
    // between two floats, and becomes 16777216.
    const float expected = static_cast<float>(std::strtod(text, nullptr));
    const float value = StringToFloatValue(text);
    EXPECT_EQ(value, expected) << '"' << text << '"';
    // -0.0 == 0.0 holds, so the check above cannot tell "-0" from "0"; the sign bit can.
    EXPECT_EQ(std::signbit(value), std::signbit(expected)) << '"' << text << '"';
  }
  EXPECT_EQ(StringToInt64("-9000000000"), -9000000000LL);
  EXPECT_EQ(StringToInt64(nullptr), 0);
  // The byte counts as unsigned; read as a signed char, 0xfc would be -4.
  EXPECT_EQ(CharCode("\xfc"), 252);
  EXPECT_EQ(CharCode(""), 0);
  EXPECT_EQ(CharCode(nullptr), 0);
  EXPECT_EQ(StringLength("hello"), 5);
  EXPECT_EQ(StringLength(nullptr), 0);
}

TEST(StringCommands, Search) {
  // Positions count from 1, which leaves 0 free to mean not found.
  EXPECT_EQ(FindChar("hello", "l"), 3);
  EXPECT_EQ(FindLastChar("hello", "l"), 4);
  EXPECT_EQ(FindChar("hello", "lo"), 3);  // only the first character counts
  EXPECT_EQ(FindChar("hello", "z"), 0);
  EXPECT_EQ(FindChar("hello", ""), 0);
  EXPECT_EQ(FindString("hello", "z"), 0);
  EXPECT_EQ(FindString("hello", "llo"), 3);
  EXPECT_EQ(FindString(nullptr, "a"), 0);
  EXPECT_EQ(StringsEqual("abc", "abc"), 1);
  EXPECT_EQ(StringsEqual("abc", "abC"), 0);
  EXPECT_EQ(StringsEqual(nullptr, ""), 1);
}

// The argument must be a writable array, since the reversal happens in the caller's memory and the
// same pointer comes back.
TEST(StringCommands, ReverseInPlace) {
  char text[] = "abcd";
  EXPECT_EQ(ReverseString(text), text);
  EXPECT_STREQ(text, "dcba");
  char odd[] = "abc";
  EXPECT_STREQ(ReverseString(odd), "cba");
  EXPECT_EQ(ReverseString(nullptr), nullptr);
}

TEST(StringCommands, Tokens) {
  // A run of delimiters counts as one, so no empty token appears between "a" and "b". Once the
  // text is used up, further calls keep returning "".
  EXPECT_STREQ(FirstToken("a,,b", ","), "a");
  EXPECT_STREQ(NextToken(","), "b");
  EXPECT_STREQ(NextToken(","), "");
  EXPECT_STREQ(NextToken(","), "");

  // Leading delimiters are skipped; null delimiters mean a space.
  EXPECT_STREQ(FirstToken("  one two", nullptr), "one");
  EXPECT_STREQ(NextToken(""), "two");
  EXPECT_STREQ(FirstToken(nullptr, ","), "");
  EXPECT_STREQ(FirstToken(",,,", ","), "");

  // A text longer than the token buffer's first size.
  std::string longText(300, 'x');
  longText += ";y";
  EXPECT_EQ(std::string(FirstToken(longText.c_str(), ";")), std::string(300, 'x'));
  EXPECT_STREQ(NextToken(";"), "y");
}

TEST(StringCommands, ResultStaysUntilSameCommandRuns) {
  const char* first = IntToString(7);
  const char* hex = HexString(10);
  // Read after HexString has run: one buffer shared by both commands would now hold "A".
  EXPECT_STREQ(first, "7");
  EXPECT_STREQ(hex, "A");
  // A long input grows the work buffer; later short inputs still work.
  std::string big(1000, 'q');
  EXPECT_EQ(std::string(UpperString(big.c_str())), std::string(1000, 'Q'));
  EXPECT_STREQ(LeftString("xyz", 1), "x");
}

// The core's string service: records sizes, and can refuse storage.
struct AllocLog {
  int allocations = 0;
  int releases = 0;
  // Sizes are noted before the refusal check, so refused requests appear here but not in
  // allocations.
  std::vector<int32_t> sizes;
  bool refuse = false;
} g_alloc;

// One hook does both jobs: a positive size stores new zeroed memory in *str, any other size frees
// *str and sets it to null.
void CountingAlloc(char** str, int32_t size) {
  if (size > 0) {
    g_alloc.sizes.push_back(size);
    if (g_alloc.refuse) {
      *str = nullptr;
      return;
    }
    ++g_alloc.allocations;
    *str = static_cast<char*>(std::calloc(static_cast<size_t>(size), 1));
  } else {
    ++g_alloc.releases;
    std::free(*str);
    *str = nullptr;
  }
}

TEST(StringLibrary, ResultsComeFromCoreServiceAndReleasePrevious) {
  engine::core::CoreData* core = engine::core::GetCoreData();
  core->AllocString = &CountingAlloc;
  engine::core::SetCoreErrorHandler(engine::core::ErrorState());
  engine::text::SetErrorHandler(engine::core::ErrorState());
  engine::text::PassCoreData(core);
  g_alloc = {};

  char* first = engine::text::IntToString(nullptr, 12345);
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(first, "12345");
  ASSERT_EQ(g_alloc.sizes.size(), 1u);
  // Five digits and the terminator make 6.
  EXPECT_EQ(g_alloc.sizes[0], 6);  // exactly length + 1

  // Passing first gives it up: it is freed during this call and must not be read afterwards.
  char* second = engine::text::IntToString(first, 9);
  EXPECT_STREQ(second, "9");
  EXPECT_EQ(g_alloc.releases, 1);
  engine::text::ReleaseString(second);
  EXPECT_EQ(g_alloc.releases, 2);

  // Cleared so that the 101 below can come only from the refused request.
  engine::core::ErrorState()->code = 0;
  g_alloc.refuse = true;
  EXPECT_EQ(engine::text::LeftString(nullptr, "abc", 2), nullptr);
  EXPECT_EQ(engine::core::ErrorState()->code, 101);
  EXPECT_EQ(LeftString("abc", 2), nullptr);

  // The core object outlives this test, so the hook is taken out before other tests can reach it.
  g_alloc.refuse = false;
  engine::text::PassCoreData(nullptr);
  core->AllocString = nullptr;
}

}  // namespace
