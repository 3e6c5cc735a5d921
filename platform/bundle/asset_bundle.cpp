#include "platform/bundle/asset_bundle.h"

#include "platform/async/main_thread_queue.h"
#include "platform/bundle/content_check.h"
#include "platform/bundle/glb_container.h"
#include "platform/bundle/gltf.h"
#include "platform/bundle/gltf_json_types.h"
#include "platform/bundle/gltf_template_loader.h"
#include "platform/bundle/image_decoder.h"
#include "platform/bundle/meshopt_decoder.h"
#include "platform/bundle/view_bytes.h"
#include "platform/log/log.h"
#include "platform/log/quote_for_message.h"
#include "platform/scene/component_registry.h"
#include "platform/scene/runtime.h"
#include "platform/scene/scene.h"
#include "platform/thread/main_thread.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <string_view>

namespace Platform {

namespace {

// Packages are outside input: JSON nesting is bounded before anything recurses.
constexpr int k_MaxJsonDepth = 64;

// Depth of [ and { in the JSON chunk, outside strings. TinyGLTF turns extras into values
// recursively, so a deeply nested chunk must be refused before it is parsed.
bool JsonNestingWithin(const char* text, std::size_t size, int limit) {
    // With a limit of 1, "[1]" passes, while "[[1]]" is refused at its second bracket, where depth
    // becomes 2.
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < size; ++i) {
        const char c = text[i];
        if (inString) {
            // The character after a backslash is skipped, so an escaped quote does not end the
            // string and expose brackets inside it to the count.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

// Asset sets of bundles unloaded without their objects. There is no lock: Unload adds to the list
// through OnMainThread, so reading and clearing it belong on the main thread too.
std::vector<std::shared_ptr<TemplateAssets>>& Retained() {
    static std::vector<std::shared_ptr<TemplateAssets>> retained;
    return retained;
}

// On the main thread the work is finished when this returns; from another thread it runs only when
// the queue is next drained.
void OnMainThread(std::function<void()> fn) {
    if (MainThread::IsCurrent())
        fn();
    else
        MainThreadQueue::Instance().Post(std::move(fn));
}

// The viewer reads these extensions; any other that a package requires refuses it.
bool Readable(const std::string& extension) {
    if (extension == "KHR_materials_unlit" || extension == "KHR_materials_emissive_strength") return true;
#ifdef ORVANTO_HAS_DRACO
    if (extension == "KHR_draco_mesh_compression") return true;
#endif
    // KHR_texture_basisu: a texture without a fallback image is refused by name when read.
    return extension == "KHR_mesh_quantization" || extension == "EXT_texture_webp" || extension == "KHR_texture_transform" ||
           extension == "KHR_texture_basisu";
}

// Used (not required) extensions whose data is ignored without harm: the model still shows,
// with its core material.
bool IgnorableWhenUsed(const std::string& extension) { return !Readable(extension) && extension.rfind("KHR_materials_", 0) == 0; }

// The bytes of images given as data URIs, which TinyGLTF decodes from base64 and hands over
// while it parses. Images in buffer views are read after parsing, once their range is checked:
// TinyGLTF passes a pointer into the buffer without checking the view against it.
struct ImageLoad {
    DecodeBudget* Budget = nullptr;
    std::map<int, std::vector<std::uint8_t>> DataUris;
};

bool KeepDataUriImage(tinygltf::Image* image, const int index, std::string*, std::string*, int, int, const unsigned char* bytes,
                      int size, void* user) {
    if (image->bufferView >= 0) return true; // read later, see ImageLoad
    auto& load = *static_cast<ImageLoad*>(user);
    const auto length = static_cast<std::size_t>(std::max(size, 0));
    load.Budget->Charge(length, "image " + std::to_string(index));
    load.DataUris[index].assign(bytes, bytes + length);
    return true;
}

std::string ImageLabel(const tinygltf::Image& image, std::size_t index) {
    std::string label = "image " + std::to_string(index);
    if (!image.name.empty())
        label += " \"" + QuoteForMessage(CutForMessage(image.name)) + "\"";
    else if (!image.uri.empty() && image.uri.rfind("data:", 0) != 0)
        label += " \"" + QuoteForMessage(CutForMessage(image.uri)) + "\"";
    return label;
}

// Every image decoded into its pixels, each from a range checked against its buffer first.
void DecodeImages(tinygltf::Model& model, ImageLoad& load, DecodeBudget& budget) {
    for (std::size_t i = 0; i < model.images.size(); ++i) {
        tinygltf::Image& image = model.images[i];
        const std::string label = ImageLabel(image, i);
        std::span<const std::uint8_t> bytes;
        if (image.bufferView >= 0) {
            bytes = ViewBytes(model, image.bufferView, label);
        } else if (auto it = load.DataUris.find(static_cast<int>(i)); it != load.DataUris.end()) {
            bytes = it->second;
        } else {
            continue; // an external file, which a package cannot read: the texture stays empty
        }
        DecodedImage decoded = DecodeImage(bytes, budget, label);
        image.width = decoded.Width;
        image.height = decoded.Height;
        image.component = 4;
        image.bits = 8;
        image.pixel_type = TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE;
        image.image = std::move(decoded.Pixels);
        load.DataUris.erase(static_cast<int>(i));
    }
}

// KHR_draco_mesh_compression primitives name an indices accessor that, as the extension allows,
// has no buffer view: the faces come from the Draco stream. TinyGLTF refuses such an accessor, so
// the primitives' "indices" are dropped from the JSON chunk before it parses (a copy of the
// package, charged to the budget). Null when nothing needs to change.
std::optional<std::vector<std::uint8_t>> WithoutDracoIndices(std::span<const std::uint8_t> glb, DecodeBudget& budget) {
    if (glb.size() < 20 || std::memcmp(glb.data(), "glTF", 4) != 0) return std::nullopt;
    std::uint32_t jsonLength = 0;
    std::memcpy(&jsonLength, glb.data() + 12, 4);
    if (jsonLength > glb.size() - 20) return std::nullopt;
    const auto* text = reinterpret_cast<const char*>(glb.data()) + 20;
    const std::string_view jsonText(text, jsonLength);
    if (jsonText.find("KHR_draco_mesh_compression") == std::string_view::npos) return std::nullopt;
    nlohmann::json json = nlohmann::json::parse(jsonText, nullptr, false);
    if (json.is_discarded() || !json.is_object() || !json.contains("meshes") || !json["meshes"].is_array()) return std::nullopt;
    bool changed = false;
    for (auto& mesh : json["meshes"]) {
        if (!mesh.is_object() || !mesh.contains("primitives") || !mesh["primitives"].is_array()) continue;
        for (auto& primitive : mesh["primitives"])
            if (primitive.is_object() && primitive.contains("extensions") && primitive["extensions"].is_object() &&
                primitive["extensions"].contains("KHR_draco_mesh_compression") && primitive.contains("indices")) {
                primitive.erase("indices");
                changed = true;
            }
    }
    if (!changed) return std::nullopt;
    std::vector<std::uint8_t> bin;
    const std::size_t binStart = 20 + ((static_cast<std::size_t>(jsonLength) + 3) & ~std::size_t(3));
    if (binStart + 8 <= glb.size()) {
        std::uint32_t binLength = 0;
        std::memcpy(&binLength, glb.data() + binStart, 4);
        const std::size_t available = glb.size() - binStart - 8;
        budget.Charge(std::min<std::size_t>(binLength, available), "the package's JSON without Draco indices");
        bin.assign(glb.data() + binStart + 8, glb.data() + binStart + 8 + std::min<std::size_t>(binLength, available));
    }
    return GlbContainer(json.dump(), std::move(bin));
}

// The default scene's name from the JSON itself, for messages before TinyGLTF has parsed it.
std::string DefaultSceneNameOf(const nlohmann::json& document, const std::string& fallback) {
    const auto scene = document.find("scene");
    const std::size_t index = scene != document.end() && scene->is_number_unsigned() ? scene->get<std::size_t>() : 0;
    const auto scenes = document.find("scenes");
    if (scenes != document.end() && scenes->is_array() && index < scenes->size()) {
        const auto& s = (*scenes)[index];
        if (s.is_object() && s.contains("name") && s["name"].is_string() && !s["name"].get<std::string>().empty())
            return s["name"].get<std::string>();
    }
    return fallback.empty() ? "package" : fallback;
}

std::string DefaultSceneName(const tinygltf::Model& model, const std::string& fallback) {
    // A negative index means the file names no default scene, so the first one is used. Without a
    // scene, or with an unnamed one, the fallback applies, and "package" if that is empty too.
    const int scene = model.defaultScene >= 0 ? model.defaultScene : 0;
    if (scene < static_cast<int>(model.scenes.size()) && !model.scenes[static_cast<std::size_t>(scene)].name.empty())
        return model.scenes[static_cast<std::size_t>(scene)].name;
    return fallback.empty() ? "package" : fallback;
}

// "1.0" and "1" both mean the first version of the format.
bool IsGltf1(const nlohmann::json& json) {
    const auto asset = json.find("asset");
    if (asset == json.end() || !asset->is_object()) return false;
    const auto version = asset->find("version");
    return version != asset->end() && version->is_string() && version->get<std::string>().rfind('1', 0) == 0;
}

} // namespace

// "models/chair.v2.glb" gives "chair.v2". A dot in first place is not taken as an extension, so
// ".glb" stays as it is.
std::string PackageNameFromFile(const std::string& fileName) {
    std::string name = fileName;
    if (auto slash = name.find_last_of("/\\"); slash != std::string::npos) name.erase(0, slash + 1);
    if (auto dot = name.find_last_of('.'); dot != std::string::npos && dot > 0) name.erase(dot);
    return name;
}

std::shared_ptr<AssetBundle> AssetBundle::LoadFromMemory(std::span<const std::uint8_t> bytes, std::string* reason,
                                                         const std::string& fileName) {
    auto fail = [&](const std::string& why) -> std::shared_ptr<AssetBundle> {
        if (reason) *reason = why;
        return nullptr;
    };
    if (bytes.size() > std::numeric_limits<std::uint32_t>::max()) return fail("the package is larger than 4 GiB");
    if (bytes.size() >= 20 && std::memcmp(bytes.data(), "glTF", 4) == 0) {
        std::uint32_t version = 0, jsonLength = 0;
        std::memcpy(&version, bytes.data() + 4, 4);
        if (version == 1) return fail("glTF 1.0 is not supported");
        std::memcpy(&jsonLength, bytes.data() + 12, 4);
        const std::size_t available = std::min<std::size_t>(jsonLength, bytes.size() - 20);
        // Properties of the wrong JSON type would be skipped by TinyGLTF as if absent. A fast
        // document of the text clears the usual package, its nesting too; the nesting is counted
        // and the nlohmann document built only for one it doubts.
        const auto* text = reinterpret_cast<const char*>(bytes.data()) + 20;
        if (!JsonTypesFit(std::string_view(text, available), k_MaxJsonDepth)) {
            if (!JsonNestingWithin(text, available, k_MaxJsonDepth))
                return fail("the package's JSON is nested deeper than " + std::to_string(k_MaxJsonDepth) + " levels");
            const nlohmann::json document = nlohmann::json::parse(text, text + available, nullptr, false);
            if (!document.is_discarded() && IsGltf1(document)) return fail("glTF 1.0 is not supported");
            if (!document.is_discarded())
                if (auto wrong = WrongJsonType(document)) {
                    const std::string name = DefaultSceneNameOf(document, PackageNameFromFile(fileName));
                    return fail("invalid package \"" + QuoteForMessage(CutForMessage(name)) + "\": " + QuoteForMessage(*wrong));
                }
        }
    }
    const std::string fallbackName = PackageNameFromFile(fileName);

    tinygltf::Model model;
    std::string error, warning;
    DecodeBudget budget(bytes.size());
    ImageLoad images;
    images.Budget = &budget;
    try {
        // EXT_meshopt_compression's views are decoded into a rewritten package first; any other
        // package is parsed as it is.
        std::optional<std::vector<std::uint8_t>> decoded = DecodeMeshoptViews(bytes, budget, fallbackName);
        std::span<const std::uint8_t> glb = decoded ? std::span<const std::uint8_t>(*decoded) : bytes;
        if (auto rewritten = WithoutDracoIndices(glb, budget)) {
            decoded = std::move(rewritten);
            glb = *decoded;
        }
        tinygltf::TinyGLTF gltf;
        gltf.SetStoreOriginalJSONForExtrasAndExtensions(true);
        gltf.SetImageLoader(&KeepDataUriImage, &images);
        if (!gltf.LoadBinaryFromMemory(&model, &error, &warning, glb.data(), static_cast<unsigned int>(glb.size()))) {
            // A version-2 container around a version-1 model is still a glTF 1.0 file.
            if (bytes.size() >= 20 && std::memcmp(bytes.data(), "glTF", 4) == 0) {
                std::uint32_t jsonLength = 0;
                std::memcpy(&jsonLength, bytes.data() + 12, 4);
                const auto* text = reinterpret_cast<const char*>(bytes.data()) + 20;
                const auto json =
                    nlohmann::json::parse(text, text + std::min<std::size_t>(jsonLength, bytes.size() - 20), nullptr, false);
                if (!json.is_discarded() && IsGltf1(json)) return fail("glTF 1.0 is not supported");
            }
            while (!error.empty() && (error.back() == '\n' || error.back() == '\r')) error.pop_back();
            return fail("not a glTF binary package: " + (error.empty() ? std::string("unreadable") : error));
        }
        decoded.reset(); // TinyGLTF holds its own copy of the buffers
        if (model.asset.version.rfind('1', 0) == 0) return fail("glTF 1.0 is not supported");
        const std::string name = DefaultSceneName(model, fallbackName);
        for (const std::string& extension : model.extensionsRequired)
            if (!Readable(extension))
                return fail("invalid package \"" + name + "\": it requires the extension \"" + extension +
                            "\", which this viewer cannot read");
        DecodeImages(model, images, budget);
        for (const std::string& extension : model.extensionsUsed)
            if (IgnorableWhenUsed(extension) && std::find(model.extensionsRequired.begin(), model.extensionsRequired.end(),
                                                          extension) == model.extensionsRequired.end())
                Log::Info("package \"" + name + "\": the extension \"" + extension + "\" is ignored");

        PackageContent content = ConvertModel(model, fallbackName, budget);
        for (const std::string& note : content.Notes)
            Log::Info("package \"" + QuoteForMessage(CutForMessage(name)) + "\": " + note);
        std::shared_ptr<AssetBundle> bundle(new AssetBundle());
        bundle->m_Name = std::move(content.Name);
        bundle->m_AssetOrder = std::move(content.AssetOrder);
        bundle->m_Templates = std::move(content.Templates);
        bundle->m_Assets = std::move(content.Assets);
        bundle->m_DecodedBytes = budget.Used();
        return bundle;
    } catch (const MeshoptError& e) {
        return fail("invalid package \"" + e.Package + "\": " + e.what());
    } catch (const PackageError& e) {
        return fail("invalid package \"" + DefaultSceneName(model, fallbackName) + "\": " + e.what());
    } catch (const std::bad_alloc&) {
        return fail("invalid package: it does not fit in memory");
    } catch (const std::exception& e) {
        return fail(std::string("not a glTF binary package: ") + e.what());
    }
}

std::vector<std::string> AssetBundle::AssetNames() const {
    std::lock_guard lock(m_Mutex);
    return m_Loaded ? m_AssetOrder : std::vector<std::string>{};
}

const std::vector<LoadError>& AssetBundle::CheckContent(const ComponentRegistry& registry) {
    // Only the first completed call does the checking; later ones get the same list, whichever
    // registry they pass. m_Problems is filled only in here, which is why the reference can be
    // returned without holding m_Mutex.
    std::call_once(m_Checked, [&] {
        // Shared copies are collected under the lock and checked after it is released, so an
        // Unload on another thread cannot free a template during its check.
        std::vector<std::shared_ptr<Template>> templates;
        {
            std::lock_guard lock(m_Mutex);
            for (const std::string& name : m_AssetOrder) templates.push_back(m_Templates.at(name));
            // The whole scene's asset, when it is a template of its own.
            for (const auto& [name, t] : m_Templates)
                if (std::find(templates.begin(), templates.end(), t) == templates.end()) templates.push_back(t);
        }
        for (const auto& t : templates) {
            for (LoadError& problem : CheckTemplate(*t, registry)) {
                Log::Error(problem.ToString());
                m_Problems.push_back(std::move(problem));
            }
            t->ProblemsReportedFor = &registry;
        }
    });
    return m_Problems;
}

std::shared_ptr<const Template> AssetBundle::LoadAsset(const std::string& name) {
    // The registry of the running scenes decides which component types exist.
    CheckContent(MainThread::IsCurrent() ? Runtime::Instance().ActiveScene().Registry() : ComponentRegistry::Instance());
    std::shared_ptr<const Template> found = PeekAsset(name);
    if (found) {
        std::lock_guard lock(m_Mutex);
        ++m_LoadCount;
    }
    return found;
}

std::shared_ptr<const Template> AssetBundle::PeekAsset(const std::string& name) const {
    std::lock_guard lock(m_Mutex);
    if (!m_Loaded) return nullptr;
    auto it = m_Templates.find(name);
    return it == m_Templates.end() ? nullptr : it->second;
}

std::size_t AssetBundle::AssetLoadCount() const {
    std::lock_guard lock(m_Mutex);
    return m_LoadCount;
}

bool AssetBundle::IsLoaded() const {
    std::lock_guard lock(m_Mutex);
    return m_Loaded;
}

void AssetBundle::Unload(bool unloadAllLoadedObjects) {
    std::map<std::string, std::shared_ptr<Template>> templates;
    {
        std::lock_guard lock(m_Mutex);
        if (!m_Loaded) return;
        m_Loaded = false;
        templates.swap(m_Templates);
        m_AssetOrder.clear();
    }
    templates.clear(); // the package's own copy of the node trees goes here, on the calling thread
    std::shared_ptr<TemplateAssets> assets = m_Assets;
    if (unloadAllLoadedObjects) {
        OnMainThread([assets] {
            assets->Meshes.clear();
            assets->Materials.clear();
            assets->Textures.clear();
            assets->Skins.clear();
        });
    } else {
        OnMainThread([assets] { Retained().push_back(assets); });
    }
}

std::size_t AssetBundle::RetainedAssetSets() { return Retained().size(); }

// Drops only this list's ownership; a set that something else still holds stays alive.
void AssetBundle::UnloadUnusedAssets() { Retained().clear(); }

} // namespace Platform
