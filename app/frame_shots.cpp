/*
 * Puts a function of its own in front of the display's present, to count frames, save the marked
 * ones, log phase changes and choose which frames are drawn. InstallFrameShots keeps the former
 * link-table entry in g_present and swaps in CountFrameAndPresent. From then on a present counts
 * the frame, logs, saves its picture if one is due, calls the kept function and settles whether
 * the next frame is drawn.
 */
#include "app/frame_shots.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "engine/commands/display.h"
#include "engine/core/core.h"
#include "engine/core/module_link_table.h"
#include "game/data/running_game.h"
#include "platform/device.h"
#include "platform/image/image_file.h"
#include "platform/scripted_events.h"
#include "platform/services.h"
#include "platform/skipped_frames.h"

namespace app {
namespace {

void (*g_present)() = nullptr;

// One frame of the limiter's rate (the table's steps in turn); 16 ms while
// no rate is set.
uint32_t FrameStep() {
  const std::vector<int32_t>& table = engine::core::SyncRateTable();
  if (table.empty()) return 16;
  // The frame count walks round the table: with steps 17, 17, 16 and a count of 5, entry 5 % 3 = 2
  // gives 16 ms. A step of zero or less counts as 1, so the clock always moves on.
  const int32_t step = table[platform::PresentedFrames() % table.size()];
  return step > 0 ? static_cast<uint32_t>(step) : 1u;
}

void WriteBackBuffer(const std::string& path) {
  platform::Device* device = GetDirect3DDevice();
  platform::Surface* back = device ? device->GetBackBuffer() : nullptr;
  if (!back) {
    std::fprintf(stderr, "valtoria: no back buffer for %s\n", path.c_str());
    return;
  }
  const platform::SurfaceDesc desc = back->Desc();
  platform::image::Picture picture{desc.width, desc.height, device->ReadPixels(back)};
  const std::vector<uint8_t> bytes = platform::image::Encode(platform::image::SaveFormat::Png, picture);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (bytes.empty() || !out.good()) std::fprintf(stderr, "valtoria: the frame could not be written to %s\n", path.c_str());
}

// VALTORIA_DRAW_EVERY: 1 draws every frame.
uint32_t g_drawEvery = 1;

// Whether the frame after the one just presented is drawn: every Nth and
// each marked one.
void ChooseNextFrameDrawn() {
  if (g_drawEvery <= 1) return;
  platform::Device* device = GetDirect3DDevice();
  if (!device) return;
  const uint32_t next = platform::PresentedFrames() + 1;
  // With N = 3, frame 6 is drawn because 6 % 3 is 0, while frame 7 is skipped unless it is marked.
  platform::SetDrawingSkipped(device, next % g_drawEvery != 0 && !platform::FrameShotMarked(next));
}

// VALTORIA_PHASE_LOG: a line "<frame> <ms> <phase>" for the first frame
// presented and for every frame after which the turn's phase code changed.
std::FILE* g_phaseLog = nullptr;
int32_t g_loggedPhase = -1;

void LogPhase() {
  if (!g_phaseLog || game::data::PhaseCode == g_loggedPhase) return;
  g_loggedPhase = game::data::PhaseCode;
  std::fprintf(g_phaseLog, "%u %u %d\n", platform::PresentedFrames(), platform::Milliseconds(), g_loggedPhase);
  std::fflush(g_phaseLog);
}

void CountFrameAndPresent() {
  const std::string shot = platform::NoteFramePresented(FrameStep());
  LogPhase();
  // The back buffer is read before the real present, since its contents need not survive that
  // call.
  if (!shot.empty()) WriteBackBuffer(shot);
  if (g_present) g_present();
  ChooseNextFrameDrawn();
}

}  // namespace

void InstallFrameShots() {
  if (!platform::FrameScriptInstalled()) return;
  engine::core::ModuleLinkTable* links = engine::core::GetModuleLinkTable();
  // Without this second test a repeated install would store CountFrameAndPresent in g_present, and
  // the function would then call itself without end.
  if (!links || links->display.Present == &CountFrameAndPresent) return;
  g_present = links->display.Present;
  links->display.Present = &CountFrameAndPresent;
  if (const char* every = std::getenv("VALTORIA_DRAW_EVERY"); every && std::atoi(every) > 1)
    g_drawEvery = static_cast<uint32_t>(std::atoi(every));
  if (const char* log = std::getenv("VALTORIA_PHASE_LOG"); log && *log && !g_phaseLog) {
    g_phaseLog = std::fopen(log, "w");
    if (!g_phaseLog) std::fprintf(stderr, "valtoria: the phase log %s cannot be written\n", log);
  }
}

}  // namespace app
