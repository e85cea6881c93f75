#pragma once
// The program's constants and where it runs. Never persisted.

#include <cstdint>
#include <string>
#include <string_view>

#include "app/program_paths.h"

namespace kirimo {

inline constexpr std::u16string_view kCRLF = u"\r\n";
// Separates paragraphs inside message boxes.
inline constexpr std::u16string_view kParagraphBreak = u"\r\r\n";
inline constexpr char16_t kDoubleQuote = u'"';

inline constexpr std::u16string_view kVersion = u"V1.44";
inline constexpr std::u16string_view kProgramName = u"Kirimo";

// Directory separator of this platform; every directory text we keep ends in it.
inline constexpr char16_t kDirSeparator = u'/';

struct Bounds {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t width = 0;   // 0 = not yet set
  std::int32_t height = 0;
};

// Where the program lives and the document session of the main window. A run's text, its
// abort and the answers of dialogs are not kept here: they are arguments and results.
struct AppState {
  std::u16string AppDir;        // ends in kDirSeparator; the read-only files (help, cues, images)
  ProgramPaths Paths;           // where the settings and the working dictionary live
  std::u16string HelpPath;      // AppDir + "KIRIMO.HLP"
  std::u16string DocumentPath;  // empty when no document
  std::u16string LogPath;       // the log of the last conversion; empty when none
};

// Fills AppDir (adding the separator when missing), HelpPath and Paths for portable use: every
// file in that one directory. Leaves the rest as they are.
void InitAppState(AppState& state, std::u16string_view programDirectory);
// The same for paths decided at start: AppDir is their resource directory.
void InitAppState(AppState& state, const ProgramPaths& paths);

}  // namespace kirimo
