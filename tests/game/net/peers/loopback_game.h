#pragma once
// What the whole-game processes on 127.0.0.1 share with the tests that start
// them: the command line of net_game_player, the names of the files each
// process leaves in its folder, and the parts of a savegame that every
// machine of a network game must hold alike.
#include <cstdint>
#include <string>
#include <vector>

namespace loopback {

// Files a player process leaves in its folder.
constexpr const char* kOpenMark = "open";            // a host: its lobby's session is open
constexpr const char* kStartMark = "start";          // the host: the real ms of its START
constexpr const char* kEntryMark = "entry";          // in the first order entry: the real ms it got there
constexpr const char* kFinishedMark = "finished";    // its orders are sent
constexpr const char* kExecutionMark = "execution";  // "<month> <year>" at the start of phase 50
constexpr const char* kMonthSave = "month.sav";      // the temporary savegame after the month end
// The temporary savegame after each month end as well, "month-<n>.sav" for
// the n-th month played (from 0).
std::string MonthSaveOf(int32_t played);
constexpr const char* kMonths = "months.txt";      // "<month> <year>" a line, as each order entry begins
// Once the game is over: "<victory result> <front-end state> <month> <year>".
constexpr const char* kGameEnd = "game-end.txt";
// The month's moves: on the host every move call it sends, on a client every
// replayed call whose move started: "<month> <year> | <nation> <province>
// <side> <slot> <count> -> <target province>" a line.
constexpr const char* kMoves = "moves.txt";
// With VALTORIA_MOVE_TRACE set: every move made or refused with the stacks
// of its two provinces before it, and every stack of the map as each order
// entry begins, as the orders are sent and as the execution begins.
constexpr const char* kMoveTrace = "move-trace.txt";
constexpr const char* kOwnOrders = "own.ord";        // its own order file as it finished
// The stacks as the month's execution has left them, before the month end:
// "<province> <side> <slot> | nation <n> type <t> units <u> hits <h>" a line.
constexpr const char* kExecutionEnd = "execution-end.txt";
// Each battle box as it opens: "<phase> <province>" a line.
constexpr const char* kBattleBoxes = "battle-boxes.txt";
// One line an event, "<stage> | <what> | ...": "month | box | LOST PLAYER !!! | <nation's name> | <real ms>",
// "month | dropped | <nation> | <real ms> | <why>" (a refused record), "month | lost host".
constexpr const char* kEvents = "events.txt";
constexpr const char* kLog = "log.txt";              // the data errors it reported
constexpr const char* kGoSignal = "go";              // written by the test: a held step may go on
constexpr const char* kLeaveSignal = "leave";        // written by the test: the host may leave its ended game
constexpr const char* kDone = "done";                // "ok" or the failure, as it ends
constexpr const char* kSessionRows = "sessions.txt"; // a client lobby: its five session rows as drawn

// How much faster than real time the game's clock runs in the player
// processes: four times; twice in the sanitizer build, whose steps are
// slower. The game's own silence limits shrink with it (120 s of silence
// are 30 s of real time at four times): still more than a busy machine
// keeps a process waiting, so only a machine that is really gone reaches
// them.
#if defined(__SANITIZE_ADDRESS__)
constexpr int64_t kGameSpeed = 2;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr int64_t kGameSpeed = 2;
#else
constexpr int64_t kGameSpeed = 4;
#endif
#else
constexpr int64_t kGameSpeed = 4;
#endif
// The sanitizer build (its game clock runs at half the speed): games of
// several months are played in the optimised build only.
constexpr bool kSanitizedBuild = kGameSpeed < 4;

// The milliseconds of the system's monotonic clock (the same in every
// process of the machine).
int64_t RealMilliseconds();

// A savegame's sections by their tags, in file order: {tag, bytes}.
struct Section {
  std::string tag;
  std::vector<uint8_t> bytes;
};
std::vector<Section> SplitSaveGame(const std::vector<uint8_t>& bytes);
// The sections every machine of a network game holds alike: nations,
// stocks, research, sides, relations, provinces with their stacks, the
// cities of the provinces, production, unit types, cities and their
// buildings. The properties (own nation, host flag, camera, selection), the
// execution's scratch and the nations' administration (the computer
// player's weight sets and learning) are left out.
bool IsSharedSection(const std::string& tag);

// Where two savegames differ in their shared sections, one line a place
// ("Province: stack 12/0/3", "Stocks: byte 40"); empty when they hold the
// same shared tables. A unit slot or production entry without a count holds
// no stack or order, whatever its other columns still say, and compares as
// empty; of a nation its player control is compared, not the supply centres
// the computer player chose.
std::vector<std::string> SharedTableDifferences(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);

// Reads a whole file; empty when it is missing.
std::vector<uint8_t> ReadFile(const std::string& path);
std::string ReadText(const std::string& path);
void WriteText(const std::string& path, const std::string& text);
void AppendText(const std::string& path, const std::string& line);

}  // namespace loopback
