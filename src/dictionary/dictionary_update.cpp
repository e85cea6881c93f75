#include "dictionary/dictionary_update.h"

#include <sqlite3.h>
#include <stdlib.h>
#include <time.h>

#include <string>
#include <system_error>

#include "app/constants.h"
#include "app/user_port.h"
#include "dictionary/address_search.h"
#include "dictionary/dictionary.h"
#include "dictionary/ken_all.h"
#include "dictionary/offices.h"
#include "text/text.h"

namespace kirimo {

namespace {

namespace fs = std::filesystem;

// Thrown out of the index build (through the port it reports to) when the user cancels; the
// build rolls back and the staging directory goes with it.
struct BuildCancelled {};

// Parsing and writing the table take about half of a build, the index build the other half.
constexpr int kParsedPercent = 30;
constexpr int kWrittenPercent = 55;

// The index build's reports become percentages and are the points where a cancel is seen.
class BuildProgress : public UnwatchedProgress {
 public:
  BuildProgress(UpdateProgress& progress, std::int64_t entries) : progress_(progress), entries_(entries) {}
  void SetProgressText(std::u16string_view) override {
    if (progress_.cancelRequested.load()) throw BuildCancelled{};
    // Every tenth folded key is reported; at most every entry is folded.
    corrections_ += 10;
    const std::int64_t span = 100 - kWrittenPercent - 5;
    const std::int64_t done = entries_ > 0 ? std::min<std::int64_t>(corrections_ * span / entries_, span) : 0;
    progress_.percent.store(kWrittenPercent + static_cast<int>(done));
  }

 private:
  UpdateProgress& progress_;
  std::int64_t entries_;
  std::int64_t corrections_ = 0;
};

std::u16string Grouped(std::int64_t n) {
  std::string digits = std::to_string(n);
  for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(static_cast<std::size_t>(i), ",");
  return FromUtf8(digits);
}

void RemoveAll(const fs::path& dir) {
  if (dir.empty()) return;
  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace

DictionaryInfo ReadDictionaryInfo(Dictionary& dictionary) {
  DictionaryInfo info;
  sqlite3* db = dictionary.Db().Handle();
  const std::string count = "SELECT count(*) FROM \"" + ToUtf8(kDictionaryTable) + "\"";
  for (const std::string& sql : {std::string("PRAGMA user_version"), count}) {
    sqlite3_stmt* stmt = nullptr;
    dictionary.Db().Check(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), "prepare");
    const int rc = sqlite3_step(stmt);
    const std::int64_t value = rc == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : 0;
    sqlite3_finalize(stmt);
    if (rc != SQLITE_ROW) dictionary.Db().Check(rc, sql);
    if (sql == count) {
      info.entries = value;
    } else {
      // Only a plausible calendar date is shown; anything else counts as not recorded.
      const bool date = value >= 19000101 && value <= 99991231 && value / 100 % 100 >= 1 &&
                        value / 100 % 100 <= 12 && value % 100 >= 1 && value % 100 <= 31;
      info.dataDate = date ? static_cast<std::int32_t>(value) : 0;
    }
  }
  return info;
}

std::int32_t DataDateFromTime(std::int64_t unixTime) {
  if (unixTime <= 0) return 0;
  const time_t t = static_cast<time_t>(unixTime);
  struct tm local {};
  if (!localtime_r(&t, &local)) return 0;
  return (local.tm_year + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday;
}

std::u16string DictionaryInfoText(const DictionaryInfo& info) {
  std::u16string text = u"郵便番号辞書: ";
  if (info.dataDate > 0) {
    text += FromUtf8(std::to_string(info.dataDate / 10000)) + u"年" +
            FromUtf8(std::to_string(info.dataDate / 100 % 100)) + u"月" +
            FromUtf8(std::to_string(info.dataDate % 100)) + u"日のデータ、";
  }
  text += Grouped(info.entries) + u"件";
  return text;
}

namespace {

// The offices the working dictionary holds now, carried over into a new one; none when it has
// none or they cannot be read.
std::vector<Office> CurrentOffices(std::u16string_view dictionaryDir) {
  try {
    auto db = Database::OpenReadOnly(ToPath(std::u16string(dictionaryDir) + std::u16string(kWorkingFileName)));
    return ReadOfficeTable(*db);
  } catch (const DbError&) {
    return {};
  }
}

// Japan Post's office file alone: the working dictionary, copied, gets the offices' table anew;
// its addresses stay as they are.
StagedDictionary StageOffices(std::string_view bytes, std::u16string_view dictionaryDir,
                              std::u16string_view shownName, UpdateProgress& progress) {
  StagedDictionary staged;
  OfficesResult parsed = ParseOffices(bytes);
  if (parsed.error) {
    staged.error = u"事業所のデータを読み込めません: " + std::u16string(shownName) + std::u16string(kCRLF) + *parsed.error;
    return staged;
  }
  progress.percent.store(kParsedPercent);
  std::string pattern = ToUtf8(dictionaryDir) + ".YUBINDIC-update-XXXXXX";
  if (!::mkdtemp(pattern.data())) {
    staged.error = u"作業用ディレクトリを作れません: " + std::u16string(dictionaryDir);
    return staged;
  }
  staged.dir = pattern;
  const fs::path working = staged.dir / ToPath(kWorkingFileName);
  std::error_code ec;
  fs::copy_file(ToPath(std::u16string(dictionaryDir) + std::u16string(kWorkingFileName)), working, ec);
  std::u16string failure;
  if (ec) {
    failure = u"郵便番号辞書を書けません: " + FromPath(working) + std::u16string(kCRLF) + FromUtf8(ec.message());
  } else {
    try {
      auto db = Database::Open(working, true);
      db->Begin();
      WriteOfficeTable(*db, parsed.offices);
      db->Commit();
    } catch (const DbError& e) {
      failure = DictionaryFailure(kCannotWrite, working, e).Message();
    }
  }
  if (failure.empty()) {
    Dictionary check;
    failure = check.OpenDictionary(FromPath(staged.dir) + kDirSeparator, false);
    if (failure.empty()) {
      try {
        staged.info = ReadDictionaryInfo(check);
      } catch (const DbError& e) {
        failure = FromUtf8(e.what());
      }
    }
    check.CloseDictionary();
  }
  if (!failure.empty() || progress.cancelRequested.load()) {
    RemoveAll(staged.dir);
    const bool cancelled = failure.empty();
    staged = StagedDictionary{};
    staged.error = failure;
    staged.cancelled = cancelled;
    return staged;
  }
  progress.percent.store(100);
  return staged;
}

}  // namespace

StagedDictionary StageDictionary(std::string bytes, std::int32_t dataDate, std::u16string_view dictionaryDir,
                                 std::u16string_view shownName, UpdateProgress& progress) {
  if (LooksLikeOfficeFile(bytes)) return StageOffices(bytes, dictionaryDir, shownName, progress);
  StagedDictionary staged;
  const std::u16string readError = u"郵便番号データを読み込めません: " + std::u16string(shownName);
  if (progress.cancelRequested.load()) {
    staged.cancelled = true;
    return staged;
  }
  KenAllResult parsed = ParseKenAll(bytes);
  bytes = std::string();
  if (parsed.error) {
    staged.error = readError;
    if (parsed.error->line > 0) staged.error += u" (" + FromUtf8(std::to_string(parsed.error->line)) + u"行目)";
    staged.error += std::u16string(kCRLF) + parsed.error->message;
    return staged;
  }
  if (parsed.entries.empty()) {
    staged.error = readError + std::u16string(kCRLF) + u"住所がありません";
    return staged;
  }
  progress.percent.store(kParsedPercent);
  if (progress.cancelRequested.load()) {
    staged.cancelled = true;
    return staged;
  }

  // Beside the working file, so that putting it in place is one rename on the same disk.
  std::string pattern = ToUtf8(dictionaryDir) + ".YUBINDIC-update-XXXXXX";
  if (!::mkdtemp(pattern.data())) {
    staged.error = u"作業用ディレクトリを作れません: " + std::u16string(dictionaryDir) + std::u16string(kCRLF) +
                   FromUtf8(std::error_code(errno, std::generic_category()).message());
    return staged;
  }
  staged.dir = pattern;
  const std::u16string dir = FromPath(staged.dir) + kDirSeparator;

  BuildProgress building(progress, static_cast<std::int64_t>(parsed.entries.size()));
  try {
    // The offices the dictionary has stay in the new one.
    std::u16string failure =
        WriteStoredDictionary(parsed.entries, dir, true, building, dataDate, CurrentOffices(dictionaryDir));
    if (!failure.empty()) {
      RemoveAll(staged.dir);
      staged = StagedDictionary{};
      staged.error = failure;
      return staged;
    }
  } catch (const BuildCancelled&) {
    RemoveAll(staged.dir);
    staged = StagedDictionary{};
    staged.cancelled = true;
    return staged;
  }
  parsed.entries = {};
  progress.percent.store(95);

  // The file as the program will open it: its head restored, then checked as a start-up checks.
  const fs::path stored = staged.dir / ToPath(kStoredFileName);
  const fs::path working = staged.dir / ToPath(kWorkingFileName);
  std::error_code ec;
  if (!ScrambleHeader(stored) || (fs::rename(stored, working, ec), ec)) {
    RemoveAll(staged.dir);
    staged = StagedDictionary{};
    staged.error = u"郵便番号辞書を書けません: " + FromPath(stored);
    return staged;
  }
  Dictionary check;
  std::u16string failure = check.OpenDictionary(dir, false);
  if (failure.empty()) {
    try {
      if (check.IndexCount() < 2) failure = u"郵便番号辞書のインデックスを作れませんでした: " + FromPath(working);
      else staged.info = ReadDictionaryInfo(check);
    } catch (const DbError& e) {
      failure = u"郵便番号辞書を開けません: " + FromPath(working) + std::u16string(kCRLF) + FromUtf8(e.what());
    }
  }
  check.CloseDictionary();
  if (!failure.empty()) {
    RemoveAll(staged.dir);
    staged = StagedDictionary{};
    staged.error = failure;
    return staged;
  }
  if (progress.cancelRequested.load()) {
    RemoveAll(staged.dir);
    staged = StagedDictionary{};
    staged.cancelled = true;
    return staged;
  }
  progress.percent.store(100);
  return staged;
}

std::u16string InstallStagedDictionary(Dictionary& dictionary, std::u16string_view dictionaryDir,
                                       const StagedDictionary& staged) {
  const std::u16string dir(dictionaryDir);
  const fs::path from = staged.dir / ToPath(kWorkingFileName);
  const fs::path to = ToPath(dir + std::u16string(kWorkingFileName));
  dictionary.CloseDictionary();
  std::error_code ec;
  fs::rename(from, to, ec);
  std::u16string failure;
  if (ec) failure = u"郵便番号辞書を置き換えられません: " + FromPath(to) + std::u16string(kCRLF) + FromUtf8(ec.message());
  // The lookup's prepared index goes with the dictionary it was made from (one that stays
  // behind would only be refused as not fitting).
  if (!ec) {
    const fs::path prepared = ToPath(dir + std::u16string(kPreparedIndexFileName));
    fs::rename(staged.dir / ToPath(kPreparedIndexFileName), prepared, ec);
    if (ec) fs::remove(prepared, ec);
  }
  RemoveAll(staged.dir);
  // The new file, or after a failed rename the old one, which is still whole.
  const std::u16string reopen = dictionary.OpenDictionary(dir, false);
  if (failure.empty()) return reopen;
  if (!reopen.empty()) failure += std::u16string(kCRLF) + reopen;
  return failure;
}

void DiscardStagedDictionary(const StagedDictionary& staged) { RemoveAll(staged.dir); }

}  // namespace kirimo
