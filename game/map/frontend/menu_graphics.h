#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>

// What every front-end screen shares of the engine's pictures: the screen
// background, the button pictures, the flag, insignia and number images.
namespace game::map {

// Engine numbers of the front end.
constexpr int32_t kLoadingBitmap = 1;         // a sheet is loaded here, cut, deleted again
constexpr int32_t kButtonsBitmap = 17;        // DataFolder + "\images\Buttons.BMP", kept
constexpr int32_t kMenuBackgroundBitmap = 18; // the open screen's background
constexpr int32_t kMenuButtonImage = 19;      // the button of every screen
constexpr int32_t kScreenBackgroundImage = 98; // the background bitmap read once into a picture
constexpr int32_t kFirstFlagImage = 150;      // + sheet cell
constexpr int32_t kFirstInsigniaImage = 220;  // + sheet cell
constexpr int32_t kUnitPictureImage = 320;    // unit and building pictures start here
constexpr int32_t kFirstNumberImage = 52;     // 52-63; 53-62 the counts 1-10

// Loads `file` into bitmap `loading`, stretches it onto a new bitmap
// `background` of the display's size and prepares the menu font. Returns the
// display width over the picture width; 0 when the picture did not load (the
// background is then the clear colour). `reserved` is passed as 0 and unused.
float LoadScreenBackground(const char* file, int32_t loading, int32_t background, int32_t reserved = 0);

// The screen background (bitmap kMenuBackgroundBitmap) drawn as one textured
// quad: the first call reads the display-sized top left of the bitmap into
// picture kScreenBackgroundImage, later calls only draw that picture, so no
// frame copies the whole screen's pixels through the processor. Draws nothing
// without the bitmap. LoadScreenBackground deletes the picture of an earlier
// background.
void DrawBackgroundPicture();
// Deletes the background bitmap and its picture: the screen shown next opens afresh.
void DeleteScreenBackground();

// The menu button picture (`image`, when loaded) with its top left at
// (x - 75, y - top) and the label centred on (x, y). A label wider than the
// picture leaves room for is written a size smaller until it fits (German
// labels run longer), its middle kept on the line's middle; one too wide
// even in the smallest size is cut with "...".
void DrawMenuButton(int32_t x, int32_t y, const char* label, int32_t top = 6, int32_t image = kMenuButtonImage);

// A message box 200 high round (cx, cy) in `boxColour`, its lines (each at
// cy + dy) written in `ink`, centred, transparent. The box is 400 wide, wider
// where a line needs it (a line keeps 16 pixels from its sides), at most the
// display's width less 8 pixels on each side; a line too wide even for that
// is written smaller. The text style is as it was afterwards.
struct MessageLine {
  int32_t dy;
  const char* text;
};
void DrawMessageBox(int32_t cx, int32_t cy, uint32_t boxColour, uint32_t ink, std::initializer_list<MessageLine> lines);

// LoadMenuButtons, LoadFlagImages, LoadNumberImages.
void LoadMenuGraphics();
// Bitmap 17 and the button images 16-19 cut from the menu background sheet.
void LoadMenuButtons();
// Cuts button cell `cell` (1-based, four 150 x 30 columns) of bitmap 18 into `image`.
void CutMenuButton(int32_t image, int32_t cell);
// Cuts the flags of the 40 nations into 150 + cell and the ten insignias of
// each major nation into 220 + cell, and turns the nations' fields from sheet
// cells (1-based) into those image numbers. A field that already names an
// image is left alone. A cell whose image would fall on the next range (flags
// from 220, insignias from 320) is reported and cut nowhere.
void LoadFlagImages();
// Images and hidden sprites 52-63 from the number sheet.
void LoadNumberImages();

// Returns p.
int32_t ReturnSelf(int32_t p);

// The file name less its last four characters, "_part", n and ".BMP".
std::string MakePartFileName(const std::string& file, int32_t n);
// Cuts bitmap `bitmap` into square tiles of `size` px, row by row and from
// the right-hand column to the left, into images[0..7] in turn (at most
// eight tiles); with `save` 1 each tile is also saved under MakePartFileName
// of `file`. Returns the number of tiles cut.
int32_t CutTileImages(int32_t bitmap, int32_t size, const int32_t images[8], int32_t save, const char* file);
// Loads `file` into the loading bitmap and cuts it into columns x rows images
// numbered from `firstImage` row by row; the bitmap is deleted again.
// Returns the number of images cut.
int32_t CutBitmapGrid(const char* file, int32_t columns, int32_t rows, int32_t firstImage);

}  // namespace game::map
