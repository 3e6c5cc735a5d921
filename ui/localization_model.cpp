/*
 * Defines the constant map from language id to language tag.
 */
#include "ui/localization_model.h"

const std::map<LanguagesID, std::string> LocalizationModel::LanguagesIso = {
    {LanguagesID::ENGLISH, "en-US"},
    {LanguagesID::CZECH, "cs-CZ"},
};
