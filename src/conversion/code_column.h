#pragma once
// The postal code in a column of its own, in a CSV or tab-separated list: which column holds
// the addresses (one, or an address split over neighbouring columns) and which the codes (found
// by its header or its contents, or a new one before the address), and the conversion that
// fills the code cells and leaves every other byte of the list as it was.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/settings.h"
#include "conversion/conversion_run.h"
#include "dictionary/address_entry.h"

namespace kirimo {

class AddressIndex;

// A column the user named: by its header, or by its 1-based number.
struct ColumnName {
  std::optional<std::u16string> header;
  std::optional<int> number;
  bool Given() const { return header || number; }
};

struct ListLayout {
  char16_t separator = 0;  // u',' or u'\t'
  bool header = false;     // the first record names the columns
  int codeColumn = -1;     // 0-based; -1: a new column goes in before the address
  int addressFirst = -1;   // the address's columns, first to last (neighbours)
  int addressLast = -1;
  std::u16string codeHeader;  // the code column's header, as written (empty when none)
};

enum class LayoutIssue {
  None,
  NotAList,         // neither commas nor tabs
  NoAddress,        // no column holds addresses
  Unclear,          // several columns might: the user is to choose (`contenders`)
  NoSuchColumn,     // a column the user named is not there (`message` says which)
};

struct LayoutFinding {
  ListLayout layout;
  LayoutIssue issue = LayoutIssue::None;
  std::vector<int> contenders;  // 0-based columns, for Unclear
  std::u16string message;
};

// A document's first records, as ListRecords reads them.
struct ListRecords {
  char16_t separator = 0;
  std::vector<std::u16string> records;  // a record's inner line breaks as "\n"
};
// Up to `max` records of a CR LF text, cut into records as `separator` (or the guessed one) says.
ListRecords FirstRecords(std::u16string_view text, std::size_t max, char16_t separator = 0);

// Looks at the first records and says where the codes and the addresses are. `code` and
// `address` are the columns the user named, if any.
LayoutFinding FindListLayout(const ListRecords& first, const AddressIndex& index, const Settings& settings,
                             const ColumnName& code, const ColumnName& address);

// The log's words for the layout: "郵便番号の列：2列目「郵便番号」" or the column inserted.
std::u16string DescribeLayout(const ListLayout& layout);

// The cells of the first records, for a window that asks which column holds the addresses.
std::vector<std::vector<std::u16string>> PreviewCells(const ListRecords& first, std::size_t rows);

// Record by record, as the lines come: a record's lines come out once its last line is in.
class ColumnConversion {
 public:
  ColumnConversion(const Settings& settings, const AddressIndex& index, const ListLayout& layout,
                   ConversionQuestions& questions, const CancellationToken& cancel);
  ColumnConversion(const ColumnConversion&) = delete;
  ColumnConversion& operator=(const ColumnConversion&) = delete;

  // The number the next line fed gets, for a part of a list that begins at a record: only the
  // list's first line begins its header.
  void StartAtLine(std::int64_t number) {
    lineNumber_ = number - 1;
    records_ = number > 1 ? 1 : 0;
  }
  // One physical line (without its end) and its end.
  void Feed(std::u16string_view text, std::u16string_view lineEnd);
  // The end of the document: a record still open (an unclosed quote) goes out as it came.
  void Finish();

  struct OutLine {
    std::u16string text;
    std::u16string end;
    std::vector<ColorRun> runs;  // the address blue, the code magenta
  };
  std::vector<OutLine> TakeLines();
  std::vector<LogRecord> TakeLog();
  const LineCounts& Counts() const { return counts_; }
  std::int64_t CodesWritten() const { return written_; }
  std::int64_t LinesFed() const { return lineNumber_; }
  std::int64_t FirstTaken() const { return firstTaken_; }

 private:
  void Convert();
  void PassThrough();
  // The entry for the address, through the candidate rule; nothing when none is taken.
  std::optional<AddressEntry> LookUp(const std::u16string& address, std::int64_t number, bool& several);

  const Settings& settings_;
  const AddressIndex& index_;
  ListLayout layout_;
  ConversionQuestions& questions_;
  const CancellationToken& cancel_;
  CandidateRule rule_;

  std::vector<std::u16string> lines_;  // the record being gathered
  std::vector<std::u16string> ends_;
  std::int64_t lineNumber_ = 0;  // lines fed
  std::int64_t records_ = 0;
  std::vector<OutLine> out_;
  std::vector<LogRecord> log_;
  LineCounts counts_;
  std::int64_t written_ = 0;
  std::int64_t firstTaken_ = 0;
  // The record as the office search reads it (names, then the address at `second`).
  const std::pair<std::u16string, std::size_t>* officeLine_ = nullptr;
};

// A whole CR LF text through a ColumnConversion, as the window puts it in place.
ConversionResult ConvertColumns(std::u16string_view source, const Settings& settings, const AddressIndex& index,
                                const ListLayout& layout, ConversionQuestions& questions,
                                const CancellationToken& cancel);

// The same for a run nobody answers, a large text in blocks of whole records on `threads`
// threads (0: one per processor): each block has its own questions from `makeQuestions`, which
// must answer alike whatever came before (never for the rest of the run). Nothing cancels it.
ConversionResult ConvertColumnsInBlocks(std::u16string_view source, const Settings& settings,
                                        const AddressIndex& index, const ListLayout& layout,
                                        const std::function<std::unique_ptr<ConversionQuestions>()>& makeQuestions,
                                        int threads = 0);

// The address in a record (its columns joined) and the text of the other cells, for the check.
struct RecordCells {
  std::u16string address;
  std::u16string others;  // the other cells, comma-separated: where an office's name may stand
  std::optional<std::u16string> code;  // the code cell's text, when the record has one
  std::size_t codeBegin = 0, codeEnd = 0;  // its place in the record (raw, quotes included)
  bool codeQuoted = false;
};
RecordCells ReadRecord(std::u16string_view record, const ListLayout& layout);

}  // namespace kirimo
