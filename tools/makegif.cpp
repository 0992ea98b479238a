// Writes GIF files from a recipe: test and benchmark pictures, and the bundled samples.
//   makegif samples DIR
//   makegif OUT.gif WIDTH HEIGHT COLOURS [interlaced] [photo|sunset|rings]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gif_encoder.h"

namespace {

// Returns 0 or 1 so that main can pass the result straight on as the exit status; a bad command
// line gives 2 instead.
int WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* file = fopen(path.c_str(), "wb");
    if (!file) {
        fprintf(stderr, "makegif: cannot create %s\n", path.c_str());
        return 1;
    }
    size_t written = fwrite(bytes.data(), 1, bytes.size(), file);
    // fclose comes first in the test so that the file is closed even after a short write, and
    // because flushing buffered bytes can itself fail.
    if (fclose(file) != 0 || written != bytes.size()) {
        fprintf(stderr, "makegif: cannot write %s\n", path.c_str());
        return 1;
    }
    return 0;
}

int Usage() {
    fprintf(stderr,
            "usage: makegif samples DIR\n"
            "       makegif OUT.gif WIDTH HEIGHT COLOURS [interlaced] [photo|sunset|rings]\n"
            "COLOURS is 2, 4, 8, 16, 32, 64, 128 or 256; WIDTH 1 to 2046.\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && strcmp(argv[1], "samples") == 0) {
        std::string dir = argv[2];
        // The single | does not short-circuit, so the second sample is attempted even if the first
        // fails, and either failure gives 1.
        return WriteFile(dir + "/sample.gif", gifenc::Encode(gifenc::SunsetPicture())) |
               WriteFile(dir + "/sample-640x480-16.gif", gifenc::Encode(gifenc::RingsPicture()));
    }
    if (argc < 5) return Usage();
    int width = atoi(argv[2]), height = atoi(argv[3]), colours = atoi(argv[4]);
    // Finds the smallest power of two not below colours: 16 gives 4 bits, while 100 gives 7 and is
    // refused below because 128 != 100.
    int bits = 0;
    while ((1 << bits) < colours) ++bits;
    if (width < 1 || width > 2046 || height < 1 || height > 32767 || bits < 1 || bits > 8 || (1 << bits) != colours)
        return Usage();
    gifenc::Options options;
    std::string kind = "photo";
    for (int i = 5; i < argc; ++i) {
        if (strcmp(argv[i], "interlaced") == 0) options.interlaced = true;
        else kind = argv[i];
    }
    gifenc::Image image;
    // Only photo uses the size and colour arguments, though they must be valid for the other kinds
    // too.
    if (kind == "photo") image = gifenc::PhotoLike(width, height, bits);
    else if (kind == "sunset") image = gifenc::SunsetPicture();
    else if (kind == "rings") image = gifenc::RingsPicture();
    else return Usage();
    return WriteFile(argv[1], gifenc::Encode(image, options));
}
