// Helper steps of the benchmark suite, each run as its own process so that the suite can
// take its peak memory:
//   suite_tool index DIR          time the first-start index build on DIR/YUBINDIC.DAT (a copy)
//   suite_tool list DIR N FILE    write the deterministic N-line address list (code page 932)
//   suite_tool settings DIR       write DIR/KIRIMO.INI: a first start's options, ConfirmEach off

#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "address_list.h"
#include "app/constants.h"
#include "app/settings_store.h"
#include "dictionary/dictionary.h"
#include "fake_ports.h"
#include "lookup/lookup.h"
#include "text/text.h"

namespace kirimo {
namespace {

std::u16string Dir(const std::string& path) { return FromPath(std::filesystem::absolute(path)) + u"/"; }

int Index(const std::string& from) {
  std::string pattern = (std::filesystem::temp_directory_path() / "kirimo-suite-index-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return 1;
  const std::filesystem::path work = pattern;
  std::filesystem::copy_file(std::filesystem::path(from) / "YUBINDIC.DAT", work / "YUBINDIC.DAT");
  testing::FakeUserPort port;
  UnwatchedProgress unwatched;
  Settings settings;
  settings.dictionaryDir = FromPath(work) + u"/";
  int rc = 1;
  if (PrepareDictionary(settings, port, port) == PrepareResult::InPlace) {
    Dictionary dictionary;
    if (dictionary.OpenDictionary(settings.dictionaryDir, true).empty()) {
      const auto t = std::chrono::steady_clock::now();
      const int rewritten = BuildIndexes(dictionary, unwatched);
      const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
      std::printf("seconds %.3f\nrewritten %d\n", s, rewritten);
      rc = 0;
    }
  }
  std::filesystem::remove_all(work);
  return rc;
}

int List(const std::string& dir, std::size_t lines, const std::string& file) {
  Dictionary dictionary;
  const std::u16string failure = dictionary.OpenDictionaryReadOnly(Dir(dir));
  if (!failure.empty()) {
    std::fprintf(stderr, "%s\n", ToUtf8(failure).c_str());
    return 1;
  }
  const std::u16string list = MakeAddressList(LoadAddressIndex(dictionary), lines);
  std::ofstream(file, std::ios::binary) << ToCp932(list);
  std::printf("lines %zu\n", lines);
  return 0;
}

int WriteSettingsFor(const std::string& dir) {
  const ProgramPaths paths = PortablePaths(Dir(dir));
  Settings settings;
  testing::FakeUserPort port;
  ApplyDefaults(settings, paths, port, port, 9000, 12000);
  settings.soundEnabled = false;
  settings.confirmEach = false;
  return WriteSettings(settings, paths) ? 0 : 1;
}

}  // namespace
}  // namespace kirimo

int main(int argc, char** argv) {
  if (argc == 3 && !std::strcmp(argv[1], "index")) return kirimo::Index(argv[2]);
  if (argc == 5 && !std::strcmp(argv[1], "list")) return kirimo::List(argv[2], std::stoul(argv[3]), argv[4]);
  if (argc == 3 && !std::strcmp(argv[1], "settings")) return kirimo::WriteSettingsFor(argv[2]);
  std::fprintf(stderr, "usage: suite_tool index DIR | list DIR N FILE | settings DIR\n");
  return 2;
}
