// Writes the seed corpus of one of the fuzz targets that reach Qt into DIR:
//   emf       metafiles with every record the renderer plays
//   manifest  build manifests in the shapes the tests and the demo use
//   settings  settings files written by the store itself
//   slide     a small picture in every format, as slide_fuzzer takes it
#include "FuzzQt.h"
#include "draw/support/PictureFiles.h"
#include "settings/QtSettingsStore.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <string>

using namespace tessaviro;

namespace {

bool Save(const QString& dir, const QString& name, const QByteArray& bytes) {
    QFile file(dir + "/" + name);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// An enhanced metafile written record by record, little-endian.
class EmfWriter {
public:
    // A record of the given type whose body is these 32-bit words.
    EmfWriter& Add(uint32_t type, std::initializer_list<uint32_t> words) {
        Put(type);
        Put(static_cast<uint32_t>(8 + 4 * words.size()));
        for (const uint32_t w : words) {
            Put(w);
        }
        ++records_;
        return *this;
    }
    // A record whose body is raw bytes (padded to whole words).
    EmfWriter& AddBytes(uint32_t type, QByteArray body) {
        while (body.size() % 4 != 0) {
            body.append('\0');
        }
        Put(type);
        Put(static_cast<uint32_t>(8 + body.size()));
        out_.append(body);
        ++records_;
        return *this;
    }
    QByteArray Finish(int32_t w, int32_t h) {
        Add(14, {0, 16, 20}); // EOF
        QByteArray header;
        auto put = [&header](uint32_t v) {
            for (int i = 0; i < 4; ++i) {
                header.append(static_cast<char>(v >> (8 * i)));
            }
        };
        const auto uw = static_cast<uint32_t>(w);
        const auto uh = static_cast<uint32_t>(h);
        for (const uint32_t v : {1u,
                                 88u,
                                 0u,
                                 0u,
                                 uw - 1,
                                 uh - 1,
                                 0u,
                                 0u,
                                 uw * 2540 / 96,
                                 uh * 2540 / 96,
                                 0x464D4520u,
                                 0x10000u,
                                 static_cast<uint32_t>(88 + out_.size()),
                                 records_ + 1,
                                 16u /* handles, reserved */,
                                 0u,
                                 0u,
                                 0u,
                                 1024u,
                                 768u,
                                 320u,
                                 240u}) {
            put(v);
        }
        return header + out_;
    }

private:
    void Put(uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            out_.append(static_cast<char>(v >> (8 * i)));
        }
    }
    QByteArray out_;
    uint32_t records_ = 0;
};

QByteArray Utf16(const QString& text) {
    QByteArray out;
    for (const QChar c : text) {
        out.append(static_cast<char>(c.unicode() & 0xFF));
        out.append(static_cast<char>(c.unicode() >> 8));
    }
    return out;
}

uint32_t U(int32_t v) {
    return static_cast<uint32_t>(v);
}

// A font record: LOGFONTW with the given height and face name.
QByteArray FontBody(uint32_t handle, int32_t height, const QString& face) {
    QByteArray body;
    auto put = [&body](uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            body.append(static_cast<char>(v >> (8 * i)));
        }
    };
    for (const uint32_t v : {handle, U(height), 0u, 0u, 0u, 700u, 0x00000001u, 0u}) {
        put(v);
    }
    QByteArray name = Utf16(face);
    name.resize(64, '\0');
    return body + name;
}

// A text record: ExtTextOutW at (x, y), the string after the fixed fields.
QByteArray TextBody(int32_t x, int32_t y, const QString& text) {
    QByteArray body;
    auto put = [&body](uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            body.append(static_cast<char>(v >> (8 * i)));
        }
    };
    // Bounds, graphics mode, x and y scale, then the text's reference point, count,
    // string offset (from the record's start), options, rectangle, spacing offset.
    const uint32_t offset = 8 + 68;
    for (const uint32_t v : {0u, 0u, 100u, 100u, 1u, 0u, 0u, U(x), U(y), static_cast<uint32_t>(text.size()),
                             offset, 0u, 0u, 0u, 0u, 0u, 0u}) {
        put(v);
    }
    return body + Utf16(text);
}

bool EmfSeeds(const QString& dir) {
    // Shapes with pens, brushes and the drawing state saved and restored.
    EmfWriter shapes;
    shapes
        .Add(39, {1, 0, 0x000000FF, 0})                      // CreateBrushIndirect #1, solid red
        .Add(38, {2, 1, 3, 0, 0x00FF0000})                   // CreatePen #2, dashed, 3 wide, blue
        .Add(95, {3, 0, 0, 0, 0, 0, 2, 0, 0x0000FF00, 0, 0}) // ExtCreatePen #3
        .Add(37, {1})
        .Add(37, {2})
        .Add(33, {})                       // SaveDC
        .Add(43, {4, 4, 60, 40})           // Rectangle
        .Add(42, {20, 20, 90, 70})         // Ellipse
        .Add(44, {30, 5, 110, 50, 12, 12}) // RoundRect
        .Add(34, {U(-1)})                  // RestoreDC
        .Add(37, {3})
        .Add(27, {0, 0})        // MoveToEx
        .Add(54, {100, 80})     // LineTo
        .Add(37, {0x80000005u}) // NULL_BRUSH
        .Add(37, {0x80000007u}) // BLACK_PEN
        .Add(40, {2});          // DeleteObject
    // Polygons and Béziers, 32- and 16-bit points.
    EmfWriter polys;
    polys
        .Add(19, {2})                                                        // SetPolyFillMode winding
        .Add(3, {0, 0, 100, 100, 3, 10, 10, 90, 10, 50, 90})                 // Polygon
        .Add(4, {0, 0, 100, 100, 3, 5, 5, 95, 95, 5, 95})                    // Polyline
        .Add(2, {0, 0, 100, 100, 4, 0, 0, 30, 90, 60, 10, 99, 99})           // PolyBezier
        .Add(86, {0, 0, 100, 100, 3, 0x0005000A, 0x00050050, 0x00500030})    // Polygon16
        .Add(87, {0, 0, 100, 100, 2, 0x00000000, 0x00630063})                // Polyline16
        .Add(85, {0, 0, 100, 100, 4, 0, 0x005A001E, 0x000A003C, 0x00630063}) // PolyBezier16
        .Add(27, {10, 10})
        .Add(89, {0, 0, 100, 100, 2, 0x00140014, 0x00140050})                              // PolylineTo16
        .Add(88, {0, 0, 100, 100, 3, 0x00280014, 0x00280050, 0x00500050})                  // PolyBezierTo16
        .Add(8, {0, 0, 100, 100, 2, 6, 3, 3, 0, 0, 40, 0, 20, 40, 50, 50, 90, 50, 70, 90}) // PolyPolygon
        .Add(91, {0, 0, 100, 100, 2, 6, 3, 3, 0, 0x00000028, 0x00280014, 0x00320032, 0x0032005A,
                  0x005A0046}); // PolyPolygon16
    // Paths, mapping modes and text.
    EmfWriter paths;
    paths
        .Add(17, {8})         // SetMapMode isotropic
        .Add(9, {1000, 1000}) // SetWindowExtEx
        .Add(10, {0, 0})      // SetWindowOrgEx
        .Add(11, {100, 100})  // SetViewportExtEx
        .Add(12, {0, 0})      // SetViewportOrgEx
        .Add(59, {})          // BeginPath
        .Add(27, {100, 100})
        .Add(54, {900, 100})
        .Add(54, {500, 900})
        .Add(61, {})                 // CloseFigure
        .Add(60, {})                 // EndPath
        .Add(62, {0, 0, 1000, 1000}) // FillPath
        .Add(59, {})
        .Add(43, {200, 200, 800, 800})
        .Add(60, {})
        .Add(63, {0, 0, 1000, 1000}) // StrokeAndFillPath
        .Add(59, {})
        .Add(42, {300, 300, 700, 700})
        .Add(60, {})
        .Add(64, {0, 0, 1000, 1000}) // StrokePath
        .Add(17, {1})                // back to MM_TEXT
        .Add(24, {0x00008000})       // SetTextColor
        .Add(22, {6 | 24})           // SetTextAlign centre, baseline
        .AddBytes(82, FontBody(4, -14, "DejaVu Sans"))
        .Add(37, {4})
        .AddBytes(84, TextBody(50, 50, "Tessaviro"))
        .Add(22, {2})
        .AddBytes(84, TextBody(90, 20, QString::fromUtf8("Été")));
    return Save(dir, "shapes.emf", shapes.Finish(120, 90)) &&
           Save(dir, "polys.emf", polys.Finish(100, 100)) && Save(dir, "paths.emf", paths.Finish(100, 100)) &&
           Save(dir, "empty.emf", EmfWriter().Finish(16, 16));
}

bool ManifestSeeds(const QString& dir) {
    const char* manifests[][2] = {
        {"empty.json", "{}"},
        {"small.json", R"({"texts": {"Title": "Seed", "Effect": [1, 5, 116]},
            "slides": [{"file": "a.jpg", "Caption": "One", "CaptionPosition": 5}]})"},
        {"full.json", R"({
  "header": {"Seconds": 4, "DisplayOrder": 0, "StartColor": "0x00402010", "EndColor": "0x00000000",
             "BackgroundStyle": 1, "BackgroundPictureMode": 0, "Stretch": 0, "EffectSpeed": 6,
             "Loop": true, "Mute": false, "ExitMouseMove": false, "ExitMouseButton": true,
             "ExitKeyboard": true, "ExitESC": true},
  "texts": {"Title": "Seed Demo", "AboutText": "About", "WebLink": "https://example.org/",
            "Exitlink": "mailto:a@example.org", "Unused": ["x", "y"], "Effect": [5, 23, 69, 71]},
  "preview": "b.bmp", "banner": {"file": "b.bmp"}, "background": "b.bmp", "flashPlayer": "e.txt",
  "masks": [{"file": "m.png", "compressed": true}, {"file": "b.bmp", "MaskType": 0}],
  "slides": [
    {"file": "a.jpg", "Caption": "Sunrise", "CaptionPosition": 5, "CaptionFontSize": 20},
    {"file": "b.bmp", "compressed": true, "SizingMode": 2, "MaskIndex": 0, "CaptionShadow": 1},
    {"file": "e.txt", "Ext": ".swf", "Start": 12, "Size": 40, "StoredSize": 40}
  ],
  "melodies": [{"file": "t.mid"}, {"file": "t.mid", "compressed": 1, "Ext": ".rmi"}],
  "padding": {"slideTable": 16, "maskTable": 8, "melodySection": 4},
  "magic": "0123456789", "compressionLevel": 6
})"},
        {"layout.json", R"({"header": {"DataSize": 5, "SlideCount": -1, "MelodyCount": 2147483647,
            "BackgroundStoredSize": 9}, "slides": [{"file": "a.jpg"}]})"},
    };
    for (const auto& [name, text] : manifests) {
        if (!Save(dir, name, text)) {
            return false;
        }
    }
    return true;
}

bool SettingsSeeds(const QString& dir) {
    const QString home = dir + "/.home";
    setenv("XDG_CONFIG_HOME", home.toLocal8Bit().constData(), 1);
    QtSettingsStore store;
    SaverSettings plain;
    SaverSettings other;
    other.Seconds = 1;
    other.Stretch = 2;
    other.DisplayOrder = 1;
    other.DesktopStart = true;
    other.ShuffleMelody = true;
    other.Effect = EffectSet{1, 5, 116};
    other.EffectSpeed = -3;
    other.ExitESC = false;
    const std::pair<const char*, const SaverSettings*> written[] = {{"plain", &plain}, {"other", &other}};
    for (const auto& [title, settings] : written) {
        if (!store.Write(title, *settings)) {
            return false;
        }
        QFile file(QString::fromStdString(*QtSettingsStore::Location(title)));
        if (!file.open(QIODevice::ReadOnly)) {
            return false;
        }
        // The fuzzer reads each input under a title of its own: as the file of another
        // title it would read nothing. One seed keeps its title for that case.
        const QByteArray text = file.readAll();
        QByteArray untitled;
        for (const QByteArray& line : text.split('\n')) {
            if (!line.startsWith("Title=") && !line.isEmpty()) {
                untitled += line + '\n';
            }
        }
        if (!Save(dir, QString(title) + ".conf", untitled) ||
            (settings == &other && !Save(dir, "titled.conf", text))) {
            return false;
        }
    }
    QDir(home).removeRecursively();
    // What people write by hand: other sections, comments, lists in quotes and not.
    return Save(
               dir, "hand.conf",
               "; edited\n[General]\nSeconds = 7\nLoop=TRUE\nEffect=\"1, 2, 3\"\nMute=0\n\n[Other]\nx=1\n") &&
           Save(dir, "list.conf", "Effect=1,5,116\nDisplayOrder=2\n");
}

bool SlideSeeds(const QString& dir) {
    using namespace testing_support;
    const QImage picture = TwoColourImage(24, 16);
    const QByteArray progressive = EncodeProgressiveJpeg(picture);
    // The first byte picks the extension (slide_fuzzer's table), the second the sizing
    // mode (bits 0-1), compression (bit 2), a mask (bit 3) and its type (bits 4-5).
    struct Seed {
        const char* name;
        uint8_t pick;
        uint8_t how;
        QByteArray bytes;
    };
    const Seed seeds[] = {
        {"bmp", 0, 0, Encode(picture, "bmp")},
        {"bmp-masked", 0, 8 | 1, Encode(picture, "bmp")},
        {"ico", 3, 2, Encode(picture, "ico")},
        {"gif", 4, 4, TwoFrameGif()},
        {"gif-masked", 4, 8 | 32, TwoFrameGif()},
        {"jpg", 5, 0, Encode(picture, "jpg")},
        {"jpg-progressive", 6, 4 | 3, progressive},
        {"tif", 7, 0, Encode(picture, "tiff")},
        {"png", 8, 1, Encode(picture, "png")},
        {"png-masked", 8, 4 | 8 | 16, Encode(picture, "png")},
        {"wmf", 9, 0, HalfFilledWmf(40, 30, 0x000000FFu)},
        {"emf", 10, 2, HalfFilledEmf(40, 30, 0x0000FF00u)},
    };
    for (const Seed& seed : seeds) {
        if (seed.bytes.isEmpty()) {
            return false;
        }
        const QByteArray head{reinterpret_cast<const char*>(&seed.pick), 1};
        if (!Save(dir, seed.name, head + QByteArray(1, static_cast<char>(seed.how)) + seed.bytes)) {
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: fuzz_seeds emf|manifest|settings|slide DIR\n");
        return 2;
    }
    const std::string kind = argv[1];
    const QString dir = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(dir);
    fuzz::StartCoreApplication(&argc, &argv);
    const std::pair<const char*, std::function<bool(const QString&)>> kinds[] = {
        {"emf", EmfSeeds}, {"manifest", ManifestSeeds}, {"settings", SettingsSeeds}, {"slide", SlideSeeds}};
    for (const auto& [name, make] : kinds) {
        if (kind == name) {
            if (!make(dir)) {
                std::fprintf(stderr, "fuzz_seeds: cannot write the %s seeds into %s\n", name, argv[2]);
                return 1;
            }
            return 0;
        }
    }
    std::fprintf(stderr, "fuzz_seeds: no seeds of the kind %s\n", argv[1]);
    return 2;
}
