#pragma once

#include "storage/nrbf/nrbf_object.h"

#include <memory>
#include <string>
#include <string_view>

namespace Orvanto::XR {

// A string field of a record class, with the reference semantics of the main app's strings: it
// may be absent (null), and copying it shares the one string object. The writer stores the very
// same object met twice as a member reference, so `info.FilePath = info.AssetBundleName` is kept
// as such in the file; two equal but separate strings are written twice.
class RecordString {
public:
    RecordString() = default; // absent
    RecordString(std::nullptr_t) {}
    RecordString(std::string text) : m_Text(std::make_shared<const std::string>(std::move(text))) {}
    RecordString(std::string_view text) : RecordString(std::string(text)) {}
    RecordString(const char* text) : RecordString(std::string(text)) {}
    static RecordString FromShared(Nrbf::StringPtr text) {
        RecordString s;
        s.m_Text = std::move(text);
        return s;
    }

    bool IsNull() const { return m_Text == nullptr; }
    // The text; an absent string reads as empty text.
    const std::string& Text() const {
        static const std::string k_Empty;
        return m_Text ? *m_Text : k_Empty;
    }
    const Nrbf::StringPtr& Shared() const { return m_Text; }
    bool SameObject(const RecordString& other) const { return m_Text && m_Text == other.m_Text; }

    // Equal when both are absent or both hold the same text.
    friend bool operator==(const RecordString& a, const RecordString& b) {
        if (!a.m_Text || !b.m_Text) return !a.m_Text && !b.m_Text;
        return *a.m_Text == *b.m_Text;
    }

private:
    Nrbf::StringPtr m_Text;
};

} // namespace Orvanto::XR
