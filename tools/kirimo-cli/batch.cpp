// The batch front end: `lookup` and `convert` run the window program's lookup and conversion
// without a window. The dictionary files are only read, never renamed or scrambled, so both
// work while the window program has the same dictionary open.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

#include "app/app_state.h"
#include "app/common.h"
#include "app/settings_store.h"
#include "cli.h"
#include "conversion/code_text.h"
#include "conversion/conversion_log.h"
#include "conversion/conversion_run.h"
#include "conversion/conversion_start.h"
#include "dictionary/dictionary.h"
#include "document/document_file.h"
#include "document/rich_text_model.h"
#include "lookup/lookup.h"
#include "lookup/normalize.h"
#include "progress.h"
#include "text/text.h"
#include "text/whole_file.h"

namespace kirimo {

namespace {

const char* kLookupHelp =
    "usage: kirimo-cli lookup [--dictionary DIR] [FILE] [--verbose]\n"
    "\n"
    "Looks up each line of FILE (standard input when there is none) as the conversion looks up\n"
    "an address, and prints one line per input line, in UTF-8:\n"
    "\n"
    "  LINE<tab>COUNT<tab>CODES\n"
    "\n"
    "LINE is the input line number, COUNT the number of candidates and CODES their 7-digit\n"
    "codes in the lookup's order, separated by commas (empty when there is none). Where the\n"
    "window program would offer a choice, every candidate it would list is printed (at most\n"
    "200). The input is UTF-8 or code page 932, told apart as documents are.\n"
    "\n"
    "  --dictionary DIR  the directory of YUBINDIC.DAT or YUBINDIC.MDB\n"
    "                    (default: the directory of this program; when installed, the\n"
    "                    user's in ~/.local/share/kirimo, else the installed one)\n"
    "  --verbose         add, for each candidate, three more columns: the prefecture, the\n"
    "                    address and the note\n"
    "\n"
    "Exit status: 0 done, 1 bad input or no usable dictionary, 2 wrong usage.\n";

const char* kConvertHelp =
    "usage: kirimo-cli convert INPUT [-o OUTPUT] [--dictionary DIR] [--settings KIRIMO.INI]\n"
    "                          [--candidates skip|first]\n"
    "\n"
    "Adds postal codes to the addresses of a text or CSV document as the window program's\n"
    "whole-text conversion does with every match converted without asking. The output keeps\n"
    "the document's encoding (code page 932 or UTF-8, with or without a byte-order mark) and\n"
    "line ends. When the settings ask for a log, it is written as the window program writes\n"
    "it: beside INPUT, named after it with the extension .LOG.\n"
    "\n"
    "  -o OUTPUT         write the converted document here, replacing the file only once it\n"
    "                    is complete (default: standard output)\n"
    "  --dictionary DIR  the directory of YUBINDIC.DAT or YUBINDIC.MDB (default: that of\n"
    "                    the settings file when one is given, else the directory of this\n"
    "                    program, or when installed the user's dictionary)\n"
    "  --settings FILE   take the conversion options from this KIRIMO.INI (default: the\n"
    "                    options of a first start); confirming each match is always off\n"
    "  --candidates skip|first\n"
    "                    where several dictionary entries fit an address: leave it without\n"
    "                    a code (skip, the default) or take the first candidate (first)\n"
    "\n"
    "A text that only looks like an existing postal code is never removed (the window\n"
    "program's question is answered No).\n"
    "\n"
    "Exit status: 0 done, 1 bad input, no usable dictionary or nothing written, 2 wrong usage.\n";

std::u16string WithSeparator(std::u16string dir) {
  if (dir.empty()) dir = u".";
  if (dir.back() != kDirSeparator) dir += kDirSeparator;
  return dir;
}

// The dictionary as the lookup needs it: opened read-only, its indexes built, its address
// order in memory. Returns "" or the reason it cannot serve.
std::string LoadDictionary(const std::u16string& dir, AddressIndex& index) {
  Dictionary dictionary;
  const LookupOpening opened = OpenForLookup(dir, dictionary, index);
  switch (opened.status) {
    case LookupReady::Ready:
      return {};
    case LookupReady::NoDictionary:
      return "no dictionary in " + ToUtf8(dir) + " (neither YUBINDIC.DAT nor YUBINDIC.MDB); make one with\n"
             "  kirimo-cli build-dictionary ken_all.zip --out " + ToUtf8(dir) + " --index\n"
             "or name its directory with --dictionary";
    case LookupReady::NoIndexes:
      // A batch run must not change the file, so it cannot build them itself.
      return ToUtf8(FromPath(dictionary.FilePath())) +
             ": the dictionary has no indexes yet. Build them by starting Kirimo once on it, or\n"
             "make the dictionary again with them:\n"
             "  kirimo-cli build-dictionary ken_all.zip --out " + ToUtf8(dir) + " --index";
    case LookupReady::Failed:
      break;
  }
  return ToUtf8(opened.error);
}

struct InputText {
  std::u16string text;  // line breaks as CR LF
  DocumentFormat format;
  std::string error;
};

InputText DecodeInput(const std::string& bytes, const std::string& name) {
  InputText input;
  // A NUL byte occurs in no text of either encoding: converting such a file would ruin it.
  if (LooksBinary(bytes)) {
    input.error = name + ": a binary file, not a text document";
    return input;
  }
  input.format = DetectFormat(bytes);
  input.text = DecodeDocument(bytes, input.format.encoding);
  return input;
}

std::optional<std::string> ReadWhole(const std::filesystem::path& path, std::string& error) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    error = path.string() + ": a directory, not a document";
    return std::nullopt;
  }
  WholeFile read = ReadWholeFile(path);
  if (read.error != 0) {
    error = path.string() + (std::filesystem::exists(path, ec) ? ": cannot be read" : ": no such file");
    return std::nullopt;
  }
  return std::move(read.bytes);
}

// Lines of a CR LF text; a line break at the very end does not start another line.
std::vector<std::u16string_view> Lines(std::u16string_view text) {
  std::vector<std::u16string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find(kCRLF, start);
    if (end == std::u16string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + kCRLF.size();
  }
  return lines;
}

// ---- lookup ----------------------------------------------------------------------------

// Keeps the candidates the window program would list instead of showing them.
class LookupPort : public UserPort {
 public:
  MsgAnswer Message(std::u16string_view text, MsgButtons, int, MsgIcon, std::u16string_view) override {
    messages.emplace_back(text);
    return MsgAnswer::Ok;
  }
  void PlayWave(std::u16string_view) override {}
  void ProcessEvents() override {}
  std::optional<int> ChooseCandidate(const std::vector<AddressEntry>& candidates, int,
                                     std::u16string_view) override {
    offered = candidates;
    return std::nullopt;
  }
  std::vector<AddressEntry> offered;
  std::vector<std::u16string> messages;
};

}  // namespace

int RunLookup(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
              const CliContext& context) {
  std::optional<std::string> dictionaryDir, file;
  bool verbose = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      out << kLookupHelp;
      return kExitOk;
    } else if (a == "--verbose" || a == "-v") {
      verbose = true;
    } else if (a == "--dictionary") {
      if (i + 1 >= args.size()) {
        err << "kirimo-cli lookup: --dictionary needs a directory\n" << kLookupHelp;
        return kExitUsage;
      }
      dictionaryDir = args[++i];
    } else if (a.size() > 1 && a[0] == '-') {
      err << "kirimo-cli lookup: unknown option " << a << "\n" << kLookupHelp;
      return kExitUsage;
    } else if (!file) {
      file = a;
    } else {
      err << "kirimo-cli lookup: more than one FILE\n" << kLookupHelp;
      return kExitUsage;
    }
  }

  // The input first: a bad file is reported without the wait for the dictionary.
  std::string bytes, error;
  std::string name = "standard input";
  if (file && *file != "-") {
    name = *file;
    std::optional<std::string> read = ReadWhole(ToPath(FromUtf8(*file)), error);
    if (!read) {
      err << "kirimo-cli lookup: " << error << "\n";
      return kExitBadInput;
    }
    bytes = std::move(*read);
  } else if (context.in) {
    bytes.assign(std::istreambuf_iterator<char>(*context.in), std::istreambuf_iterator<char>());
  }
  const InputText input = DecodeInput(bytes, name);
  if (!input.error.empty()) {
    err << "kirimo-cli lookup: " << input.error << "\n";
    return kExitBadInput;
  }

  AddressIndex index;
  const std::string failure =
      LoadDictionary(WithSeparator(FromUtf8(dictionaryDir ? *dictionaryDir : context.appDir)), index);
  if (!failure.empty()) {
    err << "kirimo-cli lookup: " << failure << "\n";
    return kExitBadInput;
  }

  const std::vector<std::u16string_view> lines = Lines(input.text);
  ProgressBar progress(err, context.progress, static_cast<std::int64_t>(lines.size()), "lines");
  std::string text;
  for (std::size_t n = 0; n < lines.size(); ++n) {
    LookupPort port;
    AddressEntry found;
    // The conversion never looks up from a space; neither does this.
    std::u16string_view line = lines[n];
    while (!line.empty() && IsTrimSpace(line.front())) line.remove_prefix(1);
    const bool ok = !line.empty() && LookupAddress(index, line, port, found);
    std::vector<AddressEntry> candidates = port.offered;
    if (candidates.empty() && ok) candidates.push_back(found);

    text += std::to_string(n + 1);
    text += '\t';
    text += std::to_string(candidates.size());
    text += '\t';
    for (std::size_t c = 0; c < candidates.size(); ++c) {
      if (c) text += ',';
      text += ToUtf8(Code7Plain(candidates[c].Code7));
    }
    if (verbose) {
      for (const AddressEntry& e : candidates) {
        text += '\t';
        text += ToUtf8(PrefectureName(e.PrefCode));
        text += '\t';
        text += ToUtf8(e.Address);
        text += '\t';
        text += ToUtf8(e.Note);
      }
    }
    text += '\n';
    for (const std::u16string& m : port.messages) {
      progress.Finish();
      err << "line " << n + 1 << ": " << ToUtf8(m) << "\n";
    }
    if (text.size() >= (1u << 16)) {
      out << text;
      text.clear();
    }
    progress.Update(static_cast<std::int64_t>(n + 1));
  }
  progress.Finish();
  out << text << std::flush;
  if (!out) {
    err << "kirimo-cli lookup: the output could not be written\n";
    return kExitBadInput;
  }
  return kExitOk;
}

// ---- convert ---------------------------------------------------------------------------

namespace {

// The user of a batch run: converts every match, never removes a text that only looks like
// a postal code, and takes the first candidate or none.
class BatchPort : public ConversionPort {
 public:
  BatchPort(bool takeFirst, ProgressBar& progress) : takeFirst_(takeFirst), progress_(progress) {}

  MsgAnswer Message(std::u16string_view text, MsgButtons buttons, int, MsgIcon, std::u16string_view) override {
    if (buttons == MsgButtons::YesNo || buttons == MsgButtons::YesNoCancel) {
      ++questionsAnsweredNo;
      return MsgAnswer::No;
    }
    if (text != kConversionDone) notes.push_back({line_, std::u16string(text)});
    return MsgAnswer::Ok;
  }
  void PlayWave(std::u16string_view) override {}
  void ProcessEvents() override {}
  void ShowLine(std::int64_t lineNumber, const RichTextModel&, bool) override {
    line_ = lineNumber;
    progress_.Update(lineNumber);
  }
  Decision WaitForDecision() override { return Decision::Convert; }
  std::optional<int> ChooseCandidate(const std::vector<AddressEntry>&, int, std::u16string_view) override {
    ++choices;
    if (takeFirst_) return 0;
    return std::nullopt;
  }

  struct Note {
    std::int64_t line;
    std::u16string text;
  };
  std::vector<Note> notes;
  int choices = 0;
  int questionsAnsweredNo = 0;

 private:
  bool takeFirst_;
  ProgressBar& progress_;
  std::int64_t line_ = 0;
};

bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code ec;
  if (std::filesystem::equivalent(a, b, ec)) return true;
  return std::filesystem::weakly_canonical(a, ec) == std::filesystem::weakly_canonical(b, ec);
}

}  // namespace

int RunConvert(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
               const CliContext& context) {
  std::optional<std::string> input, output, dictionaryDir, settingsFile;
  bool takeFirst = false;
  auto usage = [&](const std::string& what) {
    err << "kirimo-cli convert: " << what << "\n" << kConvertHelp;
    return kExitUsage;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::optional<std::string>& into) {
      if (i + 1 >= args.size()) return false;
      into = args[++i];
      return true;
    };
    if (a == "--help" || a == "-h") {
      out << kConvertHelp;
      return kExitOk;
    } else if (a == "-o" || a == "--output") {
      if (!value(output)) return usage(a + " needs a file name");
    } else if (a == "--dictionary") {
      if (!value(dictionaryDir)) return usage("--dictionary needs a directory");
    } else if (a == "--settings") {
      if (!value(settingsFile)) return usage("--settings needs a file name");
    } else if (a == "--candidates") {
      std::optional<std::string> how;
      if (!value(how)) return usage("--candidates needs skip or first");
      if (*how == "first") {
        takeFirst = true;
      } else if (*how == "skip") {
        takeFirst = false;
      } else {
        return usage("--candidates takes skip or first, not " + *how);
      }
    } else if (a.size() > 1 && a[0] == '-') {
      return usage("unknown option " + a);
    } else if (!input) {
      input = a;
    } else {
      return usage("more than one INPUT");
    }
  }
  if (!input) return usage("INPUT is missing");
  const bool toStdout = !output || *output == "-";

  // The document, read whole as the window program reads it.
  std::string error;
  const std::filesystem::path inputPath = std::filesystem::absolute(ToPath(FromUtf8(*input)));
  std::optional<std::string> bytes = ReadWhole(inputPath, error);
  if (!bytes) {
    err << "kirimo-cli convert: " << error << "\n";
    return kExitBadInput;
  }
  const InputText document = DecodeInput(*bytes, *input);
  if (!document.error.empty()) {
    err << "kirimo-cli convert: " << document.error << "\n";
    return kExitBadInput;
  }
  bytes.reset();

  // The settings: a first start's defaults, or the given file read as the program reads it.
  AppState state;
  InitAppState(state, FromUtf8(context.appDir.empty() ? "./" : context.appDir));
  Settings settings = DefaultSettings(state, 0, 0);
  if (settingsFile && !ReadSettingsFile(ToPath(FromUtf8(*settingsFile)), settings)) {
    err << "kirimo-cli convert: " << *settingsFile << ": not a readable settings file\n";
    return kExitBadInput;
  }
  settings.ConfirmEach = 0;
  // The settings dialog guarantees these; a hand-edited file may not.
  if (settings.CheckStart < 1 || (settings.CheckEnd >= 0 && settings.CheckEnd <= settings.CheckStart)) {
    err << "kirimo-cli convert: " << settingsFile.value_or("settings") << ": the recognition range "
        << settings.CheckStart << " to " << settings.CheckEnd << " is not valid\n";
    return kExitBadInput;
  }
  std::u16string dir = dictionaryDir ? FromUtf8(*dictionaryDir)
                       : settingsFile ? settings.DictionaryDir
                                      : FromUtf8(context.appDir);
  AddressIndex index;
  const std::string failure = LoadDictionary(WithSeparator(dir), index);
  if (!failure.empty()) {
    err << "kirimo-cli convert: " << failure << "\n";
    return kExitBadInput;
  }

  // As if the window program had just opened INPUT: the log goes beside it, named after it.
  state.DocumentPath = FromPath(inputPath);
  settings.DocumentDir = DirectoryPart(state.DocumentPath);
  if (settings.WriteLog) {
    const std::filesystem::path log = ToPath(LogPathFor(settings.DocumentDir, state.DocumentPath));
    if (SameFile(log, inputPath) || (!toStdout && SameFile(log, ToPath(FromUtf8(*output))))) {
      err << "kirimo-cli convert: the log " << log.string()
          << " would replace the document itself; no log is written\n";
      settings.WriteLog = 0;
    }
  }
  StartWholeText(state, document.text);
  // The run rebuilds the document from SourceText, so it starts out empty here.
  RichTextModel model;

  std::int64_t totalLines = 1;
  for (std::size_t p = document.text.find(kCRLF); p != std::u16string::npos; p = document.text.find(kCRLF, p + 2))
    ++totalLines;
  ProgressBar progress(err, context.progress, totalLines, "lines");
  BatchPort port(takeFirst, progress);
  RunOptions options;
  options.logEncoding = document.format.encoding;
  const RunResult result = RunConversion(settings, state, index, model, port, options);
  progress.Finish();
  for (const auto& note : port.notes) {
    err << "kirimo-cli convert: ";
    if (note.line > 0) err << "line " << note.line << ": ";
    err << ToUtf8(note.text) << "\n";
  }

  const std::u16string converted = model.Text();
  const EncodedDocument encoded = EncodeDocument(converted, document.format);
  if (encoded.unmappable >= 0) {
    // Never write a character away: the window program would ask to save as UTF-8 instead.
    const TextPlace place = PlaceOf(converted, encoded.unmappable);
    err << "kirimo-cli convert: line " << place.line << ": the character \"" << ToUtf8(place.character)
        << "\" cannot be written in code page 932; nothing written\n";
    return kExitBadInput;
  }
  if (toStdout) {
    out.write(encoded.bytes.data(), static_cast<std::streamsize>(encoded.bytes.size()));
    out.flush();
    if (!out) {
      err << "kirimo-cli convert: the output could not be written\n";
      return kExitBadInput;
    }
  } else {
    std::string reason;
    if (!WriteFileReplacing(FromUtf8(*output), encoded.bytes, reason)) {
      err << "kirimo-cli convert: " << *output << ": cannot be written: " << reason << "\n";
      return kExitBadInput;
    }
  }

  std::ostream& report = toStdout ? err : out;
  report << result.lines << " lines, " << result.converted << " codes inserted";
  if (port.choices > 0)
    report << ", " << port.choices << (takeFirst ? " choices answered with the first candidate"
                                                 : " addresses with several candidates left without a code");
  report << "\n";
  if (settings.WriteLog && !result.logFailed) report << "log: " << ToUtf8(state.LogPath) << "\n";
  return kExitOk;
}

}  // namespace kirimo
