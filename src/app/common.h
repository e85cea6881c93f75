#pragma once
// Small routines shared by the windows: sound cues, path parts, byte-width padding.

#include <cstdint>
#include <string>
#include <string_view>

#include "app/settings.h"
#include "app/user_port.h"

namespace kirimo {

// Plays AppDir + fileName through the port, but only when SoundEnabled is set.
void PlaySoundCue(const Settings& settings, SoundPort& port, std::u16string_view fileName);

// The system's version as major.minor with two decimals ("6.18"); here the kernel release,
// which keeps the "greater than 3.0" test of wave output true on any current system.
std::u16string OsVersion();
// The same from a release text such as "6.1.0-18-amd64"; "0.00" when it holds no version.
std::u16string OsVersionFromRelease(std::string_view release);

// Path parts, split at the last directory separator and trimmed.
std::u16string DirectoryPart(std::u16string_view path);  // up to and with the separator
std::u16string FileNamePart(std::u16string_view path);
std::u16string BaseName(std::u16string_view path);       // file name cut at its first "."

// Right- / left-align a text in a field of `width` code page 932 bytes. A text of `width`
// bytes or more is not padded; only what lies beyond 2 x width bytes is cut (from the end
// for PadLeftBytes, from the start for PadRightBytes), never half a double-byte character.
std::u16string PadLeftBytes(std::u16string_view text, int width);
std::u16string PadRightBytes(std::u16string_view text, int width);

}  // namespace kirimo
