#pragma once
// What the fault driver writes and what the fault tests expect: one place for both.

#include <string>

#include "app/settings.h"
#include "text/text.h"

namespace kirimo::reliability {

inline constexpr const char* kDocumentName = "list.csv";
inline constexpr const char* kLinkName = "list-backup.csv";  // a second hard link to it
inline constexpr std::u16string_view kLookedUp = u"東京都千代田区丸の内１－１";

// Large enough that saving takes more than one buffer's worth, small enough to stay quick.
inline std::string OldDocument() {
  std::string s;
  for (int i = 0; i < 2000; ++i) s += "old line " + std::to_string(i) + ",\x93\x8c\x8b\x9e\x93\x73\r\n";
  return s;
}
inline std::string NewDocument() {
  std::string s;
  for (int i = 0; i < 3000; ++i) s += "new line " + std::to_string(i) + ",\x91\xe5\x8d\xe3\x95\x7b\r\n";
  return s;
}

// The settings a session starts with, in the test's directory.
inline Settings OldSettings(const std::string& dir) {
  Settings s;
  s.soundEnabled = false;
  s.mainTop = 7;  // pixels, as the window keeps them; the file holds them in twips
  s.mainLeft = 13;
  s.mainHeight = 400;
  s.mainWidth = 573;
  s.dictionaryDir = FromUtf8(dir + "/");
  s.documentDir = FromUtf8(dir + "/");
  s.boundaryChars = u"\"'(,)";
  s.confirmEach = true;
  s.replaceExisting = true;
  s.targetHeader = u"〒";
  s.targetFooter = u" ";
  s.writeLog = true;
  s.insertBeforeAddress = true;
  s.codeHeader = u"〒";
  s.codeFooter = u" ";
  s.hyphenAfterThird = true;
  s.sevenDigitCode = true;
  s.checkStart = 1;
  s.checkEnd = -1;
  return s;
}
// What a session or the settings operation writes.
inline Settings NewSettings(const std::string& dir) {
  Settings s = OldSettings(dir);
  s.documentDir = FromUtf8(dir + "/documents/");
  return s;
}

inline std::u16string ConversionSource() {
  std::u16string text;
  for (int i = 0; i < 400; ++i) {
    text += u"山田,\"千代田区丸の内１－";
    text += FromUtf8(std::to_string(i));
    text += u"\",川口市芝中田２\r\n";
  }
  return text;
}

}  // namespace kirimo::reliability
