#pragma once
// kirimo-cli: one program, several subcommands ("kirimo-cli <command> ...").

#include <ostream>
#include <string>
#include <vector>

namespace kirimo {

// Exit codes of every subcommand.
inline constexpr int kExitOk = 0;
inline constexpr int kExitBadInput = 1;
inline constexpr int kExitUsage = 2;

// Runs the command line (without the program name); messages go to `out` and `err`.
int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// build-dictionary SOURCE [--out DIR] [--index]
int RunBuildDictionary(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace kirimo
