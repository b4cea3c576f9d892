// The key -> field lookup that every data attribute passes through.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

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

}  // namespace
