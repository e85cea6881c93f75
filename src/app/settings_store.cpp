#include "app/settings_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "app/common.h"
#include "text/file_output.h"
#include "text/text.h"

namespace kirimo {

namespace {

// Twice the longest line a field can need (a directory path of the platform's maximum, 4096
// bytes, in quotes). Anything longer is not a settings file.
constexpr std::size_t kMaxLineBytes = 8192;

constexpr std::u16string_view kDefaultsMessage = u"データを初期化します";

// Which fields are numbers, which are flags, which are texts, and which texts carry escaped
// quotes: one row per line, in file order. A flag is a number in the file: any value but 0
// reads as set, and a set flag is written as `written` (-1, or 1 for the sound, whose line
// has always held 1).
// A place is a number in twips in the file and in pixels in the record.
enum class Kind { Number, Place, Flag, Text, EscapedText };

constexpr bool IsText(Kind kind) { return kind == Kind::Text || kind == Kind::EscapedText; }

struct Field {
  Kind kind;
  int Settings::*number;
  bool Settings::*flag;
  std::int16_t written;
  std::u16string Settings::*text;
  std::u16string_view name;
};
constexpr Field Num(int Settings::*m, std::u16string_view name) {
  return {Kind::Number, m, nullptr, 0, nullptr, name};
}
constexpr Field Plc(int Settings::*m, std::u16string_view name) {
  return {Kind::Place, m, nullptr, 0, nullptr, name};
}
constexpr Field Flg(bool Settings::*m, std::u16string_view name, std::int16_t written = -1) {
  return {Kind::Flag, nullptr, m, written, nullptr, name};
}
constexpr Field Txt(std::u16string Settings::*m, std::u16string_view name) {
  return {Kind::Text, nullptr, nullptr, 0, m, name};
}
constexpr Field Esc(std::u16string Settings::*m, std::u16string_view name) {
  return {Kind::EscapedText, nullptr, nullptr, 0, m, name};
}

// The file's and the messages' name of each field is the member's, capitalised.
#define KIRIMO_FIELD(kind, member, name) kind(&Settings::member, u"" #name)
const std::array<Field, kSettingsLineCount> kFields = {
    Flg(&Settings::soundEnabled, u"SoundEnabled", 1), KIRIMO_FIELD(Plc, mainTop, MainTop),
    KIRIMO_FIELD(Plc, mainLeft, MainLeft),         KIRIMO_FIELD(Plc, mainHeight, MainHeight),
    KIRIMO_FIELD(Plc, mainWidth, MainWidth),        KIRIMO_FIELD(Num, mainWindowState, MainWindowState),
    KIRIMO_FIELD(Txt, dictionaryDir, DictionaryDir),    KIRIMO_FIELD(Txt, documentDir, DocumentDir),
    KIRIMO_FIELD(Esc, boundaryChars, BoundaryChars),    KIRIMO_FIELD(Flg, confirmEach, ConfirmEach),
    KIRIMO_FIELD(Flg, replaceExisting, ReplaceExisting),  KIRIMO_FIELD(Esc, targetHeader, TargetHeader),
    KIRIMO_FIELD(Esc, targetFooter, TargetFooter),     KIRIMO_FIELD(Flg, writeLog, WriteLog),
    KIRIMO_FIELD(Flg, insertBeforeAddress, InsertBeforeAddress), KIRIMO_FIELD(Esc, codeHeader, CodeHeader),
    KIRIMO_FIELD(Esc, codeFooter, CodeFooter),       KIRIMO_FIELD(Flg, hyphenAfterThird, HyphenAfterThird),
    KIRIMO_FIELD(Flg, fullWidthDigits, FullWidthDigits),  KIRIMO_FIELD(Flg, sevenDigitCode, SevenDigitCode),
    KIRIMO_FIELD(Num, checkStart, CheckStart),       KIRIMO_FIELD(Num, checkEnd, CheckEnd),
};
#undef KIRIMO_FIELD

std::int16_t Clamp16(long value) {
  return static_cast<std::int16_t>(std::clamp<long>(value, std::numeric_limits<std::int16_t>::min(),
                                                    std::numeric_limits<std::int16_t>::max()));
}

std::optional<std::int16_t> ParseNumber(std::string_view line) {
  std::size_t i = 0;
  std::size_t end = line.size();
  while (i < end && line[i] == ' ') ++i;
  while (end > i && line[end - 1] == ' ') --end;
  bool negative = false;
  if (i < end && (line[i] == '-' || line[i] == '+')) negative = line[i++] == '-';
  if (i == end) return std::nullopt;
  long value = 0;
  for (; i < end; ++i) {
    if (line[i] < '0' || line[i] > '9') return std::nullopt;
    value = value * 10 + (line[i] - '0');
    if (value > 32768) return std::nullopt;  // stops before the long could overflow
  }
  if (negative) value = -value;
  if (value < -32768 || value > 32767) return std::nullopt;
  return static_cast<std::int16_t>(value);
}

// A file in code page 932 (every file written before, and every one whose texts fit it), or in
// UTF-8 after a byte-order mark (written when a text, a folder's name above all, does not fit
// code page 932). In UTF-8, a byte of a name that is not UTF-8 is kept as it is.
std::optional<std::u16string> ParseText(std::string_view line, bool utf8) {
  const std::u16string decoded = utf8 ? FromUtf8Keeping(line) : FromCp932(line);
  if ((!utf8 && decoded.find(u'\uFFFD') != std::u16string::npos) || decoded.find(u'\0') != std::u16string::npos)
    return std::nullopt;
  const std::size_t open = decoded.find(kDoubleQuote);
  if (open == std::u16string::npos) return std::nullopt;
  const std::size_t close = decoded.find(kDoubleQuote, open + 1);
  if (close == std::u16string::npos) return std::nullopt;
  return decoded.substr(open + 1, close - open - 1);
}

// One line of the file as read: its bytes up to the field limit, and whether there were more.
struct RawLine {
  std::string bytes;
  bool tooLong = false;
  bool utf8 = false;  // on the first line: the file began with UTF-8's byte-order mark
};

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// What went wrong with one field.
enum class FieldProblem { None, Missing, TooLong, Unreadable };

struct ParseOutcome {
  std::array<FieldProblem, kSettingsLineCount> problems{};
  int good = 0;
  std::optional<std::int16_t> firstLine;  // what line 1 read, even when other lines failed
  bool complete() const { return good == kSettingsLineCount; }
};

// Fields are taken one by one: a field that does not read keeps what `out` held.
ParseOutcome ParseSettings(const std::vector<RawLine>& lines, Settings& out) {
  ParseOutcome outcome;
  const bool utf8 = !lines.empty() && lines.front().utf8;
  for (std::size_t n = 0; n < kFields.size(); ++n) {
    FieldProblem& problem = outcome.problems[n];
    if (n >= lines.size()) {
      problem = FieldProblem::Missing;
      continue;
    }
    if (lines[n].tooLong) {
      problem = FieldProblem::TooLong;
      continue;
    }
    const std::string_view line = lines[n].bytes;
    const Field& field = kFields[n];
    if (!IsText(field.kind)) {
      const std::optional<std::int16_t> value = ParseNumber(line);
      if (!value) {
        problem = FieldProblem::Unreadable;
        continue;
      }
      if (field.kind == Kind::Flag) {
        out.*field.flag = *value != 0;
      } else if (field.kind == Kind::Place) {
        out.*field.number = PixelsFromTwips(*value);
      } else {
        out.*field.number = *value;
      }
      if (n == 0) outcome.firstLine = *value;
    } else {
      std::optional<std::u16string> value = ParseText(line, utf8);
      if (!value) {
        problem = FieldProblem::Unreadable;
        continue;
      }
      out.*field.text = field.kind == Kind::EscapedText ? UnescapeQuotes(*value) : std::move(*value);
    }
    ++outcome.good;
  }
  // The lines added after the first 22: a file without them (or with something unreadable
  // there) keeps their defaults, with no message, since older files never had them.
  out.refineLookup = true;
  if (lines.size() > kSettingsLineCount && !lines[kSettingsLineCount].tooLong) {
    if (const std::optional<std::int16_t> value = ParseNumber(lines[kSettingsLineCount].bytes))
      out.refineLookup = *value != 0;
  }
  out.candidatesWithoutConfirm = CandidateRule::Ask;
  if (lines.size() > kSettingsLineCount + 1 && !lines[kSettingsLineCount + 1].tooLong) {
    const std::optional<std::int16_t> value = ParseNumber(lines[kSettingsLineCount + 1].bytes);
    if (value && *value >= 0 && *value <= 2) out.candidatesWithoutConfirm = static_cast<CandidateRule>(*value);
  }
  auto optionalFlag = [&](std::size_t n) {
    if (lines.size() <= n || lines[n].tooLong) return false;
    const std::optional<std::int16_t> value = ParseNumber(lines[n].bytes);
    return value && *value != 0;
  };
  out.codeInColumn = optionalFlag(kSettingsLineCount + 2);
  out.useOfficeCodes = optionalFlag(kSettingsLineCount + 3);
  return outcome;
}

// Reads the settings lines (ended by CR LF, LF or a lone CR), keeping no more of a line than a
// field can need. Reading ends after the last line we know or, in a file of overlong lines, after a
// bound far beyond any settings file.
std::optional<std::vector<RawLine>> ReadLines(const std::filesystem::path& path) {
  // Opened without waiting and read only when it is a regular file: a FIFO at the name would
  // otherwise hold the program up at start.
  struct Closer {
    int fd;
    ~Closer() {
      if (fd >= 0) ::close(fd);
    }
  } file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
  struct stat st {};
  if (file.fd < 0 || ::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  constexpr std::size_t kMaxReadBytes = std::size_t{64} << 20;
  constexpr std::size_t kReadLines = kSettingsLineCount + kOptionalSettingsLines;
  std::vector<RawLine> lines;
  RawLine current;
  bool begun = false;
  bool afterCr = false;
  std::size_t total = 0;
  char chunk[4096];
  bool first = true;
  while (lines.size() < kReadLines && total < kMaxReadBytes) {
    const ssize_t n = ::read(file.fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    const auto got = static_cast<std::size_t>(n);
    std::size_t i = 0;
    if (first && got >= kUtf8Bom.size() && std::string_view(chunk, kUtf8Bom.size()) == kUtf8Bom) {
      current.utf8 = true;
      i = kUtf8Bom.size();
    }
    first = false;
    total += got;
    for (; i < got && lines.size() < kReadLines; ++i) {
      const char c = chunk[i];
      if (c == '\n' && afterCr) {  // the LF of a CR LF
        afterCr = false;
        continue;
      }
      afterCr = c == '\r';
      if (c == '\r' || c == '\n') {
        lines.push_back(std::move(current));
        current = RawLine();
        begun = false;
        continue;
      }
      begun = true;
      if (current.bytes.size() < kMaxLineBytes) {
        current.bytes += c;
      } else {
        current.tooLong = true;
      }
    }
  }
  if (begun && lines.size() < kReadLines) lines.push_back(std::move(current));
  return lines;
}

}  // namespace

std::u16string EscapeQuotes(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out)
    if (c == kDoubleQuote) c = u'\'';
  return out;
}

std::u16string UnescapeQuotes(std::u16string_view text) {
  // Left to right, the first apostrophe of each adjacent pair becomes a double quote; the
  // second then starts the next pair, so a run of n keeps only its last apostrophe.
  std::u16string out(text);
  for (std::size_t i = 0; i + 1 < out.size(); ++i)
    if (out[i] == u'\'' && out[i + 1] == u'\'') out[i] = kDoubleQuote;
  return out;
}

int PixelsFromTwips(std::int16_t twips) {
  if (twips == kNotPlaced) return kNotPlaced;
  return static_cast<int>(std::lround(static_cast<double>(twips) / kTwipsPerPixel));
}

std::int16_t TwipsFromPixels(int pixels) {
  if (pixels == kNotPlaced) return static_cast<std::int16_t>(kNotPlaced);
  return Clamp16(static_cast<long>(pixels) * kTwipsPerPixel);
}

Settings DefaultSettings(const ProgramPaths& paths, int defaultHeight, int defaultWidth) {
  Settings settings;
  settings.soundEnabled = true;
  settings.mainTop = kNotPlaced;
  settings.mainLeft = kNotPlaced;
  settings.mainHeight = defaultHeight;
  settings.mainWidth = defaultWidth;
  settings.mainWindowState = 0;
  settings.dictionaryDir = paths.dictionaryDir;
  settings.documentDir = paths.documentDir;
  settings.boundaryChars = u"\"'(,)";
  settings.confirmEach = true;
  settings.replaceExisting = true;
  settings.targetHeader = u"〒";
  settings.targetFooter = u" ";
  settings.writeLog = true;
  settings.insertBeforeAddress = true;
  settings.codeHeader = u"〒";
  settings.codeFooter = u" ";
  settings.hyphenAfterThird = true;
  settings.fullWidthDigits = false;
  settings.sevenDigitCode = true;
  settings.checkStart = 1;
  settings.checkEnd = -1;
  settings.refineLookup = true;
  settings.candidatesWithoutConfirm = CandidateRule::Ask;
  settings.codeInColumn = false;
  settings.useOfficeCodes = false;
  return settings;
}

void ApplyDefaults(Settings& settings, const ProgramPaths& paths, MessagePort& messages, SoundPort& sounds,
                   int defaultHeight, int defaultWidth) {
  PlaySoundCue(settings, sounds, u"CANT.WAV");
  messages.Message(kDefaultsMessage, MsgButtons::Ok, 0, MsgIcon::None, kProgramName);
  settings = DefaultSettings(paths, defaultHeight, defaultWidth);
}

namespace {

std::u16string FieldsResetMessage(const std::filesystem::path& path,
                                  const std::array<FieldProblem, kSettingsLineCount>& problems) {
  std::u16string text = u"設定ファイルの次の項目を読み込めないため、その項目だけ初期値に戻します";
  text += kCRLF;
  text += FromPath(path);
  for (std::size_t n = 0; n < problems.size(); ++n) {
    if (problems[n] == FieldProblem::None) continue;
    text += kCRLF;
    text += FromUtf8(std::to_string(n + 1));
    text += u"行目 ";
    text += kFields[n].name;
    text += u"：";
    switch (problems[n]) {
      case FieldProblem::Missing: text += u"行がありません"; break;
      case FieldProblem::TooLong: text += u"8 KB を超えています"; break;
      default: text += u"値を読み込めません"; break;
    }
  }
  return text;
}

}  // namespace

void ReadSettings(Settings& settings, const ProgramPaths& paths, MessagePort& messages, SoundPort& sounds,
                  int defaultHeight, int defaultWidth) {
  const std::filesystem::path path = ToPath(paths.settingsDir + std::u16string(kSettingsFileName));
  const std::optional<std::vector<RawLine>> lines = ReadLines(path);
  if (lines) {
    // Every field starts at its default, so that one that does not read keeps it alone.
    Settings read = DefaultSettings(paths, defaultHeight, defaultWidth);
    const ParseOutcome outcome = ParseSettings(*lines, read);
    if (outcome.complete()) {
      settings = std::move(read);
      return;
    }
    // Most fields read: a settings file with some damage. With fewer it is something else,
    // and the whole set starts over.
    if (outcome.good * 2 > kSettingsLineCount) {
      settings = std::move(read);
      PlaySoundCue(settings, sounds, u"CANT.WAV");
      messages.Message(FieldsResetMessage(path, outcome.problems), MsgButtons::Ok, 0, MsgIcon::None, kProgramName);
      return;
    }
    // The cue obeys what line 1 said.
    if (outcome.firstLine) settings.soundEnabled = *outcome.firstLine != 0;
  }
  ApplyDefaults(settings, paths, messages, sounds, defaultHeight, defaultWidth);
}

bool ReadSettingsFile(const std::filesystem::path& path, Settings& settings) {
  const std::optional<std::vector<RawLine>> lines = ReadLines(path);
  if (!lines) return false;
  Settings read = settings;
  if (!ParseSettings(*lines, read).complete()) return false;
  settings = std::move(read);
  return true;
}

std::string FormatSettingsFile(const Settings& settings) {
  // Code page 932 as always, unless a text does not fit it (a folder named "café" or with "〜"):
  // then the whole file is UTF-8 after a byte-order mark, so that every text reads back as it was.
  bool utf8 = false;
  for (const Field& field : kFields) {
    if (!IsText(field.kind)) continue;
    const std::u16string& text = settings.*field.text;
    if (EncodeCp932(field.kind == Kind::EscapedText ? EscapeQuotes(text) : text).firstUnmappable >= 0) utf8 = true;
  }
  std::string out = utf8 ? std::string(kUtf8Bom) : std::string();
  for (const Field& field : kFields) {
    if (!IsText(field.kind)) {
      std::int16_t value = 0;
      switch (field.kind) {
        case Kind::Flag: value = settings.*field.flag ? field.written : std::int16_t{0}; break;
        case Kind::Place: value = TwipsFromPixels(settings.*field.number); break;
        default: value = Clamp16(settings.*field.number); break;
      }
      if (value >= 0) out += ' ';
      out += std::to_string(value);
    } else {
      const std::u16string& text = settings.*field.text;
      out += '"';
      const std::u16string written = field.kind == Kind::EscapedText ? EscapeQuotes(text) : text;
      out += utf8 ? ToUtf8(written) : ToCp932(written);
      out += '"';
    }
    out += "\r\n";
  }
  out += settings.refineLookup ? "-1" : " 0";
  out += "\r\n";
  out += ' ';
  out += std::to_string(static_cast<int>(settings.candidatesWithoutConfirm));
  out += "\r\n";
  out += settings.codeInColumn ? "-1" : " 0";
  out += "\r\n";
  out += settings.useOfficeCodes ? "-1" : " 0";
  out += "\r\n";
  return out;
}

bool WriteSettings(const Settings& settings, const ProgramPaths& paths, std::string* reason) {
  std::string why;
  const bool written =
      WriteFileSafely(ToPath(paths.settingsDir + std::u16string(kSettingsFileName)), FormatSettingsFile(settings), why,
                      /*regularOnly=*/true);
  if (reason) *reason = why;
  return written;
}

}  // namespace kirimo
