// The game's pictures, sheets, manual, texts and cursors as the tools in
// tools/media write them: every file the game loads exists, decodes through
// the game's own readers, has its size and cell grid, keeps the transparent
// colour out of panels and buttons, and a fresh run of the tools gives the
// same files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cursor.h"
#include "platform/image/image_file.h"

namespace fs = std::filesystem;
namespace img = platform::image;

namespace {

fs::path DataRoot() { return fs::path(std::getenv("VALTORIA_SOURCE_DIR")) / "data"; }
fs::path Files() { return DataRoot() / "files"; }

std::vector<uint8_t> ReadAll(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

std::string ReadText(const fs::path& p) {
  auto b = ReadAll(p);
  return std::string(b.begin(), b.end());
}

std::optional<img::Picture> Load(const fs::path& p) {
  auto bytes = ReadAll(p);
  if (bytes.empty()) return std::nullopt;
  return img::Decode(bytes.data(), bytes.size());
}

// A game path (backslashes, any case) to the file in the data folder.
std::optional<fs::path> Resolve(fs::path base, const std::string& gamePath) {
  std::string s = gamePath;
  std::replace(s.begin(), s.end(), '\\', '/');
  std::stringstream parts(s);
  std::string part;
  while (std::getline(parts, part, '/')) {
    if (part.empty()) continue;
    bool found = false;
    if (!fs::is_directory(base)) return std::nullopt;
    for (const auto& e : fs::directory_iterator(base)) {
      std::string a = e.path().filename().string(), b = part;
      std::transform(a.begin(), a.end(), a.begin(), ::tolower);
      std::transform(b.begin(), b.end(), b.begin(), ::tolower);
      if (a == b) {
        base = e.path();
        found = true;
        break;
      }
    }
    if (!found) return std::nullopt;
  }
  return base;
}

bool IsKey(uint32_t argb) { return (argb & 0xFFFFFF) == 0; }

struct Sheet {
  const char* path;  // under data/files
  uint32_t width, height;
  uint32_t columns, rows;  // the cell grid (1 x 1 for a single picture)
};

// Every picture with a fixed size, and its grid.
const Sheet kSheets[] = {
    {"Valtoria/menues/screens/MainMenue_800x600_v102.BMP", 800, 600, 1, 1},
    {"Valtoria/menues/screens/HudButtons.bmp", 640, 152, 8, 4},
    {"Valtoria/menues/screens/ButtonField.bmp", 625, 110, 1, 1},
    {"Valtoria/menues/screens/UnitsField.bmp", 174, 320, 1, 1},
    {"Valtoria/menues/screens/MinimapMarker.bmp", 16, 12, 1, 1},
    {"Valtoria/menues/screens/ExtraDataBox.bmp", 156, 124, 1, 1},
    {"Valtoria/menues/screens/InfoBox.BMP", 400, 400, 1, 1},
    {"Valtoria/menues/screens/ProductionBox.BMP", 560, 590, 1, 1},
    {"Valtoria/menues/screens/ResearchBox.BMP", 560, 590, 1, 1},
    {"Valtoria/menues/screens/PoliticsBox.bmp", 560, 590, 1, 1},
    {"Valtoria/menues/screens/Up-Down-Button.BMP", 20, 40, 1, 2},
    {"Valtoria/menues/screens/MiniMap.BMP", 140, 140, 1, 1},
    {"Valtoria/menues/screens/mini-worldmap.png", 120, 120, 1, 1},
    {"Valtoria/maps/arrow1.bmp", 32, 32, 1, 1},
    {"media/images/NotAllowed.BMP", 64, 64, 1, 1},
    {"media/images/cube_texture.BMP", 64, 64, 1, 1},
    {"media/images/crosshair.png", 32, 32, 1, 1},
    {"media/images/lava1.jpg", 64, 64, 1, 1},
    {"media/images/explosion2.jpg", 64, 64, 1, 1},
    {"media/images/MenueBackground.BMP", 600, 60, 4, 2},
    {"Valtoria/images/Buttons.BMP", 600, 60, 4, 2},
    {"media/images/numbers.png", 100, 60, 5, 3},
    {"media/images/horizontal_scroll-line.BMP", 400, 16, 1, 1},
    {"media/images/button-circle-1.BMP", 16, 16, 1, 1},
    {"media/images/redhome.BMP", 32, 32, 1, 1},
    {"media/images/redleft.BMP", 32, 32, 1, 1},
    {"media/images/redright.BMP", 32, 32, 1, 1},
    {"media/images/oval-grey-button.BMP", 100, 22, 1, 1},
    {"media/images/BorderMarkerTexture.bmp", 32, 32, 1, 1},
    {"media/images/waiting.png", 32, 32, 1, 1},
    {"media/images/blood.png", 32, 32, 1, 1},
    {"media/images/hit.png", 32, 32, 1, 1},
    {"media/images/gunfire1.png", 64, 64, 1, 1},
    {"media/images/laser.png", 16, 16, 1, 1},
    {"media/images/Killed-Allies.jpg", 512, 384, 1, 1},
    {"media/images/Killed-Axis.jpg", 512, 384, 1, 1},
    {"Valtoria/images/TankHullTop.BMP", 106, 90, 1, 1},
    {"Valtoria/images/TankTurretTop.BMP", 134, 134, 1, 1},
    {"Valtoria/images/bordermarker.jpg", 32, 32, 1, 1},
    {"Valtoria/images/flags.png", 400, 400, 8, 8},
    {"Valtoria/images/national-insignias.png", 640, 256, 10, 4},
    {"media/world/TerrainTextures.JPG", 384, 384, 3, 3},
    {"Valtoria/menues/colorphotos/photo000.JPG", 240, 180, 1, 1},
    {"Valtoria/menues/colorphotos/photo001.JPG", 240, 180, 1, 1},
};

const int kMajors[] = {0, 1, 3, 5};
const int kNations[] = {0, 1, 3, 5, 10, 11, 12, 13};

// Box pictures, named with the nation's number; all must fit the 300 x 145 box.
std::vector<std::string> BoxPictures() {
  std::vector<std::string> out;
  const std::string base = "Valtoria/menues/infobox/";
  for (int n : kMajors) {
    for (const char* p : {"NextTurn/player%d.BMP", "Offensive/offensive%d.JPG", "attack/attack%d.JPG",
                          "Movement/movement%d.JPG", "politics/politics%d.JPG", "Research/research%d.JPG",
                          "Production/production%d.JPG", "Orders/orders%d.JPG"}) {
      char name[96];
      std::snprintf(name, sizeof name, p, n);
      out.push_back(base + name);
    }
  }
  for (int n : kNations) {
    for (const char* p : {"LandBattle/TankLeft%d.BMP", "LandBattle/GunRight%d.BMP", "SeaBattle/ShipLeft%d.BMP",
                          "SeaBattle/ShipRight%d.BMP", "AirBattle/BomberLeft%d.BMP",
                          "AirBattle/FighterRight%d.BMP"}) {
      char name[96];
      std::snprintf(name, sizeof name, p, n);
      out.push_back(base + name);
    }
  }
  for (const char* p : {"OrderExecution/Universal.jpg", "politics/DeclarationWar.JPG", "politics/ProvinceTransfer.JPG",
                        "politics/UnitTransfer.JPG"})
    out.push_back(base + p);
  return out;
}

const char* const kScreens[] = {
    "Main.png", "Options.png", "QuitGame.PNG", "SaveGame.png", "LoadGame.png", "SinglePlayer.PNG",
    "LanguageSelection.jpg", "VictoryScreen-Axis.png", "VictoryScreen-Allies.png", "StartCover.JPG",
    "MultiplayerServer.png", "MultiPlayerClient.png",
};

std::vector<std::string> Attribute(const std::string& text, const std::string& name) {
  std::vector<std::string> out;
  std::regex re("\\b" + name + "=\"([^\"]*)\"");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it)
    out.push_back((*it)[1]);
  return out;
}

TEST(Pictures, SheetsHaveTheirSizeAndWholeCells) {
  for (const auto& s : kSheets) {
    SCOPED_TRACE(s.path);
    auto p = Load(Files() / s.path);
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->width, s.width);
    EXPECT_EQ(p->height, s.height);
    EXPECT_EQ(p->width % s.columns, 0u);
    EXPECT_EQ(p->height % s.rows, 0u);
  }
}

TEST(Pictures, BoxPicturesAndScreensDecodeAndFit) {
  for (const auto& name : BoxPictures()) {
    SCOPED_TRACE(name);
    auto p = Load(Files() / name);
    ASSERT_TRUE(p.has_value());
    EXPECT_LE(p->width, 300u);
    EXPECT_LE(p->height, 145u);
  }
  for (const char* name : kScreens) {
    SCOPED_TRACE(name);
    auto p = Load(Files() / "Valtoria/menues" / name);
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->width, 800u);
    EXPECT_EQ(p->height, 600u);
  }
}

// Panels, buttons and the order box pictures are pasted with black as the
// transparent colour: a black pixel inside them would show the map through.
TEST(Pictures, PanelsAndButtonsHaveNoTransparentPixels) {
  std::vector<std::string> solid = {
      "Valtoria/menues/screens/ButtonField.bmp",    "Valtoria/menues/screens/UnitsField.bmp",
      "Valtoria/menues/screens/ExtraDataBox.bmp",   "Valtoria/menues/screens/InfoBox.BMP",
      "Valtoria/menues/screens/ProductionBox.BMP",  "Valtoria/menues/screens/ResearchBox.BMP",
      "Valtoria/menues/screens/PoliticsBox.bmp",    "Valtoria/menues/screens/Up-Down-Button.BMP",
      "Valtoria/menues/screens/MiniMap.BMP",        "Valtoria/menues/screens/HudButtons.bmp",
      "media/images/MenueBackground.BMP",           "media/images/horizontal_scroll-line.BMP",
      "media/images/redhome.BMP",                   "media/images/redleft.BMP",
      "media/images/redright.BMP",                  "Valtoria/images/Buttons.BMP"};
  for (const auto& name : BoxPictures())
    if (name.find("Battle/") == std::string::npos) solid.push_back(name);
  for (const auto& name : solid) {
    SCOPED_TRACE(name);
    auto p = Load(Files() / name);
    ASSERT_TRUE(p.has_value());
    size_t black = std::count_if(p->pixels.begin(), p->pixels.end(), IsKey);
    EXPECT_EQ(black, 0u);
  }
  // The frame: black only in the map window (0-625 x 0-489).
  auto frame = Load(Files() / "Valtoria/menues/screens/MainMenue_800x600_v102.BMP");
  ASSERT_TRUE(frame.has_value());
  size_t outside = 0, inside = 0;
  for (uint32_t y = 0; y < frame->height; ++y)
    for (uint32_t x = 0; x < frame->width; ++x) {
      bool window = x <= 625 && y <= 489;
      if (window) inside += IsKey(frame->At(x, y)) ? 1 : 0;
      else outside += IsKey(frame->At(x, y)) ? 1 : 0;
    }
  EXPECT_EQ(outside, 0u);
  EXPECT_EQ(inside, 626u * 490u);
  // Cut-out pictures do keep a transparent surround: their corners are black.
  struct CutOut {
    const char* name;
    uint32_t x, y;  // a point inside the shape
  } cutOuts[] = {{"Valtoria/menues/infobox/LandBattle/TankLeft0.BMP", 60, 50},
                 {"media/images/NotAllowed.BMP", 32, 4},
                 {"Valtoria/images/national-insignias.png", 32, 28},
                 {"Valtoria/maps/arrow1.bmp", 16, 8}};
  for (const auto& c : cutOuts) {
    SCOPED_TRACE(c.name);
    auto p = Load(Files() / c.name);
    ASSERT_TRUE(p.has_value());
    EXPECT_TRUE(IsKey(p->At(0, 0)));
    EXPECT_FALSE(IsKey(p->At(c.x, c.y)));
  }
}

// The gallery floor is a chequer of tiles 3 and 6 of its 3 x 3 grid: they
// contrast, counted from 0 or from 1.
TEST(Pictures, GalleryFloorTilesContrast) {
  auto p = Load(Files() / "media/world/TerrainTextures.JPG");
  ASSERT_TRUE(p.has_value());
  auto brightness = [&](int tile) {
    uint32_t c = p->At(tile % 3 * 128 + 64 + 8, tile / 3 * 128 + 64 + 8);
    return int((c >> 16) & 255) + int((c >> 8) & 255) + int(c & 255);
  };
  for (auto [a, b] : {std::pair{3, 6}, std::pair{2, 5}}) {
    SCOPED_TRACE(a);
    EXPECT_GT(std::abs(brightness(a) - brightness(b)), 150);
  }
}

// Each HUD button reads its own cell of the button sheet, and every sheet a
// box names divides into the box's grid.
TEST(Pictures, MenuLayoutCellsAreDistinctAndInsideTheirSheets) {
  std::string xml = ReadText(Files() / "media/datas/MenueDatas.xml");
  std::regex box("<box ([^>]*)/>");
  std::map<std::string, std::set<std::pair<int, int>>> used;
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), box); it != std::sregex_iterator(); ++it) {
    std::string attrs = (*it)[1];
    std::string name = Attribute(attrs, "name").at(0), path = Attribute(attrs, "imageFilePath").at(0);
    SCOPED_TRACE(name);
    if (path == "-" || path.back() == '\\') continue;
    int nx = std::stoi(Attribute(attrs, "noTileImagesXK").at(0));
    int ny = std::stoi(Attribute(attrs, "noTileImagesYK").at(0));
    int px = std::stoi(Attribute(attrs, "posTileImagesXK").at(0));
    int py = std::stoi(Attribute(attrs, "posTileImagesYK").at(0));
    auto file = Resolve(Files() / "Valtoria", path);
    ASSERT_TRUE(file.has_value()) << path;
    auto p = Load(*file);
    ASSERT_TRUE(p.has_value()) << path;
    EXPECT_EQ(p->width % nx, 0u);
    EXPECT_EQ(p->height % ny, 0u);
    EXPECT_TRUE(px >= 1 && px <= nx && py >= 1 && py <= ny);
    if (nx * ny > 1) { EXPECT_TRUE(used[path].insert({px, py}).second) << "cell " << px << "," << py << " shared"; }
  }
  EXPECT_FALSE(used.empty());
}

// The sample's units and buildings, its flags and insignia.
TEST(Pictures, EveryPictureTheScenarioNamesExists) {
  std::string xml = ReadText(Files() / "Valtoria/datas/valtoria.xml");
  auto names = Attribute(xml, "imageFileName");
  ASSERT_FALSE(names.empty());
  std::set<std::string> checked;
  for (const auto& n : names) {
    if (n.empty()) continue;  // scenery and weapon models have no picture
    SCOPED_TRACE(n);
    bool building = n.size() > 4 && n.substr(n.size() - 4) == ".bmp";
    std::string small = building ? n : n + ".bmp";
    auto p = Load(Files() / "Valtoria/images/units" / small);
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->width, 100u);
    EXPECT_EQ(p->height, 75u);
    if (!building) {
      auto large = Load(Files() / "Valtoria/images/units-large" / (n + ".JPG"));
      ASSERT_TRUE(large.has_value());
      EXPECT_EQ(large->width, 256u);
      EXPECT_EQ(large->height, 192u);
    }
    checked.insert(n);
  }
  EXPECT_EQ(checked.size(), 31u);  // 21 unit models and ten buildings, each once
  auto flags = Load(Files() / "Valtoria/images/flags.png");
  auto insignia = Load(Files() / "Valtoria/images/national-insignias.png");
  ASSERT_TRUE(flags && insignia);
  // The cells the scenario names, and the game's own: 61 the German flag of
  // the language screen, 62 nation 0's flag in the German edition.
  std::vector<std::string> cells = Attribute(xml, "flagImage");
  cells.insert(cells.end(), {"61", "62"});
  const uint32_t grey = flags->At(7 * 50 + 25, 3 * 50 + 25) & 0xFFFFFF;
  for (const auto& v : cells) {
    int cell = std::stoi(v);
    SCOPED_TRACE("flag " + v);
    ASSERT_TRUE(cell >= 1 && cell <= 70);
    uint32_t x = (cell - 1) % 8 * 50 + 25, y = (cell - 1) / 8 * 50 + 25;
    ASSERT_LT(y, flags->height);
    // A nation's flag differs from the grey of an unused cell.
    EXPECT_NE(flags->At(x, y) & 0xFFFFFF, grey);
  }
  // The German edition's flag of nation 0 is the same flag as its cell in the
  // scenario; the language screen's is another.
  const auto cellColour = [&](int cell) { return flags->At((cell - 1) % 8 * 50 + 8, (cell - 1) / 8 * 50 + 14); };
  EXPECT_EQ(cellColour(62), cellColour(1));
  EXPECT_NE(cellColour(61), cellColour(1));
  for (const auto& v : Attribute(xml, "nationInsigniaImage")) {
    int first = std::stoi(v);
    SCOPED_TRACE("insignia " + v);
    ASSERT_TRUE(first >= 1 && first + 9 <= 91);
    uint32_t row = (first - 1) / 10;
    ASSERT_LT(row * 64 + 63, insignia->height);
    EXPECT_FALSE(IsKey(insignia->At(32, row * 64 + 28)));
  }
}

TEST(Pictures, CursorsDecodeAtTheirSize) {
  struct Case {
    const char* name;
    int hotX, hotY;
  } cases[] = {{"arrow.cur", 0, 0}, {"hourglass.cur", 16, 16}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto bytes = ReadAll(DataRoot() / c.name);
    platform::CursorImage cur;
    ASSERT_TRUE(platform::DecodeCursor(bytes.data(), bytes.size(), 0, 0, cur));
    EXPECT_EQ(cur.width, 32);
    EXPECT_EQ(cur.height, 32);
    EXPECT_EQ(cur.hotX, c.hotX);
    EXPECT_EQ(cur.hotY, c.hotY);
    int opaque = 0, clear = 0;
    for (uint32_t v : cur.argb) (v >> 24 ? opaque : clear)++;
    EXPECT_GT(opaque, 50);
    EXPECT_GT(clear, 50);
  }
}

// Cross-reference offsets point at their objects and startxref at the table.
TEST(Pictures, ManualPdfCrossReferencesPointAtObjects) {
  for (const char* name : {"Rules_Valtoria.pdf", "Regeln_Valtoria.pdf"}) {
    SCOPED_TRACE(name);
    std::string pdf = ReadText(Files() / "Valtoria/manuals" / name);
    ASSERT_EQ(pdf.rfind("%PDF-1.", 0), 0u);
    size_t sx = pdf.rfind("startxref");
    ASSERT_NE(sx, std::string::npos);
    size_t xref = std::stoul(pdf.substr(sx + 9));
    ASSERT_EQ(pdf.compare(xref, 4, "xref"), 0);
    std::istringstream table(pdf.substr(xref + 4));
    int first = 0, count = 0;
    table >> first >> count;
    ASSERT_EQ(first, 0);
    ASSERT_GT(count, 3);
    for (int i = 0; i < count; ++i) {
      std::string off, gen, kind;
      table >> off >> gen >> kind;
      if (i == 0) {
        EXPECT_EQ(kind, "f");
        continue;
      }
      ASSERT_EQ(kind, "n");
      std::string head = std::to_string(i) + " 0 obj";
      EXPECT_EQ(pdf.compare(std::stoul(off), head.size(), head), 0) << "object " << i;
    }
    EXPECT_NE(pdf.find("/WinAnsiEncoding"), std::string::npos);
    EXPECT_NE(pdf.find("/Helvetica"), std::string::npos);
  }
}

// Texts are Windows-1252 (no UTF-8 sequences), lines fit the game's buffer,
// links name files inside the game's folders, contents lines end in a page
// that exists.
TEST(Pictures, TextFilesAreWindows1252AndLinksStayInside) {
  const fs::path units = Files() / "Valtoria/images/units-large";
  struct Case {
    fs::path file;
    bool german, links, contents;
  } cases[] = {
      {units / "units-eng.txt", false, false, false},
      {units / "units-ger.txt", true, false, false},
      {units / "unitlinks-eng.txt", false, true, false},
      {units / "unitlinks-ger.txt", true, true, false},
      {Files() / "Valtoria/manuals/help/en/contents.txt", false, false, true},
      {Files() / "Valtoria/manuals/help/de/inhalt.txt", true, false, true},
  };
  // The gallery's files hold one line per unit type of the scenario.
  const std::string scenario = ReadText(Files() / "Valtoria/datas/valtoria.xml");
  int unitTypes = 0;
  for (size_t at = scenario.find("<unit "); at != std::string::npos; at = scenario.find("<unit ", at + 1)) ++unitTypes;
  ASSERT_GT(unitTypes, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.string());
    std::string text = ReadText(c.file);
    ASSERT_FALSE(text.empty());
    // 0xC3 followed by a continuation byte is how UTF-8 writes German letters.
    for (size_t i = 0; i + 1 < text.size(); ++i)
      ASSERT_FALSE(static_cast<uint8_t>(text[i]) == 0xC3 && (static_cast<uint8_t>(text[i + 1]) & 0xC0) == 0x80);
    if (c.german && !c.links) {
      EXPECT_TRUE(text.find('\xFC') != std::string::npos || text.find('\xE4') != std::string::npos ||
                  text.find('\xF6') != std::string::npos);
    }
    std::istringstream lines(text);
    std::string line;
    int n = 0;
    while (std::getline(lines, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      ++n;
      EXPECT_LE(line.size(), 511u);
      if (c.links) {
        EXPECT_EQ(line.find("://"), std::string::npos) << line;
        EXPECT_EQ(line.find(".."), std::string::npos) << line;
        EXPECT_TRUE(Resolve(Files(), line).has_value()) << line;
      }
      if (c.contents) {
        std::smatch m;
        ASSERT_TRUE(std::regex_search(line, m, std::regex("(\\d{1,2})$"))) << line;
        char page[64];
        std::snprintf(page, sizeof page, c.german ? "de/Regeln_Valtoria_Page_%02d.png" : "en/Rules_Valtoria_Page_%02d.png",
                      std::stoi(m[1]));
        auto p = Load(Files() / "Valtoria/manuals/help" / page);
        ASSERT_TRUE(p.has_value()) << page;
        EXPECT_EQ(p->width, 850u);
        EXPECT_EQ(p->height, 1200u);
      }
    }
    if (!c.contents) { EXPECT_EQ(n, unitTypes) << "one line per unit type"; }
  }
}

// Two fresh runs of the tools (made by CTest before this test) write the same
// bytes as each other and as the committed files; JPEG files decode within
// 2/255 of the committed ones.
TEST(Pictures, ToolsRewriteTheCommittedFiles) {
  const char* runs = std::getenv("VALTORIA_PICTURE_RUNS");
  if (!runs) GTEST_SKIP() << "run through CTest, which makes the two runs first";
  fs::path one = fs::path(runs) / "run1", two = fs::path(runs) / "run2";
  size_t files = 0;
  for (const auto& e : fs::recursive_directory_iterator(one)) {
    if (!e.is_regular_file()) continue;
    fs::path rel = fs::relative(e.path(), one);
    SCOPED_TRACE(rel.string());
    auto a = ReadAll(e.path()), b = ReadAll(two / rel), committed = ReadAll(DataRoot() / rel);
    ASSERT_FALSE(committed.empty());
    EXPECT_TRUE(a == b);
    std::string ext = rel.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
    if (ext == ".jpg") {
      auto pa = img::Decode(a.data(), a.size()), pc = img::Decode(committed.data(), committed.size());
      ASSERT_TRUE(pa && pc);
      ASSERT_EQ(pa->width, pc->width);
      ASSERT_EQ(pa->height, pc->height);
      int worst = 0;
      for (size_t i = 0; i < pa->pixels.size(); ++i)
        for (int s = 0; s < 24; s += 8)
          worst = std::max(worst, std::abs(int((pa->pixels[i] >> s) & 255) - int((pc->pixels[i] >> s) & 255)));
      EXPECT_LE(worst, 2);
    } else {
      EXPECT_TRUE(a == committed);
    }
    ++files;
  }
  EXPECT_GT(files, 150u);
}

}  // namespace

// The pictures laid over the battle's 3D view are PNG files, which load with
// their own alpha and no colour key: their background must be transparent in
// the file, their figure opaque.
TEST(Pictures, BattleOverlayPicturesCarryTheirTransparency) {
  struct Overlay {
    const char* path;
    uint32_t figureX, figureY;  // a pixel of the figure
  };
  const Overlay overlays[] = {
      {"media/images/crosshair.png", 16, 4},  {"media/images/gunfire1.png", 32, 32},
      {"media/images/laser.png", 8, 8},       {"media/images/blood.png", 16, 17},
      {"media/images/hit.png", 16, 10},
  };
  for (const Overlay& o : overlays) {
    SCOPED_TRACE(o.path);
    auto p = Load(Files() / o.path);
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->pixels[0] >> 24, 0u) << "the corner is background";
    EXPECT_EQ(p->pixels[o.figureY * p->width + o.figureX] >> 24, 255u);
  }
}
