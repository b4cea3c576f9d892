#include "game/map/camera/unit_gallery.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/commands/camera.h"
#include "engine/commands/display.h"
#include "engine/commands/draw2d.h"
#include "engine/commands/gridterrain.h"
#include "engine/commands/image.h"
#include "engine/commands/input.h"
#include "engine/commands/light.h"
#include "engine/commands/object3d.h"
#include "engine/commands/sprite.h"
#include "engine/commands/text.h"
#include "game/data/globals.h"
#include "game/data/menu_layout.h"
#include "game/data/running_game.h"
#include "game/data/selection.h"
#include "game/data/tables.h"
#include "game/data/text_fit.h"
#include "game/map/camera/camera_hooks.h"
#include "game/map/hud/map_input.h"
#include "platform/fs.h"

namespace game::map {

GalleryStateRecord GalleryState;

int32_t& GalleryIndex() { return data::GalleryValue[0]; }
int32_t& GalleryShownType() { return data::GalleryValue[1]; }
int32_t& GalleryListed() { return data::GalleryValue[2]; }

namespace {

constexpr float kGalleryX = -10000.0f;
constexpr float kStartY = 3.0f;
constexpr float kStartZ = -10.0f;
constexpr int32_t kBackdropGrey = 64;
constexpr int32_t kGalleryAmbient = 75;
constexpr int32_t kFloorTiles = 51;
constexpr float kFloorSize = 255.0f;
constexpr int32_t kFirstShownAfter = 3;
constexpr int32_t kHudViewerButton = 31;
constexpr int32_t kUnitPanelSprite = 47;
constexpr int32_t kListTop = 250;
constexpr int32_t kRowHeight = 80;
constexpr int32_t kLinkWaitMs = 5000;
constexpr float kTurnStep = 2.0f;
constexpr float kCameraTurnStep = 3.0f;
constexpr float kDriveStep = 0.1f;
constexpr int32_t kFirstPictureImage = 100;
constexpr int32_t kLastPictureImage = 149;
// The list keys' repeat: the first step at the press, the next after the
// delay while the key is held, then one a repeat interval.
constexpr int32_t kStepRepeatDelayMs = 500;
constexpr int32_t kStepRepeatMs = 100;

const char* const kFloorTexture = "media\\world\\TerrainTextures.JPG";

bool German() { return data::Language == 1; }
int32_t Camera() { return data::MapCameraId; }

bool CostsSomething(int32_t type) {
  return type >= 0 && type < data::kUnitTypeCount && data::UnitTypeTable[type].CostsPP > 0;
}

bool Listed(int32_t type) { return CostsSomething(type) && hook::UnitPictureLoaded(type) != 0; }

bool InBox(float x, float y, float z, float halfX, float halfYZ) {
  return x >= kGalleryX - halfX && x <= kGalleryX + halfX && y >= -halfYZ && y <= halfYZ && z >= -halfYZ &&
         z <= halfYZ;
}

void PlaceCameraAtStart() {
  PositionCamera(Camera(), kGalleryX, kStartY, kStartZ);
  PointCamera(Camera(), kGalleryX, 0.0f, 0.0f);
}

// The ModelTable row whose name names the large picture: the weapon model's,
// else the model's.
int32_t PictureModel(const data::UnitTypeRecord& type) {
  if (type.modelWeapon >= 0 && type.modelWeapon < data::kModelCount) return type.modelWeapon;
  return type.model;
}

std::string UnitsLargeFolder() { return std::string(data::DataFolder) + "images\\units-large\\"; }

void ReadTexts(int32_t type) {
  GalleryTextRecord& t = GalleryState.texts;
  std::memset(&t, 0, sizeof t);
  const std::string folder = UnitsLargeFolder();
  char line[kGalleryDescriptionWalk + 1];
  ReadGalleryFileLine((folder + (German() ? "units-ger.txt" : "units-eng.txt")).c_str(), type, line, sizeof line);
  SplitGalleryDescription(line, t.lines);
  ReadGalleryFileLine((folder + (German() ? "unitlinks-ger.txt" : "unitlinks-eng.txt")).c_str(), type, t.link,
                      kGalleryLinkSize);
}

void LoadLargePicture(const data::UnitTypeRecord& type) {
  if (ImageExists(kGalleryPicture)) DeleteImage(kGalleryPicture);
  const int32_t model = PictureModel(type);
  if (model < 0 || model >= data::kModelCount) return;
  const char* name = data::ModelTable[model].imageFileName;
  if (!name[0]) return;
  const std::string file = UnitsLargeFolder() + name + ".JPG";
  if (!platform::fs::IsSafeRelativePath(platform::fs::Normalise(file)) || !platform::fs::Exists(file)) return;
  LoadImage(file.c_str(), kGalleryPicture);
}

// Builds object 25 for the shown type; nothing when it has no model or cost.
void BuildShownModel() {
  const int32_t t = GalleryShownType();
  if (!CostsSomething(t)) return;
  data::UnitTypeRecord& type = data::UnitTypeTable[t];
  if (type.model < 0 || type.model >= data::kModelCount) return;
  data::ModelRecord& model = data::ModelTable[type.model];
  if (!model.loaded || model.object <= 0 || !ObjectExist(model.object)) {
    hook::CreateUnitModel(type.model);
    GalleryState.modelWasLoaded = 0;
  } else {
    GalleryState.modelWasLoaded = 1;
  }
  int32_t source = model.object;
  if (type.modelWeapon > 0) {
    // The combined object of a type with a weapon model is the type's combined
    // master, the one the map's stacks and the battle's combatants are cloned
    // from: built once, whoever needs it first.
    int32_t& combined = type.modelObjects[kCombinedMasterSlot];
    if (combined <= 0 || !ObjectExist(combined)) combined = hook::BuildCombiUnitModel(t);
    if (combined > 0 && ObjectExist(combined)) source = combined;
  }
  if (source <= 0 || !ObjectExist(source)) return;

  CloneObject(kGalleryObject, source);
  ShowObject(kGalleryObject);  // the masters are kept hidden
  const float floor = MatrixExists(kGalleryFloorMatrix)
                          ? MatrixPositionY(kGalleryFloorMatrix) + GetMatrixHeight(kGalleryFloorMatrix, 0, 0)
                          : 0.0f;
  PositionObject(kGalleryObject, kGalleryX, floor, 0.0f);
  const bool coloured = model.diffuse1 > 0 || model.diffuse2 > 0 || model.diffuse3 > 0;
  SetObjectSpecular(kGalleryObject,
                    coloured ? RGB(model.diffuse1, model.diffuse2, model.diffuse3) : RGB(255, 255, 255));
  SetObjectEmissive(kGalleryObject, RGB(0, 0, 0));
  FixObjectPivot(kGalleryObject);
  YRotateObject(kGalleryObject, 60.0f);

  float width = 0.0f, height = 0.0f, depth = 0.0f;
  hook::ObjectSize(kGalleryObject, width, height, depth);
  GalleryState.cameraStep = height / 10.0f;
  const float d = depth / 2.0f;
  const float w = (width + height) / 4.0f;
  PositionCamera(Camera(), kGalleryX - w / 2.0f, kStartY + d, kStartZ);
  if (depth < w) MoveCamera(Camera(), -2.0f * w);
  PointCamera(Camera(), ObjectPositionX(kGalleryObject), ObjectPositionY(kGalleryObject),
              ObjectPositionZ(kGalleryObject));
  if (!LightExist(kGalleryLight)) MakeLight(kGalleryLight);
  SetPointLight(kGalleryLight, CameraPositionX(Camera()), CameraPositionY(Camera()), CameraPositionZ(Camera()));
  SetLightRange(kGalleryLight, 10000.0f);
  SetNormalizationOn();

  LoadLargePicture(type);
  ReadTexts(t);
  GalleryState.drive = 0;
  GalleryState.linkOpened = 0;
}

// The four text rows under the list (three help lines and the size line)
// stand above the row of the HUD's hover tips, which stands above the
// button field, 16 pixels apart, and the list ends above them: on a small
// screen the rows at 150 to 90 pixels from the bottom would run under the
// buttons, under the unit viewer's tip and over the list's last rows.
constexpr int32_t kTextRow = 16, kTextRows = 4;
int32_t TextRowsTop() { return std::min(ScreenHeight() - 150, HudTipRow() - kTextRows * kTextRow); }

// The list's rows that end above the text rows: a row takes its 75-pixel
// picture, the next one starts 80 pixels further down.
constexpr int32_t kListPictureHeight = 75;
int32_t ListRowsThatFit() { return std::max(1, (TextRowsTop() - kListTop - kListPictureHeight) / kRowHeight + 1); }

// The left edge of the HUD's right-hand column; the screen's width without one.
int32_t MapPartRight() {
  const int32_t row = data::ScreenBoxRow("UnitsAndInfoFields");
  const int32_t column = row >= 0 && row < data::kScreenBoxCount ? data::ScreenBoxTable[row].pXK1 : 0;
  return column > 0 ? column : ScreenWidth();
}
constexpr int32_t kTextGap = 8;

// Where a line is centred: on the map's part of the screen, left of the
// HUD's right-hand column, when it fits there; on the screen's middle else.
int32_t LineCentre(const char* line) {
  const int32_t right = MapPartRight();
  if (right < ScreenWidth() && TextWidth(line) <= right - kTextGap) return right / 2;
  return ScreenWidth() / 2;
}

void DrawHelpLines() {
  static const char* const kEnglish[3] = {
      "[V]+[B] : NAVIGATE UNIT LIST   [RETURN] : LOAD MODEL   [ARROW-KEYS] : ROTATE CAMERA ",
      "[Z]+[X] : ROTATE MODEL   [M] : MOVE MODEL   [I] : INFORMATIONS ABOUT HISTORY,DATAS,PICTURES",
      "[SPACE] : MOVE CAMERA FORWARD   [Strg] : MOVE CAMERA BACKWARD   [Q] : QUIT VIEWER"};
  static const char* const kGerman[3] = {
      "[V]+[B] : NAVIGATION DURCH EINHEITEN-LISTE  [RETURN] : LADE MODELL   [PFEIL-TASTEN] : DREHE KAMERA ",
      "[Y]+[X] : MODELL ROTATION   [M] : BEWEGE MODELL   [I] : INFOS ZUR GESCHICHTE,DATEN,BILDER",
      "[SPACE] : KAMERA VORWAERTS  [Strg] : KAMERA ZURUECK   [Q] : BEENDE VIEWER"};
  const char* const* lines = German() ? kGerman : kEnglish;
  const int32_t top = TextRowsTop();
  // The lines stand over the model and the floor: on the ink's black
  // background they stay readable whatever is behind them.
  SetTextOpaque();
  for (int i = 0; i < 3; ++i) DrawCenteredText(LineCentre(lines[i]), top + kTextRow * i, lines[i]);
  SetTextTransparent();
}

void DrawSizeLine(const data::UnitTypeRecord& type) {
  float width = 0.0f, height = 0.0f, depth = 0.0f;
  if (ObjectExist(kGalleryObject)) hook::ObjectSize(kGalleryObject, width, height, depth);
  const float size =
      type.model >= 0 && type.model < data::kModelCount ? data::ModelTable[type.model].scale : 0.0f;
  const bool de = German();
  std::string line = de ? "DIMENSIONEN (Meter) =" : "SIZE (in meters) =";
  line += FloatToString(size);
  line += de ? " L\xE4nge =" : " Length =";
  line += FloatToString(width);
  line += de ? ", H\xF6he =" : ", Height =";
  line += FloatToString(height);
  line += de ? ", Breite =" : ", Width =";
  line += FloatToString(depth);
  DrawTextAt(LineCentre(line.c_str()) - TextWidth(line.c_str()) / 2, TextRowsTop() + 3 * kTextRow, line.c_str());
}

// The shown type's name, combat type and description, on the map's part of
// the screen left of the HUD's right-hand column: from x 350 where every line
// fits there, else from the right of the large picture; the combat type at
// x 700 where it fits, else at the right end of the name's row, else on a
// row of its own under the name. A description line too wide for the room
// goes on over more rows, down to the list.
void DrawTypeTexts(const data::UnitTypeRecord& u) {
  constexpr int32_t kTextX = 350, kTypeX = 700, kNameY = 40, kLinesY = 60, kLineStep = 15;
  const bool de = German();
  const std::string name = std::string(de ? "EINHEIT : " : "UNIT : ") + (de ? u.name : u.nameEngl);
  const std::string type = std::string(de ? "TYP : " : "TYPE : ") + (de ? u.combatTypeDE : u.combatType);
  const char(&lines)[kGalleryLineCount][kGalleryLineSize] = GalleryState.texts.lines;
  const int32_t right = MapPartRight() - kTextGap;
  int32_t widest = TextWidth(name.c_str());
  for (const char* line : lines) widest = std::max(widest, TextWidth(line));
  int32_t left = kTextX;
  if (kTextX + widest > right) {
    const int32_t picture = ImageExists(kGalleryPicture) ? 6 + ImageWidth(kGalleryPicture) / 2 : 0;
    left = std::min(kTextX, picture + 2 * kTextGap);
  }
  DrawTextAt(left, kNameY, name.c_str());
  const int32_t typeWidth = TextWidth(type.c_str());
  const int32_t nameEnd = left + TextWidth(name.c_str()) + 2 * kTextGap;
  int32_t y = kLinesY;
  if (kTypeX + typeWidth <= right && kTypeX >= nameEnd) {
    DrawTextAt(kTypeX, kNameY, type.c_str());
  } else if (right - typeWidth >= nameEnd) {
    DrawTextAt(right - typeWidth, kNameY, type.c_str());
  } else {
    DrawTextAt(left, kNameY + kLineStep, type.c_str());
    y += kLineStep;
  }
  const auto measure = [](const std::string& t) { return TextWidth(t.c_str()); };
  for (const char* line : lines)
    for (const std::string& row : data::FitTextLines(line, right - left, measure)) {
      if (y + kLineStep > kListTop) return;
      DrawTextAt(left, y, row.c_str());
      y += kLineStep;
    }
}

// Every listed type's picture sprite off the screen: a type that scrolled
// out of the list, or whose row another type took, leaves no picture behind.
void ParkListSprites() {
  for (int32_t t = 0; t < data::kUnitTypeCount; ++t) {
    const int32_t image = data::UnitTypeTable[t].imageNumber;
    if (Listed(t) && image > 0 && SpriteExists(image)) PositionSprite(image, 10000, 10000);
  }
}

void DrawList() {
  ParkListSprites();
  const int32_t rows = GalleryState.rows;
  int32_t type = GalleryIndex() - rows / 2;
  if (type < 0) type = 0;
  int32_t row = 0;
  for (; type < data::kUnitTypeCount && row < rows; ++type) {
    if (!CostsSomething(type)) continue;
    const data::UnitTypeRecord& u = data::UnitTypeTable[type];
    const int32_t y = kListTop + row * kRowHeight;
    // Only types whose picture is loaded have a sprite; the others show name and flag.
    if (u.imageNumber > 0 && SpriteExists(u.imageNumber)) {
      PositionSprite(u.imageNumber, 20, y);
      SetSpriteAlpha(u.imageNumber, type == GalleryIndex() ? 255 : 85);
    }
    DrawTextAt(130, y + 10, German() ? u.name : u.nameEngl);
    if (u.nation >= 0 && u.nation < data::kMajorCount) {
      const int32_t flag = data::NationTable[u.nation].flagImage;
      if (flag > 0 && ImageExists(flag)) PasteImage(flag, 130, y + 20, 1);
    }
    ++row;
  }
}

void DeleteShownModel() {
  if (!ObjectExist(kGalleryObject)) return;
  DeleteObject(kGalleryObject);
  hook::PlayClickSound();
  const int32_t t = GalleryShownType();
  if (GalleryState.modelWasLoaded == 0 && t >= 0 && t < data::kUnitTypeCount) {
    const int32_t model = data::UnitTypeTable[t].model;
    if (model >= 0 && model < data::kModelCount) {
      hook::DeleteUnitModel(model);
      data::ModelTable[model].loaded = 0;
    }
  }
}

}  // namespace

// ---- Text helpers ----------------------------------------------------------------

void SplitGalleryDescription(const char* text, char lines[kGalleryLineCount][kGalleryLineSize]) {
  std::memset(lines, 0, sizeof(char) * kGalleryLineCount * kGalleryLineSize);
  if (!text) return;
  int line = 0, length = 0;
  bool afterHyphen = false;
  for (int i = 0; i < kGalleryDescriptionWalk && text[i] != '\0'; ++i) {
    const char c = text[i];
    if (length >= 100 && (c == ' ' || length >= 124 || afterHyphen)) {
      if (++line == kGalleryLineCount) return;
      length = 0;
      afterHyphen = false;
    }
    lines[line][length++] = c;
    if (c == '-' && length - 1 >= 100) afterHyphen = true;
  }
}

void ReadGalleryFileLine(const char* gamePath, int32_t row, char* out, int size) {
  if (size <= 0) return;
  out[0] = '\0';
  std::vector<uint8_t> bytes;
  if (!gamePath || row < 0 || !platform::fs::ReadWholeFile(gamePath, bytes)) return;
  size_t at = 0;
  for (int32_t r = 0; r < row; ++r) {
    while (at < bytes.size() && bytes[at] != '\n') ++at;
    if (at >= bytes.size()) return;  // fewer lines than types: the text stays empty
    ++at;
  }
  int n = 0;
  while (at < bytes.size() && bytes[at] != '\n' && bytes[at] != '\r' && n < size - 1)
    out[n++] = static_cast<char>(bytes[at++]);
  out[n] = '\0';
}

bool GalleryLinkAllowed(const char* link) {
  if (!link || !link[0]) return false;
  if (std::strncmp(link, "http://", 7) == 0 || std::strncmp(link, "https://", 8) == 0) {
    for (const char* p = link; *p; ++p)
      if (static_cast<unsigned char>(*p) <= ' ') return false;
    return true;
  }
  const std::string path = platform::fs::Normalise(link);
  return platform::fs::IsSafeRelativePath(path) && platform::fs::IsFile(link);
}

// ---- The gallery ----------------------------------------------------------------

void EnterUnitGallery() {
  const int32_t camera = Camera();
  ColorBackdrop(camera, RGB(kBackdropGrey, kBackdropGrey, kBackdropGrey));
  BackdropOn(camera);
  if (!LightExist(kGalleryLight)) MakeLight(kGalleryLight);
  SetAmbientLight(kGalleryAmbient);
  SetImageColorKey(kBackdropGrey, kBackdropGrey, kBackdropGrey);
  SetTextTransparent();
  SetInk(RGB(255, 255, 255), RGB(0, 0, 0));

  if (ImageExists(kGalleryFloorImage)) DeleteImage(kGalleryFloorImage);
  LoadImage(kFloorTexture, kGalleryFloorImage);
  if (MatrixExists(kGalleryFloorMatrix)) DeleteMatrix(kGalleryFloorMatrix);
  MakeMatrix(kGalleryFloorMatrix, kFloorSize, kFloorSize, kFloorTiles, kFloorTiles);
  if (ImageExists(kGalleryFloorImage)) SetMatrixTexture(kGalleryFloorMatrix, kGalleryFloorImage, 3, 3);
  PositionMatrix(kGalleryFloorMatrix, kGalleryX - 100.0f, 0.0f, -100.0f);
  // Alternate tiles in row order: with an odd row length this is a chequer.
  int32_t n = 0;
  for (int32_t z = 0; z < kFloorTiles; ++z)
    for (int32_t x = 0; x < kFloorTiles; ++x, ++n) SetMatrixTile(kGalleryFloorMatrix, x, z, n % 2 == 0 ? 3 : 6);
  UpdateMatrix(kGalleryFloorMatrix);

  float* saved = GalleryState.savedCamera;
  saved[0] = CameraPositionX(camera);
  saved[1] = CameraPositionY(camera);
  saved[2] = CameraPositionZ(camera);
  saved[3] = CameraAngleX(camera);
  saved[4] = CameraAngleY(camera);
  saved[5] = CameraAngleZ(camera);
  PlaceCameraAtStart();

  GalleryState.rows = ListRowsThatFit();
  GalleryListed() = 0;
  GalleryState.gaps = 0;
  GalleryState.drive = 0;
  GalleryState.linkOpened = 0;
  GalleryShownType() = -1;
  GalleryIndex() = 0;
  GalleryState.heldStepKey = 0;
  GalleryState.nextStepTime = 0;

  int32_t last = -1;
  for (int32_t t = 0; t < data::kUnitTypeCount; ++t) {
    if (!Listed(t)) continue;
    const int32_t image = data::UnitTypeTable[t].imageNumber;
    PlaceSprite(image, 10000.0f, 10000.0f, image);
    SetSprite(image, 0, 1);
    ++GalleryListed();
    last = t;
    const data::UnitTypeRecord& u = data::UnitTypeTable[t];
    // A type of nation -1 is every nation's, the player's own too (as
    // production and research count it).
    if (GalleryShownType() < 0 && t > kFirstShownAfter && u.unitClass >= 30 && u.unitClass <= 49 &&
        (u.nation == data::TurnNation || u.nation == -1)) {
      GalleryShownType() = t;
      GalleryIndex() = t;
    }
  }
  GalleryState.gaps = last + 1 - GalleryListed();

  if (SpriteExists(kHudViewerButton)) SetSpriteAlpha(kHudViewerButton, 255);
  data::PanelProvince = 0;
  if (SpriteExists(kUnitPanelSprite)) DeleteSprite(kUnitPanelSprite);
}

void DrawUnitGallery() {
  data::PanelItem = GalleryShownType();
  if (!ObjectExist(kGalleryObject)) BuildShownModel();
  if (ImageExists(kGalleryPicture)) {
    PlaceSprite(kGalleryPicture, 6.0f, 6.0f, kGalleryPicture);
    ScaleSprite(kGalleryPicture, 50.0f);
  }
  DrawHelpLines();
  const int32_t t = GalleryShownType();
  if (t >= 0 && t < data::kUnitTypeCount) {
    const data::UnitTypeRecord& u = data::UnitTypeTable[t];
    DrawSizeLine(u);
    DrawTypeTexts(u);
  }
  DrawList();
}

namespace {

// The cursor one row of the list on (+1, V) or back (-1, B): the next type
// the list shows, within the listed types; it stays where no such type is.
void StepListCursor(int32_t direction) {
  const int32_t last = GalleryListed() + GalleryState.gaps - 1;
  for (int32_t t = GalleryIndex() + direction; t >= 0 && t <= last; t += direction)
    if (CostsSomething(t)) {
      GalleryIndex() = t;
      return;
    }
}

// V and B step once at their press and again only while held past the
// repeat delay: the typed character stands for every frame the key is down.
void StepListByKey(char typed, int32_t now) {
  const char key = typed == 'V' || typed == 'v' ? 'v' : typed == 'B' || typed == 'b' ? 'b' : 0;
  GalleryStateRecord& g = GalleryState;
  if (key == 0) {
    g.heldStepKey = 0;
    return;
  }
  if (key == g.heldStepKey) {
    if (int64_t{now} < g.nextStepTime) return;
    g.nextStepTime = int64_t{now} + kStepRepeatMs;
  } else {
    g.heldStepKey = key;
    g.nextStepTime = int64_t{now} + kStepRepeatDelayMs;
  }
  StepListCursor(key == 'v' ? 1 : -1);
}

}  // namespace

void RunUnitGallery() {
  const GalleryKeys k = hook::ReadGalleryKeys();
  const char c = k.typed;
  const int32_t camera = Camera();
  StepListByKey(c, k.time);
  // Return shows the type under the cursor even while no model stands
  // (none found at entry, or the last one chosen had no model): the gallery
  // never locks itself out of its models.
  if (k.enter) {
    if (ObjectExist(kGalleryObject)) DeleteShownModel();
    // The unit panel places its flag sprite once: the next type's nation
    // needs it placed again.
    if (GalleryShownType() != GalleryIndex() && SpriteExists(kUnitPanelSprite)) DeleteSprite(kUnitPanelSprite);
    GalleryShownType() = GalleryIndex();
  }
  if (ObjectExist(kGalleryObject)) {
    const bool de = German();
    if ((de && (c == 'Y' || c == 'y')) || (!de && (c == 'Z' || c == 'z')))
      YRotateObject(kGalleryObject, ObjectAngleY(kGalleryObject) - kTurnStep);
    if (c == 'X' || c == 'x') YRotateObject(kGalleryObject, ObjectAngleY(kGalleryObject) + kTurnStep);
    if (k.left) YRotateCamera(camera, CameraAngleY(camera) - kCameraTurnStep);
    if (k.right) YRotateCamera(camera, CameraAngleY(camera) + kCameraTurnStep);
    if (k.up) XRotateCamera(camera, CameraAngleX(camera) - kCameraTurnStep);
    if (k.down) XRotateCamera(camera, CameraAngleX(camera) + kCameraTurnStep);
    if (k.space) MoveCamera(camera, GalleryState.cameraStep);
    if (k.ctrl) MoveCamera(camera, -GalleryState.cameraStep);
    if (c == 'M' || c == 'm') GalleryState.drive = GalleryState.drive ? 0 : 1;
    if (!InBox(CameraPositionX(camera), CameraPositionY(camera), CameraPositionZ(camera), 500.0f, 500.0f))
      PlaceCameraAtStart();
  }
  if (c == 'I' || c == 'i') {
    const char* link = GalleryState.texts.link;
    if (std::strlen(link) >= static_cast<size_t>(kGalleryShortestLink) && !GalleryState.linkOpened &&
        GalleryLinkAllowed(link)) {
      hook::OpenDocument(link);
      GalleryState.linkOpened = 1;
      hook::PumpWait(kLinkWaitMs);
    }
    ClearEntryBuffer();
  }
  if (c == 'Q' || c == 'q') {
    ExitUnitGallery();
    data::GameState = 1;
    data::MapInputOn = 1;
    ClearEntryBuffer();
    return;
  }
  if (GalleryState.drive == 1 && ObjectExist(kGalleryObject)) {
    MoveObject(kGalleryObject, kDriveStep);
    // Out of its box the model goes; the next frame builds it at its start again.
    if (!InBox(ObjectPositionX(kGalleryObject), ObjectPositionY(kGalleryObject), ObjectPositionZ(kGalleryObject),
               100.0f, 100.0f))
      DeleteObject(kGalleryObject);
  }
  ClearEntryBuffer();
}

void ExitUnitGallery() {
  if (LightExist(kGalleryLight)) DeleteLight(kGalleryLight);
  if (MatrixExists(kGalleryFloorMatrix)) DeleteMatrix(kGalleryFloorMatrix);
  if (ImageExists(kGalleryPicture)) DeleteImage(kGalleryPicture);
  if (SpriteExists(kGalleryPicture)) DeleteSprite(kGalleryPicture);
  if (ImageExists(kGalleryFloorImage)) DeleteImage(kGalleryFloorImage);
  if (ObjectExist(kGalleryObject)) DeleteObject(kGalleryObject);
  for (int32_t t = 0; t < data::kUnitTypeCount; ++t) {
    const int32_t image = data::UnitTypeTable[t].imageNumber;
    if (image > 0 && SpriteExists(image)) DeleteSprite(image);
  }
  for (int32_t i = kFirstPictureImage; i <= kLastPictureImage; ++i)
    if (ImageExists(i)) DeleteImage(i);
  SetImageColorKey(0, 0, 0);
  const int32_t camera = Camera();
  BackdropOff(camera);
  hook::ResetTextStyle();
  const float* saved = GalleryState.savedCamera;
  PositionCamera(camera, saved[0], saved[1], saved[2]);
  RotateCamera(camera, saved[3], saved[4], saved[5]);
  SetAmbientLight(hook::MapAmbientLight());
  data::PanelItem = -1;
  data::PanelProvince = -1;
  // The panel is empty again: the shown type's flag goes with it (the next
  // nation of a hot-seat game would see it else).
  if (SpriteExists(kUnitPanelSprite)) DeleteSprite(kUnitPanelSprite);
}

}  // namespace game::map
