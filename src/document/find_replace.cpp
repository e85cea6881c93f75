#include "document/find_replace.h"

namespace kirimo {

namespace {

std::u16string ReplaceQuestion(const SearchState& search) {
  std::u16string q = u"置き換えますか：";
  q += search.searchText;
  q += u"→";
  q += search.replaceText;
  return q;
}

void ReplaceHit(RichText& doc, const SearchState& search) { doc.SetSelText(search.replaceText); }

}  // namespace

void ResetNextItems(SearchMenu& menu) {
  menu.SetFindNext(u"次を検索", false);
  menu.SetReplaceNext(u"次を置換", false);
}

void FindFirst(RichText& doc, SearchState& search, MessagePort& port, SearchMenu& menu) {
  search.findPos = doc.Find(search.searchText, 0);
  if (search.findPos < 0) {
    port.Message(u"該当文字列が見つかりません");
    return;
  }
  menu.SetFindNext(u"次を検索：" + search.searchText, true);
}

void FindNext(RichText& doc, SearchState& search, MessagePort& port, SearchMenu& menu) {
  search.findPos = doc.Find(search.searchText, search.findPos + 1);
  menu.Repaint();
  if (search.findPos < 0) port.Message(u"検索が終了しました");
}

void ReplaceFirst(RichText& doc, SearchState& search, MessagePort& port, ProgressPort& busy, SearchMenu& menu) {
  search.findPos = doc.Find(search.searchText, 0);
  if (search.findPos < 0) {
    port.Message(u"該当文字列が見つかりません");
    return;
  }
  const std::u16string question = ReplaceQuestion(search);
  switch (search.replaceMode) {
    case ReplaceMode::Simple: {
      if (port.Message(question, MsgButtons::OkCancel) == MsgAnswer::Ok) ReplaceHit(doc, search);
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
        if (answer == MsgAnswer::Yes) ReplaceHit(doc, search);
        search.findPos = doc.Find(search.searchText, search.findPos + 1);
        // Each question is a modal box that runs the window's events itself.
        menu.Repaint();
      } while (search.findPos >= 0);
      port.Message(u"置き換えが終了しました");
      return;
    }
    case ReplaceMode::Batch: {
      busy.SetBusy(true);
      // All the hits undo as one step; nothing else may run in between to join it.
      doc.BeginEditGroup();
      do {
        doc.SetSelText(search.replaceText);
        // From the caret, which stands behind the new text: a replacement that contains the
        // search text is never found again.
        search.findPos = doc.Find(search.searchText, doc.SelStart());
      } while (search.findPos >= 0);
      doc.EndEditGroup();
      busy.SetBusy(false);
      menu.Repaint();
      port.Message(u"置き換えが終了しました");
      return;
    }
  }
}

void ReplaceNext(RichText& doc, SearchState& search, MessagePort& port) {
  search.findPos = doc.Find(search.searchText, -1, doc.TextLength());
  if (search.findPos < 0) {
    port.Message(u"置換が終了しました");
    return;
  }
  if (port.Message(u"置き換えますか", MsgButtons::OkCancel) == MsgAnswer::Ok)
    ReplaceHit(doc, search);
}

}  // namespace kirimo
