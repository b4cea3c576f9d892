// Cartoon shading: stage 0 is a ramp looked up by N . L, stage 1 an edge
// ramp looked up by N . V; the pixel is their product.
float4x4 WorldViewProjection : WorldViewProjection;
float4x4 WorldInverse : WorldInverse;
float4 LightDirection : UIDirectionalInv;
float4 Eye : CameraPosition;
texture RampTexture < string file = "ramp"; >;
texture EdgeTexture < string file = "edge"; >;
sampler2D RampSampler = sampler_state { Texture = <RampTexture>; AddressU = Clamp; AddressV = Clamp; };
sampler2D EdgeSampler = sampler_state { Texture = <EdgeTexture>; AddressU = Clamp; AddressV = Clamp; };

struct VsOut {
  float4 position : POSITION;
  float2 lookups : TEXCOORD0;
};

VsOut CartoonVS(float4 position : POSITION, float3 normal : NORMAL) {
  VsOut o;
  o.position = mul(position, WorldViewProjection);
  float3 n = normalize(normal);
  float3 eye = mul(float4(Eye.xyz, 1.0), WorldInverse).xyz;
  o.lookups = float2(saturate(dot(n, -LightDirection.xyz)), saturate(dot(n, normalize(eye - position.xyz))));
  return o;
}

float4 CartoonPS(float2 lookups : TEXCOORD0) : COLOR {
  return tex2D(RampSampler, float2(lookups.x, 0.5)) * tex2D(EdgeSampler, float2(lookups.y, 0.5));
}

technique Cartoon {
  pass P0 {
    VertexShader = compile vs_2_0 CartoonVS();
    PixelShader = compile ps_2_0 CartoonPS();
  }
}
