#pragma once

#include "platform/async/task.h"
#include "storage/info_file_record.h"
#include "storage/meeting_info.h"
#include "storage/record.h"
#include "storage/text_files.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Reads, writes and deletes record files without blocking the main thread.
//
// Every operation first logs on the calling thread, then takes its path's turn in the per-path
// serial queue (Platform::KeyedSerialQueue::Shared()): two operations on one path never overlap
// and run in call order. A path nobody is using is taken inside the call, so an operation with no
// worker step (a missing file) is complete when the call returns. File access and decoding run on
// a worker (Platform::RunOnWorker); a save encodes its record at the call, with the record class's
// fast writer (the bytes are the save's snapshot). Completion resumes on the main thread.
//
// Thread affinity: call and await on the main thread only.
class FileHandler {
public:
    // The file's root object, or nullptr when there is no file. Fails with Nrbf::FormatError for
    // bytes that are not a valid record stream (or hold a class outside the record classes), and
    // with Orvanto::XR::RecordError for a value its class cannot hold (a date out of range), and
    // with std::system_error when the file cannot be read.
    static Platform::Task<Orvanto::XR::RecordObject> LoadFileAsync(std::string filePath);

    // The file's record, or nothing when there is no file: what LoadFileAsync and then the class's
    // FromNrbf give, with the same log lines and the same failures. The worker decodes with the
    // class's DecodeFast; bytes that are not its framing take LoadFileAsync's way through the full
    // reader, and its root is converted by FromNrbf after "File loaded (" as a caller of
    // LoadFileAsync does (so a file of another class fails with RecordError after that line).
    static Platform::Task<std::optional<Orvanto::XR::MeetingInfo>> LoadMeetingInfoAsync(std::string filePath);
    // The info file's fields (content's AssetBundleInfo holds them).
    static Platform::Task<std::optional<Orvanto::XR::InfoFileRecord>> LoadInfoFileAsync(std::string filePath);

    // Writes `data` as one stream from the first byte of the file (data.Encode(): the record
    // class's fast writer). When the file was longer, its bytes beyond the new stream are kept
    // after the message end (readers ignore them). The file is replaced atomically: an interrupted
    // save leaves the old contents or the new, never a mix. Completes with true; fails when the file
    // cannot be written, or with the writer's error. `data` is encoded at the call (the bytes are
    // the snapshot); a failure of the encoding fails the task at its worker step, as one of writing.
    static Platform::Task<bool> SaveFileAsync(std::string filePath, const Orvanto::XR::Record& data);

    // Deleting a missing file succeeds.
    static Platform::Task<void> DeleteFileAsync(std::string filePath);

    // The key under which operations on `filePath` take turns: one for every spelling of a file
    // ("a//b", "a/./b", relative or absolute, through symbolic links; Platform::Fs::IdentityPath).
    // Callers that queue their own steps per path use it too.
    static std::string QueueKey(const std::string& filePath);
    // The language table's column `languageID` (text_files.h for the format); an empty table when
    // there is no file. Logs "Loading localizations from <path>" at the call. Fails with
    // LanguageTableError for a malformed table, std::system_error when the file cannot be read.
    static Platform::Task<LanguageTable> LoadLanguageFromFile(std::string path, int languageID);
    // Writes `content` as the whole file, UTF-8 without byte-order mark, replacing any file there.
    static Platform::Task<void> SaveTextFileOverride(std::string path, std::string content);

    // The bytes a save leaves on disk: the new stream, then the old file's bytes past its length.
    static std::vector<std::uint8_t> BytesAfterSave(std::vector<std::uint8_t> stream, const std::vector<std::uint8_t>& oldFile);
};
