// The XML reader: attributes in document order, narrowing, limits, faults.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "data_test_support.h"
#include "game/data/menu_layout.h"
#include "game/data/tables.h"
#include "game/data/universal_data.h"
#include "game/data/xml_reader.h"
#include "tests/support/test_helpers.h"

using namespace game::data;

namespace {

int32_t ParseData(int32_t pass, const std::string& xml) {
  XmlMode = kXmlModeData;
  BeginDataPass(pass);
  return ParseXmlBuffer("test.xml", reinterpret_cast<const uint8_t*>(xml.data()), xml.size());
}

class XmlReaderTest : public ::testing::Test {
 protected:
  void SetUp() override { datatest::ClearTables(); }
};

TEST_F(XmlReaderTest, RowSelectionOutlivesItsElement) {
  ASSERT_EQ(ParseData(1, R"(<u datas="Terrain"><a no="3"/><b name="X"/></u>)"), kXmlParsed);
  EXPECT_STREQ(TerrainTypeTable[3].name, "X");
  EXPECT_STREQ(TerrainTypeTable[0].name, "");
}

TEST_F(XmlReaderTest, EmptyValueReadsAsMinusOne) {
  ParseData(1, R"(<u datas="Weather"><w no="2" name="" maxEntranchement="" timeAir=""/></u>)");
  EXPECT_STREQ(WeatherTable[2].name, "-1");
  EXPECT_EQ(WeatherTable[2].columns.maxEntranchement, -1);
  EXPECT_FLOAT_EQ(WeatherTable[2].columns.timeAir, -1.0f);
}

TEST_F(XmlReaderTest, ValuesAreCutAt998Characters) {
  // A number whose last digit is character 998 is read whole; one more
  // leading zero pushes the digit past the limit.
  std::string whole = std::string(997, '0') + "7";
  std::string tooLong = std::string(998, '0') + "7";
  ParseData(1, "<u datas=\"Terrain\" no=\"1\" maxEntranchement=\"" + whole + "\"/>");
  EXPECT_EQ(TerrainTypeTable[1].columns.maxEntranchement, 7);
  ParseData(1, "<u datas=\"Terrain\" no=\"1\" maxEntranchement=\"" + tooLong + "\"/>");
  EXPECT_EQ(TerrainTypeTable[1].columns.maxEntranchement, 0);

  char out[kXmlTextLimit + 1];
  EXPECT_EQ(std::string(NarrowXmlText(whole.c_str(), out)), whole);
  EXPECT_EQ(std::string(NarrowXmlText(tooLong.c_str(), out)).size(), 998u);
}

TEST_F(XmlReaderTest, TextIsNarrowedToWindows1252) {
  struct Case {
    const char* utf8;
    const char* expected;
  };
  const Case cases[] = {
      {"Stra\xC3\x9F" "e", "Stra\xDF" "e"},   // U+00DF keeps its byte
      {"\xE2\x82\xAC" "5", "\x80" "5"},       // U+20AC maps to 0x80
      {"\xC5\x81\xC3\xB3" "d\xC5\xBA", "\x41\xF3" "d\x7A"},  // U+0141 and U+017A: no mapping, low byte
      {"\xF0\x9F\x98\x80x", "\x00x"},         // U+1F600: low byte 0x00 ends the text
  };
  char out[kXmlTextLimit + 1];
  for (const Case& c : cases) EXPECT_STREQ(NarrowXmlText(c.utf8, out), c.expected) << c.utf8;

  // Through the reader, from a document declared as Windows-1252.
  ParseData(1, "<?xml version=\"1.0\" encoding=\"windows-1252\"?><u datas=\"Terrain\" no=\"4\" name=\"\x80\xE4\"/>");
  EXPECT_STREQ(TerrainTypeTable[4].name, "\x80\xE4");
}

// Values of every length class the reader hands over (empty, one
// character, plain text, text that needs narrowing) reach the fields as the
// file holds them, in UTF-8 and in ISO-8859-1 documents alike; unknown keys
// between them change nothing.
TEST_F(XmlReaderTest, ValuesReachTheirFieldsAsTheFileHoldsThem) {
  struct Case {
    const char* what;
    std::string xml;
  };
  const std::string row =
      " no=\"3\" unknownKey=\"5\" speed=\"7\" CostsPP=\"\" maintenancePP=\"-0.75\" factorySmall=\"1\""
      " carrier=\"yes\" model=\" 12\" zz=\"\" buildTimeWeeks=\"1e2\" histPrice=\"0000000000042\"";
  const Case cases[] = {
      {"UTF-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><u datas=\"unitType\"><a" + row +
                    " name=\"Tr\xC3\xA4gerj\xC3\xA4ger\" category=\"\xE2\x82\xAC\"/></u>"},
      {"ISO-8859-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><u datas=\"unitType\"><a" + row +
                         " name=\"Tr\xE4gerj\xE4ger\" category=\"\x80\"/></u>"},
      {"Windows-1252 saved as UTF-8", "<u datas=\"unitType\"><a" + row +
                                          " name=\"Tr\xE4gerj\xE4ger\" category=\"\x80\"/></u>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    datatest::ClearTables();
    datatest::ErrorCapture capture;
    ASSERT_EQ(ParseData(2, c.xml), kXmlParsed);
    const UnitTypeRecord& unit = UnitTypeTable[3];
    EXPECT_STREQ(unit.name, "Tr\xE4gerj\xE4ger");
    // The euro sign of the other two documents narrows to 0x80; ISO-8859-1
    // reads that byte as the control character U+0080, which keeps it.
    EXPECT_STREQ(unit.category, "\x80");
    EXPECT_EQ(unit.speed, 7);
    EXPECT_EQ(unit.CostsPP, -1);
    EXPECT_FLOAT_EQ(unit.maintenancePP, -0.75f);
    EXPECT_EQ(unit.factorySmall, 1);
    EXPECT_EQ(unit.carrier, 1);
    EXPECT_EQ(unit.model, 12);
    EXPECT_EQ(unit.buildTimeWeeks, 100);
    EXPECT_EQ(unit.histPrice, 42);
    EXPECT_TRUE(capture.errors().empty());
  }
}

TEST_F(XmlReaderTest, AttributesActInDocumentOrder) {
  XmlMode = kXmlModeMenu;
  std::string xml = R"(<m><b name="Minimap" pXK1="1"/><b pXK1="5" name="ButtonField" pYK1="6"/></m>)";
  ASSERT_EQ(ParseXmlBuffer("menu.xml", reinterpret_cast<const uint8_t*>(xml.data()), xml.size()), kXmlParsed);
  EXPECT_EQ(ScreenBoxTable[14].pXK1, 5);  // pXK1 came before the second name
  EXPECT_EQ(ScreenBoxTable[0].pXK1, 0);
  EXPECT_EQ(ScreenBoxTable[0].pYK1, 6);
}

TEST_F(XmlReaderTest, MalformedFileKeepsWhatCameBeforeTheFault) {
  datatest::ErrorCapture capture;
  int32_t result = ParseData(1, "<u datas=\"Terrain\">\n<a no=\"1\" name=\"Sea\"/>\n<b no=\"2\" name=\"Land\" <c/>");
  EXPECT_EQ(result, kXmlMalformed);
  EXPECT_STREQ(TerrainTypeTable[1].name, "Sea");
  EXPECT_STREQ(TerrainTypeTable[2].name, "");
  ASSERT_EQ(capture.errors().size(), 1u);
  EXPECT_EQ(capture.errors()[0].file, "test.xml");
  EXPECT_EQ(capture.errors()[0].row, 3);
}

TEST_F(XmlReaderTest, MissingFileIsReportedAndChangesNothing) {
  datatest::ErrorCapture capture;
  EXPECT_EQ(ParseXmlFile("media\\datas\\nothing.xml"), kXmlNoFile);
  ASSERT_EQ(capture.errors().size(), 1u);
  EXPECT_EQ(capture.errors()[0].file, "media\\datas\\nothing.xml");
}

TEST_F(XmlReaderTest, PathsOutsideTheGameFoldersAreRefused) {
  datatest::WriteGameFile("inside.xml", R"(<u datas="Terrain" no="1" name="Inside"/>)");
  datatest::ErrorCapture capture;
  XmlMode = kXmlModeData;
  for (const char* path : {"media\\..\\..\\inside.xml", "/etc/passwd", "C:\\inside.xml", "con.xml"}) {
    BeginDataPass(1);
    EXPECT_EQ(ParseXmlFile(path), kXmlNoFile) << path;
  }
  EXPECT_EQ(capture.errors().size(), 4u);
  BeginDataPass(1);
  EXPECT_EQ(ParseXmlFile("media\\..\\inside.xml"), kXmlNoFile);  // ".." is refused even when it stays inside
  EXPECT_EQ(ParseXmlFile("inside.xml"), kXmlParsed);
  EXPECT_STREQ(TerrainTypeTable[1].name, "Inside");
}

// A document type may not change what the file says: each of these is
// refused with one report naming its line, before any attribute acts.
TEST_F(XmlReaderTest, DocumentTypesThatChangeTheDataAreRefused) {
  datatest::WriteGameFile("defaults.dtd", "<!ATTLIST a name CDATA \"FromDtd\">");
  datatest::WriteGameFile("secret.txt", "SECRET");
  struct Case {
    const char* what;
    std::string xml;
    int line;
    std::string text;  // the report's text
  };
  const std::string body = "<u datas=\"Terrain\" no=\"5\" name=\"Kept\"><a no=\"6\" nameEngl=\"&e;\"/></u>";
  const std::string reference = "document type refers to a parameter entity; file not read";
  const std::string external = "external document type; file not read";
  const Case cases[] = {
      {"internal entity", "<!DOCTYPE u [\n<!ENTITY e \"Hills\">]>" + body, 2, "entity declaration; file not read"},
      {"external entity", "<!DOCTYPE u [\n\n<!ENTITY e SYSTEM \"secret.txt\">]>" + body, 3,
       "entity declaration; file not read"},
      {"parameter entity", "<!DOCTYPE u [<!ENTITY % p \"\">]>" + body, 1, "entity declaration; file not read"},
      {"undeclared parameter entity reference", "<!DOCTYPE u [<!ELEMENT u ANY>\n%p;\n<!ENTITY e \"Hills\">]>" + body, 2,
       reference},
      {"attribute default", "<!DOCTYPE u [\n<!ELEMENT a EMPTY>\n<!ATTLIST a name CDATA \"FromDtd\">]>" + body, 3,
       "attribute default in the document type; file not read"},
      {"fixed attribute", "<!DOCTYPE u [<!ATTLIST a name CDATA #FIXED \"FromDtd\">]>" + body, 1,
       "attribute default in the document type; file not read"},
      {"external document type", "<!DOCTYPE u SYSTEM \"defaults.dtd\">" + body, 1, external},
      {"public document type", "<!DOCTYPE u PUBLIC \"-//x//y\" \"defaults.dtd\">" + body, 1, external},
      {"external document type with an internal part", "<!DOCTYPE u SYSTEM \"defaults.dtd\" [<!ELEMENT u ANY>]>" + body,
       1, external},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    datatest::ClearTables();
    datatest::WriteGameFile("doc.xml", c.xml);
    datatest::ErrorCapture capture;
    XmlMode = kXmlModeData;
    BeginDataPass(1);
    EXPECT_EQ(ParseXmlFile("doc.xml"), kXmlMalformed);
    ASSERT_EQ(capture.errors().size(), 1u);
    EXPECT_EQ(capture.errors()[0].file, "doc.xml");
    EXPECT_EQ(capture.errors()[0].row, c.line);
    EXPECT_EQ(capture.errors()[0].text, c.text);
    for (const TerrainTypeRecord& row : TerrainTypeTable) {
      EXPECT_STREQ(row.name, "");
      EXPECT_STREQ(row.nameEngl, "");
    }
  }
}

// Declarations that change nothing read as before, and the predefined
// entities and character references still work.
TEST_F(XmlReaderTest, DeclarationsWithoutDefaultsAreReadPast) {
  datatest::ErrorCapture capture;
  const std::string xml =
      "<!DOCTYPE u [<!ELEMENT u (a*)><!ELEMENT a EMPTY>"
      "<!ATTLIST a no CDATA #REQUIRED nameEngl CDATA #IMPLIED kind (x|y) #IMPLIED>]>"
      "<u datas=\"Terrain\"><a no=\"6\" nameEngl=\"in&amp;out&#65;\"/></u>";
  EXPECT_EQ(ParseData(1, xml), kXmlParsed);
  EXPECT_STREQ(TerrainTypeTable[6].nameEngl, "in&outA");
  EXPECT_TRUE(capture.errors().empty());
}

TEST_F(XmlReaderTest, NamespacedAttributesArriveByLocalName) {
  ParseData(1, R"(<u xmlns:g="urn:g" datas="Terrain"><a g:no="7" g:name="Hills"/></u>)");
  EXPECT_STREQ(TerrainTypeTable[7].name, "Hills");
  // The local name counts, however long or foreign the namespace's name is.
  ParseData(1, "<u xmlns:h=\"urn:" + std::string(1200, 'x') + "\xC3\xA9\" datas=\"Terrain\"><a h:no=\"8\" " +
                   "h:name=\"Ebene\"/></u>");
  EXPECT_STREQ(TerrainTypeTable[8].name, "Ebene");
}

// Every sample that once broke a reader must fail cleanly in every mode.
TEST_F(XmlReaderTest, MalformedSamplesFailCleanly) {
  std::filesystem::path folder = std::filesystem::path(testsupport::SourceFolder()) / "tests/malformed/xml";
  ASSERT_TRUE(std::filesystem::is_directory(folder));
  datatest::ErrorCapture capture;
  int samples = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    std::string xml = bytes.str();
    for (int32_t mode : {kXmlModeMenu, kXmlModeData}) {
      for (int32_t pass : {1, 2}) {
        XmlMode = mode;
        BeginDataPass(pass);
        EXPECT_EQ(ParseXmlBuffer("sample", reinterpret_cast<const uint8_t*>(xml.data()), xml.size()), kXmlMalformed)
            << entry.path();
      }
    }
    ++samples;
  }
  EXPECT_GT(samples, 0);
}

// Real XML written elsewhere: Debian's iso-codes files go through the reader
// without a fault. Most parse whole; the empty one, and one whose text holds
// a bare "&", stop at their fault with one report that names the line.
TEST_F(XmlReaderTest, IsoCodesFilesGoThrough) {
  const std::filesystem::path folder = "/usr/share/xml/iso-codes";
  if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "iso-codes is not installed";
  int parsed = 0;
  bool sawEmpty = false;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".xml") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    std::string gamePath = "iso\\" + entry.path().filename().string();
    datatest::WriteGameFile(gamePath, bytes.str());
    for (int32_t mode : {kXmlModeMenu, kXmlModeData}) {
      datatest::ErrorCapture capture;
      XmlMode = mode;
      BeginDataPass(2);
      int32_t result = ParseXmlFile(gamePath.c_str());
      SCOPED_TRACE(gamePath + " mode " + std::to_string(mode));
      if (result == kXmlParsed) {
        EXPECT_TRUE(capture.errors().empty());
        ++parsed;
        continue;
      }
      EXPECT_EQ(result, kXmlMalformed);
      ASSERT_EQ(capture.errors().size(), 1u);
      EXPECT_GE(capture.errors()[0].row, 1);
      if (bytes.str().empty()) sawEmpty = true;
    }
  }
  EXPECT_GE(parsed, 10);
  EXPECT_TRUE(sawEmpty);
  // Their attributes name no box and no data table: nothing was written.
  for (const ScreenBoxRecord& box : ScreenBoxTable) EXPECT_EQ(box.pXK1, 0);
  for (const TerrainTypeRecord& row : TerrainTypeTable) EXPECT_STREQ(row.name, "");
}

}  // namespace

namespace {

// Data files as players and modders save them in other editors. Every case
// writes row 1 of the terrain table; the name is the text the game draws in
// its single-byte font, so "Königreich" must arrive with the byte 0xF6.
TEST_F(XmlReaderTest, FilesOfOtherEditorsReadAsWritten) {
  struct Case {
    const char* what;
    std::string xml;
    const char* name;
    int32_t entrenchment;
  };
  const std::string row = "<u datas=\"Terrain\" no=\"1\" ";
  auto utf16le = [](const std::string& ascii, bool mark = true) {
    std::string out = mark ? "\xFF\xFE" : "";
    for (char c : ascii) {
      // The only non-ASCII character of the case is 'ö', given as the byte 0xF6.
      out += c;
      out += '\0';
    }
    return out;
  };
  const Case cases[] = {
      {"UTF-8 with a byte-order mark and CRLF",
       "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<d>\r\n" + row +
           "name=\"K\xC3\xB6nigreich\"\r\n   maxEntranchement=\"3\"/>\r\n</d>\r\n",
       "K\xF6nigreich", 3},
      {"ISO-8859-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n" + row + "name=\"K\xF6nigreich\" maxEntranchement=\"3\"/>",
       "K\xF6nigreich", 3},
      // Windows editors put their euro sign (0x80) into files declared Latin-1 as well.
      {"ISO-8859-1 holding a Windows-1252 euro sign",
       "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n" + row + "name=\"5 \x80\" maxEntranchement=\"3\"/>", "5 \x80", 3},
      {"windows-1252 with sharp s and the euro sign",
       "<?xml version='1.0' encoding='Windows-1252'?>\r\n" + row + "name=\"Stra\xDF" "e \x80\" maxEntranchement=\"3\"/>",
       "Stra\xDF" "e \x80", 3},
      {"latin1, Latin-1's other name", "<?xml version=\"1.0\" encoding=\"latin1\"?>\n" + row + "name=\"K\xF6nigreich\" maxEntranchement=\"3\"/>",
       "K\xF6nigreich", 3},
      // ISO-8859-15 puts the euro sign at 0xA4 and the letters Š š Ž ž Œ œ Ÿ in place of symbols.
      {"ISO-8859-15 with the euro sign and its letters",
       "<?xml version=\"1.0\" encoding=\"ISO-8859-15\"?>\n" + row + "name=\"5 \xA4 \xA6\xBC\xF6\" maxEntranchement=\"3\"/>",
       "5 \x80 \x8A\x8C\xF6", 3},
      // Saved as "ANSI" by a Windows editor, the declaration left as it was.
      {"Windows-1252 bytes under a UTF-8 declaration",
       "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n" + row + "name=\"K\xF6nigreich\" maxEntranchement=\"3\"/>",
       "K\xF6nigreich", 3},
      {"Windows-1252 bytes without a declaration", row + "name=\"K\xF6nigreich \x80\" maxEntranchement=\"3\"/>",
       "K\xF6nigreich \x80", 3},
      {"UTF-16 with a byte-order mark", utf16le("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n" + row +
                                                "name=\"K\xF6nigreich\" maxEntranchement=\"3\"/>"),
       "K\xF6nigreich", 3},
      {"UTF-16 without a byte-order mark", utf16le("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n" + row +
                                                       "name=\"K\xF6nigreich\" maxEntranchement=\"3\"/>", false),
       "K\xF6nigreich", 3},
      // Prefixed names arrive by their local name whatever the encoding; a
      // colon only in a value changes nothing.
      {"a namespace prefix", "<d xmlns:g=\"urn:g\" g:datas=\"Terrain\" g:no=\"1\" g:name=\"Wald\" g:maxEntranchement=\"3\"/>",
       "Wald", 3},
      {"a namespace prefix in UTF-16",
       utf16le("<d xmlns:g=\"urn:g\" g:datas=\"Terrain\" g:no=\"1\" g:name=\"K\xF6nigreich\" g:maxEntranchement=\"3\"/>"),
       "K\xF6nigreich", 3},
      {"a default namespace", "<d xmlns=\"valtoria\" datas=\"Terrain\" no=\"1\" name=\"Wald\" maxEntranchement=\"3\"/>",
       "Wald", 3},
      {"a colon in a value", row + "name=\"Wald 12:00\" maxEntranchement=\"3\"/>", "Wald 12:00", 3},
      {"single quotes", "<d datas='Terrain' no='1' name='\"Bergland\"' maxEntranchement='3'/>", "\"Bergland\"", 3},
      {"character and entity references",
       row + "name=\"K&#246;nig &amp; K&#xF6;nig &lt;&gt;&apos;&quot;\" maxEntranchement=\"&#51;\"/>",
       "K\xF6nig & K\xF6nig <>'\"", 3},
      {"comments and processing instructions between rows",
       "<?xml version=\"1.0\"?>\n<!-- made by hand -->\n<d>\n<?editor keep?>\n<u datas=\"Terrain\"/>\n<!-- row 1 -->\n"
       "<r no=\"1\" name=\"Wald\"/>\n<?editor ignore?>\n<r maxEntranchement=\"3\"/>\n</d>\n<!-- end -->\n",
       "Wald", 3},
      {"whitespace around a number", row + "name=\"Wald\" maxEntranchement=\"  4 \"/>", "Wald", 4},
      {"tab and line break inside a number", row + "name=\"Wald\" maxEntranchement=\"\t4\r\n\"/>", "Wald", 4},
      {"a plus sign", row + "name=\"Wald\" maxEntranchement=\"+5\"/>", "Wald", 5},
      {"a decimal point in an integer column", row + "name=\"Wald\" maxEntranchement=\"5.0\"/>", "Wald", 5},
      {"a decimal comma reads up to the comma", row + "name=\"Wald\" maxEntranchement=\"5,7\"/>", "Wald", 5},
      {"a fraction is truncated toward zero", row + "name=\"Wald\" maxEntranchement=\"-2.9\"/>", "Wald", -2},
      // The game reads a text without a number as 0, as its own files always have.
      {"no number at all", row + "name=\"Wald\" maxEntranchement=\"viel\"/>", "Wald", 0},
      // Texts are copied whole, spaces included.
      {"spaces around a text", row + "name=\" Wald \" maxEntranchement=\"1\"/>", " Wald ", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    datatest::ClearTables();
    ASSERT_EQ(ParseData(1, c.xml), kXmlParsed);
    EXPECT_STREQ(TerrainTypeTable[1].name, c.name);
    EXPECT_EQ(TerrainTypeTable[1].columns.maxEntranchement, c.entrenchment);
  }
}

}  // namespace
