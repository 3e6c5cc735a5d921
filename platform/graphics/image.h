#pragma once

// Pictures in memory and on disk: 8-bit RGBA, the top row first. PNG out (deterministic bytes for
// equal pixels), PNG and PPM in, shrinking, and the comparison the golden tests use. Any thread.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace Platform::Graphics {

struct Image {
    int Width = 0;
    int Height = 0;
    std::vector<std::uint8_t> Pixels; // Width * Height * 4

    Image() = default;
    Image(int width, int height);
    std::uint8_t* At(int x, int y) { return Pixels.data() + (static_cast<std::size_t>(y) * Width + x) * 4; }
    const std::uint8_t* At(int x, int y) const { return Pixels.data() + (static_cast<std::size_t>(y) * Width + x) * 4; }
    bool Empty() const { return Width <= 0 || Height <= 0; }
};

// Deterministic bytes for equal pixels (zlib's fastest level, nothing that varies in the file);
// an opaque picture is written as RGB. Strips of rows are deflated on up to 8 threads that the
// call starts and joins (png_encoder.cpp). Throws GraphicsError for an empty or malformed picture.
std::vector<std::uint8_t> EncodePng(const Image& image);
// Writes atomically (a temporary file beside it, then a rename). Throws GraphicsError.
void WritePng(const Image& image, const std::filesystem::path& file);
// PNG (any depth stb reads), or PPM in its plain (P3) or binary (P6) form. Throws GraphicsError
// naming the file.
Image LoadPicture(const std::filesystem::path& file);
Image DecodePng(const std::vector<std::uint8_t>& bytes, const std::string& source);

// Shrinks by an integer factor, averaging each factor x factor block (a box filter).
Image Shrink(const Image& image, int factor);

struct ImageTolerance {
    int PixelDifference = 8;       // largest channel difference that still counts as equal
    double DifferingShare = 0.002; // share of pixels allowed to differ more than that
};

struct ImageComparison {
    bool SameSize = false;
    std::size_t DifferingPixels = 0;
    double DifferingShare = 0.0;
    int LargestDifference = 0;
    bool Passed = false;
    Image Diff; // the expected picture greyed out, differing pixels in red

    std::string Describe() const;
};

ImageComparison CompareImages(const Image& actual, const Image& expected, const ImageTolerance& tolerance);

} // namespace Platform::Graphics
