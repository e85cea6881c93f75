#pragma once
// Find and replace on a RichText: the work of the four search commands once their dialog (if
// any) has been answered. The dialogs, the menu and the selection that shows a hit live in the
// windows.

#include <cstdint>
#include <string>

#include "app/user_port.h"
#include "document/rich_text.h"

namespace kirimo {

// The main window's search state; the routines read and update it in place.
struct SearchFields {
  std::u16string& SearchText;
  std::u16string& ReplaceText;
  std::int16_t& ReplaceMode;  // 0 simple, 1 continuous, 2 batch
  std::int64_t& FindPos;      // start of the last hit, -1 after a miss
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

inline constexpr std::int16_t kReplaceSimple = 0;
inline constexpr std::int16_t kReplaceContinuous = 1;
inline constexpr std::int16_t kReplaceBatch = 2;

// Both next-items back to their plain captions, disabled: run before every find and replace.
void ResetNextItems(SearchMenu& menu);

// The first search of a find, from the top of the document.
void FindFirst(RichText& doc, SearchFields fields, MessagePort& port, SearchMenu& menu);
// One character after the start of the last hit; after a miss, from the top again.
void FindNext(RichText& doc, SearchFields fields, MessagePort& port, SearchMenu& menu);

// A replace in the chosen mode, from the top of the document (the batch mode under the busy
// pointer). The batch mode resumes behind each replacement, so it never meets text it has just
// inserted and always ends, saying how many it replaced.
void ReplaceFirst(RichText& doc, SearchFields fields, MessagePort& port, ProgressPort& busy,
                  SearchMenu& menu);
// The next hit from `from` on (the window's caret, the end of its selection), with one question.
void ReplaceNext(RichText& doc, SearchFields fields, std::int64_t from, MessagePort& port, SearchMenu& menu);

// The closing message of a batch replacement of `count` hits.
std::u16string BatchReplacedMessage(std::int64_t count);

}  // namespace kirimo
