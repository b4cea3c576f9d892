/*
 * Sets up, resets and tears down the library's shared state, and puts its functions into the link
 * table for other modules to call.
 */
#include "engine/text/text.h"
#include "engine/text/text_module.h"

namespace engine::text {

int32_t Constructor() {
  TextModule& m = Module();
  m.work.assign(257, 0);
  m.tokens.assign(100, 0);
  m.tokenPosition = 0;
  m.font = FontState{};
  engine::core::InitRecordHeader(m.position);
  for (int i = 0; i < 4; ++i) m.position.matrix[i][i] = 1.0f;
  return 1;
}

void Destructor() {
  TextModule& m = Module();
  m.work.assign(257, 0);
  m.tokens.assign(100, 0);
  m.tokenPosition = 0;
  ReleaseDeviceObjects(true);
  m.atlas.reset();
}

void SetErrorHandler(engine::core::ErrorHandlerState* state) { Module().errors = state; }

void PassCoreData(engine::core::CoreData* core) {
  TextModule& m = Module();
  m.core = core;
  // Without a core, strings come from the fallback allocator.
  m.allocString = core ? core->AllocString : nullptr;
  // The device is found through the core, so the core is stored first. The limit is part of the
  // font's cache key, so it must be known before the rebuild.
  m.maxTextureWidth = DeviceTextureLimit();
  RebuildFont();
}

void RefreshD3D(int32_t mode) {
  if (mode == 0) {
    Destructor();
  } else {
    Constructor();
    // Constructor leaves the core pointer alone, so it can be passed again to rebuild the default
    // font.
    if (Module().core) PassCoreData(Module().core);
  }
}

void FillEntries(engine::core::ModuleLinkTable& links) {
  engine::core::TextEntries& e = links.text;
  e.Constructor = &Constructor;
  e.Destructor = &Destructor;
  e.SetErrorHandler = &SetErrorHandler;
  e.PassCoreData = &PassCoreData;
  e.RefreshD3D = &RefreshD3D;
  e.SetTextFont = &SetTextFontCharset;
  e.TextWidth = &TextWidth;
  e.TextHeight = &TextHeight;
  e.PrintTextAt = &DrawTextAt;
  e.SetTextColour = &SetTextColour;
}

}  // namespace engine::text
