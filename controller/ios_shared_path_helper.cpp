/*
 * Passes the group identifier through two steps to the platform's app group lookup; each step
 * tests the running platform first, so SharedContainerPath is reached only when that is
 * IPhonePlayer.
 */
#include "controller/ios_shared_path_helper.h"

#include "platform/app/application.h"
#include "platform/device/ios_app_group.h"

std::string IOsSharedPathHelper::GetSharedFolderPath(const std::string& groupIdentifier) {
    if (Platform::Application::GetPlatform() != Platform::RuntimePlatform::IPhonePlayer) return {};
    return _GetSharedFolderPath(groupIdentifier);
}

std::string IOsSharedPathHelper::_GetSharedFolderPath(const std::string& groupIdentifier) {
    if (Platform::Application::GetPlatform() != Platform::RuntimePlatform::IPhonePlayer) return {};
    return Platform::IOs::AppGroup::SharedContainerPath(groupIdentifier);
}
