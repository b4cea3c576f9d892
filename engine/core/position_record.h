#pragma once
#include <cstdint>

// The positional header that 3D records begin with: where the thing stands
// (a row-vector world matrix) and which way it faces.
namespace engine::core {

struct PositionRecord {
  float matrix[4][4];  // the world matrix
  float look[3];
  float up[3];
  float right[3];
  uint8_t flag;  // left to the owner of the record
};

// Matrix all zeros (the owner fills it in), look (0, 0, 1), up (0, 1, 0),
// right (1, 0, 0), flag 0. Touches nothing else of a record that embeds it.
inline void InitRecordHeader(PositionRecord& record) {
  for (auto& row : record.matrix)
    for (float& value : row) value = 0.0f;
  const float look[3] = {0, 0, 1}, up[3] = {0, 1, 0}, right[3] = {1, 0, 0};
  for (int i = 0; i < 3; ++i) {
    record.look[i] = look[i];
    record.up[i] = up[i];
    record.right[i] = right[i];
  }
  record.flag = 0;
}

}  // namespace engine::core
