// Writes the seed corpus of the movie fuzzer: small movies of every compression, with
// stops, go-tos, labels and links, from the movie writer.
#include "flash/SwfWriter.h"

#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    using namespace tessaviro;
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    // Counts the movies written so each gets its own name: two movies for each of three
    // compressions give movie-0.swf up to movie-5.swf in DIR, which must already exist.
    int n = 0;
    auto write = [&](const SwfMovie& movie) {
        const std::vector<uint8_t> bytes = WriteSwf(movie);
        std::ofstream(std::string(argv[1]) + "/movie-" + std::to_string(n++) + ".swf", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
    // Every compression gets the same two movies, so each decompression path is seeded with the
    // same content.
    for (const MovieCompression c :
         {MovieCompression::None, MovieCompression::Zlib, MovieCompression::Lzma}) {
        SwfMovie stops = SolidMovie(0xFF0000, 12, 5);
        stops.Compression = c;
        write(stops);
        // The frames jump forward to the label on frame 5 and back to frame 1, so frames up to
        // index 6 must exist.
        SwfMovie jumps = SolidMovie(0x00FF00, 8);
        jumps.Frames[2].Actions = SwfActionGotoLabel("end");
        jumps.Frames[5].Label = "end";
        jumps.Frames[6].Actions = SwfActionStop();
        jumps.Frames[1].Actions = SwfActionGetUrl("http://example.com/", "_blank");
        jumps.Frames[3].Actions = SwfActionLoadVariables("vars.txt", "_root");
        jumps.Frames[4].Actions = SwfActionGotoFrame(1);
        jumps.Compression = c;
        write(jumps);
    }
    return 0;
}
