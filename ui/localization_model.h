#pragma once

// The languages of the viewer's labels. The id is also the language's column in the language
// table.

#include <cstdint>
#include <map>
#include <string>

enum class LanguagesID : std::int32_t { ENGLISH = 1, CZECH = 2 };

class LocalizationModel {
public:
    // Language tags by id; the table loader goes by the numeric id and does not read this.
    static const std::map<LanguagesID, std::string> LanguagesIso;
};
