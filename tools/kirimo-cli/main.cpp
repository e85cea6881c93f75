#include <malloc.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "cli.h"

int main(int argc, char** argv) {
  // A conversion builds and drops texts the size of the whole document again and again; keeping
  // freed memory in the process, rather than handing it back each time, saves touching fresh
  // pages for every one (a third of the run's processor time on a 100,000-line list).
  ::mallopt(M_MMAP_THRESHOLD, 32 << 20);  // the largest glibc takes
  ::mallopt(M_TRIM_THRESHOLD, 256 << 20);
  ::mallopt(M_TOP_PAD, 64 << 20);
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
