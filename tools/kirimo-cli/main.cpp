#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <new>
#include <iostream>
#include <string>
#include <vector>

#include "app/program_paths.h"
#include "cli.h"
#include "conversion/parallel_run.h"
#include "text/text.h"

int main(int argc, char** argv) {
  // A conversion builds and drops texts the size of the whole document again and again, and a
  // big list small ones by the million: the heap is kept and asked for in large pages.
  kirimo::PrepareProcessHeap();
  // A file-size limit (ulimit -f) makes the write fail with EFBIG, which every output handles,
  // instead of killing the process in the middle of it.
  ::signal(SIGXFSZ, SIG_IGN);
  std::vector<std::string> args(argv + 1, argv + argc);
  kirimo::CliContext context;
  context.in = &std::cin;
  context.progress = ::isatty(STDERR_FILENO) == 1;
  context.endsProcess = true;
  // The dictionary the window program would use: beside the program in portable use, the
  // user's own (or, before their first start, the installed one) when installed.
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec && argc > 0) self = std::filesystem::absolute(argv[0], ec);
  if (!self.empty()) {
    const kirimo::ProgramPaths paths = kirimo::ProgramPathsFor(kirimo::FromPath(self.parent_path()));
    context.appDir = kirimo::ToUtf8(kirimo::DefaultDictionaryDir(paths));
  }
  try {
    return kirimo::RunCli(args, std::cout, std::cerr, context);
  } catch (const std::bad_alloc&) {
    // Every output is still a temporary file, removed as the stack unwinds: nothing was replaced.
    std::cerr << "kirimo-cli: out of memory; nothing written" << std::endl;
    return 1;
  }
}
