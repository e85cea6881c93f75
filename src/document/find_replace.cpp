#include "document/find_replace.h"

namespace kirimo {

namespace {

std::u16string ReplaceQuestion(const SearchFields& fields) {
  std::u16string q = u"置き換えますか：";
  q += fields.SearchText;
  q += u"→";
  q += fields.ReplaceText;
  return q;
}

void ReplaceHit(RichText& doc, const SearchFields& fields) { doc.SetSelText(fields.ReplaceText); }

}  // namespace

void ResetNextItems(SearchMenu& menu) {
  menu.SetFindNext(u"次を検索", false);
  menu.SetReplaceNext(u"次を置換", false);
}

void FindFirst(RichText& doc, SearchFields fields, MessagePort& port, SearchMenu& menu) {
  fields.FindPos = doc.Find(fields.SearchText, 0);
  if (fields.FindPos < 0) {
    port.Message(u"該当文字列が見つかりません");
    return;
  }
  menu.SetFindNext(u"次を検索：" + fields.SearchText, true);
}

void FindNext(RichText& doc, SearchFields fields, MessagePort& port, SearchMenu& menu) {
  fields.FindPos = doc.Find(fields.SearchText, fields.FindPos + 1);
  menu.Repaint();
  if (fields.FindPos < 0) port.Message(u"検索が終了しました");
}

void ReplaceFirst(RichText& doc, SearchFields fields, MessagePort& port, ProgressPort& busy, SearchMenu& menu) {
  fields.FindPos = doc.Find(fields.SearchText, 0);
  if (fields.FindPos < 0) {
    port.Message(u"該当文字列が見つかりません");
    return;
  }
  const std::u16string question = ReplaceQuestion(fields);
  switch (fields.ReplaceMode) {
    case kReplaceSimple: {
      if (port.Message(question, MsgButtons::OkCancel) == MsgAnswer::Ok) ReplaceHit(doc, fields);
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
        if (answer == MsgAnswer::Yes) ReplaceHit(doc, fields);
        fields.FindPos = doc.Find(fields.SearchText, fields.FindPos + 1);
        // Each question is a modal box that runs the window's events itself.
        menu.Repaint();
      } while (fields.FindPos >= 0);
      port.Message(u"置き換えが終了しました");
      return;
    }
    case kReplaceBatch: {
      busy.SetBusy(true);
      // All the hits undo as one step; nothing else may run in between to join it.
      doc.BeginEditGroup();
      do {
        doc.SetSelText(fields.ReplaceText);
        // From the caret, which stands behind the new text: a replacement that contains the
        // search text is never found again.
        fields.FindPos = doc.Find(fields.SearchText, doc.SelStart());
      } while (fields.FindPos >= 0);
      doc.EndEditGroup();
      busy.SetBusy(false);
      menu.Repaint();
      port.Message(u"置き換えが終了しました");
      return;
    }
    default:
      return;
  }
}

void ReplaceNext(RichText& doc, SearchFields fields, MessagePort& port) {
  fields.FindPos = doc.Find(fields.SearchText, -1, doc.TextLength());
  if (fields.FindPos < 0) {
    port.Message(u"置換が終了しました");
    return;
  }
  if (port.Message(u"置き換えますか", MsgButtons::OkCancel) == MsgAnswer::Ok)
    ReplaceHit(doc, fields);
}

}  // namespace kirimo
