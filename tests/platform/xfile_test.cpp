// The X reader itself: header forms, template declarations, references by
// name, unknown objects kept as they stand, and the checked value cursor.
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <zlib.h>

#include "platform/xfile/xfile.h"
#include "tests/support/test_helpers.h"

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

  // A file's own declaration of a standard name stands before the built-in
  // one, in that file only; the last of two declarations counts.
  auto declaring = ParseText(
      "xof 0303txt 0032\n"
      "template Header { <3D82AB43-62DA-11CF-AB39-0020AF71E433> WORD major; WORD minor; }\n"
      "template Header { <3D82AB43-62DA-11CF-AB39-0020AF71E433> DWORD flags; }\n");
  ASSERT_TRUE(declaring);
  ASSERT_TRUE(declaring->FindTemplate("Header"));
  EXPECT_EQ(declaring->FindTemplate("Header")->members.size(), 1u);
  ASSERT_TRUE(file->FindTemplate("Header"));
  EXPECT_EQ(file->FindTemplate("Header")->members.size(), 3u);
  EXPECT_EQ(xf::NewTextFile()->FindTemplate("Header")->members.size(), 3u);
  EXPECT_EQ(file->FindTemplate("NoSuchTemplate"), nullptr);
}

// A reference names the last object of its name; asked for a template, only
// objects of that template count, so a material and a frame may share a name.
TEST(XReader, ReferencesOfOneNameByTemplate) {
  auto file = ParseText(
      "xof 0303txt 0032\n"
      "Material roof { 1;0;0;1;; 0; 0;0;0;; 0;0;0;; }\n"
      "Frame roof { }\n"
      "Frame wall { }\n");
  ASSERT_TRUE(file);
  ASSERT_EQ(file->topLevel.size(), 3u);
  const xf::DataObject* material = file->topLevel[0];
  const xf::DataObject* frame = file->topLevel[1];
  struct ResolveCase {
    const char* name;
    const char* templateName;
    const xf::DataObject* found;
  };
  const ResolveCase cases[] = {
      {"roof", "", frame},           {"roof", "Frame", frame}, {"roof", "Material", material},
      {"roof", "Mesh", nullptr},     {"wall", "Material", nullptr}, {"", "Material", nullptr},
  };
  for (const ResolveCase& c : cases)
    EXPECT_EQ(file->Resolve(c.name, c.templateName), c.found) << c.name << " as " << c.templateName;
}

// Exporters write the standard template names and the keywords in letter
// cases of their own: an object of a standard template takes the standard
// spelling; other templates keep theirs.
TEST(XReader, TemplateNamesInAnyCase) {
  struct NameCase {
    const char* written;
    const char* read;
  };
  const NameCase cases[] = {
      {"TextureFilename", "TextureFilename"}, {"TextureFileName", "TextureFilename"},
      {"texturefilename", "TextureFilename"}, {"frame", "Frame"},
      {"MESHMATERIALLIST", "MeshMaterialList"}, {"Wheel", "Wheel"}, {"wheel", "wheel"},
  };
  for (const NameCase& c : cases) {
    auto file = ParseText(std::string("xof 0303txt 0032\n") +
                          "Template TextureFileName { <A42790E1-7810-11cf-8F52-0040333594A3> STRING filename; }\n"
                          "template Wheel { DWORD spokes; ARRAY FLOAT sizes[spokes]; }\n" +
                          c.written + " named { \"x\"; }\n");
    ASSERT_TRUE(file) << c.written;
    ASSERT_EQ(file->topLevel.size(), 1u);
    EXPECT_EQ(file->topLevel[0]->templateName, c.read) << c.written;
    EXPECT_EQ(file->topLevel[0]->name, "named");
  }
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

// A run of values read at once reads as each value read alone: floats, an
// integer or a wide number among them, and a run past the end fails.
TEST(XReader, FloatRunsReadAsEachValueReads) {
  auto file = ParseText("xof 0303txt 0032\nThing { 0.5; -1.25; 3; 1e300; 0.1; \"name\"; }\n");
  ASSERT_TRUE(file);
  const xf::DataObject& o = *file->topLevel[0];
  struct Run {
    size_t skip, count;
    bool ok;
  };
  for (const Run r : {Run{0, 2, true}, Run{0, 5, true}, Run{1, 3, true}, Run{4, 1, true}, Run{0, 6, false},
                      Run{3, 4, false}}) {
    SCOPED_TRACE(testing::Message() << r.skip << "+" << r.count);
    xf::Cursor run(o), each(o);
    for (size_t i = 0; i < r.skip; ++i) {
      run.Number();
      each.Number();
    }
    std::vector<float> got(r.count, -7.0f), expected(r.count);
    run.Floats(got.data(), r.count);
    for (float& v : expected) v = each.Float();
    EXPECT_EQ(run.ok(), r.ok);
    EXPECT_EQ(each.ok(), r.ok);
    if (r.ok) {
      EXPECT_EQ(std::memcmp(got.data(), expected.data(), r.count * sizeof(float)), 0);
    }
  }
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

// Every number form reads as the double the full conversion gives would read
// (the short path for plain integers and decimals must round exactly as it
// does, and a value kept in 32 bits must read as the whole value): its float,
// its bits (for integers their 32 bits), its value where that is whole (a
// negative one no float holds may read as its float: every count refuses
// both), and the count it gives or refuses. `numbers` stand in one data
// object, each followed by its separator.
void ExpectNumbersReadAsTheFullConversion(const std::vector<std::string>& numbers,
                                          const std::vector<std::string>& separators) {
  std::string text = "xof 0303txt 0032\nNumbers {\n";
  for (size_t i = 0; i < numbers.size(); ++i) text += numbers[i] + separators[i % separators.size()];
  text += "\n}\n";
  std::string error;
  auto file = ParseText(text, &error);
  ASSERT_TRUE(file) << error;
  ASSERT_EQ(file->topLevel.size(), 1u);
  const xf::DataObject& object = *file->topLevel[0];
  ASSERT_EQ(object.ValueCount(), numbers.size());
  xf::Cursor floats(object), bits(object), values(object);
  int failures = 0;
  for (size_t i = 0; i < numbers.size() && failures < 10; ++i) {
    SCOPED_TRACE(numbers[i]);
    const std::string& number = numbers[i];
    const char* first = number[0] == '+' ? number.c_str() + 1 : number.c_str();
    double expected = 0;
    std::from_chars(first, number.c_str() + number.size(), expected);
    const bool integer = number.find_first_of(".eE") == std::string::npos;
    const xf::Value v = object.ValueAt(i);
    const uint32_t expectedBits =
        integer ? static_cast<uint32_t>(static_cast<int64_t>(std::fmax(-2147483648.0, std::fmin(expected, 4294967295.0))))
                : std::bit_cast<uint32_t>(static_cast<float>(expected));
    const uint32_t floatBits = std::bit_cast<uint32_t>(floats.Float());
    const uint32_t readBits = bits.Bits();
    const double read = values.Number();
    xf::DataObject one;
    one.words = {object.words[i]};
    one.kinds = {object.kinds[i]};
    if (object.kinds[i] == xf::ValueKind::kWide) {
      one.wide = {object.wide[object.words[i]]};
      one.words = {0};
    }
    xf::Cursor count(one);
    const uint32_t n = count.Count(UINT32_MAX);
    const bool whole = expected >= 0 && expected <= 4294967295.0 && (integer || expected == std::floor(expected));
    const bool right = v.isInteger == integer && floatBits == std::bit_cast<uint32_t>(static_cast<float>(expected)) &&
                       readBits == expectedBits &&
                       (expected != std::floor(expected) || std::bit_cast<uint64_t>(read) == std::bit_cast<uint64_t>(expected) ||
                        (expected < 0 && static_cast<double>(static_cast<float>(expected)) == read)) &&
                       (!integer || std::bit_cast<uint64_t>(v.number) == std::bit_cast<uint64_t>(expected)) &&
                       count.ok() == whole && (!whole || n == static_cast<uint32_t>(expected));
    EXPECT_TRUE(right) << "float " << std::hex << floatBits << " bits " << readBits << " number " << read << " count "
                       << count.ok() << " " << n;
    if (!right) ++failures;
  }
  EXPECT_TRUE(floats.ok() && bits.ok() && values.ok());
}

TEST(XReader, NumbersReadAsTheFullConversionReadsThem) {
  const std::vector<std::string> numbers = {
      "0",       "-0",          "+7",        "1",           "-1",           "4294967295",       "4294967296",
      "-2147483648", "-2147483649", "123456789012345", "1234567890123456", "99999999999999999999",
      "0.1",     "-0.1",        "0.2",       "0.3",         "1.000000",     "0.501961",         "-0.250000",
      "3.14159265358979", "0.000001", "0.0000001", "999999.999999", "123456.7890123", "1234567.89012345",
      "0.123456789012345", "0.1234567890123456", "00000000000000012.5", "1e5", "-2.5E-3", ".5", "-.25",
      "+0.75",   "1.7976931348623157e308", "4.9e-324", "2.2250738585072014e-308",
      // Values whose float reads otherwise than the value: a fraction whose
      // float is whole, a whole number no float holds, zeros with a sign.
      "3.0000000001", "1.00000000001", "16777217.0", "4294967295.0", "4294967296.0", "-0.0", "-0.000000",
      "-1e-50", "1e-50"};
  ExpectNumbersReadAsTheFullConversion(numbers, {";\n"});
  // Names that start with digits stay names, and a comment runs to its line's end.
  auto file = ParseText("xof 0303txt 0032\nNumbers {\n1;\n# 1; 2; 3;\n12box { }\n}\n");
  ASSERT_TRUE(file);
  ASSERT_EQ(file->topLevel.size(), 1u);
  EXPECT_EQ(file->topLevel[0]->ValueCount(), 1u);
  ASSERT_EQ(file->topLevel[0]->children.size(), 1u);
  EXPECT_EQ(file->topLevel[0]->children[0].object->templateName, "12box");
}

// Numbers as writers put them, by the hundred thousand from a fixed seed:
// integers and decimals of every length up to the short forms' 15 digits and
// past them, signed or not, with leading zeros, fractions of zeros, values
// about the limits where a float stops holding whole numbers or fractions,
// between every kind of separator. Each reads as the full conversion reads it.
TEST(XReader, WrittenNumbersReadAsTheFullConversionReadsThem) {
  std::mt19937_64 random(20261217);
  auto digits = [&](int n, bool leadingZero) {
    std::string out;
    for (int i = 0; i < n; ++i) out += static_cast<char>('0' + random() % 10);
    if (!leadingZero && n > 1 && out[0] == '0') out[0] = static_cast<char>('1' + random() % 9);
    return out;
  };
  std::vector<std::string> numbers;
  for (const char* edge : {"8388607.5", "8388608.5", "8388607.000001", "16777215.000000", "16777216.000000",
                           "16777217.000000", "-16777215.000000", "16.000001", "15.999999", "1048575.5", "1048576.5",
                           "131071.25", "131072.25", "4294967295", "4294967296", "999999999999999", "0.000000",
                           "-0.000000", "+0.000000", "0000000000.50000", "-0", "+0", "-4294967295", "0.9999999999999"})
    numbers.push_back(edge);
  for (int i = 0; i < 200000; ++i) {
    const int form = static_cast<int>(random() % 8);
    const char* sign = random() % 4 == 0 ? "-" : (random() % 16 == 0 ? "+" : "");
    const int wholeDigits = 1 + static_cast<int>(random() % (form == 0 ? 3 : 16));
    std::string n = sign + digits(wholeDigits, random() % 8 == 0);
    if (form != 1) {
      // Writers put six decimals; others put what they need, up to past the short forms.
      const int fractionDigits = form < 5 ? 6 : 1 + static_cast<int>(random() % 17);
      std::string fraction = digits(fractionDigits, true);
      if (random() % 6 == 0) fraction.assign(static_cast<size_t>(fractionDigits), '0');
      n += "." + fraction;
    }
    numbers.push_back(n);
  }
  ExpectNumbersReadAsTheFullConversion(numbers, {";\n", ",", ";;\n", " , ", ";,\n", "\t;", ";"});
}

}  // namespace

namespace {

// ---- Binary token streams, written here token by token ----

// A binary body and the text body that says the same, built side by side.
class Twin {
 public:
  explicit Twin(int32_t floatBits = 32) : floatBits_(floatBits) {}

  Twin& Open(const std::string& templateName, const std::string& name = "") {
    Name(templateName);
    text_ += templateName + " ";
    if (!name.empty()) {
      Name(name);
      text_ += name + " ";
    }
    Token(10);
    text_ += "{ ";
    return *this;
  }
  Twin& Close() {
    Token(11);
    text_ += "} ";
    return *this;
  }
  Twin& Reference(const std::string& name) {
    Token(10);
    Name(name);
    Token(11);
    text_ += "{ " + name + " } ";
    return *this;
  }
  Twin& Ints(const std::vector<uint32_t>& values) {
    Token(6);
    U32(static_cast<uint32_t>(values.size()));
    for (uint32_t v : values) {
      U32(v);
      text_ += std::to_string(v) + "; ";
    }
    return *this;
  }
  Twin& Floats(const std::vector<double>& values) {
    Token(7);
    U32(static_cast<uint32_t>(values.size()));
    for (double v : values) {
      if (floatBits_ == 64) {
        Raw(&v, 8);
      } else {
        const float f = static_cast<float>(v);
        Raw(&f, 4);
      }
      char buffer[64];
      auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed);
      std::string number(buffer, end);
      if (number.find('.') == std::string::npos) number += ".0";
      text_ += number + "; ";
    }
    return *this;
  }
  Twin& Int(uint32_t v) {
    Token(3);
    U32(v);
    text_ += std::to_string(v) + "; ";
    return *this;
  }
  Twin& String(const std::string& s) {
    Token(2);
    U32(static_cast<uint32_t>(s.size()));
    binary_ += s;
    Token(20);  // its terminator
    text_ += "\"" + s + "\"; ";
    return *this;
  }
  Twin& Semicolon() {
    Token(20);
    text_ += "; ";
    return *this;
  }

  std::string Binary(bool compressed = false) const { return Header(compressed ? "bzip" : "bin ", binary_, compressed); }
  std::string Text(bool compressed = false) const { return Header(compressed ? "tzip" : "txt ", text_, compressed); }

 private:
  std::string Header(const char* format, const std::string& body, bool compressed) const {
    std::string out = std::string("xof 0303") + format + (floatBits_ == 64 ? "0064" : "0032");
    return out + (compressed ? Mszip(body) : body);
  }
  // One MSZIP block (the bodies here are far below a block's 32 KB).
  static std::string Mszip(const std::string& body) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string packed(deflateBound(&z, body.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
    z.avail_in = static_cast<uInt>(body.size());
    z.next_out = reinterpret_cast<Bytef*>(packed.data());
    z.avail_out = static_cast<uInt>(packed.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    packed.resize(z.total_out);
    deflateEnd(&z);
    std::string out;
    const uint32_t finalSize = static_cast<uint32_t>(body.size() + 16);
    out.append(reinterpret_cast<const char*>(&finalSize), 4);
    const uint16_t sizes[2] = {static_cast<uint16_t>(body.size()), static_cast<uint16_t>(packed.size() + 2)};
    out.append(reinterpret_cast<const char*>(sizes), 4);
    return out + "CK" + packed;
  }
  void Token(uint16_t id) { Raw(&id, 2); }
  void U32(uint32_t v) { Raw(&v, 4); }
  void Name(const std::string& n) {
    Token(1);
    U32(static_cast<uint32_t>(n.size()));
    binary_ += n;
  }
  void Raw(const void* p, size_t n) { binary_.append(static_cast<const char*>(p), n); }

  int32_t floatBits_;
  std::string binary_;
  std::string text_;
};

// The parsed tree as one line: objects, names, values (with their kinds) and references.
void Describe(const xf::DataObject& o, std::string& out) {
  out += o.templateName + (o.name.empty() ? "" : ":" + o.name) + "{";
  for (size_t i = 0; i < o.ValueCount(); ++i) {
    const xf::Value v = o.ValueAt(i);
    if (v.isString) {
      out += "s'" + o.strings[v.bits] + "' ";
    } else {
      char buffer[64];
      auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v.number);
      out += (v.isInteger ? "i" : "f") + std::string(buffer, end) + " ";
    }
  }
  for (const xf::Child& c : o.children) {
    if (c.object) {
      Describe(*c.object, out);
    } else {
      out += "&" + c.reference + " ";
    }
  }
  out += "} ";
}
std::string Describe(const std::string& bytes) {
  std::string error;
  auto file = xf::Parse(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &error);
  if (!file) return "refused: " + error;
  std::string out;
  for (const xf::DataObject* o : file->topLevel) Describe(*o, out);
  return out;
}

// An empty list holds no value and is no token of its own: whatever follows
// it (the object's end, a value, a list, a string, a child, a reference) reads
// as it would without it, in every form and float size, and the binary file
// builds the tree its text twin builds.
TEST(XReaderBinary, EmptyListsHoldNothingAndKeepTheStreamInStep) {
  struct Case {
    const char* what;
    void (*build)(Twin&);
    const char* tree;  // what both forms build
  };
  const Case cases[] = {
      {"empty integer list before the end",
       [](Twin& w) { w.Open("Thing", "a").Ints({}).Close().Open("Other").Int(7).Close(); },
       "Thing:a{} Other{i7 } "},
      {"empty float list before the end",
       [](Twin& w) { w.Open("Thing").Ints({1, 2}).Floats({}).Close().Open("Other").Int(7).Close(); },
       "Thing{i1 i2 } Other{i7 } "},
      {"empty lists before the end of a child and of its parent",
       [](Twin& w) { w.Open("Frame", "outer").Open("Frame", "inner").Floats({}).Close().Ints({}).Close(); },
       "Frame:outer{Frame:inner{} } "},
      {"empty lists in a row before the end",
       [](Twin& w) { w.Open("Thing").Ints({}).Floats({}).Ints({}).Close().Open("Other").Close(); },
       "Thing{} Other{} "},
      {"empty integer list before a float list",
       [](Twin& w) { w.Open("Thing").Ints({3}).Ints({}).Floats({3.5, -0.25}).Close(); },
       "Thing{i3 f3.5 f-0.25 } "},
      {"empty float list before an integer list",
       [](Twin& w) { w.Open("Thing").Floats({}).Ints({4, 5}).Close(); },
       "Thing{i4 i5 } "},
      {"empty list before a single integer",
       [](Twin& w) { w.Open("Thing").Floats({}).Int(9).Close(); },
       "Thing{i9 } "},
      {"empty list before a string",
       [](Twin& w) { w.Open("SkinWeights").String("bone").Ints({0}).Ints({}).Floats({}).String("tail").Close(); },
       "SkinWeights{s'bone' i0 s'tail' } "},
      {"empty list before a child object",
       [](Twin& w) { w.Open("Frame", "f").Ints({}).Open("Mesh", "m").Ints({0}).Close().Close(); },
       "Frame:f{Mesh:m{i0 } } "},
      {"empty list before a reference",
       [](Twin& w) { w.Open("Mesh", "m").Close().Open("Frame").Floats({}).Reference("m").Close(); },
       "Mesh:m{} Frame{&m } "},
      {"empty list before a separator",
       [](Twin& w) { w.Open("Thing").Ints({}).Semicolon().Int(1).Close(); },
       "Thing{i1 } "},
      {"empty list after the last object", [](Twin& w) { w.Open("Thing").Int(2).Close().Ints({}); },
       "Thing{i2 } "},
      {"mesh with no faces",
       [](Twin& w) {
         w.Open("Mesh", "m").Ints({1}).Floats({0, 1, 2}).Ints({0}).Floats({}).Ints({}).Close();
       },
       "Mesh:m{i1 f0 f1 f2 i0 } "},
  };
  for (const Case& c : cases) {
    for (int32_t bits : {32, 64}) {
      for (bool compressed : {false, true}) {
        SCOPED_TRACE(std::string(c.what) + (compressed ? ", compressed" : "") + ", " + std::to_string(bits) +
                     "-bit floats");
        Twin w(bits);
        c.build(w);
        EXPECT_EQ(Describe(w.Text(compressed)), c.tree);
        EXPECT_EQ(Describe(w.Binary(compressed)), c.tree);
      }
    }
  }
}

// A list whose count runs past the data is refused, empty or not, in both
// list kinds; so is a file cut inside a list's count.
TEST(XReaderBinary, ListsCutShortAreRefused) {
  struct Case {
    const char* what;
    std::string body;
  };
  auto u16 = [](uint16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); };
  auto u32 = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
  const std::string open = u16(1) + u32(5) + "Thing" + u16(10);
  const Case cases[] = {
      {"integer list longer than the data", open + u16(6) + u32(3) + u32(1) + u32(2) + u16(11)},
      {"float list longer than the data", open + u16(7) + u32(2) + u32(0) + u16(11)},
      {"count cut short", open + u16(6) + u16(0)},
      {"empty list and no end", open + u16(7) + u32(0)},
  };
  for (const Case& c : cases) {
    std::string error;
    const std::string bytes = "xof 0303bin 0032" + c.body;
    EXPECT_FALSE(xf::Parse(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
}

// A string token ends with its own terminator word, a comma or a semicolon:
// either builds the tree the text twin builds. A missing terminator (the next
// token stands there), another word in its place, or a file that ends
// before it or inside it is refused, in plain and compressed binary, rather
// than swallowing the word and reading the rest of the stream out of step.
TEST(XReaderBinary, StringTerminators) {
  auto u16 = [](uint16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); };
  auto u32 = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
  auto name = [&](const std::string& n) { return u16(1) + u32(static_cast<uint32_t>(n.size())) + n; };
  const std::string open = name("TextureFilename") + u16(10);
  const std::string string = u16(2) + u32(7) + "tex.bmp";
  const std::string after = u16(11) + name("Other") + u16(10) + u16(3) + u32(7) + u16(11);
  struct Case {
    const char* what;
    std::string body;
    const char* tree;  // nullptr: refused
  };
  const Case cases[] = {
      {"semicolon", open + string + u16(20) + after, "TextureFilename{s'tex.bmp' } Other{i7 } "},
      {"comma", open + string + u16(19) + after, "TextureFilename{s'tex.bmp' } Other{i7 } "},
      {"comma then a separator", open + string + u16(19) + u16(20) + after,
       "TextureFilename{s'tex.bmp' } Other{i7 } "},
      // Swallowing the '}' would make the next object a child of this one.
      {"terminator missing before the object's end", open + string + after, nullptr},
      {"an opening brace in its place", open + string + u16(10) + after, nullptr},
      {"a word that is no token", open + string + u16(0) + after, nullptr},
      {"a name token in its place", open + string + name("x") + after, nullptr},
      {"an integer token in its place", open + string + u16(3) + u32(5) + after, nullptr},
      {"file ends after the string's text", open + string, nullptr},
      {"file ends inside the terminator", open + string + std::string(1, '\x14'), nullptr},
      {"file ends inside the string's text", open + u16(2) + u32(7) + "tex", nullptr},
  };
  for (const Case& c : cases) {
    for (bool compressed : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (compressed ? ", compressed" : ""));
      std::string bytes = "xof 0303bin 0032" + c.body;
      if (compressed) {
        // The same body in one MSZIP block.
        z_stream z{};
        ASSERT_EQ(deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
        std::string packed(deflateBound(&z, c.body.size()), '\0');
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(c.body.data()));
        z.avail_in = static_cast<uInt>(c.body.size());
        z.next_out = reinterpret_cast<Bytef*>(packed.data());
        z.avail_out = static_cast<uInt>(packed.size());
        ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
        packed.resize(z.total_out);
        deflateEnd(&z);
        const uint32_t finalSize = static_cast<uint32_t>(c.body.size() + 16);
        const uint16_t sizes[2] = {static_cast<uint16_t>(c.body.size()), static_cast<uint16_t>(packed.size() + 2)};
        bytes = "xof 0303bzip0032" + std::string(reinterpret_cast<const char*>(&finalSize), 4) +
                std::string(reinterpret_cast<const char*>(sizes), 4) + "CK" + packed;
      }
      const std::string tree = Describe(bytes);
      if (c.tree != nullptr) {
        EXPECT_EQ(tree, c.tree);
      } else {
        EXPECT_EQ(tree.rfind("refused: ", 0), 0u) << tree;
        EXPECT_GT(tree.size(), std::string("refused: ").size());
      }
    }
  }
  // The text form of the accepted cases builds the same tree.
  EXPECT_EQ(Describe("xof 0303txt 0032 TextureFilename { \"tex.bmp\"; } Other { 7; }"),
            "TextureFilename{s'tex.bmp' } Other{i7 } ");
}

}  // namespace

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The committed model with empty lists (written by tools/models/xfile.py and
// kept in the X reader's fuzz corpus) builds the same tree in binary, 64-bit
// binary and compressed binary as in text, and the lists of no values leave
// the skin bone, the colours, the duplication indices and the key track
// with the values they announce.
TEST(XReaderBinary, EmptyListsModelReadsAlikeInEveryForm) {
  const std::string folder = testsupport::SourceFolder() + "/fuzz/corpus/x_model/";
  const std::string text = ReadFile(folder + "empty-lists-text.x");
  ASSERT_FALSE(text.empty());
  const std::string tree = Describe(text);
  ASSERT_EQ(tree.rfind("refused", 0), std::string::npos) << tree;
  for (const char* name : {"empty-lists-binary.x", "empty-lists-binary64.x", "empty-lists-compressed.x"}) {
    const std::string bytes = ReadFile(folder + name);
    ASSERT_FALSE(bytes.empty()) << name;
    EXPECT_EQ(Describe(bytes), tree) << name;
  }
  const std::string expected[] = {
      "Frame:Root{FrameTransformMatrix{",
      "SkinWeights{s'Root' i0 f1 f0 f0 f0 f0 f1 ",
      "MeshVertexColors{i0 } VertexDuplicationIndices{i0 i3 } } } } ",
      "AnimationKey{i2 i0 } } } ",
  };
  for (const std::string& fragment : expected)
    EXPECT_NE(tree.find(fragment), std::string::npos) << fragment << "\n" << tree;
}

}  // namespace
