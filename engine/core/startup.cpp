/*
 * Starts, stops and resets the engine around one shared StartupState and the global CoreData.
 * StartEngine copies the module table, registers the render passes and opens the window;
 * OpenEngineWindow then calls back into StartDisplayModules and StartOtherModules once the display
 * is up. ShutdownEngine destroys the modules before the display, and the display before the
 * window. The quit flag set here is turned into a platform Quit event by CheckEngineRunning, which
 * the message pump picks up.
 */
#include <cstring>
#include <memory>

#include "engine/core/checklist.h"
#include "engine/core/core.h"
#include "engine/core/core_internal.h"
#include "platform/services.h"
#include "platform/window.h"

namespace engine::core {

// The state is built on the first call, so it can be used whatever order the program's static
// objects are initialised in.
StartupState& Startup() {
  static StartupState state;
  return state;
}

void SetCommandLine(const std::string& commandLine) { Startup().commandLine = commandLine; }
const std::string& GetCommandLine() { return Startup().commandLine; }
bool DisplayRunning() { return Startup().displayRunning; }
bool SyncActive() { return Startup().syncActive; }
bool QuitFlag() { return Startup().quit != 0; }
void SetQuitFlag() { Startup().quit = 1; }

// A positive size stores a new zero-filled array, so the string starts out empty. Zero or less
// frees the array and nulls the pointer; it must then be null or come from new[].
void AllocString(char** str, int32_t size) {
  if (!str) return;
  if (size > 0) {
    *str = new char[static_cast<size_t>(size)]();
  } else {
    delete[] *str;
    *str = nullptr;
  }
}

namespace {

// Clearing first keeps passes of an earlier start from running again. The gaps between priorities
// leave room: a function registered at 5000 runs after CameraPass (4000) and before Pass7000.
void RegisterPasses(const ModuleLinkTable& links) {
  UpdateRegistry& registry = GetUpdateRegistry();
  registry.Clear();
  auto add = [&](void (*fn)(), int32_t priority) {
    if (fn) registry.Register(fn, priority);
  };
  add(links.object3d.Pass1000, 1000);
  add(links.object3d.Pass2000, 2000);
  add(links.world.RenderWorldPass, 3000);
  add(links.camera.CameraPass, 4000);
  add(links.gridterrain.Pass7000, 7000);
  add(links.object3d.Pass8000, 8000);
  add(links.particles.RenderParticlesPass, 9000);
  add(links.object3d.Pass10000, 10000);
  add(links.object3d.Pass11000, 11000);
  add(links.gridterrain.Pass12000, 12000);
  add(links.object3d.Pass13000, 13000);
}

// Starts one module: its flag, then Constructor, SetErrorHandler, PassCoreData.
void StartModule(ModuleEntries& entries, int flag) {
  CoreData* core = GetCoreData();
  // The flag is set before the module's first call, so a Constructor that looks at CoreData
  // already sees its module marked as started.
  core->ModuleStarted[flag] = 1;
  if (entries.Constructor) entries.Constructor();
  if (entries.SetErrorHandler) entries.SetErrorHandler(ErrorState());
  if (entries.PassCoreData) entries.PassCoreData(core);
}

}  // namespace

// Replaces the whole CoreData, so values that must survive are set after this call. Links points
// at the core's own copy of the table, which lets the caller's table go away afterwards.
void BuildCoreData(const ModuleLinkTable& modules) {
  CoreData* core = GetCoreData();
  *core = CoreData{};
  core->InkForeground = 0xFFFFFFFFu;
  core->InkBackground = 0;
  core->PassCount = 1;
  core->PassIndex = 0;
  core->MouseState = 1;
  core->EscapeQuits = 1;
  *GetModuleLinkTable() = modules;
  core->Links = GetModuleLinkTable();
  RegisterPasses(*GetModuleLinkTable());
}

bool StartEngine(const ModuleLinkTable& modules) {
  BuildCoreData(modules);
  SetCoreErrorHandler(ErrorState());
  // Has to follow BuildCoreData, which would wipe the pointer.
  GetCoreData()->ErrorHandler = ErrorState();
  return OpenEngineWindow(1, 640, 480, 32, nullptr, "", 0) == 0;
}

void StartDisplayModules() {
  CoreData* core = GetCoreData();
  ModuleLinkTable& links = *GetModuleLinkTable();
  core->ModuleStarted[kFlagDisplay] = 1;
  if (links.display.PassCoreDataPhase) links.display.PassCoreDataPhase(core, 1);
  StartModule(links.draw2d, kFlagDraw2d);
  // Text is skipped when its flag is already set, so it is not constructed twice.
  if (!core->ModuleStarted[kFlagText]) StartModule(links.text, kFlagText);
  // The image module takes the sprite module's functions before its core data,
  // and makes opaque black its transparent colour afterwards.
  core->ModuleStarted[kFlagImage] = 1;
  if (links.image.Constructor) links.image.Constructor();
  if (links.image.LinkSprites) links.image.LinkSprites();
  if (links.image.SetErrorHandler) links.image.SetErrorHandler(ErrorState());
  if (links.image.PassCoreData) links.image.PassCoreData(core);
  if (links.image.SetImageColorKey) links.image.SetImageColorKey(0, 0, 0);
  StartModule(links.sprite, kFlagSprite);
}

void StartOtherModules(void* instance) {
  (void)instance;  // the modules ignore the instance handle
  ModuleLinkTable& links = *GetModuleLinkTable();
  StartModule(links.input, kFlagInput);
  StartModule(links.system, kFlagSystem);
  StartModule(links.sound, kFlagSound);
  StartModule(links.music, kFlagMusic);
  StartModule(links.file, kFlagFile);
  StartModule(links.ftp, kFlagFtp);
  StartModule(links.memblock, kFlagMemblock);
  StartModule(links.video, kFlagVideo);
  StartModule(links.bitmap, kFlagBitmap);
  StartModule(links.multiplayer, kFlagMultiplayer);
  StartModule(links.camera, kFlagCamera);
  StartModule(links.light, kFlagLight);
  StartModule(links.gridterrain, kFlagGridTerrain);
  StartModule(links.object3d, kFlagObject3d);
  StartModule(links.world, kFlagWorld);
  StartModule(links.vectors, kFlagVectors);
  StartModule(links.particles, kFlagParticles);
}

void ShutdownEngine() {
  ModuleLinkTable& links = *GetModuleLinkTable();
  FreeChecklist();
  // The display is left out of the list because it goes last, after the modules that draw through
  // it. ModuleStarted is not consulted; a null Destructor is skipped.
  ModuleEntries* order[] = {&links.vectors, &links.camera,   &links.light,       &links.gridterrain, &links.object3d,
                            &links.world,   &links.particles, &links.multiplayer, &links.bitmap,     &links.video,
                            &links.memblock, &links.ftp,     &links.file,        &links.system,     &links.input,
                            &links.sound,   &links.music,    &links.sprite,      &links.image,      &links.text,
                            &links.draw2d};
  for (ModuleEntries* entries : order)
    if (entries->Destructor) entries->Destructor();
  if (links.display.Destructor) links.display.Destructor();
  StartupState& s = Startup();
  s.syncActive = false;
  s.displayRunning = false;
  ClearEntryBufferStorage();
  if (s.window) s.window->Hide();
  // Cleared before the window is destroyed, so CoreData does not keep a pointer to a dead window;
  // the users of WindowHandle in the window code test it for null.
  GetCoreData()->WindowHandle = nullptr;
  s.window.reset();
}

// Pushes a new Quit event on each call while the flag is set.
bool CheckEngineRunning() {
  if (!Startup().quit) return true;
  platform::Event quit;
  quit.type = platform::EventType::Quit;
  platform::PushEvent(quit);
  return false;
}

void ResetEngineForTests() {
  StartupState& s = Startup();
  s.window.reset();
  s.quit = 0;
  s.displayRunning = false;
  s.syncActive = false;
  s.commandLine.clear();
  // Must run before CoreData is overwritten below, since it frees the entry buffer through the
  // pointer held there.
  ResetWindowState();
  ResetFrameState();
  GetUpdateRegistry().Clear();
  FreeChecklist();
  *GetModuleLinkTable() = ModuleLinkTable{};
  *GetCoreData() = CoreData{};
  ErrorState()->code = 0;
  SetCoreErrorHandler(nullptr);
  platform::ClearPushedEvents();
}

}  // namespace engine::core
