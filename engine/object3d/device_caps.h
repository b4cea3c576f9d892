/*
 * Declares a pair of functions for each row of one capability list, and beside them the queries
 * that answer with a number. The list is a macro that takes another macro, so these declarations,
 * their definitions and the filling of the module's entry table all expand from the same rows and
 * stay in step. For a listed flag the entry calls the implementation, which reads the record of
 * the device open at that moment. Nothing is remembered between calls, so the queries can be made
 * in any order, and an answer may change when the device does.
 */
#pragma once
// Questions about the display device's abilities, answered from the device's
// capability record (platform::Caps). Each flag query gives 1 when its bit is
// set in its capability word, else 0; without a device every query gives 0.
// The implementation answers a 32-bit integer, the module's entry a byte.
#include <cstdint>

// name, capability word, bit (platform::capbits)
#define VALTORIA_DEVICE_CAP_FLAGS(X)                                              \
  X(CalibrateGamma, caps2, caps2::kCanCalibrateGamma)                             \
  X(FullscreenGamma, caps2, caps2::kFullscreenGamma)                              \
  X(BltSysToNonLocal, devCaps, devcaps::kCanBltSysToNonLocal)                     \
  X(RenderAfterFlip, devCaps, devcaps::kCanRenderAfterFlip)                       \
  X(DrawPrimTLVertex, devCaps, devcaps::kDrawPrimTLVertex)                        \
  X(HWTransformAndLight, devCaps, devcaps::kHWTransformAndLight)                  \
  X(SeparateTextureMemories, devCaps, devcaps::kSeparateTextureMemories)          \
  X(TextureSystemMemory, devCaps, devcaps::kTextureSystemMemory)                  \
  X(TextureVideoMemory, devCaps, devcaps::kTextureVideoMemory)                    \
  X(TextureNonLocalVidMem, devCaps, devcaps::kTextureNonLocalVidMem)              \
  X(TLVertexSystemMemory, devCaps, devcaps::kTLVertexSystemMemory)                \
  X(TLVertexVideoMemory, devCaps, devcaps::kTLVertexVideoMemory)                  \
  X(BlendOp, primitiveMiscCaps, misc::kBlendOp)                                   \
  X(ClipPlaneScaledPoints, primitiveMiscCaps, misc::kClipPlaneScaledPoints)       \
  X(ClipTLVerts, primitiveMiscCaps, misc::kClipTLVerts)                           \
  X(ColorWriteEnable, primitiveMiscCaps, misc::kColorWriteEnable)                 \
  X(CullCCW, primitiveMiscCaps, misc::kCullCCW)                                   \
  X(CullCW, primitiveMiscCaps, misc::kCullCW)                                     \
  X(SeparateAlphaBlend, primitiveMiscCaps, misc::kSeparateAlphaBlend)             \
  X(ColorPerspective, rasterCaps, raster::kColorPerspective)                      \
  X(Dither, rasterCaps, raster::kDither)                                          \
  X(FogRange, rasterCaps, raster::kFogRange)                                      \
  X(FogTable, rasterCaps, raster::kFogTable)                                      \
  X(FogVertex, rasterCaps, raster::kFogVertex)                                    \
  X(MipmapLodBias, rasterCaps, raster::kMipmapLodBias)                            \
  X(WBuffer, rasterCaps, raster::kWBuffer)                                        \
  X(WFog, rasterCaps, raster::kWFog)                                              \
  X(ZFog, rasterCaps, raster::kZFog)                                              \
  X(TextureAlpha, textureCaps, texture::kAlpha)                                   \
  X(CubeMap, textureCaps, texture::kCubeMap)                                      \
  X(MipCubeMap, textureCaps, texture::kMipCubeMap)                                \
  X(MipMap, textureCaps, texture::kMipMap)                                        \
  X(MipVolumeMap, textureCaps, texture::kMipVolumeMap)                            \
  X(NonPow2Conditional, textureCaps, texture::kNonPow2Conditional)                \
  X(Perspective, textureCaps, texture::kPerspective)                              \
  X(Projected, textureCaps, texture::kProjected)                                  \
  X(SquareOnly, textureCaps, texture::kSquareOnly)                                \
  X(VolumeMap, textureCaps, texture::kVolumeMap)                                  \
  X(LineAlphaCmp, lineCaps, line::kAlphaCmp)                                      \
  X(LineBlend, lineCaps, line::kBlend)                                            \
  X(LineFog, lineCaps, line::kFog)                                                \
  X(LineTexture, lineCaps, line::kTexture)                                        \
  X(LineZTest, lineCaps, line::kZTest)

namespace engine::object3d {

// ---- Flag queries: DeviceCap<Name>() and DeviceCap<Name>Entry() ----
#define VALTORIA_DECLARE_DEVICE_CAP(name, word, bit) \
  int32_t DeviceCap##name();                         \
  uint8_t DeviceCap##name##Entry();
// The row for Dither becomes int32_t DeviceCapDither() and uint8_t DeviceCapDitherEntry(). Word
// and bit go unused in this expansion, so a file that includes this header needs no platform
// header for it. A new row also needs a member named DeviceCap<Name>Entry in
// core::Object3dEntries, because FillDeviceServiceEntries assigns one for every row; without it
// that file does not compile.
VALTORIA_DEVICE_CAP_FLAGS(VALTORIA_DECLARE_DEVICE_CAP)
#undef VALTORIA_DECLARE_DEVICE_CAP

// Second entries with the same answers.
uint8_t DeviceCapSeparateAlphaBlendSecondEntry();
// These two stand outside the list, so no expansion reaches them: their definitions and their
// places in the entry table are written by hand and must be kept up that way.
uint8_t DeviceCapBltSysToNonLocalSecondEntry();

// ---- Value queries ----
int32_t DeviceCapDeviceType();
// A value above 0x7fffffff is given as 2147483647, so a result never turns negative. A 0 may mean
// that no device is open or that the device reports 0; the answer alone does not tell which.
int32_t DeviceCapMaxTextureWidth();
int32_t DeviceCapMaxTextureHeight();
int32_t DeviceCapMaxVolumeExtent();
int32_t DeviceCapMaxVertexShaderConst();
int32_t DeviceCapMaxActiveLights();
// The implementation hands out the float's raw 32 bits; the entry the float.
int32_t DeviceCapPixelShaderMaxValue();
// The two forms are not interchangeable: where the entry gives 1.0, the implementation gives
// 1065353216, the same four bytes read as an integer. Code that calls the implementation has to
// copy the bits into a float before it compares them.
float DeviceCapPixelShaderMaxValueEntry();
// major + minor / 10 of the shader version; 0 when the device has no streams.
float DeviceCapVertexShaderVersion();
// A version word ending in 0x0104 gives 1.4 and one ending in 0x0300 gives 3.0. Most tenths have
// no exact float, so test a version with a range, not for equality.
float DeviceCapPixelShaderVersion();

// Unlike the flag entries these keep the full width of their answer, integer or float, since a
// byte could not hold a texture width such as 4096.
int32_t DeviceCapDeviceTypeEntry();
int32_t DeviceCapMaxTextureWidthEntry();
int32_t DeviceCapMaxTextureHeightEntry();
int32_t DeviceCapMaxVolumeExtentEntry();
int32_t DeviceCapMaxVertexShaderConstEntry();
int32_t DeviceCapMaxActiveLightsEntry();
float DeviceCapVertexShaderVersionEntry();
float DeviceCapPixelShaderVersionEntry();

// ---- Constants of the family: 1 whatever the device ----
int32_t DeviceCapConstantA();
int32_t DeviceCapConstantB();
int32_t DeviceCapConstantC();
int32_t DeviceCapConstantD();
// Bytes like the flag entries, so a caller handles them in the same way as a real capability.
uint8_t DeviceCapConstantAEntry();
uint8_t DeviceCapConstantBEntry();
uint8_t DeviceCapConstantCEntry();
uint8_t DeviceCapConstantDEntry();

}  // namespace engine::object3d
