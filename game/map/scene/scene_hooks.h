#pragma once
// What the world-map scene reaches outside its own module. Every entry has a
// default that does what the scene needs without the other part (or nothing);
// tests replace entries, and the program fills them once the parts they name
// are there. ResetSceneHooks() puts the defaults back.
#include <cstdint>
#include <functional>

namespace game::map {

struct SceneHooks {
  // Object sizes along each axis, unscaled and scaled, the scaled bounding
  // radius, and collision off for an object. Defaults read the 3D object
  // engine's record (0 for a missing object).
  std::function<float(int32_t)> objectSizeX, objectSizeY, objectSizeZ;
  std::function<float(int32_t)> scaledSizeX, scaledSizeY, scaledSizeZ;
  std::function<float(int32_t)> scaledRadius;
  std::function<void(int32_t)> collisionOff;
  // Removes a terrain with its heights and its object (default: the terrain
  // module's delete).
  std::function<void(int32_t)> deleteTerrain;
  // The distance from the camera up to which a terrain about to be built
  // keeps every sample (default: the terrain module's detail distance).
  std::function<void(int32_t number, float distance)> terrainDetailDistance;
  // After the map XML: rebuild every province's city list and place every
  // unit stack's objects (the units on the map). Default: nothing.
  std::function<void()> placeMapUnits;
  // The 3D sound listener to the map camera (the sounds). Default: the
  // listener goes to the camera's position.
  std::function<void(int32_t camera)> setListenerToCamera;
  // Values of other parts that the scene reset clears: the local nation -1,
  // the replay-busy byte 0, the new-game screen's set-up mode 2 and the
  // battlefield path grid's two ready flags 0. Default: nothing.
  std::function<void()> resetOtherGameValues;
  // Deletes the objects of every province's ten object slots (scenery,
  // bridges, coastal guns, convoys) and empties the slots (the scenery of the
  // world map). Default: nothing.
  std::function<void()> clearProvinceObjects;
  // The first-person battle's LastCombatantIndex (smoke emitters of objects
  // are numbered object + it). Default: 0.
  std::function<int32_t()> lastCombatantIndex;
};

SceneHooks& Hooks();
void ResetSceneHooks();

}  // namespace game::map
