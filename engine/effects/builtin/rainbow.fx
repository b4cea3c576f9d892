// Rainbow shading: both stages are looked up by the angle between the
// surface and the view, the second from the other end.
float4x4 WorldViewProjection : WorldViewProjection;
float4x4 WorldInverse : WorldInverse;
float4 Eye : CameraPosition;
texture FirstTexture < string file = "first"; >;
texture SecondTexture < string file = "second"; >;
sampler2D FirstSampler = sampler_state { Texture = <FirstTexture>; AddressU = Clamp; AddressV = Clamp; };
sampler2D SecondSampler = sampler_state { Texture = <SecondTexture>; AddressU = Clamp; AddressV = Clamp; };

struct VsOut {
  float4 position : POSITION;
  float angle : TEXCOORD0;
};

VsOut RainbowVS(float4 position : POSITION, float3 normal : NORMAL) {
  VsOut o;
  o.position = mul(position, WorldViewProjection);
  float3 eye = mul(float4(Eye.xyz, 1.0), WorldInverse).xyz;
  o.angle = saturate(dot(normalize(normal), normalize(eye - position.xyz)));
  return o;
}

float4 RainbowPS(float angle : TEXCOORD0) : COLOR {
  return tex2D(FirstSampler, float2(angle, 0.5)) * tex2D(SecondSampler, float2(1.0 - angle, 0.5));
}

technique Rainbow {
  pass P0 {
    VertexShader = compile vs_2_0 RainbowVS();
    PixelShader = compile ps_2_0 RainbowPS();
  }
}
