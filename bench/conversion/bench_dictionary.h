#pragma once
// The full dictionary for the conversion benchmarks: a YUBINDIC.DAT made by
// `kirimo-cli build-dictionary ken_all.zip --index`, prepared and opened as a start-up does,
// or, without one, built here from Japan Post's file.

#include <sys/resource.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "full_dictionary.h"

namespace kirimo::bench {

inline double PeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in kilobytes here
}

// Processor time of the whole process, user and system: unlike the wall clock it does not grow
// when other programs share the machine.
inline double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

class BenchDictionary {
 public:
  // `datDir`: a directory holding YUBINDIC.DAT, or empty to build from ken_all.zip.
  explicit BenchDictionary(const std::string& datDir) {
    if (datDir.empty()) {
      built_ = &test::FullDictionary::Get();
      error = built_->error;
      note = "dictionary built in this process from ken_all.zip (the peak includes the build)";
      return;
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "kirimo-convbench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      error = "no temporary directory";
      return;
    }
    dir_ = pattern;
    std::error_code ec;
    std::filesystem::copy_file(std::filesystem::path(datDir) / "YUBINDIC.DAT", dir_ / "YUBINDIC.DAT", ec);
    if (ec) {
      error = "no YUBINDIC.DAT in " + datDir;
      return;
    }
    testing::FakeUserPort port;
    Settings settings;
    settings.dictionaryDir = FromPath(dir_) + u"/";
    if (PrepareDictionary(settings, port, port) != PrepareResult::InPlace) {
      error = "the dictionary could not be prepared";
      return;
    }
    const std::u16string opened = dictionary_.OpenDictionary(settings.dictionaryDir, false);
    if (!opened.empty()) {
      error = ToUtf8(opened);
      return;
    }
    own_ = LoadAddressIndex(dictionary_);
    note = "dictionary opened from " + datDir + "/YUBINDIC.DAT as a start-up does";
  }
  ~BenchDictionary() {
    dictionary_.CloseDictionary();
    if (!dir_.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(dir_, ignored);
    }
  }

  const AddressIndex& Index() const { return built_ ? built_->index : own_; }

  std::string error;
  std::string note;

 private:
  test::FullDictionary* built_ = nullptr;
  Dictionary dictionary_;
  AddressIndex own_;
  std::filesystem::path dir_;
};

}  // namespace kirimo::bench
