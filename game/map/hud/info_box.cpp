#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/commands/core.h"
#include "engine/commands/display.h"
#include "engine/commands/draw2d.h"
#include "engine/commands/image.h"
#include "engine/commands/input.h"
#include "engine/commands/text.h"
#include "game/data/running_game.h"
#include "game/map/hud/hud.h"
#include "game/map/hud/hud_internal.h"

namespace game::map {

using namespace game::data;

namespace {

bool HasLabel(const char* label) { return label && std::strlen(label) > 1; }

// The centre box: its side, the frame's border on each side and the rows of its text.
constexpr int32_t kCentreBoxSize = 400, kCentreBoxBorder = 16, kCentreBoxRow = 12;
// The centre box's buttons: the second row stands this far under the first
// row; a button's label this far under its top; a button takes clicks this
// wide, from this far above its top to this far below it.
constexpr int32_t kSecondButtonRow = 35, kButtonLabelDown = 8;
constexpr int32_t kButtonClickWidth = 150, kButtonClickAbove = 5, kButtonClickBelow = 25;
// The status box's width.
constexpr int32_t kStatusBoxWidth = 500;
// The title plate (image 18): the room its text keeps from the plate's
// edges, and the smallest size a long title is written in.
constexpr int32_t kTitlePlateImage = 18, kTitleMargin = 4, kSmallestTitleSize = 8;

// The title centred on its plate: a title wider than the plate (German titles
// run longer) is written a size smaller until it fits, its middle kept on the
// plate's middle row.
void WriteBoxTitle(int32_t x, int32_t y, const char* title) {
  const int32_t size = GetTextSize();
  const int32_t room = ImageExists(kTitlePlateImage) ? ImageWidth(kTitlePlateImage) - 2 * kTitleMargin : 0;
  const int32_t height = TextHeight(title);
  while (room > 0 && TextWidth(title) > room && GetTextSize() > kSmallestTitleSize) SetTextSize(GetTextSize() - 1);
  hud::WriteCentred(x, y + (height - TextHeight(title)) / 2, title);
  SetTextSize(size);
}

}  // namespace

void WrapInfoText(const char* text, char (&lines)[kInfoLineCount][kInfoLineSize]) {
  for (auto& line : lines) line[0] = '\0';
  if (!text) return;
  const size_t length = std::strlen(text);
  if (length <= static_cast<size_t>(kInfoWrapWidth)) {
    CopyField(lines[0], text);
    return;
  }
  int line = 0;
  int column = 0;  // characters in the current line
  for (size_t i = 0; i < length && line < kInfoLineCount; ++i) {
    lines[line][column++] = text[i];
    lines[line][column] = '\0';
    const bool last = i + 1 == length;
    if (last || column == kInfoWrapWidth || (text[i] == ' ' && column >= 45)) {
      ++line;
      column = 0;
    }
  }
}

void ShowInfoBox(int32_t image, int32_t sound, const char* text, const char* buttonOne, const char* buttonTwo) {
  ClearEntryBuffer();
  ShowMouse();
  InfoBoxText.coveredWindow = IsOrderWindowMode(WindowMode) ? WindowMode : 0;
  WindowMode = (image == 50 || sound == 11) ? 103 : 101;
  OrderWindowFlag = 0;
  CopyField(InfoBoxText.title, "INFORMATION");
  InfoBoxText.image = image;
  WrapInfoText(text, InfoBoxText.lines);
  // Labels longer than the fields are cut to 31 characters.
  CopyField(InfoBoxText.buttonOne, buttonOne ? buttonOne : "");
  CopyField(InfoBoxText.buttonTwo, buttonTwo ? buttonTwo : "");
  DrawInfoBox();
  hud::PlayOnce(sound);
}

bool IsOrderWindowMode(int32_t mode) { return mode >= 1001 && mode <= 1003; }

int32_t ShownOrderWindow() {
  if (IsOrderWindowMode(WindowMode)) return WindowMode;
  return WindowMode == 101 || WindowMode == 103 ? InfoBoxText.coveredWindow : 0;
}

void InfoBoxLayout(int32_t& pictureX, int32_t& textY) {
  pictureX = 0;
  textY = 120;
  if (InfoBoxText.image <= 0) return;
  const bool exists = ImageExists(InfoBoxText.image) != 0;
  const int32_t w = exists ? ImageWidth(InfoBoxText.image) : 0;
  const int32_t h = exists ? ImageHeight(InfoBoxText.image) : 0;
  pictureX = 200 - w / 2;
  textY = h + 120;
}

void DrawInfoBox() {
  int32_t pictureX = 0, textY = 120;
  InfoBoxLayout(pictureX, textY);
  const char* lines[kInfoLineCount];
  for (int i = 0; i < kInfoLineCount; ++i) lines[i] = InfoBoxText.lines[i];
  DrawCentreBox(PlayerNation, PlayerNation, InfoBoxText.title, InfoBoxText.image, pictureX, 100, 0, 0, 0, 200, textY,
                lines, InfoBoxText.buttonOne, InfoBoxText.buttonTwo, "");
}

CentreBoxButtons InfoBoxButtons() { return CentreBoxButtonLayout(InfoBoxText.buttonOne, InfoBoxText.buttonTwo, ""); }

void DrawCentreBox(int32_t leftNation, int32_t rightNation, const char* title, int32_t image1, int32_t image1X,
                   int32_t image1Y, int32_t image2, int32_t image2X, int32_t image2Y, int32_t textX, int32_t textY,
                   const char* const (&lines)[kInfoLineCount], const char* buttonOne, const char* buttonTwo,
                   const char* buttonThree) {
  const int32_t bx = ScreenWidth() / 2 - kCentreBoxSize / 2;
  const int32_t by = ScreenHeight() / 2 - kCentreBoxSize / 2;
  BoxOrigin[0] = bx;
  BoxOrigin[1] = by;
  // The corner is all a frame nobody looks at needs: the clicks measure from it.
  if (hud::FrameUnseen()) return;
  hud::Paste(21, bx, by, false);
  // A nation outside 0-39 (none, or -1 after a reset) has no flag.
  hud::Paste(hud::FlagImage(leftNation), bx + 50, by + 30, true);
  hud::Paste(kTitlePlateImage, bx + 125, by + 40, false);
  hud::Paste(hud::FlagImage(rightNation), bx + 300, by + 30, true);
  WriteBoxTitle(bx + 200, by + 48, title ? title : "");
  if (image1 > 0) hud::Paste(image1, bx + image1X, by + image1Y, true);
  if (image2 > 0) hud::Paste(image2, bx + image2X, by + image2Y, true);
  // Each line fits between the frame's borders around its centre: a longer
  // one (German texts run longer) goes on in the next row, and the lines
  // after it move down. When the rows would then reach the buttons, the
  // empty lines between the texts give up their rows.
  const CentreBoxButtons b = CentreBoxButtonLayout(buttonOne, buttonTwo, buttonThree);
  const int32_t width = 2 * std::max(0, std::min(textX, kCentreBoxSize - textX) - kCentreBoxBorder);
  std::vector<std::string> parts[kInfoLineCount];
  int32_t rows = 0, blankRows = 0;
  for (int i = 0; i < kInfoLineCount; ++i) {
    if (!lines[i] || !lines[i][0]) {
      ++blankRows;
      continue;
    }
    parts[i] = hud::FitLine(lines[i], width);
    rows += blankRows + static_cast<int32_t>(parts[i].size());
    blankRows = 0;
  }
  const bool crowded = textY + rows * kCentreBoxRow > b.rowY;
  int32_t y = by + textY;
  for (int i = 0; i < kInfoLineCount; ++i) {
    if (parts[i].empty()) {
      if (!crowded) y += kCentreBoxRow;
      continue;
    }
    for (const std::string& part : parts[i]) {
      hud::WriteCentred(bx + textX, y, part);
      y += kCentreBoxRow;
    }
  }

  // Each label in the middle of its button.
  const int32_t row = by + b.rowY, second = row + kSecondButtonRow;
  if (b.firstX >= 0) {
    hud::Paste(19, bx + b.firstX, row, false);
    hud::WriteCentred(bx + b.firstX + kButtonClickWidth / 2, row + kButtonLabelDown, buttonOne);
  }
  if (b.thirdX >= 0) {
    hud::Paste(17, bx + b.thirdX, second, false);
    hud::WriteCentred(bx + b.thirdX + kButtonClickWidth / 2, second + kButtonLabelDown, buttonThree);
  }
  if (b.secondX >= 0) {
    hud::Paste(17, bx + b.secondX, second, false);
    hud::WriteCentred(bx + b.secondX + kButtonClickWidth / 2, second + kButtonLabelDown, buttonTwo);
  }
}

// Two rows of buttons (28 high, 35 apart) end above the inner frame's bottom
// line at 389; one row stands lower.
CentreBoxButtons CentreBoxButtonLayout(const char* buttonOne, const char* buttonTwo, const char* buttonThree) {
  CentreBoxButtons b{HasLabel(buttonTwo) ? 325 : 350, -1, -1, -1};
  if (HasLabel(buttonOne)) b.firstX = 125;
  if (HasLabel(buttonThree)) b.thirdX = 25;
  if (HasLabel(buttonTwo)) b.secondX = b.thirdX >= 0 ? 225 : 125;
  return b;
}

CentreBoxButtons CentreBoxSingleButton() { return CentreBoxButtonLayout("OK", "", ""); }

int32_t CentreBoxButtonAt(const CentreBoxButtons& b, int32_t x, int32_t y) {
  auto on = [x, y](int32_t left, int32_t top) {
    return left >= 0 && x >= left && x <= left + kButtonClickWidth && y >= top - kButtonClickAbove &&
           y <= top + kButtonClickBelow;
  };
  if (on(b.firstX, b.rowY)) return 1;
  if (on(b.secondX, b.rowY + kSecondButtonRow)) return 2;
  if (on(b.thirdX, b.rowY + kSecondButtonRow)) return 3;
  return 0;
}

void ShowStatusBox(int32_t kind) {
  const int32_t w = ScreenWidth() / 2;
  const int32_t h = ScreenHeight() / 2;
  hud::InkEntries(kColourYellow, kColourSnow);
  DrawBox(w - kStatusBoxWidth / 2, h - 100, w + kStatusBoxWidth / 2, h + 100);
  hud::InkEntries(kColourBrickRed, kColourSnow);
  struct Message {
    const char* headline[2];
    const char* message[2];
  };
  static const Message kMessages[] = {
      {{" ERROR: ", " FEHLER: "}, {"Not enough oil available !", "Nicht genug Treibstoff vorhanden !"}},
      {{" ATTENTION: ", " ACHTUNG: "},
       {"Server was ending the network game !", "Server hat das Netzwerk-Spiel beendet !"}},
      {{" ATTENTION: ", " ACHTUNG: "},
       {"Not all Clients are currently ready - pleae try again in a few seconds !",
        "Es sind noch nicht alle Clients bereit - bitte in ein paar Sekunden nochmals versuchen !"}},
  };
  if (kind >= 1 && kind <= 3) {
    const Message& m = kMessages[kind - 1];
    const int language = hud::German() ? 1 : 0;
    hud::WriteCentred(w, h - 50, m.headline[language]);
    int32_t y = h;
    for (const std::string& part : hud::FitLine(m.message[language], kStatusBoxWidth - 2 * kCentreBoxBorder)) {
      hud::WriteCentred(w, y, part);
      y += kCentreBoxRow + 2;
    }
  }
  hud::PlayOnce(11);
  Sync();
  WaitMilliseconds(5000);
  ResetTextStyle();
}

}  // namespace game::map
