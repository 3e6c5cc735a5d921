#include "content/asset_bundle_info.h"

namespace Orvanto::XR {

namespace {
Nrbf::Value StringValue(const RecordString& s) {
    if (s.IsNull()) return Nrbf::Null{};
    return s.Shared();
}
} // namespace

Nrbf::Object AssetBundleInfo::ToNrbf() const {
    using Nrbf::MemberType;
    Nrbf::Object object{std::string(k_AssetBundleInfoClass), std::string(k_RecordLibraryName), {}};
    object.Members.push_back({"AssetBundleName", MemberType::OfString(), StringValue(AssetBundleName)});
    object.Members.push_back({"FilePath", MemberType::OfString(), StringValue(FilePath)});
    object.Members.push_back({"AssetVersion", MemberType::OfPrimitive(Nrbf::PrimitiveType::Int32), AssetVersion});
    return object;
}

AssetBundleInfo AssetBundleInfo::FromNrbf(const Nrbf::Object& object) {
    ExpectClass(object, k_AssetBundleInfoClass);
    auto text = [&](const char* name) {
        const auto* member = object.Find(name);
        if (!member) throw RecordError(std::string("an AssetBundleInfo lacks its ") + name);
        if (const auto* s = std::get_if<Nrbf::StringPtr>(&member->Value)) return RecordString::FromShared(*s);
        if (std::holds_alternative<Nrbf::Null>(member->Value)) return RecordString();
        throw RecordError(std::string("the ") + name + " of an AssetBundleInfo is not a string");
    };
    const auto* version = object.Find("AssetVersion");
    const auto* value = version ? std::get_if<std::int32_t>(&version->Value) : nullptr;
    if (!value) throw RecordError("an AssetBundleInfo lacks its AssetVersion");
    AssetBundleInfo info;
    info.AssetBundleName = text("AssetBundleName");
    info.FilePath = text("FilePath");
    info.AssetVersion = *value;
    return info;
}

} // namespace Orvanto::XR
