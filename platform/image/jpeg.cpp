// JPEG through libjpeg-turbo. libjpeg reports errors by calling a function
// that must not return; ours jumps back to the reader, which then destroys
// the decompressor. Everything that lives across the jump is held by the
// caller of the function that sets the jump, so no C++ object is skipped.
#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstdio>
#include <cstring>

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>
#include <jerror.h>

#include "platform/image/codecs.h"
#include "platform/image/image_file.h"

namespace platform::image {

namespace {

// Blue, green, red and alpha bytes read as one ARGB word.
static_assert(std::endian::native == std::endian::little);

// A progressive file may hold any number of scans, each of which walks the
// whole picture again; real files have a few dozen.
constexpr int kMaxScans = 400;
// Corrupt data is reported as warnings while decoding goes on.
constexpr int kMaxWarnings = 100;

struct JpegErrors {
  jpeg_error_mgr manager;  // first: libjpeg sees only this part
  std::jmp_buf jump;
  char text[JMSG_LENGTH_MAX];
  int warnings;
};

[[noreturn]] void Stop(j_common_ptr info, const char* why) {
  auto* errors = reinterpret_cast<JpegErrors*>(info->err);
  if (why) std::snprintf(errors->text, sizeof errors->text, "%s", why);
  else (*info->err->format_message)(info, errors->text);
  std::longjmp(errors->jump, 1);
}

void OnError(j_common_ptr info) { Stop(info, nullptr); }

void OnMessage(j_common_ptr info, int level) {
  if (level >= 0) return;  // trace messages
  auto* errors = reinterpret_cast<JpegErrors*>(info->err);
  if (info->err->msg_code == JWRN_JPEG_EOF) Stop(info, "JPEG ends before its last scan");
  if (++errors->warnings > kMaxWarnings) Stop(info, "JPEG data corrupt");
}

void OnProgress(j_common_ptr info) {
  if (info->is_decompressor && reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > kMaxScans)
    Stop(info, "JPEG with too many scans");
}

struct JpegJob {
  const uint8_t* data;
  size_t size;
  bool wantPixels;
  uint32_t width = 0, height = 0;
  bool gray = false;
  std::vector<uint8_t> row;
  std::vector<uint32_t>* argb = nullptr;
  JpegErrors errors{};
  jpeg_decompress_struct info{};
  jpeg_progress_mgr progress{};
};

uint8_t Times(uint32_t a, uint32_t b) { return static_cast<uint8_t>((a * b + 127) / 255); }

// Sets the jump; all state lives in `job`, owned by the caller.
bool Run(JpegJob* job) {
  job->info.err = jpeg_std_error(&job->errors.manager);
  job->errors.manager.error_exit = OnError;
  job->errors.manager.emit_message = OnMessage;
  job->progress.progress_monitor = OnProgress;
  if (setjmp(job->errors.jump)) {
    jpeg_destroy_decompress(&job->info);
    return false;
  }
  jpeg_create_decompress(&job->info);
  job->info.progress = &job->progress;
  jpeg_mem_src(&job->info, job->data, static_cast<unsigned long>(job->size));
  jpeg_read_header(&job->info, TRUE);
  job->width = job->info.image_width;
  job->height = job->info.image_height;
  job->gray = job->info.jpeg_color_space == JCS_GRAYSCALE;
  if (job->width == 0 || job->height == 0 || job->width > kMaxSide || job->height > kMaxSide ||
      static_cast<uint64_t>(job->width) * job->height > kMaxPixels)
    Stop(reinterpret_cast<j_common_ptr>(&job->info), "JPEG size outside the limits");
  if (!job->wantPixels) {
    jpeg_destroy_decompress(&job->info);
    return true;
  }
  bool cmyk = job->info.jpeg_color_space == JCS_CMYK || job->info.jpeg_color_space == JCS_YCCK;
  // Colour and grey pictures come out as ARGB words (blue, green, red and an
  // opaque alpha byte in memory), straight into the picture a band of rows
  // at a time; CMYK goes through a row of inks.
  job->info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
  jpeg_start_decompress(&job->info);
  uint32_t channels = static_cast<uint32_t>(job->info.output_components);
  if (job->info.output_width != job->width || job->info.output_height != job->height || channels != 4u)
    Stop(reinterpret_cast<j_common_ptr>(&job->info), "JPEG output differs from its header");
  job->argb->resize(static_cast<size_t>(job->width) * job->height);
  if (!cmyk) {
    constexpr uint32_t kBand = 16;  // more rows than any sampling gives at once
    JSAMPROW rows[kBand];
    while (job->info.output_scanline < job->height) {
      uint32_t y = job->info.output_scanline;
      uint32_t band = std::min(kBand, job->height - y);
      for (uint32_t i = 0; i < band; ++i)
        rows[i] = reinterpret_cast<JSAMPROW>(job->argb->data() + static_cast<size_t>(y + i) * job->width);
      if (jpeg_read_scanlines(&job->info, rows, band) == 0) Stop(reinterpret_cast<j_common_ptr>(&job->info), "JPEG rows missing");
    }
    jpeg_finish_decompress(&job->info);
    jpeg_destroy_decompress(&job->info);
    return true;
  }
  job->row.resize(static_cast<size_t>(job->width) * channels);
  while (job->info.output_scanline < job->height) {
    uint32_t y = job->info.output_scanline;
    JSAMPROW rows[1] = {job->row.data()};
    if (jpeg_read_scanlines(&job->info, rows, 1) != 1) Stop(reinterpret_cast<j_common_ptr>(&job->info), "JPEG rows missing");
    uint32_t* out = job->argb->data() + static_cast<size_t>(y) * job->width;
    const uint8_t* s = job->row.data();
    for (uint32_t x = 0; x < job->width; ++x, s += channels) {
      // Adobe's CMYK files, the only kind written in practice, store the inks inverted.
      uint32_t r = Times(s[0], s[3]), g = Times(s[1], s[3]), b = Times(s[2], s[3]);
      out[x] = 0xFF000000u | r << 16 | g << 8 | b;
    }
  }
  jpeg_finish_decompress(&job->info);
  jpeg_destroy_decompress(&job->info);
  return true;
}

bool Finish(JpegJob& job, std::string* error) {
  if (Run(&job)) return true;
  if (error) *error = job.errors.text[0] ? job.errors.text : "JPEG unreadable";
  return false;
}

}  // namespace

bool JpegSize(const uint8_t* data, size_t size, uint32_t& width, uint32_t& height, bool& gray, std::string* error) {
  JpegJob job;
  job.data = data;
  job.size = size;
  job.wantPixels = false;
  if (!Finish(job, error)) return false;
  width = job.width;
  height = job.height;
  gray = job.gray;
  return true;
}

bool DecodeJpeg(const uint8_t* data, size_t size, uint32_t& width, uint32_t& height, std::vector<uint32_t>& argb,
                std::string* error) {
  JpegJob job;
  job.data = data;
  job.size = size;
  job.wantPixels = true;
  job.argb = &argb;
  if (!Finish(job, error)) {
    argb.clear();
    return false;
  }
  width = job.width;
  height = job.height;
  return true;
}

}  // namespace platform::image
