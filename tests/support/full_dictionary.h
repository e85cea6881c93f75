#pragma once
// The full dictionary made from Japan Post's ken_all.zip with the builder's own code, once per
// test binary, in a temporary directory; its address index loaded into memory.

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/settings.h"
#include "dictionary/dictionary.h"
#include "dictionary/ken_all.h"
#include "fake_ports.h"
#include "lookup/lookup.h"
#include "dictionary/source_file.h"
#include "text/text.h"

namespace kirimo::test {

inline std::filesystem::path KenAllZip() {
  return std::filesystem::path(KIRIMO_SHARED_DATA) / "ken_all.zip";
}

// Builds, prepares and opens the dictionary as a start-up does, and loads the address order.
// `error` tells why there is none.
class FullDictionary {
 public:
  FullDictionary() {
    if (!std::filesystem::exists(KenAllZip())) {
      error = "Japan Post's ken_all.zip is not in " KIRIMO_SHARED_DATA;
      return;
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "kirimo-lookup-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      error = "no temporary directory";
      return;
    }
    dir_ = pattern;
    const SourceBytes source = ReadSourceFile(KenAllZip().string());
    if (!source.error.empty()) {
      error = source.error;
      return;
    }
    const KenAllResult parsed = ParseKenAll(source.bytes);
    if (parsed.error) {
      error = "ken_all.zip: " + ToUtf8(parsed.error->message);
      return;
    }
    testing::FakeUserPort port;
    const std::u16string dir = FromPath(dir_) + u"/";
    const std::u16string failure = WriteStoredDictionary(parsed.entries, dir, true, port);
    if (!failure.empty()) {
      error = ToUtf8(failure);
      return;
    }
    Settings settings;
    settings.dictionaryDir = dir;
    if (PrepareDictionary(settings, port, port) != PrepareResult::InPlace) {
      error = "the built dictionary could not be prepared";
      return;
    }
    const std::u16string opened = dictionary.OpenDictionary(dir, false);
    if (!opened.empty()) {
      error = ToUtf8(opened);
      return;
    }
    index = LoadAddressIndex(dictionary);
    entriesBuilt = parsed.entries.size();
  }
  ~FullDictionary() {
    dictionary.CloseDictionary();
    if (!dir_.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(dir_, ignored);
    }
  }

  static FullDictionary& Get() {
    static FullDictionary made;
    return made;
  }

  std::string error;
  Dictionary dictionary;
  AddressIndex index;
  std::size_t entriesBuilt = 0;

 private:
  std::filesystem::path dir_;
};

}  // namespace kirimo::test
