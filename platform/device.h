#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

// The 3D device: a Direct3D-9-shaped interface of our own. The constants keep
// Direct3D 9's numeric values (files and peers store them); matrices are
// row-vector, left-handed, depth 0..1; colours are ARGB; texture v runs from
// the top; pixel centres, winding and cull modes are Direct3D 9's. The real
// backend draws through OpenGL 4.5 (compatibility profile), the null backend
// keeps the state and counts the draws.
namespace platform {

class Window;

// ---------------------------------------------------------------------------
// Constants (Direct3D 9 values)

enum class Format : uint32_t {
  Unknown = 0,
  R8G8B8 = 20, A8R8G8B8 = 21, X8R8G8B8 = 22, R5G6B5 = 23, X1R5G5B5 = 24, A1R5G5B5 = 25,
  A4R4G4B4 = 26, R3G3B2 = 27, A8 = 28, A8R3G3B2 = 29, X4R4G4B4 = 30, A2B10G10R10 = 31,
  A8B8G8R8 = 32, X8B8G8R8 = 33, G16R16 = 34, A2R10G10B10 = 35, A16B16G16R16 = 36,
  A8P8 = 40, P8 = 41, L8 = 50, A8L8 = 51, A4L4 = 52,
  D16Lockable = 70, D32 = 71, D15S1 = 73, D24S8 = 75, D24X8 = 77, D24X4S4 = 79, D16 = 80,
  DXT1 = 0x31545844, DXT2 = 0x32545844, DXT3 = 0x33545844, DXT4 = 0x34545844, DXT5 = 0x35545844,
  Index16 = 101, Index32 = 102,
};

// Bits per pixel of a colour format (0 for formats without a fixed size).
int32_t FormatBits(Format format);
// Bytes per pixel of an uncompressed format (0 for block and unknown formats).
int32_t FormatBytes(Format format);

// Vertex-format code bits.
namespace fvf {
constexpr uint32_t kXyz = 0x002;
constexpr uint32_t kXyzRhw = 0x004;
constexpr uint32_t kXyzB1 = 0x006, kXyzB2 = 0x008, kXyzB3 = 0x00a, kXyzB4 = 0x00c, kXyzB5 = 0x00e;
constexpr uint32_t kXyzW = 0x4002;
constexpr uint32_t kPositionMask = 0x400e;
constexpr uint32_t kNormal = 0x010;
constexpr uint32_t kPSize = 0x020;
constexpr uint32_t kDiffuse = 0x040;
constexpr uint32_t kSpecular = 0x080;
constexpr uint32_t kTexCountMask = 0xf00;
constexpr uint32_t kTexCountShift = 8;
constexpr uint32_t Tex(uint32_t n) { return n << kTexCountShift; }
// Coordinate count of set `index`: size codes 0 = 2, 1 = 3, 2 = 4, 3 = 1 floats.
constexpr uint32_t TexCoordSize1(uint32_t index) { return 3u << (index * 2 + 16); }
constexpr uint32_t TexCoordSize2(uint32_t) { return 0; }
constexpr uint32_t TexCoordSize3(uint32_t index) { return 1u << (index * 2 + 16); }
constexpr uint32_t TexCoordSize4(uint32_t index) { return 2u << (index * 2 + 16); }
}  // namespace fvf

// Where each part of a vertex sits (offsets in bytes, -1 when absent).
struct VertexLayout {
  uint32_t fvf = 0;
  int32_t stride = 0;
  int32_t position = -1, positionCount = 0;  // 3 floats, or 4 for XYZRHW and XYZW
  bool pretransformed = false;
  int32_t blendWeights = 0;
  int32_t normal = -1, pointSize = -1, diffuse = -1, specular = -1;
  int32_t texCount = 0;
  int32_t tex[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
  int32_t texSize[8] = {};
};
VertexLayout LayoutOf(uint32_t fvf);
// Bytes of one vertex of a format (0 for an invalid code).
int32_t VertexSize(uint32_t fvf);

enum class RenderState : uint32_t {
  ZEnable = 7, FillMode = 8, ShadeMode = 9, ZWriteEnable = 14, AlphaTestEnable = 15,
  LastPixel = 16, SrcBlend = 19, DestBlend = 20, CullMode = 22, ZFunc = 23, AlphaRef = 24,
  AlphaFunc = 25, DitherEnable = 26, AlphaBlendEnable = 27, FogEnable = 28,
  SpecularEnable = 29, FogColor = 34, FogTableMode = 35, FogStart = 36, FogEnd = 37,
  FogDensity = 38, RangeFogEnable = 48, StencilEnable = 52, StencilFail = 53,
  StencilZFail = 54, StencilPass = 55, StencilFunc = 56, StencilRef = 57, StencilMask = 58,
  StencilWriteMask = 59, TextureFactor = 60, Wrap0 = 128, Clipping = 136, Lighting = 137,
  Ambient = 139, FogVertexMode = 140, ColorVertex = 141, LocalViewer = 142,
  NormalizeNormals = 143, DiffuseMaterialSource = 145, SpecularMaterialSource = 146,
  AmbientMaterialSource = 147, EmissiveMaterialSource = 148, VertexBlend = 151,
  ClipPlaneEnable = 152, PointSize = 154, PointSizeMin = 155, PointSpriteEnable = 156,
  PointScaleEnable = 157, PointScaleA = 158, PointScaleB = 159, PointScaleC = 160,
  MultisampleAntialias = 161, MultisampleMask = 162, PointSizeMax = 166,
  IndexedVertexBlendEnable = 167, ColorWriteEnable = 168, TweenFactor = 170, BlendOp = 171,
  ScissorTestEnable = 174, SlopeScaleDepthBias = 175, AntialiasedLineEnable = 176,
  TwoSidedStencilMode = 185, CcwStencilFail = 186, CcwStencilZFail = 187,
  CcwStencilPass = 188, CcwStencilFunc = 189, BlendFactor = 193, SrgbWriteEnable = 194,
  DepthBias = 195, SeparateAlphaBlendEnable = 206, SrcBlendAlpha = 207,
  DestBlendAlpha = 208, BlendOpAlpha = 209,
};
constexpr uint32_t kRenderStateCount = 210;

enum class Cull : uint32_t { None = 1, CW = 2, CCW = 3 };
enum class Fill : uint32_t { Point = 1, Wireframe = 2, Solid = 3 };
enum class Shade : uint32_t { Flat = 1, Gouraud = 2, Phong = 3 };
enum class Blend : uint32_t {
  Zero = 1, One = 2, SrcColor = 3, InvSrcColor = 4, SrcAlpha = 5, InvSrcAlpha = 6,
  DestAlpha = 7, InvDestAlpha = 8, DestColor = 9, InvDestColor = 10, SrcAlphaSat = 11,
  BothSrcAlpha = 12, BothInvSrcAlpha = 13, BlendFactor = 14, InvBlendFactor = 15,
};
enum class BlendOp : uint32_t { Add = 1, Subtract = 2, RevSubtract = 3, Min = 4, Max = 5 };
enum class Cmp : uint32_t {
  Never = 1, Less = 2, Equal = 3, LessEqual = 4, Greater = 5, NotEqual = 6, GreaterEqual = 7,
  Always = 8,
};
enum class StencilOp : uint32_t {
  Keep = 1, Zero = 2, Replace = 3, IncrSat = 4, DecrSat = 5, Invert = 6, Incr = 7, Decr = 8,
};
enum class FogMode : uint32_t { None = 0, Exp = 1, Exp2 = 2, Linear = 3 };
enum class MaterialSource : uint32_t { Material = 0, Color1 = 1, Color2 = 2 };
enum class ZBuffer : uint32_t { False = 0, True = 1, UseW = 2 };

enum class TextureStageState : uint32_t {
  ColorOp = 1, ColorArg1 = 2, ColorArg2 = 3, AlphaOp = 4, AlphaArg1 = 5, AlphaArg2 = 6,
  BumpEnvMat00 = 7, BumpEnvMat01 = 8, BumpEnvMat10 = 9, BumpEnvMat11 = 10,
  TexCoordIndex = 11, BumpEnvLScale = 22, BumpEnvLOffset = 23, TextureTransformFlags = 24,
  ColorArg0 = 26, AlphaArg0 = 27, ResultArg = 28, Constant = 32,
};
constexpr uint32_t kTextureStageStateCount = 33;

enum class TextureOp : uint32_t {
  Disable = 1, SelectArg1 = 2, SelectArg2 = 3, Modulate = 4, Modulate2x = 5, Modulate4x = 6,
  Add = 7, AddSigned = 8, AddSigned2x = 9, Subtract = 10, AddSmooth = 11,
  BlendDiffuseAlpha = 12, BlendTextureAlpha = 13, BlendFactorAlpha = 14,
  BlendTextureAlphaPM = 15, BlendCurrentAlpha = 16, PreModulate = 17,
  ModulateAlphaAddColor = 18, ModulateColorAddAlpha = 19, ModulateInvAlphaAddColor = 20,
  ModulateInvColorAddAlpha = 21, BumpEnvMap = 22, BumpEnvMapLuminance = 23, DotProduct3 = 24,
  MultiplyAdd = 25, Lerp = 26,
};

// Texture-stage arguments: a source plus modifier bits.
namespace ta {
constexpr uint32_t kSelectMask = 0x0f;
constexpr uint32_t kDiffuse = 0, kCurrent = 1, kTexture = 2, kTFactor = 3, kSpecular = 4,
                   kTemp = 5, kConstant = 6;
constexpr uint32_t kComplement = 0x10, kAlphaReplicate = 0x20;
}  // namespace ta

// Texture-coordinate index: the set in the low bits, generation in the high ones.
namespace tci {
constexpr uint32_t kPassThru = 0x00000, kCameraSpaceNormal = 0x10000,
                   kCameraSpacePosition = 0x20000, kCameraSpaceReflectionVector = 0x30000,
                   kSphereMap = 0x40000;
}  // namespace tci

enum class TextureTransformFlags : uint32_t {
  Disable = 0, Count1 = 1, Count2 = 2, Count3 = 3, Count4 = 4, Projected = 256,
};

enum class SamplerState : uint32_t {
  AddressU = 1, AddressV = 2, AddressW = 3, BorderColor = 4, MagFilter = 5, MinFilter = 6,
  MipFilter = 7, MipMapLodBias = 8, MaxMipLevel = 9, MaxAnisotropy = 10, SrgbTexture = 11,
  ElementIndex = 12, DMapOffset = 13,
};
constexpr uint32_t kSamplerStateCount = 14;

enum class TextureFilter : uint32_t {
  None = 0, Point = 1, Linear = 2, Anisotropic = 3, PyramidalQuad = 6, GaussianQuad = 7,
};
enum class TextureAddress : uint32_t { Wrap = 1, Mirror = 2, Clamp = 3, Border = 4, MirrorOnce = 5 };

enum class PrimitiveType : uint32_t {
  PointList = 1, LineList = 2, LineStrip = 3, TriangleList = 4, TriangleStrip = 5,
  TriangleFan = 6,
};
// Vertices that `count` primitives of a type use.
uint32_t VerticesFor(PrimitiveType type, uint32_t count);

enum class TransformState : uint32_t {
  View = 2, Projection = 3, Texture0 = 16, Texture1 = 17, Texture2 = 18, Texture3 = 19,
  Texture4 = 20, Texture5 = 21, Texture6 = 22, Texture7 = 23, World = 256, World1 = 257,
  World2 = 258, World3 = 259,
};

enum class LightType : uint32_t { Point = 1, Spot = 2, Directional = 3 };

// Clear flags.
namespace clear {
constexpr uint32_t kTarget = 1, kZBuffer = 2, kStencil = 4;
}
// Resource usage bits.
namespace usage {
constexpr uint32_t kRenderTarget = 0x1, kDepthStencil = 0x2, kWriteOnly = 0x8,
                   kDynamic = 0x200, kAutoGenMipMap = 0x400;
}
// Lock flags.
namespace lock {
constexpr uint32_t kReadOnly = 0x10, kNoSysLock = 0x800, kNoOverwrite = 0x1000,
                   kDiscard = 0x2000;
}
enum class Pool : uint32_t { Default = 0, Managed = 1, SystemMem = 2, Scratch = 3 };

// Results of calls that Direct3D reports with an HRESULT.
enum class Result : uint32_t {
  Ok = 0,
  DeviceLost = 0x88760868,
  DeviceNotReset = 0x88760869,
  NotAvailable = 0x8876086a,
  InvalidCall = 0x8876086c,
  OutOfVideoMemory = 0x8876017c,
};

// ---------------------------------------------------------------------------
// Value records

// Row-vector 4 x 4 matrix: a point p transforms as p * m.
struct DeviceMatrix {
  float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  static DeviceMatrix Identity() { return {}; }
  bool operator==(const DeviceMatrix&) const = default;
};
DeviceMatrix Multiply(const DeviceMatrix& a, const DeviceMatrix& b);  // a then b

struct ColorValue {
  float r = 0, g = 0, b = 0, a = 0;
  bool operator==(const ColorValue&) const = default;
};
struct Vector3 {
  float x = 0, y = 0, z = 0;
  bool operator==(const Vector3&) const = default;
};

struct Light {
  LightType type = LightType::Directional;
  ColorValue diffuse, specular, ambient;
  Vector3 position, direction{0, 0, 1};
  float range = 0, falloff = 0, attenuation0 = 0, attenuation1 = 0, attenuation2 = 0;
  float theta = 0, phi = 0;
  bool operator==(const Light&) const = default;
};

struct Material {
  ColorValue diffuse, ambient, specular, emissive;
  float power = 0;
  bool operator==(const Material&) const = default;
};

struct Viewport {
  uint32_t x = 0, y = 0, width = 0, height = 0;
  float minZ = 0, maxZ = 1;
  bool operator==(const Viewport&) const = default;
};

struct Rect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// A block of a volume: right, bottom and back are exclusive.
struct Box {
  uint32_t left = 0, top = 0, right = 0, bottom = 0, front = 0, back = 0;
};

struct LockedBox {
  int32_t rowPitch = 0, slicePitch = 0;
  void* bits = nullptr;
};

enum class TextureKind : uint32_t { Flat = 0, Cube = 1, Volume = 2 };
enum class CubeFace : uint32_t {
  PositiveX = 0, NegativeX = 1, PositiveY = 2, NegativeY = 3, PositiveZ = 4, NegativeZ = 5,
};

// Vertex declarations: the elements of a vertex by stream, offset, type and use.
enum class DeclType : uint8_t {
  Float1 = 0, Float2 = 1, Float3 = 2, Float4 = 3, Color = 4, UByte4 = 5, Short2 = 6, Short4 = 7,
  UByte4N = 8, Short2N = 9, Short4N = 10, UShort2N = 11, UShort4N = 12, Unused = 17,
};
enum class DeclUsage : uint8_t {
  Position = 0, BlendWeight = 1, BlendIndices = 2, Normal = 3, PSize = 4, TexCoord = 5,
  Tangent = 6, Binormal = 7, TessFactor = 8, PositionT = 9, Color = 10, Fog = 11, Depth = 12,
  Sample = 13,
};
struct VertexElement {
  uint16_t stream = 0;
  uint16_t offset = 0;
  DeclType type = DeclType::Float3;
  uint8_t method = 0;
  DeclUsage usage = DeclUsage::Position;
  uint8_t usageIndex = 0;
  bool operator==(const VertexElement&) const = default;
};
// Bytes of one element of a declaration type (0 for Unused and unknown types).
int32_t DeclTypeSize(DeclType type);

// Generic attribute slots that shader programs read. A vertex shader names
// its inputs with these names (bound before linking); each takes the vertex
// element of the same use, from a declaration or from a vertex-format code.
namespace attribute {
constexpr uint32_t kPosition = 0, kNormal = 1, kColor0 = 2, kColor1 = 3, kBlendWeight = 4,
                   kBlendIndices = 5, kTangent = 6, kBinormal = 7, kTexCoord0 = 8;
constexpr uint32_t kCount = 16;
// "vPosition", "vNormal", "vColor0", "vColor1", "vBlendWeight", "vBlendIndices",
// "vTangent", "vBinormal", "vTexCoord0" .. "vTexCoord7".
const char* Name(uint32_t slot);
}  // namespace attribute

// The kinds of device the capability record names.
namespace devicetype {
constexpr uint32_t kHardware = 1, kReference = 2, kSoftware = 3, kNullReference = 4;
}

// The bits of the capability words (Caps::caps2 .. Caps::lineCaps).
namespace capbits {
namespace caps2 {
constexpr uint32_t kFullscreenGamma = 0x00020000, kCanCalibrateGamma = 0x00100000;
}
namespace devcaps {
constexpr uint32_t kTLVertexSystemMemory = 0x00000040, kTLVertexVideoMemory = 0x00000080,
                   kTextureSystemMemory = 0x00000100, kTextureVideoMemory = 0x00000200,
                   kDrawPrimTLVertex = 0x00000400, kCanRenderAfterFlip = 0x00000800,
                   kTextureNonLocalVidMem = 0x00001000, kSeparateTextureMemories = 0x00004000,
                   kHWTransformAndLight = 0x00010000, kCanBltSysToNonLocal = 0x00020000;
}
namespace misc {
constexpr uint32_t kCullCW = 0x00000020, kCullCCW = 0x00000040, kColorWriteEnable = 0x00000080,
                   kClipPlaneScaledPoints = 0x00000100, kClipTLVerts = 0x00000200, kBlendOp = 0x00000800,
                   kSeparateAlphaBlend = 0x00020000;
}
namespace raster {
constexpr uint32_t kDither = 0x00000001, kFogVertex = 0x00000080, kFogTable = 0x00000100,
                   kMipmapLodBias = 0x00002000, kFogRange = 0x00010000, kWBuffer = 0x00040000,
                   kWFog = 0x00100000, kZFog = 0x00200000, kColorPerspective = 0x00400000;
}
namespace texture {
constexpr uint32_t kPerspective = 0x00000001, kPow2 = 0x00000002, kAlpha = 0x00000004, kSquareOnly = 0x00000020,
                   kNonPow2Conditional = 0x00000100, kProjected = 0x00000400, kCubeMap = 0x00000800,
                   kVolumeMap = 0x00002000, kMipMap = 0x00004000, kMipVolumeMap = 0x00008000,
                   kMipCubeMap = 0x00010000;
}
namespace line {
constexpr uint32_t kTexture = 0x01, kZTest = 0x02, kBlend = 0x04, kAlphaCmp = 0x08, kFog = 0x10;
}
// Texture operations: the bit of operation n (TextureOp) is 1 << (n - 1).
namespace textureop {
constexpr uint32_t Bit(TextureOp op) { return 1u << (static_cast<uint32_t>(op) - 1); }
}
}  // namespace capbits

// What the device offers. The real backend fills it from GL; tests may set it.
struct Caps {
  std::string description = "OpenGL device";  // the adapter's name
  bool hardware = true;
  bool powerOfTwoTextures = false;  // texture sizes must be powers of two
  bool squareTextures = false;
  uint32_t maxTextureWidth = 4096, maxTextureHeight = 4096;
  uint32_t maxTextureStages = 8;     // fixed-function blend stages
  uint32_t maxSimultaneousTextures = 8;
  uint32_t maxActiveLights = 8;
  uint32_t maxUserClipPlanes = 6;
  uint32_t maxStreams = 1;
  uint32_t maxPrimitiveCount = 0xffffff;
  uint32_t maxVertexIndex = 0xffffff;
  float maxPointSize = 64;
  uint32_t vertexShaderVersion = 0x0300;  // major << 8 | minor
  uint32_t pixelShaderVersion = 0x0300;
  uint32_t maxVertexShaderConst = 256;
  uint32_t numSimultaneousRTs = 1;
  bool stencilTwoSided = true;
  bool stencilWrap = true;
  bool dxtTextures = true;
  bool cubeTextures = true;
  bool volumeTextures = true;
  bool mipmaps = true;
  uint32_t maxPixelShaderConst = 224;
  // The capability words in the layout and with the bits of the format's own
  // device record (namespace capbits), as the engine's capability queries
  // read them. The GL backend sets only what it really draws.
  uint32_t deviceType = devicetype::kHardware;
  uint32_t caps2 = 0;
  uint32_t devCaps = 0;
  uint32_t primitiveMiscCaps = 0;
  uint32_t rasterCaps = 0;
  uint32_t textureCaps = 0;
  uint32_t lineCaps = 0;
  uint32_t maxVolumeExtent = 4096;
  float pixelShader1xMaxValue = 0;  // the largest value a 1.x pixel shader holds
  uint32_t textureOpCaps = 0;  // the texture-stage operations the device draws (capbits::textureop)
};

struct PresentParams {
  uint32_t backBufferWidth = 640, backBufferHeight = 480;
  Format backBufferFormat = Format::X8R8G8B8;
  bool windowed = true;
  bool autoDepthStencil = true;
  Format depthStencilFormat = Format::D24S8;
  bool lockableBackBuffer = true;
  bool vsync = false;
};

struct SurfaceDesc {
  Format format = Format::Unknown;
  uint32_t usage = 0;
  Pool pool = Pool::Default;
  uint32_t width = 0, height = 0;
};

struct LockedRect {
  int32_t pitch = 0;
  void* bits = nullptr;
};

// ---------------------------------------------------------------------------
// Resources. The creator owns them (unique_ptr); destroying one unbinds it
// from the device. Every resource must be destroyed before its device.

class Surface {
 public:
  virtual ~Surface() = default;
  virtual SurfaceDesc Desc() const = 0;
  // Locks the whole surface (rect null) or a part. The pointer addresses the
  // rectangle's top-left pixel; rows are `pitch` bytes apart, top row first.
  virtual Result Lock(LockedRect& out, const Rect* rect, uint32_t flags) = 0;
  virtual Result Unlock() = 0;
};

// A texture of any kind. Flat textures use the level calls; a cube texture's
// level calls address its positive-x face and the face calls address any
// face; a volume texture has no surfaces and is locked by boxes.
class Texture {
 public:
  virtual ~Texture() = default;
  virtual uint32_t LevelCount() const = 0;
  virtual SurfaceDesc LevelDesc(uint32_t level) const = 0;
  // The surface of a mip level (owned by the texture); null when out of range.
  virtual Surface* SurfaceLevel(uint32_t level) = 0;
  virtual Result LockRect(uint32_t level, LockedRect& out, const Rect* rect, uint32_t flags) = 0;
  virtual Result UnlockRect(uint32_t level) = 0;

  virtual TextureKind Kind() const { return TextureKind::Flat; }
  // Cube textures: one face's level surface (null when out of range or not a cube).
  virtual Surface* CubeMapSurface(CubeFace, uint32_t) { return nullptr; }
  virtual Result LockFace(CubeFace, uint32_t, LockedRect&, const Rect*, uint32_t) { return Result::InvalidCall; }
  virtual Result UnlockFace(CubeFace, uint32_t) { return Result::InvalidCall; }
  // Volume textures: slices of a level (0 when not a volume), box locks.
  virtual uint32_t LevelDepth(uint32_t) const { return 0; }
  virtual Result LockBox(uint32_t, LockedBox&, const Box*, uint32_t) { return Result::InvalidCall; }
  virtual Result UnlockBox(uint32_t) { return Result::InvalidCall; }
};
using CubeTexture = Texture;
using VolumeTexture = Texture;

class VertexDeclaration {
 public:
  virtual ~VertexDeclaration() = default;
  virtual const std::vector<VertexElement>& Elements() const = 0;
};

// A linked GLSL program. Constants reach it by register (the device's
// register files, read as `uniform vec4 vc[n]` in the vertex shader and
// `uniform vec4 pc[n]` in the pixel shader) or by the uniform's name.
// Matrices set by name are taken as stored: Direct3D's `v * m` is `m * v`
// in GLSL.
class ShaderProgram {
 public:
  virtual ~ShaderProgram() = default;
  // True when the program has a uniform of that name.
  virtual bool HasConstant(const char* name) const = 0;
  // Sets `count` values of a float uniform (float, vecN, matN or arrays of
  // them) from its first element on; InvalidCall for an unknown name, a
  // non-float uniform or more values than it holds.
  virtual Result SetFloats(const char* name, const float* values, uint32_t count) = 0;
  // The same for int, ivecN, bool and sampler uniforms.
  virtual Result SetInts(const char* name, const int32_t* values, uint32_t count) = 0;
};

class VertexBuffer {
 public:
  virtual ~VertexBuffer() = default;
  virtual uint32_t Length() const = 0;
  virtual uint32_t Fvf() const = 0;
  // size 0 locks from offset to the end.
  virtual Result Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) = 0;
  virtual Result Unlock() = 0;
  // Copies size bytes into the buffer at offset, as a lock of that range, a
  // copy and an unlock would, without handing out the buffer's memory (the
  // bytes can go to the GPU's copy directly). InvalidCall while locked or
  // beyond the end.
  virtual Result Write(uint32_t offset, uint32_t size, const void* bytes) = 0;
};

class IndexBuffer {
 public:
  virtual ~IndexBuffer() = default;
  virtual uint32_t Length() const = 0;
  virtual Format IndexFormat() const = 0;
  virtual Result Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) = 0;
  virtual Result Unlock() = 0;
};

// ---------------------------------------------------------------------------
// The device

// Counters for tests and statistics.
struct DeviceStats {
  uint64_t drawCalls = 0;
  uint64_t primitives = 0;
  uint64_t glStateCalls = 0;  // GL calls made to change a state (the cache's misses)
  uint64_t clears = 0;
  uint64_t presents = 0;
  uint64_t readbacks = 0;     // whole-surface reads from the GPU
};

// One draw of DrawIndexedPrimitive's arguments, for DrawIndexedRuns.
struct IndexedRun {
  int32_t baseVertex = 0;
  uint32_t minIndex = 0;
  uint32_t numVertices = 0;
  uint32_t startIndex = 0;
  uint32_t count = 0;
};

class Device {
 public:
  virtual ~Device() = default;

  virtual const Caps& GetCaps() const = 0;
  virtual void SetCaps(const Caps& caps) = 0;  // tests: pretend to be another device
  virtual const PresentParams& Params() const = 0;
  virtual bool IsNull() const = 0;
  virtual DeviceStats& Stats() = 0;

  // Lost device: Present answers DeviceLost while lost; TestCooperativeLevel
  // answers DeviceLost, then DeviceNotReset once a Reset may run.
  virtual Result TestCooperativeLevel() = 0;
  // Rebuilds the back buffer and depth buffer for the new parameters and
  // puts every state back to its default. Resources the caller holds stay.
  virtual Result Reset(const PresentParams& params) = 0;
  // Tests: make the device lost (`readyToReset`: a reset may run at once).
  virtual void SimulateLost(bool readyToReset) = 0;

  // Frame.
  virtual Result BeginScene() = 0;
  virtual Result EndScene() = 0;
  // Copies the back buffer (or the source rectangle of it) to the window,
  // scaled to the window's client size. The back buffer keeps its content.
  virtual Result Present(const Rect* source = nullptr, const Rect* dest = nullptr) = 0;
  // Clears the rectangles (none: the viewport) of the render target, depth
  // and stencil buffers selected by `flags`. colour is ARGB.
  virtual Result Clear(uint32_t rectCount, const Rect* rects, uint32_t flags, uint32_t colour,
                       float z, uint32_t stencil) = 0;
  virtual Result SetGammaRamp(const uint16_t* red, const uint16_t* green, const uint16_t* blue) = 0;

  // Surfaces and render targets.
  virtual Surface* GetBackBuffer() = 0;          // owned by the device
  virtual Surface* GetDepthStencilSurface() = 0;  // the current one; may be null
  virtual Surface* GetRenderTarget(uint32_t index) = 0;
  virtual Result SetRenderTarget(uint32_t index, Surface* surface) = 0;  // null at 0: invalid
  virtual Result SetDepthStencilSurface(Surface* surface) = 0;
  virtual std::unique_ptr<Surface> CreateRenderTarget(uint32_t width, uint32_t height, Format format,
                                                      bool lockable) = 0;
  virtual std::unique_ptr<Surface> CreateDepthStencilSurface(uint32_t width, uint32_t height,
                                                             Format format) = 0;
  virtual std::unique_ptr<Surface> CreateOffscreenPlainSurface(uint32_t width, uint32_t height,
                                                               Format format) = 0;
  // Reads a render target into a plain (system-memory) surface of the same size and format.
  virtual Result GetRenderTargetData(Surface* target, Surface* dest) = 0;
  // Copies a rectangle between surfaces (sizes may differ: scaled).
  virtual Result StretchRect(Surface* source, const Rect* sourceRect, Surface* dest,
                             const Rect* destRect, TextureFilter filter) = 0;
  // Copies a rectangle (whole source when null) to (destX, destY) of a surface of
  // the same format, unscaled, leaving the destination pixel wherever the source
  // pixel's colour equals `key` (RGB compared, alpha ignored). InvalidCall for
  // other formats, compressed formats, locked surfaces or rectangles that leave
  // either surface.
  virtual Result CopySurfaceColorKey(Surface* source, const Rect* sourceRect, Surface* dest, int32_t destX,
                                     int32_t destY, uint32_t key) {
    (void)source, (void)sourceRect, (void)dest, (void)destX, (void)destY, (void)key;
    return Result::InvalidCall;
  }
  // Reads a surface into 32-bit ARGB pixels, top row first (tests, screen grabs).
  virtual std::vector<uint32_t> ReadPixels(Surface* surface) = 0;
  // Reads one area of a surface (right and bottom exclusive) the same way;
  // empty when the area is empty or not wholly inside the surface.
  // (This default cuts the area out of the whole surface.)
  virtual std::vector<uint32_t> ReadPixels(Surface* surface, const Rect& area) {
    if (!surface || area.left < 0 || area.top < 0 || area.left >= area.right || area.top >= area.bottom) return {};
    const SurfaceDesc d = surface->Desc();
    if (static_cast<int64_t>(area.right) > d.width || static_cast<int64_t>(area.bottom) > d.height) return {};
    const std::vector<uint32_t> whole = ReadPixels(surface);
    if (whole.size() != static_cast<size_t>(d.width) * d.height) return {};
    const size_t w = static_cast<size_t>(area.right - area.left);
    std::vector<uint32_t> out(w * static_cast<size_t>(area.bottom - area.top));
    for (int32_t y = area.top; y < area.bottom; ++y)
      std::copy_n(&whole[static_cast<size_t>(y) * d.width + static_cast<size_t>(area.left)], w,
                  &out[static_cast<size_t>(y - area.top) * w]);
    return out;
  }
  // Reads one area the same way into the caller's pixels, rows `rowPixels`
  // apart (at least the area's width), without making a buffer; false, with
  // nothing written, where ReadPixels would give nothing.
  virtual bool ReadPixelsInto(Surface* surface, const Rect& area, uint32_t* out, size_t rowPixels) {
    const size_t w = area.right > area.left ? static_cast<size_t>(area.right - area.left) : 0;
    if (!out || w == 0 || rowPixels < w) return false;
    const std::vector<uint32_t> pixels = ReadPixels(surface, area);
    if (pixels.empty()) return false;
    for (size_t y = 0; y < pixels.size() / w; ++y) std::copy_n(&pixels[y * w], w, out + y * rowPixels);
    return true;
  }

  // Resources.
  virtual std::unique_ptr<Texture> CreateTexture(uint32_t width, uint32_t height, uint32_t levels,
                                                 uint32_t usage, Format format, Pool pool) = 0;
  virtual std::unique_ptr<VertexBuffer> CreateVertexBuffer(uint32_t length, uint32_t usage,
                                                           uint32_t fvf, Pool pool) = 0;
  virtual std::unique_ptr<IndexBuffer> CreateIndexBuffer(uint32_t length, uint32_t usage,
                                                         Format format, Pool pool) = 0;

  // States.
  virtual Result SetViewport(const Viewport& viewport) = 0;
  virtual Viewport GetViewport() const = 0;
  virtual Result SetTransform(TransformState state, const DeviceMatrix& matrix) = 0;
  virtual DeviceMatrix GetTransform(TransformState state) const = 0;
  virtual Result SetRenderState(RenderState state, uint32_t value) = 0;
  virtual uint32_t GetRenderState(RenderState state) const = 0;
  virtual Result SetTextureStageState(uint32_t stage, TextureStageState state, uint32_t value) = 0;
  virtual uint32_t GetTextureStageState(uint32_t stage, TextureStageState state) const = 0;
  virtual Result SetSamplerState(uint32_t sampler, SamplerState state, uint32_t value) = 0;
  virtual uint32_t GetSamplerState(uint32_t sampler, SamplerState state) const = 0;
  // A count that moves whenever a texture stage or sampler state changes
  // value, through whatever call: equal counts tell a caller that those
  // states are still the ones it left. kUntrackedStageStates: the device
  // keeps no such count.
  static constexpr uint64_t kUntrackedStageStates = ~uint64_t{0};
  virtual uint64_t StageStateChanges() const { return kUntrackedStageStates; }
  virtual Result SetTexture(uint32_t stage, Texture* texture) = 0;
  virtual Texture* GetTexture(uint32_t stage) const = 0;
  virtual Result SetLight(uint32_t index, const Light& light) = 0;
  virtual Result GetLight(uint32_t index, Light& light) const = 0;
  virtual Result LightEnable(uint32_t index, bool enable) = 0;
  virtual bool LightEnabled(uint32_t index) const = 0;
  virtual Result SetMaterial(const Material& material) = 0;
  virtual Material GetMaterial() const = 0;
  virtual Result SetClipPlane(uint32_t index, const float plane[4]) = 0;
  virtual Result SetScissorRect(const Rect& rect) = 0;
  virtual Result SetFVF(uint32_t fvf) = 0;
  virtual uint32_t GetFVF() const = 0;
  virtual Result SetStreamSource(uint32_t stream, VertexBuffer* buffer, uint32_t offset,
                                 uint32_t stride) = 0;
  virtual Result SetIndices(IndexBuffer* buffer) = 0;

  // Cube and volume textures (bound with SetTexture like flat ones). The
  // defaults answer that the device has none.
  virtual std::unique_ptr<Texture> CreateCubeTexture(uint32_t, uint32_t, uint32_t, Format, Pool) { return nullptr; }
  virtual std::unique_ptr<Texture> CreateVolumeTexture(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, Format,
                                                       Pool) { return nullptr; }
  // Vertex declarations: null for an invalid list (an element outside stream
  // 0, an unknown type, overlapping elements). Setting a declaration takes
  // the place of the vertex-format code and SetFVF takes it back.
  virtual std::unique_ptr<VertexDeclaration> CreateVertexDeclaration(const VertexElement*, uint32_t) { return nullptr; }
  virtual Result SetVertexDeclaration(VertexDeclaration*) { return Result::NotAvailable; }
  virtual VertexDeclaration* GetVertexDeclaration() const { return nullptr; }
  // GLSL programs. An empty vertex source keeps fixed-function vertex
  // processing, an empty pixel source keeps the texture stages. Null when
  // compiling or linking fails (the log says why).
  virtual std::unique_ptr<ShaderProgram> CreateShaderProgram(const std::string&, const std::string&,
                                                             std::string* log = nullptr) {
    if (log) *log = "shaders are not available";
    return nullptr;
  }
  virtual Result SetShaderProgram(ShaderProgram*) { return Result::NotAvailable; }
  virtual ShaderProgram* GetShaderProgram() const { return nullptr; }
  // Register constants: `count` four-float registers from `start` on.
  virtual Result SetVertexShaderConstantF(uint32_t, const float*, uint32_t) { return Result::NotAvailable; }
  virtual Result GetVertexShaderConstantF(uint32_t, float*, uint32_t) const { return Result::NotAvailable; }
  virtual Result SetPixelShaderConstantF(uint32_t, const float*, uint32_t) { return Result::NotAvailable; }
  virtual Result GetPixelShaderConstantF(uint32_t, float*, uint32_t) const { return Result::NotAvailable; }

  // Enum-valued states without casts at the call site.
  template <typename E>
  Result SetRenderState(RenderState state, E value) requires std::is_enum_v<E> {
    return SetRenderState(state, static_cast<uint32_t>(value));
  }
  template <typename E>
  Result SetTextureStageState(uint32_t stage, TextureStageState state, E value) requires std::is_enum_v<E> {
    return SetTextureStageState(stage, state, static_cast<uint32_t>(value));
  }
  template <typename E>
  Result SetSamplerState(uint32_t sampler, SamplerState state, E value) requires std::is_enum_v<E> {
    return SetSamplerState(sampler, state, static_cast<uint32_t>(value));
  }

  // Drawing.
  virtual Result DrawPrimitive(PrimitiveType type, uint32_t startVertex, uint32_t count) = 0;
  virtual Result DrawIndexedPrimitive(PrimitiveType type, int32_t baseVertex, uint32_t minIndex,
                                      uint32_t numVertices, uint32_t startIndex, uint32_t count) = 0;
  virtual Result DrawPrimitiveUP(PrimitiveType type, uint32_t count, const void* vertices,
                                 uint32_t stride) = 0;
  virtual Result DrawIndexedPrimitiveUP(PrimitiveType type, uint32_t minIndex, uint32_t numVertices,
                                        uint32_t count, const void* indices, Format indexFormat,
                                        const void* vertices, uint32_t stride) = 0;
  // Several indexed draws of the current streams and states, in order: the
  // picture of one DrawIndexedPrimitive per run, in one call where the
  // backend can. A run that would be refused is left out, the others drawn;
  // the result is then InvalidCall.
  virtual Result DrawIndexedRuns(PrimitiveType type, const IndexedRun* runs, uint32_t runCount) {
    if (runCount > 0 && !runs) return Result::InvalidCall;
    Result all = Result::Ok;
    for (uint32_t i = 0; i < runCount; ++i) {
      const IndexedRun& r = runs[i];
      if (DrawIndexedPrimitive(type, r.baseVertex, r.minIndex, r.numVertices, r.startIndex, r.count) != Result::Ok)
        all = Result::InvalidCall;
    }
    return all;
  }
};

// Creates the device on a window: the real backend needs an SDL window (it
// makes the GL context on it); the null backend, or a window without a native
// handle, gives the null device. Null when the real device cannot be made.
std::unique_ptr<Device> CreateDevice(Window* window, const PresentParams& params, Result* result = nullptr);
std::unique_ptr<Device> CreateNullDevice(const PresentParams& params);

// Float render-state values travel as their bits.
inline uint32_t FloatBits(float f) {
  uint32_t u;
  static_assert(sizeof u == sizeof f);
  __builtin_memcpy(&u, &f, sizeof u);
  return u;
}
inline float BitsFloat(uint32_t u) {
  float f;
  __builtin_memcpy(&f, &u, sizeof f);
  return f;
}

}  // namespace platform
