#include "document/find_replace.h"

#include <string>

namespace kirimo {

namespace {

std::u16string ReplaceQuestion(const SearchFields& fields) {
  std::u16string q = u"置き換えますか：";
  q += fields.SearchText;
  q += u"→";
  q += fields.ReplaceText;
  return q;
}

// The hit shown in the window, its start kept as the search's position (-1 after a miss).
std::optional<TextRange> Search(RichText& doc, const SearchFields& fields, std::int64_t from, SearchMenu& menu,
                                std::int64_t to = -1) {
  const std::optional<TextRange> hit = doc.Find(fields.SearchText, from, to);
  fields.FindPos = hit ? hit->from : -1;
  if (hit) menu.Show(*hit);
  return hit;
}

// The hit replaced; the caret behind the new text.
void ReplaceHit(RichText& doc, const SearchFields& fields, TextRange hit, SearchMenu& menu) {
  const TextRange put = doc.Replace(hit, std::u16string_view(fields.ReplaceText));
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

void FindFirst(RichText& doc, SearchFields fields, MessagePort& port, SearchMenu& menu) {
  if (!Search(doc, fields, 0, menu)) {
    port.Message(u"該当文字列が見つかりません");
    return;
  }
  menu.SetFindNext(u"次を検索：" + fields.SearchText, true);
}

void FindNext(RichText& doc, SearchFields fields, MessagePort& port, SearchMenu& menu) {
  const bool found = Search(doc, fields, fields.FindPos + 1, menu).has_value();
  menu.Repaint();
  if (!found) port.Message(u"検索が終了しました");
}

void ReplaceFirst(RichText& doc, SearchFields fields, MessagePort& port, ProgressPort& busy, SearchMenu& menu) {
  std::optional<TextRange> hit = Search(doc, fields, 0, menu);
  if (!hit) {
    port.Message(u"該当文字列が見つかりません");
    return;
  }
  const std::u16string question = ReplaceQuestion(fields);
  switch (fields.ReplaceMode) {
    case kReplaceSimple: {
      if (port.Message(question, MsgButtons::OkCancel) == MsgAnswer::Ok) ReplaceHit(doc, fields, *hit, menu);
      menu.SetReplaceNext(u"次を置換：" + fields.SearchText + u"→" + fields.ReplaceText, true);
      return;
    }
    case kReplaceContinuous: {
      do {
        const MsgAnswer answer = port.Message(question, MsgButtons::YesNoCancel);
        if (answer == MsgAnswer::Cancel) {
          // Stopped at this hit: find next and replace next go on from here, one at a time.
          menu.SetFindNext(u"次を検索：" + fields.SearchText, true);
          menu.SetReplaceNext(u"次を置換：" + fields.SearchText + u"→" + fields.ReplaceText, true);
          return;
        }
        if (answer == MsgAnswer::Yes) ReplaceHit(doc, fields, *hit, menu);
        hit = Search(doc, fields, fields.FindPos + 1, menu);
        // Each question is a modal box that runs the window's events itself.
        menu.Repaint();
      } while (hit);
      port.Message(u"置き換えが終了しました");
      return;
    }
    case kReplaceBatch: {
      busy.SetBusy(true);
      std::int64_t count = 0;
      // All the hits undo as one step; nothing else may run in between to join it.
      doc.BeginEditGroup();
      do {
        const TextRange put = doc.Replace(*hit, std::u16string_view(fields.ReplaceText));
        ++count;
        // From behind the new text: a replacement that contains the search text is never
        // found again.
        hit = doc.Find(fields.SearchText, put.to);
        fields.FindPos = hit ? hit->from : -1;
        if (!hit) menu.Show({put.to, put.to});
      } while (hit);
      doc.EndEditGroup();
      busy.SetBusy(false);
      menu.Repaint();
      port.Message(BatchReplacedMessage(count));
      return;
    }
    default:
      return;
  }
}

void ReplaceNext(RichText& doc, SearchFields fields, std::int64_t from, MessagePort& port, SearchMenu& menu) {
  const std::optional<TextRange> hit = Search(doc, fields, from, menu, doc.TextLength());
  if (!hit) {
    port.Message(u"置換が終了しました");
    return;
  }
  if (port.Message(u"置き換えますか", MsgButtons::OkCancel) == MsgAnswer::Ok) ReplaceHit(doc, fields, *hit, menu);
}

}  // namespace kirimo
