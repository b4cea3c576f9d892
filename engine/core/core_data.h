#pragma once
#include <cstdint>

#include "engine/core/error.h"

namespace platform {
class Window;
class Device;
class Surface;
}  // namespace platform

namespace engine::core {

struct ModuleLinkTable;

// One row of the checklist result table.
struct ChecklistItem {
  int32_t textCapacity = 0;  // characters the text buffer holds, without the terminator
  char* text = nullptr;
  int32_t a = 0, b = 0, c = 0, d = 0;
  float e = 0, f = 0, g = 0, h = 0;  // further values no filler writes
};

// The shared result table of the list-producing commands (display modes,
// directory listings, device and session lists).
struct Checklist {
  uint8_t valid = 0;
  uint8_t hasValues = 0;
  uint8_t hasStrings = 0;
  int32_t count = 0;
  int32_t capacity = 0;
  ChecklistItem* rows = nullptr;
};

// Module-started flag positions.
enum ModuleFlag : int {
  kFlagDisplay = 0, kFlagText, kFlagDraw2d, kFlagSprite, kFlagImage, kFlagInput, kFlagSystem,
  kFlagFile, kFlagFtp, kFlagMemblock, kFlagBitmap, kFlagVideo, kFlagMultiplayer, kFlagObject3d,
  kFlagCamera, kFlagGridTerrain, kFlagLight, kFlagWorld, kFlagParticles, kFlagFree1, kFlagVectors,
  kFlagSound = 26, kFlagMusic, kFlagUpdatePlugin, kFlagDevicePlugin1, kFlagDevicePlugin2,
  kFlagDevicePlugin3, kFlagCsgPlugin, kModuleFlagCount
};

constexpr int kMaxPath = 260;

// The engine core's record, handed to every module through PassCoreData.
// Cleared and filled by BuildCoreData.
struct CoreData {
  // Services.
  void (*AllocString)(char** str, int32_t size) = nullptr;  // size > 0: new block; 0: free it
  int32_t (*PumpMessages)() = nullptr;                       // 1 once a quit was seen
  void (*PrintText)(const char* text, int32_t newLine) = nullptr;
  void (*ResolveMediaPath)(char* path) = nullptr;  // buffer of at least kMaxPath
  void (*UnscrambleMediaFile)(const char* path) = nullptr;
  void (*ScrambleMediaFile)(const char* path) = nullptr;
  void (*SetMouseCursor)(int32_t index) = nullptr;
  ErrorHandlerState* ErrorHandler = nullptr;

  // The modules' entries (filled by BuildCoreData): how modules reach each other.
  ModuleLinkTable* Links = nullptr;

  uint8_t ModuleStarted[kModuleFlagCount] = {};
  char BaseFolder[kMaxPath] = {};
  int32_t ScrambleKey = 0;
  const char* IniFileName = nullptr;
  int32_t TraceCode = 0;
  platform::Window* WindowHandle = nullptr;
  void* Instance = nullptr;
  char* EntryBuffer = nullptr;
  uint8_t WindowActivated = 0;
  int32_t WindowWidth = 0, WindowHeight = 0;
  int32_t WindowMode = 0;
  int32_t WindowX = 0, WindowY = 0;
  int32_t ParentWindow = 0;
  uint8_t MouseState = 0;
  int32_t MouseX = 0, MouseY = 0;
  int32_t MouseButtons = 0;
  int32_t DisplayWidth = 0, DisplayHeight = 0, DisplayDepth = 0;
  int32_t VideoRect[4] = {};
  int32_t ClipRectCount = 0;
  void* ClipRects = nullptr;
  int32_t CurrentBitmap = 0;
  platform::Surface* CurrentSurface = nullptr;
  platform::Surface* BackBuffer = nullptr;
  platform::Surface* DepthSurface = nullptr;
  int32_t TextCursorX = 0, TextCursorY = 0;
  uint32_t InkForeground = 0, InkBackground = 0;
  int32_t LoopCamera = 0;
  float QueueValues[3] = {};
  int32_t CurrentCamera = 0;
  uint32_t BackdropColour = 0;
  engine::core::Checklist Checklist;
  int32_t FogFlag = 0;
  int32_t PassIndex = 0, PassCount = 0;
  int32_t StencilMode = 0;         // 0 none, 1 shadows, 2 reflection
  int32_t ShadowCasterCount = 0;
  int32_t ReflectorCount = 0;
  int32_t FramePolygonCount = 0, FrameDrawCount = 0;
  uint8_t EscapeQuits = 0;
  uint8_t SystemKeysEnabled = 0;
  char* ExitMessage = nullptr;
  char* ExitCaption = nullptr;
  int32_t SoftwareVertexFallback = 0;
  void* PluginTable = nullptr;
};

// The one record; every module and the game reach it through this.
CoreData* GetCoreData();

}  // namespace engine::core
