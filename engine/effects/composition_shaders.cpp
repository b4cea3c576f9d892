/*
 * Supplies the pixel shader text for one output of the stereo composition. The texts are built
 * once, on the first call, by appending a body to a shared header, and later calls only choose
 * among them. The caller gets a reference to a static string, which stays valid until the
 * program's statics are destroyed.
 */
#include "engine/effects/composition_shaders.h"

namespace engine::effects {

const std::string& CompositionShaderText(CompositionOutput output) {
  // The header must come first, because the texts below are initialised from it in order. It
  // declares one texture coordinate for both samplers, so the two pictures are read at the same
  // point.
  static const std::string kHead =
      "ps_2_0\n"
      "dcl t0.xy\n"
      "dcl_2d s0\n"
      "dcl_2d s1\n";
  // Starts from stage 0's texel and overwrites only y and z, which leaves red and alpha from stage
  // 0.
  static const std::string kRedAlpha = kHead +
                                       "texld r0, t0, s0\n"
                                       "texld r1, t0, s1\n"
                                       "mov r2, r0\n"
                                       "mov r2.yz, r1\n"
                                       "mov oC0, r2\n";
  static const std::string kAverage = kHead +
                                      "def c0, 0.5, 0.5, 0.5, 0.5\n"
                                      "texld r0, t0, s0\n"
                                      "texld r1, t0, s1\n"
                                      "add r2, r0, r1\n"
                                      "mul r2, r2, c0\n"
                                      "mov oC0, r2\n";
  // With brightness sums b0 = 1 and b1 = 3 the output is 3 / 4 = 0.75 in all four channels. For
  // two black texels the reciprocal is unusable, but r7 is then negative and cmp takes 0.5
  // instead.
  static const std::string kShare = kHead +
                                    "def c0, 0.5, 1e-10, 0, 0\n"
                                    "def c1, 1, 1, 1, 0\n"
                                    "texld r0, t0, s0\n"
                                    "texld r1, t0, s1\n"
                                    "dp3 r3, r0, c1\n"        // b0
                                    "dp3 r4, r1, c1\n"        // b1
                                    "add r5, r3, r4\n"        // b0 + b1
                                    "rcp r6, r5.x\n"
                                    "mul r6, r4, r6\n"        // b1 / (b0 + b1)
                                    "sub r7, r5, c0.y\n"      // not below 1e-10: the share, else 0.5
                                    "cmp r8, r7, r6, c0.x\n"
                                    "mov oC0, r8\n";
  static const std::string kGrey = kHead +
                                   "texld r0, t0, s0\n"
                                   "mov oC0, r0.w\n";
  static const std::string kCopy = kHead +
                                   "texld r0, t0, s0\n"
                                   "mov oC0, r0\n";
  switch (output) {
    case CompositionOutput::RedAlphaLeftGreenBlueRight: return kRedAlpha;
    case CompositionOutput::Average: return kAverage;
    case CompositionOutput::Share: return kShare;
    case CompositionOutput::Copy: return kCopy;
    case CompositionOutput::AlphaAsGrey: break;
  }
  // Reached by AlphaAsGrey and by a value outside the enumeration, so the function returns a valid
  // reference in either case.
  return kGrey;
}

}  // namespace engine::effects
