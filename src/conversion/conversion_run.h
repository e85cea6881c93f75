#pragma once
// The conversion run: rebuilds the document as TextBefore, the converted lines of SourceText
// and TextAfter, asking the user through a ConversionPort.

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

#include "app/app_state.h"
#include "app/settings.h"
#include "app/user_port.h"
#include "document/document_file.h"
#include "document/rich_text.h"
#include "document/rich_text_model.h"

namespace kirimo {

class AddressIndex;

enum class Decision { Convert, Skip };

// What the run needs from the conversion dialog beyond the common port.
class ConversionPort : public UserPort {
 public:
  // The line being converted (its text, colours and selection) and its number. With `now`
  // the user is about to be asked about it and it must be on screen at once; otherwise the
  // port may show it at the screen's pace rather than for every line.
  virtual void ShowLine(std::int64_t lineNumber, const RichTextModel& line, bool now) = 0;
  // Blocks until the user chooses "変換する" or "変換しない", or aborts. On an abort the port
  // has set AppState::AbortRequested, which the run reads; the returned value is then ignored.
  virtual Decision WaitForDecision() = 0;
};

struct RunOptions {
  DocumentEncoding logEncoding = DocumentEncoding::Cp932;  // that of the document
  std::optional<std::tm> logTime;                          // local time now when empty
  // Finished lines go into the document in batches of this many (and before every question),
  // since one insertion per line costs a window control far more than one per batch.
  std::int64_t batchLines = 500;
};

struct RunResult {
  bool completed = false;
  std::int64_t lines = 0;      // lines finished
  std::int64_t converted = 0;  // codes inserted
  bool logFailed = false;      // WriteLog was set but the log could not be created or completed
  bool logIncomplete = false;  // the log was created but a write to it failed
};

inline constexpr std::u16string_view kConversionDone = u"変換が完了しました";
inline constexpr std::u16string_view kConversionAborted = u"変換は中断されました";

// Match length of `address` in `line` from 0-based `pos`: up to the end of the address, or of
// its longest prefix the line holds. 0 when not even its first character occurs. The search
// stays within the field that starts at `pos`: the first of `fieldEnds` after it ends the
// field (a comma before a memo that names a similar place, say).
std::int64_t MatchLength(std::u16string_view line, std::int64_t pos, std::u16string_view address,
                         std::u16string_view fieldEnds = {});

RunResult RunConversion(const Settings& settings, AppState& state, const AddressIndex& index,
                        RichText& document, ConversionPort& port, const RunOptions& options = {});

}  // namespace kirimo
