// Cube and volume textures, vertex declarations, GLSL programs with their
// constants and dynamic buffers, each drawn offscreen and read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "platform/device.h"
#include "platform/device_common.h"
#include "platform/window.h"

using namespace platform;

namespace device_resources_test {

constexpr int kSize = 16;

int Ch(uint32_t c, int shift) { return static_cast<int>((c >> shift) & 255); }

bool Near(uint32_t got, uint32_t want, int tolerance = 2) {
  for (int s : {0, 8, 16})
    if (std::abs(Ch(got, s) - Ch(want, s)) > tolerance) return false;
  return true;
}

struct TLCoord3 {
  float x, y, z, rhw;
  float u, v, w;
};
constexpr uint32_t kTLCoord3Fvf = fvf::kXyzRhw | fvf::Tex(1) | fvf::TexCoordSize3(0);

struct TLColour {
  float x, y, z, rhw;
  uint32_t colour;
};
constexpr uint32_t kTLColourFvf = fvf::kXyzRhw | fvf::kDiffuse;

struct PosColour {
  float x, y, z;
  uint32_t colour;
};
constexpr uint32_t kPosColourFvf = fvf::kXyz | fvf::kDiffuse;

class DeviceResources : public ::testing::Test {
 protected:
  void SetUp() override {
    SetBackend(Backend::Real);
    WindowDesc desc;
    desc.width = desc.height = kSize;
    window_ = CreateWindow(desc);
    ASSERT_NE(window_, nullptr);
    PresentParams p;
    p.backBufferWidth = p.backBufferHeight = kSize;
    device_ = CreateDevice(window_.get(), p);
    ASSERT_NE(device_, nullptr);
    ASSERT_FALSE(device_->IsNull());
    device_->SetRenderState(RenderState::Lighting, 0u);
    device_->SetRenderState(RenderState::CullMode, Cull::None);
    device_->SetRenderState(RenderState::ZEnable, 0u);
  }

  uint32_t At(int x, int y) { return device_->ReadPixels(device_->GetBackBuffer())[y * kSize + x]; }
  void Clear(uint32_t c) { device_->Clear(0, nullptr, clear::kTarget, c, 1.0f, 0); }

  // A screen quad whose every vertex carries the same 3-component coordinate.
  void CoordQuad(float u, float v, float w) {
    const float e = kSize - 0.5f;
    TLCoord3 q[4] = {{-0.5f, -0.5f, 0.5f, 1, u, v, w}, {e, -0.5f, 0.5f, 1, u, v, w},
                     {-0.5f, e, 0.5f, 1, u, v, w}, {e, e, 0.5f, 1, u, v, w}};
    device_->SetFVF(kTLCoord3Fvf);
    ASSERT_EQ(device_->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, q, sizeof(TLCoord3)), Result::Ok);
  }

  std::unique_ptr<Texture> FaceCube() {
    auto cube = device_->CreateCubeTexture(4, 1, 0, Format::A8R8G8B8, Pool::Managed);
    if (!cube) return cube;
    for (uint32_t f = 0; f < 6; ++f) {
      LockedRect lr;
      EXPECT_EQ(cube->LockFace(static_cast<CubeFace>(f), 0, lr, nullptr, 0), Result::Ok);
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
          uint32_t c = kFaces[f];
          std::memcpy(static_cast<uint8_t*>(lr.bits) + y * lr.pitch + x * 4, &c, 4);
        }
      EXPECT_EQ(cube->UnlockFace(static_cast<CubeFace>(f), 0), Result::Ok);
    }
    return cube;
  }

  static constexpr uint32_t kFaces[6] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF};
  std::unique_ptr<Window> window_;
  std::unique_ptr<Device> device_;
};

TEST_F(DeviceResources, CubeTexturesSampleTheFaceTheDirectionPointsAt) {
  auto cube = FaceCube();
  ASSERT_NE(cube, nullptr);
  EXPECT_EQ(cube->Kind(), TextureKind::Cube);
  EXPECT_EQ(cube->CubeMapSurface(CubeFace::NegativeZ, 1), nullptr);
  ASSERT_EQ(device_->SetTexture(0, cube.get()), Result::Ok);
  const float dirs[6][3] = {{1, 0.1f, 0.1f}, {-1, 0.1f, 0.1f}, {0.1f, 1, 0.1f},
                            {0.1f, -1, 0.1f}, {0.1f, 0.1f, 1}, {0.1f, 0.1f, -1}};
  for (int f = 0; f < 6; ++f) {
    Clear(0xFF000000);
    CoordQuad(dirs[f][0], dirs[f][1], dirs[f][2]);
    EXPECT_TRUE(Near(At(8, 8), kFaces[f])) << "face " << f << " got " << std::hex << At(8, 8);
  }
  // A face's level reads back what was written; a flat texture goes back to 2D sampling.
  auto faceData = device_->ReadPixels(cube->CubeMapSurface(CubeFace::NegativeY, 0));
  ASSERT_EQ(faceData.size(), 16u);
  EXPECT_EQ(faceData[5], kFaces[3]);
  auto flat = device_->CreateTexture(1, 1, 1, 0, Format::A8R8G8B8, Pool::Managed);
  LockedRect lr;
  ASSERT_EQ(flat->LockRect(0, lr, nullptr, 0), Result::Ok);
  const uint32_t grey = 0xFF808080;
  std::memcpy(lr.bits, &grey, 4);
  flat->UnlockRect(0);
  device_->SetTexture(0, flat.get());
  Clear(0xFF000000);
  CoordQuad(0.5f, 0.5f, 0);
  EXPECT_TRUE(Near(At(8, 8), grey));
}

// Leaves `bytes` of heap memory freed full of 0xAB, for the next allocation
// of that size to take.
void FreeDirtyMemory(size_t bytes) {
  auto* p = new uint8_t[bytes];
  std::memset(p, 0xAB, bytes);
  asm volatile("" : : "r"(p) : "memory");
  delete[] p;
}

bool AllZero(const void* bits, size_t bytes) {
  const auto* b = static_cast<const uint8_t*>(bits);
  for (size_t i = 0; i < bytes; ++i)
    if (b[i] != 0) return false;
  return true;
}

TEST_F(DeviceResources, NewTexturesHoldZeroesWhereNothingWasWritten) {
  // Every level and face of a texture nobody wrote reads as zeroes, whatever
  // the memory it took held before.
  struct Case {
    const char* name;
    TextureKind kind;
    Format format;
    int bytesPerTexel;
  };
  const Case cases[] = {{"flat", TextureKind::Flat, Format::A8R8G8B8, 4},
                        {"16-bit", TextureKind::Flat, Format::R5G6B5, 2},
                        {"cube", TextureKind::Cube, Format::A8R8G8B8, 4},
                        {"volume", TextureKind::Volume, Format::A8R8G8B8, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreeDirtyMemory(4 * 4 * static_cast<size_t>(c.bytesPerTexel));
    std::unique_ptr<Texture> t = c.kind == TextureKind::Cube     ? device_->CreateCubeTexture(4, 2, 0, c.format, Pool::Managed)
                                 : c.kind == TextureKind::Volume ? device_->CreateVolumeTexture(4, 4, 2, 2, 0, c.format, Pool::Managed)
                                                                 : device_->CreateTexture(4, 4, 2, 0, c.format, Pool::Managed);
    ASSERT_NE(t, nullptr);
    for (uint32_t level = 0; level < 2; ++level) {
      const size_t rowBytes = (4u >> level) * static_cast<size_t>(c.bytesPerTexel);
      if (c.kind == TextureKind::Volume) {
        LockedBox lb;
        ASSERT_EQ(t->LockBox(level, lb, nullptr, lock::kReadOnly), Result::Ok);
        EXPECT_TRUE(AllZero(lb.bits, static_cast<size_t>(lb.slicePitch) * std::max(1u, 2u >> level)));
        t->UnlockBox(level);
        continue;
      }
      for (uint32_t f = 0; f < (c.kind == TextureKind::Cube ? 6u : 1u); ++f) {
        LockedRect lr;
        const auto face = static_cast<CubeFace>(f);
        ASSERT_EQ(c.kind == TextureKind::Cube ? t->LockFace(face, level, lr, nullptr, lock::kReadOnly)
                                              : t->LockRect(level, lr, nullptr, lock::kReadOnly),
                  Result::Ok);
        for (uint32_t y = 0; y < (4u >> level); ++y)
          EXPECT_TRUE(AllZero(static_cast<uint8_t*>(lr.bits) + y * lr.pitch, rowBytes)) << "level " << level << " face " << f;
        if (c.kind == TextureKind::Cube) t->UnlockFace(face, level);
        else t->UnlockRect(level);
      }
    }
  }

  // A corner written on the CPU: the GPU samples it there and zeroes beside
  // it. A level discarded and filled whole holds what was put in it.
  FreeDirtyMemory(4 * 4 * 4);
  auto flat = device_->CreateTexture(4, 4, 1, 0, Format::A8R8G8B8, Pool::Managed);
  ASSERT_NE(flat, nullptr);
  LockedRect lr;
  Rect corner{0, 0, 2, 2};
  ASSERT_EQ(flat->LockRect(0, lr, &corner, 0), Result::Ok);
  const uint32_t red = 0xFFFF0000, blue = 0xFF0000FF;
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) std::memcpy(static_cast<uint8_t*>(lr.bits) + y * lr.pitch + x * 4, &red, 4);
  flat->UnlockRect(0);
  device_->SetTexture(0, flat.get());
  Clear(0xFFFFFFFF);
  CoordQuad(0.1f, 0.1f, 0);
  EXPECT_TRUE(Near(At(8, 8), red)) << std::hex << At(8, 8);
  Clear(0xFFFFFFFF);
  CoordQuad(0.9f, 0.9f, 0);
  EXPECT_TRUE(Near(At(8, 8), 0)) << std::hex << At(8, 8);

  ASSERT_EQ(flat->LockRect(0, lr, nullptr, lock::kDiscard), Result::Ok);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) std::memcpy(static_cast<uint8_t*>(lr.bits) + y * lr.pitch + x * 4, &blue, 4);
  flat->UnlockRect(0);
  auto back = device_->ReadPixels(flat->SurfaceLevel(0));
  ASSERT_EQ(back.size(), 16u);
  for (uint32_t texel : back) EXPECT_EQ(texel, blue);
  Clear(0xFFFFFFFF);
  CoordQuad(0.9f, 0.9f, 0);
  EXPECT_TRUE(Near(At(8, 8), blue)) << std::hex << At(8, 8);
}

TEST_F(DeviceResources, CubeFaceRenderTargetsFeedTheirFace) {
  auto cube = device_->CreateCubeTexture(kSize, 1, usage::kRenderTarget, Format::A8R8G8B8, Pool::Default);
  ASSERT_NE(cube, nullptr);
  ASSERT_EQ(device_->SetRenderTarget(0, cube->CubeMapSurface(CubeFace::PositiveY, 0)), Result::Ok);
  Clear(0xFF203040);
  ASSERT_EQ(device_->SetRenderTarget(0, device_->GetBackBuffer()), Result::Ok);
  device_->SetTexture(0, cube.get());
  Clear(0xFF000000);
  CoordQuad(0.1f, 1, 0.1f);
  EXPECT_TRUE(Near(At(8, 8), 0xFF203040)) << std::hex << At(8, 8);
}

TEST_F(DeviceResources, VolumeTexturesLockByBoxAndSampleBySlice) {
  auto volume = device_->CreateVolumeTexture(2, 2, 4, 1, 0, Format::A8R8G8B8, Pool::Managed);
  ASSERT_NE(volume, nullptr);
  EXPECT_EQ(volume->Kind(), TextureKind::Volume);
  EXPECT_EQ(volume->LevelDepth(0), 4u);
  EXPECT_EQ(volume->SurfaceLevel(0), nullptr);
  LockedRect rect;
  EXPECT_EQ(volume->LockRect(0, rect, nullptr, 0), Result::InvalidCall);
  const uint32_t slices[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
  LockedBox lb;
  ASSERT_EQ(volume->LockBox(0, lb, nullptr, 0), Result::Ok);
  EXPECT_EQ(lb.rowPitch, 8);
  EXPECT_EQ(lb.slicePitch, 16);
  for (int z = 0; z < 4; ++z)
    for (int i = 0; i < 4; ++i) std::memcpy(static_cast<uint8_t*>(lb.bits) + z * lb.slicePitch + i * 4, &slices[z], 4);
  ASSERT_EQ(volume->UnlockBox(0), Result::Ok);
  // A box past the volume, or an empty one, is refused.
  Box outside{0, 0, 2, 2, 3, 5};
  EXPECT_EQ(volume->LockBox(0, lb, &outside, 0), Result::InvalidCall);
  Box empty{0, 0, 2, 2, 2, 2};
  EXPECT_EQ(volume->LockBox(0, lb, &empty, 0), Result::InvalidCall);
  // One slice rewritten through a box lock.
  Box third{0, 0, 2, 2, 2, 3};
  ASSERT_EQ(volume->LockBox(0, lb, &third, 0), Result::Ok);
  const uint32_t grey = 0xFF808080;
  for (int i = 0; i < 4; ++i) std::memcpy(static_cast<uint8_t*>(lb.bits) + i * 4, &grey, 4);
  volume->UnlockBox(0);

  device_->SetTexture(0, volume.get());
  const uint32_t want[4] = {slices[0], slices[1], grey, slices[3]};
  for (int z = 0; z < 4; ++z) {
    Clear(0xFF000000);
    CoordQuad(0.5f, 0.5f, (z + 0.5f) / 4);
    EXPECT_TRUE(Near(At(8, 8), want[z])) << "slice " << z << " got " << std::hex << At(8, 8);
  }
}

TEST_F(DeviceResources, GeneratedCameraSpaceNormalsPointAsDirect3DsDo) {
  // Identity matrices: camera space is clip space; a quad facing the viewer has
  // the normal (0, 0, -1), which a cube map shows as its negative-z face.
  struct V {
    float x, y, z, nx, ny, nz;
  } q[4] = {{-1, 1, 0.5f, 0, 0, -1}, {1, 1, 0.5f, 0, 0, -1}, {-1, -1, 0.5f, 0, 0, -1}, {1, -1, 0.5f, 0, 0, -1}};
  auto cube = FaceCube();
  device_->SetTexture(0, cube.get());
  device_->SetTextureStageState(0, TextureStageState::TexCoordIndex, tci::kCameraSpaceNormal);
  device_->SetFVF(fvf::kXyz | fvf::kNormal);
  Clear(0xFF000000);
  ASSERT_EQ(device_->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, q, sizeof(V)), Result::Ok);
  EXPECT_TRUE(Near(At(8, 8), kFaces[5])) << std::hex << At(8, 8);
  for (auto& v : q) v.nz = 1;
  Clear(0xFF000000);
  ASSERT_EQ(device_->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, q, sizeof(V)), Result::Ok);
  EXPECT_TRUE(Near(At(8, 8), kFaces[4])) << std::hex << At(8, 8);
}

TEST_F(DeviceResources, DeclarationsDrawAsTheirVertexFormatCodes) {
  const VertexElement elements[] = {{0, 0, DeclType::Float4, 0, DeclUsage::PositionT, 0},
                                    {0, 16, DeclType::Color, 0, DeclUsage::Color, 0}};
  auto decl = device_->CreateVertexDeclaration(elements, 2);
  ASSERT_NE(decl, nullptr);
  EXPECT_EQ(decl->Elements().size(), 2u);
  const float e = kSize - 0.5f;
  TLColour q[4] = {{-0.5f, -0.5f, 0.5f, 1, 0xFF336699}, {e, -0.5f, 0.5f, 1, 0xFF336699},
                   {-0.5f, 7.5f, 0.5f, 1, 0xFF336699}, {e, 7.5f, 0.5f, 1, 0xFF336699}};
  Clear(0xFF000000);
  ASSERT_EQ(device_->SetVertexDeclaration(decl.get()), Result::Ok);
  ASSERT_EQ(device_->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, q, sizeof(TLColour)), Result::Ok);
  EXPECT_EQ(At(3, 7), 0xFF336699u);
  EXPECT_EQ(At(3, 8), 0xFF000000u);
  // SetFVF takes the code back.
  device_->SetFVF(kTLColourFvf);
  EXPECT_EQ(device_->GetVertexDeclaration(), nullptr);

  struct Bad {
    const char* name;
    VertexElement elements[2];
  } bad[] = {
      {"overlapping elements", {{0, 0, DeclType::Float3, 0, DeclUsage::Position, 0}, {0, 8, DeclType::Color, 0, DeclUsage::Color, 0}}},
      {"second stream", {{0, 0, DeclType::Float3, 0, DeclUsage::Position, 0}, {1, 0, DeclType::Color, 0, DeclUsage::Color, 0}}},
      {"unknown type", {{0, 0, DeclType::Float3, 0, DeclUsage::Position, 0}, {0, 12, static_cast<DeclType>(99), 0, DeclUsage::Color, 0}}},
      {"repeated use", {{0, 0, DeclType::Float3, 0, DeclUsage::Position, 0}, {0, 12, DeclType::Float3, 0, DeclUsage::Position, 0}}},
  };
  for (const auto& b : bad) EXPECT_EQ(device_->CreateVertexDeclaration(b.elements, 2), nullptr) << b.name;

  // A declaration that only a vertex shader can read is refused without one.
  const VertexElement floatColour[] = {{0, 0, DeclType::Float3, 0, DeclUsage::Position, 0},
                                       {0, 12, DeclType::Float4, 0, DeclUsage::Color, 0}};
  auto shaderOnly = device_->CreateVertexDeclaration(floatColour, 2);
  ASSERT_NE(shaderOnly, nullptr);
  device_->SetVertexDeclaration(shaderOnly.get());
  float v[3 * 7] = {};
  EXPECT_EQ(device_->DrawPrimitiveUP(PrimitiveType::TriangleList, 1, v, 28), Result::InvalidCall);
}

const char* kVertexShader = R"(#version 130
in vec3 vPosition;
in vec4 vColor0;
uniform vec4 vc[4];
out vec4 colour;
void main() {
  gl_Position = vec4(vPosition, 1.0);
  colour = vColor0 * vc[2];
}
)";

const char* kPixelShader = R"(#version 130
in vec4 colour;
uniform vec4 pc[2];
uniform vec4 tint;
void main() { gl_FragColor = colour * pc[1] + tint; }
)";

TEST_F(DeviceResources, ShaderProgramsTakeConstantsByRegisterAndByName) {
  std::string log;
  auto program = device_->CreateShaderProgram(kVertexShader, kPixelShader, &log);
  ASSERT_NE(program, nullptr) << log;
  ASSERT_EQ(device_->SetShaderProgram(program.get()), Result::Ok);
  const float half[4] = {0.5f, 0.5f, 0.5f, 1}, most[4] = {0.8f, 0.6f, 0.4f, 1}, tint[4] = {0.1f, 0, 0.2f, 0};
  ASSERT_EQ(device_->SetVertexShaderConstantF(2, half, 1), Result::Ok);
  ASSERT_EQ(device_->SetPixelShaderConstantF(1, most, 1), Result::Ok);
  EXPECT_TRUE(program->HasConstant("tint"));
  ASSERT_EQ(program->SetFloats("tint", tint, 4), Result::Ok);
  float back[4] = {};
  device_->GetVertexShaderConstantF(2, back, 1);
  EXPECT_EQ(back[0], 0.5f);
  // The upper half of clip space (Direct3D's top rows), drawn with a vertex colour.
  const uint32_t c = 0xFFC08040;
  PosColour q[4] = {{-1, 1, 0.5f, c}, {1, 1, 0.5f, c}, {-1, 0, 0.5f, c}, {1, 0, 0.5f, c}};
  device_->SetFVF(kPosColourFvf);
  Clear(0xFF000000);
  ASSERT_EQ(device_->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, q, sizeof(PosColour)), Result::Ok);
  auto channel = [&](int s, int i) {
    float v = Ch(c, s) / 255.0f * half[i] * most[i] + tint[i];
    return static_cast<uint32_t>(std::lround(std::min(v, 1.0f) * 255));
  };
  uint32_t want = 0xFF000000u | channel(16, 0) << 16 | channel(8, 1) << 8 | channel(0, 2);
  EXPECT_TRUE(Near(At(4, 0), want)) << std::hex << At(4, 0) << " want " << want;
  EXPECT_TRUE(Near(At(4, 7), want));
  EXPECT_EQ(At(4, 8), 0xFF000000u);

  // Named constants check their name, type and size.
  EXPECT_EQ(program->SetFloats("missing", tint, 4), Result::InvalidCall);
  EXPECT_EQ(program->SetFloats("tint", tint, 3), Result::InvalidCall);
  float many[8] = {};
  EXPECT_EQ(program->SetFloats("tint", many, 8), Result::InvalidCall);
  const int32_t one = 1;
  EXPECT_EQ(program->SetInts("tint", &one, 1), Result::InvalidCall);
  // Registers past the file are refused.
  EXPECT_EQ(device_->SetVertexShaderConstantF(255, many, 2), Result::InvalidCall);
  EXPECT_EQ(device_->SetPixelShaderConstantF(224, many, 1), Result::InvalidCall);

  // Changed registers reach the program at the next draw; without the
  // program the fixed-function stages draw again.
  const float quarter[4] = {0.25f, 0.25f, 0.25f, 1};
  device_->SetVertexShaderConstantF(2, quarter, 1);
  const float none[4] = {0, 0, 0, 0};
  program->SetFloats("tint", none, 4);
  Clear(0xFF000000);
  device_->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, q, sizeof(PosColour));
  uint32_t want2 = 0xFF000000u | static_cast<uint32_t>(std::lround(0xC0 / 255.0f * 0.25f * 0.8f * 255)) << 16;
  EXPECT_TRUE(Near(At(4, 2) & 0xFFFF0000u, want2)) << std::hex << At(4, 2);
  device_->SetShaderProgram(nullptr);
  Clear(0xFF000000);
  device_->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, q, sizeof(PosColour));
  EXPECT_EQ(At(4, 2), c);
}

TEST_F(DeviceResources, BrokenShadersReportWhy) {
  std::string log;
  EXPECT_EQ(device_->CreateShaderProgram("#version 130\nvoid main() { nonsense; }\n", "", &log), nullptr);
  EXPECT_FALSE(log.empty());
  EXPECT_EQ(device_->CreateShaderProgram("", "", &log), nullptr);
}

TEST_F(DeviceResources, DynamicBuffersKeepWhatDiscardAndNoOverwritePromise) {
  // Six quads' worth of room; each draw covers one row band.
  constexpr uint32_t kQuad = 4 * sizeof(TLColour);
  auto vb = device_->CreateVertexBuffer(kQuad * 3, usage::kDynamic | usage::kWriteOnly, kTLColourFvf, Pool::Default);
  ASSERT_NE(vb, nullptr);
  device_->SetFVF(kTLColourFvf);
  device_->SetStreamSource(0, vb.get(), 0, sizeof(TLColour));
  auto write = [&](uint32_t slot, int band, uint32_t colour, uint32_t flags) {
    void* p = nullptr;
    ASSERT_EQ(vb->Lock(slot * kQuad, kQuad, &p, flags), Result::Ok);
    float top = band * 4 - 0.5f, bottom = top + 4, e = kSize - 0.5f;
    TLColour q[4] = {{-0.5f, top, 0.5f, 1, colour}, {e, top, 0.5f, 1, colour},
                     {-0.5f, bottom, 0.5f, 1, colour}, {e, bottom, 0.5f, 1, colour}};
    std::memcpy(p, q, kQuad);
    ASSERT_EQ(vb->Unlock(), Result::Ok);
  };
  Clear(0xFF000000);
  write(0, 0, 0xFFFF0000, lock::kDiscard);
  device_->DrawPrimitive(PrimitiveType::TriangleStrip, 0, 2);
  write(1, 1, 0xFF00FF00, lock::kNoOverwrite);  // appends: the first draw is untouched
  device_->DrawPrimitive(PrimitiveType::TriangleStrip, 4, 2);
  write(0, 2, 0xFF0000FF, lock::kDiscard);  // fresh storage: earlier draws keep theirs
  device_->DrawPrimitive(PrimitiveType::TriangleStrip, 0, 2);
  write(2, 3, 0xFFFFFFFF, lock::kNoOverwrite);
  device_->DrawPrimitive(PrimitiveType::TriangleStrip, 8, 2);
  EXPECT_EQ(At(4, 1), 0xFFFF0000u);
  EXPECT_EQ(At(4, 5), 0xFF00FF00u);
  EXPECT_EQ(At(4, 9), 0xFF0000FFu);
  EXPECT_EQ(At(4, 13), 0xFFFFFFFFu);
}

// Small buffers that never change share GL storage with each other: each
// draw must still read its own vertices and indices (offsets, base vertices
// and start indices into the shared storage), a buffer written after a draw
// read it must not change what others draw, a released buffer's room must
// serve a new buffer, and reads must see what was written.
TEST_F(DeviceResources, SmallBuffersDrawTheirOwnVerticesAndIndices) {
  for (TransformState t : {TransformState::World, TransformState::View, TransformState::Projection})
    device_->SetTransform(t, DeviceMatrix::Identity());
  device_->SetFVF(kPosColourFvf);
  // Quad k of a buffer covers band `band + k` (four rows each, from the top).
  auto vertices = [&](int band, std::initializer_list<uint32_t> colours) {
    auto vb = device_->CreateVertexBuffer(static_cast<uint32_t>(colours.size() * 4 * sizeof(PosColour)), 0,
                                          kPosColourFvf, Pool::Managed);
    EXPECT_NE(vb, nullptr);
    void* p = nullptr;
    EXPECT_EQ(vb->Lock(0, 0, &p, 0), Result::Ok);
    auto* v = static_cast<PosColour*>(p);
    for (uint32_t colour : colours) {
      float top = 1.0f - band * 0.5f, bottom = top - 0.5f;
      *v++ = {-1, top, 0.5f, colour};
      *v++ = {1, top, 0.5f, colour};
      *v++ = {-1, bottom, 0.5f, colour};
      *v++ = {1, bottom, 0.5f, colour};
      ++band;
    }
    EXPECT_EQ(vb->Unlock(), Result::Ok);
    return vb;
  };
  // Two quads' indices, the second quad's counted from vertex `second`.
  auto indices = [&](Format format, uint32_t second) {
    const uint32_t size = format == Format::Index32 ? 4 : 2;
    auto ib = device_->CreateIndexBuffer(12 * size, 0, format, Pool::Managed);
    EXPECT_NE(ib, nullptr);
    void* p = nullptr;
    EXPECT_EQ(ib->Lock(0, 0, &p, 0), Result::Ok);
    const uint32_t quad[6] = {0, 1, 2, 2, 1, 3};
    for (int i = 0; i < 12; ++i) {
      uint32_t index = quad[i % 6] + (i < 6 ? 0 : second);
      if (size == 4) static_cast<uint32_t*>(p)[i] = index;
      else static_cast<uint16_t*>(p)[i] = static_cast<uint16_t>(index);
    }
    EXPECT_EQ(ib->Unlock(), Result::Ok);
    return ib;
  };
  auto draw = [&](VertexBuffer* vb, IndexBuffer* ib, int32_t baseVertex, uint32_t startIndex) {
    ASSERT_EQ(device_->SetStreamSource(0, vb, 0, sizeof(PosColour)), Result::Ok);
    ASSERT_EQ(device_->SetIndices(ib), Result::Ok);
    ASSERT_EQ(device_->DrawIndexedPrimitive(PrimitiveType::TriangleList, baseVertex, 0, 4, startIndex, 2), Result::Ok);
  };
  auto band = [&](int b) { return At(8, b * 4 + 2); };
  using Bands = std::array<uint32_t, 4>;
  auto bands = [&] { return Bands{band(0), band(1), band(2), band(3)}; };

  auto red = vertices(0, {0xFFFF0000});
  auto pair = vertices(1, {0xFF00FF00, 0xFF0000FF});  // bands 1 (green) and 2 (blue)
  auto white = vertices(3, {0xFFFFFFFF});
  auto short16 = indices(Format::Index16, 4);
  auto long32 = indices(Format::Index32, 4);
  auto plain = indices(Format::Index16, 0);
  Clear(0xFF000000);
  draw(red.get(), short16.get(), 0, 0);
  draw(pair.get(), long32.get(), 0, 6);   // the second quad by its indices
  draw(pair.get(), plain.get(), 0, 0);    // the first quad
  draw(white.get(), short16.get(), 0, 0);
  EXPECT_EQ(bands(), (Bands{0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF}));

  // Written after a draw read it: the band drawn before keeps its colour,
  // the next draw shows the new one, and the others draw as before.
  Clear(0xFF000000);
  draw(pair.get(), plain.get(), 4, 0);  // the second quad by the base vertex
  const PosColour yellow[4] = {{-1, 0, 0.5f, 0xFFFFFF00}, {1, 0, 0.5f, 0xFFFFFF00},
                               {-1, -0.5f, 0.5f, 0xFFFFFF00}, {1, -0.5f, 0.5f, 0xFFFFFF00}};
  ASSERT_EQ(pair->Write(4 * sizeof(PosColour), sizeof(yellow), yellow), Result::Ok);
  EXPECT_EQ(band(2), 0xFF0000FFu);
  draw(red.get(), plain.get(), 0, 0);
  draw(pair.get(), short16.get(), 0, 6);
  EXPECT_EQ(band(0), 0xFFFF0000u);
  EXPECT_EQ(band(2), 0xFFFFFF00u);
  void* read = nullptr;
  ASSERT_EQ(pair->Lock(0, 0, &read, lock::kReadOnly), Result::Ok);
  EXPECT_EQ(static_cast<PosColour*>(read)[4].colour, 0xFFFFFF00u);
  EXPECT_EQ(static_cast<PosColour*>(read)[0].colour, 0xFF00FF00u);
  ASSERT_EQ(pair->Unlock(), Result::Ok);

  // A buffer never drawn, written and read back.
  auto unseen = vertices(2, {0xFF000080});
  ASSERT_EQ(unseen->Write(0, sizeof(yellow), yellow), Result::Ok);
  ASSERT_EQ(unseen->Lock(0, 0, &read, lock::kReadOnly), Result::Ok);
  EXPECT_EQ(static_cast<PosColour*>(read)[3].colour, 0xFFFFFF00u);
  ASSERT_EQ(unseen->Unlock(), Result::Ok);

  // A released buffer's room taken by a new one of the same size.
  red.reset();
  auto cyan = vertices(0, {0xFF00FFFF});
  Clear(0xFF000000);
  draw(cyan.get(), plain.get(), 0, 0);
  draw(white.get(), short16.get(), 0, 0);
  draw(pair.get(), long32.get(), 0, 0);
  EXPECT_EQ(bands(), (Bands{0xFF00FFFF, 0xFF00FF00, 0xFF000000, 0xFFFFFFFF}));

  // Two neighbours released and a buffer of both their sizes made: it must
  // not reach into the buffers on either side.
  auto first = vertices(0, {0xFF800000});
  auto second = vertices(1, {0xFF008000});
  auto third = vertices(2, {0xFF000080});
  auto fourth = vertices(3, {0xFF808080});
  second.reset();
  third.reset();
  auto both = vertices(1, {0xFFFF00FF, 0xFFFF8000});
  Clear(0xFF000000);
  draw(first.get(), plain.get(), 0, 0);
  draw(both.get(), short16.get(), 0, 0);
  draw(both.get(), short16.get(), 0, 6);
  draw(fourth.get(), plain.get(), 0, 0);
  EXPECT_EQ(bands(), (Bands{0xFF800000, 0xFFFF00FF, 0xFFFF8000, 0xFF808080}));

  // Buffers whose sizes are no whole number of rooms, released between live
  // ones in either order: their rooms join, a buffer of the joint room lands
  // where the first of them stood, and the live buffers on both sides draw
  // what they held.
  auto quads = vertices(0, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF});
  // `count` indices that draw quad `q` of `quads` again and again.
  auto quadIndices = [&](Format format, uint32_t count, uint32_t q) {
    const uint32_t size = format == Format::Index32 ? 4 : 2;
    auto ib = device_->CreateIndexBuffer(count * size, 0, format, Pool::Managed);
    EXPECT_NE(ib, nullptr);
    void* p = nullptr;
    EXPECT_EQ(ib->Lock(0, 0, &p, 0), Result::Ok);
    const uint32_t quad[6] = {0, 1, 2, 2, 1, 3};
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t index = quad[i % 6] + 4 * q;
      if (size == 4) static_cast<uint32_t*>(p)[i] = index;
      else static_cast<uint16_t*>(p)[i] = static_cast<uint16_t>(index);
    }
    EXPECT_EQ(ib->Unlock(), Result::Ok);
    return ib;
  };
  auto placed = [](const std::unique_ptr<IndexBuffer>& ib) {
    const auto* impl = static_cast<const IndexBufferImpl*>(ib.get());
    return std::pair{impl->glName, impl->glOffset};
  };
  for (bool firstGoesFirst : {true, false}) {
    SCOPED_TRACE(firstGoesFirst ? "released in order" : "released in reverse order");
    auto before = quadIndices(Format::Index16, 12, 0);  // 24 bytes
    auto gone1 = quadIndices(Format::Index32, 12, 1);   // 48 bytes
    auto gone2 = quadIndices(Format::Index16, 6, 2);    // 12 bytes
    auto after = quadIndices(Format::Index32, 9, 3);    // 36 bytes
    const auto where = placed(gone1);
    ASSERT_TRUE(static_cast<const IndexBufferImpl*>(gone1.get())->glShared);
    if (firstGoesFirst) {
      gone1.reset();
      gone2.reset();
    } else {
      gone2.reset();
      gone1.reset();
    }
    // The two rooms together: 64 bytes each.
    auto joint = quadIndices(Format::Index16, 64, 1);
    EXPECT_EQ(placed(joint), where);
    auto small = quadIndices(Format::Index16, 3, 2);  // 6 bytes: a room of its own after them
    Clear(0xFF000000);
    draw(quads.get(), before.get(), 0, 0);
    draw(quads.get(), joint.get(), 0, 54);
    draw(quads.get(), after.get(), 0, 3);
    EXPECT_EQ(bands(), (Bands{0xFFFF0000, 0xFF00FF00, 0xFF000000, 0xFFFFFFFF}));
    Clear(0xFF000000);
    ASSERT_EQ(device_->SetIndices(small.get()), Result::Ok);
    ASSERT_EQ(device_->DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 0, 16, 0, 1), Result::Ok);
    EXPECT_EQ(At(1, 9), 0xFF0000FFu);  // the quad's upper left half
  }

  // Indices that also address vertices past the buffers drawn (a second quad
  // counted from vertex 100): the draws whose own indices lie inside draw
  // their whole quads, with and without a base vertex, and the one past the
  // end is refused.
  auto far = indices(Format::Index16, 100);
  auto green = vertices(1, {0xFF00FF00});
  Clear(0xFF000000);
  draw(green.get(), far.get(), 0, 0);
  draw(quads.get(), far.get(), 8, 0);  // quad 2, by the base vertex
  ASSERT_EQ(device_->SetStreamSource(0, quads.get(), 0, sizeof(PosColour)), Result::Ok);
  EXPECT_EQ(device_->DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 0, 4, 6, 2), Result::InvalidCall);
  EXPECT_EQ(bands(), (Bands{0xFF000000, 0xFF00FF00, 0xFF0000FF, 0xFF000000}));
}

}  // namespace device_resources_test
