/*
 * Runs the kirimo-cli command line by matching its first word against a fixed table of subcommands
 * and passing that handler the remaining words, both output streams and the context.
 * build-dictionary reads one or two source files and works out from their contents which is the
 * address file and which is the office file. It then parses the address file, writes the stored
 * dictionary into the chosen directory and prints counts and the elapsed time. Each path returns
 * one of the exit codes from cli.h: 0 done, 1 bad input, 2 wrong usage.
 */
#include "cli.h"

#include <chrono>
#include <filesystem>
#include <functional>

#include "app/constants.h"
#include "dictionary/dictionary.h"
#include "dictionary/dictionary_update.h"
#include "dictionary/ken_all.h"
#include "dictionary/source_file.h"
#include "text/text.h"

namespace kirimo {

namespace {

// One row of the subcommand table; run receives only the arguments after the command name.
struct Command {
  const char* name;
  const char* summary;
  std::function<int(const std::vector<std::string>&, std::ostream&, std::ostream&, const CliContext&)> run;
};

// Built once on first use; this order is both the order Usage prints and the order RunCli
// searches, so the first matching name wins.
const std::vector<Command>& Commands() {
  static const std::vector<Command> commands = {
      {"build-dictionary", "make YUBINDIC.DAT from Japan Post's ken_all.zip (and jigyosyo.zip)",
       [](const std::vector<std::string>& a, std::ostream& o, std::ostream& e, const CliContext&) {
         // RunBuildDictionary takes no CliContext, so this lambda adapts it to the table's
         // signature and drops the context.
         return RunBuildDictionary(a, o, e);
       }},
      {"lookup", "print the postal codes the dictionary gives for addresses, one a line", RunLookup},
      {"convert", "add postal codes to a text or CSV document, as the window program does", RunConvert},
      {"check", "check the postal codes a document holds against its addresses", RunCheck},
  };
  return commands;
}

void Usage(std::ostream& os) {
  os << "usage: kirimo-cli <command> [arguments]\n\ncommands:\n";
  for (const auto& c : Commands()) {
    std::string name = c.name;
    // Pads or cuts the name to 18 characters so the summaries line up; "lookup" gets 12 trailing
    // spaces.
    name.resize(18, ' ');
    os << "  " << name << c.summary << "\n";
  }
  os << "\n'kirimo-cli <command> --help' describes a command.\n";
}

const char* kBuildHelp =
    "usage: kirimo-cli build-dictionary SOURCE [OFFICES] [--out DIR] [--index]\n"
    "\n"
    "Reads Japan Post's address file and writes DIR/YUBINDIC.DAT, the stored dictionary that\n"
    "Kirimo expects on a first start (no indexes, head scrambled).\n"
    "\n"
    "  SOURCE       ken_all.zip or KEN_ALL.CSV (code page 932), or\n"
    "               utf_ken_all.zip or utf_ken_all.csv (UTF-8)\n"
    "  OFFICES      jigyosyo.zip or JIGYOSYO.CSV: Japan Post's offices with codes of their\n"
    "               own, kept in a table of their own for the setting 事業所の個別番号を使う\n"
    "               (the two files may come in either order)\n"
    "  --out DIR    the directory to write to (default: the current directory)\n"
    "  --index      build the indexes now, so the first start skips that step\n"
    "\n"
    "Exit status: 0 done, 1 bad input or nothing written, 2 wrong usage.\n";

}  // namespace

int RunBuildDictionary(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::vector<std::string> sources;
  std::string outDir = ".";
  bool index = false;
  // Arguments are handled in order, so an error found before a later --help still returns usage
  // status 2.
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      out << kBuildHelp;
      return kExitOk;
    } else if (a == "--index") {
      index = true;
    } else if (a == "--out") {
      if (i + 1 >= args.size()) {
        err << "kirimo-cli build-dictionary: --out needs a directory\n" << kBuildHelp;
        return kExitUsage;
      }
      // The next word is taken as the directory even when it starts with '-'.
      outDir = args[++i];
    } else if (!a.empty() && a[0] == '-') {
      err << "kirimo-cli build-dictionary: unknown option " << a << "\n" << kBuildHelp;
      return kExitUsage;
    } else if (sources.size() < 2) {
      sources.push_back(a);
    } else {
      err << "kirimo-cli build-dictionary: more than two files\n" << kBuildHelp;
      return kExitUsage;
    }
  }
  if (sources.empty()) {
    err << "kirimo-cli build-dictionary: SOURCE is missing\n" << kBuildHelp;
    return kExitUsage;
  }

  const auto started = std::chrono::steady_clock::now();
  // Which file is which is told by its contents.
  SourceBytes input;
  std::string source;
  std::vector<Office> offices;
  bool haveOffices = false;
  // The address file is whichever file does not look like an office file; a read or parse failure
  // gives status 1, while two files of the same kind give status 2.
  for (const std::string& name : sources) {
    SourceBytes read = ReadSourceFile(name);
    if (!read.error.empty()) {
      err << name << ": " << read.error << "\n";
      return kExitBadInput;
    }
    if (LooksLikeOfficeFile(read.bytes)) {
      if (haveOffices) {
        err << "kirimo-cli build-dictionary: two office files\n" << kBuildHelp;
        return kExitUsage;
      }
      OfficesResult parsedOffices = ParseOffices(read.bytes);
      if (parsedOffices.error) {
        err << name << ": " << ToUtf8(*parsedOffices.error) << "\n";
        return kExitBadInput;
      }
      offices = std::move(parsedOffices.offices);
      haveOffices = true;
    } else if (source.empty()) {
      source = name;
      input = std::move(read);
    } else {
      err << "kirimo-cli build-dictionary: two address files\n" << kBuildHelp;
      return kExitUsage;
    }
  }
  // Reached when every file given was an office file.
  if (source.empty()) {
    err << "kirimo-cli build-dictionary: the offices need Japan Post's address file (ken_all.zip) beside them\n"
        << kBuildHelp;
    return kExitUsage;
  }
  // Shows the name as "SOURCE:ENTRY" when the read reports an entry name, and as the plain path
  // otherwise.
  const std::string shownName = input.entryName.empty() ? source : source + ":" + input.entryName;
  KenAllResult parsed = ParseKenAll(input.bytes);
  if (parsed.error) {
    err << shownName;
    // A line number is added only when the parser gave a positive one.
    if (parsed.error->line > 0) err << ":" << parsed.error->line;
    err << ": " << ToUtf8(parsed.error->message) << "\n";
    return kExitBadInput;
  }

  std::u16string dir = FromUtf8(outDir);
  // Ensures a trailing separator, because the file names are appended directly to dir; "." becomes
  // "." followed by kDirSeparator.
  if (dir.empty() || dir.back() != kDirSeparator) dir += kDirSeparator;
  UnwatchedProgress progress;
  std::u16string failure =
      WriteStoredDictionary(parsed.entries, dir, index, progress, DataDateFromTime(input.modified), offices);
  if (!failure.empty()) {
    err << ToUtf8(failure) << "\n";
    return kExitBadInput;
  }
  const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

  out << "rows read:           " << parsed.stats.rowsRead << "\n"
      << "rows joined:         " << parsed.stats.rowsJoined << "\n"
      << "entries written:     " << parsed.stats.entriesWritten << "\n"
      << "chome entries added: " << parsed.stats.chomeEntries << "\n"
      << "spellings added:     " << parsed.stats.spellingEntries << "\n"
      << "offices:             " << offices.size() << "\n"
      << "indexes:             " << (index ? "built" : "left to the first start") << "\n"
      << "wrote " << ToUtf8(dir) << ToUtf8(kStoredFileName) << " in " << seconds << " s\n";
  // The error_code overload keeps exists from throwing; a failed check counts as absent, and no
  // note is printed.
  std::error_code ec;
  if (std::filesystem::exists(ToPath(dir + std::u16string(kWorkingFileName)), ec)) {
    err << "note: " << ToUtf8(dir) << ToUtf8(kWorkingFileName)
        << " exists as well; Kirimo uses that working file until it is removed\n";
  }
  return kExitOk;
}

// With no arguments, usage goes to err with status 2; with a help word, it goes to out with status
// 0.
int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const CliContext& context) {
  if (args.empty()) {
    Usage(err);
    return kExitUsage;
  }
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    Usage(out);
    return kExitOk;
  }
  for (const auto& c : Commands()) {
    // The handler gets a copy of the arguments without the command name.
    if (args[0] == c.name) return c.run(std::vector<std::string>(args.begin() + 1, args.end()), out, err, context);
  }
  err << "kirimo-cli: unknown command " << args[0] << "\n";
  Usage(err);
  return kExitUsage;
}

}  // namespace kirimo
