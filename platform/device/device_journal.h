#pragma once

// The journal lives with the application facts (opening a URL and quitting record into it too);
// device services include it from here.
#include "platform/app/device_journal.h"
