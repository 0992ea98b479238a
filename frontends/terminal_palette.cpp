// The 256 sixel colour registers chosen for a screen of more colours (the direct-colour
// modes): a median cut over the screen's colours, each pixel given its nearest register.
#include <cstdint>
#include <vector>

#include "frontends/terminal_image.h"

namespace {

// Colours are counted in cells of 5 bits a component; each cell keeps the sum of the
// exact colours that fell in it, so that a register is the mean of what it stands for.
constexpr int CellBits = 5;
constexpr int Cells = 1 << (3 * CellBits);

struct ColourCells {
    std::vector<uint32_t> count;
    std::vector<uint64_t> sum;      // red, green, blue per cell
    std::vector<uint8_t> index;     // the register of the cell
};
ColourCells cells;

int CellOf(uint32_t rgb) {
    return static_cast<int>(((rgb >> 19) & 31) << 10 | ((rgb >> 11) & 31) << 5 | ((rgb >> 3) & 31));
}

// A box of cells, lo to hi inclusive in each component (0 red, 1 green, 2 blue).
struct Box {
    int lo[3], hi[3];
    uint64_t pixels;
};

int Component(int cell, int c) { return (cell >> (10 - 5 * c)) & 31; }

// The box shrunk to the cells that hold pixels, with their count; 0 when it holds none.
int Shrink(Box& box) {
    int lo[3] = {31, 31, 31}, hi[3] = {0, 0, 0};
    uint64_t pixels = 0;
    for (int r = box.lo[0]; r <= box.hi[0]; r++)
        for (int g = box.lo[1]; g <= box.hi[1]; g++)
            for (int b = box.lo[2]; b <= box.hi[2]; b++) {
                int cell = r << 10 | g << 5 | b;
                if (cells.count[cell] == 0) continue;
                pixels += cells.count[cell];
                for (int c = 0; c < 3; c++) {
                    int v = Component(cell, c);
                    if (v < lo[c]) lo[c] = v;
                    if (v > hi[c]) hi[c] = v;
                }
            }
    if (pixels == 0) return 0;
    for (int c = 0; c < 3; c++) box.lo[c] = lo[c], box.hi[c] = hi[c];
    box.pixels = pixels;
    return 1;
}

// Splits the box across its longest side at the median pixel; 0 when it is one cell.
int Split(Box& box, Box& upper) {
    int axis = 0;
    for (int c = 1; c < 3; c++)
        if (box.hi[c] - box.lo[c] > box.hi[axis] - box.lo[axis]) axis = c;
    if (box.hi[axis] == box.lo[axis]) return 0;
    // Pixels in each plane of the box across the axis.
    uint64_t plane[32] = {};
    for (int r = box.lo[0]; r <= box.hi[0]; r++)
        for (int g = box.lo[1]; g <= box.hi[1]; g++)
            for (int b = box.lo[2]; b <= box.hi[2]; b++) {
                int cell = r << 10 | g << 5 | b;
                plane[Component(cell, axis)] += cells.count[cell];
            }
    uint64_t below = 0;
    int cut = box.lo[axis];
    while (cut < box.hi[axis] - 1 && below + plane[cut] < box.pixels / 2) below += plane[cut++];
    upper = box;
    box.hi[axis] = cut;
    upper.lo[axis] = cut + 1;
    return Shrink(box) + Shrink(upper);
}

}  // namespace

void ChooseRegisters(const std::vector<uint32_t>& pixels, std::vector<uint8_t>& indices,
                     std::vector<uint32_t>& palette) {
    cells.count.assign(Cells, 0);
    cells.sum.assign(size_t(Cells) * 3, 0);
    cells.index.assign(Cells, 0);
    for (uint32_t rgb : pixels) {
        int cell = CellOf(rgb);
        cells.count[cell]++;
        cells.sum[3 * size_t(cell)] += (rgb >> 16) & 0xFF;
        cells.sum[3 * size_t(cell) + 1] += (rgb >> 8) & 0xFF;
        cells.sum[3 * size_t(cell) + 2] += rgb & 0xFF;
    }
    std::vector<Box> boxes;
    Box all{{0, 0, 0}, {31, 31, 31}, 0};
    if (Shrink(all)) boxes.push_back(all);
    // The box of the most pixels that can be split is split, until there are 256.
    while (boxes.size() < 256) {
        size_t best = boxes.size();
        for (size_t i = 0; i < boxes.size(); i++) {
            int single = boxes[i].lo[0] == boxes[i].hi[0] && boxes[i].lo[1] == boxes[i].hi[1] &&
                         boxes[i].lo[2] == boxes[i].hi[2];
            if (!single && (best == boxes.size() || boxes[i].pixels > boxes[best].pixels)) best = i;
        }
        if (best == boxes.size()) break;
        Box upper{};
        Box lower = boxes[best];
        if (!Split(lower, upper)) break;
        boxes[best] = lower;
        boxes.push_back(upper);
    }
    // Each register the mean colour of its box; each cell the register nearest its mean.
    palette.clear();
    for (const Box& box : boxes) {
        uint64_t sum[3] = {}, count = 0;
        for (int r = box.lo[0]; r <= box.hi[0]; r++)
            for (int g = box.lo[1]; g <= box.hi[1]; g++)
                for (int b = box.lo[2]; b <= box.hi[2]; b++) {
                    size_t cell = size_t(r << 10 | g << 5 | b);
                    count += cells.count[cell];
                    for (int c = 0; c < 3; c++) sum[c] += cells.sum[3 * cell + c];
                }
        uint32_t rgb = 0;
        for (int c = 0; c < 3; c++) rgb = rgb << 8 | uint32_t((sum[c] + count / 2) / count);
        palette.push_back(rgb);
    }
    for (int cell = 0; cell < Cells; cell++) {
        uint32_t n = cells.count[size_t(cell)];
        if (n == 0) continue;
        int mean[3];
        for (int c = 0; c < 3; c++) mean[c] = int((cells.sum[3 * size_t(cell) + c] + n / 2) / n);
        int bestIndex = 0, bestDistance = 1 << 30;
        for (size_t i = 0; i < palette.size(); i++) {
            int dr = int(palette[i] >> 16) - mean[0], dg = int((palette[i] >> 8) & 0xFF) - mean[1],
                db = int(palette[i] & 0xFF) - mean[2];
            int distance = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
            if (distance < bestDistance) bestDistance = distance, bestIndex = int(i);
        }
        cells.index[size_t(cell)] = uint8_t(bestIndex);
    }
    indices.resize(pixels.size());
    for (size_t i = 0; i < pixels.size(); i++) indices[i] = cells.index[size_t(CellOf(pixels[i]))];
}
