/*
 * Builds picture files in memory for tests: images encoded by Qt's writers, and GIF, Windows
 * metafile, enhanced metafile, PNG and JPEG bytes put together by hand. GIF frame data goes
 * through GifCodeWriter, which packs LZW codes least-significant bit first and widens them in step
 * with the table a decoder builds. The metafiles are sequences of little-endian records made by
 * Put16, Put32, Record and EmfRecord. The last two functions copy an existing PNG or JPEG and
 * rewrite the size in its header, so a small file can claim any dimensions.
 */
#include "draw/support/PictureFiles.h"

#include <QBuffer>
#include <QImageWriter>
#include <algorithm>
#include <utility>
#include <vector>

namespace tessaviro::testing_support {

QImage TwoColourImage(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // With w = 5, w / 2 is 2: columns 0 and 1 are red and 2 to 4 blue, so an odd width
            // gives blue the extra column.
            image.setPixel(x, y, x < w / 2 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
        }
    }
    return image;
}

QByteArray Encode(const QImage& image, const char* format, int quality) {
    QByteArray bytes;
    // The buffer writes straight into bytes, which holds the encoded file once the writer is done.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    writer.write(image);
    return bytes;
}

QByteArray EncodeProgressiveJpeg(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpg");
    writer.setProgressiveScanWrite(true);
    writer.write(image);
    return bytes;
}

QByteArray TwoFrameGif() {
    static const unsigned char gif[] = {
        'G',  'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0,             // screen 1 x 1, 2-colour table
        0xFF, 0,   0,   0,   0,   0,                                       // red, black
        0x2C, 0,   0,   0,   0,   1,   0, 1, 0, 0, 2,    2, 0x44, 0x01, 0, // frame 1: index 0
        0x2C, 0,   0,   0,   0,   1,   0, 1, 0, 0, 2,    2, 0x4C, 0x01, 0, // frame 2: index 1
        0x3B};
    return QByteArray(reinterpret_cast<const char*>(gif), sizeof(gif));
}

namespace {

// LZW codes of a GIF frame's data, packed as a decoder reads them back: the code size
// grows as the decoder's table does.
class GifCodeWriter {
public:
    // With a minimum size of 2, the clear code is 4, the end code 5 and the first free table entry
    // 6, and codes start 3 bits wide.
    explicit GifCodeWriter(int minCodeSize)
        : min_(minCodeSize), clear_(1 << minCodeSize), size_(minCodeSize + 1), next_(clear_ + 2) {}

    void Clear() {
        Put(clear_);
        size_ = min_ + 1;
        next_ = clear_ + 2;
        first_ = true;
    }
    // A code after a clear adds nothing; every other one adds an entry while there is room.
    void Code(int code) {
        Put(code);
        // Trace with minimum size 2: the third code after a clear takes next_ to 8 = 1 << 3, so
        // codes from the fourth on take 4 bits. Once next_ reaches 4096 the table is full, no
        // entry is added and the width stays at 12.
        if (!first_ && next_ < 4096) {
            ++next_;
            if (next_ == (1 << size_) && size_ < 12) {
                ++size_;
            }
        }
        first_ = false;
    }
    int Next() const { return next_; }
    // The end code, and the data in blocks of at most 255 bytes.
    QByteArray Finish() {
        Put(clear_ + 1);
        // The last partial byte goes out with its unused high bits zero.
        if (held_ > 0) {
            bytes_.append(static_cast<char>(bits_ & 0xFF));
        }
        QByteArray out;
        // Data of 300 bytes becomes a block of 255 and one of 45, each after its length byte; the
        // zero-length block appended below ends the data.
        for (qsizetype at = 0; at < bytes_.size(); at += 255) {
            const qsizetype n = std::min<qsizetype>(255, bytes_.size() - at);
            out.append(static_cast<char>(n));
            out.append(bytes_.mid(at, n));
        }
        out.append('\0');
        return out;
    }

private:
    void Put(int code) {
        // Codes are packed least-significant bit first; held_ stays below 8 between calls, so with
        // codes of at most 12 bits, bits_ never holds more than 19.
        bits_ |= static_cast<uint32_t>(code) << held_;
        held_ += size_;
        while (held_ >= 8) {
            bytes_.append(static_cast<char>(bits_ & 0xFF));
            bits_ >>= 8;
            held_ -= 8;
        }
    }

    int min_;
    int clear_;
    int size_ = 0;
    int next_ = 0;
    bool first_ = true;
    uint32_t bits_ = 0;
    int held_ = 0;
    QByteArray bytes_;
};

} // namespace

QByteArray StripedGif(bool interlaced, bool transparent, int endlessCodes) {
    QByteArray gif("GIF89a");
    gif.append("\x10\x00\x10\x00\x80\x00\x00", 7); // screen 16 x 16, 2-colour table
    gif.append("\xFF\x00\x00\x00\x00\xFF", 6);     // red, blue
    if (transparent) {
        gif.append("\x21\xF9\x04\x01\x00\x00\x01\x00", 8); // blue is transparent
    }
    gif.append("\x2C\x00\x00\x00\x00\x10\x00\x10\x00", 9);
    // 0x40 is the interlace flag of a GIF image descriptor's flags byte; no local colour table is
    // set.
    gif.append(static_cast<char>(interlaced ? 0x40 : 0));
    gif.append('\x02'); // the smallest LZW code size
    std::vector<int> rows;
    if (interlaced) {
        // GIF's four interlace passes; for 16 rows: 0, 8, then 4, 12, then 2, 6, 10, 14, then the
        // odd rows.
        for (const auto& [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}}) {
            for (int y = start; y < 16; y += step) {
                rows.push_back(y);
            }
        }
    } else {
        for (int y = 0; y < 16; ++y) {
            rows.push_back(y);
        }
    }
    GifCodeWriter codes(2);
    codes.Clear();
    for (int y : rows) {
        for (int x = 0; x < 16; ++x) {
            // Every pixel is written as a literal (0 red, 1 blue); the 256 codes still add 255
            // table entries, taking next_ to 261 and the width to 9 bits.
            codes.Code(y < 8 ? 0 : 1);
        }
    }
    if (endlessCodes > 0) {
        // Each code names the entry being made: a run one pixel longer than the last.
        codes.Clear();
        codes.Code(0);
        // After Code(0), the entry made by Code(6) is two pixels and the one made by Code(7)
        // three, so entry k is k − 4 pixels long; the loop stops when the table is full.
        while (codes.Next() < 4096) {
            codes.Code(codes.Next());
        }
        for (int i = 0; i < endlessCodes; ++i) {
            // With the table full, no entry is added, so each repeat of 4095 stays 12 bits wide.
            codes.Code(4095);
        }
    }
    gif.append(codes.Finish());
    gif.append('\x3B');
    return gif;
}

namespace {

void Put16(QByteArray& out, uint16_t v) {
    out.append(static_cast<char>(v & 0xFF));
    out.append(static_cast<char>(v >> 8));
}

void Put32(QByteArray& out, uint32_t v) {
    Put16(out, static_cast<uint16_t>(v & 0xFFFF));
    Put16(out, static_cast<uint16_t>(v >> 16));
}

void Record(QByteArray& out, uint16_t function, const std::vector<uint16_t>& params) {
    // The size counts 16-bit words: two for the size itself, one for the function and one per
    // parameter, so a four-parameter record is 7 words, the largest this file writes.
    Put32(out, static_cast<uint32_t>(3 + params.size()));
    Put16(out, function);
    for (uint16_t p : params) {
        Put16(out, p);
    }
}

} // namespace

QByteArray HalfFilledWmf(int16_t w, int16_t h, uint32_t colorRef) {
    QByteArray records;
    Record(records, 0x020B, {0, 0});                                               // SetWindowOrg
    Record(records, 0x020C, {static_cast<uint16_t>(h), static_cast<uint16_t>(w)}); // SetWindowExt
    // A white brush over the whole frame, then the coloured brush over the left half.
    Record(records, 0x02FC, {0, 0xFFFF, 0x00FF, 0}); // CreateBrushIndirect
    Record(records, 0x012D, {0});                    // SelectObject
    Record(records, 0x041B,
           {static_cast<uint16_t>(h), static_cast<uint16_t>(w), 0, 0}); // Rectangle b, r, t, l
    Record(records, 0x01F0, {0});                                       // DeleteObject
    // The colour reference split into its low and high 16-bit halves.
    Record(records, 0x02FC,
           {0, static_cast<uint16_t>(colorRef & 0xFFFF), static_cast<uint16_t>(colorRef >> 16), 0});
    Record(records, 0x012D, {0});
    // The coloured rectangle's right edge is w / 2, so an odd width leaves the extra column white.
    Record(records, 0x041B, {static_cast<uint16_t>(h), static_cast<uint16_t>(w / 2), 0, 0});
    Record(records, 0x0000, {}); // EOF

    QByteArray header;
    // Placeable header: key, handle, bounding box, units per inch, reserved, checksum.
    QByteArray placeable;
    Put32(placeable, 0x9AC6CDD7u);
    Put16(placeable, 0);
    Put16(placeable, 0);
    Put16(placeable, 0);
    Put16(placeable, static_cast<uint16_t>(w));
    Put16(placeable, static_cast<uint16_t>(h));
    Put16(placeable, 96);
    Put32(placeable, 0);
    uint16_t checksum = 0;
    // The checksum XORs the ten 16-bit little-endian words of the 20 bytes written so far.
    for (int i = 0; i < 20; i += 2) {
        checksum ^= static_cast<uint16_t>(static_cast<uint8_t>(placeable[i]) |
                                          static_cast<uint8_t>(placeable[i + 1]) << 8);
    }
    Put16(placeable, checksum);

    // The total covers the 9-word header and every record; records are whole words, so size / 2 is
    // exact.
    const uint32_t totalWords = 9 + static_cast<uint32_t>(records.size() / 2);
    Put16(header, 1);      // in memory
    Put16(header, 9);      // header size in words
    Put16(header, 0x0300); // version
    Put32(header, totalWords);
    Put16(header, 1); // one object at a time (a brush)
    Put32(header, 7); // largest record in words
    Put16(header, 0);
    return placeable + header + records;
}

QByteArray EmfRecord(uint32_t type, std::initializer_list<uint32_t> words, QByteArray tail) {
    while (tail.size() % 4 != 0) {
        tail.append('\0');
    }
    QByteArray out;
    Put32(out, type);
    // Size in bytes: 8 for type and size, 4 per word, and the padded tail; the end record written
    // below is 8 + 12 = 20 bytes.
    Put32(out, static_cast<uint32_t>(8 + 4 * words.size() + static_cast<size_t>(tail.size())));
    for (const uint32_t v : words) {
        Put32(out, v);
    }
    return out + tail;
}

QByteArray HalfFilledEmf(int32_t w, int32_t h, uint32_t colorRef) {
    QByteArray records;
    records += EmfRecord(39, {1, 0, colorRef, 0}); // CreateBrushIndirect #1, solid
    records += EmfRecord(37, {1});                 // SelectObject #1
    records += EmfRecord(37, {0x80000008u});       // SelectObject NULL_PEN
    records += EmfRecord(43, {0, 0, static_cast<uint32_t>(w / 2), static_cast<uint32_t>(h)}); // Rectangle
    return EmfWithRecords(w, h, records);
}

QByteArray EmfWithRecords(int32_t w, int32_t h, const QByteArray& body) {
    auto put = [](QByteArray& out, std::initializer_list<uint32_t> words) {
        for (uint32_t v : words) {
            Put32(out, v);
        }
    };
    const QByteArray records = body + EmfRecord(14, {0, 16, 20}); // EOF
    QByteArray header;
    const auto uw = static_cast<uint32_t>(w);
    const auto uh = static_cast<uint32_t>(h);
    // The bounds are inclusive pixel coordinates, hence w − 1 and h − 1; the frame is in
    // hundredths of a millimetre, 2540 per inch at 96 pixels per inch, so 320 pixels give 8466.
    // The record count of 6 is the header, HalfFilledEmf's four records and the end record.
    put(header, {1, 88, 0, 0, uw - 1, uh - 1, 0, 0, uw * 2540 / 96, uh * 2540 / 96, 0x464D4520u, 0x10000,
                 static_cast<uint32_t>(88 + records.size()), 6});
    Put16(header, 2); // handles
    Put16(header, 0);
    // With these seven words the header reaches 88 bytes: 14 words, two 16-bit fields and 7 words,
    // matching the size in its second word.
    put(header, {0, 0, 0, 1024, 768, 320, 240});
    return header + records;
}

QByteArray PngClaimingSize(const QByteArray& png, uint32_t width, uint32_t height) {
    QByteArray out = png;
    // Signature (8), chunk length (4), "IHDR" (4), then width and height, big-endian.
    auto putBig = [&](int at, uint32_t v) {
        out[at] = static_cast<char>(v >> 24);
        out[at + 1] = static_cast<char>(v >> 16);
        out[at + 2] = static_cast<char>(v >> 8);
        out[at + 3] = static_cast<char>(v);
    };
    putBig(16, width);
    putBig(20, height);
    // The chunk checksum covers the type and the 13 data bytes (CRC-32, reflected).
    uint32_t crc = 0xFFFFFFFFu;
    // Bytes 12 to 28 are the chunk type and its 13 data bytes; the checksum is stored right after
    // them, at 29.
    for (int i = 12; i < 29; ++i) {
        crc ^= static_cast<uint8_t>(out[i]);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    crc ^= 0xFFFFFFFFu;
    putBig(29, crc);
    return out;
}

QByteArray JpegClaimingSize(const QByteArray& jpeg, uint16_t width, uint16_t height) {
    QByteArray out = jpeg;
    // Starts at 2 to pass the start-of-image marker. The first FF C0 or FF C2 pair found is taken
    // as the frame header, and a file without one comes back unchanged.
    for (int i = 2; i + 9 < out.size(); ++i) {
        const auto marker = static_cast<uint8_t>(out[i + 1]);
        if (static_cast<uint8_t>(out[i]) == 0xFF && (marker == 0xC0 || marker == 0xC2)) {
            // FF C0, length (2), precision (1), height (2), width (2).
            out[i + 5] = static_cast<char>(height >> 8);
            out[i + 6] = static_cast<char>(height & 0xFF);
            out[i + 7] = static_cast<char>(width >> 8);
            out[i + 8] = static_cast<char>(width & 0xFF);
            break;
        }
    }
    return out;
}

} // namespace tessaviro::testing_support
