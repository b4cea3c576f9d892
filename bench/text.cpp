// A frame of text: 2,000 characters in ten runs, each in its own ink, drawn
// by the text library on the offscreen OpenGL device; and the same text
// rendered by SDL2_ttf into a surface and blitted, for comparison.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/commands/text.h"
#include "engine/core/core_data.h"
#include "engine/core/module_link_table.h"
#include "engine/text/text.h"
#include "platform/device.h"
#include "platform/font.h"
#include "platform/window.h"

#ifdef VALTORIA_BENCH_SDL_TTF
#include <SDL_ttf.h>
#endif

namespace {

// Both benchmarks draw the same strings from RunText in the same inks at the same row positions,
// so their character rates can be set side by side. The library one installs a device, a link
// table and core data, draws one untimed frame to fill the atlas cache, then times whole frames
// and takes the shared state down again. The SDL2_ttf one works on plain surfaces in memory.
constexpr int kRuns = 10;
constexpr int kRunLength = 200;
const uint32_t kInks[kRuns] = {0xFFFFFFFF, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00,
                               0xFF00FFFF, 0xFFFF00FF, 0xFF808080, 0xFFFF8000, 0xFF8000FF};

// Characters cycle through the 58 codes from 'A' to 'z', punctuation between the cases included.
// Run 1 starts at 65 + 7 = 'H'; run 9 at 63 % 58 = 5, so 'F'. With 200 characters, every run uses
// all 58 glyphs.
std::string RunText(int run) {
  std::string text;
  for (int i = 0; i < kRunLength; ++i) text += static_cast<char>('A' + (run * 7 + i) % 58);
  return text;
}

platform::Device* g_device = nullptr;
platform::Device* CurrentDevice() { return g_device; }

void BM_TextLibraryFrame(benchmark::State& state) {
  platform::SetBackend(platform::Backend::Real);
  platform::WindowDesc desc;
  desc.width = 1024;
  desc.height = 768;
  auto window = platform::CreateWindow(desc);
  platform::PresentParams params;
  params.backBufferWidth = 1024;
  params.backBufferHeight = 768;
  auto device = window ? platform::CreateDevice(window.get(), params) : nullptr;
  if (!device) {
    state.SkipWithError("no device");
    return;
  }
  // CurrentDevice takes no argument and can't see the local device, so this must be set before the
  // text library asks the link table for it.
  g_device = device.get();
  engine::core::ModuleLinkTable links;
  links.display.GetDirect3DDevice = &CurrentDevice;
  engine::core::CoreData* core = engine::core::GetCoreData();
  core->Links = &links;
  core->InkBackground = 0xFF000000;  // the ink is baked into the atlas: each switch is a rebuild
  engine::text::Constructor();
  engine::text::PassCoreData(core);
  SetTextFont("Arial");
  SetTextSize(static_cast<int32_t>(state.range(0)));
  std::vector<std::string> runs;
  for (int r = 0; r < kRuns; ++r) runs.push_back(RunText(r));

  auto frame = [&] {
    device->BeginScene();
    for (int r = 0; r < kRuns; ++r) {
      core->InkForeground = kInks[r];
      DrawTextAt(0, r * 40, runs[r].c_str());
    }
    device->EndScene();
    device->Present();
  };
  frame();  // renders the ten atlases once; later frames take them from the cache
  for (auto _ : state) {
    device->BeginScene();
    for (int r = 0; r < kRuns; ++r) {
      core->InkForeground = kInks[r];
      DrawTextAt(0, r * 40, runs[r].c_str());
    }
    device->EndScene();
    device->Present();
  }
  // 10 runs of 200 make 2,000 items per iteration, so the reported item rate is characters per
  // second.
  state.SetItemsProcessed(state.iterations() * kRuns * kRunLength);
  // The core data outlives this function while the table and device are locals: the library shuts
  // down while both still exist, then the pointers to them are cleared.
  engine::text::Destructor();
  core->Links = nullptr;
  g_device = nullptr;
}
BENCHMARK(BM_TextLibraryFrame)->Arg(16)->Arg(48)->Unit(benchmark::kMicrosecond);

#ifdef VALTORIA_BENCH_SDL_TTF
void BM_SdlTtfFrame(benchmark::State& state) {
  auto match = platform::font::MatchFont("Arial", false, false);
  // TTF_Init returns 0 on success and is not reached without a match, so this exit owes no
  // TTF_Quit.
  if (!match || TTF_Init() != 0) {
    state.SkipWithError("no SDL2_ttf font");
    return;
  }
  TTF_Font* font = TTF_OpenFont(match->file.c_str(), static_cast<int>(state.range(0)));
  SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, 1024, 768, 32, SDL_PIXELFORMAT_ARGB8888);
  std::vector<std::string> runs;
  for (int r = 0; r < kRuns; ++r) runs.push_back(RunText(r));
  for (auto _ : state) {
    for (int r = 0; r < kRuns; ++r) {
      // The inks are ARGB and each cast keeps the low byte: 0xFFFF8000 gives red 255, green 128,
      // blue 0.
      SDL_Color ink{static_cast<Uint8>(kInks[r] >> 16), static_cast<Uint8>(kInks[r] >> 8),
                    static_cast<Uint8>(kInks[r]), 255};
      SDL_Surface* line = TTF_RenderText_Solid(font, runs[r].c_str(), ink);
      // A blit reads only x and y here and writes the clipped size back, so the rectangle is made
      // anew for each run.
      SDL_Rect at{0, r * 40, 0, 0};
      if (line) SDL_BlitSurface(line, nullptr, target, &at);
      // Each render returns a new surface owned by the caller; freeing null does nothing.
      SDL_FreeSurface(line);
    }
  }
  state.SetItemsProcessed(state.iterations() * kRuns * kRunLength);
  SDL_FreeSurface(target);
  // The font has to be closed before TTF_Quit shuts the library down.
  TTF_CloseFont(font);
  TTF_Quit();
}
BENCHMARK(BM_SdlTtfFrame)->Arg(16)->Arg(48)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace

BENCHMARK_MAIN();
