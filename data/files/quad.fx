// The screen quad: the plane of half size 1 goes straight to clip space and
// shows stage 0's picture. The plane's texture coordinates run right to
// left, so its x is turned round for the picture to read left to right.
texture QuadTexture < string file = "stage0"; >;
sampler2D QuadSampler = sampler_state { Texture = <QuadTexture>; MinFilter = Linear; MagFilter = Linear; };

struct VsIn {
  float4 position : POSITION;
  float2 uv : TEXCOORD0;
};
struct VsOut {
  float4 position : POSITION;
  float2 uv : TEXCOORD0;
};

VsOut QuadVS(VsIn i) {
  VsOut o;
  o.position = float4(-i.position.x, i.position.y, 0.0, 1.0);
  o.uv = i.uv;
  return o;
}

float4 QuadPS(float2 uv : TEXCOORD0) : COLOR {
  return tex2D(QuadSampler, uv);
}

technique Quad {
  pass P0 {
    CullMode = None;
    ZEnable = false;
    VertexShader = compile vs_2_0 QuadVS();
    PixelShader = compile ps_2_0 QuadPS();
  }
}
