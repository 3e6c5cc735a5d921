/*
 * Holds the properties of a glTF document to tables of names and kinds, in two walks that share
 * those tables. JsonTypesFit parses raw text with simdjson and answers only yes or no;
 * WrongJsonType goes through an nlohmann document and names the first place that is wrong. A
 * property that is absent, or that no table names, passes in both. The tables are constants told
 * apart by their address, which is how the simdjson walk knows what part of the document it is in.
 * A rule changed in one walk has to change in the other, or the two disagree about the same
 * package.
 */
#include "platform/bundle/gltf_json_types.h"

#include "platform/log/quote_for_message.h"

#include <simdjson.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

namespace Platform {

namespace {

// A new kind needs a case in Expected and in both Fits functions, which otherwise refuse it by
// falling out of their switch. IntegerMap is an object whose values are whole numbers, whatever
// its keys are.
enum class Kind { String, Integer, Number, Boolean, Object, IntegerList, NumberList, ObjectList, StringList, IntegerMap };

// Property names and their kinds, in name order (the order WrongJsonType reports them in). A
// handful of names each: the simdjson walk finds a key by its length before it compares the
// letters, which costs less than a tree's string compares on every key it reads.
class Schema {
public:
    using Item = std::pair<std::string_view, Kind>;
    // The tables below can be written in any order. k_TextureInfo lists "index" first, yet after
    // sorting "extensions" comes first, so with both wrong it is "extensions" that gets reported.
    Schema(std::initializer_list<Item> items) : m_Items(items) {
        std::sort(m_Items.begin(), m_Items.end(), [](const Item& a, const Item& b) { return a.first < b.first; });
    }
    // Null means the schema does not know the key, which callers treat as nothing to check. The
    // pointer goes into m_Items, so it lasts as long as the schema does.
    const Kind* Find(std::string_view key) const {
        // The length test has to come first: SameLetters indexes `b` by the length of `a`.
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

// Names only the outer type. For "children": [1, "a"] the message says "a list where a list of
// whole numbers goes", without saying which element is wrong.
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
    // True for nlohmann's signed and unsigned integers alike.
    if (v.is_number_integer()) return true;
    if (!v.is_number_float()) return false;
    const double d = v.get<double>();
    // The bound lies just under 2^63 (about 9.223e18). 3.0 equals its truncation and counts as
    // whole; 3.5 truncates to 3 and does not.
    return std::abs(d) < 9.2e18 && d == std::trunc(d);
}

bool Fits(const nlohmann::json& v, Kind kind) {
    // An empty list passes for every list kind, since no element fails the test; anything but a
    // list fails.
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

// Checks one level only: what lies inside a nested object is left to WrongJsonType. With place
// "nodes[3]" and a string under "children" the result is "nodes[3].children: a string where a list
// of whole numbers goes".
std::optional<std::string> Check(const nlohmann::json& object, const Schema& schema, const std::string& place) {
    if (!object.is_object()) return place + ": " + Found(object) + " where an object goes";
    // Goes through the schema's names, not the object's keys, so the same faults give the same
    // message whatever order the file writes them in.
    for (const auto& [key, kind] : schema) {
        auto it = object.find(std::string(key));
        if (it == object.end()) continue;
        if (!Fits(*it, kind)) return place + "." + std::string(key) + ": " + Found(*it) + " where " + Expected(kind) + " goes";
    }
    return std::nullopt;
}

// One table for every use of a texture: "scale" is read for normal maps and "strength" for
// occlusion maps, but both are held to a number wherever they turn up.
const Schema k_TextureInfo = {{"index", Kind::Integer},
                              {"texCoord", Kind::Integer},
                              {"scale", Kind::Number},
                              {"strength", Kind::Number},
                              {"extensions", Kind::Object}};

// Each list that has an entry in k_JsonListSchemas must be an ObjectList here, because
// WrongJsonType indexes it by number on the strength of this check. "animations" and "cameras"
// have no entry there, so their items only have to be objects.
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
// Keyed by the property's name at the top of the document. NestedSchema hands out pointers to
// these values, which a map keeps at fixed addresses.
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
// ObjectList says too little for "targets", whose items must be objects of whole numbers. No kind
// expresses that, so both walks test those items separately.
const Schema k_JsonPrimitiveSchema = {{"attributes", Kind::IntegerMap}, {"indices", Kind::Integer},
                                      {"material", Kind::Integer},      {"mode", Kind::Integer},
                                      {"targets", Kind::ObjectList},    {"extensions", Kind::Object}};
const Schema k_JsonPbrSchema = {{"baseColorFactor", Kind::NumberList},
                                {"baseColorTexture", Kind::Object},
                                {"metallicFactor", Kind::Number},
                                {"roughnessFactor", Kind::Number},
                                {"metallicRoughnessTexture", Kind::Object}};

// The schema of the object under `key` of an object checked by `parent`, as WrongJsonType
// descends into it; null where it checks only the kind.
const Schema* NestedSchema(const Schema* parent, std::string_view key) {
    // Compares addresses, not contents: a copy of a table would match none of these tests, and
    // everything below it would be checked by kind alone.
    if (parent == &k_JsonTopSchema) {
        auto it = k_JsonListSchemas.find(key);
        return it == k_JsonListSchemas.end() ? nullptr : &it->second;
    }
    // Looked up once, on the first call that gets this far, so that the walk does not search the
    // map for every key.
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
    // Reached for the remaining tables, such as an accessor's "sparse" or a texture's
    // "extensions": being an object is enough there.
    return nullptr;
}

// The same rules over simdjson's document of the text: a tape of every value, built at several
// bytes a cycle and walked here only along the places a schema names. Every object met on that
// walk has all its keys held to the schema, so of two equal keys both must fit (the nlohmann
// document keeps the last). Numbers are typed as the nlohmann document types them: a whole number
// that 64 bits hold is an integer, any other a fraction, and a fraction counts as a whole number
// as IsInteger counts it.
class SimdWalk {
public:
    using Element = simdjson::dom::element;
    using Type = simdjson::dom::element_type;

    // Copied out of the result, which lives only to the end of the expression that made it.
    static simdjson::dom::object ObjectOf(Element v) { return v.get_object().value_unsafe(); }
    // Like ObjectOf, this skips the error check of the result, so a caller must have tested the
    // element's type first.
    static simdjson::dom::array ArrayOf(Element v) { return v.get_array().value_unsafe(); }

    // Must agree with IsInteger, including its bound, or the two walks would judge a number like
    // 4.0 or 5e26 differently.
    static bool Whole(Element v) {
        switch (v.type()) {
        case Type::INT64:
        case Type::UINT64: return true;
        case Type::DOUBLE: {
            const double d = v.get_double().value_unsafe();
            return std::abs(d) < 9.2e18 && d == std::trunc(d);
        }
        default: return false;
        }
    }

    // Tests the type before ArrayOf opens the element, and like its nlohmann counterpart passes an
    // empty list.
    template <class Test>
    static bool All(Element v, Test test) {
        if (v.type() != Type::ARRAY) return false;
        for (Element e : ArrayOf(v))
            if (!test(e)) return false;
        return true;
    }

    static bool IntegerMap(Element v) {
        if (v.type() != Type::OBJECT) return false;
        for (const auto field : ObjectOf(v))
            if (!Whole(field.value)) return false;
        return true;
    }

    // `inside` is the schema for the object, or for each object of a list; null checks the kind
    // alone. `integerMapItems` replaces that for a list of objects whose items must be
    // IntegerMaps. Fits and ObjectFits call each other, but only as deep as NestedSchema gives a
    // table: document, material, pbrMetallicRoughness and texture at the deepest, however far the
    // text nests.
    static bool Fits(Element v, Kind kind, const Schema* inside, bool integerMapItems) {
        switch (kind) {
        case Kind::String: return v.type() == Type::STRING;
        case Kind::Integer: return Whole(v);
        case Kind::Number: return v.is_number();
        case Kind::Boolean: return v.type() == Type::BOOL;
        case Kind::Object: return v.type() == Type::OBJECT && (!inside || ObjectFits(v, *inside));
        case Kind::IntegerList: return All(v, Whole);
        case Kind::NumberList: return All(v, [](Element e) { return e.is_number(); });
        case Kind::StringList: return All(v, [](Element e) { return e.type() == Type::STRING; });
        case Kind::ObjectList:
            return All(v, [&](Element e) {
                if (integerMapItems) return IntegerMap(e);
                return e.type() == Type::OBJECT && (!inside || ObjectFits(e, *inside));
            });
        case Kind::IntegerMap: return IntegerMap(v);
        }
        return false;
    }

    // `v` must already be known to be an object. The loop follows the object's own keys, the other
    // way round from Check, which is what brings both of two equal keys to the test.
    static bool ObjectFits(Element v, const Schema& schema) {
        for (const auto field : ObjectOf(v)) {
            const Kind* kind = field.key.empty() ? nullptr : schema.Find(field.key);
            if (!kind) continue;
            // Only objects and lists of objects have a schema inside.
            const bool objects = *kind == Kind::Object || *kind == Kind::ObjectList;
            const Schema* inside = objects ? NestedSchema(&schema, field.key) : nullptr;
            // Recognised by table and name together, so that a "targets" elsewhere is not taken
            // for a primitive's.
            const bool targets = objects && &schema == &k_JsonPrimitiveSchema && field.key == "targets";
            if (!Fits(field.value, *kind, inside, targets)) return false;
            // Stays after the Fits call: IsGltf1Asset opens the value as an object without testing
            // it, and only Fits has shown that it is one.
            if (&schema == &k_JsonTopSchema && field.key == "asset" && IsGltf1Asset(field.value)) return false;
        }
        return true;
    }

    // "1.0" and "1" both name the first version of the format.
    static bool IsGltf1Asset(Element asset) {
        // rfind from position 0 looks at the first character only, so "1.0" matches and "2.1" does
        // not. A version that is not a string is passed over here.
        for (const auto field : ObjectOf(asset))
            if (field.key == "version" && field.value.type() == Type::STRING &&
                field.value.get_string().value_unsafe().rfind('1', 0) == 0)
                return true;
        return false;
    }
};

} // namespace

std::optional<std::string> WrongJsonType(const nlohmann::json& document) {
    // Comes first because the loops below rely on it: once it passes, each list present is an
    // array of objects and can be sized and indexed.
    if (auto wrong = Check(document, k_JsonTopSchema, "the document")) return wrong;
    // Lists are visited in name order, so a fault in "accessors" is reported before one in
    // "nodes", wherever they stand in the file.
    for (const auto& [list, schema] : k_JsonListSchemas) {
        auto it = document.find(std::string(list));
        if (it == document.end()) continue;
        for (std::size_t i = 0; i < it->size(); ++i) {
            const std::string place = std::string(list) + "[" + std::to_string(i) + "]";
            const auto& item = (*it)[i];
            if (auto wrong = Check(item, schema, place)) return wrong;
            // Check has just shown that "primitives", if present, is a list of objects. The
            // contains test is still needed, since operator[] on a const nlohmann object requires
            // the key to exist.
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
            // Follows the same nesting that NestedSchema describes for the other walk: the
            // material, its pbrMetallicRoughness, then the textures of each.
            if (list == "materials") {
                if (item.contains("pbrMetallicRoughness")) {
                    const auto& p = item["pbrMetallicRoughness"];
                    if (auto wrong = Check(p, k_JsonPbrSchema, place + ".pbrMetallicRoughness")) return wrong;
                    // Each texture is looked for before it is indexed, for the same reason as
                    // "primitives" above.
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
    // simdjson's depth counts the [ and { around a value, as the nesting bound does.
    simdjson::dom::parser parser;
    // Sets the depth limit that the parse below enforces, so deeper text fails there. A negative
    // limit becomes 0; cast as it is, -1 would turn into the largest size_t and lift the limit.
    if (parser.allocate(text.size(), static_cast<std::size_t>(std::max(depthLimit, 0))) != simdjson::SUCCESS) return false;
    // Refers to memory that the parser owns, so the parser has to outlive the walk.
    simdjson::dom::element document;
    // Copied into a padded buffer: simdjson reads whole 64-byte blocks. The whole text must be one
    // JSON value, with every string UTF-8; a NUL byte outside a string is not JSON.
    if (parser.parse(text.data(), text.size(), true).get(document) != simdjson::SUCCESS) return false;
    // Passing Kind::Object also refuses a text whose outermost value is a list, a string or a
    // number.
    return SimdWalk::Fits(document, Kind::Object, &k_JsonTopSchema, false);
}

} // namespace Platform
