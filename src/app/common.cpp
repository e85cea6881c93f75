/*
 * Shared helpers for the windows: a settings-gated sound cue, the kernel release as a two-decimal
 * version, path splitting at the last separator, and byte-width padding where IsSingleByte counts
 * a character as one byte or two.
 */
#include "app/common.h"

#include <sys/utsname.h>

#include <algorithm>

#include "app/constants.h"
#include "text/text.h"

namespace kirimo {

void PlaySoundCue(const Settings& settings, SoundPort& port, std::u16string_view fileName) {
  if (!settings.soundEnabled) return;
  port.PlayWave(fileName);
}

std::u16string OsVersionFromRelease(std::string_view release) {
  const auto readNumber = [&](std::size_t& i, int& value) {
    const std::size_t start = i;
    value = 0;
    // Reads at most six digits per number, keeping value inside an int.
    while (i < release.size() && release[i] >= '0' && release[i] <= '9' && i - start < 6)
      value = value * 10 + (release[i++] - '0');
    return i > start;
  };
  std::size_t i = 0;
  int major = 0;
  int minor = 0;
  if (!readNumber(i, major)) return u"0.00";
  if (i < release.size() && release[i] == '.') {
    ++i;
    readNumber(i, minor);
  }
  // major + minor / 100, in hundredths so that no rounding creeps in.
  const long hundredths = static_cast<long>(major) * 100 + minor;
  // Example: "6.1.0-18-amd64" gives major 6, minor 1, hundredths 601, so "6." comes first.
  std::string text = std::to_string(hundredths / 100) + ".";
  const long fraction = hundredths % 100;
  // A one-digit fraction needs the leading zero: fraction 1 becomes "01", giving "6.01".
  if (fraction < 10) text += '0';
  text += std::to_string(fraction);
  return FromUtf8(text);
}

std::u16string OsVersion() {
  utsname name{};
  if (uname(&name) != 0) return u"0.00";
  return OsVersionFromRelease(name.release);
}

std::u16string DirectoryPart(std::u16string_view path) {
  const std::size_t last = path.rfind(kDirSeparator);
  // No separator means no directory part, so the result is empty rather than the whole path.
  if (last == std::u16string_view::npos) return {};
  return Trim(path.substr(0, last + 1));
}

std::u16string FileNamePart(std::u16string_view path) {
  const std::size_t last = path.rfind(kDirSeparator);
  if (last == std::u16string_view::npos) return Trim(path);
  return Trim(path.substr(last + 1));
}

std::u16string BaseName(std::u16string_view path) {
  std::u16string name = FileNamePart(path);
  // Cut at the first dot, so "list.old.csv" gives "list".
  const std::size_t dot = name.find(u'.');
  if (dot != std::u16string::npos) name.resize(dot);
  return name;
}

namespace {

// How many characters from the start of `text` fit in `limit` bytes.
std::size_t FitFromStart(std::u16string_view text, int limit) {
  int used = 0;
  std::size_t n = 0;
  while (n < text.size()) {
    const int w = IsSingleByte(text[n]) ? 1 : 2;
    // Stops at the first character that would overflow, so a double-byte character is never split
    // across the limit.
    if (used + w > limit) break;
    used += w;
    ++n;
  }
  return n;
}

// How many characters from the end of `text` fit in `limit` bytes.
std::size_t FitFromEnd(std::u16string_view text, int limit) {
  int used = 0;
  std::size_t n = 0;
  while (n < text.size()) {
    const int w = IsSingleByte(text[text.size() - 1 - n]) ? 1 : 2;
    if (used + w > limit) break;
    used += w;
    ++n;
  }
  return n;
}

}  // namespace

std::u16string PadLeftBytes(std::u16string_view text, int width) {
  const int bytes = ByteWidth(text);
  if (bytes < width) return std::u16string(static_cast<std::size_t>(width - bytes), u' ') + std::u16string(text);
  // Too wide: keeps the leading characters within 2 x width bytes; a negative width keeps nothing.
  return std::u16string(text.substr(0, FitFromStart(text, 2 * std::max<int>(width, 0))));
}

std::u16string PadRightBytes(std::u16string_view text, int width) {
  const int bytes = ByteWidth(text);
  if (bytes < width) return std::u16string(text) + std::u16string(static_cast<std::size_t>(width - bytes), u' ');
  // Keeps the trailing characters within 2 x width bytes, so the cut falls at the start.
  const std::size_t keep = FitFromEnd(text, 2 * std::max<int>(width, 0));
  return std::u16string(text.substr(text.size() - keep));
}

}  // namespace kirimo
