// every construct the reader knows
#include "common.fxh"
#define LIGHTS 2
#define SCALE(x) ((x) * 2)

float4x4 WorldViewProj : WORLDVIEWPROJECTION;
row_major float3x4 Bones[LIGHTS] : BONES;
float4 LightDir : DIRECTION < string UIName = "Light"; float UIMin = -1; > = {0, -1, 0, 0};
float Scale = SCALE(3);
bool Enabled = true;
int Count = 4;
string XFile = "box.x";
texture BaseTex < string ResourceName = "base.dds"; string ResourceType = "2D"; >;
sampler2D BaseSampler = sampler_state {
  Texture = <BaseTex>;
  MinFilter = Linear;
  AddressU = Clamp;
};
struct VsOut { float4 pos : POSITION; float2 uv : TEXCOORD0; };

VsOut MainVS(float4 pos : POSITION, float2 uv : TEXCOORD0) {
  VsOut o;
  o.pos = mul(pos, WorldViewProj);
  o.uv = uv;
  return o;
}
float4 MainPS(float2 uv : TEXCOORD0) : COLOR { return tex2D(BaseSampler, uv) * Scale; }
vertexshader AsmVS = asm { vs.1.1
  m4x4 oPos, v0, c0 };

technique Best < string Mode = "full"; > {
  pass P0 < float Order = 1; > {
    VertexShader = compile vs_2_0 MainVS();
    PixelShader = compile ps_2_0 MainPS();
    CullMode = CCW;
    ZFunc = LessEqual;
    ColorWriteEnable = RED | GREEN;
    Texture[1] = <BaseTex>;
    AddressV[1] = Wrap;
    ColorOp[0] = Modulate;
    LightEnable[2] = true;
    MaterialPower = 8.5;
    VertexShaderConstant[4] = <LightDir>;
  }
}
Technique Fallback {
  pass { VertexShader = <AsmVS>; PixelShader = NULL; FogStart = 2.0; }
}
