// The X reader itself: header forms, template declarations, references by
// name, unknown objects kept as they stand, and the checked value cursor.
#include <gtest/gtest.h>

#include <cstring>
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
