#pragma once

// What the companion app does to hand a presentation to the viewer, on the configured device.

#include <optional>
#include <string>

namespace OrvantoApp {

// The folder the viewer reads hand-overs from on the configured device (Application::Configure):
// the companion app's data folder on Android, the shared app-group folder on iOS, the companion
// app's per-user folder on the desktop editor. Empty where the viewer has none. Main thread.
std::string ViewerWorkingFolder();

// The asset a hand-over names when it is given none, in every entry point (the handover
// command, scenario steps, the window): the package file's name without its extension,
// "models/Crate.glb" gives "Crate", as a package without a name of its own is named.
std::string DefaultAssetName(const std::string& packageFile);

// Why `packageFile` is not a content package the viewer can load, as its load would say it
// ("FILE: not a content package: ..."), or nothing when it is one.
std::optional<std::string> ContentPackageProblem(const std::string& packageFile);

// Copies `packageFile` into `workingFolder` (created when missing) under its own file name and
// writes "save.dat" there naming the copy, asset `name` and `version`. Nothing is left half
// written: the copy is made under a temporary name first, and "save.dat" is written only once the
// package is in place. A package file named "save.dat" or "meeting.info" is refused before
// anything is copied (the records would overwrite it), and so is a file that is not a content
// package (ContentPackageProblem), unless `checkPackage` is false (to try the viewer with a broken
// package, or when it was checked already). Returns the full path of the copy. Throws
// std::runtime_error with a one-line reason. Main thread (it waits for the record writer).
std::string HandOverPackage(const std::string& workingFolder, const std::string& packageFile, const std::string& name,
                            int version, bool checkPackage = true);

} // namespace OrvantoApp
