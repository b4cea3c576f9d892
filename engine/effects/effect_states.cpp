/*
 * Translates the state and value names written in effects into numbers by searching two constant
 * tables. FindState gives the StateInfo of a state, which includes the ValueSet its values come
 * from; FindStateValue needs such a set beside the value's name, because the same word has
 * different numbers in different sets. Both bring the name and the table entries to one form with
 * Fold before comparing, and both answer nullopt for a name they do not know. The tables are
 * constant, so lookups do not influence one another and may come in whatever order the caller
 * needs.
 */
#include "engine/effects/effect_states.h"

#include <cctype>
#include <string>

namespace engine::effects {
namespace {

// Compares names ignoring case and underscores.
std::string Fold(std::string_view s) {
  // Drops underscores and lowers the rest, so "SRC_ALPHA" and "SrcAlpha" both become "srcalpha",
  // and "PointSize_Min" matches "POINTSIZEMIN". Other characters are kept: a name with a space or
  // a hyphen in it matches no row. An empty name, or one made of underscores, folds to the empty
  // string, which no row has either.
  std::string out;
  // The result is at most as long as the input, so this one reservation is enough.
  out.reserve(s.size());
  // tolower is undefined for negative values other than EOF, hence the cast to unsigned char
  // before the call and back to char after it.
  for (char c : s)
    if (c != '_') out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  return out;
}

// Pairs a state's name with the description that FindState hands out. The name stays in the table;
// a caller gets info alone and has to keep the name itself if it wants it for a message.
struct StateRow {
  // May be spelled with capitals and underscores for the reader's sake, since it is folded at each
  // comparison. It must not be null, because Fold takes it as a string_view and measures its
  // length.
  const char* name;
  // The rows fill it in this order: kind, number within that kind, value set, a flag and a count.
  // The flag does not follow from the kind: WorldTransform and TextureTransform have true,
  // ViewTransform and ProjectionTransform false. The count is 16 for transforms, 3 for
  // LightPosition and 4 for MaterialDiffuse. For VertexShaderConstant1 to 4 it is four times the
  // number, so VertexShaderConstant3 has 12.
  StateInfo info;
};

using K = StateKind;
using V = ValueSet;

// A number has meaning only together with its kind: 1 belongs to ColorOp as a stage state, to
// AddressU as a sampler state and to Sampler in the texture group. Numbers cannot be worked out
// from names either. Wrap0 to Wrap7 are 128 + n, so Wrap7 is 135, but Wrap8 continues at 198. Two
// rows may share one description, as VertexShaderConstant and VertexShaderConstantF do. Names must
// stay distinct after folding, because the search stops at the first match and a later twin would
// not be reached.
const StateRow kStates[] = {
    // Render states.
    {"ZEnable", {K::Render, 7, V::ZBuffer, false, 1}},
    {"FillMode", {K::Render, 8, V::Fill, false, 1}},
    {"ShadeMode", {K::Render, 9, V::Shade, false, 1}},
    {"ZWriteEnable", {K::Render, 14, V::Bool, false, 1}},
    {"AlphaTestEnable", {K::Render, 15, V::Bool, false, 1}},
    {"LastPixel", {K::Render, 16, V::Bool, false, 1}},
    {"SrcBlend", {K::Render, 19, V::Blend, false, 1}},
    {"DestBlend", {K::Render, 20, V::Blend, false, 1}},
    {"CullMode", {K::Render, 22, V::Cull, false, 1}},
    {"ZFunc", {K::Render, 23, V::Cmp, false, 1}},
    {"AlphaRef", {K::Render, 24, V::Number, false, 1}},
    {"AlphaFunc", {K::Render, 25, V::Cmp, false, 1}},
    {"DitherEnable", {K::Render, 26, V::Bool, false, 1}},
    {"AlphaBlendEnable", {K::Render, 27, V::Bool, false, 1}},
    {"FogEnable", {K::Render, 28, V::Bool, false, 1}},
    {"SpecularEnable", {K::Render, 29, V::Bool, false, 1}},
    {"FogColor", {K::Render, 34, V::Number, false, 1}},
    {"FogTableMode", {K::Render, 35, V::Fog, false, 1}},
    {"FogStart", {K::Render, 36, V::Number, false, 1}},
    {"FogEnd", {K::Render, 37, V::Number, false, 1}},
    {"FogDensity", {K::Render, 38, V::Number, false, 1}},
    {"RangeFogEnable", {K::Render, 48, V::Bool, false, 1}},
    {"StencilEnable", {K::Render, 52, V::Bool, false, 1}},
    {"StencilFail", {K::Render, 53, V::StencilOp, false, 1}},
    {"StencilZFail", {K::Render, 54, V::StencilOp, false, 1}},
    {"StencilPass", {K::Render, 55, V::StencilOp, false, 1}},
    {"StencilFunc", {K::Render, 56, V::Cmp, false, 1}},
    {"StencilRef", {K::Render, 57, V::Number, false, 1}},
    {"StencilMask", {K::Render, 58, V::Number, false, 1}},
    {"StencilWriteMask", {K::Render, 59, V::Number, false, 1}},
    {"TextureFactor", {K::Render, 60, V::Number, false, 1}},
    {"Wrap0", {K::Render, 128, V::Number, false, 1}},
    {"Wrap1", {K::Render, 129, V::Number, false, 1}},
    {"Wrap2", {K::Render, 130, V::Number, false, 1}},
    {"Wrap3", {K::Render, 131, V::Number, false, 1}},
    {"Wrap4", {K::Render, 132, V::Number, false, 1}},
    {"Wrap5", {K::Render, 133, V::Number, false, 1}},
    {"Wrap6", {K::Render, 134, V::Number, false, 1}},
    {"Wrap7", {K::Render, 135, V::Number, false, 1}},
    {"Clipping", {K::Render, 136, V::Bool, false, 1}},
    {"Lighting", {K::Render, 137, V::Bool, false, 1}},
    {"Ambient", {K::Render, 139, V::Number, false, 1}},
    {"FogVertexMode", {K::Render, 140, V::Fog, false, 1}},
    {"ColorVertex", {K::Render, 141, V::Bool, false, 1}},
    {"LocalViewer", {K::Render, 142, V::Bool, false, 1}},
    {"NormalizeNormals", {K::Render, 143, V::Bool, false, 1}},
    {"DiffuseMaterialSource", {K::Render, 145, V::MaterialSource, false, 1}},
    {"SpecularMaterialSource", {K::Render, 146, V::MaterialSource, false, 1}},
    {"AmbientMaterialSource", {K::Render, 147, V::MaterialSource, false, 1}},
    {"EmissiveMaterialSource", {K::Render, 148, V::MaterialSource, false, 1}},
    {"VertexBlend", {K::Render, 151, V::VertexBlend, false, 1}},
    {"ClipPlaneEnable", {K::Render, 152, V::Number, false, 1}},
    {"PointSize", {K::Render, 154, V::Number, false, 1}},
    {"PointSize_Min", {K::Render, 155, V::Number, false, 1}},
    {"PointSpriteEnable", {K::Render, 156, V::Bool, false, 1}},
    {"PointScaleEnable", {K::Render, 157, V::Bool, false, 1}},
    {"PointScale_A", {K::Render, 158, V::Number, false, 1}},
    {"PointScale_B", {K::Render, 159, V::Number, false, 1}},
    {"PointScale_C", {K::Render, 160, V::Number, false, 1}},
    {"MultiSampleAntialias", {K::Render, 161, V::Bool, false, 1}},
    {"MultiSampleMask", {K::Render, 162, V::Number, false, 1}},
    {"PatchEdgeStyle", {K::Render, 163, V::Number, false, 1}},
    {"DebugMonitorToken", {K::Render, 165, V::Number, false, 1}},
    {"PointSize_Max", {K::Render, 166, V::Number, false, 1}},
    {"IndexedVertexBlendEnable", {K::Render, 167, V::Bool, false, 1}},
    {"ColorWriteEnable", {K::Render, 168, V::ColorWrite, false, 1}},
    {"TweenFactor", {K::Render, 170, V::Number, false, 1}},
    {"BlendOp", {K::Render, 171, V::BlendOp, false, 1}},
    {"PositionDegree", {K::Render, 172, V::Number, false, 1}},
    {"NormalDegree", {K::Render, 173, V::Number, false, 1}},
    {"ScissorTestEnable", {K::Render, 174, V::Bool, false, 1}},
    {"SlopeScaleDepthBias", {K::Render, 175, V::Number, false, 1}},
    {"AntialiasedLineEnable", {K::Render, 176, V::Bool, false, 1}},
    {"MinTessellationLevel", {K::Render, 178, V::Number, false, 1}},
    {"MaxTessellationLevel", {K::Render, 179, V::Number, false, 1}},
    {"AdaptiveTess_X", {K::Render, 180, V::Number, false, 1}},
    {"AdaptiveTess_Y", {K::Render, 181, V::Number, false, 1}},
    {"AdaptiveTess_Z", {K::Render, 182, V::Number, false, 1}},
    {"AdaptiveTess_W", {K::Render, 183, V::Number, false, 1}},
    {"EnableAdaptiveTessellation", {K::Render, 184, V::Bool, false, 1}},
    {"TwoSidedStencilMode", {K::Render, 185, V::Bool, false, 1}},
    {"CCW_StencilFail", {K::Render, 186, V::StencilOp, false, 1}},
    {"CCW_StencilZFail", {K::Render, 187, V::StencilOp, false, 1}},
    {"CCW_StencilPass", {K::Render, 188, V::StencilOp, false, 1}},
    {"CCW_StencilFunc", {K::Render, 189, V::Cmp, false, 1}},
    {"ColorWriteEnable1", {K::Render, 190, V::ColorWrite, false, 1}},
    {"ColorWriteEnable2", {K::Render, 191, V::ColorWrite, false, 1}},
    {"ColorWriteEnable3", {K::Render, 192, V::ColorWrite, false, 1}},
    {"BlendFactor", {K::Render, 193, V::Number, false, 1}},
    {"SRGBWriteEnable", {K::Render, 194, V::Bool, false, 1}},
    {"DepthBias", {K::Render, 195, V::Number, false, 1}},
    {"Wrap8", {K::Render, 198, V::Number, false, 1}},
    {"Wrap9", {K::Render, 199, V::Number, false, 1}},
    {"Wrap10", {K::Render, 200, V::Number, false, 1}},
    {"Wrap11", {K::Render, 201, V::Number, false, 1}},
    {"Wrap12", {K::Render, 202, V::Number, false, 1}},
    {"Wrap13", {K::Render, 203, V::Number, false, 1}},
    {"Wrap14", {K::Render, 204, V::Number, false, 1}},
    {"Wrap15", {K::Render, 205, V::Number, false, 1}},
    {"SeparateAlphaBlendEnable", {K::Render, 206, V::Bool, false, 1}},
    {"SrcBlendAlpha", {K::Render, 207, V::Blend, false, 1}},
    {"DestBlendAlpha", {K::Render, 208, V::Blend, false, 1}},
    {"BlendOpAlpha", {K::Render, 209, V::BlendOp, false, 1}},
    // Texture-stage states.
    {"ColorOp", {K::Stage, 1, V::TextureOp, true, 1}},
    {"ColorArg1", {K::Stage, 2, V::TextureArg, true, 1}},
    {"ColorArg2", {K::Stage, 3, V::TextureArg, true, 1}},
    {"AlphaOp", {K::Stage, 4, V::TextureOp, true, 1}},
    {"AlphaArg1", {K::Stage, 5, V::TextureArg, true, 1}},
    {"AlphaArg2", {K::Stage, 6, V::TextureArg, true, 1}},
    {"BumpEnvMat00", {K::Stage, 7, V::Number, true, 1}},
    {"BumpEnvMat01", {K::Stage, 8, V::Number, true, 1}},
    {"BumpEnvMat10", {K::Stage, 9, V::Number, true, 1}},
    {"BumpEnvMat11", {K::Stage, 10, V::Number, true, 1}},
    {"TexCoordIndex", {K::Stage, 11, V::TexCoordIndex, true, 1}},
    {"BumpEnvLScale", {K::Stage, 22, V::Number, true, 1}},
    {"BumpEnvLOffset", {K::Stage, 23, V::Number, true, 1}},
    {"TextureTransformFlags", {K::Stage, 24, V::TransformFlags, true, 1}},
    {"ColorArg0", {K::Stage, 26, V::TextureArg, true, 1}},
    {"AlphaArg0", {K::Stage, 27, V::TextureArg, true, 1}},
    {"ResultArg", {K::Stage, 28, V::TextureArg, true, 1}},
    {"Constant", {K::Stage, 32, V::Number, true, 1}},
    // Sampler states (in a pass they take [sampler]; in sampler_state none).
    {"AddressU", {K::Sampler, 1, V::TextureAddress, true, 1}},
    {"AddressV", {K::Sampler, 2, V::TextureAddress, true, 1}},
    {"AddressW", {K::Sampler, 3, V::TextureAddress, true, 1}},
    {"BorderColor", {K::Sampler, 4, V::Number, true, 1}},
    {"MagFilter", {K::Sampler, 5, V::TextureFilter, true, 1}},
    {"MinFilter", {K::Sampler, 6, V::TextureFilter, true, 1}},
    {"MipFilter", {K::Sampler, 7, V::TextureFilter, true, 1}},
    {"MipMapLodBias", {K::Sampler, 8, V::Number, true, 1}},
    {"MaxMipLevel", {K::Sampler, 9, V::Number, true, 1}},
    {"MaxAnisotropy", {K::Sampler, 10, V::Number, true, 1}},
    {"SRGBTexture", {K::Sampler, 11, V::Bool, true, 1}},
    {"ElementIndex", {K::Sampler, 12, V::Number, true, 1}},
    {"DMapOffset", {K::Sampler, 13, V::Number, true, 1}},
    // Textures, shaders, constants, transforms.
    {"Texture", {K::Texture, 0, V::Reference, true, 1}},
    {"Sampler", {K::Texture, 1, V::Reference, true, 1}},
    {"VertexShader", {K::VertexShader, 0, V::Shader, false, 1}},
    {"PixelShader", {K::PixelShader, 0, V::Shader, false, 1}},
    {"VertexShaderConstant", {K::VertexShaderConstant, 0, V::Number, true, 4}},
    {"VertexShaderConstantF", {K::VertexShaderConstant, 0, V::Number, true, 4}},
    {"VertexShaderConstant1", {K::VertexShaderConstant, 1, V::Number, true, 4}},
    {"VertexShaderConstant2", {K::VertexShaderConstant, 2, V::Number, true, 8}},
    {"VertexShaderConstant3", {K::VertexShaderConstant, 3, V::Number, true, 12}},
    {"VertexShaderConstant4", {K::VertexShaderConstant, 4, V::Number, true, 16}},
    {"PixelShaderConstant", {K::PixelShaderConstant, 0, V::Number, true, 4}},
    {"PixelShaderConstantF", {K::PixelShaderConstant, 0, V::Number, true, 4}},
    {"PixelShaderConstant1", {K::PixelShaderConstant, 1, V::Number, true, 4}},
    {"PixelShaderConstant2", {K::PixelShaderConstant, 2, V::Number, true, 8}},
    {"PixelShaderConstant3", {K::PixelShaderConstant, 3, V::Number, true, 12}},
    {"PixelShaderConstant4", {K::PixelShaderConstant, 4, V::Number, true, 16}},
    {"WorldTransform", {K::Transform, 256, V::Number, true, 16}},
    {"ViewTransform", {K::Transform, 2, V::Number, false, 16}},
    {"ProjectionTransform", {K::Transform, 3, V::Number, false, 16}},
    {"TextureTransform", {K::Transform, 16, V::Number, true, 16}},
    {"FVF", {K::Fvf, 0, V::Number, false, 1}},
    // Lights and material.
    {"LightType", {K::Light, lightfield::kType, V::LightType, true, 1}},
    {"LightDiffuse", {K::Light, lightfield::kDiffuse, V::Number, true, 4}},
    {"LightSpecular", {K::Light, lightfield::kSpecular, V::Number, true, 4}},
    {"LightAmbient", {K::Light, lightfield::kAmbient, V::Number, true, 4}},
    {"LightPosition", {K::Light, lightfield::kPosition, V::Number, true, 3}},
    {"LightDirection", {K::Light, lightfield::kDirection, V::Number, true, 3}},
    {"LightRange", {K::Light, lightfield::kRange, V::Number, true, 1}},
    {"LightFalloff", {K::Light, lightfield::kFalloff, V::Number, true, 1}},
    {"LightAttenuation0", {K::Light, lightfield::kAttenuation0, V::Number, true, 1}},
    {"LightAttenuation1", {K::Light, lightfield::kAttenuation1, V::Number, true, 1}},
    {"LightAttenuation2", {K::Light, lightfield::kAttenuation2, V::Number, true, 1}},
    {"LightTheta", {K::Light, lightfield::kTheta, V::Number, true, 1}},
    {"LightPhi", {K::Light, lightfield::kPhi, V::Number, true, 1}},
    {"LightEnable", {K::LightEnable, 0, V::Bool, true, 1}},
    {"MaterialDiffuse", {K::Material, materialfield::kDiffuse, V::Number, false, 4}},
    {"MaterialAmbient", {K::Material, materialfield::kAmbient, V::Number, false, 4}},
    {"MaterialSpecular", {K::Material, materialfield::kSpecular, V::Number, false, 4}},
    {"MaterialEmissive", {K::Material, materialfield::kEmissive, V::Number, false, 4}},
    {"MaterialPower", {K::Material, materialfield::kPower, V::Number, false, 1}},
};

// One named value of one set. The set is part of the key, since names repeat across sets: "None"
// is 1 for Cull but 0 for Fog, and "Add" is 1 for BlendOp but 7 for TextureOp.
struct ValueRow {
  // Must be the same set that the state's row in kStates names, or the value will not be found for
  // that state.
  ValueSet set;
  const char* name;
  // Zero is an ordinary value here, as for "Diffuse" in TextureArg, so it cannot serve as a sign
  // for a missing name.
  uint32_t value;
};

// Bool, Number, Reference and Shader have no rows, so for them FindStateValue knows just true and
// false. ZBuffer has the single row UseW = 2 because true and false already supply 1 and 0. Some
// sets are laid out for combining: the ColorWrite values are single bits, so red, green and blue
// together make 1 + 2 + 4 = 7. In TextureArg, Complement (0x10) lies above the plain sources 0 to
// 6, so Texture with Complement is 0x12. The named TexCoordIndex modes start at 0x10000 and leave
// the low 16 bits free.
const ValueRow kValues[] = {
    {V::Cull, "None", 1}, {V::Cull, "CW", 2}, {V::Cull, "CCW", 3},
    {V::Fill, "Point", 1}, {V::Fill, "Wireframe", 2}, {V::Fill, "Solid", 3},
    {V::Shade, "Flat", 1}, {V::Shade, "Gouraud", 2}, {V::Shade, "Phong", 3},
    {V::Blend, "Zero", 1}, {V::Blend, "One", 2}, {V::Blend, "SrcColor", 3}, {V::Blend, "InvSrcColor", 4},
    {V::Blend, "SrcAlpha", 5}, {V::Blend, "InvSrcAlpha", 6}, {V::Blend, "DestAlpha", 7},
    {V::Blend, "InvDestAlpha", 8}, {V::Blend, "DestColor", 9}, {V::Blend, "InvDestColor", 10},
    {V::Blend, "SrcAlphaSat", 11}, {V::Blend, "BothSrcAlpha", 12}, {V::Blend, "BothInvSrcAlpha", 13},
    {V::Blend, "BlendFactor", 14}, {V::Blend, "InvBlendFactor", 15},
    {V::BlendOp, "Add", 1}, {V::BlendOp, "Subtract", 2}, {V::BlendOp, "RevSubtract", 3}, {V::BlendOp, "Min", 4},
    {V::BlendOp, "Max", 5},
    {V::Cmp, "Never", 1}, {V::Cmp, "Less", 2}, {V::Cmp, "Equal", 3}, {V::Cmp, "LessEqual", 4},
    {V::Cmp, "Greater", 5}, {V::Cmp, "NotEqual", 6}, {V::Cmp, "GreaterEqual", 7}, {V::Cmp, "Always", 8},
    {V::StencilOp, "Keep", 1}, {V::StencilOp, "Zero", 2}, {V::StencilOp, "Replace", 3},
    {V::StencilOp, "IncrSat", 4}, {V::StencilOp, "DecrSat", 5}, {V::StencilOp, "Invert", 6},
    {V::StencilOp, "Incr", 7}, {V::StencilOp, "Decr", 8},
    {V::Fog, "None", 0}, {V::Fog, "Exp", 1}, {V::Fog, "Exp2", 2}, {V::Fog, "Linear", 3},
    {V::ZBuffer, "UseW", 2},
    {V::MaterialSource, "Material", 0}, {V::MaterialSource, "Color1", 1}, {V::MaterialSource, "Color2", 2},
    {V::ColorWrite, "Red", 1}, {V::ColorWrite, "Green", 2}, {V::ColorWrite, "Blue", 4}, {V::ColorWrite, "Alpha", 8},
    {V::TextureOp, "Disable", 1}, {V::TextureOp, "SelectArg1", 2}, {V::TextureOp, "SelectArg2", 3},
    {V::TextureOp, "Modulate", 4}, {V::TextureOp, "Modulate2x", 5}, {V::TextureOp, "Modulate4x", 6},
    {V::TextureOp, "Add", 7}, {V::TextureOp, "AddSigned", 8}, {V::TextureOp, "AddSigned2x", 9},
    {V::TextureOp, "Subtract", 10}, {V::TextureOp, "AddSmooth", 11}, {V::TextureOp, "BlendDiffuseAlpha", 12},
    {V::TextureOp, "BlendTextureAlpha", 13}, {V::TextureOp, "BlendFactorAlpha", 14},
    {V::TextureOp, "BlendTextureAlphaPM", 15}, {V::TextureOp, "BlendCurrentAlpha", 16},
    {V::TextureOp, "PreModulate", 17}, {V::TextureOp, "ModulateAlpha_AddColor", 18},
    {V::TextureOp, "ModulateColor_AddAlpha", 19}, {V::TextureOp, "ModulateInvAlpha_AddColor", 20},
    {V::TextureOp, "ModulateInvColor_AddAlpha", 21}, {V::TextureOp, "BumpEnvMap", 22},
    {V::TextureOp, "BumpEnvMapLuminance", 23}, {V::TextureOp, "DotProduct3", 24},
    {V::TextureOp, "MultiplyAdd", 25}, {V::TextureOp, "Lerp", 26},
    {V::TextureArg, "Diffuse", 0}, {V::TextureArg, "Current", 1}, {V::TextureArg, "Texture", 2},
    {V::TextureArg, "TFactor", 3}, {V::TextureArg, "Specular", 4}, {V::TextureArg, "Temp", 5},
    {V::TextureArg, "Constant", 6}, {V::TextureArg, "Complement", 0x10}, {V::TextureArg, "AlphaReplicate", 0x20},
    {V::TextureFilter, "None", 0}, {V::TextureFilter, "Point", 1}, {V::TextureFilter, "Linear", 2},
    {V::TextureFilter, "Anisotropic", 3}, {V::TextureFilter, "PyramidalQuad", 6},
    {V::TextureFilter, "GaussianQuad", 7},
    {V::TextureAddress, "Wrap", 1}, {V::TextureAddress, "Mirror", 2}, {V::TextureAddress, "Clamp", 3},
    {V::TextureAddress, "Border", 4}, {V::TextureAddress, "MirrorOnce", 5},
    {V::TransformFlags, "Disable", 0}, {V::TransformFlags, "Count1", 1}, {V::TransformFlags, "Count2", 2},
    {V::TransformFlags, "Count3", 3}, {V::TransformFlags, "Count4", 4}, {V::TransformFlags, "Projected", 256},
    {V::LightType, "Point", 1}, {V::LightType, "Spot", 2}, {V::LightType, "Directional", 3},
    {V::VertexBlend, "Disable", 0}, {V::VertexBlend, "1Weights", 1}, {V::VertexBlend, "2Weights", 2},
    {V::VertexBlend, "3Weights", 3}, {V::VertexBlend, "Tweening", 255}, {V::VertexBlend, "0Weights", 256},
    {V::TexCoordIndex, "PassThru", 0}, {V::TexCoordIndex, "CameraSpaceNormal", 0x10000},
    {V::TexCoordIndex, "CameraSpacePosition", 0x20000}, {V::TexCoordIndex, "CameraSpaceReflectionVector", 0x30000},
    {V::TexCoordIndex, "SphereMap", 0x40000},
};

}  // namespace

std::optional<StateInfo> FindState(std::string_view name) {
  // The requested name is folded once, before the loop; the row names are folded as the search
  // reaches them.
  const std::string folded = Fold(name);
  // Searches in table order, so the cost grows with the position of the row, and an unknown name
  // passes through the whole table. The description is returned by value, so a caller may change
  // its copy without touching the table.
  for (const StateRow& row : kStates)
    if (Fold(row.name) == folded) return row.info;
  // An empty optional is needed because no field could signal a miss: 0 is a valid number, used
  // for example by FVF and Texture.
  return std::nullopt;
}

std::optional<uint32_t> FindStateValue(ValueSet set, std::string_view name) {
  // The name is matched as a whole. A text such as "Red | Green" finds nothing, so a caller has to
  // split it, look up each part and combine the numbers. The reverse holds for VertexBlend names
  // such as "1Weights": Preprocess splits that spelling into the number 1 and the identifier
  // Weights, so the parts must be joined again before they are passed in here.
  const std::string folded = Fold(name);
  // Tested before the table and without regard to set, so TRUE gives 1 even for a set like Cull,
  // where 1 is also the number of None. A row named "True" or "False" in kValues would therefore
  // never be reached.
  if (folded == "true") return 1u;
  if (folded == "false") return 0u;
  // Both conditions are needed: "Zero" is 1 in Blend and 2 in StencilOp. The set is compared
  // first, which spares folding the names of rows from other sets.
  for (const ValueRow& row : kValues)
    if (row.set == set && Fold(row.name) == folded) return row.value;
  // Reached for a name that belongs to another set as well as for an unknown one, such as
  // "Gouraud" asked for in Fill. The two cases look the same to the caller. Numeric text ends here
  // too, since digits are not converted: "2" has no row, so a caller must handle literal numbers
  // itself.
  return std::nullopt;
}

}  // namespace engine::effects
