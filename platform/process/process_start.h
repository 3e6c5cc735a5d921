#pragma once

#include <string_view>

namespace Platform {

// Starting another program, as the desktop does it. The path is the program itself: no shell
// reads it and no arguments are split from it, so whatever text it holds cannot make the call do
// anything but start that one file (a name without "/" is looked up in PATH, as execvp does).
// The started program runs on its own; the viewer does not wait for it (its exit is collected in
// the background so that it leaves no zombie). Every start and every failed start is recorded in
// the device journal. Any thread.
class ProcessStart {
public:
    // Starts `path` with no arguments and the viewer's environment; returns its process id.
    // Throws std::system_error ("<path>: <reason>") when the program cannot be started: no such
    // file, not executable, an empty path.
    static int Start(std::string_view path);
};

} // namespace Platform
