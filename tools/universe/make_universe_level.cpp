// Builds the sample universe level and writes its object file and ".zdu" file.
//
//   valtoria_make_universe_level OUTPUT_FOLDER [CORPUS_FOLDER]
//
// Three rooms in a row along x, one cell (100 units) high, z -100..100:
// A (x -100..100), B (100..300) and C (300..500). A door joins A and B at
// z 0..100; the wall between B and C is closed. Each room has a floor slab of
// its own colour. The level is built from box objects through the engine on
// the null device and saved by the engine's own writer, so the same program
// always writes the same bytes: OUTPUT_FOLDER gets "three_rooms.zdo" and
// "three_rooms.zdu", CORPUS_FOLDER (the reader's fuzz corpus) the ".zdu" again.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "engine/core/module_link_table.h"
#include "engine/object3d/appearance.h"
#include "engine/object3d/library.h"
#include "engine/object3d/primitives.h"
#include "engine/world/universe/universe.h"
#include "engine/world/universe/universe_file.h"
#include "platform/fs.h"
#include "platform/window.h"
#include "tools/universe/null_engine.h"

namespace {

namespace o3 = engine::object3d;
namespace w = engine::world;
namespace fs = std::filesystem;

// A solid box object from (x1, y1, z1) to (x2, y2, z2) taken into the universe as
// the given kind (0 floor, 2 wall).
bool Box(int32_t number, float x1, float y1, float z1, float x2, float y2, float z2, int32_t kind, uint32_t colour) {
  o3::MakeObjectBox(number, x2 - x1, y2 - y1, z2 - z1);
  o3::ColorObject(number, colour);
  o3::PositionObject(number, (x1 + x2) / 2, (y1 + y2) / 2, (z1 + z2) / 2);
  return w::AddObjectToUniverse(number, 0, 0, 0, kind) == 1;
}

bool BuildThreeRooms() {
  struct Part {
    float x1, y1, z1, x2, y2, z2;
    int32_t kind;
    uint32_t colour;
  };
  // Floors kept 2 units inside their rooms, so that each lies in its own cells only;
  // walls 2 thick across x, one cell each.
  const Part parts[] = {
      {-98, -1, -98, 98, 1, 98, 0, 0xFF606060u},     // floor A
      {102, -1, -98, 298, 1, 98, 0, 0xFF20A020u},    // floor B
      {302, -1, -98, 498, 1, 98, 0, 0xFFA02020u},    // floor C
      {99, 0, -100, 101, 100, 0, 2, 0xFF808080u},    // A | B beside the door
      {299, 0, -100, 301, 100, 0, 2, 0xFF808080u},   // B | C
      {299, 0, 0, 301, 100, 100, 2, 0xFF808080u},    // B | C
  };
  int32_t number = 1;
  for (const Part& p : parts) {
    if (!Box(number++, p.x1, p.y1, p.z1, p.x2, p.y2, p.z2, p.kind, p.colour)) return false;
  }
  return w::BuildUniverse() == 1;
}

bool CopyOut(const std::string& gamePath, const fs::path& to) {
  std::vector<uint8_t> bytes;
  if (!platform::fs::ReadWholeFile(gamePath, bytes)) return false;
  std::ofstream out(to, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return out.good();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: %s OUTPUT_FOLDER [CORPUS_FOLDER]\n", argv[0]);
    return 2;
  }
  // The engine saves into the game's overlay: a fresh one of our own, removed at the end.
  std::error_code error;
  const fs::path scratch = fs::temp_directory_path(error) / ("valtoria-universe-level-" + std::to_string(getpid()));
  fs::remove_all(scratch, error);
  if (!fs::create_directories(scratch / "data", error) || !fs::create_directories(scratch / "config", error)) {
    std::fprintf(stderr, "cannot make %s\n", scratch.c_str());
    return 1;
  }
  setenv("XDG_DATA_HOME", (scratch / "data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (scratch / "config").c_str(), 1);
  platform::fs::ResetFolders();
  platform::SetBackend(platform::Backend::Null);

  int result = 1;
  engine::core::ModuleLinkTable links;
  const std::string level = "universes\\three_rooms.zdo";
  if (!tools::StartNullEngine(links)) {
    std::fprintf(stderr, "the engine did not start\n");
  } else if (!BuildThreeRooms()) {
    std::fprintf(stderr, "the level did not build\n");
  } else if (!w::SaveUniverse(level)) {
    std::fprintf(stderr, "the level was not saved\n");
  } else {
    const fs::path out = argv[1];
    fs::create_directories(out, error);
    bool ok = CopyOut(level, out / "three_rooms.zdo") && CopyOut(w::ZduNameOf(level), out / "three_rooms.zdu");
    if (ok && argc == 3) {
      fs::create_directories(argv[2], error);
      ok = CopyOut(w::ZduNameOf(level), fs::path(argv[2]) / "three_rooms.zdu");
    }
    if (ok) {
      result = 0;
    } else {
      std::fprintf(stderr, "cannot write into %s\n", argv[1]);
    }
  }
  tools::StopNullEngine();
  fs::remove_all(scratch, error);
  return result;
}
