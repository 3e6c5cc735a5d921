/*
 * Moves pictures between files and memory and compares them pixel by pixel. LoadPicture reads the
 * bytes and picks a decoder by the first two: plain PPM is parsed here, the rest goes through
 * DecodePng to the package decoder. Failures of reading, decoding and writing that are caught here
 * leave as GraphicsError, so callers handle one type. Shrink and CompareImages work on the RGBA
 * buffers alone and touch no file.
 */
#include "platform/graphics/image.h"

#include "platform/bundle/decode_budget.h"
#include "platform/bundle/gltf_template_loader.h"
#include "platform/bundle/image_decoder.h"
#include "platform/fs/files.h"
#include "platform/graphics/graphics_error.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace Platform::Graphics {

namespace fs = std::filesystem;

// Pixels start as transparent black. A negative side counts as 0 for the buffer but stays in Width
// or Height, where Empty() sees it.
Image::Image(int width, int height)
    : Width(width), Height(height), Pixels(static_cast<std::size_t>(std::max(width, 0)) * std::max(height, 0) * 4, 0) {}

// Encoding comes first, so a picture that cannot be encoded leaves no temporary file behind.
void WritePng(const Image& image, const fs::path& file) {
    const std::vector<std::uint8_t> bytes = EncodePng(image);
    const fs::path temporary = file.string() + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) throw GraphicsError(file.string() + ": cannot be written");
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // Buffered bytes may reach the disk only on close, so the stream is tested after it; a
        // full disk can show up just here.
        out.close();
        if (!out) {
            std::error_code ec;
            fs::remove(temporary, ec);
            throw GraphicsError(file.string() + ": cannot be written");
        }
    }
    std::error_code ec;
    fs::rename(temporary, file, ec);
    if (ec) {
        // The message is taken before remove overwrites ec with its own result.
        const std::string reason = ec.message();
        fs::remove(temporary, ec);
        throw GraphicsError(file.string() + ": cannot be written (" + reason + ")");
    }
}

Image DecodePng(const std::vector<std::uint8_t>& bytes, const std::string& source) {
    // The packages' decoders, with their limits: a picture may cost what a package of its size may.
    DecodeBudget budget(bytes.size());
    DecodedImage decoded;
    try {
        decoded = DecodeImage(bytes, budget, source);
    } catch (const PackageError& e) {
        throw GraphicsError(e.what());
    }
    Image image(decoded.Width, decoded.Height);
    // The decoder's buffer replaces the zeroed one that the constructor made.
    image.Pixels = std::move(decoded.Pixels);
    return image;
}

namespace {

// Plain PPM: "P3", comments from '#' to the end of a line, width, height, maximum, then the
// samples as decimal numbers.
Image DecodePlainPpm(const std::string& text, const std::string& source) {
    // Starts after "P3", which LoadPicture has already matched.
    std::size_t at = 2;
    // Skips blanks and comments, then reads one unsigned number; a sign or the end of the text
    // throws.
    auto next = [&]() -> long {
        while (at < text.size()) {
            if (text[at] == '#') {
                while (at < text.size() && text[at] != '\n') ++at;
            } else if (std::isspace(static_cast<unsigned char>(text[at]))) {
                ++at;
            } else {
                break;
            }
        }
        if (at >= text.size() || !std::isdigit(static_cast<unsigned char>(text[at])))
            throw GraphicsError(source + ": not a plain PPM picture (a number is missing or malformed)");
        long value = 0;
        while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
            value = value * 10 + (text[at++] - '0');
            // Checked after each digit, so value stays far below what a 32-bit long holds, however
            // many digits follow.
            if (value > 1'000'000) throw GraphicsError(source + ": not a plain PPM picture (a number is too large)");
        }
        return value;
    };
    // Separate declarators are evaluated left to right, which keeps the file's order of width,
    // height, maximum.
    const long w = next(), h = next(), max = next();
    if (w <= 0 || h <= 0 || w > 8192 || h > 8192 || max <= 0 || max > 65535)
        throw GraphicsError(fmt::format("{}: a {}x{} PPM picture with maximum {} is not supported", source, w, h, max));
    Image image(static_cast<int>(w), static_cast<int>(h));
    for (std::size_t i = 0; i < image.Pixels.size(); i += 4) {
        for (int c = 0; c < 3; ++c) {
            const long v = next();
            if (v > max) throw GraphicsError(source + ": a PPM sample is above the maximum");
            // Scales to 0..255, rounding to nearest: 50 of a maximum of 100 gives (12750 + 50) /
            // 100 = 128.
            image.Pixels[i + c] = static_cast<std::uint8_t>((v * 255 + max / 2) / max);
        }
        image.Pixels[i + 3] = 255;
    }
    return image;
}

} // namespace

Image LoadPicture(const fs::path& file) {
    std::vector<std::uint8_t> bytes;
    try {
        bytes = Fs::ReadAll(file.string(), Fs::k_PictureCap);
    } catch (const Fs::FileTooLarge& e) {
        throw GraphicsError(e.what());
    } catch (const std::system_error& e) {
        throw GraphicsError(file.string() + ": the picture file cannot be opened (" + e.code().message() + ")");
    }
    // The size test keeps an empty or one-byte file from being indexed; such a file goes on to
    // DecodePng.
    if (bytes.size() >= 2 && bytes[0] == 'P' && bytes[1] == '3')
        return DecodePlainPpm(std::string(bytes.begin(), bytes.end()), file.string());
    return DecodePng(bytes, file.string());
}

Image Shrink(const Image& image, int factor) {
    if (factor <= 1) return image;
    // Rows and columns left over after whole blocks are dropped: 5 wide by 2 gives 2, and the
    // fifth column is not read.
    Image out(std::max(1, image.Width / factor), std::max(1, image.Height / factor));
    for (int y = 0; y < out.Height; ++y) {
        for (int x = 0; x < out.Width; ++x) {
            int sum[4] = {0, 0, 0, 0};
            int n = 0;
            for (int dy = 0; dy < factor; ++dy) {
                for (int dx = 0; dx < factor; ++dx) {
                    // The clamp matters only when a side is shorter than factor: 3 wide by 4 gives
                    // one pixel that counts column 2 twice.
                    const int sx = std::min(image.Width - 1, x * factor + dx), sy = std::min(image.Height - 1, y * factor + dy);
                    const std::uint8_t* p = image.At(sx, sy);
                    for (int c = 0; c < 4; ++c) sum[c] += p[c];
                    ++n;
                }
            }
            std::uint8_t* q = out.At(x, y);
            // Adding n / 2 rounds to nearest: a sum of 10 over 4 samples gives 12 / 4 = 3.
            for (int c = 0; c < 4; ++c) q[c] = static_cast<std::uint8_t>((sum[c] + n / 2) / n);
        }
    }
    return out;
}

std::string ImageComparison::Describe() const {
    if (!SameSize) return "the pictures differ in size";
    return fmt::format("{} pixels differ ({:.3f}%), the largest channel difference is {}", DifferingPixels,
                       DifferingShare * 100.0, LargestDifference);
}

ImageComparison CompareImages(const Image& actual, const Image& expected, const ImageTolerance& tolerance) {
    ImageComparison result;
    // Two empty pictures count as not the same size, so they do not pass and the share below never
    // divides by zero.
    result.SameSize = actual.Width == expected.Width && actual.Height == expected.Height && !actual.Empty();
    if (!result.SameSize) {
        result.Diff = actual;
        return result;
    }
    result.Diff = Image(actual.Width, actual.Height);
    for (int y = 0; y < actual.Height; ++y) {
        for (int x = 0; x < actual.Width; ++x) {
            const std::uint8_t* a = actual.At(x, y);
            const std::uint8_t* e = expected.At(x, y);
            int largest = 0;
            // Alpha counts as a channel here, though the diff picture is written opaque.
            for (int c = 0; c < 4; ++c) largest = std::max(largest, std::abs(int(a[c]) - int(e[c])));
            result.LargestDifference = std::max(result.LargestDifference, largest);
            std::uint8_t* d = result.Diff.At(x, y);
            if (largest > tolerance.PixelDifference) {
                ++result.DifferingPixels;
                d[0] = 255, d[1] = 0, d[2] = 0;
            } else {
                // The expected colour squeezed into 160 (black) to 245 (white), pale enough for
                // the red to stand out.
                const auto grey = static_cast<std::uint8_t>(((e[0] + e[1] + e[2]) / 3) / 3 + 160);
                d[0] = d[1] = d[2] = grey;
            }
            d[3] = 255;
        }
    }
    result.DifferingShare = static_cast<double>(result.DifferingPixels) / (static_cast<double>(actual.Width) * actual.Height);
    // The limit itself passes: with a share of 0.002, a 100x100 picture may have 20 differing
    // pixels, not 21.
    result.Passed = result.DifferingShare <= tolerance.DifferingShare;
    return result;
}

} // namespace Platform::Graphics
