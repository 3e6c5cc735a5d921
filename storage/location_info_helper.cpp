/*
 * Converts a location between its four floats and the general object-graph form, with one list of
 * member names serving both directions.
 */
#include "storage/location_info_helper.h"

namespace Orvanto::XR {

namespace {
// Index i pairs with values[i] in both methods, in the order of the constructor's parameters; the
// fast path in meeting_info.cpp spells out the same order separately.
const char* const k_Members[] = {"Longitude", "Latitude", "HorizontalAccuracy", "VerticalAccuracy"};
}

Nrbf::Object LocationInfoHelper::ToNrbf() const {
    Nrbf::Object object{std::string(k_LocationInfoHelperClass), std::string(k_RecordLibraryName), {}};
    const float values[] = {Longitude, Latitude, HorizontalAccuracy, VerticalAccuracy};
    for (int i = 0; i < 4; ++i)
        object.Members.push_back({k_Members[i], Nrbf::MemberType::OfPrimitive(Nrbf::PrimitiveType::Single), values[i]});
    return object;
}

LocationInfoHelper LocationInfoHelper::FromNrbf(const Nrbf::Object& object) {
    ExpectClass(object, k_LocationInfoHelperClass);
    float values[4];
    for (int i = 0; i < 4; ++i) {
        const auto* member = object.Find(k_Members[i]);
        const auto* value = member ? std::get_if<float>(&member->Value) : nullptr;
        // A member that is not a float counts as missing.
        if (!value) throw RecordError(std::string("a LocationInfoHelper lacks its ") + k_Members[i]);
        values[i] = *value;
    }
    return {values[0], values[1], values[2], values[3]};
}

} // namespace Orvanto::XR
