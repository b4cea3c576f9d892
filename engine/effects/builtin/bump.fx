// Bump mapping: the mesh's stage 0 is the base picture, stage 1 the normal
// map. The light comes in object space and is carried into tangent space per
// vertex; the pixel is base x (ambient + saturate(N . L)).
float4x4 WorldViewProjection : WorldViewProjection;
float4 LightDirection : UIDirectionalInv;
float4 Ambient = {0.2, 0.2, 0.2, 1.0};
texture BaseTexture < string file = "base"; >;
texture NormalTexture < string file = "normal"; >;
sampler2D BaseSampler = sampler_state { Texture = <BaseTexture>; MinFilter = Linear; MagFilter = Linear; };
sampler2D NormalSampler = sampler_state { Texture = <NormalTexture>; MinFilter = Linear; MagFilter = Linear; };

struct VsIn {
  float4 position : POSITION;
  float3 normal : NORMAL;
  float3 tangent : TANGENT;
  float3 binormal : BINORMAL;
  float2 uv : TEXCOORD0;
};
struct VsOut {
  float4 position : POSITION;
  float2 uv : TEXCOORD0;
  float3 light : TEXCOORD1;
};
struct PsIn {
  float2 uv : TEXCOORD0;
  float3 light : TEXCOORD1;
};

VsOut BumpVS(VsIn i) {
  VsOut o;
  o.position = mul(i.position, WorldViewProjection);
  o.uv = i.uv;
  // Towards the light, in the vertex's tangent frame.
  float3 l = -LightDirection.xyz;
  o.light = float3(dot(l, i.tangent), dot(l, i.binormal), dot(l, i.normal));
  return o;
}

float4 BumpPS(PsIn i) : COLOR {
  float3 n = tex2D(NormalSampler, i.uv).xyz * 2.0 - 1.0;
  float3 l = normalize(i.light);
  return tex2D(BaseSampler, i.uv) * (Ambient + saturate(dot(n, l)));
}

technique Bump {
  pass P0 {
    VertexShader = compile vs_2_0 BumpVS();
    PixelShader = compile ps_2_0 BumpPS();
  }
}
