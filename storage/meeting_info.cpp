#include "storage/meeting_info.h"

namespace Orvanto::XR {

Nrbf::Object MeetingInfo::ToNrbf() const {
    using Nrbf::MemberType;
    Nrbf::Object object{std::string(k_MeetingInfoClass), std::string(k_RecordLibraryName), {}};
    const std::string dateClass(k_DateTimeOffsetClass);
    object.Members.push_back({"StartTime", MemberType::OfSystemClass(dateClass), StartTime.ToNrbf()});
    object.Members.push_back({"EndTime", MemberType::OfSystemClass(dateClass), EndTime.ToNrbf()});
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
        if (!value || !*value) throw RecordError(std::string("a MeetingInfo lacks its ") + name);
        return DateTimeOffset::FromNrbf(**value);
    };
    MeetingInfo info(date("StartTime"), date("EndTime"));
    const auto* location = object.Find("LocationInfo");
    if (!location) throw RecordError("a MeetingInfo lacks its LocationInfo");
    if (const auto* value = std::get_if<Nrbf::ObjectPtr>(&location->Value); value && *value)
        info.LocationInfo = LocationInfoHelper::FromNrbf(**value);
    return info;
}

} // namespace Orvanto::XR
