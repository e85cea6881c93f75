#pragma once
// Japan Post's address file (KEN_ALL.CSV in code page 932 with rows split over lines, or
// utf_ken_all.csv in UTF-8) turned into dictionary entries, and the stored dictionary file
// written from them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/user_port.h"
#include "dictionary/address_entry.h"
#include "dictionary/offices.h"

namespace kirimo {

struct KenAllStats {
  long rowsRead = 0;      // lines of the file that hold a row
  long rowsJoined = 0;    // rows that continued the row before them
  long entriesWritten = 0;
  long chomeEntries = 0;  // entries added for the chome of a chome-only remark
  long spellingEntries = 0;  // entries added for a second spelling of a "ケ" name
};

struct KenAllError {
  long line = 0;  // 1-based line of the file; 0 when the error is not about one line
  std::u16string message;
};

struct KenAllResult {
  std::vector<AddressEntry> entries;  // in the file's order, chome entries after their town
  KenAllStats stats;
  std::optional<KenAllError> error;   // set: the input is unusable, `entries` means nothing
};

// Parses the bytes of the file; the encoding is recognised from the content (UTF-8 with or
// without a byte order mark, otherwise code page 932).
KenAllResult ParseKenAll(std::string_view bytes);

// The parts of one row that the dictionary keeps, before the town is cleaned.
struct KenAllRow {
  std::int16_t prefCode = 0;  // the program's numbering
  std::int32_t code5 = 0;
  std::int32_t code7 = 0;
  std::u16string city;
  std::u16string town;
};

// The entries one (joined) row gives: the town entry, then one per chome of a chome-only
// remark. Exposed for the tests of each row shape.
std::vector<AddressEntry> EntriesForRow(const KenAllRow& row);
// The same, counting the chome and spelling entries it adds into `stats`.
std::vector<AddressEntry> EntriesForRow(const KenAllRow& row, KenAllStats* stats);

// One line of Japan Post's CSV split into its fields; quoted fields may hold commas and doubled
// quotes. False for a quote left open.
bool SplitCsv(std::u16string_view line, std::vector<std::u16string>& fields);

// JIS X 0401 prefecture code to the program's numbering (15..20 differ).
std::int16_t PrefCodeFromJis(int jis);

// Every full-size "ケ" standing between two characters that are not among the 46 plain
// katakana is written "ヶ", as the lookup's normalisation does with what users type.
std::u16string SmallKeBetweenNonKatakana(std::u16string_view text);

// Writes `entries` as dir + YUBINDIC.DAT in the form a first start expects (no indexes, head
// scrambled), or with the indexes already built. Works in a temporary directory inside `dir`
// and renames at the end, so a failure leaves no half-written dictionary. `dataDate` (YYYYMMDD,
// 0 when unknown) is the date of Japan Post's data, kept in the file for the version box.
// `offices`, when there are any, go into a table of their own beside the address table.
// Returns "" or an error text.
std::u16string WriteStoredDictionary(const std::vector<AddressEntry>& entries, std::u16string_view dir,
                                     bool buildIndexes, ProgressPort& progress, std::int32_t dataDate = 0,
                                     const std::vector<Office>& offices = {});

}  // namespace kirimo
