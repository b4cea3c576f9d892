// The images that many screens share, the unit and building pictures, cells
// cut from picture sheets, and the deletion of image ranges.
#include <cstring>
#include <string>

#include "engine/commands/bitmap.h"
#include "engine/commands/image.h"
#include "game/data/calendar.h"
#include "game/data/globals.h"
#include "game/data/tables.h"
#include "game/map/scene/scene.h"
#include "platform/data_error.h"

namespace game::map {

namespace gd = game::data;

namespace {

// Nothing is put between the two parts, so DataFolder must bring its own trailing separator.
std::string InData(const char* path) { return std::string(gd::DataFolder) + path; }

// A model row whose picture name is long enough to name a file.
bool HasPicture(int32_t model) {
  return model >= 0 && model < gd::kModelCount && std::strlen(gd::ModelTable[model].imageFileName) > 3;
}

}  // namespace

// The numbers are fixed because other code uses them directly, as PlaceBorderMarker does with 15.
// They lie below the unit pictures, which start at 320.
void LoadSharedImages() {
  LoadImage(InData("images\\bordermarker.jpg").c_str(), 15);
  LoadImage(InData("menues\\screens\\InfoBox.BMP").c_str(), 21);
  LoadImageEx("media\\images\\cube_texture.BMP", 49, 1);
  LoadImage("media\\images\\NotAllowed.BMP", 50);
  LoadUnitImages();
  LoadImageEx("media\\images\\lava1.jpg", 68, 1);
  LoadImageEx("media\\images\\explosion2.jpg", 77, 1);
  LoadImageEx("media\\images\\crosshair.png", 69, 1);
}

// Gives out consecutive image numbers, unit types first and then buildings, and returns how many
// pictures were loaded.
int32_t LoadUnitImages() {
  int32_t n = kFirstUnitImage;
  int32_t leftOut = 0;
  // A picture past image 519 would overwrite the badges from 520 on: counted, not loaded.
  auto load = [&](const std::string& path, int32_t textureFlag, int32_t& field) {
    if (n > kLastUnitImage) {
      ++leftOut;
      return;
    }
    if (textureFlag)
      LoadImageEx(path.c_str(), n, textureFlag);
    else
      LoadImage(path.c_str(), n);
    // The number moves on after a successful load and not before: if the second picture fails, the
    // third gets 321. A failed load leaves the record's field as it was.
    if (ImageExists(n)) {
      field = n;
      ++n;
    }
  };
  for (gd::UnitTypeRecord& type : gd::UnitTypeTable) {
    if (!HasPicture(type.model)) continue;
    int32_t model = type.model;
    // Infantry shows the picture of its weapon model, though the check above looked at the plain
    // model.
    if (std::strcmp(type.category, "Infantry") == 0 && type.modelWeapon > 0) model = type.modelWeapon;
    // A weapon model outside the table names no picture: the load fails as for an empty name.
    const char* name = model >= 0 && model < gd::kModelCount ? gd::ModelTable[model].imageFileName : "";
    load(InData("images\\units\\") + name + ".bmp", 1, type.imageNumber);
  }
  for (gd::BuildingTypeRecord& building : gd::BuildingTypeTable) {
    if (!HasPicture(building.model)) continue;
    // Building names are used as they stand, while ".bmp" is added to unit names.
    load(InData("images\\units\\") + gd::ModelTable[building.model].imageFileName, 0, building.image);
  }
  if (leftOut > 0)
    platform::ReportDataError("images\\units", 0, "imageFileName",
                              std::to_string(leftOut) + " pictures left out: images 320 to 519 are full");
  return n - kFirstUnitImage;
}

// Columns and rows count from 1. A 400 x 200 sheet with 4 columns and 2 rows has cells of 100 x
// 100, and column 2, row 1 covers x 100 to 200 and y 0 to 100. Returns the cell height, or 0 when
// the cell is refused or the sheet does not load.
int32_t GrabImageCell(const char* file, int32_t bitmap, int32_t image, int32_t column, int32_t row,
                      int32_t columns, int32_t rows, int32_t textureFlag) {
  if (columns < 1 || rows < 1 || column < 1 || column > columns || row < 1 || row > rows) {
    platform::ReportDataError(file ? file : "", 0, "cell",
                              "cell (" + std::to_string(column) + ", " + std::to_string(row) + ") outside a grid of " +
                                  std::to_string(columns) + " x " + std::to_string(rows));
    return 0;
  }
  if (BitmapExists(bitmap)) DeleteBitmap(bitmap);
  // The old image goes before the sheet is loaded, so after a failed load the number holds no
  // image.
  if (ImageExists(image)) DeleteImage(image);
  LoadBitmap(file ? file : "", bitmap);
  int32_t w = 0;
  int32_t h = 0;
  if (BitmapExists(bitmap)) {
    SetCurrentBitmap(bitmap);
    w = BitmapWidth(bitmap) / columns;
    h = BitmapHeight(bitmap) / rows;
    GetImage(image, w * (column - 1), h * (row - 1), w * column, h * row, textureFlag);
    // Drawing goes back to bitmap 0, the screen, before the sheet is deleted.
    SetCurrentBitmap(0);
    DeleteBitmap(bitmap);
  }
  gd::SharedScratch.words[0] = w;
  gd::SharedScratch.words[1] = h;
  return h;
}

void DeleteImageRange(int32_t first, int32_t last) {
  // The 64-bit counter lets the loop end even when last is the largest 32-bit value.
  for (int64_t n = first; n <= last; ++n)
    if (ImageExists(static_cast<int32_t>(n))) DeleteImage(static_cast<int32_t>(n));
}

}  // namespace game::map
