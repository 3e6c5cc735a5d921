#pragma once

// The check that the fast path of each record class and the full reader agree on one input: the
// fast path decodes only what the full reader decodes to the same record (string sharing
// included), the entry point (fast path with fallback) gives the full reader's result or its
// failure, and for a decoded record the fast writer gives the full writer's bytes. Shared by the
// fuzz target and the corpus test.

#include "storage/info_file_record.h"
#include "storage/meeting_info.h"
#include "storage/nrbf/nrbf_reader.h"
#include "storage/nrbf/nrbf_writer.h"
#include "storage/record.h"

#include <bit>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace RecordAgreement {

struct Result {
    std::string Disagreement; // empty when both paths agree
    bool InfoFast = false;    // the info fast path decoded the input
    bool MeetingFast = false; // the meeting fast path decoded the input
};

namespace Detail {

inline bool Same(const Orvanto::XR::InfoFileRecord& a, const Orvanto::XR::InfoFileRecord& b) {
    return a == b && a.FilePath.SameObject(a.AssetBundleName) == b.FilePath.SameObject(b.AssetBundleName);
}
inline bool Same(const Orvanto::XR::MeetingInfo& a, const Orvanto::XR::MeetingInfo& b) {
    // Bitwise for the floats, so that a NaN location compares equal to itself.
    auto bits = [](float f) { return std::bit_cast<std::uint32_t>(f); };
    if (!(a.StartTime == b.StartTime && a.EndTime == b.EndTime && a.LocationInfo.has_value() == b.LocationInfo.has_value()))
        return false;
    if (!a.LocationInfo) return true;
    const auto& x = *a.LocationInfo;
    const auto& y = *b.LocationInfo;
    return bits(x.Longitude) == bits(y.Longitude) && bits(x.Latitude) == bits(y.Latitude) &&
           bits(x.HorizontalAccuracy) == bits(y.HorizontalAccuracy) && bits(x.VerticalAccuracy) == bits(y.VerticalAccuracy);
}

template <typename R>
std::optional<R> Full(std::span<const std::uint8_t> bytes, std::string& error) {
    try {
        return R::FromNrbf(*Nrbf::Read(bytes, Orvanto::XR::RecordSchema()).Root);
    } catch (const Nrbf::FormatError& e) {
        error = e.what();
    } catch (const Orvanto::XR::RecordError& e) {
        error = e.what();
    }
    return std::nullopt;
}

template <typename R>
std::string Compare(const char* kind, std::span<const std::uint8_t> bytes, bool& fastTaken) {
    std::string fullError;
    auto full = Full<R>(bytes, fullError);
    auto fast = R::DecodeFast(bytes);
    fastTaken = fast.has_value();
    if (fast && !full) return std::string(kind) + ": the fast path accepts what the full reader refuses (" + fullError + ")";
    if (fast && !Same(*fast, *full)) return std::string(kind) + ": the fast path and the full reader decode different records";
    try {
        auto decoded = R::Decode(bytes);
        if (!full) return std::string(kind) + ": Decode accepts what the full reader refuses (" + fullError + ")";
        if (!Same(decoded, *full)) return std::string(kind) + ": Decode and the full reader decode different records";
    } catch (const Nrbf::FormatError&) {
        if (full) return std::string(kind) + ": Decode refuses what the full reader decodes";
    } catch (const Orvanto::XR::RecordError&) {
        if (full) return std::string(kind) + ": Decode refuses what the full reader decodes";
    }
    if (full && full->Encode() != Nrbf::Write(full->ToNrbf()))
        return std::string(kind) + ": the fast writer and the full writer give different bytes";
    return {};
}

} // namespace Detail

inline Result Check(std::span<const std::uint8_t> bytes) {
    Result r;
    r.Disagreement = Detail::Compare<Orvanto::XR::InfoFileRecord>("info", bytes, r.InfoFast);
    if (r.Disagreement.empty()) r.Disagreement = Detail::Compare<Orvanto::XR::MeetingInfo>("meeting", bytes, r.MeetingFast);
    return r;
}

} // namespace RecordAgreement
