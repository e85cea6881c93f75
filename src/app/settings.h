#pragma once
// The user's persistent choices: one record, read from KIRIMO.INI at start-up and written at exit.

#include <cstdint>
#include <string>

namespace kirimo {

// How a list of several fitting entries is answered: shown to the user, the first entry taken,
// or the address left without a code.
enum class CandidateRule : std::int16_t { Ask = 0, First = 1, Skip = 2 };

// The main window's top and left before it has ever been placed (the same in either unit).
inline constexpr int kNotPlaced = -1;

// Zero-filled until ReadSettings fills it. Flags are bools here; KIRIMO.INI keeps them as
// numbers (see settings_store.h).
struct Settings {
  bool soundEnabled = false;
  // The main window's outer rectangle in pixels (KIRIMO.INI keeps it in twips; the store
  // converts). Top and left both kNotPlaced: the window opens in the middle of the screen.
  int mainTop = 0;
  int mainLeft = 0;
  int mainHeight = 0;
  int mainWidth = 0;
  int mainWindowState = 0;  // 0 normal, 1 minimised, 2 maximised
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
  int checkStart = 0;
  int checkEnd = 0;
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
