// The batch front end: `lookup` and `convert` run the window program's lookup and conversion
// without a window. The dictionary files are only read, never renamed or scrambled, so both
// work while the window program has the same dictionary open.

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <future>
#include <fstream>
#include <iterator>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <system_error>

#include "app/constants.h"
#include "app/common.h"
#include "app/settings_store.h"
#include "cli.h"
#include "conversion/code_check.h"
#include "conversion/code_column.h"
#include "conversion/code_text.h"
#include "conversion/written_code.h"
#include "conversion/conversion_log.h"
#include "conversion/conversion_run.h"
#include "conversion/conversion_start.h"
#include "conversion/parallel_run.h"
#include "dictionary/dictionary.h"
#include "document/document_file.h"
#include "document/rich_text_model.h"
#include "lookup/lookup.h"
#include "lookup/office_match.h"
#include "lookup/normalize.h"
#include "lookup/refine.h"
#include "document_pieces.h"
#include "progress.h"
#include "text/cp932_table.h"
#include "text/file_output.h"
#include "text/text.h"
#include "text/whole_file.h"

namespace kirimo {

namespace {

const char* kLookupHelp =
    "usage: kirimo-cli lookup [--dictionary DIR] [FILE | ADDRESS...] [--verbose] [--no-refine]\n"
    "                         [--offices] [--threads N]\n"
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
    "An argument written in Japanese that names no file is an ADDRESS: each is looked up as\n"
    "one line (kirimo-cli lookup 東京都千代田区永田町１－７－１).\n"
    "\n"
    "  --dictionary DIR  the directory of YUBINDIC.DAT or YUBINDIC.MDB\n"
    "                    (default: the directory of this program; when installed, the\n"
    "                    user's in ~/.local/share/kirimo, else the installed one)\n"
    "  --verbose         add, for each candidate, three more columns: the prefecture, the\n"
    "                    address and the note; before them, unless --no-refine is given,\n"
    "                    the rule that settled or rewrote the line (\"-\" when the plain\n"
    "                    lookup's answer stands)\n"
    "  --no-refine       the plain lookup alone: no reading of the house number, floor or\n"
    "                    notes, no rewriting of the forms people write (大字, numerals, spaces,\n"
    "                    Kyoto street descriptions, shortened town names)\n"
    "  --offices         where the line holds an office's name after its address (say after\n"
    "                    a comma) and the dictionary holds Japan Post's offices, the office's\n"
    "                    own code\n"
    "  --threads N       look up with N threads (default: one per processor); the output\n"
    "                    is the same whatever N is\n"
    "\n"
    "Exit status: 0 done, 1 bad input or no usable dictionary, 2 wrong usage.\n";

const char* kConvertHelp =
    "usage: kirimo-cli convert INPUT [-o OUTPUT] [--dictionary DIR] [--settings KIRIMO.INI]\n"
    "                          [--candidates skip|first] [--no-refine] [--existing keep|replace]\n"
    "                          [--code-column[=NAME|NUMBER]] [--address-column NAME|NUMBER]\n"
    "                          [--offices] [--threads N]\n"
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
    "                    a code (skip) or take the first candidate (first: the one the\n"
    "                    candidate list selects first, the best-fitting). Default: what\n"
    "                    the settings file chose for conversions without confirmation,\n"
    "                    and skip where it chose to ask or no file is given\n"
    "  --no-refine       recognise with the plain lookup alone (as the settings' refinement\n"
    "                    switched off)\n"
    "  --existing keep|replace\n"
    "                    a line that already holds a code that differs from its address's:\n"
    "                    leave it (keep) or put the address's code in its place (replace).\n"
    "                    A code that is right stays as it is; a line never gets a second one.\n"
    "                    Default: the settings' すでに郵便番号があったら置き換える, keep\n"
    "                    when no settings file is given\n"
    "  --code-column[=NAME|NUMBER]\n"
    "                    a CSV or tab-separated list: write the code alone into the list's\n"
    "                    postal-code column instead of beside the address (as the setting\n"
    "                    郵便番号の入れ方 = 郵便番号の列に入れる). The column is the one NAME\n"
    "                    heads or the NUMBERth (from 1); without either, the one headed\n"
    "                    郵便番号, 〒, 郵便, ZIP or Postal Code, or whose filled cells are\n"
    "                    all postal codes; where there is none, a new column goes in just\n"
    "                    before the address. Empty cells are filled, a code that agrees\n"
    "                    stays, one that differs is replaced as --existing says; every\n"
    "                    other byte of the list stays as it was\n"
    "  --address-column NAME|NUMBER\n"
    "                    the column of the addresses (default: the one where addresses are\n"
    "                    recognised; an address split over neighbouring columns, such as\n"
    "                    都道府県, 市区町村, 町域・番地, is read as one)\n"
    "  --offices         an office of Japan Post's list (in the dictionary when it was built\n"
    "                    with jigyosyo.zip) named in the line at its own address gets its\n"
    "                    own code; the log marks it （事業所）\n"
    "  --threads N       convert with N threads (default: one per processor), a block of\n"
    "                    whole lines (whole records of a list) each; the output and the\n"
    "                    log are the same whatever N is\n"
    "\n"
    "A text that only looks like an existing postal code is never removed (the window\n"
    "program's question is answered No).\n"
    "\n"
    "Exit status: 0 done, 1 bad input, no usable dictionary, nothing written, or a log that was\n"
    "asked for and could not be made or was cut short, 2 wrong usage.\n";

std::u16string WithSeparator(std::u16string dir) {
  if (dir.empty()) dir = u".";
  if (dir.back() != kDirSeparator) dir += kDirSeparator;
  return dir;
}

// The dictionary as the lookup needs it: opened read-only, its indexes built, its address
// order in memory (and Japan Post's offices when they are asked for). Returns "" or the reason
// it cannot serve.
std::string LoadDictionary(const std::u16string& dir, AddressIndex& index, bool withOffices) {
  Dictionary dictionary;
  const LookupOpening opened = OpenForLookup(dir, dictionary, index, withOffices);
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

std::optional<std::string> ReadWhole(const std::filesystem::path& path, std::string& error,
                                     FileStamp* stamp = nullptr) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    error = path.string() + ": a directory, not a document";
    return std::nullopt;
  }
  // A NUL byte ends the reading at once (no text holds one: /dev/zero is refused in its first
  // block), and so does the limit.
  WholeFile read = ReadWholeFile(path, kMaxDocumentBytes, true);
  if (read.binary) {
    error = path.string() + ": a binary file, not a text document";
    return std::nullopt;
  }
  if (read.tooLarge) {
    error = path.string() + ": larger than the limit of 2 GB for a document";
    return std::nullopt;
  }
  if (read.error != 0) {
    error = path.string() + ": " + (read.error == ENOENT ? "no such file" : std::strerror(read.error));
    return std::nullopt;
  }
  if (stamp) *stamp = read.stamp;
  return std::move(read.bytes);
}

// A column named on the command line: a number from 1, or a header.
bool ParseColumnName(const std::string& text, ColumnName& name) {
  if (text.empty()) return false;
  if (text.size() <= 6 && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    const int n = std::stoi(text);
    if (n < 1) return false;
    name.number = n;
    return true;
  }
  name.header = FromUtf8(text);
  return true;
}

// Opens the dictionary (`load`, which returns "" or why it cannot serve) on a thread of its own
// while the caller reads on, where more than one thread is allowed and the system gives one;
// else when its answer is asked for.
std::future<std::string> LoadAlongside(int threads, const std::function<std::string()>& load) {
  if (threads > 1) {
    try {
      return std::async(std::launch::async, load);
    } catch (const std::system_error&) {
      // No thread to be had: one after the other.
    }
  }
  return std::async(std::launch::deferred, load);
}

// Keeps a command's dictionary index to the end of a process that ends with the command: after a
// long list it holds tens of thousands of decoded entries, each a few blocks of the heap, which
// would be freed one by one (milliseconds) just before the system takes the whole heap back at
// once. Declared after the index, so that it is done with first.
class KeptToExit {
 public:
  KeptToExit(const CliContext& context, const AddressIndex& index) : keep_(context.endsProcess), index_(index) {}
  KeptToExit(const KeptToExit&) = delete;
  KeptToExit& operator=(const KeptToExit&) = delete;
  ~KeptToExit() {
    if (!keep_) return;
    try {
      // A copy shares the index's records; it is reachable to the end and never destroyed.
      static auto* kept = new std::vector<AddressIndex>();
      kept->push_back(index_);
    } catch (const std::bad_alloc&) {
      // Then the entries are freed with the index, as in any other process.
    }
  }

 private:
  bool keep_;
  const AddressIndex& index_;
};

// ---- lookup ----------------------------------------------------------------------------

// An argument that is an address rather than a file: it has a character outside ASCII (an
// address is written in Japanese), no directory separator, and names nothing on disk, so a
// file named in Japanese is still read as a file.
bool IsAddressArgument(const std::string& a) {
  if (a.find('/') != std::string::npos) return false;
  if (std::none_of(a.begin(), a.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) return false;
  std::error_code ec;
  return !std::filesystem::exists(std::filesystem::path(a), ec) && !ec;
}

void AppendNumber(std::string& text, std::int64_t n) {
  char digits[24];
  const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, n);
  text.append(digits, end);
}

// Code7Plain in UTF-8, without a string of its own for each code.
void AppendCode7(std::string& text, std::int32_t code7) {
  if (code7 < 0 || code7 > 9999999) {
    text += ToUtf8(Code7Plain(code7));
    return;
  }
  char digits[7];
  for (int i = 6; i >= 0; --i, code7 /= 10) digits[i] = static_cast<char>('0' + code7 % 10);
  text.append(digits, sizeof digits);
}

// Looks up one line of a lookup's input and prints its answer, as --help describes it, onto
// `text`; `found` is room for the candidates. True when the list of candidates was cut at its
// limit.
bool PrintLookup(std::string& text, std::int64_t number, std::u16string_view line, const AddressIndex& index,
                 bool refine, bool verbose, bool offices, std::vector<const AddressEntry*>& found) {
  // The conversion never looks up from a space; neither does this.
  while (!line.empty() && IsTrimSpace(line.front())) line.remove_prefix(1);
  LookupAnswer answer;
  found.clear();
  if (!line.empty()) {
    if (refine) {
      // The candidates as the index holds them: only their codes are printed (and, verbose, their
      // texts), so none is copied.
      answer = LookupAddressRefinedEntries(index, line, found);
    } else {
      answer = LookupAddress(index, line);
      for (const AddressEntry& e : answer.entries) found.push_back(&e);
    }
  }
  // An office named in the line at the address it looked up: the office's own code.
  std::int32_t firstCode = found.empty() ? 0 : found.front()->code7;
  if (offices && index.Offices() && found.size() == 1) {
    if (const Office* o = index.Offices()->Find(index, line, 0, *found.front())) firstCode = o->code7;
  }
  AppendNumber(text, number);
  text += '\t';
  AppendNumber(text, static_cast<std::int64_t>(found.size()));
  text += '\t';
  for (std::size_t c = 0; c < found.size(); ++c) {
    if (c) text += ',';
    AppendCode7(text, c == 0 ? firstCode : found[c]->code7);
  }
  if (verbose) {
    if (refine) {
      text += '\t';
      text += answer.rule.empty() ? std::string("-") : ToUtf8(answer.rule);
    }
    for (const AddressEntry* e : found) {
      text += '\t';
      text += ToUtf8(PrefectureName(e->prefCode));
      text += '\t';
      text += ToUtf8(e->address);
      text += '\t';
      text += ToUtf8(e->note);
    }
  }
  text += '\n';
  return answer.cut && found.size() > 1;
}

// The number of threads given with --threads: 1 to 256.
bool ParseThreads(const std::string& text, int& threads) {
  if (text.empty() || text.size() > 3 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  threads = std::stoi(text);
  return threads >= 1 && threads <= 256;
}

// Bytes of a lookup's input per block of lines handed to a thread.
constexpr std::size_t kLookupBlockBytes = 32 * 1024;

// The lines of a piece of a document's bytes, as DecodeDocument breaks them: at CR LF, CR and
// LF (neither byte occurs inside a character of either encoding), and a last line without a
// break.
std::int64_t CountLines(std::string_view bytes) {
  auto lines = static_cast<std::int64_t>(CountOf(bytes, '\n'));
  for (std::size_t at = bytes.find('\r'); at != std::string_view::npos; at = bytes.find('\r', at + 1)) {
    if (at + 1 == bytes.size() || bytes[at + 1] != '\n') ++lines;
  }
  if (!bytes.empty() && bytes.back() != '\n' && bytes.back() != '\r') ++lines;
  return lines;
}

// Where the block of a document's bytes that begins at `begin` ends: after the first line
// break at or past `begin + bytes` (a CR LF kept whole), or at the end.
std::size_t RawBlockEnd(std::string_view all, std::size_t begin, std::size_t bytes) {
  if (all.size() - begin <= bytes) return all.size();
  const std::size_t at = all.find_first_of("\r\n", begin + bytes);
  if (at == std::string_view::npos) return all.size();
  return all[at] == '\r' && at + 1 < all.size() && all[at + 1] == '\n' ? at + 2 : at + 1;
}

// A line of a lookup's block: where it lies in the block's text.
struct LineAt {
  std::uint32_t start, length;
};

// A line's place in the order a window is looked up in: its first four units after the
// prefecture's name (where the dictionary's keys begin), then its place in the window.
struct Ordered {
  std::uint64_t head;
  std::uint32_t line;  // counted from the window's first
};

bool Before(const Ordered& x, const Ordered& y) { return x.head != y.head ? x.head < y.head : x.line < y.line; }

// A block of a lookup's input decoded: its text and lines, and each line's place in the order
// (counted from the block's first line).
struct DecodedBlock {
  std::u16string text;
  std::vector<LineAt> lines;
  std::vector<Ordered> order;
};

DecodedBlock DecodeLookupBlock(std::string_view bytes, DocumentEncoding encoding) {
  DecodedBlock d;
  // Broken where a document breaks its lines: at CR LF, CR and LF.
  d.text = DecodeText(bytes, encoding);
  const std::u16string_view lines = d.text;
  for (std::size_t start = 0; start < lines.size();) {
    // One comparison for most characters: both breaks are below the space.
    std::size_t lineEnd = start;
    while (lineEnd < lines.size() && (lines[lineEnd] > u'\r' || (lines[lineEnd] != u'\r' && lines[lineEnd] != u'\n')))
      ++lineEnd;
    d.lines.push_back({static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(lineEnd - start)});
    start = lineEnd + (lineEnd + 1 < lines.size() && lines[lineEnd] == u'\r' && lines[lineEnd + 1] == u'\n' ? 2 : 1);
  }
  // Decoding takes room for a unit per byte; the text keeps what it needs.
  d.text.shrink_to_fit();
  d.order.reserve(d.lines.size());
  for (std::size_t i = 0; i < d.lines.size(); ++i) {
    std::u16string_view line = std::u16string_view(d.text).substr(d.lines[i].start, d.lines[i].length);
    while (!line.empty() && IsTrimSpace(line.front())) line.remove_prefix(1);
    std::u16string_view rest;
    StripPrefectureView(line.substr(0, 24), rest);
    std::uint64_t head = 0;
    for (std::size_t k = 0; k < 4; ++k) head = (head << 16) | (k < rest.size() ? rest[k] : 0u);
    d.order.push_back({head, static_cast<std::uint32_t>(i)});
  }
  return d;
}

// Sorts `order` in as many parts as there are threads, each on one, then merges the parts.
void SortInParts(std::vector<Ordered>& order, int threads) {
  const std::size_t parts = std::min<std::size_t>(static_cast<std::size_t>(std::max(threads, 1)),
                                                  std::max<std::size_t>(order.size() / 4096, 1));
  auto at = [&](std::size_t part) {
    return order.begin() + static_cast<std::ptrdiff_t>(order.size() * std::min(part, parts) / parts);
  };
  MapInOrder<bool>(threads, parts, [&](std::size_t p) {
    std::sort(at(p), at(p + 1), Before);
    return true;
  });
  for (std::size_t width = 1; width < parts; width *= 2) {
    for (std::size_t p = 0; p + width < parts; p += 2 * width) std::inplace_merge(at(p), at(p + width), at(p + 2 * width), Before);
  }
}

// The answers of a stretch of a window's order, printed one after the other.
struct Answers {
  std::string text;
  std::vector<std::uint32_t> ends;  // where each line's answer ends in `text`
  std::vector<std::int64_t> cut;    // lines whose list was cut at its limit
};

}  // namespace

int RunLookup(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
              const CliContext& context) {
  std::optional<std::string> dictionaryDir, file;
  std::vector<std::string> addresses;
  bool verbose = false;
  bool refine = true;
  bool offices = false;
  int threads = DefaultThreadCount();
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      out << kLookupHelp;
      return kExitOk;
    } else if (a == "--threads") {
      if (i + 1 >= args.size() || !ParseThreads(args[i + 1], threads)) {
        err << "kirimo-cli lookup: --threads needs a number from 1 to 256\n" << kLookupHelp;
        return kExitUsage;
      }
      ++i;
    } else if (a == "--offices") {
      offices = true;
    } else if (a == "--verbose" || a == "-v") {
      verbose = true;
    } else if (a == "--no-refine") {
      refine = false;
    } else if (a == "--dictionary") {
      if (i + 1 >= args.size()) {
        err << "kirimo-cli lookup: --dictionary needs a directory\n" << kLookupHelp;
        return kExitUsage;
      }
      dictionaryDir = args[++i];
    } else if (a.size() > 1 && a[0] == '-') {
      err << "kirimo-cli lookup: unknown option " << a << "\n" << kLookupHelp;
      return kExitUsage;
    } else if (IsAddressArgument(a)) {
      addresses.push_back(a);
    } else if (!file) {
      file = a;
    } else {
      err << "kirimo-cli lookup: more than one FILE\n" << kLookupHelp;
      return kExitUsage;
    }
  }
  if (file && !addresses.empty()) {
    err << "kirimo-cli lookup: give a FILE or addresses, not both\n" << kLookupHelp;
    return kExitUsage;
  }

  // The input first: a bad file is reported without the wait for the dictionary.
  std::string bytes, error;
  std::string name = "standard input";
  // A regular file is read twice, a piece at a time: once, while the dictionary opens, to tell
  // its encoding from the whole of it, as a document's is; once more to look its lines up.
  // Only a window of it is then held at once. Other input is read whole.
  std::optional<std::filesystem::path> pieced;
  DocumentPieces pieces;  // the second reading, opened first so that a file that cannot be read is told at once
  if (!addresses.empty()) {
    name = "the command line";
    for (const std::string& a : addresses) bytes += a + "\n";
  } else if (file && *file != "-") {
    name = *file;
    const std::filesystem::path path(*file);
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec)) {
      if (const int e = pieces.Open(path); e != 0) {
        err << "kirimo-cli lookup: " << *file << ": " << (e == ENOENT ? "no such file" : std::strerror(e)) << "\n";
        return kExitBadInput;
      }
      pieced = path;
    } else {
      std::optional<std::string> read = ReadWhole(path, error);
      if (!read) {
        err << "kirimo-cli lookup: " << error << "\n";
        return kExitBadInput;
      }
      bytes = std::move(*read);
    }
  } else if (context.in) {
    char block[1 << 16];
    while (context.in->read(block, sizeof block) || context.in->gcount() > 0) {
      const auto n = static_cast<std::size_t>(context.in->gcount());
      if (bytes.size() + n > kMaxDocumentBytes || LooksBinary(std::string_view(block, n))) {
        err << "kirimo-cli lookup: standard input: " << (bytes.size() + n > kMaxDocumentBytes ? "larger than the limit of 2 GB" : "a binary file, not a text document") << "\n";
        return kExitBadInput;
      }
      bytes.append(block, n);
    }
  }
  if (!pieced && LooksBinary(bytes)) {
    err << "kirimo-cli lookup: " << name << ": a binary file, not a text document\n";
    return kExitBadInput;
  }
  // The encoding is told from the whole input while the dictionary opens on a thread of its own.
  AddressIndex index;
  const KeptToExit keptToExit(context, index);
  auto load = [&] {
    return LoadDictionary(WithSeparator(FromUtf8(dictionaryDir ? *dictionaryDir : context.appDir)), index, offices);
  };
  std::future<std::string> loading = LoadAlongside(threads, load);
  DocumentSurvey survey;
  if (pieced) {
    survey = SurveyDocument(*pieced, kMaxDocumentBytes);
    const char* wrong = survey.binary     ? "a binary file, not a text document"
                        : survey.tooLarge ? "larger than the limit of 2 GB for a document"
                        : survey.error == ENOENT ? "no such file"
                        : survey.error != 0      ? std::strerror(survey.error)
                                                 : nullptr;
    if (wrong != nullptr) {
      err << "kirimo-cli lookup: " << name << ": " << wrong << "\n";
      return kExitBadInput;
    }
  }
  const DocumentEncoding encoding = pieced ? survey.format.encoding : DetectFormat(bytes).encoding;
  const std::string failure = loading.get();
  if (!failure.empty()) {
    err << "kirimo-cli lookup: " << failure << "\n";
    return kExitBadInput;
  }

  // The input goes through a window of some tens of thousands of lines at a time. A window is
  // decoded in blocks of whole lines on every thread; its lines are then looked up in the order
  // of their text rather than the list's: lines that begin alike read the same few parts of the
  // dictionary one after the other, which then stay in the processor's cache (the lines of a
  // list are independent of each other, so the answers are the same in any order). The answers
  // are printed in the list's order, block by block. A window bounds what is held at once.
  ProgressBar progress(err, context.progress,
                       context.progress ? (pieced ? survey.lines : CountLines(bytes)) : 0, "lines");
  struct Block {
    std::size_t begin, end;
    std::int64_t firstLine;
  };
  constexpr std::size_t kWindowBytes = std::size_t{3} << 19;  // 1.5 MB of input
  // The windows: of the bytes held, or read from the file into `held` as they are needed. A
  // window ends after a line break (a CR LF whole) at or past its size, or with the input.
  std::string held;
  std::size_t heldTaken = 0;  // bytes of `held` in windows already given
  bool heldAll = !pieced;
  std::size_t windowBase = 0;  // where the window begins in the input
  std::string_view window;
  auto nextWindow = [&]() -> bool {
    windowBase += window.size();
    if (!pieced) {
      const std::string_view all = bytes;
      if (windowBase >= all.size()) return false;
      window = all.substr(windowBase, RawBlockEnd(all, windowBase, kWindowBytes) - windowBase);
      return true;
    }
    constexpr std::size_t kRead = std::size_t{1} << 18;
    if (held.capacity() < kWindowBytes + 2 * kRead) held.reserve(kWindowBytes + 2 * kRead);
    held.erase(0, heldTaken);
    heldTaken = 0;
    while (!heldAll && held.size() < kWindowBytes + kRead) heldAll = !pieces.More(held, kRead);
    if (held.empty()) return false;
    // A break at the very end may be a CR whose LF is still to come, and no break at all means
    // a line longer than the window: more is read first.
    std::size_t cut = RawBlockEnd(held, 0, kWindowBytes);
    while (!heldAll && cut == held.size()) {
      heldAll = !pieces.More(held, kRead);
      cut = RawBlockEnd(held, 0, kWindowBytes);
    }
    heldTaken = cut;
    window = std::string_view(held).substr(0, cut);
    return true;
  };
  std::int64_t nextLine = 1;
  std::vector<Block> blocks;
  constexpr std::size_t kStretch = 512;  // lines of the order looked up by one thread at a time
  std::int64_t looked = 0;
  std::string printed;
  while (nextWindow()) {
    // The window's blocks of whole lines, decoded on every thread.
    blocks.clear();
    for (std::size_t next = 0; next < window.size();) {
      const std::size_t end = RawBlockEnd(window, next, kLookupBlockBytes);
      blocks.push_back({next, end, nextLine});
      nextLine += CountLines(window.substr(next, end - next));
      next = end;
    }
    std::vector<DecodedBlock> decoded = MapInOrder<DecodedBlock>(threads, blocks.size(), [&](std::size_t b) {
      const Block& block = blocks[b];
      // Only the first block can begin with the byte-order mark; a later one that begins with the
      // same character keeps it, as the whole text would.
      const DocumentEncoding blockEncoding =
          windowBase + block.begin > 0 && encoding == DocumentEncoding::Utf8Bom ? DocumentEncoding::Utf8 : encoding;
      return DecodeLookupBlock(window.substr(block.begin, block.end - block.begin), blockEncoding);
    });
    // Where each block's lines begin among the window's.
    std::vector<std::size_t> firstOf(decoded.size() + 1, 0);
    for (std::size_t b = 0; b < decoded.size(); ++b) firstOf[b + 1] = firstOf[b] + decoded[b].lines.size();
    std::vector<Ordered> order;
    order.reserve(firstOf.back());
    for (std::size_t b = 0; b < decoded.size(); ++b) {
      for (const Ordered& o : decoded[b].order) order.push_back({o.head, static_cast<std::uint32_t>(firstOf[b] + o.line)});
      decoded[b].order = std::vector<Ordered>();
    }
    SortInParts(order, threads);
    auto blockOf = [&](std::uint32_t line) {
      return static_cast<std::size_t>(std::upper_bound(firstOf.begin(), firstOf.end(), line) - firstOf.begin()) - 1;
    };

    // The lines looked up in that order, a stretch of it at a time on every thread.
    const std::vector<Answers> answers =
        MapInOrder<Answers>(threads, (order.size() + kStretch - 1) / kStretch, [&](std::size_t a) {
          Answers done;
          std::vector<const AddressEntry*> found;
          const std::size_t first = a * kStretch;
          const std::size_t last = std::min(order.size(), first + kStretch);
          done.ends.reserve(last - first);
          for (std::size_t k = first; k < last; ++k) {
            const std::size_t b = blockOf(order[k].line);
            const DecodedBlock& d = decoded[b];
            const std::size_t i = order[k].line - firstOf[b];
            const std::int64_t n = blocks[b].firstLine + static_cast<std::int64_t>(i);
            const LineAt at = d.lines[i];
            if (PrintLookup(done.text, n, std::u16string_view(d.text).substr(at.start, at.length), index, refine,
                            verbose, offices, found))
              done.cut.push_back(n);
            done.ends.push_back(static_cast<std::uint32_t>(done.text.size()));
          }
          return done;
        });

    // Printed in the list's order, a block at a time (the lines cut at the limit said first).
    std::vector<std::uint32_t> placeOf(order.size());  // each line's place in the order
    for (std::size_t k = 0; k < order.size(); ++k) placeOf[order[k].line] = static_cast<std::uint32_t>(k);
    std::vector<std::int64_t> cut;
    for (const Answers& done : answers) cut.insert(cut.end(), done.cut.begin(), done.cut.end());
    std::sort(cut.begin(), cut.end());
    std::size_t nextCut = 0;
    for (std::size_t b = 0; b < blocks.size(); ++b) {
      const std::size_t count = decoded[b].lines.size();
      for (; nextCut < cut.size() && cut[nextCut] < blocks[b].firstLine + static_cast<std::int64_t>(count); ++nextCut) {
        progress.Finish();
        err << "line " << cut[nextCut] << ": " << ToUtf8(kTooManyCandidates) << "\n";
      }
      printed.clear();
      for (std::size_t i = firstOf[b]; i < firstOf[b + 1]; ++i) {
        const std::size_t k = placeOf[i];
        const Answers& done = answers[k / kStretch];
        const std::size_t j = k % kStretch;
        const std::uint32_t from = j == 0 ? 0 : done.ends[j - 1];
        printed.append(done.text, from, done.ends[j] - from);
      }
      out.write(printed.data(), static_cast<std::streamsize>(printed.size()));
      looked += static_cast<std::int64_t>(count);
      progress.Update(looked);
    }
  }
  // A file read twice must have been the same file both times, to its last byte.
  if (pieced && (pieces.Error() != 0 || pieces.BytesRead() != survey.bytes || !(pieces.Stamp() == survey.stamp) ||
                 !(StampOfFile(*pieced) == survey.stamp))) {
    progress.Finish();
    out << std::flush;
    err << "kirimo-cli lookup: " << name << ": "
        << (pieces.Error() != 0 ? std::strerror(pieces.Error()) : "changed while it was being read") << "\n";
    return kExitBadInput;
  }
  progress.Finish();
  out << std::flush;
  if (!out) {
    err << "kirimo-cli lookup: the output could not be written\n";
    return kExitBadInput;
  }
  return kExitOk;
}

// ---- what convert and check share -------------------------------------------------------

namespace {

// The options of a command that reads a document: convert's and check's alike.
struct DocumentOptions {
  std::optional<std::string> input, dictionaryDir, settingsFile;
  bool refine = true;
  bool offices = false;
  std::optional<ColumnName> codeColumn;
  ColumnName addressColumn;
};

enum class OptionRead { Taken, NotShared, Wrong };

// Reads the option at args[i] (and its value, moving i past it) when it is one the document
// commands share; `wrong` says what is wrong with it. A name that is not an option is left to
// the command (its INPUT).
OptionRead ReadDocumentOption(const std::vector<std::string>& args, std::size_t& i, DocumentOptions& options,
                              std::string& wrong) {
  const std::string& a = args[i];
  auto value = [&](std::optional<std::string>& into) {
    if (i + 1 >= args.size()) return false;
    into = args[++i];
    return true;
  };
  if (a == "--dictionary") {
    if (!value(options.dictionaryDir)) wrong = "--dictionary needs a directory";
  } else if (a == "--settings") {
    if (!value(options.settingsFile)) wrong = "--settings needs a file name";
  } else if (a == "--no-refine") {
    options.refine = false;
  } else if (a == "--offices") {
    options.offices = true;
  } else if (a == "--code-column" || a.starts_with("--code-column=")) {
    options.codeColumn = ColumnName{};
    if (a.size() > 14 && !ParseColumnName(a.substr(14), *options.codeColumn))
      wrong = "--code-column= needs a name or a number";
  } else if (a == "--address-column" || a.starts_with("--address-column=")) {
    std::optional<std::string> name;
    if (a.size() > 17) {
      name = a.substr(17);
    } else if (!value(name)) {
      wrong = "--address-column needs a name or a number";
      return OptionRead::Wrong;
    }
    if (!ParseColumnName(*name, options.addressColumn)) wrong = "--address-column needs a name or a number";
  } else {
    return OptionRead::NotShared;
  }
  return wrong.empty() ? OptionRead::Taken : OptionRead::Wrong;
}

// The settings of a run: a first start's, or the given file's read as the program reads it,
// with the recognition the options ask for. Nothing when the file cannot be read (said on `err`).
std::optional<Settings> RunSettings(const DocumentOptions& options, const CliContext& context, std::ostream& err,
                                    std::string_view command) {
  Settings settings = DefaultSettings(PortablePaths(FromUtf8(context.appDir.empty() ? "./" : context.appDir)), 0, 0);
  if (options.settingsFile && !ReadSettingsFile(ToPath(FromUtf8(*options.settingsFile)), settings)) {
    err << "kirimo-cli " << command << ": " << *options.settingsFile << ": not a readable settings file\n";
    return std::nullopt;
  }
  if (!options.refine) settings.refineLookup = false;
  if (options.offices) settings.useOfficeCodes = true;
  return settings;
}

// The dictionary of a run: the option's directory, else the settings file's, else the
// program's. Returns "" or the reason it cannot serve.
std::string RunDictionary(const DocumentOptions& options, const Settings& settings, const CliContext& context,
                          AddressIndex& index) {
  const std::u16string dir = options.dictionaryDir ? FromUtf8(*options.dictionaryDir)
                             : options.settingsFile ? settings.dictionaryDir
                                                    : FromUtf8(context.appDir);
  return LoadDictionary(WithSeparator(dir), index, settings.useOfficeCodes);
}

}  // namespace

// ---- convert ---------------------------------------------------------------------------

namespace {

// The user of a batch run: converts every match and never removes a text that only looks like
// a postal code. Lists of candidates are answered by the run's rule and never reach it.
class BatchQuestions : public ConversionQuestions {
 public:
  std::optional<Decision> Confirm(const LineInQuestion&) override { return Decision::Convert; }
  CandidateAnswer ChooseCandidate(const LineInQuestion&, const std::vector<AddressEntry>&, int,
                                  std::u16string_view) override {
    return {std::nullopt, CandidateRule::Skip};
  }
  bool IsPostalCode(const LineInQuestion&) override {
    ++questionsAnsweredNo;
    return false;
  }
  void Tell(const LineInQuestion& at, std::u16string_view message) override {
    notes.push_back({at.number, std::u16string(message)});
  }

  struct Note {
    std::int64_t line;
    std::u16string text;
  };
  std::vector<Note> notes;
  int questionsAnsweredNo = 0;
};

// ---- faithful output ---------------------------------------------------------------------

// One physical line of the input: its bytes and the bytes of the line end after it.
struct SourceLine {
  std::string_view text;
  std::string_view end;
};

// The physical line that begins at `start`, which must not lie beyond the end; `start` moves
// to the next one. A line break at the very end is followed by one more, empty line.
// The first CR or LF at or after `from`, or npos. Looked for a stretch at a time with memchr:
// a search for two characters at once goes a byte at a time, and a search for LF alone would
// run to the end of a file whose lines end in CR alone.
std::size_t FindLineBreak(std::string_view bytes, std::size_t from) {
  constexpr std::size_t kStretch = 512;
  while (from < bytes.size()) {
    const std::size_t n = std::min(kStretch, bytes.size() - from);
    const char* const begin = bytes.data() + from;
    const void* const lf = std::memchr(begin, '\n', n);
    const std::size_t span = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - begin) : n;
    if (const void* const cr = std::memchr(begin, '\r', span))
      return from + static_cast<std::size_t>(static_cast<const char*>(cr) - begin);
    if (lf) return from + span;
    from += n;
  }
  return std::string_view::npos;
}

SourceLine NextSourceLine(std::string_view bytes, std::size_t& start) {
  const std::size_t end = FindLineBreak(bytes, start);
  if (end == std::string_view::npos) {
    const SourceLine line{bytes.substr(start), {}};
    start = bytes.size() + 1;
    return line;
  }
  const std::size_t endLength = bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n' ? 2 : 1;
  const SourceLine line{bytes.substr(start, end - start), bytes.substr(end, endLength)};
  start = end + endLength;
  return line;
}

// The first `count` lines of a document's body, decoded, joined with CR LF.
std::u16string FirstLinesOf(std::string_view body, DocumentEncoding encoding, std::size_t count) {
  std::u16string text;
  std::size_t start = 0;
  for (std::size_t n = 0; n < count && start <= body.size(); ++n) {
    const SourceLine line = NextSourceLine(body, start);
    if (n) text += kCRLF;
    text += DecodeDocument(line.text, encoding);
  }
  return text;
}

// The bytes of a line as it was decoded, when its text and its bytes still match.
std::string Encoded(std::u16string_view text, DocumentEncoding encoding) {
  return encoding == DocumentEncoding::Cp932 ? ToCp932(text) : ToUtf8(text);
}

// Where the character at index `chars` of a line's decoded text begins in its bytes, reading
// the bytes as the decoder reads them (a byte it cannot read is one replacement character).
// Counted from the bytes rather than by encoding the text again, since a replacement
// character has no bytes of its own to encode; the caller checks the answer by decoding.
std::size_t ByteOffsetOf(std::string_view bytes, DocumentEncoding encoding, std::size_t chars) {
  std::size_t at = 0;
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  for (std::size_t n = 0; n < chars && at < bytes.size();) {
    const unsigned char b = byte(at);
    if (encoding == DocumentEncoding::Cp932) {
      const bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
      const bool trail = at + 1 < bytes.size() && ((byte(at + 1) >= 0x40 && byte(at + 1) <= 0x7E) ||
                                                   (byte(at + 1) >= 0x80 && byte(at + 1) <= 0xFC));
      at += lead && trail ? 2 : 1;
      ++n;
      continue;
    }
    std::size_t length = b < 0x80 ? 1 : b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 1;
    for (std::size_t k = 1; k < length; ++k) {
      if (at + k >= bytes.size() || (byte(at + k) & 0xC0) != 0x80) {
        length = 1;
        break;
      }
    }
    at += length;
    n += length == 4 ? 2 : 1;  // a character beyond the basic plane is two UTF-16 units
  }
  return at;
}

// The converted document written so that every line the conversion left alone comes out
// byte for byte as it came in (its line end, its bytes, code page 932's duplicate codes), and
// a converted line changes only between its first and last changed character. A line at a
// time: `in` is the line as decoded from `line` and fed, `out` the line the conversion gave.
// False when a character of the changed part cannot be written in the encoding; `bad` is then
// that character.
bool FaithfulLine(const SourceLine& line, std::u16string_view in, std::u16string_view out, DocumentEncoding encoding,
                  std::string& bytes, std::u16string& bad) {
  if (out == in) {
    bytes += line.text;
    bytes += line.end;
    return true;
  }
  // Only what lies between the first and the last changed character is written anew.
  std::size_t head = 0;
  while (head < in.size() && head < out.size() && in[head] == out[head]) ++head;
  std::size_t tail = 0;
  while (tail < in.size() - head && tail < out.size() - head && in[in.size() - 1 - tail] == out[out.size() - 1 - tail])
    ++tail;
  const DocumentEncoding plain = encoding == DocumentEncoding::Utf8Bom ? DocumentEncoding::Utf8 : encoding;
  const auto fits = [&](std::size_t headBytes, std::size_t tailBytes) {
    return headBytes + tailBytes <= line.text.size() &&
           DecodeDocument(line.text.substr(0, headBytes), plain) == in.substr(0, head) &&
           DecodeDocument(line.text.substr(line.text.size() - tailBytes), plain) == in.substr(in.size() - tail);
  };
  std::size_t headBytes = ByteOffsetOf(line.text, plain, head);
  std::size_t tailBytes = line.text.size() - std::min(line.text.size(), ByteOffsetOf(line.text, plain, in.size() - tail));
  // A line the decoder read without a replacement and without surrogates was read a character
  // per whole sequence of bytes, as ByteOffsetOf counts: its offsets are exact, no need to decode
  // the pieces again to see that they fit.
  const bool clean = std::none_of(in.begin(), in.end(), [](char16_t c) { return c == 0xFFFD || (c >= 0xD800 && c <= 0xDFFF); });
  const bool offsetsExact = clean && headBytes + tailBytes <= line.text.size();
  if (!offsetsExact && !fits(headBytes, tailBytes)) {
    headBytes = Encoded(in.substr(0, head), encoding).size();
    tailBytes = Encoded(in.substr(in.size() - tail), encoding).size();
  }
  const bool exact = offsetsExact || fits(headBytes, tailBytes);
  const std::u16string_view middle = exact ? out.substr(head, out.size() - head - tail) : out;
  if (plain == DocumentEncoding::Cp932 && exact) {
    // A part of one line, without a line break: code page 932 from the table where it can be.
    const std::size_t before = bytes.size();
    bytes += line.text.substr(0, headBytes);
    if (AppendCp932(middle, bytes)) {
      bytes += line.text.substr(line.text.size() - tailBytes);
      bytes += line.end;
      return true;
    }
    bytes.resize(before);
  }
  const EncodedDocument encoded = EncodeDocument(middle, {plain, LineEnd::CrLf});
  if (encoded.unmappable >= 0) {
    bad = PlaceOf(middle, encoded.unmappable).character;
    return false;
  }
  if (exact) bytes += line.text.substr(0, headBytes);
  bytes += encoded.bytes;
  if (exact) bytes += line.text.substr(line.text.size() - tailBytes);
  bytes += line.end;
  return true;
}

// ---- blocks of lines on every thread ------------------------------------------------------

// Whole lines of the document's body (whole records of a list), converted on their own.
struct SourceBlock {
  std::string_view bytes;  // the lines with their ends
  std::int64_t firstLine = 1;
  bool last = false;  // ends with the document's last line, the one without an end
  std::shared_ptr<const std::string> owner;  // holds `bytes`
};

// Bytes of a block: enough lines that handing them to a thread costs nothing beside them.
constexpr std::size_t kBlockBytes = 64 * 1024;

// Cuts the body into blocks at line ends; in a list (a separator given) only where no quoted
// cell goes on into the next line, read as the list's records are read. The body is `data`
// from `from` on, and whatever `more` appends after it (nothing when there is no `more`).
class BlockCutter {
 public:
  BlockCutter(std::shared_ptr<const std::string> data, std::size_t from, char16_t separator,
              std::function<bool(std::string&)> more)
      : data_(std::move(data)), at_(from), separator_(static_cast<char>(separator)), more_(std::move(more)) {}

  std::optional<SourceBlock> Next() {
    if (done_) return std::nullopt;
    std::size_t p = at_;
    std::int64_t lines = 0;
    bool cellStart = true;
    for (;;) {
      std::string_view body = *data_;
      // A CR at the end of what has come may have its LF in what comes next.
      if ((p >= body.size() || (p + 1 == body.size() && body[p] == '\r')) && Refill(p)) continue;
      if (p >= body.size()) break;
      const char c = body[p];
      if (c == '\r' || c == '\n') {
        p += c == '\r' && p + 1 < body.size() && body[p + 1] == '\n' ? 2 : 1;
        ++lines;
        cellStart = true;
        if (p >= at_ + kBlockBytes && !quoted_) {
          const SourceBlock block{body.substr(at_, p - at_), line_, false, data_};
          at_ = p;
          line_ += lines;
          return block;
        }
        continue;
      }
      if (separator_ != 0) {
        // As the records are read: a quote opens only at the start of a cell, and two quotes
        // inside one are a quote.
        if (quoted_) {
          if (c == '"') {
            if (p + 1 == body.size() && Refill(p)) continue;
            if (p + 1 < body.size() && body[p + 1] == '"') {
              ++p;
            } else {
              quoted_ = false;
            }
          }
        } else if (c == separator_) {
          cellStart = true;
        } else {
          if (c == '"' && cellStart) quoted_ = true;
          cellStart = false;
        }
      } else {
        // Nothing to read inside a line of text: straight to the next line end.
        const std::size_t end = FindLineBreak(body, p);
        p = end == std::string_view::npos ? body.size() : end;
        continue;
      }
      ++p;
    }
    done_ = true;
    return SourceBlock{std::string_view(*data_).substr(at_), line_, true, data_};
  }

 private:
  // The bytes from the block being cut on, with the next ones after them; `p` moves with
  // them. False at the end of the document.
  bool Refill(std::size_t& p) {
    if (!more_) return false;
    auto next = std::make_shared<std::string>();
    next->reserve(data_->size() - at_ + kPieceBytes);
    next->append(*data_, at_, std::string::npos);
    if (!more_(*next)) {
      more_ = nullptr;
      return false;
    }
    p -= at_;
    at_ = 0;
    data_ = std::move(next);
    return true;
  }

  std::shared_ptr<const std::string> data_;
  std::size_t at_ = 0;
  char separator_;
  std::function<bool(std::string&)> more_;
  std::int64_t line_ = 1;
  bool quoted_ = false;
  bool done_ = false;
};

// A block converted: its output bytes, log, notes and counts.
struct ConvertedBlock {
  std::string bytes;
  std::string log;  // the log's records, in the log's encoding (none when no log is written)
  std::vector<BatchQuestions::Note> notes;
  std::int64_t lines = 0;
  std::int64_t codes = 0;
  std::int64_t firstTaken = 0;
  LineCounts counts;
  std::int64_t badLine = 0;  // the first line with a character the encoding cannot write
  std::u16string badCharacter;
};

struct ConvertedTotals {
  std::int64_t lines = 0;
  std::int64_t codes = 0;
  std::int64_t firstTaken = 0;
  LineCounts counts;
  void Add(const ConvertedBlock& block) {
    lines += block.lines;
    codes += block.codes;
    firstTaken += block.firstTaken;
    counts.converted += block.counts.converted;
    counts.several += block.counts.several;
    counts.declined += block.counts.declined;
    counts.unrecognised += block.counts.unrecognised;
    counts.kept += block.counts.kept;
  }
};

// Converts a block as the whole document's run converts its lines: nothing a line's
// conversion depends on comes from the lines before it in a batch run (nobody answers, so the
// run's rules never change).
ConvertedBlock ConvertSourceBlock(const SourceBlock& block, const Settings& settings, const AddressIndex& index,
                                  const std::optional<ListLayout>& layout, DocumentEncoding encoding,
                                  std::optional<DocumentEncoding> logEncoding) {
  ConvertedBlock out;
  out.bytes.reserve(block.bytes.size() + block.bytes.size() / 4 + 16);
  const DocumentEncoding plain = encoding == DocumentEncoding::Utf8Bom ? DocumentEncoding::Utf8 : encoding;
  BatchQuestions questions;
  const CancellationToken never;
  auto emit = [&](const SourceLine& line, std::u16string_view in, std::u16string_view result, std::int64_t number) {
    if (out.badLine > 0) return;
    if (!FaithfulLine(line, in, result, encoding, out.bytes, out.badCharacter)) {
      out.badLine = number;
      out.bytes.clear();
    }
  };
  const std::string_view bytes = block.bytes;
  // A block ends after a line end; only the last has the line after the document's last end.
  auto more = [&](std::size_t start) { return block.last ? start <= bytes.size() : start < bytes.size(); };
  if (layout) {
    ColumnConversion columns(settings, index, *layout, questions, never);
    columns.StartAtLine(block.firstLine);
    // A record comes out once its last line is in: its lines wait, bytes and text.
    std::deque<std::pair<SourceLine, std::u16string>> waiting;
    std::int64_t emitted = block.firstLine - 1;
    for (std::size_t start = 0; more(start);) {
      const SourceLine line = NextSourceLine(bytes, start);
      std::u16string in;
      DecodeLine(line.text, plain, in);
      columns.Feed(in, line.end.empty() ? std::u16string_view() : kCRLF);
      waiting.emplace_back(line, std::move(in));
      if (!more(start)) columns.Finish();
      for (const ColumnConversion::OutLine& done : columns.TakeLines()) {
        const auto& [source, text] = waiting.front();
        emit(source, text, done.text, ++emitted);
        waiting.pop_front();
      }
    }
    if (logEncoding)
      for (const LogRecord& r : columns.TakeLog()) AppendLogRecord(out.log, r, *logEncoding);
    out.lines = columns.LinesFed() - (block.firstLine - 1);
    out.codes = columns.CodesWritten();
    out.firstTaken = columns.FirstTaken();
    out.counts = columns.Counts();
  } else {
    LineConversion lines(settings, index, questions, never);
    lines.StartAtLine(block.firstLine);
    std::u16string in;
    for (std::size_t start = 0; more(start);) {
      const SourceLine line = NextSourceLine(bytes, start);
      DecodeLine(line.text, plain, in);
      const std::u16string_view lineEnd = line.end.empty() ? std::u16string_view() : kCRLF;
      lines.Feed(in, lineEnd);
      std::u16string_view result = lines.Output().text;
      if (result.ends_with(lineEnd)) result.remove_suffix(lineEnd.size());
      emit(line, in, result, lines.LineNumber());
      lines.ClearOutput();
    }
    if (logEncoding)
      for (const LogRecord& r : lines.TakeLog()) AppendLogRecord(out.log, r, *logEncoding);
    out.lines = lines.LinesFinished();
    out.codes = lines.CodesInserted();
    out.firstTaken = lines.FirstTaken();
    out.counts = lines.Counts();
  }
  out.notes = std::move(questions.notes);
  return out;
}

// Output that may go out only once the whole document is known to be writable (standard
// output, a device): held in memory up to a limit and beyond it in an unnamed temporary file,
// so that a huge list's output is not held in memory whole.
class HeldOutput {
 public:
  explicit HeldOutput(std::size_t inMemory) : limit_(inMemory) {}
  ~HeldOutput() { Clear(); }
  HeldOutput(const HeldOutput&) = delete;
  HeldOutput& operator=(const HeldOutput&) = delete;

  void Add(std::string_view bytes) {
    if (failed_) return;
    memory_ += bytes;
    if (memory_.size() < limit_) return;
    if (!spill_) spill_ = std::tmpfile();
    if (!spill_ || std::fwrite(memory_.data(), 1, memory_.size(), spill_) != memory_.size()) {
      error_ = errno != 0 ? errno : EIO;
      failed_ = true;
    }
    memory_.clear();
  }
  void Clear() {
    memory_ = std::string();
    if (spill_) std::fclose(spill_);
    spill_ = nullptr;
  }
  // Everything, in order, to `sink` (false from it stops); false when a part was lost.
  template <typename Sink>
  bool Drain(Sink&& sink) {
    if (failed_) return false;
    if (spill_) {
      if (std::fflush(spill_) != 0 || std::fseek(spill_, 0, SEEK_SET) != 0) return Fail();
      std::string buffer(std::size_t{1} << 20, '\0');
      for (;;) {
        const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), spill_);
        if (n > 0 && !sink(std::string_view(buffer.data(), n))) return false;
        if (n < buffer.size()) break;
      }
      if (std::ferror(spill_)) return Fail();
    }
    return sink(std::string_view(memory_));
  }
  // Why the temporary file failed.
  std::string Reason() const { return std::strerror(error_); }

 private:
  bool Fail() {
    error_ = errno != 0 ? errno : EIO;
    failed_ = true;
    return false;
  }
  std::size_t limit_;
  std::string memory_;
  std::FILE* spill_ = nullptr;
  bool failed_ = false;
  int error_ = 0;
};

bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code ec;
  if (std::filesystem::equivalent(a, b, ec)) return true;
  return std::filesystem::weakly_canonical(a, ec) == std::filesystem::weakly_canonical(b, ec);
}

}  // namespace

int RunConvert(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
               const CliContext& context) {
  DocumentOptions options;
  std::optional<std::string> output;
  std::optional<CandidateRule> candidates;
  std::optional<bool> replaceExisting;
  int threads = DefaultThreadCount();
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
    std::string wrong;
    const OptionRead shared = ReadDocumentOption(args, i, options, wrong);
    if (shared == OptionRead::Wrong) return usage(wrong);
    if (shared == OptionRead::Taken) continue;
    if (a == "--help" || a == "-h") {
      out << kConvertHelp;
      return kExitOk;
    } else if (a == "-o" || a == "--output") {
      if (!value(output)) return usage(a + " needs a file name");
    } else if (a == "--threads") {
      std::optional<std::string> n;
      if (!value(n) || !ParseThreads(*n, threads)) return usage("--threads needs a number from 1 to 256");
    } else if (a == "--existing") {
      std::optional<std::string> how;
      if (!value(how) || (*how != "keep" && *how != "replace")) return usage("--existing takes keep or replace");
      replaceExisting = *how == "replace";
    } else if (a == "--candidates") {
      std::optional<std::string> how;
      if (!value(how)) return usage("--candidates needs skip or first");
      if (*how == "first") {
        candidates = CandidateRule::First;
      } else if (*how == "skip") {
        candidates = CandidateRule::Skip;
      } else {
        return usage("--candidates takes skip or first, not " + *how);
      }
    } else if (a.size() > 1 && a[0] == '-') {
      return usage("unknown option " + a);
    } else if (!options.input) {
      options.input = a;
    } else {
      return usage("more than one INPUT");
    }
  }
  const std::optional<std::string>& input = options.input;
  const std::optional<std::string>& settingsFile = options.settingsFile;
  const std::optional<ColumnName>& codeColumn = options.codeColumn;
  const ColumnName& addressColumn = options.addressColumn;
  if (!input) return usage("INPUT is missing");
  const bool toStdout = !output || *output == "-";

  // The document, read whole as the window program reads it.
  std::string error;
  // The names as given, byte for byte: a name that is not UTF-8 is still a name.
  const std::filesystem::path inputPath = std::filesystem::absolute(std::filesystem::path(*input));
  FileStamp inputStamp;
  // A large file is read in pieces, twice (see DocumentPieces), so that memory does not grow
  // with it; anything else is read whole, once.
  std::error_code sizeError;
  const bool inPieces = std::filesystem::is_regular_file(inputPath, sizeError) &&
                        std::filesystem::file_size(inputPath, sizeError) > kPiecesAbove && !sizeError;
  DocumentPieces pieces;
  DocumentSurvey survey;
  auto bytes = std::make_shared<std::string>();  // the document, or its first piece
  if (inPieces) {
    survey = SurveyDocument(inputPath, kMaxDocumentBytes);
    if (survey.binary || survey.tooLarge || survey.error != 0) {
      err << "kirimo-cli convert: " << inputPath.string() << ": "
          << (survey.binary     ? "a binary file, not a text document"
              : survey.tooLarge ? "larger than the limit of 2 GB for a document"
                                : std::strerror(survey.error))
          << "\n";
      return kExitBadInput;
    }
    inputStamp = survey.stamp;
    if (const int failed = pieces.Open(inputPath); failed != 0) {
      err << "kirimo-cli convert: " << inputPath.string() << ": " << std::strerror(failed) << "\n";
      return kExitBadInput;
    }
    pieces.More(*bytes);
  } else {
    std::optional<std::string> whole = ReadWhole(inputPath, error, &inputStamp);
    if (!whole) {
      err << "kirimo-cli convert: " << error << "\n";
      return kExitBadInput;
    }
    *bytes = std::move(*whole);
  }
  // A NUL byte occurs in no text of either encoding: converting such a file would ruin it.
  if (LooksBinary(*bytes)) {
    err << "kirimo-cli convert: " << *input << ": a binary file, not a text document\n";
    return kExitBadInput;
  }
  // The settings: a first start's defaults, or the given file read as the program reads it.
  std::optional<Settings> read = RunSettings(options, context, err, "convert");
  if (!read) return kExitBadInput;
  Settings& settings = *read;
  settings.confirmEach = false;
  // A code that differs: the option, else the settings file's choice, else kept.
  settings.replaceExisting = replaceExisting ? *replaceExisting : settingsFile && settings.replaceExisting;
  // Nobody is there to answer a list: the option, else the settings' choice, else skip.
  if (candidates) {
    settings.candidatesWithoutConfirm = *candidates;
  } else if (settings.candidatesWithoutConfirm == CandidateRule::Ask) {
    settings.candidatesWithoutConfirm = CandidateRule::Skip;
  }
  const bool takeFirst = settings.candidatesWithoutConfirm == CandidateRule::First;
  // The settings dialog guarantees these; a hand-edited file may not.
  if (settings.checkStart < 1 || (settings.checkEnd >= 0 && settings.checkEnd <= settings.checkStart)) {
    err << "kirimo-cli convert: " << settingsFile.value_or("settings") << ": the recognition range "
        << settings.checkStart << " to " << settings.checkEnd << " is not valid\n";
    return kExitBadInput;
  }
  // The encoding is told from the whole document while the dictionary opens on a thread of its
  // own.
  AddressIndex index;
  const KeptToExit keptToExit(context, index);
  auto load = [&] { return RunDictionary(options, settings, context, index); };
  std::future<std::string> loading = LoadAlongside(threads, load);
  const DocumentFormat format = inPieces ? survey.format : DetectFormat(*bytes);
  const std::string failure = loading.get();
  if (!failure.empty()) {
    err << "kirimo-cli convert: " << failure << "\n";
    return kExitBadInput;
  }

  // The code in a column of its own: where the columns are, from the list's first records.
  std::string_view body = *bytes;  // of a large document, its first piece
  std::optional<ListLayout> layout;
  if (codeColumn || settings.codeInColumn) {
    std::string_view head = body;
    if (head.starts_with("\xEF\xBB\xBF")) head.remove_prefix(3);
    const DocumentEncoding plainEncoding =
        format.encoding == DocumentEncoding::Utf8Bom ? DocumentEncoding::Utf8 : format.encoding;
    const LayoutFinding found = FindListLayout(FirstRecords(FirstLinesOf(head, plainEncoding, 400), 200), index,
                                               settings, codeColumn.value_or(ColumnName{}), addressColumn);
    if (found.issue == LayoutIssue::NotAList && !codeColumn) {
      err << "kirimo-cli convert: " << *input << ": not a list with columns; the codes go beside the addresses\n";
    } else if (found.issue != LayoutIssue::None) {
      err << "kirimo-cli convert: " << *input << ": " << ToUtf8(found.message);
      if (found.issue == LayoutIssue::Unclear) {
        err << " (columns";
        for (const int c : found.contenders) err << " " << c + 1;
        err << "); name it with --address-column";
      }
      err << "\n";
      return kExitBadInput;
    } else {
      layout = found.layout;
    }
  }

  // As if the window program had just opened INPUT: the log goes beside it, named after it.
  const std::u16string documentPath = FromPath(inputPath);
  settings.documentDir = DirectoryPart(documentPath);
  if (settings.writeLog) {
    const std::filesystem::path log = ToPath(LogPathFor(settings.documentDir, documentPath));
    if (SameFile(log, inputPath) || (!toStdout && SameFile(log, std::filesystem::path(*output)))) {
      err << "kirimo-cli convert: the log " << log.string()
          << " would replace the document itself; no log is written\n";
      settings.writeLog = false;
    }
  }
  // The document goes through a line at a time: decoded, converted and written before the
  // next is read, so that only the input's bytes and the current line are held.
  std::string pending;  // output bytes not yet handed to the file
  const bool bom = format.encoding == DocumentEncoding::Utf8Bom && body.starts_with("\xEF\xBB\xBF");
  if (bom) body.remove_prefix(3);
  std::int64_t totalLines = 1;
  for (std::size_t p = FindLineBreak(body, 0); !inPieces && p != std::string_view::npos; p = FindLineBreak(body, p)) {
    ++totalLines;
    p += body.substr(p, 2) == "\r\n" ? 2 : 1;
  }
  if (inPieces) totalLines = survey.lines;
  ProgressBar progress(err, context.progress, totalLines, "lines");
  BatchQuestions questions;
  ConversionLog log;
  const LogStart logStart = StartConversionLog(log, settings, documentPath, format.encoding);
  if (logStart.failed) questions.notes.push_back({0, logStart.message});
  if (layout) log.Record(LogRecord(LogRecord::Kind::Note, 0, DescribeLayout(*layout), u"", false));

  // A file is written as the lines come, through a temporary that takes its place only once
  // the whole document is in it. Standard output and a device get nothing until the document
  // is known to be writable as a whole, as before.
  FileOutput file;
  std::string openFailure;
  bool opened = false;
  if (!toStdout) opened = file.Open(std::filesystem::path(*output), openFailure);
  // Converting a file into itself: a line another program added meanwhile must not be lost.
  if (opened && !file.Direct() && inputStamp.valid && StampOfFile(file.Target()).inode == inputStamp.inode &&
      StampOfFile(file.Target()).device == inputStamp.device)
    file.ExpectUnchanged(inputStamp);
  const bool streaming = opened && !file.Direct();
  constexpr std::size_t kBatchBytes = std::size_t{1} << 20;
  // Standard output and a device: held, in memory as far as the context says, then in a
  // temporary file, and written once the whole document is in.
  HeldOutput held(context.heldInMemory);
  if (bom) pending = "\xEF\xBB\xBF";

  std::int64_t badLine = 0;  // > 0: this line holds a character the encoding cannot write
  std::u16string badCharacter;
  ConvertedTotals totals;
  // Blocks of whole lines (whole records of a list) converted on every thread, each on its
  // own, and written in their order: the output is that of one thread.
  BlockCutter cutter(bytes, static_cast<std::size_t>(body.data() - bytes->data()),
                     layout ? layout->separator : char16_t{0},
                     inPieces ? std::function<bool(std::string&)>([&](std::string& into) { return pieces.More(into); })
                              : nullptr);
  bytes.reset();
  // The log's records are made beside the lines they tell of, on the blocks' threads.
  const std::optional<DocumentEncoding> logEncoding =
      log.IsOpen() ? std::optional<DocumentEncoding>(log.Encoding()) : std::nullopt;
  auto convertBlock = [&](const SourceBlock& block) {
    return ConvertSourceBlock(block, settings, index, layout, format.encoding, logEncoding);
  };
  auto write = [&](ConvertedBlock& done) {
    if (badLine == 0 && done.badLine > 0) {
      badLine = done.badLine;
      badCharacter = done.badCharacter;
      pending.clear();
      held.Clear();
    }
    if (badLine == 0) {
      pending += done.bytes;
      if (!toStdout && !opened) {
        pending.clear();  // the failure to open is told once the document is known to be writable
      } else if (streaming) {
        if (pending.size() >= kBatchBytes) {
          file.Write(pending);
          pending.clear();
        }
      } else {
        held.Add(pending);
        pending.clear();
      }
    }
    log.RecordBytes(done.log);
    questions.notes.insert(questions.notes.end(), done.notes.begin(), done.notes.end());
    totals.Add(done);
    progress.Update(totals.lines);
    return true;
  };
  InOrder<SourceBlock, ConvertedBlock>(threads, 4 * static_cast<std::size_t>(threads), [&] { return cutter.Next(); },
                                       convertBlock, write);
  progress.Finish();
  for (const auto& note : questions.notes) {
    err << "kirimo-cli convert: ";
    if (note.line > 0) err << "line " << note.line << ": ";
    err << ToUtf8(note.text) << "\n";
  }
  // A document read in pieces must be the one the first reading saw, to its last byte.
  if (inPieces && (pieces.Error() != 0 || pieces.BytesRead() != survey.bytes || !(StampOfFile(inputPath) == inputStamp))) {
    err << "kirimo-cli convert: " << *input << ": "
        << (pieces.Error() != 0 ? std::strerror(pieces.Error()) : "changed while it was being converted")
        << "; nothing written\n";
    return kExitBadInput;
  }
  if (badLine > 0) {
    // Never write a character away: the window program would ask to save as UTF-8 instead.
    // The temporary file is dropped with `file`, and the old file stays as it was.
    err << "kirimo-cli convert: line " << badLine << ": the character \"" << ToUtf8(badCharacter)
        << "\" cannot be written in code page 932; nothing written\n";
    return kExitBadInput;
  }
  if (!streaming) {
    held.Add(pending);
    pending = std::string();
  }
  if (toStdout) {
    const bool whole = held.Drain([&](std::string_view part) {
      out.write(part.data(), static_cast<std::streamsize>(part.size()));
      return static_cast<bool>(out);
    });
    out.flush();
    if (!whole || !out) {
      err << "kirimo-cli convert: the output could not be written" << (whole ? "" : ": " + held.Reason()) << "\n";
      return kExitBadInput;
    }
  } else {
    std::string reason = openFailure;
    const bool whole = streaming || held.Drain([&](std::string_view part) { return file.Write(part); });
    if (!whole && reason.empty()) reason = held.Reason();
    if (!opened || !whole || !(file.Write(pending), file.Commit(reason))) {
      // The log tells of an output that was written; the old one stays (dropped with `log`).
      err << "kirimo-cli convert: " << *output << ": cannot be written: " << reason << "\n";
      return kExitBadInput;
    }
    if (!file.Note().empty()) err << "kirimo-cli convert: " << file.Note() << "\n";
  }
  log.End(true);
  if (log.Failed()) err << "kirimo-cli convert: " << ToUtf8(LogWriteFailureMessage(logStart.path, log.Reason())) << "\n";

  std::ostream& report = toStdout ? err : out;
  const LineCounts& counts = totals.counts;
  report << totals.lines << " lines, " << totals.codes
         << (layout ? " codes written into the column" : " codes inserted");
  if (counts.kept > 0) report << ", " << counts.kept << " lines kept their own code";
  const std::int64_t choices = takeFirst ? totals.firstTaken : counts.several;
  if (choices > 0)
    report << ", " << choices << (takeFirst ? " choices answered with the first candidate"
                                            : " addresses with several candidates left without a code");
  report << "\n";
  const bool logIncomplete = log.Failed();
  if (settings.writeLog && !logStart.failed && !logIncomplete) report << "log: " << ToUtf8(logStart.path) << "\n";
  if (logIncomplete) {
    err << "kirimo-cli convert: the log " << ToUtf8(logStart.path) << " is incomplete\n";
    return kExitBadInput;
  }
  // A log that was asked for and could not be made is a failure too, not only a warning.
  if (logStart.failed && !logStart.path.empty()) return kExitBadInput;
  return kExitOk;
}

}  // namespace kirimo

namespace kirimo {

namespace {

const char* kCheckHelp =
    "usage: kirimo-cli check FILE [--dictionary DIR] [--settings KIRIMO.INI] [--offices]\n"
    "                        [--no-refine] [--code-column[=NAME|NUMBER]] [--address-column NAME|NUMBER]\n"
    "\n"
    "Checks the postal codes a document already holds against their addresses, and changes\n"
    "nothing. A code is read from the list's postal-code column (found as convert\n"
    "--code-column finds it) or, in a line of text, where a code stands (behind 〒, or a\n"
    "7-digit code as a field of its own). For each line with a written code it prints, in\n"
    "UTF-8:\n"
    "\n"
    "  LINE<tab>WRITTEN<tab>FOUND<tab>VERDICT\n"
    "\n"
    "VERDICT is ok (FOUND is the code, the same), differs (FOUND is the address's code) or\n"
    "unsettled (the address needs a choice, FOUND lists the candidates' codes, or it is not\n"
    "recognised, FOUND is empty). A summary goes to standard error.\n"
    "\n"
    "  --dictionary DIR  the directory of YUBINDIC.DAT or YUBINDIC.MDB\n"
    "  --settings FILE   the recognition options and code markers of this KIRIMO.INI\n"
    "  --offices         an office's own code counts as right where the line names the\n"
    "                    office at its address\n"
    "  --no-refine       recognise with the plain lookup alone\n"
    "  --code-column[=NAME|NUMBER], --address-column NAME|NUMBER\n"
    "                    the list's columns, as for convert\n"
    "\n"
    "Exit status: 0 nothing differs, 3 some code differs from its address's, 1 bad input or\n"
    "no usable dictionary, 2 wrong usage.\n";

}  // namespace

int RunCheck(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const CliContext& context) {
  DocumentOptions options;
  auto usage = [&](const std::string& what) {
    err << "kirimo-cli check: " << what << "\n" << kCheckHelp;
    return kExitUsage;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    std::string wrong;
    const OptionRead shared = ReadDocumentOption(args, i, options, wrong);
    if (shared == OptionRead::Wrong) return usage(wrong);
    if (shared == OptionRead::Taken) continue;
    if (a == "--help" || a == "-h") {
      out << kCheckHelp;
      return kExitOk;
    } else if (a.size() > 1 && a[0] == '-') {
      return usage("unknown option " + a);
    } else if (!options.input) {
      options.input = a;
    } else {
      return usage("more than one FILE");
    }
  }
  const std::optional<std::string>& input = options.input;
  const std::optional<ColumnName>& codeColumn = options.codeColumn;
  const ColumnName& addressColumn = options.addressColumn;
  if (!input) return usage("FILE is missing");
  std::string error;
  std::optional<std::string> bytes = ReadWhole(std::filesystem::path(*input), error);
  if (!bytes) {
    err << "kirimo-cli check: " << error << "\n";
    return kExitBadInput;
  }
  const InputText text = DecodeInput(*bytes, *input);
  if (!text.error.empty()) {
    err << "kirimo-cli check: " << text.error << "\n";
    return kExitBadInput;
  }
  bytes.reset();
  std::optional<Settings> read = RunSettings(options, context, err, "check");
  if (!read) return kExitBadInput;
  Settings& settings = *read;
  if (settings.checkStart < 1) settings.checkStart = 1;
  AddressIndex index;
  const KeptToExit keptToExit(context, index);
  const std::string failure = RunDictionary(options, settings, context, index);
  if (!failure.empty()) {
    err << "kirimo-cli check: " << failure << "\n";
    return kExitBadInput;
  }
  // A list whose code column can be told is read by its columns; any other text line by line.
  std::optional<ListLayout> layout;
  const LayoutFinding found = FindListLayout(FirstRecords(text.text, 200), index, settings,
                                             codeColumn.value_or(ColumnName{}), addressColumn);
  const bool wanted = codeColumn || addressColumn.Given() || settings.codeInColumn;
  if (found.issue == LayoutIssue::None && (found.layout.codeColumn >= 0 || wanted)) {
    if (found.layout.codeColumn >= 0) layout = found.layout;
  } else if (wanted && found.issue != LayoutIssue::None && (codeColumn || addressColumn.Given())) {
    err << "kirimo-cli check: " << *input << ": " << ToUtf8(found.message);
    if (found.issue == LayoutIssue::Unclear) {
      err << " (columns";
      for (const int c : found.contenders) err << " " << c + 1;
      err << "); name it with --address-column";
    }
    err << "\n";
    return kExitBadInput;
  }
  CheckCounts counts;
  const std::vector<CheckRow> rows = CheckText(text.text, settings, index, layout, &counts);
  std::string printed;
  for (const CheckRow& row : rows) {
    printed += std::to_string(row.line);
    printed += '\t';
    printed += ToUtf8(ShowCode(row.written.digits));
    printed += '\t';
    for (std::size_t c = 0; c < row.found.size(); ++c) {
      if (c) printed += ',';
      printed += ToUtf8(Code7Hyphenated(row.found[c].code7));
    }
    printed += '\t';
    printed += VerdictName(row.verdict);
    printed += '\n';
    if (printed.size() >= (1u << 16)) {
      out << printed;
      printed.clear();
    }
  }
  out << printed << std::flush;
  if (!out) {
    err << "kirimo-cli check: the output could not be written\n";
    return kExitBadInput;
  }
  err << rows.size() << " lines with a written code: " << counts.ok << " ok, " << counts.differs << " differ, "
      << counts.unsettled << " unsettled";
  if (layout) err << " (" << ToUtf8(DescribeLayout(*layout)) << ")";
  err << "\n";
  return counts.differs > 0 ? kExitDiffers : kExitOk;
}

}  // namespace kirimo
