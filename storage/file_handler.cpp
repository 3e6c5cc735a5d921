#include "storage/file_handler.h"

#include "platform/async/keyed_serial_queue.h"
#include "platform/async/run_on_worker.h"
#include "platform/fs/file_identity.h"
#include "platform/log/log.h"
#include "storage/date_time_offset.h"
#include "storage/nrbf/nrbf_reader.h"
#include "storage/record_files.h"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <vector>

using Platform::Log;

namespace {

// A value that the platform type cannot hold fails the load itself, as the main app's serializer
// fails while reading: a load that fails never reports "File loaded (".
void CheckValues(const Nrbf::Object& root) {
    std::vector<const Nrbf::Object*> pending{&root};
    std::set<const Nrbf::Object*> seen;
    while (!pending.empty()) {
        const Nrbf::Object* object = pending.back();
        pending.pop_back();
        if (!seen.insert(object).second) continue;
        if (object->ClassName == Orvanto::XR::k_DateTimeOffsetClass) (void)Orvanto::XR::DateTimeOffset::FromNrbf(*object);
        for (const auto& member : object->Members)
            if (const auto* child = std::get_if<Nrbf::ObjectPtr>(&member.Value); child && *child) pending.push_back(child->get());
    }
}

// The awaitable of the path's turn in the serial queue. Built outside the co_await expression:
// GCC 12 and co_await temporaries (platform/async/run_on_worker.h).
auto TurnFor(const std::string& filePath) {
    return Platform::KeyedSerialQueue::Shared().Acquire(FileHandler::QueueKey(filePath));
}

// `stream` is the record's file, encoded at the call; `encodeError` the failure of that encoding,
// which fails the save at its worker step as a failure of writing would.
Platform::Task<bool> Save(std::string filePath, std::vector<std::uint8_t> stream, std::exception_ptr encodeError) {
    Log::Info("Saving file (" + filePath + ")");
    auto turn = co_await TurnFor(filePath);
    auto work = [filePath, stream = std::move(stream), encodeError]() mutable {
        if (encodeError) std::rethrow_exception(encodeError);
        std::vector<std::uint8_t> old;
        if (RecordFiles::Exists(filePath)) old = RecordFiles::ReadAll(filePath, RecordFiles::k_RecordFileCap);
        RecordFiles::ReplaceAtomically(filePath, FileHandler::BytesAfterSave(std::move(stream), old));
    };
    co_await Platform::RunOnWorker(std::move(work));
    Log::Info("File saved (" + filePath + ")");
    co_return true;
}

// The steps of every load. `decodeFast` (may be empty) runs on the worker on the file's bytes and
// answers whether it decoded them; when it did not, the full reader and its value checks give the
// root. Null when there is no file or `decodeFast` took the bytes.
using FastDecoder = std::function<bool(std::span<const std::uint8_t>)>;

Platform::Task<Orvanto::XR::RecordObject> Load(std::string filePath, FastDecoder decodeFast) {
    Log::Info("Loading file (" + filePath + ")");
    auto turn = co_await TurnFor(filePath);
    if (!RecordFiles::Exists(filePath)) {
        Log::Error("<color=red>File not found</color> (" + filePath + ")");
        co_return nullptr;
    }
    auto work = [filePath, decodeFast = std::move(decodeFast)]() -> Orvanto::XR::RecordObject {
        auto bytes = RecordFiles::ReadAll(filePath, RecordFiles::k_RecordFileCap);
        if (decodeFast && decodeFast(bytes)) return nullptr;
        auto root = Nrbf::Read(bytes, Orvanto::XR::RecordSchema()).Root;
        if (root) CheckValues(*root);
        return root;
    };
    auto root = co_await Platform::RunOnWorker(std::move(work));
    Log::Info("File loaded (" + filePath + ")");
    co_return root;
}

// A load decoded by T::DecodeFast on the worker, else converted by T::FromNrbf after the load, as
// the callers of LoadFileAsync do. (Internal: clang 14 cannot emit a coroutine of a template or
// inline function in the sanitized fuzz build.)
template <typename T>
Platform::Task<std::optional<T>> LoadRecord(std::string filePath) {
    // The worker's result lives apart from this frame, so that the job never writes into it.
    auto fast = std::make_shared<std::optional<T>>();
    FastDecoder decodeFast = [fast](std::span<const std::uint8_t> bytes) {
        *fast = T::DecodeFast(bytes);
        return fast->has_value();
    };
    auto root = co_await Load(std::move(filePath), std::move(decodeFast));
    if (root) co_return T::FromNrbf(*root);
    co_return std::move(*fast);
}

} // namespace

Platform::Task<Orvanto::XR::RecordObject> FileHandler::LoadFileAsync(std::string filePath) {
    return Load(std::move(filePath), nullptr);
}

Platform::Task<std::optional<Orvanto::XR::MeetingInfo>> FileHandler::LoadMeetingInfoAsync(std::string filePath) {
    return LoadRecord<Orvanto::XR::MeetingInfo>(std::move(filePath));
}

Platform::Task<std::optional<Orvanto::XR::InfoFileRecord>> FileHandler::LoadInfoFileAsync(std::string filePath) {
    return LoadRecord<Orvanto::XR::InfoFileRecord>(std::move(filePath));
}

Platform::Task<bool> FileHandler::SaveFileAsync(std::string filePath, const Orvanto::XR::Record& data) {
    // Encoded before the first suspension: the caller's object may change or go away meanwhile.
    std::vector<std::uint8_t> stream;
    std::exception_ptr encodeError;
    try {
        stream = data.Encode();
    } catch (...) {
        encodeError = std::current_exception();
    }
    return Save(std::move(filePath), std::move(stream), std::move(encodeError));
}

Platform::Task<void> FileHandler::DeleteFileAsync(std::string filePath) {
    Log::Info("Deleting file (" + filePath + ")");
    auto turn = co_await TurnFor(filePath);
    if (!RecordFiles::Exists(filePath)) {
        Log::Info("<color=red>File not found</color> (" + filePath + ")");
        co_return;
    }
    auto work = [filePath] { RecordFiles::Remove(filePath); };
    co_await Platform::RunOnWorker(std::move(work));
    Log::Info("File deleted (" + filePath + ")");
}

std::string FileHandler::QueueKey(const std::string& filePath) { return Platform::Fs::IdentityPath(filePath); }

std::vector<std::uint8_t> FileHandler::BytesAfterSave(std::vector<std::uint8_t> stream,
                                                      const std::vector<std::uint8_t>& oldFile) {
    if (oldFile.size() > stream.size())
        stream.insert(stream.end(), oldFile.begin() + static_cast<std::ptrdiff_t>(stream.size()), oldFile.end());
    return stream;
}

// The language table's file steps. (Here, not beside the table's reader in text_files.cpp, so that
// the reader holds no coroutine and the fuzz build can instrument it.)

namespace {

// The same per-path turn as the record files: a save and a load of one file never overlap.
auto TextTurnFor(const std::string& path) { return Platform::KeyedSerialQueue::Shared().Acquire(FileHandler::QueueKey(path)); }

} // namespace

Platform::Task<LanguageTable> FileHandler::LoadLanguageFromFile(std::string path, int languageID) {
    Log::Info("Loading localizations from " + path);
    auto turn = co_await TextTurnFor(path);
    auto work = [path, languageID]() -> LanguageTable {
        if (!RecordFiles::Exists(path)) {
            Log::Info("Localization file not found");
            return {};
        }
        return TextFiles::ParseLanguageTable(TextFiles::DecodeToUtf8(RecordFiles::ReadAll(path, RecordFiles::k_LanguageTableCap)),
                                             languageID, path);
    };
    co_return co_await Platform::RunOnWorker(std::move(work));
}

Platform::Task<void> FileHandler::SaveTextFileOverride(std::string path, std::string content) {
    auto turn = co_await TextTurnFor(path);
    auto work = [path, content] {
        // Replaced in one step, so that a failed write leaves the old file rather than none.
        RecordFiles::ReplaceAtomically(path, std::vector<std::uint8_t>(content.begin(), content.end()));
    };
    co_await Platform::RunOnWorker(std::move(work));
}
