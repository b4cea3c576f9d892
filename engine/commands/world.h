#pragma once
// Commands of the static world: static collision boxes, the line and box-move tests and
// the getters of the last static slide. They take no object number.
#include <cstdint>

void AddStaticCollisionBox(float x1, float y1, float z1, float x2, float y2, float z2);
void DeleteStaticCollisionBoxes();
int32_t StaticBoxMoveCheck(float oldMinX, float oldMinY, float oldMinZ, float oldMaxX, float oldMaxY, float oldMaxZ,
                           float newMinX, float newMinY, float newMinZ, float newMaxX, float newMaxY, float newMaxZ);
int32_t StaticLineOfSight(float x1, float y1, float z1, float x2, float y2, float z2, float radius, float step);
float GetStaticSlideX();
float GetStaticSlideY();
float GetStaticSlideZ();
float GetStaticLineHitXCmd();
float GetStaticLineHitYCmd();
float GetStaticLineHitZCmd();
// The floor flag, the triangle count and the triangle tag of the last static slide.
int32_t GetStaticCollisionFound();
int32_t GetStaticCollisionCode();
int32_t GetStaticCollisionObject();

// ---- The map world: loading, the world camera and collision probes ----
// Slots are 1 to 24 (7154 otherwise; reading commands then return 0). Every
// command goes to the loaded world's kind: 3 the BSP map, 1 and 2 the external
// kinds' entries; with no world loaded they do nothing (reads give 0), except
// the two sphere set-ups, which act whatever the kind.
// Loads the map (7151 when nothing was loaded, or when an external kind lacks its entries).
void LoadWorld(const char* archivePath, const char* mapName);
void SetWorldCamera(int32_t camera);
void SetCameraWorldCollision(int32_t slot, int32_t camera, float radius, int32_t response);
void SetObjectWorldCollision(int32_t slot, int32_t object, float radius, int32_t response);
void SetCameraWorldCollisionBox(int32_t slot, int32_t camera, float rx, float ry, float rz);
void SetObjectWorldCollisionBox(int32_t slot, int32_t object, float rx, float ry, float rz);
void DeleteWorldCollision(int32_t slot);
void SetWorldCollisionHeight(int32_t slot, float offset);
// The slot's spare parameter (the sweep does not use it).
void SetWorldCollisionThreshold(int32_t slot, float value);
void UpdateWorldCollision(int32_t slot);
int32_t WorldCollisionHit(int32_t slot);
float WorldCollisionPushX(int32_t slot);
float WorldCollisionPushY(int32_t slot);
float WorldCollisionPushZ(int32_t slot);
void WorldBackEndCall1();
void WorldBackEndCall2();

// ---- The light mapper ----
// Point lights and meshes to bake; the build lights every added mesh through the
// static universe and applies the lightmap pages (written as "<folder>\<n>.dds").
// The shadow flag counts only when it is 1; an object number holding no object does nothing.
void LightMapperAddLight(float x, float y, float z, float range, float red, float green, float blue,
                         float brightness, int32_t castsShadows);
void LightMapperAddObject(int32_t object);
void LightMapperAddLimb(int32_t object, int32_t limb);
void LightMapperAddUniverse();
// Without a folder no page file is written; the lightmaps are made and applied all the same.
// 1 when every page file was written, 0 when one failed or the folder leaves the game's folders.
int32_t LightMapperBuild(int32_t lumelSize, int32_t colourStep);
int32_t LightMapperBuildToFolder(int32_t lumelSize, int32_t colourStep, const char* folder);
// Empties the lights (the meshes are emptied by every build).
void LightMapperClearLights();

// ---- The static universe's files, decals and shadow lights ----
// The object file and the ".zdu" beside it (its name with the last four characters
// replaced); an existing file of either name is reported and nothing is written.
void SaveUniverse(const char* file);
// Replaces the current universe by the saved one; a refused pair keeps the current one.
void LoadUniverse(const char* file, int32_t textureFlags);
void MakeUniverseOverlayMesh(int32_t image, int32_t columns, int32_t rows);
// Lays a decal of the size showing the frame where the last universe ray hit.
void SetUniverseOverlayFrame(float size, int32_t frame);
void SetUniverseShadowLight(int32_t light, float x, float y, float z, float range);
