// The key -> field lookup that every data attribute passes through.
#include <gtest/gtest.h>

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
