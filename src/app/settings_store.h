#pragma once
// KIRIMO.INI: the 22 settings lines and the lines added after them, read once at start-up and
// written once at exit.
//
// The file is code page 932 with CR LF line ends. Numbers are written " 1" / "-1"; texts
// between double quotes. A field is unreadable when its line is missing, longer than any
// field can need (8 KB), holds bytes that are not code page 932, or does not parse as its
// type. When most fields read, each unreadable one alone takes its default and the message
// names it; otherwise the file is not a settings file and every field takes its default. A text line must hold two
// double quotes (a line without them is unreadable); its text is what stands between the
// first two, and anything outside them is ignored.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "app/constants.h"
#include "app/program_paths.h"
#include "app/settings.h"
#include "app/user_port.h"

namespace kirimo {

inline constexpr std::u16string_view kSettingsFileName = u"KIRIMO.INI";
inline constexpr int kSettingsLineCount = 22;
// Lines after those, each read as its default when a file does not have it.
inline constexpr int kOptionalSettingsLines = 4;

// Fills `settings` from KIRIMO.INI in the settings directory (the program's own in portable use), or,
// when that fails, with ApplyDefaults.
// defaultHeight and defaultWidth are the main window's outer size as created, in pixels.
void ReadSettings(Settings& settings, const ProgramPaths& paths, MessagePort& messages, SoundPort& sounds,
                  int defaultHeight, int defaultWidth);

// Reads a settings file at any path the way ReadSettings reads KIRIMO.INI, with no message
// and no fallback: false, and `settings` untouched, when the file is missing or unreadable.
bool ReadSettingsFile(const std::filesystem::path& path, Settings& settings);

// Writes the file through a temporary file beside it that then replaces the old one, so a
// failed write leaves the previous file intact. False when nothing could be written.
// `reason`, when given, receives the system's reason for a failure.
bool WriteSettings(const Settings& settings, const ProgramPaths& paths, std::string* reason = nullptr);

// Every field at its default; MainHeight and MainWidth are the main window's created outer size.
Settings DefaultSettings(const ProgramPaths& paths, int defaultHeight, int defaultWidth);

// Cue "CANT.WAV" (under the SoundEnabled that stands now), the message "データを初期化します",
// then every field to its default.
void ApplyDefaults(Settings& settings, const ProgramPaths& paths, MessagePort& messages, SoundPort& sounds,
                   int defaultHeight, int defaultWidth);

// The main window's rectangle is kept in the file in twips, 15 to a pixel at the screen's
// logical 96 dots per inch, each a 16-bit number. Reading rounds to the nearest pixel; writing
// clamps to the 16-bit range. kNotPlaced is the same in both units, so that a window never
// placed stays so.
inline constexpr int kTwipsPerPixel = 15;
int PixelsFromTwips(std::int16_t twips);
std::int16_t TwipsFromPixels(int pixels);

// Every double quote becomes an apostrophe (length kept).
std::u16string EscapeQuotes(std::u16string_view text);
// In every run of two or more apostrophes all but the last become double quotes.
std::u16string UnescapeQuotes(std::u16string_view text);

// The file's bytes for these settings, exactly as WriteSettings writes them.
std::string FormatSettingsFile(const Settings& settings);

}  // namespace kirimo
