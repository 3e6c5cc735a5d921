#include "platform/bundle/gltf_json_types.h"

#include "platform/log/quote_for_message.h"

#include <initializer_list>
#include <map>
#include <string_view>
#include <utility>

namespace Platform {

namespace {

enum class Kind { String, Integer, Number, Boolean, Object, IntegerList, NumberList, ObjectList, StringList, IntegerMap };

using Schema = std::map<std::string_view, Kind>;

const char* Expected(Kind kind) {
    switch (kind) {
    case Kind::String: return "a string";
    case Kind::Integer: return "a whole number";
    case Kind::Number: return "a number";
    case Kind::Boolean: return "true or false";
    case Kind::Object: return "an object";
    case Kind::IntegerList: return "a list of whole numbers";
    case Kind::NumberList: return "a list of numbers";
    case Kind::ObjectList: return "a list of objects";
    case Kind::StringList: return "a list of strings";
    case Kind::IntegerMap: return "an object of whole numbers";
    }
    return "?";
}

const char* Found(const nlohmann::json& v) {
    switch (v.type()) {
    case nlohmann::json::value_t::string: return "a string";
    case nlohmann::json::value_t::boolean: return "true or false";
    case nlohmann::json::value_t::array: return "a list";
    case nlohmann::json::value_t::object: return "an object";
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::number_float: return "a fraction";
    default: return "a number";
    }
}

bool IsInteger(const nlohmann::json& v) {
    return v.is_number_integer() ||
           (v.is_number_float() && v.get<double>() == static_cast<double>(static_cast<long long>(v.get<double>())));
}

bool Fits(const nlohmann::json& v, Kind kind) {
    auto all = [&](auto test) {
        if (!v.is_array()) return false;
        for (const auto& e : v)
            if (!test(e)) return false;
        return true;
    };
    switch (kind) {
    case Kind::String: return v.is_string();
    case Kind::Integer: return IsInteger(v);
    case Kind::Number: return v.is_number();
    case Kind::Boolean: return v.is_boolean();
    case Kind::Object: return v.is_object();
    case Kind::IntegerList: return all(IsInteger);
    case Kind::NumberList: return all([](const nlohmann::json& e) { return e.is_number(); });
    case Kind::ObjectList: return all([](const nlohmann::json& e) { return e.is_object(); });
    case Kind::StringList: return all([](const nlohmann::json& e) { return e.is_string(); });
    case Kind::IntegerMap:
        if (!v.is_object()) return false;
        for (const auto& [key, e] : v.items())
            if (!IsInteger(e)) return false;
        return true;
    }
    return false;
}

std::optional<std::string> Check(const nlohmann::json& object, const Schema& schema, const std::string& place) {
    if (!object.is_object()) return place + ": " + Found(object) + " where an object goes";
    for (const auto& [key, kind] : schema) {
        auto it = object.find(std::string(key));
        if (it == object.end()) continue;
        if (!Fits(*it, kind)) return place + "." + std::string(key) + ": " + Found(*it) + " where " + Expected(kind) + " goes";
    }
    return std::nullopt;
}

const Schema k_TextureInfo = {{"index", Kind::Integer},
                              {"texCoord", Kind::Integer},
                              {"scale", Kind::Number},
                              {"strength", Kind::Number},
                              {"extensions", Kind::Object}};

} // namespace

std::optional<std::string> WrongJsonType(const nlohmann::json& document) {
    static const Schema top = {
        {"asset", Kind::Object},
        {"scene", Kind::Integer},
        {"scenes", Kind::ObjectList},
        {"nodes", Kind::ObjectList},
        {"meshes", Kind::ObjectList},
        {"accessors", Kind::ObjectList},
        {"bufferViews", Kind::ObjectList},
        {"buffers", Kind::ObjectList},
        {"materials", Kind::ObjectList},
        {"textures", Kind::ObjectList},
        {"images", Kind::ObjectList},
        {"samplers", Kind::ObjectList},
        {"skins", Kind::ObjectList},
        {"animations", Kind::ObjectList},
        {"cameras", Kind::ObjectList},
        {"extensionsUsed", Kind::StringList},
        {"extensionsRequired", Kind::StringList},
        {"extensions", Kind::Object},
    };
    static const std::map<std::string_view, Schema> lists = {
        {"scenes", {{"name", Kind::String}, {"nodes", Kind::IntegerList}}},
        {"nodes",
         {{"name", Kind::String},
          {"children", Kind::IntegerList},
          {"mesh", Kind::Integer},
          {"skin", Kind::Integer},
          {"camera", Kind::Integer},
          {"matrix", Kind::NumberList},
          {"translation", Kind::NumberList},
          {"rotation", Kind::NumberList},
          {"scale", Kind::NumberList},
          {"weights", Kind::NumberList}}},
        {"meshes", {{"name", Kind::String}, {"primitives", Kind::ObjectList}, {"weights", Kind::NumberList}}},
        {"accessors",
         {{"name", Kind::String},
          {"bufferView", Kind::Integer},
          {"byteOffset", Kind::Integer},
          {"componentType", Kind::Integer},
          {"normalized", Kind::Boolean},
          {"count", Kind::Integer},
          {"type", Kind::String},
          {"min", Kind::NumberList},
          {"max", Kind::NumberList},
          {"sparse", Kind::Object}}},
        {"bufferViews",
         {{"name", Kind::String},
          {"buffer", Kind::Integer},
          {"byteOffset", Kind::Integer},
          {"byteLength", Kind::Integer},
          {"byteStride", Kind::Integer},
          {"target", Kind::Integer}}},
        {"buffers", {{"name", Kind::String}, {"uri", Kind::String}, {"byteLength", Kind::Integer}}},
        {"materials",
         {{"name", Kind::String},
          {"pbrMetallicRoughness", Kind::Object},
          {"normalTexture", Kind::Object},
          {"occlusionTexture", Kind::Object},
          {"emissiveTexture", Kind::Object},
          {"emissiveFactor", Kind::NumberList},
          {"alphaMode", Kind::String},
          {"alphaCutoff", Kind::Number},
          {"doubleSided", Kind::Boolean}}},
        {"textures", {{"name", Kind::String}, {"sampler", Kind::Integer}, {"source", Kind::Integer}}},
        {"images", {{"name", Kind::String}, {"uri", Kind::String}, {"mimeType", Kind::String}, {"bufferView", Kind::Integer}}},
        {"samplers",
         {{"name", Kind::String},
          {"magFilter", Kind::Integer},
          {"minFilter", Kind::Integer},
          {"wrapS", Kind::Integer},
          {"wrapT", Kind::Integer}}},
        {"skins",
         {{"name", Kind::String},
          {"inverseBindMatrices", Kind::Integer},
          {"skeleton", Kind::Integer},
          {"joints", Kind::IntegerList}}},
    };
    static const Schema primitive = {{"attributes", Kind::IntegerMap}, {"indices", Kind::Integer},
                                     {"material", Kind::Integer},      {"mode", Kind::Integer},
                                     {"targets", Kind::ObjectList},    {"extensions", Kind::Object}};
    static const Schema pbr = {{"baseColorFactor", Kind::NumberList},
                               {"baseColorTexture", Kind::Object},
                               {"metallicFactor", Kind::Number},
                               {"roughnessFactor", Kind::Number},
                               {"metallicRoughnessTexture", Kind::Object}};

    if (auto wrong = Check(document, top, "the document")) return wrong;
    for (const auto& [list, schema] : lists) {
        auto it = document.find(std::string(list));
        if (it == document.end()) continue;
        for (std::size_t i = 0; i < it->size(); ++i) {
            const std::string place = std::string(list) + "[" + std::to_string(i) + "]";
            const auto& item = (*it)[i];
            if (auto wrong = Check(item, schema, place)) return wrong;
            if (list == "meshes" && item.contains("primitives"))
                for (std::size_t p = 0; p < item["primitives"].size(); ++p) {
                    const std::string at = place + ".primitives[" + std::to_string(p) + "]";
                    const auto& prim = item["primitives"][p];
                    if (auto wrong = Check(prim, primitive, at)) return wrong;
                    if (prim.contains("targets"))
                        for (std::size_t t = 0; t < prim["targets"].size(); ++t)
                            if (!Fits(prim["targets"][t], Kind::IntegerMap))
                                return at + ".targets[" + std::to_string(t) + "]: " + Found(prim["targets"][t]) +
                                       " where an object of whole numbers goes";
                }
            if (list == "materials") {
                if (item.contains("pbrMetallicRoughness")) {
                    const auto& p = item["pbrMetallicRoughness"];
                    if (auto wrong = Check(p, pbr, place + ".pbrMetallicRoughness")) return wrong;
                    for (const char* texture : {"baseColorTexture", "metallicRoughnessTexture"})
                        if (p.contains(texture))
                            if (auto wrong = Check(p[texture], k_TextureInfo, place + ".pbrMetallicRoughness." + texture))
                                return wrong;
                }
                for (const char* texture : {"normalTexture", "occlusionTexture", "emissiveTexture"})
                    if (item.contains(texture))
                        if (auto wrong = Check(item[texture], k_TextureInfo, place + "." + texture)) return wrong;
            }
        }
    }
    return std::nullopt;
}

} // namespace Platform
