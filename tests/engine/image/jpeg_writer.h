#pragma once
// JPEG files written by libjpeg for the tests of the picture readers.
#include <cstdint>
#include <cstdlib>
#include <vector>

// jpeglib.h needs FILE and size_t declared first.
#include <cstdio>
#include <jpeglib.h>

// A JPEG written by libjpeg at quality 100 from rows of `space` (RGB, grey
// or CMYK), with the first component sampled `lumaSamples` x 1 against the
// others (2: 4:2:2, 1: 4:4:4) and `lumaRows` x 1 down (2 with 2 across:
// 4:2:0); `progressive` writes it in several scans,
// `restartBlocks` puts a restart marker after every so many coded blocks.
inline std::vector<uint8_t> WriteJpeg(uint32_t w, uint32_t h, const std::vector<uint8_t>& rows, J_COLOR_SPACE space,
                                      int lumaSamples = 1, bool progressive = false, unsigned restartBlocks = 0,
                                      int lumaRows = 1) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = w;
  info.image_height = h;
  info.input_components = space == JCS_GRAYSCALE ? 1 : space == JCS_CMYK ? 4 : 3;
  info.in_color_space = space;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 100, TRUE);
  info.comp_info[0].h_samp_factor = lumaSamples;
  for (int c = 0; c < info.num_components; ++c) info.comp_info[c].v_samp_factor = c == 0 ? lumaRows : 1;
  for (int c = 1; c < info.num_components; ++c) info.comp_info[c].h_samp_factor = 1;
  if (progressive) jpeg_simple_progression(&info);
  info.restart_interval = restartBlocks;
  jpeg_start_compress(&info, TRUE);
  size_t stride = static_cast<size_t>(w) * static_cast<size_t>(info.input_components);
  while (info.next_scanline < h) {
    JSAMPROW row = const_cast<JSAMPROW>(&rows[info.next_scanline * stride]);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  std::vector<uint8_t> bytes(buffer, buffer + size);
  std::free(buffer);
  jpeg_destroy_compress(&info);
  return bytes;
}

