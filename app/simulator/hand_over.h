#pragma once

// What the companion app does to hand a presentation to the viewer, on the configured device.

#include <string>

namespace OrvantoApp {

// The folder the viewer reads hand-overs from on the configured device (Application::Configure):
// the companion app's data folder on Android, the shared app-group folder on iOS, the companion
// app's per-user folder on the desktop editor. Empty where the viewer has none. Main thread.
std::string ViewerWorkingFolder();

// Copies `packageFile` into `workingFolder` (created when missing) under its own file name and
// writes "save.dat" there naming the copy, asset `name` and `version`. Nothing is left half
// written: the copy is made under a temporary name first, and "save.dat" is written only once the
// package is in place. A package file named "save.dat" or "meeting.info" is refused before
// anything is copied (the records would overwrite it). Returns the full path of the copy. Throws
// std::runtime_error with a one-line reason. Main thread (it waits for the record writer).
std::string HandOverPackage(const std::string& workingFolder, const std::string& packageFile, const std::string& name,
                            int version);

} // namespace OrvantoApp
