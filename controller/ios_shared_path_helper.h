#pragma once

#include <string>

// The shared container folder of an iOS app group. Outside iOS both operations give the empty
// text. Main thread only.
class IOsSharedPathHelper {
public:
    static std::string GetSharedFolderPath(const std::string& groupIdentifier);

private:
    // The platform-native entry.
    static std::string _GetSharedFolderPath(const std::string& groupIdentifier);
};
