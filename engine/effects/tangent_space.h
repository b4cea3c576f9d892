#pragma once
// The tangent-space generator: an indexed triangle list given as named
// channels of per-vertex values becomes output channels with tangents and
// binormals (and normals and texture coordinates when the input has none),
// splitting vertices at creases and where texture coordinates wrap.
#include <cstdint>
#include <string>
#include <vector>

namespace engine::effects {

// One named list: "indices" holds integers (three per triangle), every
// per-vertex channel three floats per vertex ("tex0": u, v and a third).
struct MeshChannel {
  std::string name;
  std::vector<int32_t> integers;
  std::vector<float> floats;
};
using MeshChannelSet = std::vector<MeshChannel>;

MeshChannel* FindChannel(MeshChannelSet& set, const std::string& name);
const MeshChannel* FindChannel(const MeshChannelSet& set, const std::string& name);

// Fills the channels the output names. noCreaseSplit 0 splits at creases;
// wrapMode 2 fixes texture wraps; normalWeighting 5 uses unit face normals.
// `textureMatrix` (16 floats, row vectors) transforms the coordinates when
// given. On failure the message is appended to `errors`.
bool GenerateTangentSpace(const MeshChannelSet& input, MeshChannelSet& output, float creaseAngle,
                          const float* textureMatrix, int32_t noCreaseSplit, int32_t wrapMode,
                          int32_t normalWeighting, std::vector<std::string>& errors);

}  // namespace engine::effects
