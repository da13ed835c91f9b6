#include "draw/RowReducer.h"
#include "draw/decode/Decode.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

extern "C" {
#include <jpeglib.h>
}

namespace tessaviro {
namespace {

// libjpeg reports fatal errors through error_exit, which must not return: jump back
// to the decoder so a damaged file ends in an error result, never in exit().
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void ErrorExit(j_common_ptr info) {
    auto* manager = reinterpret_cast<ErrorManager*>(info->err);
    (*info->err->format_message)(info, manager->message);
    std::longjmp(manager->jump, 1);
}

void QuietMessage(j_common_ptr, int) {}

// Everything the decoding touches between setjmp and a possible longjmp lives here,
// outside the jumping frame, so no C++ object is skipped or clobbered by the jump.
struct JpegJob {
    jpeg_decompress_struct info{};
    ErrorManager error{};
    const QByteArray* bytes = nullptr;
    DecodeRequest request;
    DecodedPicture result;
    std::string refusal; // why the picture is refused, when it is
    bool created = false;
    // Row buffers: members, not locals, so a jump out of libjpeg skips no destructor.
    std::vector<uint32_t> row;
    std::vector<JSAMPLE> cmykRow;
    std::optional<RowReducer> reducer;
};

// The CMYK that Adobe writes is inverted; libjpeg hands it over as stored.
void CmykRowToPixels(const JSAMPLE* in, uint32_t* out, JDIMENSION width, bool inverted) {
    for (JDIMENSION x = 0; x < width; ++x) {
        uint32_t c = in[4 * x];
        uint32_t m = in[4 * x + 1];
        uint32_t y = in[4 * x + 2];
        uint32_t k = in[4 * x + 3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        out[x] = 0xFF000000u | ((c * k / 255) << 16) | ((m * k / 255) << 8) | (y * k / 255);
    }
}

// Decodes row by row into a reducer that writes the target-sized raster. Called
// from Run, under its error jump.
bool RunReduced(JpegJob& job, bool cmyk, int32_t targetW, int32_t targetH) {
    Raster32& pixels = job.result.Picture.Pixels;
    pixels.Image() = QImage(targetW, targetH, QImage::Format_ARGB32);
    if (pixels.IsEmpty()) {
        job.refusal = "out of memory for the picture";
        return true;
    }
    const JDIMENSION width = job.info.output_width;
    job.row.resize(width);
    if (cmyk) {
        job.cmykRow.resize(size_t{width} * 4);
    }
    job.reducer.emplace(static_cast<int32_t>(width), static_cast<int32_t>(job.info.output_height), pixels);
    while (job.info.output_scanline < job.info.output_height) {
        JSAMPROW target = cmyk ? job.cmykRow.data() : reinterpret_cast<JSAMPROW>(job.row.data());
        if (jpeg_read_scanlines(&job.info, &target, 1) != 1) {
            break;
        }
        if (cmyk) {
            CmykRowToPixels(job.cmykRow.data(), job.row.data(), width, job.info.saw_Adobe_marker);
        }
        job.reducer->PushRow(job.row.data());
    }
    job.reducer->Finish();
    jpeg_abort_decompress(&job.info);
    return true;
}

// Returns false when libjpeg jumped out with an error (the message is in the job).
bool Run(JpegJob& job) {
    if (setjmp(job.error.jump) != 0) {
        return false;
    }
    jpeg_create_decompress(&job.info);
    job.created = true;
    jpeg_mem_src(&job.info, reinterpret_cast<const unsigned char*>(job.bytes->constData()),
                 static_cast<unsigned long>(job.bytes->size()));
    jpeg_read_header(&job.info, TRUE);
    const int64_t w = job.info.image_width;
    const int64_t h = job.info.image_height;
    job.result.FullWidth = static_cast<int32_t>(w);
    job.result.FullHeight = static_cast<int32_t>(h);
    if (w * h > job.request.MaxPixels) {
        job.refusal = "picture of " + std::to_string(w) + " x " + std::to_string(h) + " pixels is too large";
        return true;
    }
    const bool cmyk = job.info.jpeg_color_space == JCS_CMYK || job.info.jpeg_color_space == JCS_YCCK;
    job.info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA; // BGRA sets alpha to 255
    const auto [wantWidth, wantHeight] = job.request.Want(job.result.FullWidth, job.result.FullHeight);
    job.info.scale_num = static_cast<unsigned>(
        JpegScaleFor(job.result.FullWidth, job.result.FullHeight, wantWidth, wantHeight));
    job.info.scale_denom = 8;
    job.info.dct_method = JDCT_ISLOW;
    jpeg_start_decompress(&job.info);
    const auto outW = static_cast<int32_t>(job.info.output_width);
    const auto outH = static_cast<int32_t>(job.info.output_height);
    // Reduce while decoding when the DCT scale left the picture larger than wanted
    // but not more than twice as large: the decoded-size picture is never held.
    if (job.request.ReduceToWant && wantWidth > 0 && wantHeight > 0) {
        const int32_t targetW = std::min(wantWidth, outW);
        const int32_t targetH = std::min(wantHeight, outH);
        if ((targetW < outW || targetH < outH) && 2 * targetW >= outW && 2 * targetH >= outH) {
            return RunReduced(job, cmyk, targetW, targetH);
        }
    }
    Raster32& pixels = job.result.Picture.Pixels;
    // Every row is written below (a short file's missing rows are cleared there), so
    // the raster is not cleared first: that would be one more pass over it.
    pixels.Image() = QImage(static_cast<int>(job.info.output_width), static_cast<int>(job.info.output_height),
                            QImage::Format_ARGB32);
    if (pixels.IsEmpty()) {
        job.refusal = "out of memory for the picture";
        return true;
    }
    if (cmyk) {
        job.cmykRow.resize(size_t{job.info.output_width} * 4);
    }
    const bool inverted = job.info.saw_Adobe_marker;
    while (job.info.output_scanline < job.info.output_height) {
        const auto y = static_cast<int32_t>(job.info.output_scanline);
        JSAMPROW row = cmyk ? job.cmykRow.data() : reinterpret_cast<JSAMPROW>(pixels.Row(y));
        if (jpeg_read_scanlines(&job.info, &row, 1) != 1) {
            for (int32_t rest = y; rest < pixels.Height(); ++rest) {
                std::fill_n(pixels.Row(rest), pixels.Width(), 0xFF000000u);
            }
            break;
        }
        if (cmyk) {
            CmykRowToPixels(job.cmykRow.data(), pixels.Row(y), job.info.output_width, inverted);
        }
    }
    // A truncated file ends early: the rows not delivered stay black, as viewers show them.
    jpeg_abort_decompress(&job.info);
    return true;
}

} // namespace

int32_t JpegScaleFor(int32_t w, int32_t h, int32_t wantWidth, int32_t wantHeight) {
    if (wantWidth <= 0 || wantHeight <= 0 || w <= 0 || h <= 0) {
        return 8;
    }
    const int64_t needW = std::min(wantWidth, w);
    const int64_t needH = std::min(wantHeight, h);
    for (int32_t num = 1; num < 8; ++num) {
        // libjpeg's output size is the ceiling of size * num / 8.
        const int64_t outW = (int64_t{w} * num + 7) / 8;
        const int64_t outH = (int64_t{h} * num + 7) / 8;
        if (outW >= needW && outH >= needH) {
            return num;
        }
    }
    return 8;
}

Result<DecodedPicture> DecodeJpeg(const QByteArray& bytes, const DecodeRequest& request) {
    if (bytes.isEmpty()) {
        return Fail("empty JPEG file");
    }
    auto job = std::make_unique<JpegJob>();
    job->bytes = &bytes;
    job->request = request;
    job->info.err = jpeg_std_error(&job->error.base);
    job->error.base.error_exit = ErrorExit;
    job->error.base.emit_message = QuietMessage;
    if (!Run(*job)) {
        job->refusal = std::string("damaged JPEG picture: ") + job->error.message;
    }
    if (job->created) {
        jpeg_destroy_decompress(&job->info);
    }
    if (!job->refusal.empty()) {
        return Fail(std::move(job->refusal));
    }
    return std::move(job->result);
}

} // namespace tessaviro
