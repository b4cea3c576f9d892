// The strategic-map HUD layer of one frame (frame picture, unit panel, title
// line, the movement box and the HUD's sprites) on the offscreen GL display,
// beside SDL2's own renderer copying a full-screen picture; and the HUD build.
// Run with SDL_VIDEODRIVER=offscreen where there is no display.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/modules.h"
#include "engine/commands/bitmap.h"
#include "engine/commands/core.h"
#include "engine/commands/display.h"
#include "engine/commands/image.h"
#include "engine/core/core.h"
#include "game/data/calendar.h"
#include "game/data/globals.h"
#include "game/data/map_file.h"
#include "game/data/map_scene.h"
#include "game/data/menu_layout.h"
#include "game/data/running_game.h"
#include "game/data/state_file.h"
#include "game/data/tables.h"
#include "game/data/unit_categories.h"
#include "game/data/universal_data.h"
#include "game/data/xml_reader.h"
#include "game/map/hud/hud.h"
#include "platform/device.h"
#include "platform/fs.h"
#include "platform/window.h"

#if VALTORIA_BENCH_SDL_RENDERER
#include <SDL.h>
#endif

namespace {

using namespace game::data;

// Cuts one cell out of a picture divided evenly into columns and rows, both counted from 1. In a
// bitmap 400 wide with 4 columns, width is 100 and column 2 spans x 100 to 200. The division drops
// any remainder. If width or height comes back 0, no image was made.
void GrabCell(const char* file, int32_t bitmap, int32_t image, int32_t column, int32_t row, int32_t columns,
              int32_t rows, int32_t flag, int32_t& width, int32_t& height) {
  width = height = 0;
  // Both ids are emptied first, so a load that fails leaves no older picture behind to be taken
  // for the new one.
  if (BitmapExists(bitmap)) DeleteBitmap(bitmap);
  if (ImageExists(image)) DeleteImage(image);
  LoadBitmap(file, bitmap);
  // Whether the bitmap exists is the only sign that the load worked; the count checks keep the
  // divisions below from dividing by zero.
  if (!BitmapExists(bitmap) || columns <= 0 || rows <= 0) return;
  SetCurrentBitmap(bitmap);
  width = BitmapWidth(bitmap) / columns;
  height = BitmapHeight(bitmap) / rows;
  if (width > 0 && height > 0) GetImage(image, width * (column - 1), height * (row - 1), width * column, height * row, flag);
  // Bitmap 0 is made current again so that the one being deleted is not the one in use.
  SetCurrentBitmap(0);
  DeleteBitmap(bitmap);
}

// SetMapScene gets this object's address, so it lives at namespace scope and outlasts every run;
// StopGame takes the address back.
RecordingMapScene g_scene;

bool Fail(const char* what) {
  std::fprintf(stderr, "bench_hud: %s not available\n", what);
  return false;
}

// The engine on the offscreen display with the sample scenario; false when
// the display or the data cannot be had.
bool StartGame(int32_t width, int32_t height) {
  // The final 0 keeps a video driver that the environment already names.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  // StartGame runs many times in one process, so each start begins from a reset engine.
  engine::core::ResetEngineForTests();
  platform::SetBackend(platform::Backend::Real);
  engine::core::ModuleLinkTable links;
  app::FillModuleLinkTable(links);
  if (!engine::core::StartEngine(links)) return Fail("engine");
  SyncOn();
  if (width != ScreenWidth() || height != ScreenHeight()) SetDisplayMode(width, height, 32);
  platform::fs::ResetFolders();
  if (!platform::fs::SetWorkingFolder("files")) return Fail("data folder");
  std::strcpy(DataFolder, "Valtoria\\");
  std::strcpy(ScenarioDataFile, "datas\\valtoria.xml");
  XmlMode = kXmlModeData;
  if (LoadUniversalData(1) != kXmlParsed) return Fail("data files");
  AssignUnitCategories();
  // XmlMode is a global, switched before the load that it belongs to.
  XmlMode = kXmlModeMenu;
  if (LoadMenuLayout() != kXmlParsed) return Fail("layout");
  ScenarioIndex = 0;
  // The record gives the starting date and names the state and map files, both relative to
  // DataFolder.
  const ScenarioRecord& s = ScenarioTable[0];
  TurnMonth = s.turnMonth;
  TurnYear = s.turnYear;
  if (LoadScenarioState((std::string(DataFolder) + s.datafile).c_str(), 0) != kXmlParsed) return Fail("scenario");
  SetMapScene(&g_scene);
  LoadMapXml((std::string(DataFolder) + s.datafileprov).c_str(), 0, 1.0f, 1.0f, 0.0f, 0.0f, 4000.0f);
  game::map::HudServices services;
  // Must be set before BuildMinimap or DrawMapHud runs; the other services keep their defaults.
  services.grabImageCell = &GrabCell;
  game::map::SetHudServices(services);
  LoadImageEx((std::string(DataFolder) + "menues\\screens\\InfoBox.BMP").c_str(), 21, 1);
  return true;
}

// Detaches GrabCell and g_scene before the engine goes down, then resets it for the next
// StartGame.
void StopGame() {
  game::map::SetHudServices({});
  SetMapScene(nullptr);
  engine::core::ShutdownEngine();
  engine::core::ResetEngineForTests();
}

void BM_HudLayer(benchmark::State& state) {
  const int32_t w = static_cast<int32_t>(state.range(0)), h = static_cast<int32_t>(state.range(1));
  if (!StartGame(w, h)) {
    state.SkipWithError("no offscreen display or sample data");
    return;
  }
  // The flag is a global that outlives a run, so a second screen size must not inherit it from the
  // first.
  HudImagesBuilt = 0;
  game::map::BuildMinimap();
  HudPosition[0] = HudPosition[1] = 60.0f;
  MapDepth = 4000;
  PlayerNation = TurnNation = 0;
  PhaseCode = 8;
  OrderWindowFlag = 0;
  // Selects the first occupied slot of side 0 for the unit panel. The break leaves only the slot
  // loop; the PanelItem test ends the province loop. With the first unit in province 7, slot 3,
  // PanelItem becomes 3 and province 8 is not looked at. A selection that is already set is kept.
  for (int32_t p = 0; p < kProvinceCount && PanelItem < 0; ++p)
    for (int32_t k = 0; k < kSlotCount; ++k)
      if (UnitSlotTable[p][0][k].numbers > 0) {
        PanelClass = 0;
        PanelProvince = p;
        PanelSide = 0;
        PanelItem = k;
        break;
      }
  game::map::BuildPhaseTitleText();
  engine::core::ModuleLinkTable& links = *engine::core::GetModuleLinkTable();
  platform::Device* device = GetDirect3DDevice();
  // The setup above stays outside the timing. An iteration is one frame: the HUD, then the sprites
  // if the sprite module is linked, then the present.
  for (auto _ : state) {
    game::map::DrawMapHud();
    if (links.sprite.DrawAllSprites) links.sprite.DrawAllSprites();
    device->Present();
  }
  StopGame();
}
// The library may call the function several times per size while it settles the iteration count,
// so setup and teardown must be repeatable.
BENCHMARK(BM_HudLayer)->Args({800, 600})->Args({1024, 768})->Unit(benchmark::kMillisecond);

void BM_BuildMinimap(benchmark::State& state) {
  if (!StartGame(800, 600)) {
    state.SkipWithError("no offscreen display or sample data");
    return;
  }
  // A copy of the whole box table, put back before every build so that changes made by one
  // iteration do not carry into the next. The copying is timed too.
  ScreenBoxRecord layout[kScreenBoxCount];
  std::memcpy(layout, ScreenBoxTable, sizeof layout);
  for (auto _ : state) {
    std::memcpy(ScreenBoxTable, layout, sizeof layout);
    // Back to 0 each time, so that every iteration meets the state of a first build.
    HudImagesBuilt = 0;
    game::map::BuildMinimap();
  }
  StopGame();
}
BENCHMARK(BM_BuildMinimap)->Unit(benchmark::kMillisecond);

#if VALTORIA_BENCH_SDL_RENDERER
// SDL2's renderer copying one full-screen picture a frame: the yardstick.
void BM_SdlRendererFullScreenCopy(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    state.SkipWithError("no SDL video");
    return;
  }
  SDL_Window* window = SDL_CreateWindow("bench", 0, 0, w, h, SDL_WINDOW_HIDDEN);
  // A null window or renderer passes down as null, so the texture check below covers all three.
  SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, 0) : nullptr;
  SDL_Texture* texture =
      renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, w, h) : nullptr;
  if (!texture) {
    state.SkipWithError("no SDL renderer");
  } else {
    // Four bytes a pixel, 1,920,000 at 800 x 600. Alpha is 0x40 as well, about a quarter, so with
    // blending on the copy has to mix with the cleared target.
    std::string pixels(static_cast<size_t>(w) * h * 4, '\x40');
    SDL_UpdateTexture(texture, nullptr, pixels.data(), w * 4);
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    for (auto _ : state) {
      SDL_RenderClear(renderer);
      SDL_RenderCopy(renderer, texture, nullptr, nullptr);
      SDL_RenderPresent(renderer);
    }
  }
  // Reached after a failure too, so each object is released only if it was made, in the reverse
  // order of creation.
  if (texture) SDL_DestroyTexture(texture);
  if (renderer) SDL_DestroyRenderer(renderer);
  if (window) SDL_DestroyWindow(window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
BENCHMARK(BM_SdlRendererFullScreenCopy)->Args({800, 600})->Args({1024, 768})->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_MAIN();
