#pragma once
// The engine core's routines: start-up, the frame, the window and its message
// pump, media paths and the core's string service.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/core_data.h"
#include "engine/core/error.h"
#include "engine/core/module_link_table.h"
#include "engine/core/update_registry.h"
#include "platform/events.h"

namespace engine::core {

// ---- Start-up ----
// Keeps the program's command line (the command-line command reads a copy).
void SetCommandLine(const std::string& commandLine);
const std::string& GetCommandLine();
// Clears CoreData, sets its defaults, copies the modules' entries into the
// core's table and registers the per-pass functions.
void BuildCoreData(const ModuleLinkTable& modules);
// Builds the core record and opens the window, starting every module.
// False when the display could not start (the game's main routine must not run).
bool StartEngine(const ModuleLinkTable& modules);
int32_t OpenEngineWindow(int32_t type, int32_t width, int32_t height, int32_t depth, void* instance,
                         const char* title, int32_t style);
void StartDisplayModules();
void StartOtherModules(void* instance);
// The orderly teardown (the program itself never runs it; tests of the whole
// engine do): every module's Destructor in the fixed order, then the display's.
void ShutdownEngine();
// True while the quit flag is clear; once it is set, posts another quit message and returns false.
bool CheckEngineRunning();
// Puts the core back to its state at load (for tests that start the engine more than once).
void ResetEngineForTests();
bool DisplayRunning();
bool SyncActive();
bool QuitFlag();
void SetQuitFlag();

// The core's string service: size > 0 stores a new zeroed block, size 0 frees the block.
void AllocString(char** str, int32_t size);

// ---- Frame (sync, limiter, media update) ----
void RenderFrame(int32_t fast);
void Sync();
void FastSync();
void SyncOn();
void SyncOff();
void SetSyncRate(int32_t rate);
void WaitMilliseconds(int32_t ms);
void WaitKey();
void WaitMouse();
int32_t PumpAndAutoRender();
void UpdateMedia();
// Inspection of the limiter (tests).
const std::vector<int32_t>& SyncRateTable();
int32_t MinimumInterval();
uint32_t LastFrameTime();
bool PresentOn();
bool AutoRender();
bool IdleSleep();

// ---- Window and message pump ----
// Handles waiting window events, then runs every pump step (modules that must
// be serviced while the game waits, such as the network transport).
int32_t PumpMessages();
// Adds a step to run in every pump (once; adding it again does nothing), or removes it.
void AddPumpStep(void (*step)());
void RemovePumpStep(void (*step)());
void SetMouseCursor(int32_t index);
int32_t CurrentCursorIndex();
// Handles one window event as the engine's window procedure.
void EngineWindowProc(const platform::Event& event);
int32_t LastKeyCode();
uint8_t LastTypedChar();  // reading it lets a release that waited for the read take it away
void AgeTypedChar();       // one frame step: an unread character's waiting release comes after two
int32_t EntryBufferCapacity();
void ClearEntryBufferStorage();
void SetTextCursor(int32_t x, int32_t y);
void PrintText(const char* text, int32_t newLine);

// ---- Media paths and file hooks ----
bool FileReadable(const char* path);
void ResolveMediaPath(char* path);
void UnscrambleMediaFile(const char* path);
void ScrambleMediaFile(const char* path);
// Transforms the bytes with the scrambler (key 0 does nothing).
bool ScrambleBytes(uint8_t* bytes, size_t length, int32_t key, int32_t direction);

// ---- Editor message link ----
// The bytes a message may carry: the shared area "CORVANEEDITORMESSAGE" holds
// the length (int32) and then the bytes.
constexpr int32_t kEditorMessageCapacity = 65536 - 4;
// Places the length and the bytes in the shared area and sends the user
// message 1034 (with the code) to the top-level window titled
// "CorvaneDebugger"; that window's answer. 0 when there is no such window
// (always here), when the bytes do not fit or the area cannot be opened (then
// nothing is placed).
int32_t SendEditorMessage(int32_t code, const void* bytes, int32_t length);
// Sends the text with its terminating zero as code 31, then sets the stop flag
// when the host handed one over.
int32_t SendEditorText(const char* text);
// The host program's stop flag (null: none, as in this system).
void SetEditorStopFlag(int32_t* flag);

}  // namespace engine::core
