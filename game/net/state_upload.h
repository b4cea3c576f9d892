#pragma once
// The host's month-end state upload: the changing parts of the game tables
// go to the clients as a long run of state records (types 1 to 50), each
// client clears those parts first and reads until the upload-finished record
// has arrived. Every value that arrives is checked with the savegame reader's
// rules before it is stored; a value out of range changes nothing and is
// reported.
#include <cstdint>
#include <functional>

namespace game::net {

// ---- Categories (the record's type) ----
constexpr int32_t kStateUploadFinished = 1;
constexpr int32_t kStateStocks = 4;
constexpr int32_t kStateResearch = 5;
constexpr int32_t kStateSides = 7;
constexpr int32_t kStateRelations = 8;  // of major x toward major y; older readers ignore it
constexpr int32_t kStateIgnored = 9;
constexpr int32_t kStateProvinces = 13;
constexpr int32_t kStateStacks = 19;
constexpr int32_t kStateProduction = 21;
constexpr int32_t kStateUnitTypes = 22;
constexpr int32_t kStateCities = 24;
constexpr int32_t kStateCityBuildings = 25;
constexpr int32_t kStateGameIdentity = 26;
constexpr int32_t kStateNationOrders = 29;
constexpr int32_t kStateCombatants = 32;
constexpr int32_t kStateCapturePoints = 33;
constexpr int32_t kUploadFinishedSub1 = 100;
// Fields of a research class: the costs of levels 1-4 (5-8).
constexpr int32_t kResearchCostsField = 5;
// Fields of a side: the status's exact bits, low and high 16 (after the
// status in thousandths, field 0, which they refine).
constexpr int32_t kSideStatusLowBitsField = 3;
constexpr int32_t kSideStatusHighBitsField = 4;
// Field of a side: its nation's player control (-1 out of the game, 0 the computer, 1 a player).
constexpr int32_t kNationControlField = 5;
// Fields of a stack: its experience's exact bits, low and high 16 (the
// low half waits for the high half of the same stack).
constexpr int32_t kStackExperienceLowBitsField = 19;
constexpr int32_t kStackExperienceHighBitsField = 20;
// Field of a province: its nationality (-1 none yet; the month end gives a
// province without one its holder).
constexpr int32_t kProvinceNationalityField = 3;

// The client's wait gives up after this long without a message from the host.
constexpr int32_t kUploadSilenceLimit = 120000;
// One pass of the wait sleeps this long (the window and the transport run between).
constexpr int32_t kUploadWaitStep = 5;
// The pause before a full buffer goes out during the upload.
constexpr int32_t kUploadFullBufferPause = 200;

// One column of a stack (UnitSlot) that travels in category 19: its field
// number on the wire and how it is checked.
enum class StackValue : uint8_t {
  Object,    // 0 or an object number of the game's ranges
  Nation,    // -1 or a nation
  UnitType,  // -1 or a unit type
  Count,     // not below 0
  Flag,      // byte: 1 when the value is 1, else 0
  Carrier,   // -30001, -30000, -1 or a slot 0-15
  Target,    // -1, a province, a landing code or an objective code
  Any,       // any integer
};
struct StackField {
  int32_t field;
  const char* name;
  StackValue value;
};
// The fields of category 19 in the order they are sent. `marked`, `damage`
// and `experience` do not travel.
const StackField* StackFields(int32_t& count);
// The stack field of a wire number, or null when the number is not sent.
const StackField* FindStackField(int32_t field);

// What the upload's categories hand to other parts of the game (empty: the
// record is ignored) and the waits of the client.
struct StateHooks {
  // Category 29 (the nation orders).
  std::function<void(int32_t index, int32_t sub1, int32_t sub2, int32_t field, int32_t integer, float real,
                     const char* text)>
      applyNationOrderRecord;
  // Categories 32 and 33 (the first-person battle's combatants and capture points).
  std::function<void(int32_t index, int32_t sub1, int32_t sub2, int32_t field, int32_t integer, float real,
                     const char* text)>
      applyCombatantField;
  std::function<void(int32_t index, int32_t sub1, int32_t sub2, int32_t field, int32_t integer, float real,
                     const char* text)>
      applyCapturePointField;
  // One pass of the window's messages while the client waits (empty: the
  // network wait's own pumping).
  std::function<void()> pumpWindow;
};
StateHooks& StateHooksRecord();

// The host sends the state as one guaranteed sending run: categories 4, 5,
// 7, 8, 13, 19, 21, 22, 24, 25, 26, then 1. What was queued before goes out
// first, so no state record shares a message with the month-end call. The
// major nations' stacks leave the month without battle hits on the host as
// it uploads and on a client once the upload has arrived.
void UploadGameState();
// A client clears the table parts that the upload fills.
void ClearSyncedState();
// A client reads until the upload-finished record has arrived: 1 then; 0
// when the host stayed silent for 120 s (the game is left with the lost-game
// box, the tables are as they were before ClearSyncedState). A finished
// record with no state before it is the host's notice that the game is
// over: the wait reads on until the game-over record has come, then gives 0
// with the tables as they were before ClearSyncedState (no month follows).
int32_t WaitForNetRecord();
// Applies one state record (the reader's handler of types 1 to 50). The
// host sends the month's upload several times over; a client applies the
// first whole copy it reads once its month end awaits the upload, and reads
// the later copies of the month (they come during its order entry) without
// applying them, so that they undo nothing its player has done. The next
// month end (its clear and its wait) takes the next upload whole. The stack
// records of a move's attack orders come outside the copies and are applied
// as they come.
void ApplyStateCategory(int32_t category, int32_t index, int32_t sub1, int32_t sub2, int32_t field, int32_t integer,
                        float real, const char* text);
// Forgets the copy of the upload under way and that the month's copy was
// taken (a game left).
void ResetUploadCopies();
// The number of state records an upload of the present tables sends.
int32_t CountUploadRecords();
// The host's attack orders (target province and count) of the stacks a
// move's choice of slot reads: the moving stack's (province, side, slot) and
// those of the target province on both sides, every stack with a count. The
// host's computer players give these orders during the month, so a client
// has them otherwise only from the month-end upload; queued just before the
// move's remote call they let the client that replays the move merge where
// the host merged. Places out of range send nothing.
void SendMoveTargets(int32_t province, int32_t side, int32_t slot, int32_t target);

// True when an object number may come from a peer: 0, or inside the game's
// object ranges (from the first unit object up to the world-map terrain).
bool IsPeerObjectNumber(int32_t object);

}  // namespace game::net
