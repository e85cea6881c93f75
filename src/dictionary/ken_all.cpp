#include "dictionary/ken_all.h"

#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>

#include "app/constants.h"
#include "dictionary/address_search.h"
#include "dictionary/dictionary.h"
#include "dictionary/offices.h"
#include "text/file_output.h"
#include "text/text.h"

namespace kirimo {

namespace {

constexpr std::u16string_view kPlainKatakana =
    u"アイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモヤユヨラリルレロワヲン";
constexpr std::u16string_view kNotListed = u"以下に掲載がない場合";
constexpr std::u16string_view kBanchiNext = u"の次に番地がくる場合";
constexpr std::u16string_view kWholeArea = u"一円";
constexpr std::u16string_view kChome = u"丁目";
constexpr int kFields = 15;

bool EndsWith(std::u16string_view s, std::u16string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

int DigitValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'０' && c <= u'９') return c - u'０';
  return -1;
}

bool AllDigits(std::u16string_view s) {
  if (s.empty()) return false;
  for (char16_t c : s) {
    if (DigitValue(c) < 0) return false;
  }
  return true;
}

long Number(std::u16string_view s) {
  long v = 0;
  for (char16_t c : s) v = v * 10 + DigitValue(c);
  return v;
}

std::u16string WideNumber(long n) {
  std::u16string out;
  for (char c : std::to_string(n)) out += static_cast<char16_t>(u'０' + (c - '0'));
  return out;
}

// Chome numbers of a remark that holds nothing else: "５丁目", "１～１９丁目", "１、２丁目"
// (the UTF-8 file writes the range sign as "〜"). Empty when the remark is anything else.
std::vector<long> ChomeNumbers(std::u16string_view remark) {
  if (!EndsWith(remark, kChome)) return {};
  // No chome number has more than three digits; a longer run is some other remark (and would
  // not fit the number it is read into).
  const auto isNumber = [](std::u16string_view s) { return s.size() <= 3 && AllDigits(s); };
  std::u16string_view list = remark.substr(0, remark.size() - kChome.size());
  std::vector<long> out;
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t comma = list.find(u'、', start);
    std::u16string_view item = list.substr(start, comma == std::u16string_view::npos ? list.npos : comma - start);
    std::size_t dash = item.find_first_of(u"～〜");
    if (dash == std::u16string_view::npos) {
      if (!isNumber(item)) return {};
      out.push_back(Number(item));
    } else {
      std::u16string_view from = item.substr(0, dash), to = item.substr(dash + 1);
      if (!isNumber(from) || !isNumber(to)) return {};
      long a = Number(from), b = Number(to);
      if (b < a || b - a > 200) return {};
      for (long n = a; n <= b; ++n) out.push_back(n);
    }
    if (comma == std::u16string_view::npos) break;
    start = comma + 1;
  }
  return out;
}

int ParenBalance(std::u16string_view s) {
  int depth = 0;
  for (char16_t c : s) {
    if (c == u'（') ++depth;
    if (c == u'）') --depth;
  }
  return depth;
}


// The UTF-8 file writes a few signs with the JIS code points where code page 932, and so every
// document the program reads, has their full-width twins ("〜" and "～"): one form for both files.
void UseCodePage932Forms(std::u16string& text) {
  for (char16_t& c : text) {
    switch (c) {
      case u'\u301C': c = u'\uFF5E'; break;  // wave dash
      case u'\u2016': c = u'\u2225'; break;  // double vertical line
      case u'\u2212': c = u'\uFF0D'; break;  // minus sign
      case u'\u00A2': c = u'\uFFE0'; break;  // cent
      case u'\u00A3': c = u'\uFFE1'; break;  // pound
      case u'\u00AC': c = u'\uFFE2'; break;  // not sign
      default: break;
    }
  }
}

std::u16string LineText(long line) { return FromUtf8(std::to_string(line)); }

}  // namespace

bool SplitCsv(std::u16string_view line, std::vector<std::u16string>& fields) {
  fields.clear();
  std::size_t i = 0;
  for (;;) {
    std::u16string field;
    if (i < line.size() && line[i] == u'"') {
      ++i;
      for (;;) {
        if (i >= line.size()) return false;  // unterminated quote
        if (line[i] == u'"') {
          if (i + 1 < line.size() && line[i + 1] == u'"') {
            field += u'"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        field += line[i++];
      }
      if (i < line.size() && line[i] != u',') return false;
    } else {
      while (i < line.size() && line[i] != u',') field += line[i++];
    }
    fields.push_back(std::move(field));
    if (i >= line.size()) return true;
    ++i;  // the comma
  }
}

std::int16_t PrefCodeFromJis(int jis) {
  // JIS 15..20 (新潟, 富山, 石川, 福井, 山梨, 長野) are 17, 18, 19, 20, 15, 16 here.
  static constexpr std::int16_t kMoved[] = {17, 18, 19, 20, 15, 16};
  if (jis >= 15 && jis <= 20) return kMoved[jis - 15];
  return static_cast<std::int16_t>(jis);
}

std::u16string SmallKeBetweenNonKatakana(std::u16string_view text) {
  std::u16string out(text);
  auto plain = [](char16_t c) { return kPlainKatakana.find(c) != std::u16string_view::npos; };
  for (std::size_t i = 1; i + 1 < out.size(); ++i) {
    if (out[i] == u'ケ' && !plain(out[i - 1]) && !plain(out[i + 1])) out[i] = u'ヶ';
  }
  return out;
}

std::vector<AddressEntry> EntriesForRow(const KenAllRow& row, KenAllStats* stats) {
  std::u16string town = row.town;
  std::u16string note;
  if (town == kNotListed || EndsWith(town, kBanchiNext)) {
    town.clear();  // the municipality itself
  } else if (EndsWith(town, kWholeArea) && town.size() > kWholeArea.size() &&
             EndsWith(row.city, std::u16string_view(town).substr(0, town.size() - kWholeArea.size()))) {
    town.clear();  // "<municipality>一円": the whole municipality has this code
  } else if (std::size_t open = town.find(u'（'); open != std::u16string::npos) {
    // The remark: the first parenthesised group when it ends the text, else everything from
    // its opening on ("（高層棟）（１階）").
    int depth = 0;
    std::size_t close = std::u16string::npos;
    for (std::size_t i = open; i < town.size(); ++i) {
      if (town[i] == u'（') ++depth;
      if (town[i] == u'）' && --depth == 0) {
        close = i;
        break;
      }
    }
    if (close == town.size() - 1) {
      note = town.substr(open + 1, close - open - 1);
    } else {
      note = town.substr(open);
    }
    town.resize(open);
  }

  // The lookup turns only the first such "ケ" of what users type into "ヶ". A name with two of
  // them ("鎌ケ谷市新鎌ケ谷") written as Japan Post writes it therefore folds to another key than
  // the one written with "ヶ" throughout: each spelling gets its entries.
  const std::u16string raw = row.city + town;
  std::vector<std::u16string> spellings{Trim(SmallKeBetweenNonKatakana(raw))};
  if (std::u16string firstOnly = Trim(NormalizeGa(raw)); firstOnly != spellings.front()) {
    spellings.push_back(std::move(firstOnly));
  }

  std::vector<AddressEntry> out;
  for (const std::u16string& spelling : spellings) {
    AddressEntry base;
    base.code7 = row.code7;
    base.code5 = row.code5;
    base.prefCode = row.prefCode;
    base.address = spelling;
    base.matchKey = base.address;
    base.note = Trim(note);
    if (stats && &spelling != &spellings.front()) ++stats->spellingEntries;

    const std::vector<long> chome = ChomeNumbers(base.note);
    out.push_back(base);
    for (long n : chome) {
      // Built field by field: a copy of `base` would copy the whole remark into every entry,
      // and a long list would then take memory with the square of its length.
      AddressEntry entry;
      entry.code7 = base.code7;
      entry.code5 = base.code5;
      entry.prefCode = base.prefCode;
      entry.address = base.address + WideNumber(n) + std::u16string(kChome);
      entry.matchKey = entry.address;
      out.push_back(std::move(entry));
      if (stats) ++stats->chomeEntries;
    }
  }
  return out;
}

std::vector<AddressEntry> EntriesForRow(const KenAllRow& row) { return EntriesForRow(row, nullptr); }

namespace {

// The offset of the first byte that does not belong to a well-formed UTF-8 sequence.
std::size_t FirstInvalidUtf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    std::size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || (length == 2 && c < 0xC2) || i + length > bytes.size()) return i;
    for (std::size_t k = 1; k < length; ++k)
      if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return i;
    i += length;
  }
  return bytes.size();
}

// True when the bytes before `bad` hold UTF-8 characters beyond ASCII: the file is UTF-8.
bool LooksLikeUtf8Up(std::string_view bytes, std::size_t bad) {
  if (bad >= bytes.size()) return false;
  for (std::size_t i = 0; i < bad; ++i)
    if (static_cast<unsigned char>(bytes[i]) >= 0x80) return true;
  return false;
}

}  // namespace

KenAllResult ParseKenAll(std::string_view bytes) {
  KenAllResult result;
  auto fail = [&](long line, std::u16string message) {
    result.entries.clear();
    result.error = KenAllError{line, std::move(message)};
    return std::move(result);
  };

  std::u16string text;
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    text = FromUtf8(bytes.substr(3));
  } else if (IsValidUtf8(bytes)) {
    text = FromUtf8(bytes);
  } else {
    text = FromCp932(bytes);
    // Neither encoding reads it whole. UTF-8 up to one bad byte (a damaged utf_ken_all.csv),
    // read as code page 932, would fail on its first line, far from the fault.
    if (const std::size_t bad = FirstInvalidUtf8(bytes);
        text.find(u'\uFFFD') != std::u16string::npos && LooksLikeUtf8Up(bytes, bad)) {
      const long line =
          1 + static_cast<long>(std::count(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(bad), '\n'));
      return fail(line, u"UTF-8 として正しくないバイトがあります");
    }
  }
  UseCodePage932Forms(text);

  KenAllRow pending;
  long pendingLine = 0;
  bool open = false;
  std::vector<std::u16string> f;
  long lineNo = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find(u'\n', pos);
    if (end == std::u16string::npos) end = text.size();
    std::u16string_view line(text.data() + pos, end - pos);
    pos = end + 1;
    ++lineNo;
    if (!line.empty() && line.back() == u'\r') line.remove_suffix(1);
    if (line.empty()) continue;
    if (line.find(u'\uFFFD') != std::u16string_view::npos) return fail(lineNo, u"文字コードが正しくありません");
    if (!SplitCsv(line, f)) return fail(lineNo, u"引用符が閉じていません");
    if (f.size() != kFields) {
      return fail(lineNo, u"列の数が " + LineText(static_cast<long>(f.size())) + u" です (15 列のはずです)");
    }
    ++result.stats.rowsRead;

    const std::u16string& local = f[0];
    const std::u16string& old = f[1];
    const std::u16string& code = f[2];
    if (local.size() != 5 || !AllDigits(local)) return fail(lineNo, u"地方公共団体コードが正しくありません");
    int jis = static_cast<int>(Number(local.substr(0, 2)));
    if (jis < 1 || jis > 47) return fail(lineNo, u"都道府県コードが正しくありません");
    if (code.size() != 7 || !AllDigits(code)) return fail(lineNo, u"郵便番号が正しくありません");
    std::int32_t code5;
    if (old.size() == 5 && AllDigits(old)) {
      code5 = static_cast<std::int32_t>(Number(old));
    } else if (old.size() == 5 && AllDigits(old.substr(0, 3)) && old.substr(3) == u"  ") {
      code5 = static_cast<std::int32_t>(Number(old.substr(0, 3)) * 100);  // a 3-digit old code
    } else {
      return fail(lineNo, u"旧郵便番号が正しくありません");
    }

    KenAllRow row;
    row.prefCode = PrefCodeFromJis(jis);
    row.code5 = code5;
    row.code7 = static_cast<std::int32_t>(Number(code));
    row.city = Trim(f[7]);
    row.town = Trim(f[8]);
    if (row.city.empty()) return fail(lineNo, u"市区町村名がありません");

    if (open) {
      // A remark too long for one row goes on in the next rows of the same code.
      if (row.code7 != pending.code7 || row.city != pending.city) {
        return fail(pendingLine, u"括弧が閉じていません");
      }
      pending.town += row.town;
      ++result.stats.rowsJoined;
    } else {
      pending = std::move(row);
      pendingLine = lineNo;
    }
    open = ParenBalance(pending.town) > 0;
    if (!open) {
      auto entries = EntriesForRow(pending, &result.stats);
      for (auto& e : entries) result.entries.push_back(std::move(e));
    }
  }
  if (open) return fail(pendingLine, u"括弧が閉じていません");
  if (result.entries.empty()) return fail(0, u"日本郵便の住所データではありません (行がありません)");
  result.stats.entriesWritten = static_cast<long>(result.entries.size());
  return result;
}

namespace {

class TempDir {
 public:
  explicit TempDir(const std::filesystem::path& parent) {
    std::string pattern = (parent / ".YUBINDIC-build-XXXXXX").string();
    if (::mkdtemp(pattern.data())) path_ = pattern;
  }
  ~TempDir() {
    if (!path_.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(path_, ec);
    }
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

void Exec(sqlite3* db, const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    std::string msg = err ? err : "sqlite error";
    sqlite3_free(err);
    throw DbError(msg);
  }
}

void WriteTable(const std::vector<AddressEntry>& entries, const std::filesystem::path& file, std::int32_t dataDate,
                const std::vector<Office>& offices) {
  auto db = Database::Create(file);
  sqlite3* h = db->Handle();
  // A scratch file until the final rename: no journal needed.
  Exec(h, "PRAGMA journal_mode=OFF");
  Exec(h, "PRAGMA synchronous=OFF");
  // The data's date rides in the header's user version, outside the table the program reads.
  Exec(h, ("PRAGMA user_version=" + std::to_string(dataDate)).c_str());
  std::string create = "CREATE TABLE \"" + ToUtf8(kDictionaryTable) + "\" (\"" + ToUtf8(kColumnCode7) +
                       "\" INTEGER NOT NULL, \"" + ToUtf8(kColumnCode5) + "\" INTEGER NOT NULL, \"" +
                       ToUtf8(kColumnPrefCode) + "\" INTEGER NOT NULL, \"" + ToUtf8(kColumnAddress) +
                       "\" TEXT NOT NULL, \"" + ToUtf8(kColumnNote) + "\" TEXT)";
  Exec(h, create.c_str());
  std::string insert = "INSERT INTO \"" + ToUtf8(kDictionaryTable) + "\" VALUES (?1, ?2, ?3, ?4, ?5)";
  sqlite3_stmt* stmt = nullptr;
  db->Check(sqlite3_prepare_v2(h, insert.c_str(), -1, &stmt, nullptr), "prepare insert");
  std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> guard(stmt, sqlite3_finalize);
  Exec(h, "BEGIN");
  Random random;
  for (const auto& e : entries) {
    StoredRecord r = EncodeEntry(e, random);
    // The previous step was checked; reset only repeats its result.
    static_cast<void>(sqlite3_reset(stmt));
    db->Check(sqlite3_bind_int64(stmt, 1, r.code7), "bind");
    db->Check(sqlite3_bind_int64(stmt, 2, r.code5), "bind");
    db->Check(sqlite3_bind_int64(stmt, 3, r.prefCode), "bind");
    db->Check(sqlite3_bind_text16(stmt, 4, r.address.data(), static_cast<int>(r.address.size() * 2), SQLITE_STATIC),
              "bind");
    if (r.note) {
      db->Check(sqlite3_bind_text16(stmt, 5, r.note->data(), static_cast<int>(r.note->size() * 2), SQLITE_TRANSIENT),
                "bind");
    } else {
      db->Check(sqlite3_bind_null(stmt, 5), "bind");
    }
    db->Check(sqlite3_step(stmt), "insert");
  }
  // Offices only where there are some: a dictionary without them is the table alone, as before.
  if (!offices.empty()) WriteOfficeTable(*db, offices);
  Exec(h, "COMMIT");
}

}  // namespace

std::u16string WriteStoredDictionary(const std::vector<AddressEntry>& entries, std::u16string_view dir,
                                     bool buildIndexes, ProgressPort& progress, std::int32_t dataDate,
                                     const std::vector<Office>& offices) {
  const std::filesystem::path target = ToPath(dir);
  std::error_code ec;
  if (!std::filesystem::is_directory(target, ec)) return u"出力先のディレクトリがありません: " + std::u16string(dir);
  // A window program working in this folder would store its own working file over the new
  // dictionary at its exit: the folder is taken for the build, or the build does not start.
  FolderLock lock;
  std::u16string holder;
  if (!lock.Take(dir, holder) && !holder.empty()) return FolderInUseMessage(dir, holder);
  TempDir tmp(target);
  if (tmp.path().empty()) return u"作業用ディレクトリを作れません: " + std::u16string(dir);
  const std::filesystem::path mdb = tmp.path() / ToPath(kWorkingFileName);
  try {
    WriteTable(entries, mdb, dataDate, offices);
    if (buildIndexes) {
      Dictionary dictionary;
      std::u16string tmpDir = FromPath(tmp.path()) + kDirSeparator;
      std::u16string failure = dictionary.OpenDictionary(tmpDir, true);
      if (!failure.empty()) return failure;
      BuildIndexes(dictionary, progress);
      dictionary.CloseDictionary();
    }
  } catch (const DictionaryError& e) {
    return e.Message();
  } catch (const DbError& e) {
    return DictionaryFailure(kCannotWrite, mdb, e).Message();
  }
  // The stored form: head scrambled (this also puts the file on disk), then renamed in place.
  if (!ScrambleHeader(mdb)) return u"郵便番号辞書を書けません: " + FromPath(mdb);
  std::filesystem::path dat = target / ToPath(kStoredFileName);
  std::string reason;
  if (!ResolveOutputPath(dat, dat, reason)) return u"郵便番号辞書を書けません: " + FromPath(dat) + u"\r\n" + FromUtf8(reason);
  if (std::filesystem::is_directory(dat, ec)) return u"郵便番号辞書を書けません: " + FromPath(dat) + u"\r\nIs a directory";
  std::filesystem::rename(mdb, dat, ec);
  if (ec) return u"郵便番号辞書を書けません: " + FromPath(dat) + u"\r\n" + FromUtf8(ec.message());
  // The lookup's prepared index goes with the dictionary it was made from; an old one would
  // only be refused as not fitting, but costs a look.
  const std::filesystem::path prepared = target / ToPath(kPreparedIndexFileName);
  std::filesystem::rename(tmp.path() / ToPath(kPreparedIndexFileName), prepared, ec);
  if (ec) std::filesystem::remove(prepared, ec);
  // A working file left by a run that never reached its shutdown holds the old dictionary and
  // would win over the new one at the next start (unless SQLite still has to recover it).
  const std::filesystem::path stale = target / ToPath(kWorkingFileName);
  std::filesystem::path journal = stale;
  journal += "-journal";
  if (!std::filesystem::exists(journal, ec)) std::filesystem::remove(stale, ec);
  return {};
}

}  // namespace kirimo
