/*
 * Loads the label texts in the background and tells subscribers when they can be read. Awake
 * starts a run through Init; LoadRun reads one language's column from the working copy into the
 * dictionary, then raises the shared event. If the copy is missing, the run writes it and ends by
 * starting a second run, which does the reading.
 */
#include "ui/localization_controller.h"

#include "platform/app/application.h"
#include "platform/app/resources.h"
#include "platform/async/fire_and_forget.h"
#include "platform/log/log.h"
#include "platform/scene/component_registry.h"
#include "storage/file_handler.h"
#include "storage/record_files.h"
#include "storage/text_files.h"
#include "ui/localization_model.h"

#include <filesystem>

void LanguageLoadedEvent::Add(const void* key, Callback callback) { m_Callbacks.emplace_back(key, std::move(callback)); }

void LanguageLoadedEvent::Remove(const void* key) {
    // Searched from the back: a key added twice loses its newest callback and keeps the older one.
    for (auto it = m_Callbacks.rbegin(); it != m_Callbacks.rend(); ++it)
        if (it->first == key) {
            // base() points one element past the match, so the iterator is advanced first.
            m_Callbacks.erase(std::next(it).base());
            return;
        }
}

void LanguageLoadedEvent::Raise(Platform::SceneObject* sender) const {
    // Works on a copy, since a callback that adds or removes entries would invalidate iterators
    // into m_Callbacks.
    const auto callbacks = m_Callbacks;
    for (const auto& [key, callback] : callbacks) callback(sender, nullptr);
}

LanguageLoadedEvent& LocalizationController::OnLanguageLoaded() {
    static LanguageLoadedEvent event;
    return event;
}

void LocalizationController::Awake() {
    Singleton<LocalizationController>::Awake();
    Init();
}

void LocalizationController::Init() {
    ++m_RunsInFlight;
    Platform::FireAndForget(LoadRun(), "LocalizationController.Init");
}

std::string LocalizationController::GetLanguageFromResources(const std::string& path) {
    // The packaged copy may carry a byte-order mark or be UTF-16: its text is what it says, as
    // UTF-8, so that the working copy is written as UTF-8 without a mark.
    if (auto bytes = Platform::Resources::LoadText(path))
        return TextFiles::DecodeToUtf8(std::vector<std::uint8_t>(bytes->begin(), bytes->end()));
    Platform::Log::Error("file not exist " + path);
    return {};
}

std::string LocalizationController::GetLocalizationText(const std::string& key) const {
    auto it = _languageDictionary.find(key);
    return it == _languageDictionary.end() ? std::string() : it->second;
}

Platform::Task<void> LocalizationController::LoadRun() {
    Platform::Ref<LocalizationController> self = GetRef<LocalizationController>();
    // Counts this run down however it ends, also when the controller is gone by then.
    struct InFlight {
        Platform::Ref<LocalizationController> Self;
        ~InFlight() {
            if (LocalizationController* c = Self.Get()) --c->m_RunsInFlight;
        }
    } inFlight{self};

    const std::string path = (std::filesystem::path(Platform::Application::PersistentDataPath()) / k_FileName).string();
    if (!RecordFiles::Exists(path)) {
        std::string content = GetLanguageFromResources(k_ResourcePath);
        co_await FileHandler::SaveTextFileOverride(path, std::move(content));
        // Init counts the second run before this one is counted down (1, 2, 1), so IsLoading stays
        // true in between.
        if (LocalizationController* c = self.Get()) c->Init();
        co_return;
    }
    // Czech picks column 2, every other system language column 1.
    const int id =
        static_cast<int>(Platform::Application::GetSystemLanguage() == Platform::SystemLanguage::Czech ? LanguagesID::CZECH
                                                                                                       : LanguagesID::ENGLISH);
    LanguageTable table = co_await FileHandler::LoadLanguageFromFile(path, id);
    LocalizationController* c = self.Get();
    if (!c) co_return; // the scene went away meanwhile
    c->_languageDictionary = std::move(table);
    if (c->_languageDictionary.empty()) Platform::Log::Error("Localization file is empty!");
    // Set before the raise, with the table already in place, so callbacks can look up texts at
    // once. An empty table still counts as loaded.
    c->IsInitialized = true;
    OnLanguageLoaded().Raise(&c->GameObject());
}

void LocalizationController::Register(Platform::ComponentRegistry& registry) {
    registry.Register<LocalizationController>("LocalizationController");
}
