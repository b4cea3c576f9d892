/*
 * Owns the render device, the window it draws to and the display mode, and gives other modules
 * their entry points through the link table. The state sits in one global, g, which Constructor
 * resets and PassCoreData ties to the shared core data; a mode set before Constructor is refused.
 * A mode set checks the request, picks a listed mode, stores it, makes or resets the device, fits
 * the window and opens a scene. Changes at run time go through ResetDisplay, which has modules let
 * go of device objects before the mode set and take them up again after it succeeds. Present leads
 * into that same path when the device was lost.
 */
#include "engine/display/display.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <strings.h>

#include "engine/core/checklist.h"
#include "engine/core/error.h"
#include "platform/fs.h"
#include "platform/services.h"
#include "platform/window.h"

namespace engine::display {
namespace {

using platform::Format;

// Window styles as the layout stores them.
constexpr int32_t kStyleOverlapped = 0x00CF0000;
// The unsigned literal is cast because the top bit does not fit a positive int32_t; the bit
// pattern is what counts, so the value is negative.
constexpr int32_t kStylePopup = static_cast<int32_t>(0x80000000u);
// Two bits, 0x00800000 and 0x00400000. ApplyLayout compares against both, so a style that holds
// only one of them gets no caption.
constexpr int32_t kStyleCaption = 0x00C00000;
constexpr int32_t kStyleFullScreen = static_cast<int32_t>(0x800A0000u);

// The back-buffer format of windowed modes, and the source of the bit depth used when a caller
// asks for depth 0.
constexpr Format kDesktopFormat = Format::X8R8G8B8;

struct Adapter {
  std::string description = "OpenGL display adapter";
  std::vector<DisplayMode> modes;
};

// The module's whole state. The defaults matter, because Constructor resets the module by moving a
// fresh instance over g.
struct Display {
  core::CoreData* core = nullptr;
  core::ErrorHandlerState* errors = nullptr;
  bool created = false;  // the adapter table exists (the constructor ran)
  std::vector<Adapter> adapters;
  std::unique_ptr<platform::Device> device;
  platform::Window* window = nullptr;  // the device window

  // Mode settings.
  int32_t width = 0, height = 0, depth = 0;
  int32_t windowed = 1;
  // 32 or 64 once a mode set has stored it; SetDisplayModeInternal maps the inputs 0, 1 and 2 onto
  // these.
  int32_t vertexProcessing = 64;
  int32_t lockable = 1;
  int32_t multisample = 0;
  int32_t vsync = 0;
  bool doubleWidth = false;
  // Nonzero values replace the chosen mode's size for the back buffer in Setup; 0 keeps the mode's
  // own, separately for width and height.
  int32_t overrideWidth = 0, overrideHeight = 0;
  int32_t diffWidth = 0, diffHeight = 0;  // larger mode chosen: its size minus the asked one
  DisplayMode mode;
  platform::PresentParams present;
  bool sceneOpen = false;
  int32_t modeSets = 0;  // successful mode sets

  // Window layout.
  int32_t style = kStyleOverlapped;
  int32_t layoutWidth = 0, layoutHeight = 0;
  int32_t frameExtraWidth = 0, frameExtraHeight = 0;
  int32_t showCommand = 10;
  std::string title;
  // Until a caller sets a title, ApplyLayout leaves the one the window already has.
  bool titleSet = false;
  bool icon = true;
  bool fullScreenLayout = false;

  int32_t gamma[3] = {255, 255, 255};

  // Frame-rate counter.
  uint32_t frames = 0;
  // Millisecond time at which the current frame count began.
  uint32_t lastUpdate = 0;
  int32_t rate = 0;
  // Cleared when a scene begins, so several ScreenFps calls within one scene count as one frame.
  bool countedThisScene = false;

  // Back-buffer lock.
  platform::Surface* locked = nullptr;
  // Valid only while locked is set; the four numbers below go back to -1 on unlock.
  void* lockedBits = nullptr;
  int32_t lockedPitch = -1, lockedWidth = -1, lockedHeight = -1, lockedDepth = -1;

  // External window: the names read from the settings file beside
  // IniFileName, and whether a child window of another program became ours.
  char mainWindow[260] = {};
  char childWindow[260] = {};
  bool external = false;
};

Display g;

// Returns void so that a check can raise and leave in one statement, as in "return Raise(1501),
// false".
void Raise(int32_t code) { core::RaiseRunTimeError(code); }

// The standard sizes of the mode list, each at 32 and 16 bits, up to the
// desktop's size (all of them on a headless driver).
std::vector<DisplayMode> StandardModes() {
  // The order matters: the search for a larger mode takes the first fit, so a small size should
  // stand before a bigger one that would also fit.
  static constexpr int32_t kSizes[][2] = {{640, 480},   {800, 600},   {1024, 768}, {1280, 720},
                                          {1280, 1024}, {1366, 768},  {1600, 900}, {1920, 1080}};
  int32_t dw = 0, dh = 0;
  platform::DesktopSize(dw, dh);
  bool all = platform::HeadlessVideo();
  std::vector<DisplayMode> modes;
  // The list's format order: X8R8G8B8 first, then R5G6B5.
  for (Format f : {Format::X8R8G8B8, Format::R5G6B5})
    for (const auto& s : kSizes)
      if (all || (s[0] <= dw && s[1] <= dh)) modes.push_back({s[0], s[1], 60, f});
  return modes;
}

int32_t DesktopBits() { return platform::FormatBits(kDesktopFormat); }

bool Is16(Format f) { return f == Format::R5G6B5 || f == Format::X1R5G5B5 || f == Format::A1R5G5B5; }
// R8G8B8 counts as a 32-bit format here, whereas the mode search and the mode list go by
// FormatBits.
bool Is32(Format f) { return f == Format::X8R8G8B8 || f == Format::A8R8G8B8 || f == Format::R8G8B8; }

// Publishes the device's surfaces in the core data and points drawing back at the screen, with no
// bitmap current. Without a device the shared pointers become null.
void TakeSurfaces() {
  if (!g.core) return;
  platform::Surface* back = g.device ? g.device->GetBackBuffer() : nullptr;
  g.core->BackBuffer = back;
  g.core->DepthSurface = g.device ? g.device->GetDepthStencilSurface() : nullptr;
  g.core->CurrentSurface = back;
  g.core->CurrentBitmap = 0;
  // The device's render target has to agree with CurrentSurface, which was just set to the back
  // buffer.
  if (g.device && back) g.device->SetRenderTarget(0, back);
}

// Must run before the device is reset or destroyed: the shared pointers refer to its surfaces, and
// a lock still held has to be released while the surface exists. The device itself is left alone.
void DropSurfaces() {
  if (g.locked) {
    g.locked->Unlock();
    g.locked = nullptr;
    g.lockedBits = nullptr;
    g.lockedPitch = g.lockedWidth = g.lockedHeight = g.lockedDepth = -1;
  }
  // The lock above is released even when no core data is linked.
  if (!g.core) return;
  g.core->BackBuffer = nullptr;
  g.core->DepthSurface = nullptr;
  g.core->CurrentSurface = nullptr;
}

// Needs a device. CreateDevice calls it after a reset as well as after a new creation, so values
// set for these states through SetRenderStateValue do not outlast a mode set.
void SetDeviceDefaults() {
  using namespace platform;
  Device& d = *g.device;
  d.SetSamplerState(0, SamplerState::MagFilter, TextureFilter::Linear);
  d.SetSamplerState(0, SamplerState::MinFilter, TextureFilter::Linear);
  d.SetSamplerState(0, SamplerState::MipFilter, TextureFilter::Linear);
  d.SetRenderState(RenderState::DitherEnable, 1u);
  d.SetRenderState(RenderState::ZEnable, ZBuffer::True);
  d.SetRenderState(RenderState::ShadeMode, Shade::Gouraud);
  d.SetRenderState(RenderState::SpecularEnable, 0u);
  d.SetRenderState(RenderState::Lighting, 1u);
  // With culling off, both sides of a triangle are drawn, whatever its winding.
  d.SetRenderState(RenderState::CullMode, Cull::None);
  // A dim grey: 0x32 is 50 of 255 in each colour channel.
  d.SetRenderState(RenderState::Ambient, 0xFF323232u);
}

// Makes the device for the present parameters: a device that exists is reset
// (the GL context stays), else a new one is made on the window.
bool CreateDevice() {
  if (g.core) g.core->SoftwareVertexFallback = 0;
  platform::Result r = platform::Result::Ok;
  // A reset that fails is not yet an error. The old device is dropped, and the code falls through
  // to making a new one on the same window.
  if (g.device) {
    r = g.device->Reset(g.present);
    if (r != platform::Result::Ok) g.device.reset();
  }
  if (!g.device) g.device = platform::CreateDevice(g.window, g.present, &r);
  if (!g.device) {
    // Only a failed creation gets here. NotAvailable gives 1512, OutOfVideoMemory 1513 and any
    // other result 1511.
    Raise(r == platform::Result::NotAvailable ? 1512 : r == platform::Result::OutOfVideoMemory ? 1513 : 1511);
    return false;
  }
  if (g.external && g.core) g.core->WindowHandle = g.window;
  SetDeviceDefaults();
  // Starts on opaque black, colour target only. Inside a parent window this first clear is left
  // out.
  if (!g.core || !g.core->ParentWindow) g.device->Clear(0, nullptr, platform::clear::kTarget, 0xFF000000u, 1, 0);
  return true;
}

// One value of a settings file, read as the Windows profile reader reads it:
// section and key without regard to case, blanks around the key and the value
// dropped, one pair of surrounding quotes removed. Nothing when absent.
std::optional<std::string> ProfileValue(const std::vector<uint8_t>& bytes, const std::string& section,
                                        const std::string& key) {
  // The carriage return is in the set because lines are split at '\n' only, which leaves it at the
  // end of CRLF lines. Text made up of blanks gives an empty string.
  auto trim = [](std::string t) {
    size_t a = t.find_first_not_of(" \t\r");
    size_t b = t.find_last_not_of(" \t\r");
    return a == std::string::npos ? std::string() : t.substr(a, b - a + 1);
  };
  // The sizes are compared first, since strncasecmp over a's length alone would accept a longer b
  // that merely starts with a.
  auto same = [](const std::string& a, const std::string& b) {
    return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
  };
  std::string text(bytes.begin(), bytes.end());
  bool inSection = false;
  size_t start = 0;
  // "<=" lets a last line without a newline, or an empty text, pass through once; start then
  // becomes size + 1 and ends the loop.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = trim(text.substr(start, end - start));
    start = end + 1;
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      size_t close = line.find(']');
      // A header without a closing bracket matches no section, so the keys after it are skipped
      // until the next matching header.
      inSection = close != std::string::npos && same(trim(line.substr(1, close - 1)), section);
      continue;
    }
    size_t eq = line.find('=');
    // Only the first '=' splits the line, so a value may contain more of them. The first matching
    // key wins.
    if (!inSection || eq == std::string::npos || !same(trim(line.substr(0, eq)), key)) continue;
    std::string value = trim(line.substr(eq + 1));
    // The size check keeps a value that is a single quote character from being taken as a pair.
    // Blanks inside the quotes survive, as trimming happened before: "  My Game " in quotes keeps
    // its spaces.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    return value;
  }
  return std::nullopt;
}

// A child window titled `child` of a top-level window of another program that
// matches `main`. Other programs' windows cannot be looked up by their titles
// through the window system here, so nothing is ever found.
platform::Window* FindExternalChildWindow(const char* main, const char* child) {
  (void)main;
  (void)child;
  return nullptr;
}

// The external-window settings: "<IniFileName without its last four
// characters>.ini", section "External", keys "Main Window" and "Child Window".
void ReadExternalWindowSettings(const char* iniFileName) {
  if (!iniFileName) return;
  size_t length = std::strlen(iniFileName);
  // At least one character must remain once the last four are cut: "game.exe" becomes "game.ini",
  // while ".exe" alone is ignored.
  if (length < 5) return;
  std::string name = std::string(iniFileName, length - 4) + ".ini";
  std::vector<uint8_t> bytes;
  if (!platform::fs::ReadWholeFile(name, bytes)) return;
  // Copies at most 259 characters and always ends the field with a zero. An absent key stores an
  // empty string, which also overwrites an earlier name.
  auto store = [](char (&field)[260], const std::optional<std::string>& value) {
    std::string text = value.value_or("");
    size_t n = std::min(text.size(), sizeof field - 1);
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
  };
  store(g.mainWindow, ProfileValue(bytes, "External", "Main Window"));
  store(g.childWindow, ProfileValue(bytes, "External", "Child Window"));
  // A main title of fewer than two characters counts as not given, and no window is looked for.
  if (std::strlen(g.mainWindow) < 2) return;
  if (platform::Window* child = FindExternalChildWindow(g.mainWindow, g.childWindow)) {
    g.window = child;
    if (g.core) g.core->WindowHandle = child;
    g.external = true;
  }
}

// Turns the stored settings into present parameters and makes the device from them. g.mode and the
// other mode settings must be filled in before, as SetDisplayModeInternal does.
bool Setup() {
  if (!g.created) {
    Raise(1510);
    return false;
  }
  platform::PresentParams p;
  p.autoDepthStencil = true;
  p.lockableBackBuffer = g.lockable != 0;
  p.backBufferWidth = static_cast<uint32_t>(g.overrideWidth ? g.overrideWidth : g.mode.width);
  p.backBufferHeight = static_cast<uint32_t>(g.overrideHeight ? g.overrideHeight : g.mode.height);
  p.windowed = g.windowed != 0;
  // A windowed device takes the desktop format whatever depth was asked for: a windowed 16-bit
  // request still gets an X8R8G8B8 back buffer, while g.depth says 16.
  p.backBufferFormat = g.windowed ? kDesktopFormat : g.mode.format;
  p.depthStencilFormat = Format::D24S8;
  p.vsync = g.vsync != 0;
  g.present = p;
  // The window changes its state before the device is made or reset on it.
  if (g.window) g.window->SetFullscreen(!g.windowed);
  return CreateDevice();
}

// Part of the mode set: fits the window to the mode by the window type.
void AdjustWindow() {
  if (!g.window || !g.core) return;
  int32_t dw = 0, dh = 0;
  platform::DesktopSize(dw, dh);
  // Modes 1 and 3 use the size the caller asked for, not that of a larger mode chosen in its
  // place; 2 and 4 fill the desktop. Modes 1 and 4 leave the size alone inside a parent window.
  switch (g.core->WindowMode) {
    case 1:
      if (!g.core->ParentWindow) g.window->SetClientSize(g.width, g.height);
      break;
    case 2:
      g.window->SetPosition(0, 0);
      g.window->SetClientSize(dw, dh);
      break;
    case 3:
      g.window->SetClientSize(g.width, g.height);
      break;
    case 4:
      if (!g.core->ParentWindow) g.window->SetClientSize(dw, dh);
      break;
    default:
      break;
  }
}

void ApplyShow() {
  if (!g.window) return;
  // The numbers are those of the Windows ShowWindow call. Any value without a case of its own
  // simply shows the window.
  switch (g.showCommand) {
    case 0: g.window->Hide(); break;
    case 1: g.window->Show(); g.window->Restore(); break;
    case 3: g.window->Show(); g.window->Maximize(); break;
    case 6: g.window->Minimize(); break;
    default: g.window->Show(); break;  // 5 show, 10 default
  }
}

// The full form sets title, style, position and size, then shows; the short
// form only shows. Nothing while the engine lives in a parent window.
void ApplyLayout(bool full) {
  if (!g.window || (g.core && g.core->ParentWindow)) return;
  if (full) {
    if (g.titleSet) g.window->SetTitle(g.title);
    bool caption = (g.style & kStyleCaption) == kStyleCaption;
    g.window->SetBordered(caption, caption);
    if (g.core) g.window->SetPosition(g.core->WindowX, g.core->WindowY);
    // Raises a zero or negative layout size to 1, so the window never gets an empty client area
    // from here.
    g.window->SetClientSize(g.layoutWidth > 0 ? g.layoutWidth : 1, g.layoutHeight > 0 ? g.layoutHeight : 1);
  }
  ApplyShow();
}

// The frame's share is the outer size less the client size: 816x639 outside and 800x600 inside
// give 16 and 39.
void NoteFrameSizes() {
  if (!g.window) return;
  int32_t cw = 0, ch = 0, ow = 0, oh = 0;
  g.window->ClientSize(cw, ch);
  g.window->OuterSize(ow, oh);
  g.frameExtraWidth = ow - cw;
  g.frameExtraHeight = oh - ch;
}

}  // namespace

// ---------------------------------------------------------------------------
// Entries

int32_t Constructor() {
  // Everything in g is replaced, the core data link and the window included, so those have to be
  // passed in again afterwards. The old device is released first, while the rest of the old state
  // is still in place.
  Display fresh;
  g.device.reset();
  g = std::move(fresh);
  g.windowed = 1;
  g.multisample = 0;
  // No Direct3D library to probe; the adapter table is ours.
  Adapter a;
  a.modes = StandardModes();
  g.adapters.push_back(std::move(a));
  g.created = true;
  g.lastUpdate = platform::Milliseconds();
  return 1;
}

// Surfaces go before the device that owns them. With created cleared, a later mode set raises 1510
// until Constructor runs again.
void Destructor() {
  DropSurfaces();
  g.device.reset();
  g.created = false;
}

void SetErrorHandler(core::ErrorHandlerState* state) { g.errors = state; }

void PassCoreData(core::CoreData* core) { PassCoreDataPhase(core, 1); }

// Phase 0 takes over the host's window and its size for the layout. Any other phase blanks an
// existing device and publishes its surfaces in the new core data. A null core only unlinks.
void PassCoreDataPhase(core::CoreData* core, int32_t phase) {
  g.core = core;
  if (!core) return;
  if (phase == 0) {
    // The plug-in look-ups find nothing; the external-window settings file is
    // read only when the host names it through IniFileName.
    g.window = core->WindowHandle;
    g.layoutWidth = core->WindowWidth;
    g.layoutHeight = core->WindowHeight;
    NoteFrameSizes();
    ReadExternalWindowSettings(core->IniFileName);
    return;
  }
  if (g.device) {
    Clear(0, 0, 0);
    TakeSurfaces();
  }
}

void RefreshD3D(int32_t mode) {
  if (mode == 0) DropSurfaces();
  else TakeSurfaces();
}

// Mode 0 releases and any other value takes up again. This module's own surfaces go first in both
// directions, then the linked modules in table order.
void RefreshBroadcast(int32_t mode) {
  RefreshD3D(mode);
  core::ModuleLinkTable* links = g.core ? g.core->Links : nullptr;
  if (!links) return;
  // The order every module is released and re-created in.
  void (*entries[])(int32_t) = {
      links->text.RefreshD3D,       links->draw2d.RefreshD3D,      links->sprite.RefreshD3D,
      links->image.RefreshD3D,      links->input.RefreshD3D,       links->system.RefreshD3D,
      links->memblock.RefreshD3D,   links->bitmap.RefreshD3D,      links->video.RefreshD3D,
      links->multiplayer.RefreshD3D, links->object3d.RefreshD3D,   links->camera.RefreshD3D,
      links->gridterrain.RefreshD3D, links->light.RefreshD3D,      links->particles.RefreshD3D,
      links->vectors.RefreshD3D,    links->sound.RefreshD3D,       links->music.RefreshD3D,
  };
  for (auto* entry : entries)
    if (entry) entry(mode);
}

// Fills only the display part of the table. SetDisplayMode is bound to SetDisplayModeEntry, the
// form that also writes the core data.
void FillEntries(core::ModuleLinkTable& links) {
  auto& e = links.display;
  e.Constructor = &Constructor;
  e.Destructor = &Destructor;
  e.SetErrorHandler = &SetErrorHandler;
  e.PassCoreData = &PassCoreData;
  e.RefreshD3D = &RefreshD3D;
  e.PassCoreDataPhase = &PassCoreDataPhase;
  e.OverrideHWND = &OverrideHWND;
  e.BeginScene = &BeginScene;
  e.EndScene = &EndScene;
  e.Present = &Present;
  e.Clear = &Clear;
  e.SetDisplayMode = &SetDisplayModeEntry;
  e.ResetDisplay = &ResetDisplay;
  e.CheckDevice = &CheckDevice;
  e.DisplayWidth = &DisplayWidth;
  e.DisplayHeight = &DisplayHeight;
  e.DisplayDepth = &DisplayDepth;
  e.Release = &Release;
  e.GetDirect3DDevice = &GetDirect3DDevice;
  e.RefreshBroadcast = &RefreshBroadcast;
  e.ScreenFps = &ScreenFps;
}

// ---------------------------------------------------------------------------
// Device and modes

platform::Device* GetDirect3DDevice() { return g.device.get(); }

// Null keeps the present window. The new one is used from the next device creation on, and the
// handle in the core data is not changed here.
void OverrideHWND(platform::Window* window) {
  if (window) g.window = window;
}

// Gives an empty list before Constructor has run. The reference points into g, so it does not
// outlive a new Constructor call.
const std::vector<DisplayMode>& Modes() {
  static const std::vector<DisplayMode> none;
  return g.adapters.empty() ? none : g.adapters[0].modes;
}

void SetModesForTesting(const std::vector<DisplayMode>& modes) {
  if (g.adapters.empty()) g.adapters.emplace_back();
  g.adapters[0].modes = modes;
}

void ChosenModeDifference(int32_t& width, int32_t& height) {
  width = g.diffWidth;
  height = g.diffHeight;
}

// Checks come first, and each failure raises its own code and returns false before any mode
// setting in g changes. Then an exact mode is searched for, then a larger one, and the result is
// stored and put into effect.
bool SetDisplayModeInternal(int32_t width, int32_t height, int32_t depth, int32_t windowed, int32_t vertexProcessing,
                            int32_t lockable) {
  if (width <= 0 || height <= 0) return Raise(1501), false;
  // Depth 0 means the desktop's depth. The resolved value is written to the core data, so its
  // readers do not see 0.
  if (depth == 0) {
    depth = DesktopBits();
    if (g.core) g.core->DisplayDepth = depth;
  }
  // 24 bits is refused with a code of its own, apart from other unsupported depths.
  if (depth == 24) return Raise(1514), false;
  if (depth != 16 && depth != 32) return Raise(1502), false;
  if (windowed > 1 || windowed < 0) return Raise(1503), false;

  const DisplayMode* found = nullptr;
  for (const auto& m : Modes())
    if (m.width == width && m.height == height && platform::FormatBits(m.format) == depth) {
      found = &m;
      break;
    }
  int32_t diffW = 0, diffH = 0;
  // Takes the first mode larger in both directions. In the full list at 32 bits, 1000x700 gets
  // 1024x768 with differences 24 and 68. An equal side does not count: 1280x700 passes over
  // 1280x720 and gets 1366x768.
  if (!found) {
    for (const auto& m : Modes())
      if (m.width > width && m.height > height && platform::FormatBits(m.format) == depth) {
        found = &m;
        diffW = m.width - width;
        diffH = m.height - height;
        break;
      }
  }
  if (!found) return Raise(depth == 16 ? 1505 : 1507), false;

  int32_t vp = vertexProcessing;
  // 0 becomes 64, 1 and 2 become 32, and 32 and 64 stand as they are; anything else raises 1508.
  if (vp == 0) vp = 64;
  else if (vp == 1 || vp == 2) vp = 32;
  else if (vp != 32 && vp != 64) return Raise(1508), false;
  if (lockable > 1 || lockable < 0) return Raise(1509), false;

  // A copy, so that doubling the width does not alter the mode list.
  DisplayMode chosen = *found;
  // Doubles only the back buffer's width: a 1024 mode gives 2048, while g.width keeps the asked
  // size.
  if (g.doubleWidth) chosen.width *= 2;
  // Stored before Setup, as the settings the device is made with; a failed
  // device creation leaves them (and no device) until a mode set succeeds.
  g.width = width;
  g.height = height;
  g.depth = depth;
  g.windowed = windowed;
  g.vertexProcessing = vp;
  g.lockable = lockable;
  g.mode = chosen;
  g.diffWidth = diffW;
  g.diffHeight = diffH;
  if (!Setup()) return false;

  AdjustWindow();
  // A mode set leaves a scene open, so callers can draw straight away.
  BeginScene();
  ++g.modeSets;
  // From the second successful mode set on, the window carries this fixed title. g.title is
  // untouched, so a title set by the caller returns with the next full layout.
  if (g.modeSets > 1 && g.window) g.window->SetTitle("EMBEDME");
  return true;
}

int32_t SetDisplayModeEntry(int32_t width, int32_t height, int32_t depth, int32_t windowed) {
  // The size goes into the core data because DisplayWidth and Present read it there. Depth 0 is
  // not written, as the mode set resolves it.
  if (g.core) {
    g.core->DisplayWidth = width;
    g.core->DisplayHeight = height;
    if (depth != 0) g.core->DisplayDepth = depth;
  }
  return SetDisplayModeInternal(width, height, depth, windowed, 64, 1) ? 1 : 0;
}

// Modules must let go of their device objects before the device is reset, and may take them up
// again only once a device exists. After a failed mode set the second broadcast is therefore not
// sent.
void ResetDisplay(int32_t width, int32_t height, int32_t depth) {
  RefreshBroadcast(0);
  if (g.core) {
    g.core->WindowWidth = width;
    g.core->WindowHeight = height;
    g.core->DisplayWidth = width;
    g.core->DisplayHeight = height;
    g.core->DisplayDepth = depth;
  }
  if (SetDisplayModeInternal(width, height, depth, g.windowed, 64, 1)) {
    RefreshBroadcast(1);
    if (!g.core || !g.core->ParentWindow) Clear(0, 0, 0);
  }
}

void BeginScene() {
  if (!g.device) return;
  if (g.external && g.window) g.window->Hide();
  // The flags change only on success, so after a failed begin EndScene does not close a scene that
  // this call never opened.
  if (g.device->BeginScene() == platform::Result::Ok) {
    g.sceneOpen = true;
    g.countedThisScene = false;
  }
}

void EndScene() {
  // A second call in a row does nothing, as the first one cleared sceneOpen.
  if (!g.device || !g.sceneOpen) return;
  g.device->EndScene();
  g.sceneOpen = false;
}

bool SceneOpen() { return g.sceneOpen; }

void Present() {
  if (!g.device) return;
  platform::Result r;
  auto* rects = g.core ? static_cast<const int32_t*>(g.core->ClipRects) : nullptr;
  if (g.core && g.core->ClipRectCount > 0 && rects) {
    // Each rectangle of the list to its place scaled to the client area.
    int32_t cw = 0, ch = 0;
    if (g.window) g.window->ClientSize(cw, ch);
    // The ratio of client area to display size, or 1 when the display size is not set. With an
    // 800x600 display in a 1600x1200 client area, the rectangle 100,50,300,150 lands at
    // 200,100,600,300.
    float sx = g.core->DisplayWidth > 0 ? static_cast<float>(cw) / static_cast<float>(g.core->DisplayWidth) : 1.0f;
    float sy = g.core->DisplayHeight > 0 ? static_cast<float>(ch) / static_cast<float>(g.core->DisplayHeight) : 1.0f;
    r = platform::Result::Ok;
    // Stops at the first failure, so r still holds that result for the check for a lost device
    // below.
    for (int32_t i = 0; i < g.core->ClipRectCount && r == platform::Result::Ok; ++i) {
      // The list is flat, four values to a rectangle.
      const int32_t* q = rects + 4 * i;
      platform::Rect src{q[0], q[1], q[2], q[3]};
      platform::Rect dst{static_cast<int32_t>(q[0] * sx), static_cast<int32_t>(q[1] * sy),
                         static_cast<int32_t>(q[2] * sx), static_cast<int32_t>(q[3] * sy)};
      r = g.device->Present(&src, &dst);
    }
  } else if (g.diffWidth != 0 || g.diffHeight != 0) {
    // A larger mode stands in for the asked one, so only the asked part is shown: for 1000x700 in
    // 1024x768, the top left 1000x700.
    platform::Rect src{0, 0, g.core ? g.core->DisplayWidth : g.width, g.core ? g.core->DisplayHeight : g.height};
    r = g.device->Present(&src, nullptr);
  } else {
    r = g.device->Present();
  }
  if (r == platform::Result::DeviceLost) CheckDevice();
}

void Clear(int32_t r, int32_t gr, int32_t b) {
  if (!g.device) return;
  // Packs the colour with full alpha: 255, 128, 0 gives 0xFFFF8000. Components must lie in 0 to
  // 255, because a larger one carries into the channel above it.
  uint32_t colour = 0xFF000000u + static_cast<uint32_t>(r) * 65536u + static_cast<uint32_t>(gr) * 256u +
                    static_cast<uint32_t>(b);
  uint32_t flags = platform::clear::kTarget;
  // Depth and stencil can be cleared only if the device was made with such a surface.
  if (g.present.autoDepthStencil) flags |= platform::clear::kZBuffer | platform::clear::kStencil;
  g.device->Clear(0, nullptr, flags, colour, 1.0f, 0);
}

void CheckDevice() {
  if (!g.device) return;
  platform::Result level = g.device->TestCooperativeLevel();
  if (level == platform::Result::DeviceLost) return;  // presents are tried again each frame
  // The device is back but needs a reset, so the whole mode set is run again at the current size.
  // Results other than this one need no action.
  if (level == platform::Result::DeviceNotReset) {
    int32_t w = g.core ? g.core->DisplayWidth : g.width, h = g.core ? g.core->DisplayHeight : g.height;
    int32_t d = g.core ? g.core->DisplayDepth : g.depth;
    ResetDisplay(w, h, d);
  }
}

// Gives up the device but keeps the mode list and settings, so a later mode set can make a new one
// without another Constructor call.
void Release() {
  DropSurfaces();
  g.device.reset();
  g.sceneOpen = false;
}

// The core data comes first because the mode entries write the size there; g.width serves only
// while none is linked.
int32_t DisplayWidth() { return g.core ? g.core->DisplayWidth : g.width; }
int32_t DisplayHeight() { return g.core ? g.core->DisplayHeight : g.height; }
int32_t DisplayDepth() { return g.depth; }

// ---------------------------------------------------------------------------
// Window layout and display commands

void SetWindowLayout(int32_t style, int32_t border, int32_t icon) {
  NoteFrameSizes();
  switch (style) {
    case 1: g.style = kStyleOverlapped; break;
    case 2: g.style = static_cast<int32_t>(0x80cd0000u); break;
    case 3: g.style = static_cast<int32_t>(0x80cb0000u); break;
    case 4: g.style = static_cast<int32_t>(0x80ce0000u); break;
    default: g.style = kStylePopup; break;
  }
  // Makes a difference only for the plain popup style, which becomes 0x80C00000. The other four
  // already hold both caption bits.
  if (border == 1) g.style |= kStyleCaption;
  g.icon = icon == 1;
  ApplyLayout(true);
}

void SetShowCommand(int32_t command) {
  g.showCommand = command;
  ApplyLayout(false);
}

int32_t WindowStyle() { return g.style; }
int32_t ShowCommand() { return g.showCommand; }

void SetWindowedMode() {
  if (!g.windowed) {
    // Set before the reset, because ResetDisplay passes g.windowed on as the new mode's flag. When
    // already windowed, only the style and layout are applied.
    g.windowed = 1;
    ResetDisplay(DisplayWidth(), DisplayHeight(), g.depth);
  }
  if (g.core) g.core->WindowMode = 1;
  g.style = kStyleOverlapped;
  g.fullScreenLayout = false;
  ApplyLayout(true);
}

void SetFullScreenMode() {
  g.style = kStyleFullScreen;
  g.fullScreenLayout = true;
  // The desktop size is kept as the layout size, also when the mode is already full screen and no
  // reset follows.
  platform::DesktopSize(g.layoutWidth, g.layoutHeight);
  if (g.windowed) {
    g.windowed = 0;
    // AdjustWindow reads WindowMode during the reset, so it has to be set first.
    if (g.core) g.core->WindowMode = 3;
    ResetDisplay(DisplayWidth(), DisplayHeight(), g.depth);
  }
}

void SetWindowPosition(int32_t x, int32_t y) {
  if (g.core) {
    g.core->WindowX = x;
    g.core->WindowY = y;
  }
  ApplyLayout(true);
}

// Changes the window's client area only; the display mode and the back buffer keep their size.
void SetWindowSize(int32_t width, int32_t height) {
  g.layoutWidth = width;
  g.layoutHeight = height;
  ApplyLayout(true);
}

void SetWindowTitle(const char* title) {
  // Null gives an empty title. It is applied at once, even inside a parent window, where
  // ApplyLayout does nothing.
  g.title = title ? title : "";
  g.titleSet = true;
  if (g.window) g.window->SetTitle(g.title);
}

// Only the engine's own window can be found by its title here.
int32_t WindowExists(const char* title) {
  return g.window && title && g.window->Title() == title ? 1 : 0;
}

void WindowToFront(const char* title) {
  if (!g.window) return;
  if (title && std::strcmp(title, "__topmost__") == 0) return;  // no top-most windows here
  // Null stands for the engine's window whatever its title; otherwise the title must match
  // exactly, case included.
  if (title && g.window->Title() != title) return;
  g.window->RaiseToFront();
  g.window->Focus();
}

void WindowToBack(const char* title) {
  if (!g.window) return;
  if (title && g.window->Title() != title) return;
  g.window->LowerToBack();
}

void SetGamma(int32_t red, int32_t green, int32_t blue) {
  // Stored before the device check, so GetGamma returns the values even when there is no device.
  g.gamma[0] = red;
  g.gamma[1] = green;
  g.gamma[2] = blue;
  if (!g.device) return;
  uint16_t ramp[3][256];
  // Each ramp is a straight line whose slope is the gamma value: 255 ends at 65025 and 128 at
  // 32640. Above 257 the upper steps no longer fit 16 bits and wrap round.
  for (int c = 0; c < 3; ++c)
    for (uint32_t i = 0; i < 256; ++i) ramp[c][i] = static_cast<uint16_t>(i * static_cast<uint32_t>(g.gamma[c]));
  g.device->SetGammaRamp(ramp[0], ramp[1], ramp[2]);
}

void GetGamma(int32_t& red, int32_t& green, int32_t& blue) {
  red = g.gamma[0];
  green = g.gamma[1];
  blue = g.gamma[2];
}

// Frames are counted by these calls, so the rate is right only if this runs in each scene. 90
// frames over 1.5 seconds give 60. The old rate, 0 at the start, is returned until more than a
// second has passed.
int32_t ScreenFps() {
  if (!g.countedThisScene) {
    ++g.frames;
    g.countedThisScene = true;
  }
  uint32_t now = platform::Milliseconds();
  float seconds = static_cast<float>(now - g.lastUpdate) / 1000.0f;
  if (seconds > 1.0f) {
    g.rate = static_cast<int32_t>(static_cast<float>(g.frames) / seconds);
    g.frames = 0;
    g.lastUpdate = now;
  }
  return g.rate;
}

// Looks for an exact size only. A size that a mode set would serve with a larger mode still gives
// 0.
int32_t CheckDisplayMode(int32_t width, int32_t height, int32_t depth) {
  if (depth != 16 && depth != 32) return 0;
  for (const auto& m : Modes())
    if (m.width == width && m.height == height && (depth == 16 ? Is16(m.format) : Is32(m.format))) return 1;
  return 0;
}

void ListDisplayModes() {
  // Unique (width, height, bits), 16 bits and more, in list order.
  struct Row { int32_t w, h, bits; };
  std::vector<Row> rows;
  for (const auto& m : Modes()) {
    int32_t bits = platform::FormatBits(m.format);
    if (bits < 16) continue;
    // Refresh rate and exact format are ignored, so two 32-bit formats of one size make a single
    // row.
    bool seen = std::any_of(rows.begin(), rows.end(), [&](const Row& r) { return r.w == m.width && r.h == m.height && r.bits == bits; });
    if (!seen) rows.push_back({m.width, m.height, bits});
  }
  core::CoreData* c = core::GetCoreData();
  c->Checklist.count = 0;
  char text[48];
  // Two passes: the first announces the text length of each row, the second writes the rows.
  for (size_t i = 0; i < rows.size(); ++i) {
    int n = std::snprintf(text, sizeof text, "%dx%dx%d", rows[i].w, rows[i].h, rows[i].bits);
    core::SizeChecklist(static_cast<int32_t>(i), n);
  }
  for (size_t i = 0; i < rows.size(); ++i) {
    std::snprintf(text, sizeof text, "%dx%dx%d", rows[i].w, rows[i].h, rows[i].bits);
    core::SetChecklistRow(static_cast<int32_t>(i), text, rows[i].w, rows[i].h, rows[i].bits, 0);
  }
  core::FinishChecklist(true, true);
}

void ListAdapters() {
  core::CoreData* c = core::GetCoreData();
  c->Checklist.count = 0;
  // The same two passes as for the modes; the number columns stay 0, as an adapter has only its
  // text.
  for (size_t i = 0; i < g.adapters.size(); ++i)
    core::SizeChecklist(static_cast<int32_t>(i), static_cast<int32_t>(g.adapters[i].description.size()));
  for (size_t i = 0; i < g.adapters.size(); ++i)
    core::SetChecklistRow(static_cast<int32_t>(i), g.adapters[i].description.c_str(), 0, 0, 0, 0);
  core::FinishChecklist(false, true);
}

// The modes of the last format that the list holds (16-bit here).
int32_t DisplayModeCount() {
  const auto& modes = Modes();
  // back() needs a list that is not empty.
  if (modes.empty()) return 0;
  // Counting one format keeps a size from counting once per depth: the full list of 16 modes gives
  // 8.
  Format last = modes.back().format;
  return static_cast<int32_t>(std::count_if(modes.begin(), modes.end(), [&](const DisplayMode& m) { return m.format == last; }));
}

int32_t AdapterCount() { return static_cast<int32_t>(g.adapters.size()); }

void LockBackBuffer() {
  // One lock at a time: a second call is ignored until the first is released. The values are
  // filled in only after the lock succeeds, and g.locked serves as the sign that they are valid.
  if (!g.device || g.locked) return;
  platform::Surface* back = g.device->GetBackBuffer();
  platform::LockedRect lr;
  if (!back || back->Lock(lr, nullptr, platform::lock::kReadOnly) != platform::Result::Ok) return;
  auto d = back->Desc();
  g.locked = back;
  g.lockedBits = lr.bits;
  g.lockedPitch = lr.pitch;
  g.lockedWidth = static_cast<int32_t>(d.width);
  g.lockedHeight = static_cast<int32_t>(d.height);
  g.lockedDepth = platform::FormatBits(d.format);
}

void UnlockBackBuffer() {
  if (!g.locked) return;
  g.locked->Unlock();
  g.locked = nullptr;
  g.lockedBits = nullptr;
  g.lockedPitch = g.lockedWidth = g.lockedHeight = g.lockedDepth = -1;
}

// -1, not null, tells the caller that nothing is locked; the size queries below answer the same
// way.
std::intptr_t BackBufferPointer() { return g.locked ? reinterpret_cast<std::intptr_t>(g.lockedBits) : -1; }
int32_t BackBufferPitch() { return g.locked ? g.lockedPitch : -1; }
int32_t BackBufferWidth() { return g.locked ? g.lockedWidth : -1; }
int32_t BackBufferHeight() { return g.locked ? g.lockedHeight : -1; }
int32_t BackBufferDepth() { return g.locked ? g.lockedDepth : -1; }

void SetRenderStateValue(uint32_t state, uint32_t value) {
  if (g.device) g.device->SetRenderState(static_cast<platform::RenderState>(state), value);
}

// Points into g, so the text changes when the settings are read again or Constructor runs.
const char* ExternalMainWindow() { return g.mainWindow; }
const char* ExternalChildWindow() { return g.childWindow; }
int32_t ExternalWindowFlag() { return g.external ? 1 : 0; }

int32_t WindowActivated() {
  if (!g.core) return 0;
  // Reading clears the flag, so one activation is reported to one caller only.
  int32_t v = g.core->WindowActivated;
  g.core->WindowActivated = 0;
  return v;
}

// Without a device the answer is 0, the same as for a device that is not hardware.
int32_t IsHardwareDevice() { return g.device && g.device->GetCaps().hardware ? 1 : 0; }

}  // namespace engine::display
