// A skinned shadow volume extruded on the device: the vertex is first posed
// by up to four bones of the palette (weights in texture set 1, bone numbers
// in set 2), then moved away from the light as in stencilshadow.fx. The
// palette arrives transposed, so its matrices stand on the left.
float4x4 WorldViewProjection : WorldViewProjection;
float4x4 WorldInverse : WorldInverse;
float4 LightPosition : UIPosition;
float meshradius : meshradius;
float4x4 bonematrixpalette[40] : bonematrixpalette;

struct VsIn {
  float4 position : POSITION;
  float3 normal : NORMAL;
  float4 weights : TEXCOORD1;
  float4 bones : TEXCOORD2;
};

float4 ShadowBoneVS(VsIn i) : POSITION {
  float3 p = float3(0.0, 0.0, 0.0);
  float3 n = float3(0.0, 0.0, 0.0);
  for (int k = 0; k < 4; k++) {
    float4x4 m = bonematrixpalette[(int)i.bones[k]];
    p += mul(m, float4(i.position.xyz, 1.0)).xyz * i.weights[k];
    n += mul((float3x3)m, i.normal) * i.weights[k];
  }
  float3 l = normalize(mul(LightPosition, WorldInverse).xyz);
  float move = dot(normalize(n), l) > 0.0 ? meshradius : 0.2;
  p -= l * move;
  return mul(float4(p, 1.0), WorldViewProjection);
}

float4 ShadowBonePS() : COLOR {
  return float4(0.0, 0.0, 0.0, 0.0);
}

// Counted as the processor's volumes are: the front faces raise the count
// where the scene hides them, then the back faces lower it there.
technique ShadowBone {
  pass FrontFaces {
    CullMode = CCW;
    StencilZFail = Incr;
    StencilPass = Keep;
    VertexShader = compile vs_2_0 ShadowBoneVS();
    PixelShader = compile ps_2_0 ShadowBonePS();
  }
  pass BackFaces {
    CullMode = CW;
    StencilZFail = Decr;
    StencilPass = Keep;
    VertexShader = compile vs_2_0 ShadowBoneVS();
    PixelShader = compile ps_2_0 ShadowBonePS();
  }
}
