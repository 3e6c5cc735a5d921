#pragma once

#include <stdexcept>
#include <string>

namespace Platform::Json {

// A file that cannot be read or holds something wrong. Pointer() is empty when the fault is the
// file itself (missing, not JSON); otherwise a JSON pointer, "/" for the whole document.
class Error : public std::runtime_error {
public:
    Error(std::string file, std::string pointer, const std::string& what);
    const std::string& File() const { return m_File; }
    const std::string& Pointer() const { return m_Pointer; }

private:
    std::string m_File;
    std::string m_Pointer;
};

} // namespace Platform::Json
