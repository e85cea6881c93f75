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
  bool SoundEnabled = false;
  std::int16_t MainTop = 0;
  std::int16_t MainLeft = 0;
  std::int16_t MainHeight = 0;
  std::int16_t MainWidth = 0;
  std::int16_t MainWindowState = 0;  // 0 normal, 1 minimised, 2 maximised
  std::u16string DictionaryDir;      // ends in the directory separator
  std::u16string DocumentDir;        // ends in the directory separator
  std::u16string BoundaryChars;
  bool ConfirmEach = false;
  bool ReplaceExisting = false;
  std::u16string TargetHeader;
  std::u16string TargetFooter;
  bool WriteLog = false;
  bool InsertBeforeAddress = false;
  std::u16string CodeHeader;
  std::u16string CodeFooter;
  bool HyphenAfterThird = false;
  bool FullWidthDigits = false;
  bool SevenDigitCode = false;
  std::int16_t CheckStart = 0;
  std::int16_t CheckEnd = 0;
  // Recognition reads house numbers, floors and notes and the forms people write; 0 gives the
  // plain lookup alone. A file written before this line existed reads as on.
  bool RefineLookup = false;
  // For conversions without confirmation: how the lists of candidates are answered. A file
  // written before this line existed reads as Ask.
  CandidateRule CandidatesWithoutConfirm = CandidateRule::Ask;
  // 郵便番号の入れ方: false puts the code in front of or behind the address, true into the
  // postal-code column of a list with columns. A file without this line reads as false.
  bool CodeInColumn = false;
  // 事業所の個別番号を使う: a line holding an office's name at that office's address gets the
  // office's own code. A file without this line reads as off.
  bool UseOfficeCodes = false;

  bool operator==(const Settings&) const = default;
};

}  // namespace kirimo
