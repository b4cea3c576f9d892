/*
 * Fills the table of field services with functions that work on one in-memory World, so that
 * battlefield code runs against plain maps and lists. Install must come before the code under
 * test; after it, objects made through the services land in the map by number and are read, moved
 * or deleted there. The functions hold a pointer to the World, so it has to stay at its address
 * until its destructor empties the table. The free functions fill global tables, which the
 * destructor leaves as they are.
 */
#pragma once
// A recording battle world for the battlefield's tests: objects by number,
// a ground given as a function, combatants as a plain list, and the host's
// sends kept in order.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "game/battle3d/field/battle_field.h"
#include "game/battle3d/field/capture_points.h"
#include "game/battle3d/field/cell_grid.h"
#include "game/battle3d/field/field_services.h"
#include "game/battle3d/field/world_objects.h"
#include "game/data/map_scene.h"
#include "game/data/tables.h"
#include "platform/data_error.h"
#include "platform/random.h"

namespace fieldtest {

using namespace game::battle3d;

struct Placed {
  int32_t model = -1, slot = 0;
  float x = 0, y = 0, z = 0, angleY = 0, scale = 0;
  std::string name;
};

struct World {
  std::map<int32_t, Placed> objects;
  std::vector<CombatantView> combatants;
  std::function<float(float x, float z)> ground = [](float, float) { return 0.0f; };
  // Scaled size of a made object by its model name.
  std::map<std::string, FieldObject> sizes;
  std::vector<std::string> sends;
  std::vector<std::string> errors;
  int32_t deletes = 0;
  int32_t lastIndex = -1;  // the table's last index; -1: one past the list

  void Install() {
    FieldServices& s = Services();
    s = FieldServices{};
    // With lastIndex at -1 and two combatants this gives 2, although the list ends at index 1. The
    // lookup below answers index 2 with a default view, so loops that include the last index stay
    // within the list.
    s.lastCombatantIndex = [this] { return lastIndex >= 0 ? lastIndex : static_cast<int32_t>(combatants.size()); };
    s.combatant = [this](int32_t i) {
      return i >= 0 && i < static_cast<int32_t>(combatants.size()) ? combatants[i] : CombatantView{};
    };
    s.terrainGroundHeight = [this](int32_t, float x, float z) { return ground(x, z); };
    s.createSceneObject = [this](int32_t object, int32_t model, int32_t slot, float x, float y, float z, float,
                                 float ay, float, float scale, const char* name) {
      objects[object] = Placed{model, slot, x, y, z, ay, scale, name};
    };
    s.deleteObject = [this](int32_t object) {
      ++deletes;
      objects.erase(object);
    };
    s.objectExists = [this](int32_t object) { return objects.count(object) > 0; };
    s.object = [this](int32_t object) {
      FieldObject o;
      auto it = objects.find(object);
      if (it == objects.end()) return o;
      // The size entry replaces the whole object, so existence, position and heading must be set
      // after it. A name without an entry keeps the default sizes.
      auto size = sizes.find(it->second.name);
      if (size != sizes.end()) o = size->second;
      o.exists = true;
      o.x = it->second.x;
      o.y = it->second.y;
      o.z = it->second.z;
      o.angleY = it->second.angleY;
      return o;
    };
    s.positionObject = [this](int32_t object, float x, float y, float z) {
      auto it = objects.find(object);
      if (it != objects.end()) {
        it->second.x = x;
        it->second.y = y;
        it->second.z = z;
      }
    };
    // Data errors are gathered as "key: text", so a test can count them or expect none.
    platform::SetDataErrorCapture([this](const platform::DataError& e) { errors.push_back(e.key + ": " + e.text); });
  }
  ~World() {
    Services() = FieldServices{};
    platform::SetDataErrorCapture(nullptr);
  }
};

// A model row of a kind with a master object.
inline void SetModel(int32_t row, const char* typ, int32_t obstacle = 1, float scale = 1.0f) {
  game::data::ModelRecord& m = game::data::ModelTable[row];
  // Clearing the row first also ends the name with a zero, as the copy below leaves the last byte
  // of typ alone.
  std::memset(&m, 0, sizeof(m));
  m.object = 1000 + row;
  std::strncpy(m.typ, typ, sizeof(m.typ) - 1);
  m.obstacle = obstacle;
  m.scale = scale;
  m.mainObj = -1;
}

inline void ClearModels() { std::memset(game::data::ModelTable, 0, sizeof(game::data::ModelTable)); }

// Three modules of 256 x 256 from (0, 0) side by side, terrains 61-63.
inline void SetModules(float width = 256.0f, float depth = 256.0f) {
  // With the default width the slots span 0-256, 256-512 and 512-768. Neighbours share an edge and
  // do not overlap.
  for (int k = 0; k < kBattleModules; ++k)
    BattleModuleTable[k] = BattleModuleRow{61 + k, k * width, (k + 1) * width, 0.0f, depth, 0.0f};
}

inline void SetRanges() {
  using namespace game::data;
  ObjectNumberRanges[kRangeUnits] = 1000;
  ObjectNumberRanges[kRangeScenery] = 5000;
  ObjectNumberRanges[kRangeMarkers] = 8000;
  ObjectNumberRanges[kRangeFree] = 10000;
  ObjectNumberRanges[kRangeCounter] = 10000;
}

}  // namespace fieldtest
