#pragma once

// Baseline and progressive JPEG decoded to RGBA with the project's own copy of stb_image (its
// functions are private to jpeg_decoder.cpp, so no other library's copy can serve the calls).
// Before anything is decoded the markers are walked once: the frame header gives the size,
// which is charged to the budget, and the scans are counted, so that a file that repeats a scan
// thousands of times over a large frame is refused instead of decoded for minutes. Any thread.

#include "platform/bundle/decode_budget.h"
#include "platform/bundle/image_decoder.h"

#include <cstdint>
#include <span>
#include <string>

namespace Platform {

// Scans per image: encoders write at most a dozen for a progressive image.
constexpr int k_MaxJpegScans = 64;
// Decoding work, pixels times scans, is bounded by this many passes over the largest image the
// load's budget allows.
constexpr std::uint64_t k_JpegWorkPasses = 16;

bool IsJpeg(std::span<const std::uint8_t> bytes);

// Throws PackageError "<what>: <reason>".
DecodedImage DecodeJpeg(std::span<const std::uint8_t> bytes, DecodeBudget& budget, const std::string& what);

} // namespace Platform
