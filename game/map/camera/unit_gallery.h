#pragma once
#include <cstdint>

// The unit gallery: the HUD's unit viewer. A list of the unit types' pictures
// with names and flags, the chosen type's large picture, its description and
// its 3D model on a chequered floor far from the map, which the player turns,
// drives and looks at from all sides. While GameState is 6 the strategic frame
// runs RunUnitGallery in place of the map's input and the HUD draws
// DrawUnitGallery; Q leaves.
//
// Three values live in game/data (the savegame keeps them) as GalleryValue:
// [0] the type under the list cursor (GalleryIndex), [1] the type whose model
// is shown, -1 none yet (GalleryShownType), [2] the number of listed types
// (GalleryListed). The map input switch is MapInputOn (1: the map takes
// input), set again when the gallery is left.
namespace game::map {

constexpr int32_t kGalleryObject = 25;       // the shown model
// The unit type's combined master in `modelObjects`, as the map and the battle keep it.
constexpr int kCombinedMasterSlot = 2;
constexpr int32_t kGalleryFloorMatrix = 26;
constexpr int32_t kGalleryFloorImage = 102;
constexpr int32_t kGalleryPicture = 101;     // image and sprite of the large picture
constexpr int32_t kGalleryLight = 1;
constexpr int kGalleryLineCount = 4;
constexpr int kGalleryLineSize = 128;
constexpr int kGalleryLinkSize = 384;
constexpr int kGalleryDescriptionWalk = 511;  // characters of a description line looked at
constexpr int kGalleryShortestLink = 26;       // shorter links are never opened

int32_t& GalleryIndex();
int32_t& GalleryShownType();
int32_t& GalleryListed();

struct GalleryTextRecord {
  char lines[kGalleryLineCount][kGalleryLineSize];
  char link[kGalleryLinkSize];
};

// The rest of the gallery's state.
struct GalleryStateRecord {
  int32_t gaps = 0;  // unlisted types before the last listed one
  int32_t rows = 0;  // list rows that fit: (screen height - 350) / 80
  float cameraStep = 0.0f;
  uint8_t modelWasLoaded = 0;
  int32_t drive = 0;
  uint8_t linkOpened = 0;
  GalleryTextRecord texts{};
  float savedCamera[6] = {};  // position and angles of the map camera at entry
  // The list key held (V or B, lower case; 0 none) and when it steps again:
  // a press steps once, a key held past the repeat delay steps on at the
  // repeat pace, as the keyboard's own repeat does.
  char heldStepKey = 0;
  int64_t nextStepTime = 0;
};
extern GalleryStateRecord GalleryState;

void EnterUnitGallery();
// Each frame of game state 6 (from the HUD): builds the shown model when it is
// missing and draws the texts, the picture and the list.
void DrawUnitGallery();
// Each frame of game state 6: the keys. Q leaves to the map (GameState 1).
void RunUnitGallery();
void ExitUnitGallery();

// The description line split into four lines: once a line holds 100
// characters or more, a blank, the 125th character or the character after a
// hyphen met there begins the next line; at most 511 characters are looked
// at and what follows the fourth line is dropped.
void SplitGalleryDescription(const char* text, char lines[kGalleryLineCount][kGalleryLineSize]);
// Line `row` (0 first) of a game file, cut to size - 1 characters; empty
// when the file or the line is missing.
void ReadGalleryFileLine(const char* gamePath, int32_t row, char* out, int size);
// True for links the gallery may open: http(s) links and files inside the
// game's folders.
bool GalleryLinkAllowed(const char* link);

}  // namespace game::map
