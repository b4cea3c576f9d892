/*
 * Builds the HUD's pictures for the current display size: the stretched frame with the minimap
 * pasted in, the compass needle and the button sprites. The layout rows are written for 800 x 600,
 * and BuildMinimap moves them in place by the difference to the real display, so click tests on
 * the same rows follow the pictures. Because those shifts would add up, HudImagesBuilt lets the
 * work run once. Bitmaps 1, 2 and 18 are scratch space: a picture must be copied into an image
 * before its bitmap is reused or deleted.
 */
#include <string>

#include "engine/commands/bitmap.h"
#include "engine/commands/display.h"
#include "engine/commands/image.h"
#include "engine/commands/sprite.h"
#include "engine/commands/text.h"
#include "game/data/running_game.h"
#include "game/map/hud/hud.h"
#include "game/map/hud/hud_internal.h"

namespace game::map {

using namespace game::data;

namespace {

// Holds the HUD frame first and the compass needle later, once image 20 has been taken from it.
constexpr int32_t kFrameBitmap = 18;
constexpr int32_t kCellBitmap = 30;

// Both edges move, so the height is kept; a second call would move the row further.
void ShiftDown(ScreenBoxRecord& row, int32_t dy) {
  row.pYK1 += dy;
  row.pYK2 += dy;
}
void ShiftRight(ScreenBoxRecord& row, int32_t dx) {
  row.pXK1 += dx;
  row.pXK2 += dx;
}
void SizeFromCorners(ScreenBoxRecord& row) {
  row.mapScreen[0] = row.pXK2 - row.pXK1;
  row.mapScreen[1] = row.pYK2 - row.pYK1;
}
// A loaded picture's size, and the row's far corner from it.
void SizeFromPicture(ScreenBoxRecord& row, int32_t width, int32_t height) {
  row.mapScreen[0] = width;
  row.mapScreen[1] = height;
  // The far corner is the last pixel inside: a 140 wide picture at x 10 ends at 149. A missing
  // picture has width 0 and ends one pixel before its start, giving an empty box.
  row.pXK2 = row.pXK1 + width - 1;
  row.pYK2 = row.pYK1 + height - 1;
}

void DeleteMinimapBitmap(int32_t bitmap) {
  if (BitmapExists(bitmap)) DeleteBitmap(bitmap);
}

// Stretches the 800 x 600 frame picture in bitmap 18 to the display in seven
// pieces, so that the frame's borders keep their width.
void StretchFrame(int32_t w, int32_t h) {
  const int32_t sourceW = BitmapWidth(kFrameBitmap), sourceH = BitmapHeight(kFrameBitmap);
  // The frame bitmap has to be recreated at display size, so its picture is parked in bitmap 1 and
  // the pieces are copied back from there.
  CreateBitmap(1, sourceW, sourceH);
  CopyBitmapArea(kFrameBitmap, 0, 0, sourceW, sourceH, 1, 0, 0, sourceW, sourceH);
  DeleteBitmap(kFrameBitmap);
  CreateBitmap(kFrameBitmap, w, h);
  FramePiece pieces[7];
  HudFramePieces(w, h, pieces);
  for (const FramePiece& p : pieces)
    CopyBitmapArea(1, p.source[0], p.source[1], p.source[2], p.source[3], kFrameBitmap, p.target[0], p.target[1],
                   p.target[2], p.target[3]);
  DeleteBitmap(1);
  // The button bar hangs on the bottom edge: on a display 768 high its box moves down by 168.
  ShiftDown(hud::Box("ButtonField"), h - 600);
  ScreenBoxRecord& units = hud::Box("UnitsAndInfoFields");
  // The same left edge as x in HudFramePieces, so the box matches the drawn panel; 1024 x 768
  // gives 848. The two must be changed together.
  units.pXK1 = h > 600 ? w - 176 : w - 175;
  units.pYK1 = 0;
  units.pXK2 = w;
  units.pYK2 = 320;
}

// Cuts a row's picture cell into an image; the cell's size becomes the row's size.
void GrabCell(ScreenBoxRecord& row, int32_t image) {
  // Both stay 0 unless the service fills them in. Only mapScreen takes the cell's size; the row's
  // corners are left alone, and BuildMinimap sizes the sprites from those.
  int32_t width = 0, height = 0;
  Services().grabImageCell(hud::DataPath(row.imageFilePath).c_str(), kCellBitmap, image, row.posTileImagesXK,
                           row.posTileImagesYK, row.noTileImagesXK, row.noTileImagesYK, 1, width, height);
  row.mapScreen[0] = width;
  row.mapScreen[1] = height;
}

struct ButtonRow {
  // Serves as both the image and the sprite number. The click code relies on it: 37 to 40 are the
  // scroll buttons, and 41 to 46 are 41 plus the unit class.
  int32_t number;
  const char* row;
  bool bottom;  // shifted down with the bottom edge, else right with the right edge
  int32_t transparency;
};

constexpr ButtonRow kButtons[] = {
    {24, "ButtonField-Finish", true, 1},
    {25, "ButtonField-Save", true, 1},
    {26, "ButtonField-End", true, 1},
    {27, "ButtonField-Undo", true, 1},
    {28, "ButtonField-ResetCamera", true, 1},
    {31, "ButtonField-UnitTypes", true, 1},
    {32, "ButtonField-LockCamera", true, 1},
    {33, "ButtonField-ProductionUnits", true, 1},
    {34, "ButtonField-ResearchMenu", true, 1},
    {35, "ButtonField-PoliticsMenu", true, 1},
    {36, "ButtonField-ManualHelp", true, 1},
    {37, "UnitsAndInfoFields-ScrollButtonUpLeft", false, 1},
    {38, "UnitsAndInfoFields-ScrollButtonUpRight", false, 1},
    {39, "UnitsAndInfoFields-ScrollButtonDownLeft", false, 1},
    {40, "UnitsAndInfoFields-ScrollButtonDownRight", false, 1},
    {42, "UnitsAndInfoFields-LandunitsSelectionButton", false, 0},
    {43, "UnitsAndInfoFields-AirunitsSelectionButton", false, 0},
    {44, "UnitsAndInfoFields-SeaunitsSelectionButton", false, 0},
    {45, "UnitsAndInfoFields-CityunitsSelectionButton", false, 0},
    {46, "UnitsAndInfoFields-ProductionunitsSelectionButton", false, 0},
    {41, "UnitsAndInfoFields-AllunitsSelectionButton", false, 0},
};

}  // namespace

// Gives source and target rectangles as left, top, right, bottom. The left and right columns keep
// about their width and the bottom strip its height of about 110, while the middle takes up the
// rest. For 1024 x 768, r is 256, x is 848 and middleX is 847.
void HudFramePieces(int32_t w, int32_t h, FramePiece (&pieces)[7]) {
  // Above a height of 600 some pieces overlap a neighbour by a pixel. They are copied in table
  // order, so the later piece wins there.
  const int32_t r = h > 600 ? 256 : 255;
  const int32_t x = h > 600 ? w - 176 : w - 175;
  // The right middle piece is h - 430 high; it starts one pixel further left once that exceeds
  // 279, which means from a height of 710.
  const int32_t middleX = h - 430 > 279 ? x - 1 : x;
  const FramePiece table[7] = {
      {{0, 0, 255, 490}, {0, 0, r, h - 110}},
      {{0, 491, 255, 600}, {0, h - 110, 255, h}},
      {{256, 0, 625, 490}, {255, 0, w - 175, h - 110}},
      {{256, 491, 625, 600}, {255, h - 110, w - 175, h}},
      {{626, 0, 800, 320}, {x, 0, w, 320}},
      {{626, 321, 800, 490}, {middleX, 320, w, h - 110}},
      {{626, 491, 800, 600}, {x, h - 110, w, h}},
  };
  for (int i = 0; i < 7; ++i) pieces[i] = table[i];
}

// A map scale of 0 has no frame of its own: it takes the Europe frame.
const char* MinimapFrameFile(int32_t mapScale) { return mapScale == 2 ? "MiniMap.BMP" : "MiniMap-px140x140.BMP"; }
const char* MinimapPictureFile(int32_t mapScale) {
  return mapScale == 2 ? "mini-worldmap.png" : "mini-europemap-120x120.bmp";
}
// HandleMinimapClick adds the same 3 pixels back when it turns a click into a map position; change
// both together.
int32_t MinimapPictureOffset(int32_t mapScale) { return mapScale == 2 ? 0 : -3; }

void BuildMinimap() {
  ResetTextStyle();
  SetTextOpaque();
  // The text style above is set on each call, but the rest must not run again on rows that have
  // already been shifted.
  if (HudImagesBuilt == 1) return;
  const int32_t w = ScreenWidth();
  const int32_t h = ScreenHeight();

  // The HUD frame at display size.
  DeleteMinimapBitmap(kFrameBitmap);
  LoadBitmap(hud::DataPath("menues\\screens\\MainMenue_800x600_v102.BMP").c_str(), kFrameBitmap);
  // If the picture fails to load, an empty bitmap of display size takes its place, so the later
  // copies have a target and no stretching follows.
  if (!BitmapExists(kFrameBitmap)) CreateBitmap(kFrameBitmap, w, h);
  if (BitmapWidth(kFrameBitmap) != w || BitmapHeight(kFrameBitmap) != h) StretchFrame(w, h);

  // The minimap frame by the map's scale; a scale of 0 (no frame of its own)
  // takes the Europe frame.
  const int32_t mapScale =
      ScenarioIndex >= 0 && ScenarioIndex < kScenarioCount ? ScenarioTable[ScenarioIndex].mapScale : 0;
  ScreenBoxRecord& minimap = hud::Box("Minimap");
  ScreenBoxRecord& mapImage = hud::Box("Minimap-Image");
  DeleteMinimapBitmap(1);
  DeleteMinimapBitmap(2);
  LoadBitmap(hud::DataPath(std::string(minimap.imageFilePath) + MinimapFrameFile(mapScale)).c_str(), 1);
  const bool frame = BitmapExists(1) != 0;
  SizeFromPicture(minimap, frame ? BitmapWidth(1) : 0, frame ? BitmapHeight(1) : 0);

  // The map picture inside the frame.
  const int32_t offset = MinimapPictureOffset(mapScale);
  LoadBitmap(hud::DataPath(std::string(mapImage.imageFilePath) + MinimapPictureFile(mapScale)).c_str(), 2);
  const bool map = BitmapExists(2) != 0;
  const int32_t mapW = map ? BitmapWidth(2) : 0, mapH = map ? BitmapHeight(2) : 0;
  SizeFromPicture(mapImage, mapW, mapH);
  // The map goes into its frame first, at a position relative to that frame, and the finished
  // minimap is then copied onto the HUD frame.
  if (frame && map)
    CopyBitmapArea(2, 0, 0, mapW, mapH, 1, mapImage.pXK1 + offset, mapImage.pYK1, mapImage.pXK1 + offset + mapW,
                   mapImage.pYK1 + mapH);
  if (frame)
    CopyBitmapArea(1, 0, 0, minimap.mapScreen[0], minimap.mapScreen[1], kFrameBitmap, minimap.pXK1, minimap.pYK1,
                   minimap.pXK1 + minimap.mapScreen[0], minimap.pYK1 + minimap.mapScreen[1]);
  DeleteMinimapBitmap(1);
  DeleteMinimapBitmap(2);
  SetCurrentBitmap(kFrameBitmap);
  SetImageColorKey(0, 0, 0);

  // Image 20: the whole frame.
  if (ImageExists(20)) DeleteImage(20);
  // Image 20 has to be taken here, because bitmap 18 is deleted and loaded with the needle next.
  GetImage(20, 0, 0, BitmapWidth(kFrameBitmap), BitmapHeight(kFrameBitmap), 1);

  // The compass needle.
  if (ImageExists(22)) DeleteImage(22);
  if (SpriteExists(22)) DeleteSprite(22);
  DeleteMinimapBitmap(kFrameBitmap);
  LoadBitmap(hud::DataPath("maps\\arrow1.bmp").c_str(), kFrameBitmap);
  if (BitmapExists(kFrameBitmap)) {
    SetCurrentBitmap(kFrameBitmap);
    GetImage(22, 0, 0, BitmapWidth(kFrameBitmap), BitmapHeight(kFrameBitmap), 1);
    SetCurrentBitmap(0);
    // Placed from the bottom right corner: 944, 718 on a 1024 x 768 display.
    PlaceSprite(22, static_cast<float>(w - 80), static_cast<float>(h - 50), 22);
    SetSprite(22, 0, 1);
    ShowSprite(22);
  }

  GrabCell(hud::Box("Minimap-PositionsMarker"), 23);

  for (const ButtonRow& b : kButtons) {
    ScreenBoxRecord& row = hud::Box(b.row);
    if (SpriteExists(b.number)) DeleteSprite(b.number);
    GrabCell(row, b.number);
    // Bottom buttons move down and panel buttons move right, by 168 and 224 pixels at 1024 x 768.
    // This comes before the image check, so a button's click box is in place even if its picture
    // is missing.
    if (b.bottom)
      ShiftDown(row, h - 600);
    else
      ShiftRight(row, w - 800);
    if (!ImageExists(b.number)) continue;
    PlaceSprite(b.number, static_cast<float>(row.pXK1), static_cast<float>(row.pYK1), b.number);
    SetSprite(b.number, 0, b.transparency);
    // The sprite takes the size of the click box, not of the picture cell, so what is drawn covers
    // the area tested for clicks.
    SizeSprite(b.number, row.pXK2 - row.pXK1, row.pYK2 - row.pYK1);
    ShowSprite(b.number);
  }

  ScreenBoxRecord& datas = hud::Box("UnitsAndInfoFields-UnitDatasField");
  ScreenBoxRecord& picture = hud::Box("UnitsAndInfoFields-UnitImageField");
  ScreenBoxRecord& messages = hud::Box("UnitsAndInfoFields-MessageLines");
  ScreenBoxRecord& extra = hud::Box("UnitsAndInfoFields-ExtraDataBox");
  ShiftRight(datas, w - 800);
  ShiftRight(picture, w - 800);
  ShiftRight(messages, w - 800);
  // The message lines sit in the bottom right corner, so they move on both axes.
  ShiftDown(messages, h - 600);
  if (ImageExists(48)) DeleteImage(48);
  LoadImage(hud::DataPath(extra.imageFilePath).c_str(), 48);
  ShiftRight(extra, w - 800);
  for (ScreenBoxRecord* row : {&datas, &picture, &messages, &extra}) SizeFromCorners(*row);

  // Drawing goes back to bitmap 0 before the scratch bitmap that may still be current is deleted.
  SetCurrentBitmap(0);
  DeleteMinimapBitmap(kFrameBitmap);
  // Set last, after every row has been shifted and sized.
  HudImagesBuilt = 1;
}

}  // namespace game::map
