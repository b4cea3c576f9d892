#pragma once
#include <cstdint>
#include <functional>
#include <string>

// Province event scripts: plain-text files of the scenario, found through the
// list "ai\events\provinces\ProvList.txt" of the data folder by the pair
// (province, nation that held it before a conquest). A script tests
// conditions, changes relations and leanings, moves the computer players'
// objective counters, decides what happens to foreign stacks in the
// provinces it names, hands those provinces over and places new units
// (possibly drawn from a nation's forces). Its first part runs within the
// conquest; its province blocks are then stepped frame by frame
// (EventStep 1 read, 2 carry out) so that the player sees each change.
//
// Scripts are data: every number is checked before use; a bad value skips
// its group or block and is reported through ReportDataError (file, line,
// key). Script names stay inside the game's folders. The script is read
// whole when it is opened and held until its end, so no file of the engine
// stays open between frames; a conquest while a script is pending starts
// no second one (reported).
namespace game::flow {

// The pending script (one at a time).
struct ProvinceEventRecord {
  int32_t eventProvince = -1;        // province of the current block
  int32_t eventControl = -1;         // nation that receives it
  int32_t eventUnitType = -1;        // the unit being placed
  int32_t eventUnitOwner = -1;
  int32_t eventTransferNation = -1;  // a major 0-9 supplies the units from its forces
  int32_t eventStrength = 0;
  // What happens to foreign stacks in a block's province: 0 nothing,
  // 1 retreat, 2 new owner, 3 destroyed.
  int32_t enemyAction = 0;
  int32_t alliedAction = 0;
  std::string eventSection;  // "---PROVINCES:" once the blocks began
  int32_t eventSide = 0;     // cursor of the stepwise execution
  int32_t eventSlot = 0;
};
extern ProvinceEventRecord ProvinceEventState;

constexpr int32_t kEventActionNone = 0;
constexpr int32_t kEventActionRetreat = 1;
constexpr int32_t kEventActionNewOwner = 2;
constexpr int32_t kEventActionDestroyed = 3;
// The largest script or list file read (bigger ones are refused whole).
constexpr size_t kMaxEventFileBytes = 1 << 20;
// The most units one script line places or draws.
constexpr int32_t kMaxEventStrength = 1000;

// What the scripts need of the engine beyond the flow's entry records. app/
// installs EventScriptCommandHooks(); an empty member does nothing and
// answers 0.
struct EventScriptHooks {
  std::function<float(int32_t object)> objectSizeXScaled;  // ObjectSizeXEx (object, 1)
  std::function<int32_t(int32_t id)> particlesExist;
  std::function<void(int32_t id)> deleteParticles;
  std::function<void(int32_t object)> deleteObject;  // only when it exists
};
void SetEventScriptHooks(EventScriptHooks hooks);
const EventScriptHooks& CurrentEventScriptHooks();
EventScriptHooks EventScriptCommandHooks();

// ---- The entry points --------------------------------------------------------

// Called by a conquest: finds the script for (province, previousHolder) and
// runs its first part. The third argument is not used.
void RunProvinceEvents(int32_t province, int32_t previousHolder, int32_t newHolder);
// Reads the open script up to the first block the player must see; 0.
int32_t RunEventFile();
// The section readers (a script open). ReadConditionSection returns 1 when
// the condition holds, 0 when the script must close.
int32_t ReadConditionSection();
void ReadRelationSection();
void ReadConvoyCenterSection();
void ReadExistingUnitsSection();
// 1 when a block paused (at "CONTROL:" or "-END-"), 0 at the end of the script.
int32_t ReadProvinceEventBlock();
// 1 while stacks remain to be handled, 0 when the block is carried out (or a
// destruction waits for its pacing).
int32_t ExecuteProvinceEvent();
void PlaceEventUnits(int32_t province, int32_t unitType, int32_t owner, int32_t transferNation, int32_t strength);
// The units taken (possibly fewer than asked); SharedScratch.words[0] holds
// the unit type asked for.
int32_t DrawUnitsFromNation(int32_t province, int32_t nation, int32_t unitType, int32_t strength);

// ---- For the HUD, headless runs, tests and the fuzz target ---------------------

// One frame of the stepping as the HUD does it: step 1 reads the next block
// (its end sets EventStep 0); step 2 carries the block out and goes back to
// reading once it is done and 5000 ms have passed since BattleStepTime.
// Returns EventStep.
int32_t StepProvinceEvents(int32_t frameTime);
// Starts a script given as text (name: the file the reports name), as the
// list's match would: the state reset, then RunEventFile.
void RunEventScriptText(const std::string& name, const std::string& text);
// True while a script is open.
bool EventScriptOpen();
// Closes any script and resets the state and EventStep (a new or loaded game).
void ResetProvinceEvents();
// The list entry for (province, previousHolder) in the list's text: the
// script name, or "" without a match. Bad entries are reported and passed.
std::string FindProvinceEventScript(const std::string& listName, const std::string& listText, int32_t province,
                                    int32_t previousHolder);
// A number of a script line as the game reads numbers: a float cut toward 0;
// text that is no number, and NaN, count as 0; beyond int32 saturated.
int32_t ScriptNumber(const std::string& text);

}  // namespace game::flow
