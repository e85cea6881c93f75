#pragma once
// kirimo-cli: one program, several subcommands ("kirimo-cli <command> ...").

#include <cstddef>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace kirimo {

// Exit codes of every subcommand.
inline constexpr int kExitOk = 0;
inline constexpr int kExitBadInput = 1;
inline constexpr int kExitUsage = 2;
// check: some written code differs from its address's.
inline constexpr int kExitDiffers = 3;

// What the program takes from its surroundings; tests make their own.
struct CliContext {
  std::istream* in = nullptr;  // standard input, read by `lookup` without a FILE
  std::string appDir;          // the default dictionary directory: the program's own, or the
                               // user's when installed (DefaultDictionaryDir)
  bool progress = false;       // standard error is a terminal: long runs show a progress bar
  // convert to standard output or a device: output bytes held in memory, the rest in a
  // temporary file until the whole document is in
  std::size_t heldInMemory = std::size_t{64} << 20;
  // The process ends as soon as the command returns: what the command built for the whole run
  // (the dictionary's index with the entries it decoded) is left for the system to take back
  // with the process rather than freed piece by piece.
  bool endsProcess = false;
};

// Runs the command line (without the program name); messages go to `out` and `err`.
int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
           const CliContext& context = {});

// build-dictionary SOURCE [OFFICES] [--out DIR] [--index]
int RunBuildDictionary(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// lookup [--dictionary DIR] [FILE] [--verbose]
int RunLookup(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
              const CliContext& context);

// convert INPUT [-o OUTPUT] [--dictionary DIR] [--settings KIRIMO.INI] [--candidates skip|first]
int RunConvert(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
               const CliContext& context);

// check FILE [--dictionary DIR] [--settings KIRIMO.INI] [--offices] ...
int RunCheck(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const CliContext& context);

}  // namespace kirimo
