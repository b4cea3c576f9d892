#pragma once
// Device services of the object module: a cube texture from six images, the
// answers about texture-stage operations, and the capability entries of the
// module's entry table. Every answer is about what our device draws.
#include <cstdint>
#include <memory>

#include "engine/core/module_link_table.h"

namespace platform {
class Device;
class Texture;
}  // namespace platform

namespace engine::object3d {

// A render-target cube (32-bit ARGB, one level) whose edge is the first
// image's width; face 0 to 5 (+x, -x, +y, -y, +z, -z) gets the top level of
// image 1 to 6, scaled to the edge; a face whose image has no texture stays as
// made. Null without a device, without a first image or when the device makes
// no such cube.
std::unique_ptr<platform::Texture> MakeCubeTextureFromImages(const int32_t images[6]);
// As above from the faces' textures (null entries stay as made).
std::unique_ptr<platform::Texture> MakeCubeTextureFromTextures(platform::Device* device, uint32_t edge,
                                                               platform::Texture* const faces[6]);

// Bump-environment mapping (either form) with more than two blend stages.
bool BumpEnvAvailable();
// The dot-product operation with more than one blend stage.
bool Dot3Available();
// Any of diffuse-alpha blending, premodulation and modulate-alpha-add-colour.
bool BlendOpsAvailable();

void FillDeviceServiceEntries(core::Object3dEntries& entries);

}  // namespace engine::object3d
