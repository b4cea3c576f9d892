#pragma once
// Shader scripts: the table of shaders that map faces name, and the parser of
// the ".shader" members of the known archives. The parser reads a fixed
// subset of the script language (surface flags, culling, and per stage the
// maps, blending, depth and alpha tests, texture-coordinate generation and
// modifiers); every other keyword is skipped with the rest of its line. The
// first definition of a name wins; lookups by name ignore case.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine::world::bspmap {

constexpr int kMaxStageMaps = 32;
constexpr size_t kMaxToken = 255;

// Direct3D values the stages keep.
enum D3DValues : int32_t {
  kBlendZero = 1, kBlendOne = 2, kBlendSrcColor = 3, kBlendInvSrcColor = 4, kBlendSrcAlpha = 5,
  kBlendInvSrcAlpha = 6, kBlendDestColor = 9, kBlendInvDestColor = 10,
  kCmpLess = 2, kCmpEqual = 3, kCmpLessEqual = 4, kCmpGreater = 5, kCmpGreaterEqual = 7, kCmpAlways = 8,
  kCullNone = 1, kCullClockwise = 2, kCullCounterClockwise = 3,
};

// One "tcmod": only the fields of its kind are set.
struct TexCoordModifier {
  float rotation = 0;       // degrees per second
  float scale[2] = {0, 0};
  float scroll[2] = {0, 0};  // units per second, within -100 to 100
};
static_assert(sizeof(TexCoordModifier) == 20);

struct ShaderStage {
  float animationFrequency = 0;
  int8_t mapCount = 0;
  std::array<std::string, kMaxStageMaps> mapNames;
  std::array<int32_t, kMaxStageMaps> textures;  // texture store indices, -1 until loaded for a map
  int32_t sourceBlend = kBlendOne;
  int32_t destinationBlend = kBlendZero;
  int32_t depthFunction = kCmpLessEqual;
  int32_t depthWrite = 1;
  int32_t clamp = 1;
  int8_t coordinateGeneration = 0;  // 0 base, 1 lightmap, 2 environment
  std::vector<TexCoordModifier> modifiers;
  int32_t alphaTest = 0;
  uint8_t alphaReference = 0;
  int32_t alphaFunction = kCmpAlways;
  ShaderStage() { textures.fill(-1); }
};

struct ShaderRecord {
  std::string archivePath;  // the archive that held the script
  std::string scriptName;
  std::string name;
  std::vector<ShaderStage> stages;
  int32_t sky = 0, nonsolid = 0, playerClip = 0;
  int32_t cullMode = kCullCounterClockwise;
  int32_t texturesLoaded = 0;  // per map
};

// The shaders in the order parsed, with an index by lower-cased name.
class ShaderTable {
 public:
  // The shader's index, or -1.
  int Find(const std::string& name) const;
  const std::vector<ShaderRecord>& Records() const { return records_; }
  std::vector<ShaderRecord>& Records() { return records_; }
  // Appends a shader unless the name is known; its index, or -1 when it was known.
  int Add(ShaderRecord record);
  void Clear();
  // A map's reset: every stage's textures back to -1, every "textures loaded" flag cleared.
  void ResetTextures();

 private:
  std::vector<ShaderRecord> records_;
  std::unordered_map<std::string, int> index_;
};
ShaderTable& Shaders();

// Parses one script, appending its new shaders; always 1.
int ParseShaderScript(const char* text, size_t length, const std::string& archivePath, const std::string& scriptName);
// Empties the table and parses the ".shader" members of every known archive,
// the last in name order first (so that its shaders win), each named by its
// file name. A script that a later archive also holds (the same member name)
// is that archive's only.
void ReloadShaders();
// Parses the ".shader" members of one archive into the table, each named by
// its full member name.
void LoadArchiveShaders(const std::string& archivePath);
// LoadArchiveShaders for every known archive, the last in name order first,
// each script member name parsed from the last archive that holds it.
void LoadKnownArchiveShaders();

// A scroll value brought into -100 to 100 by whole hundreds, as a loop adding
// or subtracting 100 leaves it (200 gives 100); a value not finite gives 0.
float WrapScroll(double value);

}  // namespace engine::world::bspmap
