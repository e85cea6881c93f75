#pragma once
// The user's persistent choices: one record, read from KIRIMO.INI at start-up and written at exit.

#include <cstdint>
#include <string>

namespace kirimo {

// Zero-filled until ReadSettings fills it. Flags are 16-bit: 0 false, -1 true.
struct Settings {
  std::int16_t SoundEnabled = 0;
  std::int16_t MainTop = 0;
  std::int16_t MainLeft = 0;
  std::int16_t MainHeight = 0;
  std::int16_t MainWidth = 0;
  std::int16_t MainWindowState = 0;  // 0 normal, 1 minimised, 2 maximised
  std::u16string DictionaryDir;      // ends in the directory separator
  std::u16string DocumentDir;        // ends in the directory separator
  std::u16string BoundaryChars;
  std::int16_t ConfirmEach = 0;
  std::int16_t ReplaceExisting = 0;
  std::u16string TargetHeader;
  std::u16string TargetFooter;
  std::int16_t WriteLog = 0;
  std::int16_t InsertBeforeAddress = 0;
  std::u16string CodeHeader;
  std::u16string CodeFooter;
  std::int16_t HyphenAfterThird = 0;
  std::int16_t FullWidthDigits = 0;
  std::int16_t SevenDigitCode = 0;
  std::int16_t CheckStart = 0;
  std::int16_t CheckEnd = 0;
  // Recognition reads house numbers, floors and notes and the forms people write; 0 gives the
  // plain lookup alone. A file written before this line existed reads as on.
  std::int16_t RefineLookup = 0;

  bool operator==(const Settings&) const = default;
};

}  // namespace kirimo
