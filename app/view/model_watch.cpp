/*
 * Packages a model file and notices when it, or a file it names, changes on disk. Load records a
 * signature of the watched files and then builds the package; Changed, meant to be polled,
 * compares fresh signatures with that one. Changed never resets the recorded signature itself, so
 * after it returns true the caller has to call Load again to settle it.
 */
#include "app/view/model_watch.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace OrvantoApp {

namespace fs = std::filesystem;

namespace {

constexpr auto k_LookEvery = std::chrono::milliseconds(250);

// "shade%20texture.png" as the file name it stands for.
std::string PercentDecoded(const std::string& uri) {
    std::string out;
    for (std::size_t i = 0; i < uri.size(); ++i) {
        // Needs two hex digits after the percent sign: "%20" becomes the character 0x20, a space,
        // while "%zz" or a "%4" at the end is copied as it stands. The casts matter because
        // isxdigit is undefined for negative values.
        if (uri[i] == '%' && i + 2 < uri.size() && std::isxdigit(static_cast<unsigned char>(uri[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(uri[i + 2]))) {
            out += static_cast<char>(std::stoi(uri.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += uri[i];
        }
    }
    return out;
}

// The files beside a .gltf that it names (not data: URIs, not paths out of its folder: those
// are not read, so not watched).
std::vector<fs::path> FilesBeside(const std::string& file) {
    std::vector<fs::path> files;
    if (fs::path(file).extension() != ".gltf") return files;
    std::ifstream in(file, std::ios::binary);
    // With exceptions turned off, text that does not parse gives a discarded value, which is no
    // object, so only the main file is watched.
    const auto json = nlohmann::json::parse(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), nullptr, false);
    if (!json.is_object()) return files;
    for (const char* list : {"buffers", "images"}) {
        const auto it = json.find(list);
        if (it == json.end() || !it->is_array()) continue;
        for (const auto& item : *it) {
            if (!item.is_object() || !item.contains("uri") || !item["uri"].is_string()) continue;
            const std::string uri = item["uri"].get<std::string>();
            if (uri.starts_with("data:") || uri.find("..") != std::string::npos || fs::path(uri).is_absolute()) continue;
            files.push_back(fs::path(file).parent_path() / PercentDecoded(uri));
        }
    }
    return files;
}

} // namespace

ModelWatch::~ModelWatch() {
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    if (!m_Folder.empty()) fs::remove_all(m_Folder, ec);
}

std::string ModelWatch::Signature() const {
    std::string signature;
    auto add = [&](const fs::path& file) {
        std::error_code ec;
        const auto size = fs::file_size(file, ec);
        const auto time = fs::last_write_time(file, ec);
        // One entry per file, such as "120@555;" for size and time, so a file that appears or
        // vanishes changes the signature too.
        signature +=
            ec ? std::string("missing;") : std::to_string(size) + "@" + std::to_string(time.time_since_epoch().count()) + ";";
    };
    add(m_File);
    for (const auto& file : m_Beside) add(file);
    return signature;
}

ModelWatch::Loaded ModelWatch::Load(const std::string& file) {
    m_File = file;
    m_Beside = FilesBeside(file);
    // Taken before PrepareModel, which may throw: a model that fails is then not tried again until
    // its files change, and an edit made during packaging still shows as a change.
    m_Loaded = Signature();
    m_Pending.clear();
    m_LastLook = std::chrono::steady_clock::now();
    const PreparedModel model = PrepareModel(file);
    if (model.Facts.PackagedInMemory && m_Folder.empty()) {
        std::string pattern = (fs::temp_directory_path() / "orvanto-model-XXXXXX").string();
        // mkdtemp writes the final name into `pattern`. m_Folder is set only once that has worked,
        // and later loads reuse the folder.
        if (!::mkdtemp(pattern.data()))
            throw ModelError("cannot make a temporary folder in " + fs::temp_directory_path().string());
        m_Folder = pattern;
    }
    return {PackageFileFor(model, file, m_Folder), model.AssetName, model.RootName, model.Facts};
}

bool ModelWatch::Changed() {
    if (m_File.empty()) return false;
    const auto now = std::chrono::steady_clock::now();
    if (now - m_LastLook < k_LookEvery) return false;
    m_LastLook = now;
    const std::string signature = Signature();
    if (signature == m_Loaded) {
        m_Pending.clear();
        return false;
    }
    // If looks after Load see B, C, C, the first two only update m_Pending and the third returns
    // true.
    if (signature != m_Pending) {
        m_Pending = signature;
        return false;
    }
    return true;
}

} // namespace OrvantoApp
