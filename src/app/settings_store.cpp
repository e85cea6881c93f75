#include "app/settings_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>

#include "app/common.h"
#include "text/text.h"

namespace kirimo {

namespace {

// Twice the longest line a field can need (a directory path of the platform's maximum, 4096
// bytes, in quotes). Anything longer is not a settings file.
constexpr std::size_t kMaxLineBytes = 8192;
constexpr std::size_t kMaxFileBytes = kSettingsLineCount * (kMaxLineBytes + 2);

constexpr std::u16string_view kDefaultsMessage = u"データを初期化します";

// Which fields are numbers, which are texts, and which texts carry escaped quotes: one row
// per line, in file order.
enum class Kind { Number, Text, EscapedText };
struct Field {
  Kind kind;
  std::int16_t Settings::*number;
  std::u16string Settings::*text;
};
constexpr Field Num(std::int16_t Settings::*m) { return {Kind::Number, m, nullptr}; }
constexpr Field Txt(std::u16string Settings::*m) { return {Kind::Text, nullptr, m}; }
constexpr Field Esc(std::u16string Settings::*m) { return {Kind::EscapedText, nullptr, m}; }

const std::array<Field, kSettingsLineCount> kFields = {
    Num(&Settings::SoundEnabled),     Num(&Settings::MainTop),
    Num(&Settings::MainLeft),         Num(&Settings::MainHeight),
    Num(&Settings::MainWidth),        Num(&Settings::MainWindowState),
    Txt(&Settings::DictionaryDir),    Txt(&Settings::DocumentDir),
    Esc(&Settings::BoundaryChars),    Num(&Settings::ConfirmEach),
    Num(&Settings::ReplaceExisting),  Esc(&Settings::TargetHeader),
    Esc(&Settings::TargetFooter),     Num(&Settings::WriteLog),
    Num(&Settings::InsertBeforeAddress), Esc(&Settings::CodeHeader),
    Esc(&Settings::CodeFooter),       Num(&Settings::HyphenAfterThird),
    Num(&Settings::FullWidthDigits),  Num(&Settings::SevenDigitCode),
    Num(&Settings::CheckStart),       Num(&Settings::CheckEnd),
};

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

std::optional<std::u16string> ParseText(std::string_view line) {
  const std::u16string decoded = FromCp932(line);
  if (decoded.find(u'\uFFFD') != std::u16string::npos || decoded.find(u'\0') != std::u16string::npos)
    return std::nullopt;
  const std::size_t open = decoded.find(kDoubleQuote);
  if (open == std::u16string::npos) return std::nullopt;
  const std::size_t close = decoded.find(kDoubleQuote, open + 1);
  if (close == std::u16string::npos) return std::nullopt;
  return decoded.substr(open + 1, close - open - 1);
}

// Splits off the next line at CR LF, LF or a lone CR. False when no line is left or the
// line is longer than any field needs.
bool NextLine(std::string_view& rest, std::string_view& line, bool& tooLong) {
  tooLong = false;
  if (rest.empty()) return false;
  const std::size_t end = rest.find_first_of("\r\n");
  const std::size_t length = end == std::string_view::npos ? rest.size() : end;
  if (length > kMaxLineBytes) {
    tooLong = true;
    return false;
  }
  line = rest.substr(0, length);
  std::size_t skip = length;
  if (skip < rest.size()) {
    skip += (rest[skip] == '\r' && skip + 1 < rest.size() && rest[skip + 1] == '\n') ? 2 : 1;
  }
  rest.remove_prefix(skip);
  return true;
}

struct ParseOutcome {
  bool complete = false;
  std::optional<std::int16_t> firstLine;  // what line 1 read, even when a later line failed
};

ParseOutcome ParseSettings(std::string_view bytes, Settings& out) {
  ParseOutcome outcome;
  std::string_view rest = bytes;
  for (std::size_t n = 0; n < kFields.size(); ++n) {
    std::string_view line;
    bool tooLong = false;
    if (!NextLine(rest, line, tooLong)) return outcome;
    const Field& field = kFields[n];
    if (field.kind == Kind::Number) {
      const std::optional<std::int16_t> value = ParseNumber(line);
      if (!value) return outcome;
      out.*field.number = *value;
      if (n == 0) outcome.firstLine = *value;
    } else {
      std::optional<std::u16string> value = ParseText(line);
      if (!value) return outcome;
      out.*field.text = field.kind == Kind::EscapedText ? UnescapeQuotes(*value) : std::move(*value);
    }
  }
  outcome.complete = true;
  return outcome;
}

// Reads whole chunks until the 22 lines have ended, the file ends, or more bytes have come
// than 22 lines of the longest field can hold.
std::optional<std::string> ReadHead(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  constexpr std::size_t kChunk = 4096;
  std::string bytes;
  int lineEnds = 0;
  char previous = 0;
  while (lineEnds < kSettingsLineCount && bytes.size() < kMaxFileBytes && in) {
    const std::size_t start = bytes.size();
    bytes.resize(start + kChunk);
    in.read(bytes.data() + start, static_cast<std::streamsize>(kChunk));
    if (in.bad()) return std::nullopt;
    bytes.resize(start + static_cast<std::size_t>(in.gcount()));
    for (std::size_t i = start; i < bytes.size(); ++i) {
      // CR, LF and CR LF each end one line.
      if (bytes[i] == '\r' || (bytes[i] == '\n' && previous != '\r')) ++lineEnds;
      previous = bytes[i];
    }
  }
  return bytes;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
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

Settings DefaultSettings(const AppState& state, std::int16_t defaultHeight, std::int16_t defaultWidth) {
  Settings settings;
  settings.SoundEnabled = 1;
  settings.MainTop = -1;
  settings.MainLeft = -1;
  settings.MainHeight = defaultHeight;
  settings.MainWidth = defaultWidth;
  settings.MainWindowState = 0;
  settings.DictionaryDir = state.Paths.dictionaryDir;
  settings.DocumentDir = state.Paths.documentDir;
  settings.BoundaryChars = u"\"'(,)";
  settings.ConfirmEach = -1;
  settings.ReplaceExisting = -1;
  settings.TargetHeader = u"〒";
  settings.TargetFooter = u" ";
  settings.WriteLog = -1;
  settings.InsertBeforeAddress = -1;
  settings.CodeHeader = u"〒";
  settings.CodeFooter = u" ";
  settings.HyphenAfterThird = -1;
  settings.FullWidthDigits = 0;
  settings.SevenDigitCode = -1;
  settings.CheckStart = 1;
  settings.CheckEnd = -1;
  return settings;
}

void ApplyDefaults(Settings& settings, const AppState& state, UserPort& port,
                   std::int16_t defaultHeight, std::int16_t defaultWidth) {
  PlaySoundCue(settings, port, u"CANT.WAV");
  port.Message(kDefaultsMessage, MsgButtons::Ok, 0, MsgIcon::None, kProgramName);
  settings = DefaultSettings(state, defaultHeight, defaultWidth);
}

void ReadSettings(Settings& settings, const AppState& state, UserPort& port,
                  std::int16_t defaultHeight, std::int16_t defaultWidth) {
  const std::optional<std::string> bytes = ReadHead(ToPath(state.Paths.settingsDir + std::u16string(kSettingsFileName)));
  if (bytes) {
    Settings read = settings;
    const ParseOutcome outcome = ParseSettings(*bytes, read);
    if (outcome.complete) {
      settings = std::move(read);
      return;
    }
    // Fields were taken as they were read, so the cue obeys what line 1 said.
    if (outcome.firstLine) settings.SoundEnabled = *outcome.firstLine;
  }
  ApplyDefaults(settings, state, port, defaultHeight, defaultWidth);
}

bool ReadSettingsFile(const std::filesystem::path& path, Settings& settings) {
  const std::optional<std::string> bytes = ReadHead(path);
  if (!bytes) return false;
  Settings read = settings;
  if (!ParseSettings(*bytes, read).complete) return false;
  settings = std::move(read);
  return true;
}

std::string FormatSettingsFile(const Settings& settings) {
  std::string out;
  for (const Field& field : kFields) {
    if (field.kind == Kind::Number) {
      const std::int16_t value = settings.*field.number;
      if (value >= 0) out += ' ';
      out += std::to_string(value);
    } else {
      const std::u16string& text = settings.*field.text;
      out += '"';
      out += ToCp932(field.kind == Kind::EscapedText ? EscapeQuotes(text) : text);
      out += '"';
    }
    out += "\r\n";
  }
  return out;
}

bool WriteSettings(const Settings& settings, const AppState& state) {
  const std::filesystem::path target = ToPath(state.Paths.settingsDir + std::u16string(kSettingsFileName));
  std::filesystem::path temporary = target;
  temporary += ".tmp";
  const std::string bytes = FormatSettingsFile(settings);

  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool written = WriteAll(fd, bytes) && ::fsync(fd) == 0;
  const bool closed = ::close(fd) == 0;
  std::error_code ec;
  if (written && closed) {
    std::filesystem::rename(temporary, target, ec);
    if (!ec) return true;
  }
  std::filesystem::remove(temporary, ec);
  return false;
}

}  // namespace kirimo
