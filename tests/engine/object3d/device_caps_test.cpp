// The device capability queries: every flag against its own bit and word on
// a null device with a set record, the values and shader versions, and the
// real backend's answers against what it makes.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>

#include "engine/commands/caps.h"
#include "engine/core/core_data.h"
#include "engine/core/module_link_table.h"
#include "engine/object3d/device_caps.h"
#include "platform/device.h"
#include "platform/window.h"

namespace {

namespace o3 = engine::object3d;
using platform::Caps;

// Checks the device capability queries by opening a device, giving it a chosen capability record
// and reading that record back through the queries, their entry twins and a few commands. The
// fixture installs a link table whose display entry returns this pointer, so the queries see
// whatever device a test has opened, or null if it opened none. Table-driven tests cover flags,
// values and shader versions on a null device. The last test opens the real backend and holds its
// answers against the textures it actually creates.
platform::Device* g_device = nullptr;
// The link table takes a plain function address, which cannot carry a fixture instance, so the
// device is passed through the global.
platform::Device* TestDevice() { return g_device; }

class DeviceCaps : public ::testing::Test {
 protected:
  // The current table is saved before it is replaced. links_ starts value-initialised and receives
  // only the display entry, the one link these tests supply to the queries.
  void SetUp() override {
    core_ = engine::core::GetCoreData();
    savedLinks_ = core_->Links;
    links_.display.GetDirect3DDevice = &TestDevice;
    core_->Links = &links_;
  }
  // The global is cleared first so that it never points at a destroyed device, and the device goes
  // before the window it was created on. The old table must be put back because links_ dies with
  // the fixture while the core data lives on.
  void TearDown() override {
    g_device = nullptr;
    device_.reset();
    window_.reset();
    core_->Links = savedLinks_;
  }
  void OpenNull() {
    device_ = platform::CreateNullDevice(platform::PresentParams{});
    // device_ keeps ownership; the global is only a view of it and is valid until TearDown.
    g_device = device_.get();
  }
  // Returns false when there is no window, no device, or when the device handed back is itself a
  // null device. g_device is set only on success, so after a failed open the queries still see no
  // device.
  bool OpenReal() {
    platform::SetBackend(platform::Backend::Real);
    platform::WindowDesc desc;
    desc.width = 64;
    desc.height = 48;
    window_ = platform::CreateWindow(desc);
    if (!window_) return false;
    platform::PresentParams params;
    params.backBufferWidth = 64;
    params.backBufferHeight = 48;
    device_ = platform::CreateDevice(window_.get(), params);
    if (!device_ || device_->IsNull()) return false;
    g_device = device_.get();
    return true;
  }
  // A record with every capability word empty.
  static Caps Bare() {
    // Only the six flag words are cleared. Streams, shader versions, limits and the device type
    // keep the defaults of Caps, so a test that depends on one of them has to set it itself.
    Caps caps;
    caps.caps2 = caps.devCaps = caps.primitiveMiscCaps = caps.rasterCaps = caps.textureCaps = caps.lineCaps = 0;
    return caps;
  }

  engine::core::CoreData* core_ = nullptr;
  engine::core::ModuleLinkTable* savedLinks_ = nullptr;
  engine::core::ModuleLinkTable links_{};
  // Declared before device_ so that implicit destruction, which runs in reverse order, also
  // releases the device first.
  std::unique_ptr<platform::Window> window_;
  std::unique_ptr<platform::Device> device_;
};

// Each flag query with the word it reads and the bit of the device record
// format, written out here on their own.
struct FlagCase {
  const char* name;
  int32_t (*query)();
  // The entry answers in a single byte, so the masked bit cannot simply be passed on: 0x00100000
  // cut to eight bits would be 0. The tests therefore expect exactly 1.
  uint8_t (*entry)();
  // A pointer to member lets one loop write to whichever word a row names.
  uint32_t Caps::*word;
  uint32_t bit;
};

// The same bit value appears under different words: 0x00020000 stands in caps2, devCaps and
// primitiveMiscCaps for three different flags. A row is therefore only right as a pair of word and
// bit, and a new flag needs both.
const FlagCase kFlags[] = {
    {"CalibrateGamma", o3::DeviceCapCalibrateGamma, o3::DeviceCapCalibrateGammaEntry, &Caps::caps2, 0x00100000},
    {"FullscreenGamma", o3::DeviceCapFullscreenGamma, o3::DeviceCapFullscreenGammaEntry, &Caps::caps2, 0x00020000},
    {"BltSysToNonLocal", o3::DeviceCapBltSysToNonLocal, o3::DeviceCapBltSysToNonLocalEntry, &Caps::devCaps, 0x00020000},
    {"RenderAfterFlip", o3::DeviceCapRenderAfterFlip, o3::DeviceCapRenderAfterFlipEntry, &Caps::devCaps, 0x00000800},
    {"DrawPrimTLVertex", o3::DeviceCapDrawPrimTLVertex, o3::DeviceCapDrawPrimTLVertexEntry, &Caps::devCaps, 0x00000400},
    {"HWTransformAndLight", o3::DeviceCapHWTransformAndLight, o3::DeviceCapHWTransformAndLightEntry, &Caps::devCaps,
     0x00010000},
    {"SeparateTextureMemories", o3::DeviceCapSeparateTextureMemories, o3::DeviceCapSeparateTextureMemoriesEntry,
     &Caps::devCaps, 0x00004000},
    {"TextureSystemMemory", o3::DeviceCapTextureSystemMemory, o3::DeviceCapTextureSystemMemoryEntry, &Caps::devCaps,
     0x00000100},
    {"TextureVideoMemory", o3::DeviceCapTextureVideoMemory, o3::DeviceCapTextureVideoMemoryEntry, &Caps::devCaps,
     0x00000200},
    {"TextureNonLocalVidMem", o3::DeviceCapTextureNonLocalVidMem, o3::DeviceCapTextureNonLocalVidMemEntry,
     &Caps::devCaps, 0x00001000},
    {"TLVertexSystemMemory", o3::DeviceCapTLVertexSystemMemory, o3::DeviceCapTLVertexSystemMemoryEntry,
     &Caps::devCaps, 0x00000040},
    {"TLVertexVideoMemory", o3::DeviceCapTLVertexVideoMemory, o3::DeviceCapTLVertexVideoMemoryEntry, &Caps::devCaps,
     0x00000080},
    {"BlendOp", o3::DeviceCapBlendOp, o3::DeviceCapBlendOpEntry, &Caps::primitiveMiscCaps, 0x00000800},
    {"ClipPlaneScaledPoints", o3::DeviceCapClipPlaneScaledPoints, o3::DeviceCapClipPlaneScaledPointsEntry,
     &Caps::primitiveMiscCaps, 0x00000100},
    {"ClipTLVerts", o3::DeviceCapClipTLVerts, o3::DeviceCapClipTLVertsEntry, &Caps::primitiveMiscCaps, 0x00000200},
    {"ColorWriteEnable", o3::DeviceCapColorWriteEnable, o3::DeviceCapColorWriteEnableEntry, &Caps::primitiveMiscCaps,
     0x00000080},
    {"CullCCW", o3::DeviceCapCullCCW, o3::DeviceCapCullCCWEntry, &Caps::primitiveMiscCaps, 0x00000040},
    {"CullCW", o3::DeviceCapCullCW, o3::DeviceCapCullCWEntry, &Caps::primitiveMiscCaps, 0x00000020},
    {"SeparateAlphaBlend", o3::DeviceCapSeparateAlphaBlend, o3::DeviceCapSeparateAlphaBlendEntry,
     &Caps::primitiveMiscCaps, 0x00020000},
    {"ColorPerspective", o3::DeviceCapColorPerspective, o3::DeviceCapColorPerspectiveEntry, &Caps::rasterCaps,
     0x00400000},
    {"Dither", o3::DeviceCapDither, o3::DeviceCapDitherEntry, &Caps::rasterCaps, 0x00000001},
    {"FogRange", o3::DeviceCapFogRange, o3::DeviceCapFogRangeEntry, &Caps::rasterCaps, 0x00010000},
    {"FogTable", o3::DeviceCapFogTable, o3::DeviceCapFogTableEntry, &Caps::rasterCaps, 0x00000100},
    {"FogVertex", o3::DeviceCapFogVertex, o3::DeviceCapFogVertexEntry, &Caps::rasterCaps, 0x00000080},
    {"MipmapLodBias", o3::DeviceCapMipmapLodBias, o3::DeviceCapMipmapLodBiasEntry, &Caps::rasterCaps, 0x00002000},
    {"WBuffer", o3::DeviceCapWBuffer, o3::DeviceCapWBufferEntry, &Caps::rasterCaps, 0x00040000},
    {"WFog", o3::DeviceCapWFog, o3::DeviceCapWFogEntry, &Caps::rasterCaps, 0x00100000},
    {"ZFog", o3::DeviceCapZFog, o3::DeviceCapZFogEntry, &Caps::rasterCaps, 0x00200000},
    {"TextureAlpha", o3::DeviceCapTextureAlpha, o3::DeviceCapTextureAlphaEntry, &Caps::textureCaps, 0x00000004},
    {"CubeMap", o3::DeviceCapCubeMap, o3::DeviceCapCubeMapEntry, &Caps::textureCaps, 0x00000800},
    {"MipCubeMap", o3::DeviceCapMipCubeMap, o3::DeviceCapMipCubeMapEntry, &Caps::textureCaps, 0x00010000},
    {"MipMap", o3::DeviceCapMipMap, o3::DeviceCapMipMapEntry, &Caps::textureCaps, 0x00004000},
    {"MipVolumeMap", o3::DeviceCapMipVolumeMap, o3::DeviceCapMipVolumeMapEntry, &Caps::textureCaps, 0x00008000},
    {"NonPow2Conditional", o3::DeviceCapNonPow2Conditional, o3::DeviceCapNonPow2ConditionalEntry,
     &Caps::textureCaps, 0x00000100},
    {"Perspective", o3::DeviceCapPerspective, o3::DeviceCapPerspectiveEntry, &Caps::textureCaps, 0x00000001},
    {"Projected", o3::DeviceCapProjected, o3::DeviceCapProjectedEntry, &Caps::textureCaps, 0x00000400},
    {"SquareOnly", o3::DeviceCapSquareOnly, o3::DeviceCapSquareOnlyEntry, &Caps::textureCaps, 0x00000020},
    {"VolumeMap", o3::DeviceCapVolumeMap, o3::DeviceCapVolumeMapEntry, &Caps::textureCaps, 0x00002000},
    {"LineAlphaCmp", o3::DeviceCapLineAlphaCmp, o3::DeviceCapLineAlphaCmpEntry, &Caps::lineCaps, 0x08},
    {"LineBlend", o3::DeviceCapLineBlend, o3::DeviceCapLineBlendEntry, &Caps::lineCaps, 0x04},
    {"LineFog", o3::DeviceCapLineFog, o3::DeviceCapLineFogEntry, &Caps::lineCaps, 0x10},
    {"LineTexture", o3::DeviceCapLineTexture, o3::DeviceCapLineTextureEntry, &Caps::lineCaps, 0x01},
    {"LineZTest", o3::DeviceCapLineZTest, o3::DeviceCapLineZTestEntry, &Caps::lineCaps, 0x02},
};

// A flag is read from its own bit only: set alone it answers 1, and with
// every other bit of every word set it answers 0.
TEST_F(DeviceCaps, EveryFlagAnswersItsOwnBitInItsOwnWord) {
  OpenNull();
  for (const FlagCase& c : kFlags) {
    SCOPED_TRACE(c.name);
    // First half: a single bit in the whole record. A query that looks at another word or another
    // bit finds 0 here and fails.
    Caps only = Bare();
    only.*c.word = c.bit;
    device_->SetCaps(only);
    EXPECT_EQ(c.query(), 1);
    EXPECT_EQ(c.entry(), 1);

    // Second half: everything set except the bit itself. For Dither, bit 0x00000001, rasterCaps
    // becomes 0xfffffffe while the other five words stay 0xffffffff, so a query with too wide a
    // mask or the wrong word answers 1 and fails.
    Caps allBut = Bare();
    allBut.caps2 = allBut.devCaps = allBut.primitiveMiscCaps = allBut.rasterCaps = allBut.textureCaps =
        allBut.lineCaps = 0xffffffffu;
    allBut.*c.word = ~c.bit;
    device_->SetCaps(allBut);
    EXPECT_EQ(c.query(), 0);
    EXPECT_EQ(c.entry(), 0);
  }
}

TEST_F(DeviceCaps, SecondEntriesAndCommandsFollowTheirFlags) {
  OpenNull();
  struct Case {
    const char* name;
    int32_t (*read)();
    uint32_t Caps::*word;
    uint32_t bit;
  };
  // The lambdas bring entries and commands to one signature. The braces in int32_t{...} refuse a
  // narrowing conversion at compile time, and the leading :: picks the global command rather than
  // the function in o3.
  const Case cases[] = {
      {"SeparateAlphaBlend second", [] { return int32_t{o3::DeviceCapSeparateAlphaBlendSecondEntry()}; },
       &Caps::primitiveMiscCaps, 0x00020000},
      {"BltSysToNonLocal second", [] { return int32_t{o3::DeviceCapBltSysToNonLocalSecondEntry()}; }, &Caps::devCaps,
       0x00020000},
      {"LineFog command", [] { return ::DeviceCapLineFog(); }, &Caps::lineCaps, 0x10},
      {"BlendOp command", [] { return ::DeviceCapBlendOp(); }, &Caps::primitiveMiscCaps, 0x00000800},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Caps caps = Bare();
    // The empty record is asked first, so the 1 expected later can only come from the bit added in
    // between.
    device_->SetCaps(caps);
    EXPECT_EQ(c.read(), 0);
    caps.*c.word = c.bit;
    // The record is handed to the device again after the local copy has changed.
    device_->SetCaps(caps);
    EXPECT_EQ(c.read(), 1);
  }
}

TEST_F(DeviceCaps, ValuesComeFromTheRecord) {
  OpenNull();
  // The numbers set below all differ from one another, so a query that reads a neighbouring field,
  // such as height for width, gives a wrong result instead of passing by chance.
  Caps caps = Bare();
  caps.deviceType = platform::devicetype::kReference;
  caps.maxTextureWidth = 2048;
  caps.maxTextureHeight = 1024;
  caps.maxVolumeExtent = 256;
  caps.maxVertexShaderConst = 96;
  caps.maxActiveLights = 5;
  caps.pixelShader1xMaxValue = 8.0f;
  device_->SetCaps(caps);
  struct Case {
    const char* name;
    int32_t (*query)();
    int32_t (*entry)();
    int32_t expected;
  };
  const Case cases[] = {
      {"DeviceType", o3::DeviceCapDeviceType, o3::DeviceCapDeviceTypeEntry, 2},
      {"MaxTextureWidth", o3::DeviceCapMaxTextureWidth, o3::DeviceCapMaxTextureWidthEntry, 2048},
      {"MaxTextureHeight", o3::DeviceCapMaxTextureHeight, o3::DeviceCapMaxTextureHeightEntry, 1024},
      {"MaxVolumeExtent", o3::DeviceCapMaxVolumeExtent, o3::DeviceCapMaxVolumeExtentEntry, 256},
      {"MaxVertexShaderConst", o3::DeviceCapMaxVertexShaderConst, o3::DeviceCapMaxVertexShaderConstEntry, 96},
      {"MaxActiveLights", o3::DeviceCapMaxActiveLights, o3::DeviceCapMaxActiveLightsEntry, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.query(), c.expected);
    EXPECT_EQ(c.entry(), c.expected);
  }
  // The float at the entry, its raw bits from the implementation (8.0f is 0x41000000).
  EXPECT_EQ(o3::DeviceCapPixelShaderMaxValueEntry(), 8.0f);
  // The integer query returns the bit pattern, not the rounded value 8. Since 8.0 is 2 to the
  // power 3, the exponent field is 127 + 3 = 130 with an empty mantissa, which gives 0x41000000.
  EXPECT_EQ(o3::DeviceCapPixelShaderMaxValue(), 0x41000000);
}

TEST_F(DeviceCaps, ShaderVersionsNeedStreams) {
  OpenNull();
  struct Case {
    uint32_t version;
    uint32_t streams;
    float expected;
  };
  // The high byte is the major version and the low byte counts tenths: 0x0104 gives 1 + 4 / 10 =
  // 1.4. With 0 streams even 0x0200 answers 0, while a single stream is enough for the version to
  // show. In 0xff00 the major byte is read as signed, hence -1.
  const Case cases[] = {
      {0x0200, 16, 2.0f}, {0x0200, 0, 0.0f}, {0x0101, 1, 1.1f}, {0x0300, 4, 3.0f},
      {0x0104, 1, 1.4f},  {0x0000, 8, 0.0f}, {0xff00, 1, -1.0f},  // a negative major byte stays negative
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.version << " streams " << std::dec << c.streams);
    Caps caps = Bare();
    caps.maxStreams = c.streams;
    // Both versions get the same value so that one row serves both queries; this alone could not
    // reveal a mix-up of the two fields, which the check after the loop covers.
    caps.vertexShaderVersion = c.version;
    caps.pixelShaderVersion = c.version;
    device_->SetCaps(caps);
    // Values such as 1.1 have no exact float form, so the comparison allows a few units in the
    // last place.
    EXPECT_FLOAT_EQ(o3::DeviceCapVertexShaderVersion(), c.expected);
    EXPECT_FLOAT_EQ(o3::DeviceCapVertexShaderVersionEntry(), c.expected);
    EXPECT_FLOAT_EQ(o3::DeviceCapPixelShaderVersion(), c.expected);
    EXPECT_FLOAT_EQ(o3::DeviceCapPixelShaderVersionEntry(), c.expected);
  }
  // The two versions are read from their own fields.
  Caps caps = Bare();
  caps.maxStreams = 1;
  caps.vertexShaderVersion = 0x0101;
  caps.pixelShaderVersion = 0x0200;
  device_->SetCaps(caps);
  EXPECT_FLOAT_EQ(o3::DeviceCapVertexShaderVersion(), 1.1f);
  EXPECT_FLOAT_EQ(o3::DeviceCapPixelShaderVersion(), 2.0f);
}

TEST_F(DeviceCaps, ConstantsAnswerOneWithOrWithoutADevice) {
  struct Case {
    int32_t (*query)();
    uint8_t (*entry)();
  };
  const Case cases[] = {{o3::DeviceCapConstantA, o3::DeviceCapConstantAEntry},
                        {o3::DeviceCapConstantB, o3::DeviceCapConstantBEntry},
                        {o3::DeviceCapConstantC, o3::DeviceCapConstantCEntry},
                        {o3::DeviceCapConstantD, o3::DeviceCapConstantDEntry}};
  // The pass without a device has to come first, because OpenNull leaves one in place for the rest
  // of the test. The second pass uses an empty record, so no capability bit can account for the 1.
  for (int open = 0; open < 2; ++open) {
    if (open) {
      OpenNull();
      device_->SetCaps(Bare());
    }
    for (const Case& c : cases) {
      EXPECT_EQ(c.query(), 1);
      EXPECT_EQ(c.entry(), 1);
    }
  }
}

// Before a display exists every query answers 0 rather than reading nothing.
TEST_F(DeviceCaps, NoDeviceAnswersNothing) {
  // No device is opened here, so the display entry returns null and every flag query and its entry
  // must cope with that.
  for (const FlagCase& c : kFlags) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.query(), 0);
    EXPECT_EQ(c.entry(), 0);
  }
  EXPECT_EQ(o3::DeviceCapDeviceType(), 0);
  EXPECT_EQ(o3::DeviceCapMaxTextureWidth(), 0);
  EXPECT_EQ(o3::DeviceCapPixelShaderMaxValue(), 0);
  EXPECT_EQ(o3::DeviceCapVertexShaderVersion(), 0.0f);
  // The command layer must give the same 0 as the query beneath it.
  EXPECT_EQ(::DeviceCapBlendOp(), 0);
}

TEST_F(DeviceCaps, NullDeviceSaysItIsNoDrawingDevice) {
  // No record is set after opening, so the type read here is the one the null device reports by
  // itself.
  OpenNull();
  EXPECT_EQ(o3::DeviceCapDeviceType(), static_cast<int32_t>(platform::devicetype::kNullReference));
}

// The GL device reports what it then makes and draws: cube, volume and
// mipmapped textures exactly when it says so, textures up to its limits.
TEST_F(DeviceCaps, RealBackendAnswersAgreeWithWhatItMakes) {
  if (!OpenReal()) GTEST_FAIL() << "no GL device on this machine";
  EXPECT_EQ(o3::DeviceCapDeviceType(), static_cast<int32_t>(platform::devicetype::kHardware));
  const int32_t width = o3::DeviceCapMaxTextureWidth(), height = o3::DeviceCapMaxTextureHeight();
  // These are assertions because the limits are used as sizes below; a negative answer cast to
  // uint32_t would turn into a huge width.
  ASSERT_GE(width, 256);
  ASSERT_GE(height, 256);
  // The limit is tested from both sides: a texture exactly that wide must be made and one a single
  // texel wider must be refused. A height of 4 keeps the widest texture small in memory.
  EXPECT_NE(device_->CreateTexture(static_cast<uint32_t>(width), 4, 1, 0, platform::Format::A8R8G8B8,
                                   platform::Pool::Managed),
            nullptr);
  EXPECT_EQ(device_->CreateTexture(static_cast<uint32_t>(width) + 1, 4, 1, 0, platform::Format::A8R8G8B8,
                                   platform::Pool::Managed),
            nullptr);
  // Neither square-only nor power-of-two: a 12 x 20 texture is made.
  EXPECT_EQ(o3::DeviceCapSquareOnly(), 0);
  EXPECT_NE(device_->CreateTexture(12, 20, 1, 0, platform::Format::A8R8G8B8, platform::Pool::Managed), nullptr);

  // The level argument is 0 here, not 1 as in the textures above, so the level count read back
  // shows whether a mip chain was made.
  auto cube = device_->CreateCubeTexture(16, 0, 0, platform::Format::A8R8G8B8, platform::Pool::Managed);
  // Either outcome passes as long as answer and result agree; a device without cube textures must
  // report 0. The mip check needs a cube to inspect and is skipped without one.
  EXPECT_EQ(o3::DeviceCapCubeMap(), cube ? 1 : 0);
  if (cube) {
    EXPECT_EQ(o3::DeviceCapMipCubeMap(), cube->LevelCount() > 1 ? 1 : 0);
  }
  const int32_t extent = o3::DeviceCapMaxVolumeExtent();
  // The depth is the reported extent, so the limit itself is tried. If the extent is 0, a depth of
  // 8 is used instead, which keeps the request a real one and lets a refusal be matched with an
  // answer of 0.
  auto volume = device_->CreateVolumeTexture(8, 8, static_cast<uint32_t>(extent > 0 ? extent : 8), 1, 0,
                                             platform::Format::A8R8G8B8, platform::Pool::Managed);
  EXPECT_EQ(o3::DeviceCapVolumeMap(), volume ? 1 : 0);
  auto mipmapped = device_->CreateTexture(64, 64, 0, 0, platform::Format::A8R8G8B8, platform::Pool::Managed);
  // Must stop here on null, since the next check reads the level count through the pointer.
  ASSERT_NE(mipmapped, nullptr);
  EXPECT_EQ(o3::DeviceCapMipMap(), mipmapped->LevelCount() > 1 ? 1 : 0);

  // Paths the device draws through: blend operations, separate alpha
  // blending, both cull orders, the colour mask, vertex and pixel fog.
  for (int32_t (*query)() : {o3::DeviceCapBlendOp, o3::DeviceCapSeparateAlphaBlend, o3::DeviceCapCullCW,
                             o3::DeviceCapCullCCW, o3::DeviceCapColorWriteEnable, o3::DeviceCapFogVertex,
                             o3::DeviceCapFogTable, o3::DeviceCapDrawPrimTLVertex}) {
    EXPECT_EQ(query(), 1);
  }
  // No w-buffer and no gamma calibrator.
  EXPECT_EQ(o3::DeviceCapWBuffer(), 0);
  EXPECT_EQ(o3::DeviceCapCalibrateGamma(), 0);
  EXPECT_GE(o3::DeviceCapMaxActiveLights(), 1);
  // The real backend reports the largest finite float as its pixel shader maximum. It is read
  // through the entry, which returns a float, whereas the plain query would give raw bits.
  EXPECT_EQ(o3::DeviceCapPixelShaderMaxValueEntry(), std::numeric_limits<float>::max());
  // The same real record is read once more through the command layer.
  EXPECT_EQ(::DeviceCapBlendOp(), 1);
  EXPECT_EQ(::DeviceCapLineFog(), 1);
}

}  // namespace
