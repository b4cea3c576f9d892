// A shadow volume extruded on the device: each vertex whose normal faces the
// light moves away from it by the mesh's radius, every other one by 0.2, the
// light direction taken as its position in the mesh's own space, normalised.
// Only the stencil counts it: no colour is written.
float4x4 WorldViewProjection : WorldViewProjection;
float4x4 WorldInverse : WorldInverse;
float4 LightPosition : UIPosition;
float meshradius : meshradius;

struct VsIn {
  float4 position : POSITION;
  float3 normal : NORMAL;
};

float4 ShadowVS(VsIn i) : POSITION {
  float3 l = normalize(mul(LightPosition, WorldInverse).xyz);
  float move = dot(normalize(i.normal), l) > 0.0 ? meshradius : 0.2;
  float3 p = i.position.xyz - l * move;
  return mul(float4(p, 1.0), WorldViewProjection);
}

float4 ShadowPS() : COLOR {
  return float4(0.0, 0.0, 0.0, 0.0);
}

// Counted as the processor's volumes are: the front faces raise the count
// where the scene hides them, then the back faces lower it there.
technique Shadow {
  pass FrontFaces {
    CullMode = CCW;
    StencilZFail = Incr;
    StencilPass = Keep;
    VertexShader = compile vs_2_0 ShadowVS();
    PixelShader = compile ps_2_0 ShadowPS();
  }
  pass BackFaces {
    CullMode = CW;
    StencilZFail = Decr;
    StencilPass = Keep;
    VertexShader = compile vs_2_0 ShadowVS();
    PixelShader = compile ps_2_0 ShadowPS();
  }
}
