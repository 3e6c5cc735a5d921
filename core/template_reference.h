#pragma once

// An author-set field that names a template object: the path of a packaged template resource
// without its extension ("templates/test_tracker"), whose text is one node of the scene-file
// schema. The template is read when the field is read.

#include "platform/app/resources.h"
#include "platform/scene/field_codec.h"
#include "platform/scene/scene_file.h"
#include "platform/scene/template.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <string>

namespace Platform {

template <>
struct FieldCodec<std::shared_ptr<const Template>> {
    static std::string Read(const nlohmann::json& v, std::shared_ptr<const Template>& out, LoadContext&) {
        if (v.is_null()) {
            out.reset();
            return {};
        }
        if (!v.is_string()) return "expected a template resource path, got " + JsonKindName(v);
        const std::string path = v.get<std::string>();
        std::optional<std::string> text = Resources::LoadText(path);
        if (!text) return "no template resource \"" + path + "\"";
        nlohmann::json node = nlohmann::json::parse(*text, nullptr, false);
        if (node.is_discarded() || !node.is_object()) return "template resource \"" + path + "\" is not one JSON node";
        std::vector<LoadError> errors;
        auto result = std::make_shared<Template>();
        result->Source = path;
        result->Root = ParseTemplateNode(node, path, errors);
        if (!errors.empty()) {
            std::string message = "template resource \"" + path + "\":";
            for (const LoadError& e : errors) message += " " + e.ToString() + ";";
            return message;
        }
        out = std::move(result);
        return {};
    }
};

} // namespace Platform
