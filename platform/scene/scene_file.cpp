/*
 * Turns the JSON text of a scene file into TemplateNode values, adding problems to the caller's
 * error list and reading on where it can. LoadSceneFile reads the bytes up to a size cap and hands
 * them to ParseSceneText, which calls ParseTemplateNode for each root, and that recurses into the
 * children. No scene objects are made here, and component entries stay raw JSON for
 * Scene::BuildNode to interpret.
 */
#include "platform/scene/scene_file.h"

#include "platform/fs/files.h"
#include "platform/scene/field_codec.h"

#include <fmt/format.h>

#include <cstdint>
#include <system_error>

namespace Platform {

// The path grows with the recursion: a child "Panel" of "Canvas" reports its problems under
// "Canvas/Panel". A value that is not an object yields a default node, not a missing one.
TemplateNode ParseTemplateNode(const nlohmann::json& node, const std::string& source, std::vector<LoadError>& errors,
                               const std::string& parentPath) {
    TemplateNode out;
    if (!node.is_object()) {
        errors.push_back({source, parentPath, fmt::format("a node is {}, not an object", JsonKindName(node))});
        return out;
    }
    // The name is read ahead of the loop because each error carries the path, and nlohmann::json
    // visits keys in sorted order, with "active" before "name".
    if (auto it = node.find("name"); it != node.end() && it->is_string()) out.Name = it->get<std::string>();
    const std::string path = parentPath.empty() ? out.Name : parentPath + "/" + out.Name;
    auto error = [&](std::string message) { errors.push_back({source, path, std::move(message)}); };

    for (const auto& [key, value] : node.items()) {
        if (key == "name") {
            if (!value.is_string()) error("\"name\" is not a string");
        } else if (key == "tag") {
            if (value.is_string())
                out.Tag = value.get<std::string>();
            else
                error("\"tag\" is not a string");
        } else if (key == "active") {
            if (value.is_boolean())
                out.Active = value.get<bool>();
            else
                error("\"active\" is not a boolean");
        } else if (key == "position") {
            // ReadFloats fills three floats starting at x, which relies on x, y and z lying next
            // to each other in the vector.
            if (std::string e = ReadFloats(value, &out.Position.x, 3, false); !e.empty()) error("\"position\": " + e);
        } else if (key == "rotation") {
            if (std::string e = ReadRotation(value, out.Rotation); !e.empty()) error("\"rotation\": " + e);
        } else if (key == "scale") {
            if (std::string e = ReadFloats(value, &out.Scale.x, 3, false); !e.empty()) error("\"scale\": " + e);
        } else if (key == "mesh") {
            // A number written as 1.0 is refused, since the JSON library stores it as a float.
            if (value.is_number_integer())
                out.MeshIndex = value.get<int>();
            else
                error("\"mesh\" is not an index");
        } else if (key == "materials") {
            if (!value.is_array())
                error("\"materials\" is not a list of indices");
            else
                for (const auto& m : value) {
                    // A bad entry is dropped and the later ones move up: [0, "a", 2] gives the
                    // indices 0 and 2.
                    if (m.is_number_integer())
                        out.MaterialIndices.push_back(m.get<int>());
                    else
                        error("\"materials\" holds something that is not an index");
                }
        } else if (key == "components") {
            if (value.is_array())
                out.Components = value;
            else
                error("\"components\" is not a list");
        } else if (key == "children") {
            // Only the kind is checked here; the children themselves are read after the loop.
            if (!value.is_array()) error("\"children\" is not a list");
        } else {
            error(fmt::format("unknown key \"{}\"", key));
        }
    }
    // Children last, so that a node's own problems are listed before those of its children.
    if (auto it = node.find("children"); it != node.end() && it->is_array())
        for (const auto& child : *it) out.Children.push_back(ParseTemplateNode(child, source, errors, path));
    return out;
}

std::vector<TemplateNode> ParseSceneText(const std::string& text, const std::string& source, std::vector<LoadError>& errors) {
    // With the last argument false, bad text gives a discarded value instead of an exception.
    nlohmann::json root = nlohmann::json::parse(text, nullptr, false);
    if (root.is_discarded()) {
        errors.push_back({source, "", "not valid JSON"});
        return {};
    }
    if (!root.is_array()) {
        errors.push_back({source, "", "a scene file is a list of nodes"});
        return {};
    }
    std::vector<TemplateNode> nodes;
    // An entry that is not an object still adds a default node, so the result has one node per
    // list entry.
    for (const auto& node : root) nodes.push_back(ParseTemplateNode(node, source, errors));
    return nodes;
}

std::vector<TemplateNode> LoadSceneFile(const std::string& path, std::vector<LoadError>& errors) {
    std::vector<std::uint8_t> bytes;
    try {
        bytes = Fs::ReadAll(path, Fs::k_SceneFileCap);
    } catch (const Fs::FileTooLarge& e) {
        errors.push_back({path, "", e.Reason()});
        return {};
    } catch (const std::system_error&) {
        // The node path is empty because the problem concerns the file as a whole.
        errors.push_back({path, "", "the scene file cannot be read"});
        return {};
    }
    return ParseSceneText(std::string(bytes.begin(), bytes.end()), path, errors);
}

} // namespace Platform
