#pragma once
// Cube and volume textures that an effect's texture annotations ask for,
// made from a picture file. A cube DDS gives its six faces and a volume DDS
// its slices; any other picture is cut into six faces (a strip of six
// squares, across or down) or into the asked number of slices (stacked
// down), or else every face or slice shows the whole picture.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/device.h"

namespace engine::object3d {

// Edge: the annotated width, -1 for the face's own. Full mip chain, managed
// pool; null when the file is no picture or the device refuses the size.
std::unique_ptr<platform::Texture> MakeEffectCubeTexture(platform::Device* device, const std::vector<uint8_t>& file,
                                                         int32_t edge);
// Width, height and depth as annotated, -1 for the slice's own (depth: the
// DDS's, else 1). One level, managed pool; null as above.
std::unique_ptr<platform::Texture> MakeEffectVolumeTexture(platform::Device* device, const std::vector<uint8_t>& file,
                                                           int32_t width, int32_t height, int32_t depth);

}  // namespace engine::object3d
