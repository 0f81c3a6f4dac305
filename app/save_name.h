// The save dialog's suggestion: a name that tells when the recording was
// made, in the folder the last recording was saved in.
#pragma once

#include <cstdint>
#include <string>

#include "app/platform.h"

namespace moyuan::app {

// "墨鸢-2026-12-13-0953.gif": the local date and time, to the minute, of
// `when` (seconds since 1970). When `folder` is not empty and already holds
// a file of that name, the first of "墨鸢-2026-12-13-0953-2.gif", "-3", ...
// that it does not hold.
std::string SaveNameFor(std::int64_t when, const std::string& folder);

// Fills in `dialog` the folder last saved in (Platform::RememberedFolder)
// and the name for a recording begun at `started`; a `started` of 0 or less
// (not known) names it after the time of the save.
void SuggestSaveName(Platform& platform, std::int64_t started, SaveDialogSettings& dialog);

// Remembers the folder of `path`, a path chosen in the save dialog; a path
// without a folder leaves the remembered one as it is.
void RememberSaveFolder(Platform& platform, const std::string& path);

}  // namespace moyuan::app
