// Screen backgrounds and the pictures cut from the menu sheets.
#include "game/map/frontend/menu_graphics.h"

#include <algorithm>
#include <string>

#include "engine/commands/bitmap.h"
#include "engine/commands/display.h"
#include "engine/commands/draw2d.h"
#include "engine/commands/image.h"
#include "engine/commands/sprite.h"
#include "engine/commands/text.h"
#include "game/data/globals.h"
#include "game/data/tables.h"
#include "game/data/text_fit.h"
#include "game/map/frontend/colour_table.h"
#include "platform/data_error.h"

namespace game::map {

namespace {

// Joins the two parts without a separator, so `path` has to bring its own leading backslash, as
// "\images\flags.png" does.
std::string InDataFolder(const char* path) { return std::string(data::DataFolder) + path; }

// Lets the cutters below reuse an image number whether or not a picture is already held under it.
void DeleteImageIfThere(int32_t image) {
  if (ImageExists(image) == 1) DeleteImage(image);
}

void DeleteBitmapIfThere(int32_t bitmap) {
  if (BitmapExists(bitmap) == 1) DeleteBitmap(bitmap);
}

// Cells count from 0 here, row by row: cell 10 is column 10 % 8 = 2 and row 10 / 8 = 1, so its
// square starts at (100, 50).
constexpr int32_t kFlagCell = 50, kFlagColumns = 8;
// A button's label keeps this far from the picture's sides, and is written
// no smaller than this.
constexpr int32_t kButtonLabelMargin = 2, kSmallestButtonText = 8;
// A message box's half width and height at the least, the room its lines
// keep from its sides, and the room it keeps from the display's sides.
constexpr int32_t kMessageBoxHalf = 200, kMessageBoxHalfHeight = 100, kMessageBoxInset = 16;
constexpr int32_t kMessageBoxScreenMargin = 8;
// Ten cells to a row and ten to a nation: a nation whose first cell is 1, 11, 21 and so on fills
// exactly one row, any other start runs on into the next row.
constexpr int32_t kInsigniaCell = 64, kInsigniaColumns = 10, kInsigniasPerNation = 10;
constexpr int32_t kNumberCell = 20, kNumberColumns = 5, kNumberCount = 12;

}  // namespace

// Both bitmap numbers are emptied first, so neither may hold anything the caller still needs.
// Afterwards bitmap 0 is current again and the text style is the menu's.
float LoadScreenBackground(const char* file, int32_t loading, int32_t background, int32_t) {
  DeleteBitmapIfThere(loading);
  DeleteBitmapIfThere(background);
  // A picture read from an earlier background is not this one's.
  DeleteImageIfThere(kScreenBackgroundImage);
  const int32_t W = ScreenWidth(), H = ScreenHeight();
  LoadBitmap(file, loading);
  float ratio = 0;
  if (BitmapExists(loading) == 1 && BitmapWidth(loading) > 0 && BitmapHeight(loading) > 0) {
    const int32_t w = BitmapWidth(loading), h = BitmapHeight(loading);
    // Each side takes the larger of display and picture, but the stretch fills only the display's
    // part. A 1600 x 1200 picture on a 1280 x 1024 display gives a 1600 x 1200 bitmap with the
    // screen in its top left 1280 x 1024, and a ratio of 0.8.
    CreateBitmap(background, std::max(W, w), std::max(H, h));
    CopyBitmapArea(loading, 0, 0, w - 1, h - 1, background, 0, 0, W - 1, H - 1);
    DeleteBitmap(loading);
    ratio = static_cast<float>(W) / static_cast<float>(w);
  } else {
    // No picture: the background is the clear colour, and the screen still
    // recognises its later frames by the bitmap.
    DeleteBitmapIfThere(loading);
    CreateBitmap(background, std::max(W, 1), std::max(H, 1));
    SetCurrentBitmap(background);
    ClearScreen(ColourTable[kColourBlack]);
  }
  SetCurrentBitmap(0);
  SetInk(ColourTable[kColourBlack], 0);
  SetTextFont("Arial");
  SetTextSize(18);
  SetTextBold();
  SetTextTransparent();
  return ratio;
}

void DrawBackgroundPicture() {
  if (BitmapExists(kMenuBackgroundBitmap) != 1) return;
  if (ImageExists(kScreenBackgroundImage) != 1) {
    // The bitmap is at least the display's size; its display-sized top-left
    // corner is the screen. Grab mode 3: no colour key, no resize.
    SetCurrentBitmap(kMenuBackgroundBitmap);
    GetImage(kScreenBackgroundImage, 0, 0, ScreenWidth(), ScreenHeight(), 3);
    SetCurrentBitmap(0);
  }
  // If the grab gave no picture, the whole bitmap is copied for this frame, and the next call
  // tries the grab again.
  if (ImageExists(kScreenBackgroundImage) == 1)
    PasteImage(kScreenBackgroundImage, 0, 0, 0);
  else
    CopyBitmap(kMenuBackgroundBitmap, 0);
}

void DrawMenuButton(int32_t x, int32_t y, const char* label, int32_t top, int32_t image) {
  const bool picture = ImageExists(image) == 1;
  if (picture) PasteImage(image, x - 75, y - top, 1);
  // Both are taken before the label shrinks: the height to keep the line's middle, the size to put
  // back at the end.
  const int32_t size = GetTextSize(), height = TextHeight(label);
  // A button cut by CutMenuButton is 146 wide and leaves 142 for the label; without a picture the
  // nominal 150 leaves 146.
  const int32_t room = (picture ? ImageWidth(image) : 150) - 2 * kButtonLabelMargin;
  while (TextWidth(label) > room && GetTextSize() > kSmallestButtonText) SetTextSize(GetTextSize() - 1);
  // Still too wide in the smallest size: cut with "...".
  const auto measure = [](const std::string& text) { return TextWidth(text.c_str()); };
  const std::string shown = data::ShortenText(label, room, measure);
  // Half the lost height is added to y: a label shrunk from 20 to 14 pixels high is written 3
  // pixels lower.
  DrawCenteredText(x, y + (height - TextHeight(label)) / 2, shown.c_str());
  if (GetTextSize() != size) SetTextSize(size);
}

void DrawMessageBox(int32_t cx, int32_t cy, uint32_t boxColour, uint32_t ink, std::initializer_list<MessageLine> lines) {
  int32_t widest = 0;
  for (const MessageLine& line : lines) widest = std::max(widest, TextWidth(line.text));
  const int32_t most = std::max(kMessageBoxHalf, ScreenWidth() / 2 - kMessageBoxScreenMargin);
  // On a display 1024 wide the half width may reach 504. A line of 500 pixels gives 250 + 16 =
  // 266; one of 1200 is held at 504 and has to shrink into 2 * (504 - 16) = 976.
  const int32_t half = std::min(most, std::max(kMessageBoxHalf, widest / 2 + kMessageBoxInset));
  SetInk(boxColour, boxColour);
  DrawBox(cx - half, cy - kMessageBoxHalfHeight, cx + half, cy + kMessageBoxHalfHeight);
  SetInk(ink, boxColour);
  SetTextTransparent();
  const int32_t size = GetTextSize();
  // Each line shrinks on its own and the size is put back before the next, so one long line does
  // not make the others small. A line too wide even at the smallest size is written whole, not cut
  // as a button's label is.
  for (const MessageLine& line : lines) {
    const int32_t height = TextHeight(line.text);
    while (TextWidth(line.text) > 2 * (half - kMessageBoxInset) && GetTextSize() > kSmallestButtonText)
      SetTextSize(GetTextSize() - 1);
    DrawCenteredText(cx, cy + line.dy + (height - TextHeight(line.text)) / 2, line.text);
    if (GetTextSize() != size) SetTextSize(size);
  }
}

void DeleteScreenBackground() {
  DeleteBitmapIfThere(kMenuBackgroundBitmap);
  DeleteImageIfThere(kScreenBackgroundImage);
}

void LoadMenuGraphics() {
  LoadMenuButtons();
  LoadFlagImages();
  LoadNumberImages();
}

void LoadMenuButtons() {
  DeleteBitmapIfThere(kButtonsBitmap);
  LoadBitmap(InDataFolder("\\images\\Buttons.BMP").c_str(), kButtonsBitmap);
  // The sheet borrows the number of the open screen's background, so a background loaded before
  // this call is gone afterwards.
  DeleteBitmapIfThere(kMenuBackgroundBitmap);
  LoadBitmap("media\\images\\MenueBackground.BMP", kMenuBackgroundBitmap);
  CutMenuButton(16, 8);
  CutMenuButton(17, 4);
  CutMenuButton(18, 3);
  CutMenuButton(kMenuButtonImage, 1);
  DeleteBitmapIfThere(kMenuBackgroundBitmap);
  SetCurrentBitmap(0);
}

// Reads from bitmap 18, so the sheet must be loaded there first, and makes `image` a little
// smaller than its cell to leave the border out. Cell 8 is column 3, row 1: x from 452 to 598, y
// from 31 to 59.
void CutMenuButton(int32_t image, int32_t cell) {
  const int32_t c = (cell - 1) % 4, r = (cell - 1) / 4;
  DeleteImageIfThere(image);
  SetCurrentBitmap(kMenuBackgroundBitmap);
  GetImage(image, 150 * c + 2, 30 * r + 1, 150 * c + 148, 30 * r + 29, 1);
}

// The nations' fields serve as input and output: a flag field of 1 to 149 is a sheet cell still to
// be cut, from 150 on it is a finished image number. That makes a repeated call harmless, and lets
// RunLanguageScreen change one flag by writing a new cell into the field and calling again.
void LoadFlagImages() {
  const std::string flags = InDataFolder("\\images\\flags.png");
  LoadBitmap(flags.c_str(), kLoadingBitmap);
  SetCurrentBitmap(kLoadingBitmap);
  for (int32_t n = 0; n < data::kNationCount; ++n) {
    int32_t& field = data::NationTable[n].flagImage;
    const int32_t b = field;
    if (b <= 0 || b >= kFirstFlagImage) continue;
    const int32_t c = b - 1;
    // Cell 70 becomes image 219, the last that fits; cell 71 would be 220, the first insignia.
    if (kFirstFlagImage + c >= kFirstInsigniaImage) {
      platform::ReportDataError(flags, n, "flagImage",
                                "flag cell " + std::to_string(b) + " would overwrite the insignia images; not cut");
      // The field keeps its cell number, so the next call reports it again.
      continue;
    }
    const int32_t col = c % kFlagColumns, row = c / kFlagColumns;
    DeleteImageIfThere(kFirstFlagImage + c);
    GetImageNoFlag(kFirstFlagImage + c, kFlagCell * col + 1, kFlagCell * row + 1, kFlagCell * col + 49,
                   kFlagCell * row + 49);
    field = kFirstFlagImage + c;
  }
  DeleteBitmapIfThere(kLoadingBitmap);

  const std::string insignias = InDataFolder("\\images\\national-insignias.png");
  LoadBitmap(insignias.c_str(), kLoadingBitmap);
  SetCurrentBitmap(kLoadingBitmap);
  for (int32_t n = 0; n < data::kMajorCount; ++n) {
    int32_t& field = data::NationTable[n].nationInsigniaImage;
    const int32_t b = field;
    if (b <= 0 || b >= kFirstInsigniaImage) continue;
    // Tests the last of the nation's ten images: first cell 91 ends at 319 and fits, 92 would end
    // at 320.
    if (kFirstInsigniaImage + b - 1 + kInsigniasPerNation - 1 >= kUnitPictureImage) {
      platform::ReportDataError(insignias, n, "nationInsigniaImage",
                                "insignia cell " + std::to_string(b) + " would overwrite the unit pictures; not cut");
      continue;
    }
    for (int32_t c = b - 1; c < b - 1 + kInsigniasPerNation; ++c) {
      const int32_t col = c % kInsigniaColumns, row = c / kInsigniaColumns;
      const int32_t image = kFirstInsigniaImage + c;
      DeleteImageIfThere(image);
      // Sprites here share their image's number; the old one goes too, so that none made from the
      // former picture remains.
      if (SpriteExists(image) == 1) DeleteSprite(image);
      GetImageNoFlag(image, kInsigniaCell * col + 1, kInsigniaCell * row + 1, kInsigniaCell * col + 63,
                     kInsigniaCell * row + 63);
    }
    // Names the first of the ten; the other nine follow it in number.
    field = kFirstInsigniaImage + b - 1;
  }
  DeleteBitmapIfThere(kLoadingBitmap);
  SetCurrentBitmap(0);
}

void LoadNumberImages() {
  LoadBitmap("media\\images\\numbers.png", kLoadingBitmap);
  SetCurrentBitmap(kLoadingBitmap);
  for (int32_t i = 1; i <= kNumberCount; ++i) {
    // Cells 1 to 11 become images 53 to 63, and cell 12 wraps round to 52. Cell 12 lies in column
    // 1, row 2 of the sheet, at (20, 40).
    const int32_t image = i <= 11 ? kFirstNumberImage + i : kFirstNumberImage;
    const int32_t x = kNumberCell * ((i - 1) % kNumberColumns), y = kNumberCell * ((i - 1) / kNumberColumns);
    DeleteImageIfThere(image);
    GetImage(image, x, y, x + kNumberCell, y + kNumberCell, 1);
    // Placed far outside the display and hidden, so the sprite exists from now on without showing.
    PlaceSprite(image, 10000, 10000, image);
    HideSprite(image);
  }
  DeleteBitmapIfThere(kLoadingBitmap);
  SetCurrentBitmap(0);
}

int32_t ReturnSelf(int32_t p) { return p; }

// Expects a dot and three letters at the end: "tiles.bmp" with n = 3 gives "tiles_part3.BMP". A
// name of four characters or fewer leaves an empty stem, "_part3.BMP".
std::string MakePartFileName(const std::string& file, int32_t n) {
  const std::string stem = file.size() > 4 ? file.substr(0, file.size() - 4) : std::string();
  return stem + "_part" + std::to_string(n) + ".BMP";
}

// `images` must hold eight numbers. Strips narrower than `size` at the right and bottom are left
// out. A 300 x 130 bitmap with size 60 has 5 columns and 2 rows: the first five tiles are row 0
// from column 4 down to 0, the last three are columns 4, 3 and 2 of row 1.
int32_t CutTileImages(int32_t bitmap, int32_t size, const int32_t images[8], int32_t save, const char* file) {
  if (size <= 0 || BitmapExists(bitmap) != 1 || !images) return 0;
  const int32_t columns = BitmapWidth(bitmap) / size, rows = BitmapHeight(bitmap) / size;
  SetCurrentBitmap(bitmap);
  int32_t cut = 0;
  for (int32_t row = 0; row < rows && cut < 8; ++row) {
    for (int32_t col = columns - 1; col >= 0 && cut < 8; --col) {
      const int32_t image = images[cut];
      DeleteImageIfThere(image);
      GetImage(image, col * size, row * size, col * size + size, row * size + size, 1);
      ++cut;
      // `cut` has already been raised, so the saved files count from 1.
      if (save == 1 && file) SaveImage(MakePartFileName(file, cut).c_str(), image);
    }
  }
  SetCurrentBitmap(0);
  return cut;
}

// The cell size is the picture's size divided by the grid, remainders dropped. A grid of 4 x 2
// from image 500 fills 500 to 507, replacing what was there.
int32_t CutBitmapGrid(const char* file, int32_t columns, int32_t rows, int32_t firstImage) {
  if (columns <= 0 || rows <= 0) return 0;
  DeleteBitmapIfThere(kLoadingBitmap);
  LoadBitmap(file, kLoadingBitmap);
  if (BitmapExists(kLoadingBitmap) != 1) return 0;
  const int32_t w = BitmapWidth(kLoadingBitmap) / columns, h = BitmapHeight(kLoadingBitmap) / rows;
  int32_t cut = 0;
  // A picture with fewer pixels than the grid has columns or rows gives cells of size 0: nothing
  // is cut, but the bitmap is still deleted below.
  if (w > 0 && h > 0) {
    SetCurrentBitmap(kLoadingBitmap);
    for (int32_t row = 0; row < rows; ++row) {
      for (int32_t col = 0; col < columns; ++col) {
        const int32_t image = firstImage + cut;
        DeleteImageIfThere(image);
        GetImage(image, col * w, row * h, col * w + w, row * h + h, 1);
        ++cut;
      }
    }
  }
  DeleteBitmap(kLoadingBitmap);
  SetCurrentBitmap(0);
  return cut;
}

}  // namespace game::map
