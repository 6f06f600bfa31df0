// build_version.h: the program's name, release and build number.
#pragma once

namespace vesk {

inline constexpr const char APPLICATION_NAME[] = "Vesk II";
inline constexpr const char RELEASE_TEXT[] = "1.8.0-DEV";
inline constexpr int BUILD_NUMBER = 428;
inline constexpr const char BUILD_TEXT[] = "Build 428";
inline constexpr const char VERSION_LINE[] = "Vesk II v1.8.0-DEV - Build 428";

} // namespace vesk
