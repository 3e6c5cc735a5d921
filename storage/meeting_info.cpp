/*
 * Encodes and decodes the meeting record in two ways: a fast path that copies or compares constant
 * byte runs and handles just the values between them, and a conversion to and from the object
 * graph. Both fast directions take their constant runs from one shared Framing, so writer and
 * reader agree on the layout. Decode tries the fast path first and turns to the full reader when
 * that gives nothing. A change of members has to be made in the framing, in Encode and DecodeFast,
 * and in both graph conversions together.
 */
#include "storage/meeting_info.h"

#include "storage/nrbf/nrbf_framing_reader.h"
#include "storage/nrbf/nrbf_framing_writer.h"
#include "storage/nrbf/nrbf_reader.h"
#include "storage/record_framing.h"

#include <array>

namespace Orvanto::XR {

namespace {

using Nrbf::BinaryType;
using Nrbf::FramingWriter;
using Nrbf::PrimitiveType;
using Nrbf::RecordType;

std::uint8_t Code(RecordType t) { return static_cast<std::uint8_t>(t); }
std::uint8_t Code(BinaryType t) { return static_cast<std::uint8_t>(t); }
std::uint8_t Code(PrimitiveType t) { return static_cast<std::uint8_t>(t); }

// Ids as the writer hands them out: root 1, library 2, the two inline dates -3 and -4, the
// location 5.
constexpr std::int32_t k_StartId = -3;
constexpr std::int32_t k_EndId = -4;
constexpr std::int32_t k_LocationId = 5;
// Eight bytes of ticks, then two of offset minutes, as WriteDate lays them out.
constexpr std::size_t k_DateValueSize = 8 + 2;
constexpr std::size_t k_LocationValueSize = 4 * 4;

// The constant runs of a meeting file, between its values.
struct Framing {
    // Header, library, the MeetingInfo class record and the start date's class record.
    std::vector<std::uint8_t> BeforeStart;
    // The end date's class-with-id record.
    std::vector<std::uint8_t> BeforeEnd;
    // The reference to the location, the message end after it, and the LocationInfoHelper record.
    std::array<std::uint8_t, 5> LocationReference;
    std::vector<std::uint8_t> BeforeLocation;
};

// Built on first use and constant afterwards. Initialization of a function-local static is
// thread-safe, which matters because files are decoded on a worker while a save encodes at the
// call.
const Framing& Frames() {
    static const Framing framing = [] {
        Framing f;
        FramingWriter start(512);
        RecordFraming::HeaderAndLibrary(start);
        start.U8(Code(RecordType::ClassWithMembersAndTypes));
        start.Fixed<std::int32_t>(1);
        start.Text(k_MeetingInfoClass);
        start.Fixed<std::int32_t>(3);
        start.Text("StartTime");
        start.Text("EndTime");
        start.Text("LocationInfo");
        start.U8(Code(BinaryType::SystemClass));
        start.U8(Code(BinaryType::SystemClass));
        start.U8(Code(BinaryType::Class));
        start.Text(k_DateTimeOffsetClass);
        start.Text(k_DateTimeOffsetClass);
        start.Text(k_LocationInfoHelperClass);
        // Two ids in a row: the first completes the type of the LocationInfo member, the second
        // names the library of MeetingInfo itself.
        start.Fixed<std::int32_t>(RecordFraming::k_LibraryId);
        start.Fixed<std::int32_t>(RecordFraming::k_LibraryId);
        start.U8(Code(RecordType::SystemClassWithMembersAndTypes));
        start.Fixed<std::int32_t>(k_StartId);
        start.Text(k_DateTimeOffsetClass);
        start.Fixed<std::int32_t>(2);
        start.Text("DateTime");
        start.Text("OffsetMinutes");
        start.U8(Code(BinaryType::Primitive));
        start.U8(Code(BinaryType::Primitive));
        start.U8(Code(PrimitiveType::DateTime));
        start.U8(Code(PrimitiveType::Int16));
        f.BeforeStart = start.Take();

        FramingWriter end(16);
        // This record names the start date's id instead of repeating the member names and types,
        // so the end date can only be read after the start date's class record.
        end.U8(Code(RecordType::ClassWithId));
        end.Fixed<std::int32_t>(k_EndId);
        end.Fixed<std::int32_t>(k_StartId);
        f.BeforeEnd = end.Take();

        // The id as a little-endian 32-bit integer written out by hand: 5 becomes 5, 0, 0, 0.
        f.LocationReference = {Code(RecordType::MemberReference), k_LocationId, 0, 0, 0};

        FramingWriter location(256);
        location.U8(Code(RecordType::ClassWithMembersAndTypes));
        location.Fixed<std::int32_t>(k_LocationId);
        location.Text(k_LocationInfoHelperClass);
        location.Fixed<std::int32_t>(4);
        for (const char* name : {"Longitude", "Latitude", "HorizontalAccuracy", "VerticalAccuracy"}) location.Text(name);
        for (int i = 0; i < 4; ++i) location.U8(Code(BinaryType::Primitive));
        for (int i = 0; i < 4; ++i) location.U8(Code(PrimitiveType::Single));
        location.Fixed<std::int32_t>(RecordFraming::k_LibraryId);
        f.BeforeLocation = location.Take();
        return f;
    }();
    return framing;
}

void WriteDate(FramingWriter& w, const DateTimeOffset& date) {
    // The platform stores the UTC instant with kind "unspecified" (bits 62 and 63 clear).
    w.Fixed(static_cast<std::uint64_t>(date.UtcTicks) & Nrbf::DateTime::k_TicksMask);
    w.Fixed(date.OffsetMinutes);
}

bool ReadDate(Nrbf::FramingReader& in, DateTimeOffset& out) {
    std::uint64_t raw;
    std::int16_t minutes;
    if (!in.Fixed(raw) || !in.Fixed(minutes)) return false;
    out = {Nrbf::DateTime{raw}.Ticks(), minutes};
    // An empty range error means the date is accepted. A date out of range returns false instead
    // of throwing, which leaves the verdict to the full reader.
    return DateTimeOffset::RangeError(out).empty();
}

} // namespace

std::vector<std::uint8_t> MeetingInfo::Encode() const {
    const auto& f = Frames();
    // Sized for the longer case, a record with a location: two dates of 10 bytes, four floats of
    // 16 together and 1 for the message end, besides the constant runs.
    FramingWriter w(f.BeforeStart.size() + f.BeforeEnd.size() + 2 * k_DateValueSize + f.LocationReference.size() +
                    f.BeforeLocation.size() + k_LocationValueSize + 1);
    w.Raw(f.BeforeStart);
    WriteDate(w, StartTime);
    w.Raw(f.BeforeEnd);
    WriteDate(w, EndTime);
    if (LocationInfo) {
        // The member's value is just the reference; the location follows as a record of its own
        // once the root's last member is written.
        w.Raw(f.LocationReference);
        w.Raw(f.BeforeLocation);
        w.Fixed(LocationInfo->Longitude);
        w.Fixed(LocationInfo->Latitude);
        w.Fixed(LocationInfo->HorizontalAccuracy);
        w.Fixed(LocationInfo->VerticalAccuracy);
    } else {
        w.U8(Code(RecordType::ObjectNull));
    }
    w.U8(Code(RecordType::MessageEnd));
    return w.Take();
}

std::optional<MeetingInfo> MeetingInfo::DecodeFast(std::span<const std::uint8_t> bytes) {
    const auto& f = Frames();
    Nrbf::FramingReader in(bytes);
    MeetingInfo info;
    if (!in.Expect(f.BeforeStart) || !ReadDate(in, info.StartTime) || !in.Expect(f.BeforeEnd) || !ReadDate(in, info.EndTime))
        return std::nullopt;
    std::uint8_t next;
    // The null test below reads from the same position, so this relies on a failed Expect not
    // advancing the reader. A reference to another id, say 6, fails both tests and gives nothing.
    if (in.Expect(f.LocationReference)) {
        LocationInfoHelper location;
        if (!in.Expect(f.BeforeLocation) || !in.Fixed(location.Longitude) || !in.Fixed(location.Latitude) ||
            !in.Fixed(location.HorizontalAccuracy) || !in.Fixed(location.VerticalAccuracy))
            return std::nullopt;
        info.LocationInfo = location;
    } else if (!in.U8(next) || next != Code(RecordType::ObjectNull)) {
        return std::nullopt;
    }
    // Bytes after the message end are not examined, because a save over a longer file keeps the
    // old tail there.
    if (!in.U8(next) || next != Code(RecordType::MessageEnd)) return std::nullopt;
    return info;
}

MeetingInfo MeetingInfo::Decode(std::span<const std::uint8_t> bytes) {
    if (auto fast = DecodeFast(bytes)) return *fast;
    // Starts again from the first byte; nothing of the failed fast attempt is kept.
    return FromNrbf(*Nrbf::Read(bytes, RecordSchema()).Root);
}

Nrbf::Object MeetingInfo::ToNrbf() const {
    using Nrbf::MemberType;
    Nrbf::Object object{std::string(k_MeetingInfoClass), std::string(k_RecordLibraryName), {}};
    const std::string dateClass(k_DateTimeOffsetClass);
    object.Members.push_back({"StartTime", MemberType::OfSystemClass(dateClass), StartTime.ToNrbf()});
    object.Members.push_back({"EndTime", MemberType::OfSystemClass(dateClass), EndTime.ToNrbf()});
    // The member is added even without a location, as a null, because FromNrbf refuses an object
    // that lacks it.
    Nrbf::Value location = Nrbf::Null{};
    if (LocationInfo) location = std::make_shared<Nrbf::Object>(LocationInfo->ToNrbf());
    object.Members.push_back({"LocationInfo",
                              MemberType::OfClass(std::string(k_LocationInfoHelperClass), std::string(k_RecordLibraryName)),
                              std::move(location)});
    return object;
}

MeetingInfo MeetingInfo::FromNrbf(const Nrbf::Object& object) {
    ExpectClass(object, k_MeetingInfoClass);
    auto date = [&](const char* name) {
        const auto* member = object.Find(name);
        const auto* value = member ? std::get_if<Nrbf::ObjectPtr>(&member->Value) : nullptr;
        // A missing member, a value that is not an object and a null pointer all end here, so the
        // dereference below has an object.
        if (!value || !*value) throw RecordError(std::string("a MeetingInfo lacks its ") + name);
        return DateTimeOffset::FromNrbf(**value);
    };
    // The order in which the two arguments are evaluated is unspecified: when both dates are bad,
    // the error may name either.
    MeetingInfo info(date("StartTime"), date("EndTime"));
    const auto* location = object.Find("LocationInfo");
    if (!location) throw RecordError("a MeetingInfo lacks its LocationInfo");
    // Unlike the dates, a null location is valid and leaves the optional empty.
    if (const auto* value = std::get_if<Nrbf::ObjectPtr>(&location->Value); value && *value)
        info.LocationInfo = LocationInfoHelper::FromNrbf(**value);
    return info;
}

} // namespace Orvanto::XR
