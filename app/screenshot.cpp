/*
 * Puts a hook in front of the display's present entry that first reads the back buffer into one
 * shared picture, then calls the entry it replaced. Saving encodes that picture as PNG, so the
 * hook has to be in place before the frames to be kept are presented.
 */
#include "app/screenshot.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "engine/commands/display.h"
#include "platform/device.h"
#include "platform/image/image_file.h"

namespace app {
namespace {

void (*g_presentScreen)() = nullptr;
platform::image::Picture g_frame;

void KeepFrameAndPresent() {
  // The pixels are read before presenting, since the back buffer's content cannot be relied on
  // afterwards. With no device or back buffer the earlier picture stays.
  if (platform::Device* device = GetDirect3DDevice()) {
    if (platform::Surface* back = device->GetBackBuffer()) {
      const platform::SurfaceDesc desc = back->Desc();
      g_frame.width = desc.width;
      g_frame.height = desc.height;
      g_frame.pixels = device->ReadPixels(back);
    }
  }
  if (g_presentScreen) g_presentScreen();
}

const char* ScreenshotPath() {
  const char* path = std::getenv("VALTORIA_SCREENSHOT");
  return path && *path ? path : nullptr;
}

}  // namespace

void InstallFrameCapture(engine::core::ModuleLinkTable& links) {
  // Installing twice would store the hook as its own target, and presenting would then recurse
  // without end.
  if (links.display.Present == &KeepFrameAndPresent) return;
  g_presentScreen = links.display.Present;
  links.display.Present = &KeepFrameAndPresent;
}

bool SaveLastFrame(const char* path) {
  // A 640 by 480 picture must hold 307200 pixels to be written.
  if (!path || !*path || g_frame.width == 0 ||
      g_frame.pixels.size() != static_cast<size_t>(g_frame.width) * g_frame.height)
    return false;
  const std::vector<uint8_t> bytes = platform::image::Encode(platform::image::SaveFormat::Png, g_frame);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return !bytes.empty() && out.good();
}

void InstallFrameCaptureFromEnvironment(engine::core::ModuleLinkTable& links) {
  if (ScreenshotPath()) InstallFrameCapture(links);
}

void SaveLastFrameFromEnvironment() {
  const char* path = ScreenshotPath();
  if (!path) return;
  if (!SaveLastFrame(path)) std::fprintf(stderr, "valtoria: the last frame could not be written to %s\n", path);
}

}  // namespace app
