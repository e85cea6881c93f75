#include "document/find_replace.h"

#include <string>

namespace kirimo {

namespace {

std::u16string ReplaceQuestion(const SearchState& search) {
  std::u16string q = u"置き換えますか：";
  q += search.searchText;
  q += u"→";
  q += search.replaceText;
  return q;
}

// The hit shown in the window, its start kept as the search's position (-1 after a miss).
std::optional<TextRange> Search(RichText& doc, SearchState& search, std::int64_t from, SearchMenu& menu,
                                std::int64_t to = -1) {
  const std::optional<TextRange> hit = doc.Find(search.searchText, from, to);
  search.findPos = hit ? hit->from : -1;
  if (hit) menu.Show(*hit);
  return hit;
}

// The hit replaced; the caret behind the new text.
void ReplaceHit(RichText& doc, const SearchState& search, TextRange hit, SearchMenu& menu) {
  const TextRange put = doc.Replace(hit, std::u16string_view(search.replaceText));
  menu.Show({put.to, put.to});
}

}  // namespace

std::u16string BatchReplacedMessage(std::int64_t count) {
  std::u16string text = u"置き換えが終了しました\r\n";
  for (const char c : std::to_string(count)) text += static_cast<char16_t>(c);
  text += u" 件置換しました。";
  return text;
}

void ResetNextItems(SearchMenu& menu) {
  menu.SetFindNext(u"次を検索", false);
  menu.SetReplaceNext(u"次を置換", false);
}

void FindFirst(RichText& doc, SearchState& search, MessagePort& port, SearchMenu& menu) {
  if (!Search(doc, search, 0, menu)) {
    port.Message(u"該当文字列が見つかりません");
    return;
  }
  menu.SetFindNext(u"次を検索：" + search.searchText, true);
}

void FindNext(RichText& doc, SearchState& search, MessagePort& port, SearchMenu& menu) {
  const bool found = Search(doc, search, search.findPos + 1, menu).has_value();
  menu.Repaint();
  if (!found) port.Message(u"検索が終了しました");
}

void ReplaceFirst(RichText& doc, SearchState& search, MessagePort& port, ProgressPort& busy, SearchMenu& menu) {
  std::optional<TextRange> hit = Search(doc, search, 0, menu);
  if (!hit) {
    port.Message(u"該当文字列が見つかりません");
    return;
  }
  const std::u16string question = ReplaceQuestion(search);
  switch (search.replaceMode) {
    case ReplaceMode::Simple: {
      if (port.Message(question, MsgButtons::OkCancel) == MsgAnswer::Ok) ReplaceHit(doc, search, *hit, menu);
      menu.SetReplaceNext(u"次を置換：" + search.searchText + u"→" + search.replaceText, true);
      return;
    }
    case ReplaceMode::Continuous: {
      do {
        const MsgAnswer answer = port.Message(question, MsgButtons::YesNoCancel);
        if (answer == MsgAnswer::Cancel) {
          // Stopped at this hit: find next and replace next go on from here, one at a time.
          menu.SetFindNext(u"次を検索：" + search.searchText, true);
          menu.SetReplaceNext(u"次を置換：" + search.searchText + u"→" + search.replaceText, true);
          return;
        }
        if (answer == MsgAnswer::Yes) ReplaceHit(doc, search, *hit, menu);
        hit = Search(doc, search, search.findPos + 1, menu);
        // Each question is a modal box that runs the window's events itself.
        menu.Repaint();
      } while (hit);
      port.Message(u"置き換えが終了しました");
      return;
    }
    case ReplaceMode::Batch: {
      busy.SetBusy(true);
      std::int64_t count = 0;
      // All the hits undo as one step; nothing else may run in between to join it.
      doc.BeginEditGroup();
      do {
        const TextRange put = doc.Replace(*hit, std::u16string_view(search.replaceText));
        ++count;
        // From behind the new text: a replacement that contains the search text is never
        // found again.
        hit = doc.Find(search.searchText, put.to);
        search.findPos = hit ? hit->from : -1;
        if (!hit) menu.Show({put.to, put.to});
      } while (hit);
      doc.EndEditGroup();
      busy.SetBusy(false);
      menu.Repaint();
      port.Message(BatchReplacedMessage(count));
      return;
    }
  }
}

void ReplaceNext(RichText& doc, SearchState& search, std::int64_t from, MessagePort& port, SearchMenu& menu) {
  const std::optional<TextRange> hit = Search(doc, search, from, menu, doc.TextLength());
  if (!hit) {
    port.Message(u"置換が終了しました");
    return;
  }
  if (port.Message(u"置き換えますか", MsgButtons::OkCancel) == MsgAnswer::Ok) ReplaceHit(doc, search, *hit, menu);
}

}  // namespace kirimo
