// The main menu's, the host lobby's and the end-of-game screen's frames and
// the background stretch of the front end on the offscreen GL display, and
// SDL2's surface blit of the same full-screen picture.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "app/modules.h"
#include "engine/commands/bitmap.h"
#include "engine/commands/core.h"
#include "engine/commands/display.h"
#include "engine/core/core.h"
#include "game/data/globals.h"
#include "game/map/frontend/colour_table.h"
#include "game/map/frontend/frontend.h"
#include "game/map/frontend/menu_graphics.h"
#include "game/map/frontend/victory.h"
#include "game/net/lobby.h"
#include "platform/fs.h"
#include "platform/image/image_file.h"
#include "platform/window.h"

bool g_started = false;

namespace {

bool StartEngine() {
  if (g_started) return true;
  if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
  if (!std::getenv("ALSOFT_DRIVERS")) setenv("ALSOFT_DRIVERS", "null", 1);
  if (!std::getenv("VALTORIA_DATA")) setenv("VALTORIA_DATA", VALTORIA_SOURCE_DIR "/data", 1);
  platform::fs::ResetFolders();
  platform::SetBackend(platform::Backend::Real);
  engine::core::ModuleLinkTable links;
  app::FillModuleLinkTable(links);
  if (!engine::core::StartEngine(links)) return false;
  if (!platform::fs::SetWorkingFolder("files")) return false;
  std::strcpy(game::data::DataFolder, "Valtoria\\");
  g_started = true;
  return true;
}

bool SetSize(benchmark::State& state) {
  if (!StartEngine()) {
    state.SkipWithError("no display");
    return false;
  }
  SetDisplayMode(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)), 32);
  game::map::InitColourTable();
  game::map::LoadMenuGraphics();
  return true;
}

void BM_MainMenuFrame(benchmark::State& state) {
  if (!SetSize(state)) return;
  game::data::FrontEndState = game::map::kFrontEndMainMenu;
  game::map::RunFrontEnd();
  for (auto _ : state) {
    game::map::RunFrontEnd();
    FastSync();
  }
  DeleteBitmap(game::map::kMenuBackgroundBitmap);
}
BENCHMARK(BM_MainMenuFrame)->Args({800, 600})->Args({1024, 768})->Unit(benchmark::kMillisecond);

// The screen's own drawing without the sync (no sprites, no present).
void BM_MainMenuDrawing(benchmark::State& state) {
  if (!SetSize(state)) return;
  game::data::FrontEndState = game::map::kFrontEndMainMenu;
  game::map::RunFrontEnd();
  for (auto _ : state) game::map::RunFrontEnd();
  FastSync();
  DeleteBitmap(game::map::kMenuBackgroundBitmap);
}
BENCHMARK(BM_MainMenuDrawing)->Args({800, 600})->Args({1024, 768})->Unit(benchmark::kMillisecond);

// The end-of-game screen of a drawn game (its result line over the start
// cover and its button), frame after frame.
void BM_EndScreenFrame(benchmark::State& state) {
  if (!SetSize(state)) return;
  game::data::FrontEndState = game::map::kFrontEndEndOfGame;
  game::data::VictoryResult = game::map::kDraw;
  game::map::RunFrontEnd();
  for (auto _ : state) {
    game::map::RunFrontEnd();
    FastSync();
  }
  DeleteBitmap(game::map::kMenuBackgroundBitmap);
}
BENCHMARK(BM_EndScreenFrame)->Args({800, 600})->Args({1024, 768})->Unit(benchmark::kMillisecond);

// The network host's lobby before its session opens (no network needed):
// its background, buttons, texts and flags, frame after frame.
void BM_HostLobbyFrame(benchmark::State& state) {
  if (!SetSize(state)) return;
  game::data::FrontEndState = game::map::kFrontEndHostLobby;
  game::net::ResetHostLobby();
  game::net::RunHostLobby();
  for (auto _ : state) {
    game::net::RunHostLobby();
    FastSync();
  }
  game::map::DeleteScreenBackground();
}
BENCHMARK(BM_HostLobbyFrame)->Args({800, 600})->Args({1024, 768})->Unit(benchmark::kMillisecond);

void BM_BackgroundStretch(benchmark::State& state) {
  if (!SetSize(state)) return;
  const std::string file = std::string(game::data::DataFolder) + "Menues\\Main.png";
  for (auto _ : state) game::map::LoadScreenBackground(file.c_str(), 1, 18);
  DeleteBitmap(18);
}
BENCHMARK(BM_BackgroundStretch)->Args({800, 600})->Args({1024, 768})->Unit(benchmark::kMillisecond);

// The same picture blitted by SDL2 from one surface onto a display-sized one.
void BM_SdlSurfaceBlit(benchmark::State& state) {
  const std::string path = std::string(VALTORIA_SOURCE_DIR) + "/data/files/Valtoria/menues/Main.png";
  SDL_RWops* file = SDL_RWFromFile(path.c_str(), "rb");
  std::string bytes;
  if (file) {
    Sint64 size = SDL_RWsize(file);
    bytes.resize(static_cast<size_t>(size > 0 ? size : 0));
    SDL_RWread(file, bytes.data(), 1, bytes.size());
    SDL_RWclose(file);
  }
  auto picture = platform::image::Decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  if (!picture) {
    state.SkipWithError("no picture");
    return;
  }
  const int w = static_cast<int>(picture->width), h = static_cast<int>(picture->height);
  SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(picture->pixels.data(), w, h, 32, w * 4,
                                                           SDL_PIXELFORMAT_ARGB8888);
  SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, static_cast<int>(state.range(0)),
                                                       static_cast<int>(state.range(1)), 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Rect whole{0, 0, static_cast<int>(state.range(0)), static_cast<int>(state.range(1))};
  for (auto _ : state) SDL_BlitScaled(source, nullptr, target, &whole);
  SDL_FreeSurface(target);
  SDL_FreeSurface(source);
}
BENCHMARK(BM_SdlSurfaceBlit)->Args({800, 600})->Args({1024, 768})->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The engine goes before the process's exit handlers, which would reach
  // the GL driver without its context.
  if (g_started) engine::core::ShutdownEngine();
  return 0;
}
