// The key -> field lookup that every data attribute passes through.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "engine/commands/text.h"
#include "game/data/field_rule.h"

using namespace game::data;

namespace {

TEST(FieldIndexTest, FindsEveryKeyAndNothingElse) {
  // Keys of every length class the lookup treats apart (under 4, 4 to 7,
  // 8 to 16, longer), and neighbours that share their first and last bytes.
  const std::vector<std::string> keys = {"a",          "no",          "ZOC",         "name",
                                         "speed",      "nameEngl",    "airAttack",   "airAttack2",
                                         "hardAttack", "softAttack",  "bonusCity",   "bonusSnow",
                                         "air1Attack", "strategicNightAttack",       "strategicNightAttac",
                                         "A-item",     "B-item",      "A-weight",    "B-weight"};
  std::vector<FieldRule> rules;
  for (size_t i = 0; i < keys.size(); ++i) {
    rules.push_back({keys[i].c_str(), FieldKind::Int, static_cast<uint32_t>(i * 4), 4});
  }
  FieldIndex index(rules);
  for (size_t i = 0; i < keys.size(); ++i) {
    const FieldRule* rule = index.Find(keys[i].c_str());
    ASSERT_NE(rule, nullptr) << keys[i];
    EXPECT_EQ(rule->offset, i * 4) << keys[i];
  }
  for (const char* other : {"", "b", "No", "nam", "names", "airAttack3", "airattack", "C-item", "bonusCit",
                            "strategicNightAttacks", "hardAttackhardAttack"}) {
    EXPECT_EQ(index.Find(other), nullptr) << other;
  }
}

TEST(FieldIndexTest, FirstOfTwoRulesWithOneKeyWins) {
  FieldIndex index({{"model", FieldKind::Int, 8, 4}, {"model", FieldKind::Float, 16, 4}, {"x", FieldKind::Int, 0, 4}});
  ASSERT_NE(index.Find("model"), nullptr);
  EXPECT_EQ(index.Find("model")->offset, 8u);
  EXPECT_EQ(index.Find("x")->offset, 0u);
}

// Rows repeat their keys in one order, and the index learns it; what it
// finds must never depend on what it was asked before: keys that share a
// guessed key's start, keys that run past it, unknown keys between known
// ones, rows in another order, and a key held by two rules.
TEST(FieldIndexTest, WhatIsFoundDoesNotDependOnTheOrderAsked) {
  FieldIndex index({{"name", FieldKind::Text, 0, 4},
                    {"nameEngl", FieldKind::Text, 4, 4},
                    {"speed", FieldKind::Int, 8, 4},
                    {"model", FieldKind::Int, 12, 4},
                    {"model", FieldKind::Float, 16, 4},
                    {"a", FieldKind::Int, 20, 4}});
  static const struct {
    const char* key;
    int offset;  // -1: not found
  } kAsked[] = {
      // A row, twice: the second is found through the guesses.
      {"name", 0}, {"nameEngl", 4}, {"speed", 8}, {"model", 12}, {"a", 20},
      {"name", 0}, {"nameEngl", 4}, {"speed", 8}, {"model", 12}, {"a", 20},
      // Where "nameEngl" is guessed: its start, a longer key, nothing, a different case.
      {"name", 0}, {"nameEng", -1}, {"nameEnglX", -1}, {"", -1}, {"NameEngl", -1}, {"nameEngl", 4},
      // Where "name" is guessed after "a"...
      {"a", 20}, {"nam", -1}, {"n", -1}, {"names", -1}, {"name", 0},
      // ...and a row in another order, then the first order again.
      {"speed", 8}, {"a", 20}, {"model", 12}, {"nameEngl", 4}, {"name", 0},
      {"name", 0}, {"nameEngl", 4}, {"speed", 8}, {"model", 12}, {"a", 20},
      // An unknown key between two known ones leaves the guess as it was.
      {"name", 0}, {"unknown", -1}, {"nameEngl", 4}, {"model", 12}, {"model", 12},
  };
  for (size_t i = 0; i < std::size(kAsked); ++i) {
    const FieldRule* rule = index.Find(kAsked[i].key);
    if (kAsked[i].offset < 0) {
      EXPECT_EQ(rule, nullptr) << "ask " << i << " \"" << kAsked[i].key << "\"";
    } else {
      ASSERT_NE(rule, nullptr) << "ask " << i << " \"" << kAsked[i].key << "\"";
      EXPECT_EQ(rule->offset, static_cast<uint32_t>(kAsked[i].offset)) << "ask " << i << " \"" << kAsked[i].key << "\"";
    }
  }
}

TEST(FieldIndexTest, ManyRulesStayFindable) {
  std::vector<std::string> keys;
  for (int i = 0; i < 300; ++i) keys.push_back("field" + std::to_string(i) + "Value");
  std::vector<FieldRule> rules;
  for (size_t i = 0; i < keys.size(); ++i) rules.push_back({keys[i].c_str(), FieldKind::Int, static_cast<uint32_t>(i), 4});
  FieldIndex index(rules);
  for (size_t i = 0; i < keys.size(); ++i) {
    const FieldRule* rule = index.Find(keys[i].c_str());
    ASSERT_NE(rule, nullptr) << keys[i];
    EXPECT_EQ(rule->offset, i);
  }
  EXPECT_EQ(index.Find("field300Value"), nullptr);
}

// Number fields read their text as StringToFloat and StringToFloatValue do:
// plain integers in line, every other text through them. The expected values
// are what those conversions give (C locale, strtod after the plain forms).
TEST(FieldValueTest, NumbersReadAsTheEngineReadsThem) {
  struct Case {
    const char* text;
    int32_t integer;  // IntegerValue
    float number;     // FloatValue
  };
  const Case cases[] = {
      {"", 0, 0.0f},
      {"0", 0, 0.0f},
      {"7", 7, 7.0f},
      {"-1", -1, -1.0f},
      {"-0", 0, -0.0f},  // a negative zero stays one as a float
      {"+5", 5, 5.0f},
      {"007", 7, 7.0f},
      {"0000000000012", 12, 12.0f},  // more digits than the plain form takes
      {"9999999", 9999999, 9999999.0f},
      {"-9999999", -9999999, -9999999.0f},
      {"16777217", 16777216, 16777216.0f},  // past a float's integers: rounded as a float
      {"123456789", 123456792, 123456792.0f},
      {"2147483647", INT32_MAX, 2147483648.0f},
      {"2147483648", INT32_MAX, 2147483648.0f},
      {"-2147483649", INT32_MIN, -2147483648.0f},
      {"99999999999", INT32_MAX, 99999997952.0f},
      {"3.7", 3, 3.7f},
      {"-3.7", -3, -3.7f},
      {"1.", 1, 1.0f},
      {".5", 0, 0.5f},
      {"-.5", 0, -0.5f},
      {" 12", 12, 12.0f},   // leading white space is skipped
      {"\t7", 7, 7.0f},
      {"12 ", 12, 12.0f},   // what follows the number is not looked at
      {"12abc", 12, 12.0f},
      {"1,5", 1, 1.0f},
      {"1e3", 1000, 1000.0f},
      {"1E+2", 100, 100.0f},
      {"2.5e1", 25, 25.0f},
      {"1e-50", 0, 0.0f},
      {"0x10", 16, 16.0f},
      {"abc", 0, 0.0f},
      {"yes", 0, 0.0f},
      {"-", 0, 0.0f},
      {"+", 0, 0.0f},
      {"--1", 0, 0.0f},
      {"3e", 3, 3.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    const auto length = static_cast<uint32_t>(std::strlen(c.text));
    EXPECT_EQ(IntegerValue(c.text, length), c.integer);
    const float number = FloatValue(c.text, length);
    EXPECT_EQ(std::memcmp(&number, &c.number, sizeof number), 0) << number << " against " << c.number;
    // The same as the engine's conversions, bit for bit.
    EXPECT_EQ(IntegerValue(c.text, length), StringToFloat(c.text));
    const float engine = StringToFloatValue(c.text);
    EXPECT_EQ(std::memcmp(&number, &engine, sizeof number), 0);
  }
  // Out of range and not a number: saturated and zero as integers.
  EXPECT_EQ(IntegerValue("1e50", 4), INT32_MAX);
  EXPECT_EQ(IntegerValue("-inf", 4), INT32_MIN);
  EXPECT_EQ(IntegerValue("nan", 3), 0);
  EXPECT_TRUE(std::isinf(FloatValue("1e50", 4)));
  EXPECT_TRUE(std::isnan(FloatValue("nan", 3)));
}

// Each kind of field as a row of a table reads it, with the text's length given.
TEST(FieldValueTest, FieldsTakeTheirKindOfValue) {
  struct Row {
    int32_t count;
    float weight;
    char name[6];
    uint8_t flagOne;
    uint8_t flagYes;
    int32_t index;
    int32_t divisor;
  };
  const FieldRule rules[] = {
      {"count", FieldKind::Int, offsetof(Row, count), 4},
      {"weight", FieldKind::Float, offsetof(Row, weight), 4},
      {"name", FieldKind::Text, offsetof(Row, name), sizeof(Row::name)},
      {"flagOne", FieldKind::FlagOne, offsetof(Row, flagOne), 1},
      {"flagYes", FieldKind::FlagYes, offsetof(Row, flagYes), 1},
      {"index", FieldKind::Index, offsetof(Row, index), 4, -1, 9},
      {"divisor", FieldKind::Divisor, offsetof(Row, divisor), 4},
  };
  Row row{};
  const auto apply = [&](int rule, const char* value) {
    ApplyField(rules[rule], &row, value, static_cast<uint32_t>(std::strlen(value)), 3);
  };
  apply(0, "-42");
  EXPECT_EQ(row.count, -42);
  apply(1, "0.25");
  EXPECT_EQ(row.weight, 0.25f);
  apply(2, "Panzer");  // cut to the field's width minus one
  EXPECT_STREQ(row.name, "Panze");
  apply(2, "Gr\xF6\xDF");  // Windows-1252 text as it stands
  EXPECT_STREQ(row.name, "Gr\xF6\xDF");
  apply(3, "1.9");
  EXPECT_EQ(row.flagOne, 1);
  apply(3, "2");
  EXPECT_EQ(row.flagOne, 0);
  apply(4, "yes");
  EXPECT_EQ(row.flagYes, 1);
  apply(4, "yes ");
  EXPECT_EQ(row.flagYes, 0);
  apply(5, "9");
  EXPECT_EQ(row.index, 9);
  apply(5, "10");  // reported elsewhere, not stored
  EXPECT_EQ(row.index, 9);
  apply(6, "0");  // stored all the same
  EXPECT_EQ(row.divisor, 0);
}

}  // namespace
