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
