/*
 * Takes the path by move and lends it out by reference, valid only while the launcher lives.
 */
#include "launch/base_open_another_app.h"

namespace Orvanto::CrossPlatformUtils {

Base_OpenAnotherApp::Base_OpenAnotherApp(std::string path) : m_Path(std::move(path)) {}

const std::string& Base_OpenAnotherApp::Path() const { return m_Path; }

void Base_OpenAnotherApp::OpenAnotherApp() {}

} // namespace Orvanto::CrossPlatformUtils
