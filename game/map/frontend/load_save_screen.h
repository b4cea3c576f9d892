#pragma once
// The load screen (FrontEndState 7) and the save screen (12): the saved-game
// list as ten rows a page over five pages; choose a row, then load, save or
// delete it.
#include <climits>
#include <cstdint>

namespace game::map {

// What the screens keep between frames while open.
struct SavedGameListScreen {
  int32_t page = 0;
  int32_t pages = 5;
  int32_t rowsPerPage = 10;
  int32_t selectedRow = -1;
  uint8_t deletePending = 0;
  int32_t errorTime = INT32_MIN / 2;  // TimerMilliseconds of the last refused load
  int32_t leave = 0;                  // 0 stay, 1 done, 2 cancelled
  // Whether the screen is open (its first frame loads the list and its
  // picture); the failed action the error box tells of.
  bool open = false;
  bool saveFailed = false;
};
SavedGameListScreen& SavedGameListState();

constexpr int32_t kSavedGameListImage = 89;
constexpr int32_t kHeaderCellImage = 18;
constexpr int32_t kFailedLoadShowMs = 3000;

void RunLoadScreen();
// Loads saved game `row` (0: the last game, the temporary savegame),
// restarting its scenario; false when the loader refuses the file, and the
// running game stays as it was.
bool LoadSavedGameRow(int32_t row);
void RunSaveScreen();
// One frame of the list; saveFlag 1 for the save screen.
void DrawSavedGameList(int32_t saveFlag);
// The delete question's keys and at most one click.
void HandleSavedGameListClick(int32_t saveFlag);
void DrawDeleteConfirmation();
// 1 while the delete question stays open, 0 once it is closed.
uint8_t HandleDeleteConfirmation();
// Kept for the menus' table of entries; does nothing.
void SavedGameListIdle();

// The layout at the display's size: column centres, lines L1-L14.
int32_t SavedGameColumnX(int32_t column);  // 0 NUMBER .. 5 TYPE
int32_t SavedGameLineY(int32_t line);      // 1 .. 14

}  // namespace game::map
