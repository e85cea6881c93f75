#pragma once
// Replacing the working dictionary with one made from Japan Post's newer data while the program
// runs. The build happens beside the working file, in a directory of its own, and can be
// cancelled; the working file is replaced, in one rename, only by a finished and checked build.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace kirimo {

class Dictionary;

struct DictionaryInfo {
  std::int32_t dataDate = 0;  // YYYYMMDD of Japan Post's data; 0 when the file does not say
  std::int64_t entries = 0;
};

// What the open dictionary says about itself. Throws DbError when it cannot be read.
DictionaryInfo ReadDictionaryInfo(Dictionary& dictionary);

// The local calendar date of a time in seconds since 1970 as YYYYMMDD; 0 for 0.
std::int32_t DataDateFromTime(std::int64_t unixTime);

// "郵便番号辞書: 2026年11月28日のデータ、124,530件" (the date left out when unknown).
std::u16string DictionaryInfoText(const DictionaryInfo& info);

// How far a build has come, in percent, and whether the user asked it to stop. Written by the
// build's thread, read by the window's.
struct UpdateProgress {
  std::atomic<int> percent{0};
  std::atomic<bool> cancelRequested{false};
};

struct StagedDictionary {
  std::filesystem::path dir;   // the build's own directory inside the dictionary directory
  std::u16string error;        // set: the build failed (message names the file); nothing staged
  bool cancelled = false;      // the user stopped it; nothing staged
  DictionaryInfo info;         // of the staged dictionary
  bool Ready() const { return error.empty() && !cancelled; }
};

// Parses Japan Post's file (`bytes`, as read from `shownName`), writes the dictionary with its
// indexes into a new directory inside `dictionaryDir` and checks that it opens and serves. The
// percentages run from `progress.percent`'s value on entry up to 100. Stops early, leaving
// nothing behind, once cancelRequested is set. May run on a thread of its own: it touches
// nothing but its own directory.
StagedDictionary StageDictionary(std::string bytes, std::int32_t dataDate, std::u16string_view dictionaryDir,
                                 std::u16string_view shownName, UpdateProgress& progress);

// Closes `dictionary`, puts the staged dictionary in place of dir + YUBINDIC.MDB with one rename
// and opens it (shared) again. On a failure before the rename the old file stays and is opened
// again. Returns "" or an error text. The staged directory is removed in every case.
std::u16string InstallStagedDictionary(Dictionary& dictionary, std::u16string_view dictionaryDir,
                                       const StagedDictionary& staged);

// Removes what a build left (a cancelled or failed one, or one the caller does not install).
void DiscardStagedDictionary(const StagedDictionary& staged);

}  // namespace kirimo
