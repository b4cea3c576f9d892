#pragma once
#include "engine/core/entries/display.h"
#include "engine/core/entries/media2d.h"
#include "engine/core/entries/module.h"
#include "engine/core/entries/other.h"
#include "engine/core/entries/scene3d.h"

namespace engine::core {

// The modules' entry points. The program entry fills a table from every
// module's own entry table and hands it to StartEngine; the core calls each
// entry only through its pointer and skips null ones. Modules find each
// other's entries through CoreData::Links.
struct ModuleLinkTable {
  DisplayEntries display;
  Draw2dEntries draw2d;
  TextEntries text;
  SpriteEntries sprite;
  ImageEntries image;
  InputEntries input;
  SystemEntries system;
  SoundEntries sound;
  MusicEntries music;
  FileEntries file;
  FtpEntries ftp;
  MemblockEntries memblock;
  VideoEntries video;
  BitmapEntries bitmap;
  MultiplayerEntries multiplayer;
  CameraEntries camera;
  LightEntries light;
  GridTerrainEntries gridterrain;
  Object3dEntries object3d;
  WorldEntries world;
  VectorsEntries vectors;
  ParticlesEntries particles;
};

// The table the core runs with (a copy of the one handed to StartEngine).
ModuleLinkTable* GetModuleLinkTable();

}  // namespace engine::core
