// JPEG files through libjpeg-turbo. Its errors come back here by longjmp
// instead of ending the process, and its warnings are counted, never printed.
// A file whose data ends early (the file itself, or a scan before its
// picture is complete) is refused rather than shown with a grey remainder;
// other damage the library steps over is tolerated.
// Colour and grey pictures are decoded straight into the bottom-up BGR rows;
// CMYK and YCCK pictures come out as CMYK and are converted here.
#include <csetjmp>
#include <cstddef>
#include <cstdio>  // jpeglib.h needs FILE and size_t declared first
#include <cstdint>

#include <jerror.h>
#include <jpeglib.h>

#include "gif/picture/decoders.h"
#include "gif/picture/image_buffer.h"

namespace moyuan::picture::detail {
namespace {

// A progressive file can repeat tiny scans over a large picture; real files
// have a few dozen at most.
constexpr int kMaxScans = 500;

struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
  volatile bool out_of_memory = false;
};

ErrorManager& ManagerOf(j_common_ptr cinfo) { return *reinterpret_cast<ErrorManager*>(cinfo->err); }

[[noreturn]] void OnError(j_common_ptr cinfo) {
  ErrorManager& manager = ManagerOf(cinfo);
  if (cinfo->err->msg_code == JERR_OUT_OF_MEMORY) manager.out_of_memory = true;
  std::longjmp(manager.jump, 1);
}

void OnMessage(j_common_ptr cinfo, int level) {
  if (level >= 0) return;  // trace messages
  ++cinfo->err->num_warnings;
  const int code = cinfo->err->msg_code;
  if (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER) std::longjmp(ManagerOf(cinfo).jump, 1);
}

void Silent(j_common_ptr) {}

void OnProgress(j_common_ptr cinfo) {
  if (cinfo->is_decompressor && reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxScans) {
    std::longjmp(ManagerOf(cinfo).jump, 1);
  }
}

// Releases libjpeg's memory on every way out, including an exception.
struct Decompressor {
  jpeg_decompress_struct info{};
  ~Decompressor() { jpeg_destroy_decompress(&info); }
};

// CMYK as libjpeg hands it over. Files with an Adobe marker (nearly all)
// store the inks inverted, so a byte is already 255 - ink.
void CmykRowToBgr(const std::uint8_t* in, std::uint8_t* out, std::uint32_t width, bool inverted) {
  for (std::uint32_t x = 0; x < width; ++x, in += 4, out += 3) {
    const unsigned flip = inverted ? 0 : 255;
    const unsigned c = in[0] ^ flip, m = in[1] ^ flip, y = in[2] ^ flip, k = in[3] ^ flip;
    out[0] = static_cast<std::uint8_t>((y * k + 127) / 255);
    out[1] = static_cast<std::uint8_t>((m * k + 127) / 255);
    out[2] = static_cast<std::uint8_t>((c * k + 127) / 255);
  }
}

}  // namespace

DecodeStatus DecodeJpeg(ByteView bytes, TrueColorImage& out) {
  Decompressor decompressor;
  ErrorManager manager;
  jpeg_progress_mgr progress{};
  Bytes cmyk_row;
  j_decompress_ptr cinfo = &decompressor.info;
  cinfo->err = jpeg_std_error(&manager.base);
  manager.base.error_exit = OnError;
  manager.base.emit_message = OnMessage;
  manager.base.output_message = Silent;
  progress.progress_monitor = OnProgress;

  if (setjmp(manager.jump) != 0) {
    return manager.out_of_memory ? DecodeStatus::kNoMemory : DecodeStatus::kNotAPicture;
  }
  jpeg_create_decompress(cinfo);
  cinfo->progress = &progress;
  jpeg_mem_src(cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
  if (jpeg_read_header(cinfo, TRUE) != JPEG_HEADER_OK) return DecodeStatus::kNotAPicture;

  const DecodeStatus size_status = CheckSize(cinfo->image_width, cinfo->image_height);
  if (size_status != DecodeStatus::kOk) return size_status;

  const bool cmyk = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
  cinfo->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;
  jpeg_start_decompress(cinfo);
  const std::uint32_t width = cinfo->output_width;
  const std::uint32_t height = cinfo->output_height;
  if (width != cinfo->image_width || height != cinfo->image_height) return DecodeStatus::kNotAPicture;
  AllocateRows(out, width, height);
  if (cmyk) cmyk_row.resize(std::size_t{4} * width);

  std::uint8_t* const bottom = out.storage.data();
  while (cinfo->output_scanline < height) {
    const std::uint32_t y = cinfo->output_scanline;  // counted from the top
    std::uint8_t* target = bottom + out.stride * (height - 1 - y);
    JSAMPROW row = cmyk ? cmyk_row.data() : target;
    if (jpeg_read_scanlines(cinfo, &row, 1) != 1) return DecodeStatus::kNotAPicture;
    if (cmyk) CmykRowToBgr(cmyk_row.data(), target, width, cinfo->saw_Adobe_marker);
  }
  jpeg_finish_decompress(cinfo);  // reads on to EOI: a file cut before it is refused
  return DecodeStatus::kOk;
}

}  // namespace moyuan::picture::detail
