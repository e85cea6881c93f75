#pragma once
// The user's persistent choices: one record, read from KIRIMO.INI at start-up and written at exit.

#include <cstdint>
#include <string>

namespace kirimo {

// How a list of several fitting entries is answered: shown to the user, the first entry taken,
// or the address left without a code.
enum class CandidateRule : std::int16_t { Ask = 0, First = 1, Skip = 2 };

// Zero-filled until ReadSettings fills it. Flags are bools here; KIRIMO.INI keeps them as
// numbers (see settings_store.h).
struct Settings {
  bool soundEnabled = false;
  std::int16_t mainTop = 0;
  std::int16_t mainLeft = 0;
  std::int16_t mainHeight = 0;
  std::int16_t mainWidth = 0;
  std::int16_t mainWindowState = 0;  // 0 normal, 1 minimised, 2 maximised
  std::u16string dictionaryDir;      // ends in the directory separator
  std::u16string documentDir;        // ends in the directory separator
  std::u16string boundaryChars;
  bool confirmEach = false;
  bool replaceExisting = false;
  std::u16string targetHeader;
  std::u16string targetFooter;
  bool writeLog = false;
  bool insertBeforeAddress = false;
  std::u16string codeHeader;
  std::u16string codeFooter;
  bool hyphenAfterThird = false;
  bool fullWidthDigits = false;
  bool sevenDigitCode = false;
  std::int16_t checkStart = 0;
  std::int16_t checkEnd = 0;
  // Recognition reads house numbers, floors and notes and the forms people write; 0 gives the
  // plain lookup alone. A file written before this line existed reads as on.
  bool refineLookup = false;
  // For conversions without confirmation: how the lists of candidates are answered. A file
  // written before this line existed reads as Ask.
  CandidateRule candidatesWithoutConfirm = CandidateRule::Ask;
  // 郵便番号の入れ方: false puts the code in front of or behind the address, true into the
  // postal-code column of a list with columns. A file without this line reads as false.
  bool codeInColumn = false;
  // 事業所の個別番号を使う: a line holding an office's name at that office's address gets the
  // office's own code. A file without this line reads as off.
  bool useOfficeCodes = false;

  bool operator==(const Settings&) const = default;
};

}  // namespace kirimo
