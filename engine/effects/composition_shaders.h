#pragma once
// The stereo composition's pixel shaders (ps_2_0 assembly, ours): stage 0
// holds the partner camera's picture, stage 1 the composing camera's. Each
// output is its own shader, so that a device with one render target draws
// the composition one target at a time.
#include <string>

namespace engine::effects {

enum class CompositionOutput {
  RedAlphaLeftGreenBlueRight,  // mode 1: red and alpha of stage 0, green and blue of stage 1
  Average,                     // mode 2, first target: (stage 0 + stage 1) x 0.5
  Share,                       // mode 2, second target: b1 / (b0 + b1), 0.5 below 1e-10 (b = r + g + b)
  AlphaAsGrey,                 // mode 3: stage 0's alpha in all four channels
  Copy,                        // mode 3: stage 0 as it is (the picture beside the grey one)
};

// The assembly text of one output's shader.
const std::string& CompositionShaderText(CompositionOutput output);

}  // namespace engine::effects
