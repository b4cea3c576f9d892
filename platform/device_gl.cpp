// The real device: OpenGL 4.5 compatibility profile through libepoxy, on the
// context of an SDL window. Direct3D's conventions are converted here:
//  - rows: memory row 0 of every surface is the image's top row; the
//    matrices flip y so that NDC y = +1 lands on row 0, and only Present
//    flips again (to the window's bottom-up framebuffer). The clip origin
//    stays lower-left: with it GL's fill rule for edges through pixel centres
//    includes the edges at the image's top, as Direct3D's top-left rule does;
//  - depth 0..1 through GL_ZERO_TO_ONE;
//  - pixel centres: Direct3D 9 samples at integer coordinates, GL at +0.5, so
//    every draw is shifted by half a pixel (pre-transformed vertices through
//    the pixel matrix, transformed ones through the projection);
//  - eye space: the modelview carries a z flip (left- to right-handed) that
//    the projection undoes, so GL's lighting sees its own eye space.
#include <SDL2/SDL.h>
#include <epoxy/gl.h>
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <map>
#include <string>
#include <unordered_map>

#include "platform/device_common.h"
#include "platform/device_gl.h"
#include "platform/gl_lighting_program.h"
#include "platform/services.h"
#include "platform/window.h"

namespace platform {
namespace {

struct GlFormat {
  GLenum internal = 0, format = 0, type = 0;
  bool compressed = false;
};

// Direct3D format -> GL storage and transfer formats (memory layouts match).
GlFormat ToGl(Format f) {
  switch (f) {
    case Format::A8R8G8B8: return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE};
    case Format::X8R8G8B8: return {GL_RGB8, GL_BGRA, GL_UNSIGNED_BYTE};
    case Format::R5G6B5: return {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5};
    case Format::A1R5G5B5: return {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV};
    case Format::X1R5G5B5: return {GL_RGB5, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV};
    case Format::A4R4G4B4: return {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV};
    case Format::X4R4G4B4: return {GL_RGB4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV};
    case Format::L8: return {GL_LUMINANCE8, GL_LUMINANCE, GL_UNSIGNED_BYTE};
    case Format::A8: return {GL_ALPHA8, GL_ALPHA, GL_UNSIGNED_BYTE};
    case Format::A8L8: return {GL_LUMINANCE8_ALPHA8, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE};
    case Format::A8B8G8R8: return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE};
    case Format::X8B8G8R8: return {GL_RGB8, GL_RGBA, GL_UNSIGNED_BYTE};
    case Format::DXT1: return {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, true};
    case Format::DXT2: case Format::DXT3: return {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, true};
    case Format::DXT4: case Format::DXT5: return {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, true};
    case Format::D16: case Format::D16Lockable: return {GL_DEPTH_COMPONENT16, 0, 0};
    case Format::D32: return {GL_DEPTH_COMPONENT32, 0, 0};
    case Format::D24X8: case Format::D24S8: case Format::D15S1: case Format::D24X4S4:
      return {GL_DEPTH24_STENCIL8, 0, 0};
    default: return {};
  }
}

bool HasStencil(Format f) { return ToGl(f).internal == GL_DEPTH24_STENCIL8; }

GLenum TargetOf(TextureKind kind) {
  switch (kind) {
    case TextureKind::Cube: return GL_TEXTURE_CUBE_MAP;
    case TextureKind::Volume: return GL_TEXTURE_3D;
    default: return GL_TEXTURE_2D;
  }
}

// The GL texture name of a colour surface (its texture's for levels).
GLuint TextureName(const SurfaceImpl& s) { return s.owner ? s.owner->glName : s.glName; }
bool IsCubeLevel(const SurfaceImpl& s) { return s.owner && s.owner->Kind() == TextureKind::Cube; }

// A colour surface as a framebuffer's attachment (a cube level by its face).
void AttachColour(GLuint fbo, const SurfaceImpl* s) {
  if (!s) {
    glNamedFramebufferTexture(fbo, GL_COLOR_ATTACHMENT0, 0, 0);
    return;
  }
  if (IsCubeLevel(*s))
    glNamedFramebufferTextureLayer(fbo, GL_COLOR_ATTACHMENT0, TextureName(*s), static_cast<GLint>(s->level),
                                   static_cast<GLint>(s->face));
  else
    glNamedFramebufferTexture(fbo, GL_COLOR_ATTACHMENT0, TextureName(*s), static_cast<GLint>(s->level));
}

// A vertex element's shape as a generic attribute.
struct AttribFormat {
  GLint size = 0;
  GLenum type = GL_FLOAT;
  GLboolean normalised = GL_FALSE;
};
AttribFormat AttribOf(DeclType t) {
  switch (t) {
    case DeclType::Float1: return {1, GL_FLOAT, GL_FALSE};
    case DeclType::Float2: return {2, GL_FLOAT, GL_FALSE};
    case DeclType::Float3: return {3, GL_FLOAT, GL_FALSE};
    case DeclType::Float4: return {4, GL_FLOAT, GL_FALSE};
    case DeclType::Color: return {GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE};
    case DeclType::UByte4: return {4, GL_UNSIGNED_BYTE, GL_FALSE};
    case DeclType::UByte4N: return {4, GL_UNSIGNED_BYTE, GL_TRUE};
    case DeclType::Short2: return {2, GL_SHORT, GL_FALSE};
    case DeclType::Short4: return {4, GL_SHORT, GL_FALSE};
    case DeclType::Short2N: return {2, GL_SHORT, GL_TRUE};
    case DeclType::Short4N: return {4, GL_SHORT, GL_TRUE};
    case DeclType::UShort2N: return {2, GL_UNSIGNED_SHORT, GL_TRUE};
    case DeclType::UShort4N: return {4, GL_UNSIGNED_SHORT, GL_TRUE};
    default: return {};
  }
}

// The generic slot a declaration element feeds (-1: none).
int32_t SlotOf(const VertexElement& e) {
  switch (e.usage) {
    case DeclUsage::Position: case DeclUsage::PositionT: return e.usageIndex == 0 ? 0 : -1;
    case DeclUsage::Normal: return e.usageIndex == 0 ? 1 : -1;
    case DeclUsage::Color: return e.usageIndex < 2 ? 2 + e.usageIndex : -1;
    case DeclUsage::BlendWeight: return e.usageIndex == 0 ? 4 : -1;
    case DeclUsage::BlendIndices: return e.usageIndex == 0 ? 5 : -1;
    case DeclUsage::Tangent: return e.usageIndex == 0 ? 6 : -1;
    case DeclUsage::Binormal: return e.usageIndex == 0 ? 7 : -1;
    case DeclUsage::TexCoord: return e.usageIndex < 8 ? 8 + e.usageIndex : -1;
    default: return -1;
  }
}

// Float values per element of a uniform type (0: not a float uniform).
GLint FloatComponents(GLenum type) {
  switch (type) {
    case GL_FLOAT: return 1;
    case GL_FLOAT_VEC2: return 2;
    case GL_FLOAT_VEC3: return 3;
    case GL_FLOAT_VEC4: case GL_FLOAT_MAT2: return 4;
    case GL_FLOAT_MAT3: return 9;
    case GL_FLOAT_MAT4: return 16;
    default: return 0;
  }
}

GLint IntComponents(GLenum type) {
  switch (type) {
    case GL_INT: case GL_BOOL: case GL_SAMPLER_2D: case GL_SAMPLER_3D: case GL_SAMPLER_CUBE: return 1;
    case GL_INT_VEC2: case GL_BOOL_VEC2: return 2;
    case GL_INT_VEC3: case GL_BOOL_VEC3: return 3;
    case GL_INT_VEC4: case GL_BOOL_VEC4: return 4;
    default: return 0;
  }
}

// A linked program with its uniforms by name.
class GlProgram final : public ShaderProgramImpl {
 public:
  struct Uniform {
    GLint location = -1;
    GLenum type = 0;
    GLint size = 0;
  };
  explicit GlProgram(DeviceCommon* device) : ShaderProgramImpl(device) {}
  // The device lets go of the program while it is still whole.
  ~GlProgram() override {
    if (device) device->Forget(this);
    device = nullptr;
  }

  bool HasConstant(const char* name) const override { return name && uniforms.count(name); }

  Result SetFloats(const char* name, const float* values, uint32_t count) override {
    const Uniform* u = Find(name);
    if (!u || !values) return Result::InvalidCall;
    GLint n = FloatComponents(u->type);
    if (n == 0 || count == 0 || count % static_cast<uint32_t>(n) != 0 ||
        count / static_cast<uint32_t>(n) > static_cast<uint32_t>(u->size))
      return Result::InvalidCall;
    auto elements = static_cast<GLsizei>(count / static_cast<uint32_t>(n));
    switch (u->type) {
      case GL_FLOAT: glProgramUniform1fv(name_, u->location, elements, values); break;
      case GL_FLOAT_VEC2: glProgramUniform2fv(name_, u->location, elements, values); break;
      case GL_FLOAT_VEC3: glProgramUniform3fv(name_, u->location, elements, values); break;
      case GL_FLOAT_VEC4: glProgramUniform4fv(name_, u->location, elements, values); break;
      case GL_FLOAT_MAT2: glProgramUniformMatrix2fv(name_, u->location, elements, GL_FALSE, values); break;
      case GL_FLOAT_MAT3: glProgramUniformMatrix3fv(name_, u->location, elements, GL_FALSE, values); break;
      case GL_FLOAT_MAT4: glProgramUniformMatrix4fv(name_, u->location, elements, GL_FALSE, values); break;
      default: return Result::InvalidCall;
    }
    return Result::Ok;
  }

  Result SetInts(const char* name, const int32_t* values, uint32_t count) override {
    const Uniform* u = Find(name);
    if (!u || !values) return Result::InvalidCall;
    GLint n = IntComponents(u->type);
    if (n == 0 || count == 0 || count % static_cast<uint32_t>(n) != 0 ||
        count / static_cast<uint32_t>(n) > static_cast<uint32_t>(u->size))
      return Result::InvalidCall;
    auto elements = static_cast<GLsizei>(count / static_cast<uint32_t>(n));
    switch (n) {
      case 1: glProgramUniform1iv(name_, u->location, elements, values); break;
      case 2: glProgramUniform2iv(name_, u->location, elements, values); break;
      case 3: glProgramUniform3iv(name_, u->location, elements, values); break;
      default: glProgramUniform4iv(name_, u->location, elements, values); break;
    }
    return Result::Ok;
  }

  const Uniform* Find(const char* name) const {
    if (!name) return nullptr;
    auto it = uniforms.find(name);
    return it == uniforms.end() ? nullptr : &it->second;
  }

  GLuint name_ = 0;
  bool vertex = false;
  std::unordered_map<std::string, Uniform> uniforms;
  Uniform vc, pc;        // the register files
  GLint positionFix = -1;
  uint64_t vertexGeneration = 0, pixelGeneration = 0;  // register contents uploaded
  float fix[2] = {0, 0};
};

GLenum ToGl(PrimitiveType t) {
  switch (t) {
    case PrimitiveType::PointList: return GL_POINTS;
    case PrimitiveType::LineList: return GL_LINES;
    case PrimitiveType::LineStrip: return GL_LINE_STRIP;
    case PrimitiveType::TriangleList: return GL_TRIANGLES;
    case PrimitiveType::TriangleStrip: return GL_TRIANGLE_STRIP;
    case PrimitiveType::TriangleFan: return GL_TRIANGLE_FAN;
  }
  return GL_TRIANGLES;
}

GLenum BlendToGl(uint32_t b, bool alpha) {
  switch (static_cast<Blend>(b)) {
    case Blend::Zero: return GL_ZERO;
    case Blend::One: return GL_ONE;
    case Blend::SrcColor: return alpha ? GL_SRC_ALPHA : GL_SRC_COLOR;
    case Blend::InvSrcColor: return alpha ? GL_ONE_MINUS_SRC_ALPHA : GL_ONE_MINUS_SRC_COLOR;
    case Blend::SrcAlpha: return GL_SRC_ALPHA;
    case Blend::InvSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    case Blend::DestAlpha: return GL_DST_ALPHA;
    case Blend::InvDestAlpha: return GL_ONE_MINUS_DST_ALPHA;
    case Blend::DestColor: return alpha ? GL_DST_ALPHA : GL_DST_COLOR;
    case Blend::InvDestColor: return alpha ? GL_ONE_MINUS_DST_ALPHA : GL_ONE_MINUS_DST_COLOR;
    case Blend::SrcAlphaSat: return GL_SRC_ALPHA_SATURATE;
    case Blend::BothSrcAlpha: return GL_SRC_ALPHA;        // destination: see UpdateBlend
    case Blend::BothInvSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    case Blend::BlendFactor: return alpha ? GL_CONSTANT_ALPHA : GL_CONSTANT_COLOR;
    case Blend::InvBlendFactor: return alpha ? GL_ONE_MINUS_CONSTANT_ALPHA : GL_ONE_MINUS_CONSTANT_COLOR;
  }
  return GL_ONE;
}

GLenum BlendOpToGl(uint32_t op) {
  switch (static_cast<BlendOp>(op)) {
    case BlendOp::Add: return GL_FUNC_ADD;
    case BlendOp::Subtract: return GL_FUNC_SUBTRACT;
    case BlendOp::RevSubtract: return GL_FUNC_REVERSE_SUBTRACT;
    case BlendOp::Min: return GL_MIN;
    case BlendOp::Max: return GL_MAX;
  }
  return GL_FUNC_ADD;
}

GLenum CmpToGl(uint32_t c) {
  switch (static_cast<Cmp>(c)) {
    case Cmp::Never: return GL_NEVER;
    case Cmp::Less: return GL_LESS;
    case Cmp::Equal: return GL_EQUAL;
    case Cmp::LessEqual: return GL_LEQUAL;
    case Cmp::Greater: return GL_GREATER;
    case Cmp::NotEqual: return GL_NOTEQUAL;
    case Cmp::GreaterEqual: return GL_GEQUAL;
    case Cmp::Always: return GL_ALWAYS;
  }
  return GL_ALWAYS;
}

GLenum StencilOpToGl(uint32_t s) {
  switch (static_cast<StencilOp>(s)) {
    case StencilOp::Keep: return GL_KEEP;
    case StencilOp::Zero: return GL_ZERO;
    case StencilOp::Replace: return GL_REPLACE;
    case StencilOp::IncrSat: return GL_INCR;
    case StencilOp::DecrSat: return GL_DECR;
    case StencilOp::Invert: return GL_INVERT;
    case StencilOp::Incr: return GL_INCR_WRAP;
    case StencilOp::Decr: return GL_DECR_WRAP;
  }
  return GL_KEEP;
}

GLenum AddressToGl(uint32_t a) {
  switch (static_cast<TextureAddress>(a)) {
    case TextureAddress::Wrap: return GL_REPEAT;
    case TextureAddress::Mirror: return GL_MIRRORED_REPEAT;
    case TextureAddress::Clamp: return GL_CLAMP_TO_EDGE;
    case TextureAddress::Border: return GL_CLAMP_TO_BORDER;
    case TextureAddress::MirrorOnce: return GL_MIRROR_CLAMP_TO_EDGE;
  }
  return GL_REPEAT;
}

GLenum MinFilterToGl(uint32_t min, uint32_t mip) {
  bool linear = min != static_cast<uint32_t>(TextureFilter::Point) && min != 0;
  switch (static_cast<TextureFilter>(mip)) {
    case TextureFilter::None: return linear ? GL_LINEAR : GL_NEAREST;
    case TextureFilter::Point: return linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    default: return linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
  }
}

// Texture-stage argument -> combiner source.
GLenum ArgSource(uint32_t a) {
  switch (a & ta::kSelectMask) {
    case ta::kDiffuse: return GL_PRIMARY_COLOR;
    case ta::kCurrent: return GL_PREVIOUS;
    case ta::kTexture: return GL_TEXTURE;
    case ta::kTFactor: return GL_CONSTANT;
    case ta::kConstant: return GL_CONSTANT;
    default: return GL_PREVIOUS;  // specular and temp have no combiner source
  }
}

GLenum ArgOperand(uint32_t a, bool alpha) {
  bool comp = a & ta::kComplement;
  if (alpha || (a & ta::kAlphaReplicate)) return comp ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA;
  return comp ? GL_ONE_MINUS_SRC_COLOR : GL_SRC_COLOR;
}

struct Combine {
  GLenum mode = GL_MODULATE;
  GLenum src[3] = {GL_TEXTURE, GL_PREVIOUS, GL_CONSTANT};
  GLenum op[3] = {GL_SRC_COLOR, GL_SRC_COLOR, GL_SRC_ALPHA};
  float scale = 1;
  bool operator==(const Combine&) const = default;
};

// One texture operation with its arguments -> the combiner (colour or alpha half).
Combine MapOp(uint32_t op, uint32_t a0, uint32_t a1, uint32_t a2, bool alpha, bool combine3) {
  Combine c;
  auto set = [&](int i, uint32_t a, bool forceAlpha = false, bool complement = false) {
    uint32_t arg = complement ? (a ^ ta::kComplement) : a;
    c.src[i] = ArgSource(arg);
    c.op[i] = ArgOperand(arg, alpha || forceAlpha);
  };
  auto fixed = [&](int i, GLenum src, GLenum operand) {
    c.src[i] = src;
    c.op[i] = alpha ? (operand == GL_ONE_MINUS_SRC_ALPHA || operand == GL_ONE_MINUS_SRC_COLOR ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA) : operand;
  };
  c.op[2] = GL_SRC_ALPHA;
  switch (static_cast<TextureOp>(op)) {
    case TextureOp::Disable:  // an alpha half switched off passes the current value on
      c.mode = GL_REPLACE; fixed(0, GL_PREVIOUS, GL_SRC_COLOR); break;
    case TextureOp::SelectArg1: c.mode = GL_REPLACE; set(0, a1); break;
    case TextureOp::SelectArg2: c.mode = GL_REPLACE; set(0, a2); break;
    case TextureOp::Modulate4x: c.scale = 4; [[fallthrough]];
    case TextureOp::Modulate2x: if (c.scale == 1) c.scale = 2; [[fallthrough]];
    case TextureOp::Modulate: c.mode = GL_MODULATE; set(0, a1); set(1, a2); break;
    case TextureOp::Add: c.mode = GL_ADD; set(0, a1); set(1, a2); break;
    case TextureOp::AddSigned2x: c.scale = 2; [[fallthrough]];
    case TextureOp::AddSigned: c.mode = GL_ADD_SIGNED; set(0, a1); set(1, a2); break;
    case TextureOp::Subtract: c.mode = GL_SUBTRACT; set(0, a1); set(1, a2); break;
    case TextureOp::BlendDiffuseAlpha: c.mode = GL_INTERPOLATE; set(0, a1); set(1, a2); fixed(2, GL_PRIMARY_COLOR, GL_SRC_ALPHA); c.op[2] = GL_SRC_ALPHA; break;
    case TextureOp::BlendTextureAlpha: c.mode = GL_INTERPOLATE; set(0, a1); set(1, a2); c.src[2] = GL_TEXTURE; c.op[2] = GL_SRC_ALPHA; break;
    case TextureOp::BlendFactorAlpha: c.mode = GL_INTERPOLATE; set(0, a1); set(1, a2); c.src[2] = GL_CONSTANT; c.op[2] = GL_SRC_ALPHA; break;
    case TextureOp::BlendCurrentAlpha: c.mode = GL_INTERPOLATE; set(0, a1); set(1, a2); c.src[2] = GL_PREVIOUS; c.op[2] = GL_SRC_ALPHA; break;
    case TextureOp::Lerp: c.mode = GL_INTERPOLATE; set(0, a1); set(1, a2); set(2, a0); break;
    case TextureOp::DotProduct3:
      if (alpha) { c.mode = GL_REPLACE; fixed(0, GL_PREVIOUS, GL_SRC_ALPHA); }
      else { c.mode = GL_DOT3_RGBA; set(0, a1); set(1, a2); }
      break;
    default:
      if (!combine3) { c.mode = GL_MODULATE; set(0, a1); set(1, a2); break; }
      c.mode = GL_MODULATE_ADD_ATI;  // src0 * src2 + src1
      switch (static_cast<TextureOp>(op)) {
        case TextureOp::AddSmooth: set(0, a2); set(2, a1, false, true); set(1, a1); break;
        case TextureOp::BlendTextureAlphaPM: set(0, a2); c.src[2] = GL_TEXTURE; c.op[2] = GL_ONE_MINUS_SRC_ALPHA; set(1, a1); break;
        case TextureOp::ModulateAlphaAddColor: set(0, a2); set(2, a1, true); set(1, a1); break;
        case TextureOp::ModulateColorAddAlpha: set(0, a1); set(2, a2); set(1, a1, true); break;
        case TextureOp::ModulateInvAlphaAddColor: set(0, a2); set(2, a1 | ta::kComplement, true); set(1, a1); break;
        case TextureOp::ModulateInvColorAddAlpha: set(0, a2); set(2, a1, false, true); set(1, a1, true); break;
        case TextureOp::MultiplyAdd: set(0, a1); set(2, a2); set(1, a0); break;
        default: c.mode = GL_MODULATE; set(0, a1); set(1, a2); break;
      }
  }
  return c;
}

struct UnitState {
  bool enabled = false;
  GLenum target = GL_TEXTURE_2D;
  Combine rgb, alpha;
  bool operator==(const UnitState&) const = default;
};

// The array set-up of the last draw, so that an unchanged stream sets no pointer.
struct ArrayKey {
  const void* base = nullptr;
  GLuint buffer = 0;
  uint32_t fvf = 0, stride = 0;
  const void* declaration = nullptr;
  uint32_t texIndex[kMaxStages] = {};
  bool operator==(const ArrayKey&) const = default;
};

// A lighting program made for one key (no name: it did not build).
struct LightingProgram {
  uint64_t key = 0;
  GLuint name = 0;
  GLint extra = -1;
  uint64_t extraGeneration = 0;  // the light values it holds
};

class GlDevice final : public DeviceCommon {
 public:
  GlDevice(SDL_Window* window, SDL_GLContext context, const PresentParams& params)
      : DeviceCommon(params), window_(window), context_(context) {
    SDL_GL_MakeCurrent(window_, context_);
    SDL_GL_SetSwapInterval(params.vsync ? 1 : 0);
    ReadCaps();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
    glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);  // flat shading takes the first vertex, as Direct3D
    // Direct3D's front faces are clockwise on screen. The matrices flip y, so
    // GL, counting rows upwards, sees them counter-clockwise.
    glFrontFace(GL_CCW);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glCreateFramebuffers(1, &drawFbo_);
    glCreateFramebuffers(1, &readFbo_);
    glCreateFramebuffers(1, &blitFbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, drawFbo_);
    glGenSamplers(kMaxSamplers, samplers_);
    for (uint32_t i = 0; i < kMaxSamplers; ++i) glBindSampler(i, samplers_[i]);
    glCreateTextures(GL_TEXTURE_2D, 1, &white_);
    glTextureStorage2D(white_, 1, GL_RGBA8, 1, 1);
    const uint32_t white = 0xffffffffu;
    glTextureSubImage2D(white_, 0, 0, 0, 1, 1, GL_BGRA, GL_UNSIGNED_BYTE, &white);
    // Direct3D's material starts black; GL's does not.
    const float zero[4] = {0, 0, 0, 0};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, zero);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, zero);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, zero);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, zero);
    glEnable(GL_POINT_SPRITE);
    glDisable(GL_POINT_SPRITE);
    // Row 0 is GL's lowest row: sprite coordinates start there so that v = 0
    // is the image's top, as in Direct3D.
    glPointParameteri(GL_POINT_SPRITE_COORD_ORIGIN, GL_LOWER_LEFT);
    Initialise();
    CreateUploadStream();
    ok_ = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  }

  ~GlDevice() override {
    SDL_GL_MakeCurrent(window_, context_);
    KeepBufferCopies();
    backBuffer_.reset();
    autoDepth_.reset();
    glDeleteFramebuffers(1, &drawFbo_);
    glDeleteFramebuffers(1, &readFbo_);
    glDeleteFramebuffers(1, &blitFbo_);
    glDeleteSamplers(kMaxSamplers, samplers_);
    glDeleteTextures(1, &white_);
    for (auto& [key, program] : lightingPrograms_) {
      if (program.name) glDeleteProgram(program.name);
    }
    for (GLsync& fence : uploadFence_) {
      if (fence) glDeleteSync(fence);
    }
    if (upload_) {
      glUnmapNamedBuffer(upload_);
      glDeleteBuffers(1, &upload_);
    }
    for (SharedBuffer& shared : sharedBuffers_) glDeleteBuffers(1, &shared.name);
    SDL_GL_MakeCurrent(window_, nullptr);
    SDL_GL_DeleteContext(context_);
  }

  bool Ok() const { return ok_; }
  bool IsNull() const override { return false; }

  // --- resources -----------------------------------------------------------

  void BackendCreateSurface(SurfaceImpl& s) override {
    auto d = s.Desc();
    GlFormat g = ToGl(d.format);
    if (s.Kind() == SurfaceKind::DepthStencil) {
      glCreateRenderbuffers(1, &s.glName);
      glNamedRenderbufferStorage(s.glName, g.internal, static_cast<GLsizei>(d.width), static_cast<GLsizei>(d.height));
      return;
    }
    if (s.Kind() == SurfaceKind::Plain || g.internal == 0) return;
    glCreateTextures(GL_TEXTURE_2D, 1, &s.glName);
    glTextureStorage2D(s.glName, 1, g.internal, static_cast<GLsizei>(d.width), static_cast<GLsizei>(d.height));
    glTextureParameteri(s.glName, GL_TEXTURE_MAX_LEVEL, 0);
    WriteLevel(s.glName, 0, s, Rect{0, 0, static_cast<int32_t>(d.width), static_cast<int32_t>(d.height)});
  }

  void BackendDestroySurface(SurfaceImpl& s) override {
    if (!s.glName) return;
    SDL_GL_MakeCurrent(window_, context_);
    if (s.Kind() == SurfaceKind::DepthStencil) glDeleteRenderbuffers(1, &s.glName);
    else glDeleteTextures(1, &s.glName);
    s.glName = 0;
  }

  void BackendReadSurface(SurfaceImpl& s) override {
    GLuint tex = TextureName(s);
    if (!tex || !s.IsColour()) return;
    auto d = s.Desc();
    GlFormat g = ToGl(d.format);
    ++stats_.readbacks;
    auto size = static_cast<GLsizei>(static_cast<size_t>(s.SlicePitch()) * s.Depth());
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    auto level = static_cast<GLint>(s.level);
    if (IsCubeLevel(s)) {
      // One face: a layer of the cube.
      auto w = static_cast<GLsizei>(d.width), h = static_cast<GLsizei>(d.height);
      auto face = static_cast<GLint>(s.face);
      if (g.compressed) glGetCompressedTextureSubImage(tex, level, 0, 0, face, w, h, 1, size, s.Bytes());
      else glGetTextureSubImage(tex, level, 0, 0, face, w, h, 1, g.format, g.type, size, s.Bytes());
    } else if (g.compressed) {
      glGetCompressedTextureImage(tex, level, size, s.Bytes());
    } else {
      glGetTextureImage(tex, level, g.format, g.type, size, s.Bytes());
    }
  }

  void BackendWriteSurface(SurfaceImpl& s, const Rect& r) override {
    GLuint tex = TextureName(s);
    if (!tex) return;
    WriteLevel(tex, s.level, s, r);
  }

  void BackendCreateTexture(TextureImpl& t) override {
    auto d = t.LevelDesc(0);
    GlFormat g = ToGl(d.format);
    if (!g.internal) return;
    GLenum target = TargetOf(t.Kind());
    glCreateTextures(target, 1, &t.glName);
    auto levels = static_cast<GLsizei>(t.LevelCount());
    if (t.Kind() == TextureKind::Volume)
      glTextureStorage3D(t.glName, levels, g.internal, static_cast<GLsizei>(d.width), static_cast<GLsizei>(d.height),
                         static_cast<GLsizei>(t.LevelDepth(0)));
    else
      glTextureStorage2D(t.glName, levels, g.internal, static_cast<GLsizei>(d.width), static_cast<GLsizei>(d.height));
    glTextureParameteri(t.glName, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(t.LevelCount() - 1));
    for (const auto& level : t.AllLevels()) {
      auto ld = level->Desc();
      if (level->Untouched() && !g.compressed) {
        // Zeroes on both sides without sending them: the whole level (every
        // face of a cube) cleared in place.
        glClearTexImage(t.glName, static_cast<GLint>(level->level), g.format, g.type, nullptr);
        continue;
      }
      WriteLevel(t.glName, level->level, *level, Rect{0, 0, static_cast<int32_t>(ld.width), static_cast<int32_t>(ld.height)});
    }
  }

  void BackendDestroyTexture(TextureImpl& t) override {
    if (!t.glName) return;
    SDL_GL_MakeCurrent(window_, context_);
    glDeleteTextures(1, &t.glName);
    t.glName = 0;
  }

  // Small buffers that are not marked dynamic (a model's own vertices and
  // indices) live side by side in shared GL buffers: draws of one after
  // another keep the GL buffer bound and, where the strides agree, the array
  // set-up, as draws from a pool do. A shared buffer written after a draw
  // read it moves to a GL buffer of its own first, so the write waits for no
  // draw of the others.
  template <class Buffer>
  void CreateBufferStorage(Buffer& b) {
    const auto size = static_cast<uint32_t>(b.data.size());
    if (!(b.usage & usage::kDynamic) && size > 0 && size <= kSharedBufferLimit) {
      PlaceShared(size, &b.glName, &b.glOffset);
      b.glShared = true;
      glNamedBufferSubData(b.glName, b.glOffset, size, b.data.data());
      return;
    }
    glCreateBuffers(1, &b.glName);
    glNamedBufferData(b.glName, static_cast<GLsizeiptr>(size), b.data.data(),
                      (b.usage & usage::kDynamic) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
  }
  template <class Buffer>
  void DestroyBufferStorage(Buffer& b) {
    SDL_GL_MakeCurrent(window_, context_);
    if (b.glShared) {
      FreeShared(static_cast<uint32_t>(b.data.size()), b.glName, b.glOffset);
    } else {
      if (arrays_.buffer == b.glName) arrays_ = ArrayKey{};
      if (boundElements_ == b.glName) boundElements_ = ~0u;
      glDeleteBuffers(1, &b.glName);
    }
    b.glName = 0;
    b.glShared = false;
  }
  // Discard orphans the GPU buffer (draws in flight keep the old storage);
  // otherwise GL orders the update after earlier draws, which is what
  // no-overwrite promises.
  template <class Buffer>
  void WriteBufferStorage(Buffer& b, uint32_t offset, uint32_t size, bool discard, const void* bytes) {
    if (b.glShared && b.glDrawn) Unshare(b);
    if (b.glShared)
      glNamedBufferSubData(b.glName, b.glOffset + offset, size, bytes);
    else if (discard)
      glNamedBufferData(b.glName, static_cast<GLsizeiptr>(b.data.size()), b.data.data(), GL_DYNAMIC_DRAW);
    else
      glNamedBufferSubData(b.glName, offset, size, bytes);
  }
  template <class Buffer>
  void Unshare(Buffer& b) {
    const auto size = static_cast<uint32_t>(b.data.size());
    GLuint own = 0;
    glCreateBuffers(1, &own);
    glNamedBufferData(own, size, nullptr, GL_STATIC_DRAW);
    glCopyNamedBufferSubData(b.glName, own, b.glOffset, 0, size);
    FreeShared(size, b.glName, b.glOffset);
    b.glName = own;
    b.glOffset = 0;
    b.glShared = false;
  }
  // The room a buffer of `size` bytes takes in a shared GL buffer, the same
  // when it is placed and when it goes back.
  static uint32_t SharedRoom(uint32_t size) {
    return (size + kSharedBufferAlign - 1) / kSharedBufferAlign * kSharedBufferAlign;
  }
  // Room of `size` bytes in a shared GL buffer: the first free range that
  // fits, in the oldest shared buffer that has one, else a new shared buffer.
  void PlaceShared(uint32_t size, GLuint* name, uint32_t* offset) {
    const uint32_t rounded = SharedRoom(size);
    auto take = [&](SharedBuffer& shared) {
      for (auto range = shared.free.begin(); range != shared.free.end(); ++range) {
        if (range->second < rounded) continue;
        *name = shared.name;
        *offset = range->first;
        const uint32_t left = range->second - rounded, after = range->first + rounded;
        shared.free.erase(range);
        if (left > 0) shared.free.emplace(after, left);
        shared.live += rounded;
        return true;
      }
      return false;
    };
    for (SharedBuffer& shared : sharedBuffers_)
      if (take(shared)) return;
    SharedBuffer& fresh = sharedBuffers_.emplace_back();
    glCreateBuffers(1, &fresh.name);
    glNamedBufferStorage(fresh.name, kSharedBufferBytes, nullptr, GL_DYNAMIC_STORAGE_BIT);
    fresh.free.emplace(0u, kSharedBufferBytes);
    take(fresh);
  }
  // The range goes back, joined with the free ranges beside it; a shared
  // buffer left with nothing in it is deleted unless it is the only one (a
  // small buffer made and released again and again keeps its room).
  void FreeShared(uint32_t size, GLuint name, uint32_t offset) {
    uint32_t rounded = SharedRoom(size);
    auto shared = std::find_if(sharedBuffers_.begin(), sharedBuffers_.end(),
                               [&](const SharedBuffer& b) { return b.name == name; });
    if (shared == sharedBuffers_.end()) return;
    shared->live -= rounded;
    if (shared->live == 0 && sharedBuffers_.size() > 1) {
      if (arrays_.buffer == name) arrays_ = ArrayKey{};
      if (boundElements_ == name) boundElements_ = ~0u;
      glDeleteBuffers(1, &shared->name);
      sharedBuffers_.erase(shared);
      return;
    }
    auto& free = shared->free;
    auto next = free.lower_bound(offset);
    if (next != free.end() && offset + rounded == next->first) {
      rounded += next->second;
      next = free.erase(next);
    }
    if (next != free.begin()) {
      auto before = std::prev(next);
      if (before->first + before->second == offset) {
        before->second += rounded;
        return;
      }
    }
    free.emplace(offset, rounded);
  }

  void BackendCreateBuffer(VertexBufferImpl& b) override { CreateBufferStorage(b); }
  void BackendDestroyBuffer(VertexBufferImpl& b) override { DestroyBufferStorage(b); }
  void BackendWriteBuffer(VertexBufferImpl& b, uint32_t offset, uint32_t size, bool discard) override {
    WriteBufferStorage(b, offset, size, discard, b.data.data() + offset);
  }
  // A mesh sent every frame goes from its own memory to GL in one copy.
  bool BackendWriteBufferFrom(VertexBufferImpl& b, uint32_t offset, uint32_t size, const void* bytes) override {
    WriteBufferStorage(b, offset, size, false, bytes);
    return true;
  }
  void BackendReadBuffer(VertexBufferImpl& b, uint32_t offset, uint32_t size) override {
    SDL_GL_MakeCurrent(window_, context_);
    glGetNamedBufferSubData(b.glName, b.glOffset + offset, size, b.data.data() + offset);
  }
  void BackendCreateBuffer(IndexBufferImpl& b) override { CreateBufferStorage(b); }
  void BackendDestroyBuffer(IndexBufferImpl& b) override { DestroyBufferStorage(b); }
  void BackendWriteBuffer(IndexBufferImpl& b, uint32_t offset, uint32_t size, bool discard) override {
    WriteBufferStorage(b, offset, size, discard, b.data.data() + offset);
  }

  // --- shader programs -----------------------------------------------------

  std::unique_ptr<ShaderProgram> CreateShaderProgram(const std::string& vertexSource, const std::string& pixelSource,
                                                     std::string* log) override {
    std::string messages;
    auto fail = [&](const std::string& why) {
      if (log) *log = why;
      return std::unique_ptr<ShaderProgram>();
    };
    if (vertexSource.empty() && pixelSource.empty()) return fail("a program needs a vertex or a pixel shader");
    SDL_GL_MakeCurrent(window_, context_);
    auto program = std::make_unique<GlProgram>(this);
    GLuint name = glCreateProgram();
    program->name_ = name;
    std::vector<GLuint> shaders;
    auto compile = [&](GLenum type, const std::string& source) {
      GLuint shader = glCreateShader(type);
      const char* text = source.c_str();
      glShaderSource(shader, 1, &text, nullptr);
      glCompileShader(shader);
      GLint ok = 0;
      glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
      GLint length = 0;
      glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
      if (length > 1) {
        std::string text(static_cast<size_t>(length), '\0');
        glGetShaderInfoLog(shader, length, nullptr, text.data());
        messages += text.c_str();
      }
      glAttachShader(name, shader);
      shaders.push_back(shader);
      return ok != 0;
    };
    bool ok = true;
    if (!vertexSource.empty()) {
      ok = compile(GL_VERTEX_SHADER, WrapVertexSource(vertexSource)) && ok;
      program->vertex = true;
    }
    if (!pixelSource.empty()) ok = compile(GL_FRAGMENT_SHADER, pixelSource) && ok;
    for (uint32_t slot = 0; slot < attribute::kCount; ++slot) glBindAttribLocation(name, slot, attribute::Name(slot));
    if (ok) {
      glLinkProgram(name);
      GLint linked = 0;
      glGetProgramiv(name, GL_LINK_STATUS, &linked);
      GLint length = 0;
      glGetProgramiv(name, GL_INFO_LOG_LENGTH, &length);
      if (length > 1) {
        std::string text(static_cast<size_t>(length), '\0');
        glGetProgramInfoLog(name, length, nullptr, text.data());
        messages += text.c_str();
      }
      ok = linked != 0;
    }
    for (GLuint shader : shaders) {
      glDetachShader(name, shader);
      glDeleteShader(shader);
    }
    if (log) *log = messages;
    if (!ok) return fail(messages.empty() ? std::string("the program does not link") : messages);
    GLint count = 0;
    glGetProgramiv(name, GL_ACTIVE_UNIFORMS, &count);
    for (GLint i = 0; i < count; ++i) {
      char text[256];
      GLsizei length = 0;
      GLint size = 0;
      GLenum type = 0;
      glGetActiveUniform(name, static_cast<GLuint>(i), sizeof text, &length, &size, &type, text);
      std::string uniform(text, static_cast<size_t>(length));
      GlProgram::Uniform u{glGetUniformLocation(name, uniform.c_str()), type, size};
      if (u.location < 0) continue;  // built-in state
      if (uniform.size() > 3 && uniform.compare(uniform.size() - 3, 3, "[0]") == 0) uniform.resize(uniform.size() - 3);
      if (uniform == "vc" && type == GL_FLOAT_VEC4) program->vc = u;
      else if (uniform == "pc" && type == GL_FLOAT_VEC4) program->pc = u;
      else if (uniform == "device_position_fix") program->positionFix = u.location;
      else program->uniforms[uniform] = u;
    }
    programs_.insert(program.get());
    return program;
  }

  bool ProgramHasVertexShader(const ShaderProgramImpl& p) const override {
    return static_cast<const GlProgram&>(p).vertex;
  }

  void BackendDestroyProgram(ShaderProgramImpl& p) override {
    auto& program = static_cast<GlProgram&>(p);
    if (!program.name_) return;
    SDL_GL_MakeCurrent(window_, context_);
    glDeleteProgram(program.name_);
    program.name_ = 0;
  }

 protected:
  // The caller's vertex shader runs inside ours, which turns Direct3D's clip
  // space into the backend's: rows counted from the top, pixel centres at
  // integer coordinates. Sources without a version line get none.
  static std::string WrapVertexSource(const std::string& source) {
    std::string head, body = source;
    size_t version = source.find("#version");
    if (version != std::string::npos) {
      size_t end = source.find('\n', version);
      end = end == std::string::npos ? source.size() : end + 1;
      head = source.substr(0, end);
      body = source.substr(end);
    }
    return head + "#define main device_user_main\n" + body +
           "\n#undef main\nuniform vec4 device_position_fix;\nvoid main() {\n  device_user_main();\n"
           "  gl_Position.y = -gl_Position.y;\n  gl_Position.xy += device_position_fix.xy * gl_Position.w;\n}\n";
  }

  void ApplyShaderProgram() override {
    auto* p = static_cast<GlProgram*>(program_);
    if (lightingBound_) UnbindLightingProgram();
    Count();
    glUseProgram(p ? p->name_ : 0);
    if (p && p->vertex != shaderVertices_) arraysValid_ = false;
  }

  void ApplyShaderConstants(bool pixel, uint32_t, uint32_t) override {
    if (pixel) ++pixelGeneration_;
    else ++vertexGeneration_;
  }

  // Register files and the position fix reach the program in use before a draw.
  void UpdateProgram(GlProgram& p) {
    if (p.vc.location >= 0 && p.vertexGeneration != vertexGeneration_) {
      Count();
      glProgramUniform4fv(p.name_, p.vc.location, std::min<GLint>(p.vc.size, kVertexRegisters), vertexConstants_.data());
      p.vertexGeneration = vertexGeneration_;
    }
    if (p.pc.location >= 0 && p.pixelGeneration != pixelGeneration_) {
      Count();
      glProgramUniform4fv(p.name_, p.pc.location, std::min<GLint>(p.pc.size, kPixelRegisters), pixelConstants_.data());
      p.pixelGeneration = pixelGeneration_;
    }
    float fix[2] = {1.0f / static_cast<float>(viewport_.width), 1.0f / static_cast<float>(viewport_.height)};
    if (p.positionFix >= 0 && (fix[0] != p.fix[0] || fix[1] != p.fix[1])) {
      Count();
      glProgramUniform4f(p.name_, p.positionFix, fix[0], fix[1], 0, 0);
      p.fix[0] = fix[0];
      p.fix[1] = fix[1];
    }
  }

  void SetGeneric(uint32_t slot, bool on) {
    uint32_t bit = 1u << slot;
    if (((genericOn_ & bit) != 0) == on) return;
    Count();
    if (on) {
      glEnableVertexAttribArray(slot);
      genericOn_ |= bit;
    } else {
      glDisableVertexAttribArray(slot);
      genericOn_ &= ~bit;
    }
  }

  // Vertex inputs of a program's vertex shader: generic attributes from the
  // declaration's elements, or from the vertex-format code's parts.
  void BindAttributes(const DrawCall& c, const uint8_t* base, GLuint buffer) {
    if (!shaderVertices_) {
      // Leaving the fixed-function arrays: none of them may feed slot 0.
      SetClientState(GL_VERTEX_ARRAY, false, clientVertex_);
      SetClientState(GL_NORMAL_ARRAY, false, clientNormal_);
      SetClientState(GL_COLOR_ARRAY, false, clientColour_);
      SetClientState(GL_SECONDARY_COLOR_ARRAY, false, clientSpecular_);
      for (uint32_t s = 0; s < std::min(kMaxStages, units_); ++s) {
        if (!clientTex_[s]) continue;
        ClientActiveTexture(s);
        SetClientState(GL_TEXTURE_COORD_ARRAY, false, clientTex_[s]);
      }
      shaderVertices_ = true;
      arraysValid_ = false;
    }
    ArrayKey key;
    key.base = base;
    key.buffer = buffer;
    key.fvf = c.declaration ? 0 : c.layout.fvf;
    key.declaration = c.declaration;
    key.stride = c.stride;
    key.texIndex[0] = 0x80000000u;  // never equal to a fixed-function key
    if (key == arrays_ && arraysValid_) return;
    arrays_ = key;
    arraysValid_ = true;
    // A program's generic inputs may share the fixed colours' slots.
    constNormal_ = constColour_ = constSpecular_ = false;
    auto stride = static_cast<GLsizei>(c.stride);
    auto at = [base](int32_t offset) {
      return reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(base) + static_cast<uintptr_t>(offset));
    };
    Count();
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    uint32_t used = 0;
    auto feed = [&](uint32_t slot, AttribFormat f, int32_t offset) {
      if (f.size == 0 || offset < 0) return;
      SetGeneric(slot, true);
      Count();
      glVertexAttribPointer(slot, f.size, f.type, f.normalised, stride, at(offset));
      used |= 1u << slot;
    };
    if (c.declaration) {
      for (const auto& e : c.declaration->Elements()) {
        int32_t slot = SlotOf(e);
        if (slot >= 0) feed(static_cast<uint32_t>(slot), AttribOf(e.type), e.offset);
      }
    } else {
      const VertexLayout& l = c.layout;
      feed(attribute::kPosition, {l.positionCount, GL_FLOAT, GL_FALSE}, l.position);
      feed(attribute::kNormal, {3, GL_FLOAT, GL_FALSE}, l.normal);
      feed(attribute::kColor0, {GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE}, l.diffuse);
      feed(attribute::kColor1, {GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE}, l.specular);
      if (l.blendWeights > 0) feed(attribute::kBlendWeight, {l.blendWeights, GL_FLOAT, GL_FALSE}, l.position + 12);
      for (int32_t i = 0; i < l.texCount; ++i)
        feed(attribute::kTexCoord0 + static_cast<uint32_t>(i), {l.texSize[i], GL_FLOAT, GL_FALSE}, l.tex[i]);
    }
    for (uint32_t slot = 0; slot < attribute::kCount; ++slot)
      if (!(used & (1u << slot))) SetGeneric(slot, false);
    // Direct3D's defaults for inputs the vertex lacks: white diffuse, black specular.
    if (!(used & (1u << attribute::kColor0))) glVertexAttrib4f(attribute::kColor0, 1, 1, 1, 1);
    if (!(used & (1u << attribute::kColor1))) glVertexAttrib4f(attribute::kColor1, 0, 0, 0, 0);
  }

  // Back to the fixed-function arrays: the generic ones go off.
  void LeaveShaderVertices() {
    if (!shaderVertices_) return;
    for (uint32_t slot = 0; slot < attribute::kCount; ++slot) SetGeneric(slot, false);
    shaderVertices_ = false;
    arraysValid_ = false;
  }

  // --- states --------------------------------------------------------------

  void Count(uint64_t n = 1) { stats_.glStateCalls += n; }

  void Enable(GLenum cap, bool on) {
    Count();
    if (on) glEnable(cap);
    else glDisable(cap);
  }

  uint32_t RS(RenderState s) const { return renderStates_[static_cast<uint32_t>(s)]; }
  float RSf(RenderState s) const { return BitsFloat(RS(s)); }

  void ApplyRenderState(RenderState state, uint32_t v) override {
    using R = RenderState;
    switch (state) {
      case R::ZEnable: Enable(GL_DEPTH_TEST, v != 0); break;
      case R::ZWriteEnable: Count(); glDepthMask(v ? GL_TRUE : GL_FALSE); break;
      case R::ZFunc: Count(); glDepthFunc(CmpToGl(v)); break;
      case R::FillMode:
        Count();
        glPolygonMode(GL_FRONT_AND_BACK, v == 1 ? GL_POINT : v == 2 ? GL_LINE : GL_FILL);
        break;
      case R::ShadeMode: Count(); glShadeModel(v == 1 ? GL_FLAT : GL_SMOOTH); break;
      case R::AlphaTestEnable: Enable(GL_ALPHA_TEST, v != 0); break;
      case R::AlphaRef: case R::AlphaFunc:
        Count();
        glAlphaFunc(CmpToGl(RS(R::AlphaFunc)), static_cast<float>(RS(R::AlphaRef) & 0xff) / 255.0f);
        break;
      case R::SrcBlend: case R::DestBlend: case R::SeparateAlphaBlendEnable: case R::SrcBlendAlpha:
      case R::DestBlendAlpha:
        UpdateBlend();
        break;
      case R::BlendOp: case R::BlendOpAlpha: {
        Count();
        uint32_t alphaOp = RS(R::SeparateAlphaBlendEnable) ? RS(R::BlendOpAlpha) : RS(R::BlendOp);
        glBlendEquationSeparate(BlendOpToGl(RS(R::BlendOp)), BlendOpToGl(alphaOp));
        break;
      }
      case R::AlphaBlendEnable: Enable(GL_BLEND, v != 0); break;
      case R::BlendFactor:
        Count();
        glBlendColor(((v >> 16) & 255) / 255.0f, ((v >> 8) & 255) / 255.0f, (v & 255) / 255.0f, (v >> 24) / 255.0f);
        break;
      case R::CullMode:
        // Front faces are Direct3D's clockwise ones (glFrontFace at start-up).
        Count(2);
        if (v == static_cast<uint32_t>(Cull::None)) {
          glDisable(GL_CULL_FACE);
        } else {
          glEnable(GL_CULL_FACE);
          glCullFace(v == static_cast<uint32_t>(Cull::CCW) ? GL_BACK : GL_FRONT);
        }
        break;
      case R::DitherEnable: Enable(GL_DITHER, v != 0); break;
      case R::FogEnable: case R::FogTableMode: case R::FogVertexMode: case R::FogStart: case R::FogEnd:
      case R::FogDensity: case R::RangeFogEnable:
        UpdateFog();
        break;
      case R::FogColor: {
        Count();
        float c[4] = {((v >> 16) & 255) / 255.0f, ((v >> 8) & 255) / 255.0f, (v & 255) / 255.0f, (v >> 24) / 255.0f};
        glFogfv(GL_FOG_COLOR, c);
        break;
      }
      case R::SpecularEnable: ApplyMaterial(); break;
      case R::StencilEnable: Enable(GL_STENCIL_TEST, v != 0); break;
      case R::StencilFail: case R::StencilZFail: case R::StencilPass: case R::StencilFunc: case R::StencilRef:
      case R::StencilMask: case R::StencilWriteMask: case R::TwoSidedStencilMode: case R::CcwStencilFail:
      case R::CcwStencilZFail: case R::CcwStencilPass: case R::CcwStencilFunc:
        UpdateStencil();
        break;
      case R::TextureFactor: {
        float c[4] = {((v >> 16) & 255) / 255.0f, ((v >> 8) & 255) / 255.0f, (v & 255) / 255.0f, (v >> 24) / 255.0f};
        for (uint32_t u = 0; u < units_; ++u) {
          Count(2);
          glActiveTexture(GL_TEXTURE0 + u);
          glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, c);
        }
        break;
      }
      case R::Lighting: break;  // applied per draw (pre-transformed vertices are never lit)
      case R::Ambient: {
        Count();
        float c[4] = {((v >> 16) & 255) / 255.0f, ((v >> 8) & 255) / 255.0f, (v & 255) / 255.0f, (v >> 24) / 255.0f};
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, c);
        break;
      }
      case R::LocalViewer: Count(); glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, v ? 1 : 0); break;
      case R::NormalizeNormals: Enable(GL_NORMALIZE, v != 0); break;
      case R::ClipPlaneEnable:
        for (uint32_t i = 0; i < kMaxClipPlanes; ++i) Enable(GL_CLIP_DISTANCE0 + i, (v >> i) & 1);
        break;
      case R::PointSize: case R::PointSizeMin: case R::PointSizeMax: case R::PointScaleEnable:
      case R::PointScaleA: case R::PointScaleB: case R::PointScaleC:
        UpdatePoints();
        break;
      case R::PointSpriteEnable:
        Enable(GL_POINT_SPRITE, v != 0);
        for (uint32_t u = 0; u < units_; ++u) {
          Count(2);
          glActiveTexture(GL_TEXTURE0 + u);
          glTexEnvi(GL_POINT_SPRITE, GL_COORD_REPLACE, v ? GL_TRUE : GL_FALSE);
        }
        break;
      case R::ColorWriteEnable:
        Count();
        glColorMask(v & 4 ? GL_TRUE : GL_FALSE, v & 2 ? GL_TRUE : GL_FALSE, v & 1 ? GL_TRUE : GL_FALSE,
                    v & 8 ? GL_TRUE : GL_FALSE);
        break;
      case R::ScissorTestEnable: Enable(GL_SCISSOR_TEST, v != 0); break;
      case R::DepthBias: case R::SlopeScaleDepthBias: {
        float bias = RSf(R::DepthBias), slope = RSf(R::SlopeScaleDepthBias);
        bool on = bias != 0 || slope != 0;
        Enable(GL_POLYGON_OFFSET_FILL, on);
        Enable(GL_POLYGON_OFFSET_LINE, on);
        Enable(GL_POLYGON_OFFSET_POINT, on);
        Count();
        // Direct3D's bias is in depth units; GL's in steps of the 24-bit buffer.
        glPolygonOffset(slope, bias * 16777215.0f);
        break;
      }
      default: break;  // states without a GL counterpart are kept only
    }
  }

  void UpdateBlend() {
    using R = RenderState;
    uint32_t src = RS(R::SrcBlend), dst = RS(R::DestBlend);
    GLenum s = BlendToGl(src, false), d = BlendToGl(dst, false);
    if (src == static_cast<uint32_t>(Blend::BothSrcAlpha)) d = GL_ONE_MINUS_SRC_ALPHA;
    if (src == static_cast<uint32_t>(Blend::BothInvSrcAlpha)) d = GL_SRC_ALPHA;
    GLenum sa = BlendToGl(src, true), da = BlendToGl(dst, true);
    if (src == static_cast<uint32_t>(Blend::BothSrcAlpha)) da = GL_ONE_MINUS_SRC_ALPHA;
    if (src == static_cast<uint32_t>(Blend::BothInvSrcAlpha)) da = GL_SRC_ALPHA;
    if (RS(R::SeparateAlphaBlendEnable)) {
      sa = BlendToGl(RS(R::SrcBlendAlpha), true);
      da = BlendToGl(RS(R::DestBlendAlpha), true);
    }
    Count();
    glBlendFuncSeparate(s, d, sa, da);
  }

  void UpdateFog() {
    using R = RenderState;
    uint32_t table = RS(R::FogTableMode), vertex = RS(R::FogVertexMode);
    uint32_t mode = table != 0 ? table : vertex;
    Enable(GL_FOG, RS(R::FogEnable) != 0 && mode != 0);
    Count(4);
    glFogi(GL_FOG_MODE, mode == 1 ? GL_EXP : mode == 2 ? GL_EXP2 : GL_LINEAR);
    glFogf(GL_FOG_START, RSf(R::FogStart));
    glFogf(GL_FOG_END, RSf(R::FogEnd));
    glFogf(GL_FOG_DENSITY, RSf(R::FogDensity));
  }

  void UpdateStencil() {
    using R = RenderState;
    Count(4);
    GLint ref = static_cast<GLint>(RS(R::StencilRef) & 0xff);
    glStencilFuncSeparate(GL_FRONT, CmpToGl(RS(R::StencilFunc)), ref, RS(R::StencilMask));
    glStencilOpSeparate(GL_FRONT, StencilOpToGl(RS(R::StencilFail)), StencilOpToGl(RS(R::StencilZFail)),
                        StencilOpToGl(RS(R::StencilPass)));
    bool two = RS(R::TwoSidedStencilMode) != 0;
    glStencilFuncSeparate(GL_BACK, CmpToGl(RS(two ? R::CcwStencilFunc : R::StencilFunc)), ref, RS(R::StencilMask));
    glStencilOpSeparate(GL_BACK, StencilOpToGl(RS(two ? R::CcwStencilFail : R::StencilFail)),
                        StencilOpToGl(RS(two ? R::CcwStencilZFail : R::StencilZFail)),
                        StencilOpToGl(RS(two ? R::CcwStencilPass : R::StencilPass)));
    Count();
    glStencilMask(RS(R::StencilWriteMask));
  }

  void UpdatePoints() {
    using R = RenderState;
    Count(4);
    float size = RSf(R::PointSize);
    bool scale = RS(R::PointScaleEnable) != 0;
    // Direct3D scales by the viewport height: size * H * sqrt(1 / (A + B d + C d^2)).
    float h = static_cast<float>(viewport_.height);
    glPointSize(std::max(1.0f, scale ? size * h : size));
    float att[3] = {1, 0, 0};
    if (scale) {
      att[0] = RSf(R::PointScaleA);
      att[1] = RSf(R::PointScaleB);
      att[2] = RSf(R::PointScaleC);
    }
    glPointParameterfv(GL_POINT_DISTANCE_ATTENUATION, att);
    glPointParameterf(GL_POINT_SIZE_MIN, RSf(R::PointSizeMin));
    glPointParameterf(GL_POINT_SIZE_MAX, RSf(R::PointSizeMax));
  }

  uint32_t TS(uint32_t stage, TextureStageState s) const { return stageStates_[stage][static_cast<uint32_t>(s)]; }

  void ApplyTextureStageState(uint32_t stage, TextureStageState state, uint32_t) override {
    using T = TextureStageState;
    switch (state) {
      case T::ColorOp: case T::ColorArg0: case T::ColorArg1: case T::ColorArg2: case T::AlphaOp:
      case T::AlphaArg0: case T::AlphaArg1: case T::AlphaArg2:
        UpdateStages(stage);
        break;
      case T::TexCoordIndex: UpdateTexGen(stage); break;
      case T::TextureTransformFlags: textureMatrixDirty_[stage] = true; break;
      default: break;
    }
  }

  static bool ReadsTexture(uint32_t op, uint32_t a0, uint32_t a1, uint32_t a2) {
    auto tex = [](uint32_t a) { return (a & ta::kSelectMask) == ta::kTexture; };
    switch (static_cast<TextureOp>(op)) {
      case TextureOp::Disable: return false;
      case TextureOp::SelectArg1: return tex(a1);
      case TextureOp::SelectArg2: return tex(a2);
      case TextureOp::BlendTextureAlpha: case TextureOp::BlendTextureAlphaPM: return true;
      case TextureOp::MultiplyAdd: case TextureOp::Lerp: return tex(a0) || tex(a1) || tex(a2);
      default: return tex(a1) || tex(a2);
    }
  }

  // Stages run from 0 up to the first one that is disabled. A stage whose
  // colour operation reads a texture that is not there counts as disabled,
  // so untextured draws with the default stages show the vertex colour and
  // alpha; an alpha operation in that case passes the current alpha on.
  void UpdateStages(uint32_t from) {
    using T = TextureStageState;
    auto off = [&](uint32_t s) {
      return TS(s, T::ColorOp) == static_cast<uint32_t>(TextureOp::Disable) ||
             (!textures_[s] && ReadsTexture(TS(s, T::ColorOp), TS(s, T::ColorArg0), TS(s, T::ColorArg1), TS(s, T::ColorArg2)));
    };
    uint32_t active = 0;
    while (active < kMaxStages && !off(active)) ++active;
    for (uint32_t s = 0; s < std::min(kMaxStages, units_); ++s) {
      if (s < from && unit_[s].enabled == (s < active)) continue;
      UnitState u;
      u.enabled = s < active;
      if (u.enabled && textures_[s]) u.target = TargetOf(textures_[s]->Kind());
      if (u.enabled) {
        u.rgb = MapOp(TS(s, T::ColorOp), TS(s, T::ColorArg0), TS(s, T::ColorArg1), TS(s, T::ColorArg2), false, combine3_);
        uint32_t alphaOp = TS(s, T::AlphaOp);
        if (!textures_[s] && ReadsTexture(alphaOp, TS(s, T::AlphaArg0), TS(s, T::AlphaArg1), TS(s, T::AlphaArg2)))
          alphaOp = static_cast<uint32_t>(TextureOp::Disable);
        if (u.rgb.mode == GL_DOT3_RGBA) u.alpha = Combine{GL_REPLACE, {GL_PREVIOUS, GL_PREVIOUS, GL_PREVIOUS}, {GL_SRC_ALPHA, GL_SRC_ALPHA, GL_SRC_ALPHA}, 1};
        else u.alpha = MapOp(alphaOp, TS(s, T::AlphaArg0), TS(s, T::AlphaArg1), TS(s, T::AlphaArg2), true, combine3_);
      }
      SetUnit(s, u);
    }
  }

  void SetUnit(uint32_t s, const UnitState& u) {
    UnitState& cur = unit_[s];
    if (cur == u && unitValid_[s]) return;
    Count();
    glActiveTexture(GL_TEXTURE0 + s);
    if (cur.enabled != u.enabled || cur.target != u.target || !unitValid_[s])
      for (GLenum target : {GL_TEXTURE_2D, GL_TEXTURE_CUBE_MAP, GL_TEXTURE_3D})
        Enable(target, u.enabled && target == u.target);
    if (u.enabled) {
      // Only the combiner values that differ from those the unit holds are
      // sent: a unit switched off and on again keeps its environment.
      const float rgbScale = u.rgb.scale, alphaScale = u.alpha.scale;
      const GLint values[kEnvValues] = {
          GL_COMBINE,
          static_cast<GLint>(u.rgb.mode),
          static_cast<GLint>(u.alpha.mode == GL_DOT3_RGBA ? GL_REPLACE : u.alpha.mode),
          static_cast<GLint>(u.rgb.src[0]), static_cast<GLint>(u.rgb.op[0]),
          static_cast<GLint>(u.alpha.src[0]), static_cast<GLint>(u.alpha.op[0]),
          static_cast<GLint>(u.rgb.src[1]), static_cast<GLint>(u.rgb.op[1]),
          static_cast<GLint>(u.alpha.src[1]), static_cast<GLint>(u.alpha.op[1]),
          static_cast<GLint>(u.rgb.src[2]), static_cast<GLint>(u.rgb.op[2]),
          static_cast<GLint>(u.alpha.src[2]), static_cast<GLint>(u.alpha.op[2]),
          static_cast<GLint>(FloatBits(rgbScale)), static_cast<GLint>(FloatBits(alphaScale))};
      static const GLenum kNames[kEnvValues] = {
          GL_TEXTURE_ENV_MODE, GL_COMBINE_RGB,    GL_COMBINE_ALPHA,  GL_SRC0_RGB,       GL_OPERAND0_RGB, GL_SRC0_ALPHA,
          GL_OPERAND0_ALPHA,   GL_SRC1_RGB,       GL_OPERAND1_RGB,   GL_SRC1_ALPHA,     GL_OPERAND1_ALPHA,
          GL_SRC2_RGB,         GL_OPERAND2_RGB,   GL_SRC2_ALPHA,     GL_OPERAND2_ALPHA, GL_RGB_SCALE,    GL_ALPHA_SCALE};
      EnvState& sent = envSent_[s];
      for (int i = 0; i < kEnvValues; ++i) {
        if (sent.valid && sent.values[i] == values[i]) continue;
        Count();
        if (kNames[i] == GL_RGB_SCALE) glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, rgbScale);
        else if (kNames[i] == GL_ALPHA_SCALE) glTexEnvf(GL_TEXTURE_ENV, GL_ALPHA_SCALE, alphaScale);
        else glTexEnvi(GL_TEXTURE_ENV, kNames[i], values[i]);
        sent.values[i] = values[i];
      }
      sent.valid = true;
    }
    cur = u;
    unitValid_[s] = true;
  }

  void UpdateTexGen(uint32_t stage) {
    if (stage >= units_) return;
    uint32_t gen = TS(stage, TextureStageState::TexCoordIndex) & 0xffff0000u;
    Count();
    glActiveTexture(GL_TEXTURE0 + stage);
    GLenum mode = 0;
    switch (gen) {
      case tci::kCameraSpaceNormal: mode = GL_NORMAL_MAP; break;
      case tci::kCameraSpacePosition: mode = GL_EYE_LINEAR; break;
      case tci::kCameraSpaceReflectionVector: mode = GL_REFLECTION_MAP; break;
      case tci::kSphereMap: mode = GL_SPHERE_MAP; break;
      default: break;
    }
    for (GLenum c : {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R}) Enable(c, mode != 0);
    if (mode) {
      if (mode == GL_EYE_LINEAR) {
        // Eye planes are taken through the modelview in force: identity here.
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        const float planes[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, 0}};
        glTexGenfv(GL_S, GL_EYE_PLANE, planes[0]);
        glTexGenfv(GL_T, GL_EYE_PLANE, planes[1]);
        glTexGenfv(GL_R, GL_EYE_PLANE, planes[2]);
        glPopMatrix();
      }
      Count(3);
      glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, static_cast<GLint>(mode));
      glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, static_cast<GLint>(mode));
      if (mode != GL_SPHERE_MAP) glTexGeni(GL_R, GL_TEXTURE_GEN_MODE, static_cast<GLint>(mode));
    }
    textureMatrixDirty_[stage] = true;
  }

  void ApplySamplerState(uint32_t sampler, SamplerState state, uint32_t v) override {
    using S = SamplerState;
    GLuint id = samplers_[sampler];
    const auto& st = samplerStates_[sampler];
    Count();
    switch (state) {
      case S::AddressU: glSamplerParameteri(id, GL_TEXTURE_WRAP_S, static_cast<GLint>(AddressToGl(v))); break;
      case S::AddressV: glSamplerParameteri(id, GL_TEXTURE_WRAP_T, static_cast<GLint>(AddressToGl(v))); break;
      case S::AddressW: glSamplerParameteri(id, GL_TEXTURE_WRAP_R, static_cast<GLint>(AddressToGl(v))); break;
      case S::BorderColor: {
        float c[4] = {((v >> 16) & 255) / 255.0f, ((v >> 8) & 255) / 255.0f, (v & 255) / 255.0f, (v >> 24) / 255.0f};
        glSamplerParameterfv(id, GL_TEXTURE_BORDER_COLOR, c);
        break;
      }
      case S::MagFilter:
        glSamplerParameteri(id, GL_TEXTURE_MAG_FILTER, v == static_cast<uint32_t>(TextureFilter::Point) || v == 0 ? GL_NEAREST : GL_LINEAR);
        break;
      case S::MinFilter: case S::MipFilter:
        glSamplerParameteri(id, GL_TEXTURE_MIN_FILTER,
                            static_cast<GLint>(MinFilterToGl(st[static_cast<uint32_t>(S::MinFilter)], st[static_cast<uint32_t>(S::MipFilter)])));
        break;
      case S::MipMapLodBias: glSamplerParameterf(id, GL_TEXTURE_LOD_BIAS, BitsFloat(v)); break;
      case S::MaxMipLevel: glSamplerParameterf(id, GL_TEXTURE_MIN_LOD, static_cast<float>(v)); break;
      case S::MaxAnisotropy: glSamplerParameterf(id, GL_TEXTURE_MAX_ANISOTROPY, static_cast<float>(std::max(1u, v))); break;
      default: break;
    }
  }

  void ApplyTexture(uint32_t stage, TextureImpl* t) override {
    if (stage >= textureUnits_) return;
    Count(2);
    glActiveTexture(GL_TEXTURE0 + stage);
    // A stage without a texture that still runs (its operations read no
    // texture) samples opaque white.
    if (t && t->glName) glBindTexture(TargetOf(t->Kind()), t->glName);
    else glBindTexture(GL_TEXTURE_2D, white_);
    if (stage < kMaxStages) UpdateStages(stage);
  }

  void ApplyTransform(TransformState s) override {
    uint32_t v = static_cast<uint32_t>(s);
    if (v >= 16 && v < 16 + kMaxStages) textureMatrixDirty_[v - 16] = true;
    else if (s == TransformState::Projection) matricesDirty_ = true;
    else modelviewDirty_ = true;
    // Lights and clip planes are given in world space: GL keeps them in eye
    // space, so a new view sends them again.
    if (s == TransformState::View) lightsDirty_ = clipDirty_ = true;
  }

  void ApplyViewport() override {
    Count(2);
    glViewport(static_cast<GLint>(viewport_.x), static_cast<GLint>(viewport_.y), static_cast<GLsizei>(viewport_.width),
               static_cast<GLsizei>(viewport_.height));
    glDepthRange(viewport_.minZ, viewport_.maxZ);
    glViewportIsFull_ = false;
    matricesDirty_ = true;  // the half-pixel shift follows the viewport's size
    UpdatePoints();
  }

  void ApplyScissor() override {
    Count();
    glScissor(scissor_.left, scissor_.top, std::max(0, scissor_.right - scissor_.left),
              std::max(0, scissor_.bottom - scissor_.top));
  }

  void ApplyLight(uint32_t) override { lightsDirty_ = lightKindsDirty_ = true; }
  void ApplyClipPlane(uint32_t) override { clipDirty_ = true; }

  // Whether lit vertices get a specular part: specular on and a material
  // specular colour that is not black (the device's lights take the
  // specular colour from the material only).
  bool SpecularShows() const {
    const ColorValue& m = material_.specular;
    return RS(RenderState::SpecularEnable) && (m.r != 0 || m.g != 0 || m.b != 0);
  }

  // Only the parts of the material that differ from those GL holds are sent.
  // A specular part that adds nothing is not computed: GL gets a black
  // specular colour, exponent 0 and one colour, so its vertex programs leave
  // out the half vector and the power (the pixels are the same).
  void ApplyMaterial() override {
    auto c = [](const ColorValue& v) { return std::array<float, 4>{v.r, v.g, v.b, v.a}; };
    const bool shows = SpecularShows();
    if (!materialSent_.valid || materialSent_.separateSpecular != shows) {
      Count();
      glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, shows ? GL_SEPARATE_SPECULAR_COLOR : GL_SINGLE_COLOR);
      materialSent_.separateSpecular = shows;
    }
    const std::array<float, 4> specular = shows ? c(material_.specular) : std::array<float, 4>{0, 0, 0, 0};
    const std::array<float, 4> parts[4] = {c(material_.ambient), c(material_.diffuse), specular, c(material_.emissive)};
    static const GLenum kNames[4] = {GL_AMBIENT, GL_DIFFUSE, GL_SPECULAR, GL_EMISSION};
    for (int i = 0; i < 4; ++i) {
      if (materialSent_.valid && materialSent_.parts[i] == parts[i]) continue;
      Count();
      glMaterialfv(GL_FRONT_AND_BACK, kNames[i], parts[i].data());
      materialSent_.parts[i] = parts[i];
    }
    const float power = shows ? std::clamp(material_.power, 0.0f, 128.0f) : 0.0f;
    if (!materialSent_.valid || materialSent_.power != power) {
      Count();
      glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, power);
      materialSent_.power = power;
    }
    materialSent_.valid = true;
  }

  void ApplyRenderTargets() override {
    SurfaceImpl* t = Target();
    SurfaceImpl* d = Depth();
    Count();
    AttachColour(drawFbo_, t);
    Count(2);
    if (d && HasStencil(d->Desc().format)) {
      glNamedFramebufferRenderbuffer(drawFbo_, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
      glNamedFramebufferRenderbuffer(drawFbo_, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, d->glName);
    } else {
      glNamedFramebufferRenderbuffer(drawFbo_, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
      glNamedFramebufferRenderbuffer(drawFbo_, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, d ? d->glName : 0);
    }
    glViewportIsFull_ = false;
  }

  // --- per-draw state -------------------------------------------------------

  void LoadMatrix(GLenum mode, const DeviceMatrix& m) {
    Count(2);
    glMatrixMode(mode);
    glLoadMatrixf(&m.m[0][0]);  // row-vector rows are GL's columns
  }

  static DeviceMatrix FlipZ() {
    DeviceMatrix f;
    f.m[2][2] = -1;
    return f;
  }

  // Matrices for pre-transformed vertices: pixel (x, y) of the target lands
  // on window (x + 0.5, y + 0.5), which is where Direct3D 9 puts it.
  void UsePixelMatrices() {
    auto d = Target()->Desc();
    if (matrixMode_ == 1 && pixelW_ == d.width && pixelH_ == d.height) return;
    float w = static_cast<float>(d.width), h = static_cast<float>(d.height);
    DeviceMatrix p;
    p.m[0][0] = 2.0f / w;
    p.m[1][1] = 2.0f / h;
    p.m[2][2] = 1;
    p.m[3][0] = 1.0f / w - 1.0f;
    p.m[3][1] = 1.0f / h - 1.0f;
    LoadMatrix(GL_PROJECTION, p);
    LoadMatrix(GL_MODELVIEW, DeviceMatrix{});
    matrixMode_ = 1;
    pixelW_ = d.width;
    pixelH_ = d.height;
  }

  void UseDeviceMatrices() {
    if (matrixMode_ == 2 && !matricesDirty_) {
      // Only the world or view moved: the projection in GL is still right.
      // Every other matrix load of this device ends on the modelview, so
      // GL's matrix mode is already it (no mode call per draw).
      if (modelviewDirty_) {
        const DeviceMatrix modelview = Multiply(Multiply(world_[0], view_), FlipZ());
        Count();
        glLoadMatrixf(&modelview.m[0][0]);
      }
      modelviewDirty_ = false;
      return;
    }
    DeviceMatrix modelview = Multiply(Multiply(world_[0], view_), FlipZ());
    DeviceMatrix offset;
    offset.m[3][0] = 1.0f / static_cast<float>(viewport_.width);
    offset.m[1][1] = -1;  // y flipped: NDC +1 (Direct3D's top) is the viewport's first row
    offset.m[3][1] = 1.0f / static_cast<float>(viewport_.height);
    DeviceMatrix projection = Multiply(Multiply(FlipZ(), projection_), offset);
    LoadMatrix(GL_PROJECTION, projection);
    LoadMatrix(GL_MODELVIEW, modelview);
    matrixMode_ = 2;
    matricesDirty_ = false;
    modelviewDirty_ = false;
  }

  // Viewport and depth range for the kind of vertices drawn: pre-transformed
  // ones address the whole target with depth as given.
  void UseViewportFor(bool pretransformed) {
    if (pretransformed) {
      if (glViewportIsFull_) return;
      auto d = Target()->Desc();
      Count(2);
      glViewport(0, 0, static_cast<GLsizei>(d.width), static_cast<GLsizei>(d.height));
      glDepthRange(0, 1);
      glViewportIsFull_ = true;
    } else if (glViewportIsFull_) {
      Count(2);
      glViewport(static_cast<GLint>(viewport_.x), static_cast<GLint>(viewport_.y), static_cast<GLsizei>(viewport_.width),
                 static_cast<GLsizei>(viewport_.height));
      glDepthRange(viewport_.minZ, viewport_.maxZ);
      glViewportIsFull_ = false;
    }
  }

  void UpdateLights() {
    if (!lightsDirty_) return;
    lightsDirty_ = false;
    Count(2);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    DeviceMatrix eye = Multiply(view_, FlipZ());
    glLoadMatrixf(&eye.m[0][0]);
    for (uint32_t i = 0; i < std::min(kMaxLights, maxLights_); ++i) {
      GLenum id = GL_LIGHT0 + i;
      Enable(id, lightOn_[i]);
      if (!lightOn_[i]) continue;
      const Light& l = lights_[i];
      auto c = [](const ColorValue& v) { return std::array<float, 4>{v.r, v.g, v.b, v.a}; };
      Count(12);
      glLightfv(id, GL_AMBIENT, c(l.ambient).data());
      glLightfv(id, GL_DIFFUSE, c(l.diffuse).data());
      glLightfv(id, GL_SPECULAR, c(l.specular).data());
      if (l.type == LightType::Directional) {
        float dir[4] = {-l.direction.x, -l.direction.y, -l.direction.z, 0};  // towards the light
        glLightfv(id, GL_POSITION, dir);
        glLightf(id, GL_CONSTANT_ATTENUATION, 1);
        glLightf(id, GL_LINEAR_ATTENUATION, 0);
        glLightf(id, GL_QUADRATIC_ATTENUATION, 0);
        glLightf(id, GL_SPOT_CUTOFF, 180);
      } else {
        float pos[4] = {l.position.x, l.position.y, l.position.z, 1};
        glLightfv(id, GL_POSITION, pos);
        // Direct3D's attenuation 1 / (a0 + a1 d + a2 d^2), as GL's; all zero means none.
        float a0 = l.attenuation0, a1 = l.attenuation1, a2 = l.attenuation2;
        if (a0 == 0 && a1 == 0 && a2 == 0) a0 = 1;
        glLightf(id, GL_CONSTANT_ATTENUATION, a0);
        glLightf(id, GL_LINEAR_ATTENUATION, a1);
        glLightf(id, GL_QUADRATIC_ATTENUATION, a2);
        if (l.type == LightType::Spot) {
          float dir[3] = {l.direction.x, l.direction.y, l.direction.z};
          glLightfv(id, GL_SPOT_DIRECTION, dir);
          glLightf(id, GL_SPOT_CUTOFF, std::clamp(l.phi * 0.5f * 57.29578f, 0.0f, 90.0f));
          // Direct3D lights the inner cone (theta) fully; GL's exponent would
          // darken it by cos^e. No exponent keeps the inner cone and the
          // outside of phi exact; between theta and phi the light stays full.
          glLightf(id, GL_SPOT_EXPONENT, 0);
        } else {
          glLightf(id, GL_SPOT_CUTOFF, 180);
        }
      }
    }
    glPopMatrix();
  }

  void UpdateClipPlanes() {
    if (!clipDirty_) return;
    clipDirty_ = false;
    Count(2);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    // Planes are given in world space; GL stores them through the modelview in force.
    DeviceMatrix eye = Multiply(view_, FlipZ());
    glLoadMatrixf(&eye.m[0][0]);
    for (uint32_t i = 0; i < kMaxClipPlanes; ++i) {
      double p[4] = {clipPlanes_[i][0], clipPlanes_[i][1], clipPlanes_[i][2], clipPlanes_[i][3]};
      Count();
      glClipPlane(GL_CLIP_PLANE0 + i, p);
    }
    glPopMatrix();
  }

  void UpdateTextureMatrix(uint32_t s, int32_t inputCount) {
    if (!textureMatrixDirty_[s] && texMatrixInput_[s] == inputCount) return;
    textureMatrixDirty_[s] = false;
    texMatrixInput_[s] = inputCount;
    uint32_t flags = TS(s, TextureStageState::TextureTransformFlags);
    uint32_t gen = TS(s, TextureStageState::TexCoordIndex) & 0xffff0000u;
    DeviceMatrix m;
    if (flags != 0) {
      const DeviceMatrix& t = textureMatrices_[s];
      // Direct3D pads two coordinates as (u, v, 1, 0), three as (x, y, z, 1);
      // GL always pads with (0, 1): move the row that the 1 meets.
      m = t;
      if (inputCount == 2) {
        m.m[3][0] = t.m[2][0]; m.m[3][1] = t.m[2][1]; m.m[3][2] = t.m[2][2]; m.m[3][3] = t.m[2][3];
      }
      if (!(flags & static_cast<uint32_t>(TextureTransformFlags::Projected))) {
        for (int i = 0; i < 4; ++i) m.m[i][3] = i == 3 ? 1.0f : 0.0f;
      } else {
        // The projected count names the coordinate divided by.
        uint32_t count = flags & 0xff;
        if (count >= 2 && count <= 4)
          for (int i = 0; i < 4; ++i) m.m[i][3] = m.m[i][count - 1];
      }
    }
    // GL generates normals and reflection vectors in its own eye space,
    // whose z runs the other way: turn them into camera space first.
    if (gen == tci::kCameraSpaceNormal || gen == tci::kCameraSpaceReflectionVector) m = Multiply(FlipZ(), m);
    Count();
    glActiveTexture(GL_TEXTURE0 + s);
    LoadMatrix(GL_TEXTURE, m);
    glMatrixMode(GL_MODELVIEW);
  }

  void ClientActiveTexture(uint32_t s) {
    if (clientActive_ == s) return;
    clientActive_ = s;
    Count();
    glClientActiveTexture(GL_TEXTURE0 + s);
  }

  void SetClientState(GLenum array, bool on, bool& cache) {
    if (cache == on) return;
    cache = on;
    Count();
    if (on) glEnableClientState(array);
    else glDisableClientState(array);
  }

  void BindArrays(const DrawCall& c, const uint8_t* base, GLuint buffer) {
    ArrayKey key;
    key.base = base;
    key.buffer = buffer;
    key.fvf = c.layout.fvf;
    key.declaration = c.declaration;
    key.stride = c.stride;
    // The stages' coordinate sets are read again only after a stage state
    // changed (each stage's states lie apart: one line each).
    if (texIndexAt_ != stageStateChanges_) [[unlikely]] {
      for (uint32_t s = 0; s < kMaxStages; ++s) texIndex_[s] = TS(s, TextureStageState::TexCoordIndex) & 0xffff;
      texIndexAt_ = stageStateChanges_;
    }
    std::copy(std::begin(texIndex_), std::end(texIndex_), key.texIndex);
    if (key == arrays_ && arraysValid_) return;
    arrays_ = key;
    arraysValid_ = true;
    const VertexLayout& l = c.layout;
    auto stride = static_cast<GLsizei>(c.stride);
    // With a buffer bound, `base` is an offset into it: no pointer arithmetic.
    auto at = [base](int32_t offset) {
      return reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(base) + static_cast<uintptr_t>(offset));
    };
    Count(2);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glVertexPointer(l.positionCount == 4 ? 4 : 3, GL_FLOAT, stride, at(l.position));
    SetClientState(GL_VERTEX_ARRAY, true, clientVertex_);
    SetClientState(GL_NORMAL_ARRAY, l.normal >= 0, clientNormal_);
    // A part without an array takes a fixed value, sent again only when an
    // array of that part was drawn since (which leaves the current value open).
    if (l.normal >= 0) {
      Count();
      glNormalPointer(GL_FLOAT, stride, at(l.normal));
      constNormal_ = false;
    } else if (!constNormal_) {
      Count();
      glNormal3f(0, 0, 0);
      constNormal_ = true;
    }
    SetClientState(GL_COLOR_ARRAY, l.diffuse >= 0, clientColour_);
    if (l.diffuse >= 0) {
      Count();
      glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, stride, at(l.diffuse));
      constColour_ = false;
    } else if (!constColour_) {
      Count();
      glColor4f(1, 1, 1, 1);  // Direct3D's diffuse without a colour: white
      constColour_ = true;
    }
    SetClientState(GL_SECONDARY_COLOR_ARRAY, l.specular >= 0, clientSpecular_);
    if (l.specular >= 0) {
      Count();
      glSecondaryColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, stride, at(l.specular));
      constSpecular_ = false;
    } else if (!constSpecular_) {
      Count();
      glSecondaryColor3f(0, 0, 0);
      constSpecular_ = true;
    }
    for (uint32_t s = 0; s < std::min(kMaxStages, units_); ++s) {
      uint32_t index = key.texIndex[s];
      bool on = index < static_cast<uint32_t>(l.texCount);
      if (!on && !clientTex_[s]) continue;  // nothing to change for this stage
      ClientActiveTexture(s);
      SetClientState(GL_TEXTURE_COORD_ARRAY, on, clientTex_[s]);
      if (on) {
        Count();
        glTexCoordPointer(l.texSize[index], GL_FLOAT, stride, at(l.tex[index]));
      }
    }
  }

  // Vertices given in screen pixels with a reciprocal w: GL takes (x, y, z) * w, w.
  const uint8_t* ConvertPretransformed(const uint8_t* src, uint32_t count, uint32_t stride) {
    scratch_.assign(src, src + static_cast<size_t>(count) * stride);
    for (uint32_t i = 0; i < count; ++i) {
      float* p = reinterpret_cast<float*>(scratch_.data() + static_cast<size_t>(i) * stride);
      float rhw = p[3];
      float w = (rhw != 0 && std::isfinite(rhw)) ? 1.0f / rhw : 1.0f;
      p[0] *= w;
      p[1] *= w;
      p[2] *= w;
      p[3] = w;
    }
    return scratch_.data();
  }

  void CreateUploadStream() {
    const GLbitfield flags = GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT;
    glCreateBuffers(1, &upload_);
    glNamedBufferStorage(upload_, kUploadBytes, nullptr, flags);
    uploadMap_ = static_cast<uint8_t*>(glMapNamedBufferRange(upload_, 0, kUploadBytes, flags));
    if (!uploadMap_) {
      // Without a lasting map the draws keep reading the caller's memory.
      glDeleteBuffers(1, &upload_);
      upload_ = 0;
    }
  }

  // Room for `bytes` in the upload stream at a multiple of `align`; false when
  // the draw is too large for it. Entering a half waits until the draws that last
  // read it have run.
  bool ReserveUpload(uint32_t bytes, uint32_t align, uint32_t* at) {
    constexpr uint32_t half = kUploadBytes / 2;
    if (!upload_ || align == 0 || bytes > half) return false;
    uint32_t start = (uploadAt_ + align - 1) / align * align;
    const uint32_t h = uploadAt_ < half ? 0u : 1u;
    const uint32_t end = h == 0 ? half : kUploadBytes;
    if (start + bytes > end) {
      // Leave this half fenced and move to the other one.
      if (uploadFence_[h]) glDeleteSync(uploadFence_[h]);
      uploadFence_[h] = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
      const uint32_t next = 1u - h;
      if (GLsync& fence = uploadFence_[next]) {
        while (glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, 1000000000u) == GL_TIMEOUT_EXPIRED) {
        }
        glDeleteSync(fence);
        fence = nullptr;
      }
      start = next == 0 ? 0u : (half + align - 1) / align * align;
      if (start + bytes > (next == 0 ? half : kUploadBytes)) return false;
    }
    *at = start;
    uploadAt_ = start + bytes;
    return true;
  }

  // A user-pointer draw of the fixed-function path from the upload stream: its
  // vertices land at a whole vertex of their stride, so that draws of one layout
  // keep the same array set-up (no pointer calls per draw) and only the first
  // vertex changes.
  bool DrawStreamed(const DrawCall& c) {
    const uint32_t stride = c.stride;
    if (!upload_ || stride == 0 || stride % 4 != 0) return false;
    const uint32_t vertices = c.indexed ? c.minIndex + c.numVertices : c.vertexCount;
    const uint64_t vertexBytes = static_cast<uint64_t>(vertices) * stride;
    const uint32_t indexSize = c.indexFormat == Format::Index32 ? 4u : 2u;
    const uint64_t indexBytes = c.indexed ? static_cast<uint64_t>(c.vertexCount) * indexSize : 0u;
    if (vertexBytes == 0 || vertexBytes + indexBytes + stride + 4 > kUploadBytes / 2) return false;
    uint32_t at = 0;
    if (!ReserveUpload(static_cast<uint32_t>(vertexBytes + indexBytes + 4), stride, &at)) return false;
    std::memcpy(uploadMap_ + at, c.vertices, vertexBytes);
    const uint32_t indexAt = (at + static_cast<uint32_t>(vertexBytes) + 3u) & ~3u;
    if (c.indexed) std::memcpy(uploadMap_ + indexAt, c.indices, indexBytes);
    const GLint first = static_cast<GLint>(at / stride);

    LeaveShaderVertices();
    UseViewportFor(false);
    UseDeviceMatrices();
    if (depthClamp_) {
      depthClamp_ = false;
      Enable(GL_DEPTH_CLAMP, false);
    }
    const bool lit = RS(RenderState::Lighting) != 0;
    if (lit != glLighting_) {
      glLighting_ = lit;
      Enable(GL_LIGHTING, lit);
    }
    if (lit) UpdateLightingState(c.layout);
    UpdateClipPlanes();
    UpdateStageMatrices(c.layout);
    BindArrays(c, nullptr, upload_);
    const bool lighting = lit && UseLightingProgram(c);
    if (!lighting && lightingBound_) UnbindLightingProgram();
    GLenum mode = ToGl(c.type);
    auto count = static_cast<GLsizei>(c.vertexCount);
    if (!c.indexed) {
      glDrawArrays(mode, first, count);
    } else {
      if (boundElements_ != upload_) {
        Count();
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, upload_);
        boundElements_ = upload_;
      }
      glDrawElementsBaseVertex(mode, count, indexSize == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                               reinterpret_cast<const void*>(static_cast<uintptr_t>(indexAt)), first + c.baseVertex);
    }
    return true;
  }

  // The lights and the material's colour sources for a lit draw.
  void UpdateLightingState(const VertexLayout& l) {
    UpdateLights();
    // Vertex colours feed the material where the sources say so.
    GLenum cm = 0;
    if (RS(RenderState::ColorVertex) && l.diffuse >= 0) {
      bool diffuse = RS(RenderState::DiffuseMaterialSource) == 1;
      bool ambient = RS(RenderState::AmbientMaterialSource) == 1;
      bool emissive = RS(RenderState::EmissiveMaterialSource) == 1;
      cm = diffuse && ambient ? GL_AMBIENT_AND_DIFFUSE : diffuse ? GL_DIFFUSE : ambient ? GL_AMBIENT : emissive ? GL_EMISSION : 0;
    }
    if (cm != colorMaterial_) {
      // GL leaves the last tracked colour in the material: restore the
      // material before tracking another part (or none), all of it.
      Enable(GL_COLOR_MATERIAL, false);
      materialSent_.valid = false;
      ApplyMaterial();
      if (cm) {
        Count();
        glColorMaterial(GL_FRONT_AND_BACK, cm);
        Enable(GL_COLOR_MATERIAL, true);
      }
      colorMaterial_ = cm;
    }
  }

  void UpdateStageMatrices(const VertexLayout& l) {
    for (uint32_t s = 0; s < std::min(kMaxStages, units_); ++s) {
      if (!unit_[s].enabled) continue;
      uint32_t index = TS(s, TextureStageState::TexCoordIndex);
      int32_t input = (index & 0xffff0000u) ? 3 : (index < static_cast<uint32_t>(l.texCount) ? l.texSize[index] : 2);
      UpdateTextureMatrix(s, input);
    }
  }

  bool BackendDrawsRuns() const override { return true; }

  Result BackendDraw(const DrawCall& c) override {
    const VertexLayout& l = c.layout;
    auto* program = static_cast<GlProgram*>(program_);
    bool shaded = program && program->vertex;
    if (!shaded && c.layout.stride == 0) return Result::InvalidCall;
    bool pre = l.pretransformed && !shaded;
    const uint8_t* base = nullptr;
    GLuint buffer = 0;
    GLint first = 0;
    if (pre) [[unlikely]] {
      if (c.vertices) {
        uint32_t count = c.indexed ? c.minIndex + c.numVertices : c.vertexCount;
        base = ConvertPretransformed(c.vertices, count, c.stride);
      } else {
        c.buffer->Refresh();
        const auto& data = c.buffer->data;
        uint32_t count = c.indexed ? static_cast<uint32_t>((data.size() - c.bufferOffset + c.stride - l.stride) / c.stride)
                                   : c.vertexCount;
        base = ConvertPretransformed(data.data() + c.bufferOffset, count, c.stride);
      }
      arraysValid_ = false;  // the scratch copy moves
    } else if (c.vertices) [[unlikely]] {
      base = c.vertices;
    } else {
      // The arrays point at the buffer's first whole vertex and the draw
      // starts at its vertex: draws of one buffer and stride at other
      // vertices keep the array set-up (no pointer calls per draw).
      buffer = c.buffer->glName;
      c.buffer->glDrawn = true;
      const uint32_t at = c.buffer->glOffset + c.bufferOffset;
      base = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(at % c.stride));
      first = static_cast<GLint>(at / c.stride);
    }
    if (program) [[unlikely]] UpdateProgram(*program);
    if (shaded) [[unlikely]] {
      UseViewportFor(false);
      BindAttributes(c, base, buffer);
      return Issue(c, first);
    }
    if (c.vertices && !pre && DrawStreamed(c)) return Result::Ok;
    LeaveShaderVertices();
    UseViewportFor(pre);
    if (pre) UsePixelMatrices();
    else UseDeviceMatrices();
    // Pre-transformed vertices are not clipped against depth (a z outside
    // 0..1 still draws, clamped), as Direct3D draws them.
    if (pre != depthClamp_) [[unlikely]] {
      depthClamp_ = pre;
      Enable(GL_DEPTH_CLAMP, pre);
    }
    bool lit = !pre && RS(RenderState::Lighting) != 0;
    if (lit != glLighting_) [[unlikely]] {
      glLighting_ = lit;
      Enable(GL_LIGHTING, lit);
    }
    if (lit) UpdateLightingState(l);
    if (!pre) UpdateClipPlanes();
    UpdateStageMatrices(l);
    BindArrays(c, base, buffer);
    bool lighting = lit && UseLightingProgram(c);
    if (!lighting && lightingBound_) UnbindLightingProgram();
    return Issue(c, first);
  }

  // A lighting program stays bound between the draws that use it (binding a
  // program per draw is costly); other draws and the game's programs unbind it.
  void UnbindLightingProgram() {
    Count(2);
    glUseProgram(0);
    glDisable(GL_COLOR_SUM);
    lightingBound_ = nullptr;
  }

  // The kinds of the lights that are on and their values beyond GL's own,
  // after a light changed.
  void RefreshLightKinds() {
    lightKindsDirty_ = false;
    pointLights_ = false;
    for (uint32_t i = 0; i < kMaxLights; ++i) {
      const Light& l = lights_[i];
      uint8_t kind = LightingProgramKey::kOff;
      if (i < maxLights_ && lightOn_[i])
        kind = l.type == LightType::Directional ? LightingProgramKey::kDirectional
               : l.type == LightType::Spot      ? LightingProgramKey::kSpot
                                                : LightingProgramKey::kPoint;
      lightKinds_[i] = kind;
      pointLights_ = pointLights_ || kind == LightingProgramKey::kPoint || kind == LightingProgramKey::kSpot;
      lightExtra_[i * 4 + 0] = l.type == LightType::Directional ? 3.0e38f : l.range;
      lightExtra_[i * 4 + 1] = std::cos(std::clamp(l.theta, 0.0f, 3.1415927f) * 0.5f);
      lightExtra_[i * 4 + 2] = std::cos(std::clamp(l.phi, 0.0f, 3.1415927f) * 0.5f);
      lightExtra_[i * 4 + 3] = l.falloff;
    }
    ++lightExtraGeneration_;
  }

  // GL's fixed-function lights have no range and a cone of cos^e: where a
  // point or spot light is on, the vertices are lit by a vertex program that
  // follows Direct3D (range cut, attenuation, theta/phi falloff, specular
  // without GL's N.L gate) while the fragment stages stay fixed-function.
  // Each combination of the states that change a vertex's work has a program
  // of its own (LightingProgramKey), made on first use and kept. Draws with
  // generated texture coordinates, point lists or a program of the game's own
  // keep the fixed-function lights. Returns whether a program is bound.
  bool UseLightingProgram(const DrawCall& c) {
    if (program_ || c.type == PrimitiveType::PointList) return false;
    if (lightKindsDirty_) RefreshLightKinds();
    if (!pointLights_) return false;
    LightingProgramKey key;
    for (uint32_t s = 0; s < std::min(kMaxStages, units_); ++s) {
      if (!unit_[s].enabled) continue;
      if (TS(s, TextureStageState::TexCoordIndex) & 0xffff0000u) return false;
      key.coordinates[s] = TS(s, TextureStageState::TextureTransformFlags) != 0
                               ? LightingProgramKey::kTransformedCoordinates
                               : LightingProgramKey::kCoordinates;
    }
    std::copy(lightKinds_.begin(), lightKinds_.end(), key.lights);
    auto fromColour = [&](RenderState s) {
      return RS(RenderState::ColorVertex) && c.layout.diffuse >= 0 && RS(s) == 1 ? 1 : 0;
    };
    key.diffuseFromColour = static_cast<uint8_t>(fromColour(RenderState::DiffuseMaterialSource));
    key.ambientFromColour = static_cast<uint8_t>(fromColour(RenderState::AmbientMaterialSource));
    key.emissiveFromColour = static_cast<uint8_t>(fromColour(RenderState::EmissiveMaterialSource));
    key.normalise = RS(RenderState::NormalizeNormals) ? 1 : 0;
    key.localViewer = RS(RenderState::LocalViewer) ? 1 : 0;
    key.specular = SpecularShows() ? 1 : 0;
    const bool fog = RS(RenderState::FogEnable) != 0 &&
                     (RS(RenderState::FogTableMode) != 0 || RS(RenderState::FogVertexMode) != 0);
    key.fog = !fog                               ? LightingProgramKey::kNoFog
              : RS(RenderState::RangeFogEnable) ? LightingProgramKey::kRangeFog
                                                : LightingProgramKey::kDepthFog;
    key.clipPlanes = RS(RenderState::ClipPlaneEnable) != 0 ? 1 : 0;
    const uint64_t packed = key.Packed();
    LightingProgram* program = lightingBound_;
    if (!program || program->key != packed) {
      auto found = lightingPrograms_.find(packed);
      program = found != lightingPrograms_.end() ? &found->second : BuildLightingProgram(key, packed);
    }
    if (!program->name) return false;  // it did not build: the fixed-function lights stay
    if (lightingBound_ != program) {
      Count();
      glUseProgram(program->name);
      if (!lightingBound_) {
        Count();
        glEnable(GL_COLOR_SUM);
      }
      lightingBound_ = program;
    }
    if (program->extraGeneration != lightExtraGeneration_) {
      Count();
      glUniform4fv(program->extra, kMaxLights, lightExtra_.data());
      program->extraGeneration = lightExtraGeneration_;
    }
    return true;
  }

  // Made once per key; a program that does not build is kept with no name,
  // so its draws use the fixed-function lights without trying again.
  LightingProgram* BuildLightingProgram(const LightingProgramKey& key, uint64_t packed) {
    LightingProgram& entry = lightingPrograms_[packed];
    entry.key = packed;
    const std::string source = LightingProgramSource(key);
    const char* text = source.c_str();
    GLuint shader = glCreateShader(GL_VERTEX_SHADER);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    GLuint program = glCreateProgram();
    glAttachShader(program, shader);
    glLinkProgram(program);
    glDeleteShader(shader);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!ok || !linked) {
      glDeleteProgram(program);
      return &entry;
    }
    entry.name = program;
    entry.extra = glGetUniformLocation(program, "lightExtra");
    return &entry;
  }

  // `first` is the vertex the arrays' start is counted from.
  Result Issue(const DrawCall& c, GLint first) {
    GLenum mode = ToGl(c.type);
    auto count = static_cast<GLsizei>(c.vertexCount);
    if (!c.indexed) {
      glDrawArrays(mode, first, count);
    } else {
      GLenum type = c.indexFormat == Format::Index32 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
      GLuint elements = 0;
      uint32_t start = 0;  // where the index buffer starts in its GL buffer
      if (c.indexBuffer) {
        elements = c.indexBuffer->glName;
        start = c.indexBuffer->glOffset;
        c.indexBuffer->glDrawn = true;
      }
      if (elements != boundElements_) {
        Count();
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, elements);
        boundElements_ = elements;
      }
      if (c.runs && c.indexBuffer) {
        // Runs of one buffer pair and one state: a single call.
        const size_t n = c.runs->size();
        runCounts_.resize(n);
        runOffsets_.resize(n);
        runBases_.resize(n);
        for (size_t i = 0; i < n; ++i) {
          const DrawCall::Run& r = (*c.runs)[i];
          runCounts_[i] = static_cast<GLsizei>(r.indexCount);
          runOffsets_[i] = reinterpret_cast<const void*>(static_cast<uintptr_t>(start + r.indexOffset));
          runBases_[i] = r.baseVertex + first;
        }
        glMultiDrawElementsBaseVertex(mode, runCounts_.data(), type, runOffsets_.data(), static_cast<GLsizei>(n),
                                      runBases_.data());
        return Result::Ok;
      }
      if (c.indexBuffer) {
        // With the indices' range given, GL need not look through them for
        // it: a range per draw, where a buffer shared by many meshes would
        // have it walk them draw after draw.
        const void* at = reinterpret_cast<const void*>(static_cast<uintptr_t>(start + c.indexOffset));
        glDrawRangeElementsBaseVertex(mode, c.smallestIndex, c.largestIndex, count, type, at, c.baseVertex + first);
      } else {
        glDrawElementsBaseVertex(mode, count, type, c.indices, c.baseVertex + first);
      }
    }
    return Result::Ok;
  }

  void BackendClear(const Rect& r, uint32_t flags, uint32_t colour, float z, uint32_t stencil) override {
    // A clear ignores the write masks and the scissor state; both are put back.
    glEnable(GL_SCISSOR_TEST);
    glScissor(r.left, r.top, r.right - r.left, r.bottom - r.top);
    GLbitfield bits = 0;
    if (flags & clear::kTarget) {
      glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
      glClearColor(((colour >> 16) & 255) / 255.0f, ((colour >> 8) & 255) / 255.0f, (colour & 255) / 255.0f,
                   (colour >> 24) / 255.0f);
      bits |= GL_COLOR_BUFFER_BIT;
      Target()->GpuChanged();
    }
    if ((flags & clear::kZBuffer) && Depth()) {
      glDepthMask(GL_TRUE);
      glClearDepth(std::clamp(z, 0.0f, 1.0f));
      bits |= GL_DEPTH_BUFFER_BIT;
    }
    if ((flags & clear::kStencil) && Depth() && HasStencil(Depth()->Desc().format)) {
      glStencilMask(0xff);
      glClearStencil(static_cast<GLint>(stencil & 0xff));
      bits |= GL_STENCIL_BUFFER_BIT;
    }
    glClear(bits);
    uint32_t cw = RS(RenderState::ColorWriteEnable);
    glColorMask(cw & 4 ? GL_TRUE : GL_FALSE, cw & 2 ? GL_TRUE : GL_FALSE, cw & 1 ? GL_TRUE : GL_FALSE, cw & 8 ? GL_TRUE : GL_FALSE);
    glDepthMask(RS(RenderState::ZWriteEnable) ? GL_TRUE : GL_FALSE);
    glStencilMask(RS(RenderState::StencilWriteMask));
    if (!RS(RenderState::ScissorTestEnable)) glDisable(GL_SCISSOR_TEST);
    glScissor(scissor_.left, scissor_.top, std::max(0, scissor_.right - scissor_.left),
              std::max(0, scissor_.bottom - scissor_.top));
  }

  Result BackendPresent(const Rect* source, const Rect* dest) override {
    auto d = backBuffer_->Desc();
    Rect sr = source ? *source : Rect{0, 0, static_cast<int32_t>(d.width), static_cast<int32_t>(d.height)};
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    Rect dr = dest ? *dest : Rect{0, 0, w, h};
    glNamedFramebufferTexture(readFbo_, GL_COLOR_ATTACHMENT0, backBuffer_->glName, 0);
    // The window's framebuffer counts rows from the bottom: flip.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, readFbo_);
    glDisable(GL_SCISSOR_TEST);
    glBlitFramebuffer(sr.left, sr.top, sr.right, sr.bottom, dr.left, h - dr.top, dr.right, h - dr.bottom,
                      GL_COLOR_BUFFER_BIT, GL_LINEAR);
    SDL_GL_SwapWindow(window_);
    glBindFramebuffer(GL_FRAMEBUFFER, drawFbo_);
    if (RS(RenderState::ScissorTestEnable)) glEnable(GL_SCISSOR_TEST);
    return Result::Ok;
  }

  void BackendBlit(SurfaceImpl& s, const Rect& sr, SurfaceImpl& d, const Rect& dr, bool linear) override {
    GLuint st = TextureName(s);
    GLuint dt = TextureName(d);
    if (!st || !dt || ToGl(s.Desc().format).compressed || ToGl(d.Desc().format).compressed) {
      // Plain (CPU) surfaces: convert on the CPU.
      s.SyncToCpu();
      d.SyncToCpu();
      int32_t sb = FormatBytes(s.Desc().format), db = FormatBytes(d.Desc().format);
      if (!sb || !db) return;
      int32_t dw = dr.right - dr.left, dh = dr.bottom - dr.top, sw = sr.right - sr.left, sh = sr.bottom - sr.top;
      for (int32_t y = 0; y < dh; ++y)
        for (int32_t x = 0; x < dw; ++x) {
          int32_t sx = sr.left + x * sw / dw, sy = sr.top + y * sh / dh;
          uint32_t p = DecodePixel(s.Desc().format, s.Bytes() + static_cast<size_t>(sy) * s.Pitch() + sx * sb);
          EncodePixel(d.Desc().format, p, d.Bytes() + static_cast<size_t>(dr.top + y) * d.Pitch() + (dr.left + x) * db);
        }
      if (dt) WriteLevel(dt, d.level, d, dr);
      return;
    }
    AttachColour(readFbo_, &s);
    AttachColour(blitFbo_, &d);
    glDisable(GL_SCISSOR_TEST);
    glBlitNamedFramebuffer(readFbo_, blitFbo_, sr.left, sr.top, sr.right, sr.bottom, dr.left, dr.top, dr.right,
                           dr.bottom, GL_COLOR_BUFFER_BIT, linear ? GL_LINEAR : GL_NEAREST);
    if (RS(RenderState::ScissorTestEnable)) glEnable(GL_SCISSOR_TEST);
    d.GpuChanged();
  }

 private:
  void WriteLevel(GLuint tex, uint32_t level, SurfaceImpl& s, const Rect& r) {
    auto d = s.Desc();
    GlFormat g = ToGl(d.format);
    if (!g.internal) return;
    if (s.owner && s.owner->Kind() != TextureKind::Flat) {
      // Cube faces are layers; a volume level goes up whole.
      bool cube = s.owner->Kind() == TextureKind::Cube;
      auto z = static_cast<GLint>(cube ? s.face : 0);
      auto w = static_cast<GLsizei>(d.width), h = static_cast<GLsizei>(d.height);
      auto depth = static_cast<GLsizei>(s.Depth());
      if (g.compressed) {
        glCompressedTextureSubImage3D(tex, static_cast<GLint>(level), 0, 0, z, w, h, depth, g.internal,
                                      static_cast<GLsizei>(static_cast<size_t>(s.SlicePitch()) * s.Depth()), s.Bytes());
      } else {
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glTextureSubImage3D(tex, static_cast<GLint>(level), 0, 0, z, w, h, depth, g.format, g.type, s.Bytes());
      }
      (void)r;
      return;
    }
    if (g.compressed) {
      auto rows = static_cast<size_t>((d.height + 3) / 4);
      glCompressedTextureSubImage2D(tex, static_cast<GLint>(level), 0, 0, static_cast<GLsizei>(d.width),
                                    static_cast<GLsizei>(d.height), g.internal,
                                    static_cast<GLsizei>(rows * static_cast<size_t>(s.Pitch())), s.Bytes());
      return;
    }
    int32_t bpp = FormatBytes(d.format);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, s.Pitch() / bpp);
    glTextureSubImage2D(tex, static_cast<GLint>(level), r.left, r.top, r.right - r.left, r.bottom - r.top, g.format, g.type,
                        s.Bytes() + static_cast<size_t>(r.top) * s.Pitch() + static_cast<size_t>(r.left) * bpp);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  }

  void ReadCaps() {
    GLint v = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &v);
    caps_.maxTextureWidth = caps_.maxTextureHeight = static_cast<uint32_t>(std::min(v, 8192));
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &v);
    units_ = static_cast<uint32_t>(std::max(1, v));
    caps_.maxTextureStages = caps_.maxSimultaneousTextures = std::min(kMaxStages, units_);
    glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &v);
    textureUnits_ = std::min(kMaxSamplers, static_cast<uint32_t>(std::max(1, v)));
    glGetIntegerv(GL_MAX_LIGHTS, &v);
    maxLights_ = static_cast<uint32_t>(v);
    caps_.maxActiveLights = std::min(kMaxLights, maxLights_);
    glGetIntegerv(GL_MAX_CLIP_PLANES, &v);
    caps_.maxUserClipPlanes = std::min<uint32_t>(kMaxClipPlanes, static_cast<uint32_t>(v));
    float range[2] = {1, 64};
    glGetFloatv(GL_ALIASED_POINT_SIZE_RANGE, range);
    caps_.maxPointSize = range[1];
    caps_.dxtTextures = epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc");
    combine3_ = epoxy_has_gl_extension("GL_ATI_texture_env_combine3");
    caps_.hardware = true;
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    if (renderer) caps_.description = renderer;
    ReadCapabilityWords();
  }

  // The capability words say what this device draws through its own paths,
  // not everything GL could do.
  void ReadCapabilityWords() {
    namespace cb = capbits;
    caps_.deviceType = devicetype::kHardware;
    // Gamma ramps reach the window; there is no calibrator.
    caps_.caps2 = cb::caps2::kFullscreenGamma;
    // Buffers and textures live in GL's memory; draws may be issued after a
    // present; pre-transformed vertices are drawn from any pool.
    caps_.devCaps = cb::devcaps::kTLVertexSystemMemory | cb::devcaps::kTLVertexVideoMemory |
                    cb::devcaps::kTextureVideoMemory | cb::devcaps::kDrawPrimTLVertex |
                    cb::devcaps::kCanRenderAfterFlip | cb::devcaps::kHWTransformAndLight;
    // Both cull orders, the colour write mask, the blend operations with a
    // separate alpha blend; GL clips every primitive including points.
    caps_.primitiveMiscCaps = cb::misc::kCullCW | cb::misc::kCullCCW | cb::misc::kColorWriteEnable |
                              cb::misc::kClipPlaneScaledPoints | cb::misc::kClipTLVerts | cb::misc::kBlendOp |
                              cb::misc::kSeparateAlphaBlend;
    // Fog per vertex and per pixel (from the eye distance, that is w, or the
    // range with range fog); no w-buffer.
    caps_.rasterCaps = cb::raster::kDither | cb::raster::kFogVertex | cb::raster::kFogTable |
                       cb::raster::kMipmapLodBias | cb::raster::kFogRange | cb::raster::kWFog |
                       cb::raster::kColorPerspective;
    uint32_t texture = cb::texture::kPerspective | cb::texture::kAlpha | cb::texture::kProjected;
    if (caps_.powerOfTwoTextures) texture |= cb::texture::kPow2;
    if (caps_.squareTextures) texture |= cb::texture::kSquareOnly;
    if (caps_.mipmaps) texture |= cb::texture::kMipMap;
    if (caps_.cubeTextures) texture |= cb::texture::kCubeMap | (caps_.mipmaps ? cb::texture::kMipCubeMap : 0);
    if (caps_.volumeTextures) texture |= cb::texture::kVolumeMap | (caps_.mipmaps ? cb::texture::kMipVolumeMap : 0);
    caps_.textureCaps = texture;
    caps_.lineCaps = cb::line::kTexture | cb::line::kZTest | cb::line::kBlend | cb::line::kAlphaCmp | cb::line::kFog;
    // The texture-stage operations the combiner mapping draws: the plain ones always, the
    // multiply-add family with the combine3 extension; no premodulation, no bump mapping.
    uint32_t ops = 0;
    for (TextureOp op : {TextureOp::Disable, TextureOp::SelectArg1, TextureOp::SelectArg2, TextureOp::Modulate,
                         TextureOp::Modulate2x, TextureOp::Modulate4x, TextureOp::Add, TextureOp::AddSigned,
                         TextureOp::AddSigned2x, TextureOp::Subtract, TextureOp::BlendDiffuseAlpha,
                         TextureOp::BlendTextureAlpha, TextureOp::BlendFactorAlpha, TextureOp::BlendCurrentAlpha,
                         TextureOp::DotProduct3, TextureOp::Lerp})
      ops |= cb::textureop::Bit(op);
    if (combine3_) {
      for (TextureOp op : {TextureOp::AddSmooth, TextureOp::BlendTextureAlphaPM, TextureOp::ModulateAlphaAddColor,
                           TextureOp::ModulateColorAddAlpha, TextureOp::ModulateInvAlphaAddColor,
                           TextureOp::ModulateInvColorAddAlpha, TextureOp::MultiplyAdd})
        ops |= cb::textureop::Bit(op);
    }
    caps_.textureOpCaps = ops;
    GLint v = 0;
    glGetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &v);
    // A volume's depth is held to the 2D limit as well.
    caps_.maxVolumeExtent = std::min(caps_.maxTextureWidth, static_cast<uint32_t>(std::max(0, v)));
    // Pixel shaders compute in full floats.
    caps_.pixelShader1xMaxValue = std::numeric_limits<float>::max();
  }

  SDL_Window* window_;
  SDL_GLContext context_;
  bool ok_ = false;
  GLuint drawFbo_ = 0, readFbo_ = 0, blitFbo_ = 0;
  GLuint samplers_[kMaxSamplers] = {};
  GLuint white_ = 0;
  // The lighting programs by their packed key; the one bound, null when none.
  std::unordered_map<uint64_t, LightingProgram> lightingPrograms_;
  LightingProgram* lightingBound_ = nullptr;
  bool lightKindsDirty_ = true, pointLights_ = false;
  std::array<uint8_t, kMaxLights> lightKinds_{};
  std::array<float, kMaxLights * 4> lightExtra_{};
  uint64_t lightExtraGeneration_ = 1;
  uint32_t units_ = 8, textureUnits_ = 16, maxLights_ = 8;
  bool combine3_ = false;
  std::array<UnitState, kMaxStages> unit_{};
  std::array<bool, kMaxStages> unitValid_{};
  // The texture environment each unit holds, as sent.
  static constexpr int kEnvValues = 17;
  struct EnvState {
    bool valid = false;
    GLint values[kEnvValues] = {};
  };
  std::array<EnvState, kMaxStages> envSent_{};
  std::array<bool, kMaxStages> textureMatrixDirty_{};
  std::array<int32_t, kMaxStages> texMatrixInput_{};
  int matrixMode_ = 0;  // 0 none, 1 pixel, 2 device
  uint32_t pixelW_ = 0, pixelH_ = 0;
  bool matricesDirty_ = true;  // the projection (and with it the modelview) must be loaded
  bool modelviewDirty_ = true;
  bool glViewportIsFull_ = false;
  bool lightsDirty_ = true, clipDirty_ = true;
  bool glLighting_ = false;
  bool depthClamp_ = false;
  GLenum colorMaterial_ = 0;
  ArrayKey arrays_;
  bool arraysValid_ = false;
  // The stages' coordinate sets as BindArrays read them, at this count of stage-state changes.
  uint32_t texIndex_[kMaxStages] = {};
  uint64_t texIndexAt_ = UINT64_MAX;
  bool clientVertex_ = false, clientNormal_ = false, clientColour_ = false, clientSpecular_ = false;
  std::array<bool, kMaxStages> clientTex_{};
  uint32_t clientActive_ = ~0u;  // the unit glClientActiveTexture names, unknown at first
  // The material GL holds, as sent (a part tracking the vertex colour aside).
  struct MaterialSent {
    bool valid = false;
    std::array<float, 4> parts[4] = {};
    float power = 0;
    bool separateSpecular = false;
  } materialSent_;
  // The fixed normal and colours (no array) hold Direct3D's defaults.
  bool constNormal_ = false, constColour_ = false, constSpecular_ = false;
  GLuint boundElements_ = ~0u;
  // The arguments of the last draw of runs (kept to spare the allocations).
  std::vector<GLsizei> runCounts_;
  std::vector<const void*> runOffsets_;
  std::vector<GLint> runBases_;
  std::vector<uint8_t> scratch_;
  // The stream of user-pointer vertices and indices: one buffer mapped for good,
  // used as a ring of two halves, each fenced before it is written again.
  static constexpr uint32_t kUploadBytes = 8u << 20;
  GLuint upload_ = 0;
  // The GL buffers that small buffers share: the bytes in use and the free
  // ranges of each (offset to size, neighbours joined).
  static constexpr uint32_t kSharedBufferBytes = 4u << 20, kSharedBufferLimit = 64u << 10, kSharedBufferAlign = 64;
  struct SharedBuffer {
    GLuint name = 0;
    uint32_t live = 0;
    std::map<uint32_t, uint32_t> free;
  };
  std::vector<SharedBuffer> sharedBuffers_;
  uint8_t* uploadMap_ = nullptr;
  uint32_t uploadAt_ = 0;
  GLsync uploadFence_[2] = {};
  uint64_t vertexGeneration_ = 1, pixelGeneration_ = 1;
  bool shaderVertices_ = false;
  uint32_t genericOn_ = 0;
};

// A software rasterizer (llvmpipe, where there is no graphics card) takes
// the memory of its scene bins (some 20 MB for 10,000 small draws) anew in
// every frame and frees it when the frame is rasterized. With the C library's
// defaults, whether that memory goes back to the system at each frame's end
// (and is faulted in again page by page during the next frame's draws, with
// a TLB shoot-down on every rasterizer thread) depends on what else the heap
// holds: a program that made 20,000 small buffers before its first frame
// paid 100 heap trims and 4,000 page faults a frame, which made each frame
// four to six times as long. The heap keeps up to 64 MB freed above its top
// and serves blocks below 32 MB from itself, whatever the program allocated
// before (set once a process, when its first device is made).
void KeepRasterizerMemory() {
  static const bool kept = [] {
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    return true;
  }();
  (void)kept;
}

}  // namespace

std::unique_ptr<Device> CreateGlDevice(SDL_Window* window, const PresentParams& params, Result* result) {
  auto fail = [&](Result r) {
    if (result) *result = r;
    return std::unique_ptr<Device>();
  };
  if (!window || params.backBufferWidth == 0 || params.backBufferHeight == 0) return fail(Result::InvalidCall);
  SDL_GLContext context = SDL_GL_CreateContext(window);
  if (!context) return fail(Result::NotAvailable);
  NoteGraphicsContext();
  KeepRasterizerMemory();
  SDL_GL_MakeCurrent(window, context);
  if (epoxy_gl_version() < 45 && !epoxy_has_gl_extension("GL_ARB_clip_control")) {
    SDL_GL_DeleteContext(context);
    return fail(Result::NotAvailable);
  }
  auto device = std::make_unique<GlDevice>(window, context, params);
  if (!device->Ok()) return fail(Result::OutOfVideoMemory);
  if (result) *result = Result::Ok;
  return device;
}

std::unique_ptr<Device> CreateDevice(Window* window, const PresentParams& params, Result* result) {
  if (GetBackend() == Backend::Null || !window || !window->NativeHandle()) {
    auto d = CreateNullDevice(params);
    if (result) *result = d ? Result::Ok : Result::InvalidCall;
    return d;
  }
  return CreateGlDevice(static_cast<SDL_Window*>(window->NativeHandle()), params, result);
}

}  // namespace platform
