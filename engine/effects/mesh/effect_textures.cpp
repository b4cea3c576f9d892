/*
 * Turns the bytes of one picture file into a managed A8R8G8B8 cube or volume texture. Both makers
 * first try the bytes as a DDS of the fitting kind and otherwise decode them as a flat picture,
 * gathering the faces or slices in memory before the device is asked for a texture. The gathered
 * pixels are then resampled to the texture's size and copied in under a lock. A failed step
 * returns null, and the owning pointer frees a partly filled texture.
 */
#include "engine/effects/mesh/effect_textures.h"

#include <cstring>
#include <optional>

#include "platform/image/dds.h"
#include "platform/image/image_file.h"
#include "platform/image/pixels.h"

namespace engine::object3d {
namespace {

namespace pimg = platform::image;

// Rows lie top to bottom without padding, so argb must hold exactly width * height values; the
// helpers below index it unchecked.
struct Pixels {
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> argb;
};

// Nearest-pixel resampling to width x height.
Pixels Resample(const Pixels& from, uint32_t width, uint32_t height) {
  if (from.width == width && from.height == height) return from;
  Pixels out{width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height)};
  for (uint32_t y = 0; y < height; ++y) {
    // The 64-bit product cannot overflow, and rounding down keeps sy below from.height. Four rows
    // shrunk to two read rows 0 and 2; two grown to four read 0, 0, 1, 1.
    const uint32_t sy = static_cast<uint32_t>(static_cast<uint64_t>(y) * from.height / height);
    for (uint32_t x = 0; x < width; ++x) {
      const uint32_t sx = static_cast<uint32_t>(static_cast<uint64_t>(x) * from.width / width);
      out.argb[static_cast<size_t>(y) * width + x] = from.argb[static_cast<size_t>(sy) * from.width + sx];
    }
  }
  return out;
}

// The rectangle (x, y, width, height) of a picture.
Pixels Cut(const Pixels& from, uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
  // The caller must keep the rectangle inside the picture, as nothing is clamped here.
  Pixels out{width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height)};
  for (uint32_t row = 0; row < height; ++row) {
    std::memcpy(&out.argb[static_cast<size_t>(row) * width], &from.argb[static_cast<size_t>(y + row) * from.width + x],
                static_cast<size_t>(width) * 4);
  }
  return out;
}

// Level 0 of one face of a DDS, as ARGB; the slices of a volume follow one another down.
std::optional<Pixels> DdsFace(const pimg::DdsFile& dds, uint32_t face) {
  const uint32_t w = dds.LevelWidth(0), h = dds.LevelHeight(0), d = dds.LevelDepth(0);
  const std::vector<uint8_t>& surface = dds.Surface(face, 0);
  const uint64_t slice = pimg::LevelBytes(dds.format, w, h);
  if (slice == 0 || surface.size() < slice * d) return std::nullopt;
  // Block formats store one row of bytes per four pixel rows, rounded up: a height of 10 gives (10
  // + 3) / 4 = 3 block rows.
  const int32_t pitch = static_cast<int32_t>(slice / (pimg::IsBlockFormat(dds.format) ? (h + 3) / 4 : h));
  // A 64x64 volume of depth 4 becomes one 64x256 picture, which the volume maker cuts apart again.
  Pixels out{w, h * d, {}};
  for (uint32_t s = 0; s < d; ++s) {
    std::vector<uint32_t> argb;
    if (!pimg::ToArgb(dds.format, w, h, surface.data() + s * slice, static_cast<size_t>(slice), pitch, argb)) {
      return std::nullopt;
    }
    out.argb.insert(out.argb.end(), argb.begin(), argb.end());
  }
  return out;
}

std::optional<Pixels> Picture(const std::vector<uint8_t>& file) {
  std::optional<pimg::Picture> picture = pimg::Decode(file.data(), file.size());
  // Refusing empty pictures here keeps zero sizes out of the later cutting and resampling.
  if (!picture || picture->width == 0 || picture->height == 0) return std::nullopt;
  return Pixels{picture->width, picture->height, std::move(picture->pixels)};
}

// Copies row by row because the locked pitch may exceed width * 4 bytes.
void CopyRows(const Pixels& p, uint8_t* bits, int32_t pitch) {
  for (uint32_t y = 0; y < p.height; ++y) {
    std::memcpy(bits + static_cast<size_t>(y) * static_cast<size_t>(pitch), &p.argb[static_cast<size_t>(y) * p.width],
                static_cast<size_t>(p.width) * 4);
  }
}

}  // namespace

std::unique_ptr<platform::Texture> MakeEffectCubeTexture(platform::Device* device, const std::vector<uint8_t>& file,
                                                         int32_t edge) {
  if (!device || file.empty() || edge == 0 || edge < -1) return nullptr;
  std::vector<Pixels> faces;
  std::optional<pimg::DdsFile> dds = pimg::ReadDds(file.data(), file.size());
  if (dds && dds->cube) {
    for (uint32_t f = 0; f < 6; ++f) {
      std::optional<Pixels> face = DdsFace(*dds, f);
      if (!face) return nullptr;
      faces.push_back(std::move(*face));
    }
  } else {
    std::optional<Pixels> picture = Picture(file);
    if (!picture) return nullptr;
    const uint32_t w = picture->width, h = picture->height;
    for (uint32_t f = 0; f < 6; ++f) {
      // A 384x64 picture gives six 64x64 faces, starting at x = 0, 64, 128 and so on to 320, in
      // the numeric order of CubeFace.
      if (w == 6 * h) {
        faces.push_back(Cut(*picture, f * h, 0, h, h));
      } else if (h == 6 * w) {
        faces.push_back(Cut(*picture, 0, f * w, w, w));
      } else {
        faces.push_back(*picture);
      }
    }
  }
  // Face 0 sets the edge for all six. A 128x64 picture used whole is therefore stretched to
  // 128x128.
  const uint32_t size = edge == -1 ? faces[0].width : static_cast<uint32_t>(edge);
  std::unique_ptr<platform::Texture> cube =
      device->CreateCubeTexture(size, 0, 0, platform::Format::A8R8G8B8, platform::Pool::Managed);
  if (!cube || cube->Kind() != platform::TextureKind::Cube) return nullptr;
  for (uint32_t f = 0; f < 6; ++f) {
    Pixels level = Resample(faces[f], size, size);
    const auto face = static_cast<platform::CubeFace>(f);
    for (uint32_t l = 0; l < cube->LevelCount(); ++l) {
      const platform::SurfaceDesc desc = cube->LevelDesc(l);
      if (l > 0) {
        // Each level is halved from the one before, so levels must be filled in rising order.
        // HalveArgb needs the old width and height, which is why they are updated only afterwards,
        // stopping at 1.
        level.argb = pimg::HalveArgb(level.argb, level.width, level.height);
        level.width = std::max(level.width / 2, 1u);
        level.height = std::max(level.height / 2, 1u);
      }
      // The texture's own level size decides, and a resampled level also becomes the source for
      // the next halving.
      if (desc.width != level.width || desc.height != level.height) level = Resample(level, desc.width, desc.height);
      platform::LockedRect locked;
      if (cube->LockFace(face, l, locked, nullptr, 0) != platform::Result::Ok) return nullptr;
      CopyRows(level, static_cast<uint8_t*>(locked.bits), locked.pitch);
      cube->UnlockFace(face, l);
    }
  }
  return cube;
}

std::unique_ptr<platform::Texture> MakeEffectVolumeTexture(platform::Device* device, const std::vector<uint8_t>& file,
                                                           int32_t width, int32_t height, int32_t depth) {
  if (!device || file.empty()) return nullptr;
  for (int32_t v : {width, height, depth})
    if (v == 0 || v < -1) return nullptr;
  std::vector<Pixels> slices;
  std::optional<pimg::DdsFile> dds = pimg::ReadDds(file.data(), file.size());
  // A DDS of depth 1 goes the flat-picture way, so the asked depth can still cut it into stacked
  // slices.
  if (dds && !dds->cube && dds->depth > 1) {
    std::optional<Pixels> stack = DdsFace(*dds, 0);
    if (!stack) return nullptr;
    const uint32_t h = dds->LevelHeight(0);
    for (uint32_t s = 0; s < dds->depth; ++s) slices.push_back(Cut(*stack, 0, s * h, stack->width, h));
  } else {
    std::optional<Pixels> picture = Picture(file);
    if (!picture) return nullptr;
    const uint32_t count = depth == -1 ? 1u : static_cast<uint32_t>(depth);
    // With depth 4, a 64x256 picture gives four 64x64 slices, while 64x250 does not divide evenly
    // and stays one whole slice. A count above the height also leaves a remainder, so no slice
    // gets height 0.
    if (count > 1 && picture->height % count == 0) {
      const uint32_t h = picture->height / count;
      for (uint32_t s = 0; s < count; ++s) slices.push_back(Cut(*picture, 0, s * h, picture->width, h));
    } else {
      slices.push_back(*picture);
    }
  }
  const uint32_t w = width == -1 ? slices[0].width : static_cast<uint32_t>(width);
  const uint32_t h = height == -1 ? slices[0].height : static_cast<uint32_t>(height);
  // An asked depth below the number of slices drops the last ones: depth 4 on a DDS of 8 keeps
  // slices 0 to 3.
  const uint32_t d = depth == -1 ? static_cast<uint32_t>(slices.size()) : static_cast<uint32_t>(depth);
  std::unique_ptr<platform::Texture> volume =
      device->CreateVolumeTexture(w, h, d, 1, 0, platform::Format::A8R8G8B8, platform::Pool::Managed);
  if (!volume || volume->Kind() != platform::TextureKind::Volume) return nullptr;
  platform::LockedBox box;
  if (volume->LockBox(0, box, nullptr, 0) != platform::Result::Ok) return nullptr;
  for (uint32_t s = 0; s < d; ++s) {
    // Slices beyond those the file gives repeat the last one.
    const Pixels slice = Resample(slices[std::min<size_t>(s, slices.size() - 1)], w, h);
    // slicePitch steps from slice to slice and rowPitch from row to row; the device sets both, so
    // neither is computed from w and h.
    CopyRows(slice, static_cast<uint8_t*>(box.bits) + static_cast<size_t>(s) * static_cast<size_t>(box.slicePitch),
             box.rowPitch);
  }
  volume->UnlockBox(0);
  return volume;
}

}  // namespace engine::object3d
