#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "cli.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  kirimo::CliContext context;
  context.in = &std::cin;
  context.progress = ::isatty(STDERR_FILENO) == 1;
  // The dictionary sits beside the program by default, wherever it was started from.
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec && argc > 0) self = std::filesystem::absolute(argv[0], ec);
  if (!self.empty()) context.appDir = self.parent_path().string() + "/";
  return kirimo::RunCli(args, std::cout, std::cerr, context);
}
