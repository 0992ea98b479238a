#pragma once
// The blurred PSNR of a shown picture against its original, as the shared colour oracle
// measures it, for the tests of chosen colours.
#include <cmath>
#include <cstdint>
#include <vector>

// A channel blurred as the shared colour oracle blurs it: a Gaussian of sigma 1, cut at
// 4 sigma, edges mirrored (scipy.ndimage's gaussian_filter).
inline std::vector<double> Blurred(const std::vector<uint8_t>& rgb, int channel, int width, int height) {
    double kernel[9], sum = 0;
    for (int i = -4; i <= 4; ++i) sum += kernel[i + 4] = std::exp(-0.5 * i * i);
    for (double& k : kernel) k /= sum;
    auto mirror = [](int i, int n) { return i < 0 ? -i - 1 : i >= n ? 2 * n - i - 1 : i; };
    std::vector<double> across(static_cast<size_t>(width) * height), both(across.size());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            double v = 0;
            for (int i = -4; i <= 4; ++i) v += kernel[i + 4] * rgb[3 * (static_cast<size_t>(y) * width + mirror(x + i, width)) + channel];
            across[static_cast<size_t>(y) * width + x] = v;
        }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            double v = 0;
            for (int i = -4; i <= 4; ++i) v += kernel[i + 4] * across[static_cast<size_t>(mirror(y + i, height)) * width + x];
            both[static_cast<size_t>(y) * width + x] = v;
        }
    return both;
}

// The blurred PSNR of a shown picture against its original, as the shared colour oracle
// measures it (colour_quality.py): both blurred, then the PSNR over all three channels.
inline double BlurredPsnr(const std::vector<uint8_t>& original, const std::vector<uint8_t>& shown, int width, int height) {
    double squares = 0;
    for (int channel = 0; channel < 3; ++channel) {
        std::vector<double> o = Blurred(original, channel, width, height), s = Blurred(shown, channel, width, height);
        for (size_t i = 0; i < o.size(); ++i) squares += (o[i] - s[i]) * (o[i] - s[i]);
    }
    double mean = squares / (3.0 * width * height);
    return mean == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mean);
}
