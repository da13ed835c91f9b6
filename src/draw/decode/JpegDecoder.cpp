#include "draw/RowReducer.h"
#include "draw/decode/Decode.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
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
// Reads a range of an open file through a small buffer, so a picture inside the
// package is decoded where it lies. Like libjpeg's own sources, a range that ends
// early reads as the end of the picture (its missing rows stay black).
struct RangeSource {
    jpeg_source_mgr base;
    int fd = -1;
    int64_t next = 0; // file position of the next read
    int64_t end = 0;
    std::array<JOCTET, 65536> buffer;
};

void NoOp(j_decompress_ptr) {}

boolean FillRange(j_decompress_ptr info) {
    auto* source = reinterpret_cast<RangeSource*>(info->src);
    ssize_t got = 0;
    const auto wanted =
        static_cast<size_t>(std::min<int64_t>(source->end - source->next, source->buffer.size()));
    if (wanted > 0) {
        do {
            got = ::pread(source->fd, source->buffer.data(), wanted, source->next);
        } while (got < 0 && errno == EINTR);
    }
    if (got <= 0) {
        source->buffer[0] = 0xFF;
        source->buffer[1] = JPEG_EOI;
        got = 2;
    } else {
        source->next += got;
    }
    source->base.next_input_byte = source->buffer.data();
    source->base.bytes_in_buffer = static_cast<size_t>(got);
    return TRUE;
}

void SkipRange(j_decompress_ptr info, long count) {
    auto* source = reinterpret_cast<RangeSource*>(info->src);
    if (count <= 0) {
        return;
    }
    const auto skip = static_cast<size_t>(count);
    if (skip <= source->base.bytes_in_buffer) {
        source->base.next_input_byte += skip;
        source->base.bytes_in_buffer -= skip;
        return;
    }
    source->next =
        std::min(source->end, source->next + static_cast<int64_t>(skip - source->base.bytes_in_buffer));
    source->base.bytes_in_buffer = 0;
}

// libjpeg calls its progress monitor between rows and scans: a progressive file
// decodes once per scan, and one with too many is refused early; a decode that is no
// longer wanted, or has run out of time, stops there.
struct ScanGuard {
    jpeg_progress_mgr base;
    int32_t maxScans = MaxJpegScans;
    const std::atomic<bool>* cancel = nullptr;
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
    bool exceeded = false;
    bool cancelled = false;
    bool overtime = false;
};

struct JpegJob {
    jpeg_decompress_struct info{};
    ErrorManager error{};
    const PictureBytes* bytes = nullptr;
    RangeSource range{};
    ScanGuard scans{};
    DecodeRequest request;
    DecodedPicture result;
    std::string refusal; // why the picture is refused, when it is
    bool created = false;
    // Row buffers: members, not locals, so a jump out of libjpeg skips no destructor.
    std::vector<uint32_t> row;
    std::vector<JSAMPLE> cmykRow;
    std::optional<RowReducer> reducer;
};

void WatchScans(j_common_ptr info) {
    auto* guard = reinterpret_cast<ScanGuard*>(info->progress);
    if (guard->cancel != nullptr && guard->cancel->load(std::memory_order_relaxed)) {
        guard->cancelled = true;
        (*info->err->error_exit)(info); // ends the decode through the error jump
    }
    if (info->is_decompressor &&
        reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > guard->maxScans) {
        guard->exceeded = true;
        (*info->err->error_exit)(info);
    }
    if (std::chrono::steady_clock::now() >= guard->deadline) {
        guard->overtime = true;
        (*info->err->error_exit)(info);
    }
}

void UseSource(JpegJob& job) {
    const PictureBytes& bytes = *job.bytes;
    if (!bytes.IsFileRange()) {
        jpeg_mem_src(&job.info, reinterpret_cast<const unsigned char*>(bytes.Memory.constData()),
                     static_cast<unsigned long>(bytes.Memory.size()));
        return;
    }
    RangeSource& range = job.range;
    range.fd = bytes.Fd;
    range.next = bytes.Offset;
    range.end = bytes.Offset + bytes.Size;
    range.base.init_source = &NoOp;
    range.base.fill_input_buffer = &FillRange;
    range.base.skip_input_data = &SkipRange;
    range.base.resync_to_restart = &jpeg_resync_to_restart;
    range.base.term_source = &NoOp;
    range.base.bytes_in_buffer = 0;
    range.base.next_input_byte = nullptr;
    job.info.src = &range.base;
}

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
    pixels.SetSize(targetW, targetH);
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

// Decodes only the rows and columns of part (at full scale): libjpeg skips the rows
// above it and the blocks left and right of it, which for a photo far larger than the
// screen is most of the work. Chroma upsampling treats the edges of a crop as the
// picture's edges, so a margin of two pixels is decoded around the part and dropped:
// the part's pixels are then exactly those of the whole picture. Called from Run,
// under its error jump.
bool RunCropped(JpegJob& job, bool cmyk, const Rect& part) {
    Raster32& pixels = job.result.Picture.Pixels;
    pixels.SetSize(part.Width(), part.Height());
    if (pixels.IsEmpty()) {
        job.refusal = "out of memory for the picture";
        return true;
    }
    constexpr int32_t Margin = 2;
    const int32_t fullWidth = job.result.FullWidth;
    const int32_t marginLeft = std::max(part.Left - Margin, 0);
    const int32_t marginRight = std::min(part.Right + Margin, fullWidth);
    const int32_t marginTop = std::max(part.Top - Margin, 0);
    // The crop starts at a block boundary at or left of what is asked for.
    auto left = static_cast<JDIMENSION>(marginLeft);
    auto width = static_cast<JDIMENSION>(marginRight - marginLeft);
    if (marginLeft > 0 || marginRight < fullWidth) {
        jpeg_crop_scanline(&job.info, &left, &width);
    }
    const auto skip = static_cast<size_t>(part.Left) - left;
    job.row.resize(job.info.output_width);
    if (cmyk) {
        job.cmykRow.resize(size_t{job.info.output_width} * 4);
    }
    if (marginTop > 0) {
        jpeg_skip_scanlines(&job.info, static_cast<JDIMENSION>(marginTop));
    }
    int32_t y = 0;
    while (y < part.Height() && job.info.output_scanline < job.info.output_height) {
        const auto line = static_cast<int32_t>(job.info.output_scanline);
        JSAMPROW target = cmyk ? job.cmykRow.data() : reinterpret_cast<JSAMPROW>(job.row.data());
        if (jpeg_read_scanlines(&job.info, &target, 1) != 1) {
            break;
        }
        if (line < part.Top) {
            continue; // the margin above
        }
        if (cmyk) {
            CmykRowToPixels(job.cmykRow.data(), job.row.data(), job.info.output_width,
                            job.info.saw_Adobe_marker);
        }
        std::copy_n(job.row.data() + skip, part.Width(), pixels.Row(y));
        ++y;
    }
    // A truncated file ends early: the rows not delivered stay black, as viewers show them.
    for (; y < part.Height(); ++y) {
        std::fill_n(pixels.Row(y), part.Width(), 0xFF000000u);
    }
    job.result.Part = part;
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
    // libjpeg's working memory (the whole picture's coefficients for a progressive
    // file) stays within what a picture of the pixel limit needs.
    job.info.mem->max_memory_to_use =
        static_cast<long>(std::min<int64_t>(job.request.MaxPixels * 8, LONG_MAX));
    job.scans.base.progress_monitor = &WatchScans;
    job.scans.maxScans = job.request.MaxScans;
    job.scans.cancel = job.request.Cancel;
    job.scans.deadline = job.request.Deadline();
    job.info.progress = &job.scans.base;
    UseSource(job);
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
    const Rect whole{0, 0, job.result.FullWidth, job.result.FullHeight};
    if (job.request.VisibleFor && job.info.scale_num == 8 && outW == whole.Width() &&
        outH == whole.Height()) {
        const Rect part = job.request.VisibleFor(whole.Width(), whole.Height()).Intersected(whole);
        if (!part.IsEmpty() && part != whole) {
            return RunCropped(job, cmyk, part);
        }
    }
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
    pixels.SetSize(outW, outH);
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
    return DecodeJpeg(PictureBytes::InMemory(bytes), request);
}

Result<DecodedPicture> DecodeJpeg(const PictureBytes& bytes, const DecodeRequest& request) {
    if (bytes.Length() <= 0) {
        return Fail("empty JPEG file");
    }
    auto job = std::make_unique<JpegJob>();
    job->bytes = &bytes;
    job->request = request;
    job->info.err = jpeg_std_error(&job->error.base);
    job->error.base.error_exit = ErrorExit;
    job->error.base.emit_message = QuietMessage;
    if (!Run(*job)) {
        job->refusal = job->scans.cancelled  ? std::string("decoding cancelled")
                       : job->scans.overtime ? "JPEG picture takes longer than " +
                                                   std::to_string(request.MaxTime.count()) + " ms to decode"
                       : job->scans.exceeded
                           ? "JPEG picture with more than " + std::to_string(request.MaxScans) + " scans"
                           : std::string("damaged JPEG picture: ") + job->error.message;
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
