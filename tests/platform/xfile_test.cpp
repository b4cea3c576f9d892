// The X reader itself: header forms, template declarations, references by
// name, unknown objects kept as they stand, and the checked value cursor.
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>

#include "platform/xfile/xfile.h"

namespace {

namespace xf = platform::xfile;

std::unique_ptr<xf::File> ParseText(const std::string& text, std::string* error = nullptr) {
  return xf::Parse(reinterpret_cast<const uint8_t*>(text.data()), text.size(), error);
}

TEST(XReader, HeadersAndDeclarations) {
  struct HeaderCase {
    const char* header;
    bool accepted;
  };
  const HeaderCase headers[] = {
      {"xof 0303txt 0032", true},  {"xof 0302txt 0064", true}, {"xof 0303txt 0016", false},
      {"xof 0303zip 0032", false}, {"xfo 0303txt 0032", false}, {"xof 0303", false},
  };
  for (const HeaderCase& h : headers) {
    std::string error;
    EXPECT_EQ(static_cast<bool>(ParseText(std::string(h.header) + "\nHeader { 1; 0; 1; }\n", &error)), h.accepted)
        << h.header << " " << error;
  }

  auto file = ParseText(
      "xof 0303txt 0032\n"
      "// a comment\n# another\n"
      "template Wheel { <01234567-89AB-CDEF-0123-456789ABCDEF> DWORD spokes; array FLOAT sizes[spokes]; [...] }\n"
      "Wheel front { 3; 1.5, -2.25e1, .5e0; \"tag\"; Frame inner { } }\n"
      "Frame user { { front } { missing } }\n");
  ASSERT_TRUE(file);
  const xf::Template* wheel = file->FindTemplate("Wheel");
  ASSERT_TRUE(wheel);
  ASSERT_EQ(wheel->members.size(), 2u);
  EXPECT_TRUE(wheel->members[1].array);
  EXPECT_EQ(wheel->members[1].dimensions, (std::vector<std::string>{"spokes"}));
  EXPECT_TRUE(wheel->open);
  EXPECT_TRUE(file->FindTemplate("SkinWeights"));  // built in
  ASSERT_EQ(file->topLevel.size(), 2u);
  EXPECT_EQ(file->topLevel[1]->children[0].reference, "front");
  EXPECT_EQ(file->Resolve("front"), file->topLevel[0]);
  EXPECT_EQ(file->Resolve("missing"), nullptr);
  EXPECT_EQ(file->topLevel[0]->children[0].object->name, "inner");
  xf::Cursor c(*file->topLevel[0]);
  EXPECT_EQ(c.Number(), 3.0);
  EXPECT_EQ(c.Number(), 1.5);
  EXPECT_EQ(c.Number(), -22.5);
  EXPECT_EQ(c.Number(), 0.5);  // a leading point is part of the number
  EXPECT_EQ(c.Text(), "tag");
  EXPECT_TRUE(c.ok());
}

TEST(XReader, CursorRefusesWhatTheDataDoesNotHold) {
  auto file = ParseText("xof 0303txt 0032\nThing { 2; 7, 8; \"name\"; 4294967295; -1; }\n");
  ASSERT_TRUE(file);
  const xf::DataObject& o = *file->topLevel[0];
  {
    xf::Cursor c(o);
    EXPECT_EQ(c.Count(c.left()), 2u);
    EXPECT_EQ(c.Number(), 7.0);
    EXPECT_EQ(c.Number(), 8.0);
    EXPECT_EQ(c.Text(), "name");
    EXPECT_EQ(c.Bits(), 0xFFFFFFFFu);
    EXPECT_EQ(c.Bits(), 0xFFFFFFFFu);  // -1 as a DWORD
    EXPECT_TRUE(c.ok());
    c.Number();
    EXPECT_FALSE(c.ok());  // past the end
  }
  struct CountCase {
    uint64_t limit;
    bool ok;
  };
  for (const CountCase k : {CountCase{1, false}, CountCase{2, true}}) {
    xf::Cursor c(o);
    c.Count(k.limit);
    EXPECT_EQ(c.ok(), k.ok) << k.limit;
  }
  xf::Cursor text(o);
  text.Text();  // a number where a string should be
  EXPECT_FALSE(text.ok());
}

// Written floats read back to the same value; the writer ignores the locale.
TEST(XReader, WrittenFloatsReadBackExactly) {
  for (float v : {0.1f, -123.456f, 1e-7f, 3.4028235e38f, 0.0f}) {
    const std::string text = xf::TextHeader() + "V { " + xf::FormatFloat(v) + "; }\n";
    auto file = ParseText(text);
    ASSERT_TRUE(file) << text;
    xf::Cursor c(*file->topLevel[0]);
    EXPECT_EQ(c.Float(), v) << text;
  }
}

}  // namespace

namespace {

// Every number form reads to the double the full conversion gives (the short
// path for plain integers and decimals must round exactly as it does), its
// float bits and, for integers, its 32 bits; names that start with digits stay
// names, and a comment runs to its line's end.
TEST(XReader, NumbersReadAsTheFullConversionReadsThem) {
  const char* const numbers[] = {
      "0",       "-0",          "+7",        "1",           "-1",           "4294967295",       "4294967296",
      "-2147483648", "-2147483649", "123456789012345", "1234567890123456", "99999999999999999999",
      "0.1",     "-0.1",        "0.2",       "0.3",         "1.000000",     "0.501961",         "-0.250000",
      "3.14159265358979", "0.000001", "0.0000001", "999999.999999", "123456.7890123", "1234567.89012345",
      "0.123456789012345", "0.1234567890123456", "00000000000000012.5", "1e5", "-2.5E-3", ".5", "-.25",
      "+0.75",   "1.7976931348623157e308", "4.9e-324", "2.2250738585072014e-308"};
  std::string text = "xof 0303txt 0032\nNumbers {\n";
  for (const char* n : numbers) text += std::string(n) + ";\n";
  text += "# 1; 2; 3;\n12box { }\n}\n";
  std::string error;
  auto file = ParseText(text, &error);
  ASSERT_TRUE(file) << error;
  ASSERT_EQ(file->topLevel.size(), 1u);
  const xf::DataObject& object = *file->topLevel[0];
  ASSERT_EQ(object.values.size(), std::size(numbers));
  for (size_t i = 0; i < std::size(numbers); ++i) {
    SCOPED_TRACE(numbers[i]);
    const char* first = numbers[i][0] == '+' ? numbers[i] + 1 : numbers[i];
    double expected = 0;
    std::from_chars(first, first + std::strlen(first), expected);
    const xf::Value& v = object.values[i];
    EXPECT_EQ(std::bit_cast<uint64_t>(v.number), std::bit_cast<uint64_t>(expected));
    const bool integer = std::strpbrk(numbers[i], ".eE") == nullptr;
    EXPECT_EQ(v.isInteger, integer);
    if (integer) {
      EXPECT_EQ(v.bits, static_cast<uint32_t>(static_cast<int64_t>(
                            std::fmax(-2147483648.0, std::fmin(expected, 4294967295.0)))));
    } else {
      EXPECT_EQ(v.bits, std::bit_cast<uint32_t>(static_cast<float>(expected)));
    }
  }
  ASSERT_EQ(object.children.size(), 1u);
  EXPECT_EQ(object.children[0].object->templateName, "12box");
}

}  // namespace
