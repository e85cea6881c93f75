#pragma once
// Checking the codes a document already holds against their addresses, changing nothing.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/settings.h"
#include "conversion/code_column.h"
#include "conversion/code_text.h"
#include "conversion/written_code.h"
#include "dictionary/address_entry.h"

namespace kirimo {

class AddressIndex;

enum class Verdict { Ok, Differs, Unsettled };

struct CheckRow {
  std::int64_t line = 0;        // the line (of a record over several lines, its first)
  std::int64_t codeLine = 0;    // the line that holds the written code
  WrittenCode written;          // begin/end and codeBegin/codeEnd within codeLine
  Verdict verdict = Verdict::Unsettled;
  // Ok and Differs: the code the address has (an office's own, where it applies); Unsettled:
  // the codes of the candidates (none when the address was not recognised).
  std::vector<AddressEntry> found;
  bool office = false;
  std::u16string address;       // as the line writes it
};

struct CheckCounts {
  std::int64_t ok = 0;
  std::int64_t differs = 0;
  std::int64_t unsettled = 0;
};

// Line by line, as the conversion takes them. With a layout the code is read from its column
// and the address from its columns; without, both are found in the text.
class CodeCheck {
 public:
  CodeCheck(const Settings& settings, const AddressIndex& index, std::optional<ListLayout> layout);
  // The next line fed is line `line` of the text and begins its record number `record` (both
  // from 1): for a part of a text checked on its own.
  void StartAt(std::int64_t line, std::int64_t record) {
    lineNumber_ = line - 1;
    records_ = record - 1;
  }
  void Feed(std::u16string_view text, bool more);
  void Finish();
  std::vector<CheckRow> TakeRows();
  const CheckCounts& Counts() const { return counts_; }

 private:
  void Record();
  void CheckLine(std::u16string_view text, std::int64_t number);
  void CheckCells(std::u16string_view record, std::int64_t number);
  void Judge(CheckRow& row, std::u16string_view line, std::size_t addressAt, const std::optional<AddressEntry>& entry,
             const std::vector<AddressEntry>& offered);

  const Settings& settings_;
  const AddressIndex& index_;
  std::optional<ListLayout> layout_;
  BoundarySet boundaries_;
  std::vector<std::u16string> lines_;
  std::int64_t lineNumber_ = 0;
  std::int64_t records_ = 0;
  std::vector<CheckRow> rows_;
  CheckCounts counts_;
};

// A whole CR LF text; a large one in blocks of whole records on `threads` threads (0: one per
// processor), with the rows of one thread.
std::vector<CheckRow> CheckText(std::u16string_view text, const Settings& settings, const AddressIndex& index,
                                const std::optional<ListLayout>& layout, CheckCounts* counts = nullptr,
                                int threads = 0);

// "ok", "differs", "unsettled".
std::string_view VerdictName(Verdict verdict);

}  // namespace kirimo
