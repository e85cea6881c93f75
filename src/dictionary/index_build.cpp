// The one-time preparation of a new dictionary: two indexes and folded address keys.

#include "app/constants.h"
#include "dictionary/dictionary.h"
#include "text/text.h"

namespace kirimo {

int BuildIndexes(Dictionary& dictionary, ProgressReport& progress) {
  Database& db = dictionary.Db();
  int corrections = 0;
  // One transaction: a failure or a kill leaves the file as it was, never a half-folded
  // dictionary that already has its indexes and so would be skipped at the next start.
  try {
    db.Begin();
    for (std::u16string_view name : {kIndexByAddress, kIndexByCode}) {
      // An index of the same name among the old ones would block the new one.
      for (const auto& existing : db.Indexes(kDictionaryTable)) {
        if (existing == name) db.Execute("DROP INDEX \"" + ToUtf8(name) + "\"");
      }
    }
    db.CreateIndex(kDictionaryTable, {std::u16string(kIndexByAddress), std::u16string(kColumnAddress)});
    db.CreateIndex(kDictionaryTable, {std::u16string(kIndexByCode), std::u16string(kColumnCode7)});

    dictionary.ForEachRecord(kIndexByCode, [&](const StoredRecord& record, TableRow& row) {
      std::u16string folded = FoldKana(record.address);
      if (folded == record.address) return;
      // The remark keeps the address as written, for display and for the search in the text.
      std::u16string note = u"@" + record.address + u"@" + record.note.value_or(u"");
      row.Update({{std::u16string(kColumnNote), FieldValue(std::move(note))},
                  {std::u16string(kColumnAddress), FieldValue(std::move(folded))}});
      if (corrections % 10 == 0) progress.SetProgressText(u"補正 +" + FromUtf8(std::to_string(corrections)));
      ++corrections;
    });
    StoreAddressOrder(dictionary);
    db.Commit();
  } catch (const DictionaryError&) {
    db.Rollback();
    throw;
  } catch (const DbError& e) {
    db.Rollback();
    throw DictionaryFailure(u"", dictionary.FilePath(), e);
  } catch (...) {  // FoldKana or the progress report: still nothing half-done
    db.Rollback();
    throw;
  }
  SealAddressOrder(dictionary);
  return corrections;
}

bool EnsureIndexes(Dictionary& dictionary, MessagePort& messages, ProgressPort& progress) {
  try {
    if (dictionary.IndexCount() > 1) return true;
  } catch (const DictionaryError& e) {
    messages.Message(e.Message());
    return false;
  }

  std::u16string prompt = u"郵便番号辞書のインデックスを作成します。";
  prompt += kParagraphBreak;
  prompt += u"作業には数分かかりますのでご注意下さい。";
  prompt += kParagraphBreak;
  prompt += u"※実行前には必ず YUBINFND.TXT に目を通して置いて下さい。";
  if (messages.Message(prompt, MsgButtons::OkCancel) != MsgAnswer::Ok) {
    messages.Message(u"実行を中止します");
    return false;
  }

  // The build runs where the port puts it (in the window program on a thread of its own, while
  // the progress window is drawn); it has the dictionary to itself until it returns. A stop
  // from the window comes through the build's progress report and rolls it back.
  progress.SetBusy(true);

  const std::u16string dir = dictionary.Dir();
  std::u16string failure;
  bool ranToEnd = false;
  try {
    ranToEnd = progress.RunWithProgress([&dictionary, &dir, &failure](ProgressReport& report) {
      failure = dictionary.OpenDictionary(dir, true);
      if (!failure.empty()) return;
      try {
        BuildIndexes(dictionary, report);
      } catch (const DictionaryError& e) {
        failure = e.Message();
      }
    });
  } catch (...) {
    dictionary.OpenDictionary(dir, false);  // as it was before, whatever stopped the build
    progress.SetBusy(false);
    throw;
  }
  // Shared again in every case: built, failed (rolled back) or stopped (rolled back).
  const std::u16string reopen = dictionary.OpenDictionary(dir, false);
  progress.SetBusy(false);

  if (!ranToEnd) {
    messages.Message(u"実行を中止します");
    return false;
  }
  if (!failure.empty()) {
    std::u16string text = u"郵便番号辞書のインデックスを作成できませんでした。";
    text += kParagraphBreak;
    text += failure;
    messages.Message(text);
    return false;
  }
  if (!reopen.empty()) {
    messages.Message(reopen);
    return false;
  }
  return true;
}

}  // namespace kirimo
