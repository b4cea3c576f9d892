#pragma once
#include <cstdint>
#include <string>

// The picture that covers every long step of the game: a random unit type
// with its large picture, description and data, two photographs and the
// words "LOADING - PLEASE WAIT". A series of calls with release 0 shows the
// same unit and photographs; the call with release 1 frees them.
namespace game::flow {

constexpr int32_t kLoadingUnitImage = 92;
constexpr int32_t kPhotoImageA = 90;
constexpr int32_t kPhotoImageB = 91;
constexpr int32_t kLoadingMusic = 1000;
constexpr int kDescriptionLines = 4;
constexpr int kDescriptionLineSize = 128;  // 127 characters and the end
constexpr int32_t kDefaultPhotoCount = 2;
constexpr int32_t kMaxPhotoCount = 1000;

// ColourTable rows of the texts, chosen dark against the pale panel: the
// data and description, and the "LOADING" line.
constexpr int32_t kLoadingDataInk = 157;
constexpr int32_t kLoadingLineInk = 50;
constexpr uint32_t kLoadingPanelColour = 0xFFC8FFFFu;  // RGB(200, 255, 255)

// A rectangle of the screen, right and bottom excluded; empty when nothing is
// drawn there.
struct LoadingBox {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool Empty() const { return right <= left || bottom <= top; }
};

// A tilted photograph: its sprite's corner, its drawn size and turn, and the
// box that holds the turned picture.
struct LoadingPhotoPlace {
  int32_t x = 0, y = 0, width = 0, height = 0;
  float angle = 0.0f;
  LoadingBox box;
};

// Where the loading screen draws each of its elements. In a window at least as
// large as the 1000 x 760 panel the panel is that size; a smaller window gets
// the panel scaled to the window less a margin, with its places and text
// sizes. The data column moves left and its values move right where a label
// would run into its value; the description goes below the column where a
// long line would reach it; a photograph that would leave the window or
// cover text is set smaller in a bottom corner of the panel; a flag too tall
// for its row finds a free place nearby; description lines wider than the
// panel are written smaller.
struct LoadingLayout {
  float scale = 1.0f;
  LoadingBox panel;
  LoadingBox picture;  // the unit's picture
  int32_t nameSize = 24, textSize = 16, loadingSize = 36;
  int32_t labelX = 0, valueX = 0, columnTop = 0, rowStep = 15;
  LoadingBox heading;  // the type's name and combat type
  LoadingBox flag;  // empty when the nation has no flag or it finds no room
  LoadingBox labels;  // "DATAS:" and the labels
  LoadingBox values;
  int32_t descriptionX = 0, descriptionY = 0, descriptionSize = 16;
  LoadingBox description;
  int32_t loadingX = 0, loadingY = 0;  // the centre of the "LOADING" line and its top
  LoadingBox loading;
  LoadingPhotoPlace photos[2];  // box empty when that photograph is not shown
};

// The layout for the current series (unit, description, photographs and
// language) in a window of that size. Measures text with the current font,
// so it leaves the text style changed.
LoadingLayout LayOutLoadingScreen(int32_t width, int32_t height);

// Draws the loading screen and presents it. release 1 frees its pictures
// and sprites after presenting; music 1 starts the loading music when it is
// not already playing.
void ShowLoadingScreen(int32_t release, int32_t music);

// Ends a series that was left up (the loads, the hand-over of the turn and
// the execution's start show the screen without freeing it): its pictures,
// tilted photographs and text style go without drawing anything. Nothing
// when no series is up.
void EndLoadingScreen();
bool LoadingScreenUp();

// The unit type shown by the current series; -1 when none is shown (no unit
// type costs any PP).
int32_t LoadingUnitType();
// The photographs of the current series (b is -1 when only one is shown).
int32_t LoadingPhotoA();
int32_t LoadingPhotoB();
// The description lines of the last unit shown.
const char* LoadingDescriptionLine(int line);

// Splits a description into four lines of about 80 characters: past column
// 80 a blank, a character after a "-" or column 100 starts the next line;
// the breaking character begins it. Text past the fourth line is dropped.
void WrapDescription(const char* text, char lines[kDescriptionLines][kDescriptionLineSize]);

// The photograph count of "noPhotos.txt": 2 without the file; a count
// outside 1-1000 is reported and taken as 2.
int32_t ReadPhotoCount();

// The value column's text of a float: its shortest form, at most 5 characters.
std::string ShortFloatText(float value);

}  // namespace game::flow
