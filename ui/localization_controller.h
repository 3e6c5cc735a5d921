#pragma once

// Loads the language table for the device's language and answers key lookups. On creation it
// starts one loading run: on first start the packaged table ("Languages/languages_ovtar_v1") is
// copied to "languages_ovtar_v1.csv" in the persistent data folder; the table is then always read
// from there (an existing copy is never replaced). When the table is in, IsInitialized is set and
// OnLanguageLoaded is raised once. A failed run (a malformed table, a failed copy) is logged as an
// unhandled error and leaves the controller uninitialised.
//
// Main thread only; the file steps run on workers.

#include "core/singleton.h"
#include "platform/async/task.h"
#include "storage/text_files.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class EventArgsBase;

namespace Platform {
class ComponentRegistry;
}

// The callbacks of OnLanguageLoaded, each under a key that removes it again. Raising calls the
// list as it stood when the raise began.
class LanguageLoadedEvent {
public:
    using Callback = std::function<void(Platform::SceneObject* sender, const EventArgsBase* args)>;

    void Add(const void* key, Callback callback);
    void Remove(const void* key);
    std::size_t Count() const { return m_Callbacks.size(); }
    void Raise(Platform::SceneObject* sender) const;

private:
    std::vector<std::pair<const void*, Callback>> m_Callbacks;
};

class LocalizationController : public Singleton<LocalizationController> {
public:
    static constexpr const char* k_ResourcePath = "Languages/languages_ovtar_v1";
    static constexpr const char* k_FileName = "languages_ovtar_v1.csv";

    bool IsInitialized = false;

    static LanguageLoadedEvent& OnLanguageLoaded();

    void Awake() override;

    // Starts a loading run and returns at once.
    void Init();
    // The packaged text at `path` as UTF-8 (decoded by its byte-order mark, which is dropped), or
    // "" with an error logged when there is none.
    std::string GetLanguageFromResources(const std::string& path);
    // The text of `key`, or "" when the table has none.
    std::string GetLocalizationText(const std::string& key) const;

    // Whether a loading run is still under way (for hosts that wait for the screens' texts).
    bool IsLoading() const { return m_RunsInFlight > 0; }
    std::size_t Size() const { return _languageDictionary.size(); }

    static void Register(Platform::ComponentRegistry& registry);

private:
    Platform::Task<void> LoadRun();

    LanguageTable _languageDictionary;
    int m_RunsInFlight = 0;
};
