#pragma once
// Find and replace on a RichText: the work of the four search commands once their dialog (if
// any) has been answered. The dialogs, the menu and the selection that shows a hit live in the
// windows.

#include <cstdint>
#include <string>

#include "app/user_port.h"
#include "document/rich_text.h"

namespace kirimo {

// How 置換 goes through the hits: each asked with OK/Cancel and then the next one searched for
// (Simple), every hit asked with Yes/No/Cancel in one go (Continuous), or every hit replaced
// without a question (Batch). The values are the order of the dialog's choices.
enum class ReplaceMode { Simple = 0, Continuous = 1, Batch = 2 };

// The find and replace commands' state, kept by the main window; the routines read and update
// it in place.
struct SearchState {
  std::u16string searchText;
  std::u16string replaceText;
  ReplaceMode replaceMode = ReplaceMode::Continuous;
  std::int64_t findPos = 0;  // start of the last hit, -1 after a miss
};

// The "find next" and "replace next" menu items, and the window that repaints and shows the
// hits.
class SearchMenu {
 public:
  virtual ~SearchMenu() = default;
  virtual void SetFindNext(std::u16string_view caption, bool enabled) = 0;
  virtual void SetReplaceNext(std::u16string_view caption, bool enabled) = 0;
  virtual void Repaint() {}
  // A hit found (selected in the window), or an empty range: the caret to go there.
  virtual void Show(TextRange range) { (void)range; }
};

// Both next-items back to their plain captions, disabled: run before every find and replace.
void ResetNextItems(SearchMenu& menu);

// The first search of a find, from the top of the document.
void FindFirst(RichText& doc, SearchState& search, MessagePort& port, SearchMenu& menu);
// One character after the start of the last hit; after a miss, from the top again.
void FindNext(RichText& doc, SearchState& search, MessagePort& port, SearchMenu& menu);

// A replace in the chosen mode, from the top of the document (the batch mode under the busy
// pointer). The batch mode resumes behind each replacement, so it never meets text it has just
// inserted and always ends, saying how many it replaced.
void ReplaceFirst(RichText& doc, SearchState& search, MessagePort& port, ProgressPort& busy,
                  SearchMenu& menu);
// The next hit from `from` on (the window's caret, the end of its selection), with one question.
void ReplaceNext(RichText& doc, SearchState& search, std::int64_t from, MessagePort& port, SearchMenu& menu);

// The closing message of a batch replacement of `count` hits.
std::u16string BatchReplacedMessage(std::int64_t count);

}  // namespace kirimo
