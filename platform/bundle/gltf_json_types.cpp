#include "platform/bundle/gltf_json_types.h"

#include "platform/log/quote_for_message.h"

// Whitespace is skipped sixteen bytes at a time (every x86-64 has SSE2).
#if defined(__SSE2__) && !defined(RAPIDJSON_SSE2)
#define RAPIDJSON_SSE2
#endif
#include <rapidjson/reader.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

namespace Platform {

namespace {

enum class Kind { String, Integer, Number, Boolean, Object, IntegerList, NumberList, ObjectList, StringList, IntegerMap };

// Property names and their kinds, in name order (the order WrongJsonType reports them in). A
// handful of names each: the one-pass check finds a key by its length before it compares the
// letters, which costs less than a tree's string compares on every key it reads.
class Schema {
public:
    using Item = std::pair<std::string_view, Kind>;
    Schema(std::initializer_list<Item> items) : m_Items(items) {
        std::sort(m_Items.begin(), m_Items.end(), [](const Item& a, const Item& b) { return a.first < b.first; });
    }
    const Kind* Find(std::string_view key) const {
        for (const auto& [name, kind] : m_Items)
            if (name.size() == key.size() && SameLetters(name, key)) return &kind;
        return nullptr;
    }
    auto begin() const { return m_Items.begin(); }
    auto end() const { return m_Items.end(); }

private:
    // Names are a few letters: compared here rather than by a call to memcmp.
    static bool SameLetters(std::string_view a, std::string_view b) {
        for (std::size_t i = 0; i < a.size(); ++i)
            if (a[i] != b[i]) return false;
        return true;
    }

    std::vector<Item> m_Items;
};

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

// A whole number a 64-bit integer holds: 5e26 is refused here rather than cast, which would be
// undefined.
bool IsInteger(const nlohmann::json& v) {
    if (v.is_number_integer()) return true;
    if (!v.is_number_float()) return false;
    const double d = v.get<double>();
    return std::abs(d) < 9.2e18 && d == std::trunc(d);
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

const Schema k_JsonTopSchema = {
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
const std::map<std::string_view, Schema> k_JsonListSchemas = {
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
const Schema k_JsonPrimitiveSchema = {{"attributes", Kind::IntegerMap}, {"indices", Kind::Integer},
                                      {"material", Kind::Integer},      {"mode", Kind::Integer},
                                      {"targets", Kind::ObjectList},    {"extensions", Kind::Object}};
const Schema k_JsonPbrSchema = {{"baseColorFactor", Kind::NumberList},
                                {"baseColorTexture", Kind::Object},
                                {"metallicFactor", Kind::Number},
                                {"roughnessFactor", Kind::Number},
                                {"metallicRoughnessTexture", Kind::Object}};

// What the value at one place of the document must be: anything (a place no schema covers), a
// kind, or the asset's version, which is kept.
struct ValueRule {
    enum class Mode : std::uint8_t { Any, Checked, Version };
    Mode How = Mode::Any;
    Kind What = Kind::Object;
    const Schema* Inside = nullptr; // the schema of an object, or of the objects of a list
    bool IntegerMapItems = false;   // a list of objects of whole numbers (morph targets)
};

// The schema of the object under `key` of an object checked by `parent`, as WrongJsonType
// descends into it; null where it checks only the kind.
const Schema* NestedSchema(const Schema* parent, std::string_view key) {
    if (parent == &k_JsonTopSchema) {
        auto it = k_JsonListSchemas.find(key);
        return it == k_JsonListSchemas.end() ? nullptr : &it->second;
    }
    static const Schema* const meshes = &k_JsonListSchemas.at("meshes");
    static const Schema* const materials = &k_JsonListSchemas.at("materials");
    if (parent == meshes) return key == "primitives" ? &k_JsonPrimitiveSchema : nullptr;
    if (parent == materials) {
        if (key == "pbrMetallicRoughness") return &k_JsonPbrSchema;
        if (key == "normalTexture" || key == "occlusionTexture" || key == "emissiveTexture") return &k_TextureInfo;
        return nullptr;
    }
    if (parent == &k_JsonPbrSchema)
        return key == "baseColorTexture" || key == "metallicRoughnessTexture" ? &k_TextureInfo : nullptr;
    return nullptr;
}

// The events of one pass of RapidJSON's SAX reader over the text, with no document built: every
// value at a place the schemas name is held to its kind, as WrongJsonType holds it. It stops at
// the first value that does not fit, and at anything it cannot vouch for (text it cannot read,
// numbers beyond 64 bits where a whole number goes, a glTF 1 asset), leaving that to the
// document. Numbers come as their text and are converted only where a whole number goes; names
// and strings come with their escapes decoded, as the document would hold them.
class JsonTypeScanner : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, JsonTypeScanner> {
public:
    explicit JsonTypeScanner(int depthLimit) : m_DepthLimit(static_cast<std::size_t>(std::max(depthLimit, 0))) {
        m_Stack.reserve(m_DepthLimit);
    }

    bool Null() {
        return Scalar([](Kind) { return false; });
    }
    bool Bool(bool) {
        return Scalar([](Kind k) { return k == Kind::Boolean; });
    }
    // Numbers come as their text (kParseNumbersAsStringsFlag): only a place where a whole number
    // goes needs the value.
    bool RawNumber(const char* text, rapidjson::SizeType length, bool) {
        const std::string_view number(text, length);
        return Scalar([&](Kind k) { return k == Kind::Number || (k == Kind::Integer && WholeNumberText(number)); });
    }
    bool String(const char* text, rapidjson::SizeType length, bool) {
        if (Next().How == ValueRule::Mode::Version) return std::string_view(text, length).rfind('1', 0) == 0 ? Unfit() : Taken();
        return Scalar([](Kind k) { return k == Kind::String; });
    }

    bool StartObject() {
        if (m_Stack.size() >= m_DepthLimit) return Unfit();
        const ValueRule& e = Next(); // read before Taken() clears it
        Frame frame;
        if (e.How == ValueRule::Mode::Checked) {
            if (e.What == Kind::IntegerMap)
                frame.IntegerValues = true;
            else if (e.What == Kind::Object)
                frame.Keys = e.Inside;
            else
                return Unfit();
        }
        frame.Asset = m_Stack.size() == 1 && m_Stack.back().Keys == &k_JsonTopSchema && m_Stack.back().KeyIsAsset;
        Taken();
        m_Stack.push_back(frame);
        return true;
    }
    bool Key(const char* text, rapidjson::SizeType length, bool) {
        const std::string_view k(text, length);
        Frame& frame = m_Stack.back();
        frame.Next = {};
        if (frame.IntegerValues) {
            frame.Next = {ValueRule::Mode::Checked, Kind::Integer};
        } else if (frame.Asset && k == "version") {
            frame.Next.How = ValueRule::Mode::Version;
        } else if (frame.Keys) {
            if (const Kind* kind = k.empty() ? nullptr : frame.Keys->Find(k)) {
                frame.Next = {ValueRule::Mode::Checked, *kind, NestedSchema(frame.Keys, k)};
                frame.Next.IntegerMapItems = frame.Keys == &k_JsonPrimitiveSchema && k == "targets";
            }
        }
        if (m_Stack.size() == 1) frame.KeyIsAsset = k == "asset";
        return true;
    }
    bool EndObject(rapidjson::SizeType) {
        m_Stack.pop_back();
        return true;
    }
    bool StartArray() {
        if (m_Stack.size() >= m_DepthLimit) return Unfit();
        const ValueRule& e = Next(); // read before Taken() clears it
        Frame frame;
        frame.Array = true;
        if (e.How == ValueRule::Mode::Checked) {
            frame.Next.How = ValueRule::Mode::Checked;
            switch (e.What) {
            case Kind::IntegerList: frame.Next.What = Kind::Integer; break;
            case Kind::NumberList: frame.Next.What = Kind::Number; break;
            case Kind::StringList: frame.Next.What = Kind::String; break;
            case Kind::ObjectList:
                frame.Next.What = e.IntegerMapItems ? Kind::IntegerMap : Kind::Object;
                frame.Next.Inside = e.Inside;
                break;
            default: return Unfit();
            }
        }
        Taken();
        m_Stack.push_back(frame);
        return true;
    }
    bool EndArray(rapidjson::SizeType) {
        m_Stack.pop_back();
        return true;
    }

private:
    struct Frame {
        bool Array = false;
        bool IntegerValues = false; // an object of whole numbers
        bool Asset = false;         // the document's "asset"
        const Schema* Keys = nullptr;
        ValueRule Next;          // of the next value: an array's every element, an object's after its key
        bool KeyIsAsset = false; // the document's own object: its current key is "asset"
    };

    // Number text (valid JSON) that IsInteger takes for a whole number: an integer that a 64-bit
    // integer holds, or a fraction or exponent form of one that a long long holds.
    static bool WholeNumberText(std::string_view text) {
        const char* first = text.data();
        const char* last = first + text.size();
        if (std::none_of(text.begin(), text.end(), [](char c) { return c == '.' || c == 'e' || c == 'E'; })) {
            if (text.size() <= 18) return true;
            std::int64_t signedValue;
            std::uint64_t unsignedValue;
            return text[0] == '-' ? std::from_chars(first, last, signedValue).ec == std::errc()
                                  : std::from_chars(first, last, unsignedValue).ec == std::errc();
        }
        double v = 0;
        if (std::from_chars(first, last, v).ec != std::errc()) return false;
        constexpr double k_LongLongRange = 9.2e18;
        return std::abs(v) < k_LongLongRange && v == static_cast<double>(static_cast<long long>(v));
    }

    // The document itself must be an object of the top-level schema.
    const ValueRule& Next() const {
        static const ValueRule document{ValueRule::Mode::Checked, Kind::Object, &k_JsonTopSchema};
        return m_Stack.empty() ? document : m_Stack.back().Next;
    }
    // A value was taken at the current place: an object's next value needs its own key.
    bool Taken() {
        if (!m_Stack.empty() && !m_Stack.back().Array) m_Stack.back().Next = {};
        return true;
    }
    bool Unfit() { return false; }
    template <class Test>
    bool Scalar(Test fits) {
        const ValueRule& e = Next();                           // read before Taken() clears it
        if (e.How == ValueRule::Mode::Version) return Taken(); // not a string: not glTF 1
        if (e.How == ValueRule::Mode::Checked && !fits(e.What)) return Unfit();
        return Taken();
    }

    std::size_t m_DepthLimit;
    std::vector<Frame> m_Stack;
};

} // namespace

std::optional<std::string> WrongJsonType(const nlohmann::json& document) {
    if (auto wrong = Check(document, k_JsonTopSchema, "the document")) return wrong;
    for (const auto& [list, schema] : k_JsonListSchemas) {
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
                    if (auto wrong = Check(prim, k_JsonPrimitiveSchema, at)) return wrong;
                    if (prim.contains("targets"))
                        for (std::size_t t = 0; t < prim["targets"].size(); ++t)
                            if (!Fits(prim["targets"][t], Kind::IntegerMap))
                                return at + ".targets[" + std::to_string(t) + "]: " + Found(prim["targets"][t]) +
                                       " where an object of whole numbers goes";
                }
            if (list == "materials") {
                if (item.contains("pbrMetallicRoughness")) {
                    const auto& p = item["pbrMetallicRoughness"];
                    if (auto wrong = Check(p, k_JsonPbrSchema, place + ".pbrMetallicRoughness")) return wrong;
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

bool JsonTypesFit(std::string_view text, int depthLimit) {
    JsonTypeScanner scanner(depthLimit);
    rapidjson::Reader reader;
    // Read in place, in a copy: strings and numbers are not copied once more as they are read.
    // The SSE2 whitespace skip reads whole aligned 16 bytes, past the terminating NUL: the copy's
    // storage reaches to the end of that last block (heap storage is 16-byte aligned).
    std::string copy;
    copy.reserve(text.size() + 16);
    copy.assign(text);
    rapidjson::InsituStringStream stream(copy.data());
    // Iterative, so that no nesting reaches the stack. Strings are not checked to be UTF-8: text
    // that the document cannot parse is not checked there either, and TinyGLTF refuses it. A NUL
    // byte ends RapidJSON's reading: what follows it is not vouched for.
    constexpr unsigned k_Flags =
        rapidjson::kParseIterativeFlag | rapidjson::kParseInsituFlag | rapidjson::kParseNumbersAsStringsFlag;
    return !reader.Parse<k_Flags>(stream, scanner).IsError() && stream.Tell() == text.size();
}

} // namespace Platform
