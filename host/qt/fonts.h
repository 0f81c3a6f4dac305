// The recorder's fonts. Its texts are set in "宋体" (SimSun); where that
// face is missing, Qt is told to use a Song-style CJK face in its place.
#pragma once

#include <QFont>

namespace moyuan::host {

// Registers the stand-ins for "宋体"; call once after the application exists.
void InstallFontSubstitutes();

// "宋体" at a character height of `pixels`.
QFont SongFont(int pixels, bool italic = false);

}  // namespace moyuan::host
