/*
 * Shows the rules manual as page pictures beside a clickable contents list. The page image doubles
 * as the "page is loaded" mark: a click deletes it and changes ManualPage, and the next
 * DrawManualPage loads the new picture because the image is gone. The contents file is read during
 * a page load while ManualContentsLast is still 0. Drawing and clicking both count rows of 10
 * pixels from y 15, so the two must change together. The frame rate and camera position lines are
 * independent of the viewer.
 */
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/commands/camera.h"
#include "engine/commands/display.h"
#include "engine/commands/image.h"
#include "engine/commands/sound.h"
#include "engine/commands/sprite.h"
#include "engine/commands/text.h"
#include "game/data/running_game.h"
#include "game/map/hud/hud.h"
#include "game/map/hud/hud_internal.h"
#include "platform/fs.h"

namespace game::map {

using namespace game::data;

namespace {

constexpr int32_t kPageImage = 94;
constexpr int32_t kHomeSprite = 95, kBackSprite = 96, kForwardSprite = 97;
constexpr int32_t kManualClickSound = 10;

// The page number is padded to two digits, so page 7 ends in "Page_07.png".
std::string PagePath(int32_t page) {
  char number[16];
  std::snprintf(number, sizeof number, "%02d", page);
  return hud::DataPath(hud::German() ? std::string("manuals\\help\\de\\Regeln_Valtoria_Page_") + number + ".png"
                                     : std::string("manuals\\help\\en\\Rules_Valtoria_Page_") + number + ".png");
}

// The number at the start of a text, as the game's value conversion reads it
// (leading blanks skipped, 0 when no digit follows).
int32_t TextValue(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  int32_t value = 0;
  // The callers pass at most two characters, so the value cannot exceed 99 and needs no overflow
  // check.
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) value = value * 10 + (text[i] - '0');
  return negative ? -value : value;
}

void ManualClick() {
  if (SoundExists(kManualClickSound)) PlaySound(kManualClickSound);
}

// The right and bottom edges are exclusive, and a button that was not placed is never hit.
bool SpriteHitAt(int32_t sprite, int32_t x, int32_t y) {
  if (!SpriteExists(sprite)) return false;
  const int32_t left = SpriteX(sprite), top = SpriteY(sprite);
  return x >= left && x < left + SpriteWidth(sprite) && y >= top && y < top + SpriteHeight(sprite);
}

// Image and sprite share one number. A picture that fails to load leaves no image, and then no
// sprite is placed.
void PlaceButton(int32_t number, const char* file, int32_t x, int32_t y) {
  if (ImageExists(number)) DeleteImage(number);
  LoadImage(file, number);
  if (!ImageExists(number)) return;
  PlaceSprite(number, static_cast<float>(x), static_cast<float>(y), number);
  ShowSprite(number);
}

}  // namespace

// Returns the number of entries, while ManualContentsLast holds the index of the last one: it is 0
// both for an empty list and for a single entry. Null data gives an empty list.
int32_t ParseManualContents(const uint8_t* data, size_t size) {
  for (ManualEntry& e : ManualContents) e = ManualEntry{};
  ManualContentsLast = 0;
  int32_t count = 0;
  size_t start = 0;
  while (data && start < size && count < kManualContentsSize) {
    size_t end = start;
    while (end < size && data[end] != '\n') ++end;
    std::string line(reinterpret_cast<const char*>(data) + start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A line of fewer than two characters names no page.
    if (line.size() < 2) continue;
    ManualEntry& entry = ManualContents[count];
    // Two characters are tried first: "Combat 12" gives page 12, and "Units 7" reads " 7" as page
    // 7. "Units 1" reads 1, which is not above 1, so the last character alone is taken and gives
    // page 1.
    const int32_t lastTwo = TextValue(line.substr(line.size() - 2));
    if (lastTwo > 1) {
      entry.page = lastTwo;
      line.resize(line.size() - 2);
    } else {
      entry.page = TextValue(line.substr(line.size() - 1));
      line.resize(line.size() - 1);
    }
    CopyField(entry.text, line.c_str());
    ManualContentsLast = count;
    ++count;
  }
  return count;
}

// A file that cannot be read counts as empty, which also clears the entries held before.
int32_t ReadManualContents() {
  std::vector<uint8_t> bytes;
  if (!platform::fs::ReadWholeFile(hud::DataPath(hud::German() ? "manuals\\help\\de\\inhalt.txt"
                                                                : "manuals\\help\\en\\contents.txt"),
                                   bytes))
    bytes.clear();
  return ParseManualContents(bytes.data(), bytes.size());
}

void DrawManualContents() {
  SetTextOpaque();
  for (int32_t i = 0; i <= ManualContentsLast && i < kManualContentsSize; ++i)
    hud::Write(5, 15 + 10 * i, ManualContents[i].text);
}

void DrawManualPage() {
  if (!ImageExists(kPageImage)) {
    const std::string path = PagePath(ManualPage);
    if (!platform::fs::Exists(path)) {
      // Page 1 is the fallback for a number without a picture, such as one past the last page.
      // Nothing is pasted in this call; the next one loads page 1.
      ManualPage = 1;
      return;
    }
    LoadImage(path.c_str(), kPageImage);
    const int32_t height = ImageExists(kPageImage) ? ImageHeight(kPageImage) : 0;
    // A picture without height cannot be scaled to the screen: not shown.
    if (height <= 0) {
      // Without this the image would count as loaded, and later calls would skip the load.
      if (ImageExists(kPageImage)) DeleteImage(kPageImage);
      return;
    }
    if (SpriteExists(kPageImage)) DeleteSprite(kPageImage);
    // The sprite itself waits far off the screen; the visible page is the copy pasted at BoxOrigin
    // at the end.
    PlaceSprite(kPageImage, -10000.0f, -10000.0f, kPageImage);
    // Set before the buttons, which are placed relative to it; the click handler also derives the
    // list's right limit from it.
    BoxOrigin[0] = 250;
    BoxOrigin[1] = -70;
    const int32_t screenHeight = ScreenHeight();
    // The scale is a percentage that makes the page 1200 pixels high on a 1024 screen, and less in
    // proportion on lower ones. A picture 1600 high on a 768 screen gets 768 * 75 / 1024 = 56.25,
    // cut to 56. From 1024 up the picture keeps its own size.
    if (screenHeight < 1024)
      ScaleSprite(kPageImage, static_cast<float>(std::trunc(screenHeight * (120000.0 / height) / 1024.0)));
    // The buttons are placed only when page 1 loads and then stay for the other pages, so the
    // viewer has to start on page 1 to have them.
    if (ManualPage == 1) {
      PlaceButton(kHomeSprite, "media\\images\\redhome.BMP", BoxOrigin[0] + 25, BoxOrigin[1] + 100);
      PlaceButton(kBackSprite, "media\\images\\redleft.BMP", BoxOrigin[0] + 5, BoxOrigin[1] + 160);
      PlaceButton(kForwardSprite, "media\\images\\redright.BMP", BoxOrigin[0] + 45, BoxOrigin[1] + 160);
    }
    if (ManualContentsLast <= 0) ReadManualContents();
  }
  if (SpriteExists(kPageImage)) PasteSprite(kPageImage, BoxOrigin[0], BoxOrigin[1]);
}

void DrawManualViewer() {
  // Runs before the page load that reads the contents file, so a newly read list first appears on
  // the following draw.
  DrawManualContents();
  DrawManualPage();
}

void HandleManualViewerClick(int32_t x, int32_t y) {
  if (SpriteHitAt(kHomeSprite, x, y)) {
    ManualClick();
    WindowMode = 0;
    ManualPage = 0;
    OrderWindowFlag = 1;
    // Relies on the page and its three buttons having consecutive numbers, 94 to 97.
    for (int32_t s = kPageImage; s <= kForwardSprite; ++s)
      if (SpriteExists(s)) DeleteSprite(s);
    return;
  }
  // Page 1 is the lower limit, so going back never reaches page 0.
  if (ManualPage > 1 && SpriteHitAt(kBackSprite, x, y)) {
    if (ImageExists(kPageImage)) DeleteImage(kPageImage);
    --ManualPage;
    ManualClick();
    return;
  }
  // There is no upper limit here: stepping past the last picture makes DrawManualPage return to
  // page 1.
  if (SpriteHitAt(kForwardSprite, x, y)) {
    if (ImageExists(kPageImage)) DeleteImage(kPageImage);
    ++ManualPage;
    ManualClick();
    return;
  }
  if (x >= 5 && x < BoxOrigin[0] - 50 && y >= 15 && y <= 15 + 10 * ManualContentsLast) {
    // Turns the height into a row: y 47 gives (47 - 15) / 10 = 3, the fourth entry.
    const int32_t i = (y - 15) / 10;
    if (i < 0 || i >= kManualContentsSize) return;
    if (ImageExists(kPageImage)) DeleteImage(kPageImage);
    ManualPage = ManualContents[i].page;
    ManualClick();
  }
}

void ShowFrameRate(int32_t x, int32_t y) {
  char text[32];
  std::snprintf(text, sizeof text, "%d FPS ", ScreenFps());
  hud::Write(x, y, text);
}

// The map lies in the camera's X and Z, so Z is printed as YK and Y as the height h. The casts
// drop the fraction.
void ShowCameraPosition(int32_t x, int32_t y) {
  char text[128];
  std::snprintf(text, sizeof text, "%d XK / %d YK / %d h /%d Grad", static_cast<int>(CameraPositionX(MapCameraId)),
                static_cast<int>(CameraPositionZ(MapCameraId)), static_cast<int>(CameraPositionY(MapCameraId)),
                static_cast<int>(CameraAngleY(MapCameraId)));
  hud::Write(x, y, text);
}

}  // namespace game::map
