// The firmware's version text, fixed when the program is built: the build
// target, the version number and the source revision it was built from.
#pragma once

inline constexpr int VERSION_TEXT_MAX = 32;  // characters, terminator not counted

extern const char SkyvarionVersion[];
