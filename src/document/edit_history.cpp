/*
 * Keeps every change to a RichTextModel as an Edit (its position, the fragment it removed and the
 * length it inserted), so that the change can be taken back. Record adds an edit to the open
 * group's step, lengthens the typing step before it, or pushes a new Step with a fresh version
 * taken from serial_. Undo and Redo both pass a step through Revert, which applies its edits
 * backwards and builds the opposite step. That step moves to the other stack with the same
 * version, so Version and Holds name the text as it stood.
 */
#include "document/edit_history.h"

#include <algorithm>
#include <utility>

namespace kirimo {

namespace {
// Steps kept for undo; the oldest tenth goes when there are more.
constexpr std::size_t kUndoLimit = 100000;
}  // namespace

EditHistory::Change EditHistory::Replace(RichTextModel& model, std::int64_t from, std::int64_t to,
                                         const RichFragment& fragment, std::int64_t caretBefore, bool typing) {
  const TextRange range = model.Clip({from, to});
  Edit edit{range.from, model.FragmentIn(range), 0};
  edit.inserted = model.Replace(range, fragment).Length();
  return Record(std::move(edit), caretBefore, typing);
}

EditHistory::Change EditHistory::Replace(RichTextModel& model, std::int64_t from, std::int64_t to,
                                         RichFragment&& fragment, std::int64_t caretBefore, bool typing) {
  const TextRange range = model.Clip({from, to});
  Edit edit{range.from, {}, 0};
  // For the whole text, ExchangeAll swaps the moved fragment in and returns the old text, so
  // neither text is copied.
  if (range.from == 0 && range.to == model.TextLength()) {
    edit.removed = model.ExchangeAll(std::move(fragment));
    edit.inserted = model.TextLength();
  } else {
    edit.removed = model.FragmentIn(range);
    edit.inserted = model.Replace(range, std::move(fragment)).Length();
  }
  return Record(std::move(edit), caretBefore, typing);
}

EditHistory::Change EditHistory::Record(Edit edit, std::int64_t caretBefore, bool typing) {
  const std::int64_t from = edit.at;
  const std::int64_t end = edit.at + edit.inserted;
  const Change change{from, end, end};
  // An edit that changed nothing is not one.
  if (edit.removed.text.empty() && edit.inserted == 0) return change;

  // Inside a group, the first edit pushed the step; every later edit joins it and keeps the same
  // version.
  if (groupOpen_) {
    undo_.back().edits.push_back(std::move(edit));
    redo_.clear();
    return change;
  }
  // Only an insertion outside any group, starting exactly where the last one-edit typing step
  // ended, is joined. For example, a step at 10 that inserted 3, followed by typing at 13, becomes
  // one step that inserted 4.
  if (typing && groupDepth_ == 0 && edit.removed.text.empty() && !undo_.empty() && undo_.back().typing &&
      undo_.back().edits.size() == 1) {
    Edit& last = undo_.back().edits.back();
    if (last.at + last.inserted == from) {
      last.inserted += edit.inserted;
      // The joined step gets a new version because the text it names has changed.
      undo_.back().version = ++serial_;
      redo_.clear();
      return change;
    }
  }
  Step step;
  step.edits.push_back(std::move(edit));
  step.caretBefore = caretBefore;
  step.typing = typing && groupDepth_ == 0;
  Push(std::move(step));
  if (groupDepth_ > 0) groupOpen_ = true;
  return change;
}

void EditHistory::Push(Step step) {
  step.version = ++serial_;
  undo_.push_back(std::move(step));
  // At 100001 steps, the oldest 10000 are erased; their versions are then no longer held.
  if (undo_.size() > kUndoLimit) undo_.erase(undo_.begin(), undo_.begin() + kUndoLimit / 10);
  redo_.clear();
}

bool EditHistory::Holds(std::uint64_t version) const {
  // The base version names the text that has nothing to undo.
  if (version == base_) return true;
  return std::any_of(undo_.rbegin(), undo_.rend(), [version](const Step& step) { return step.version == version; });
}

void EditHistory::BeginGroup() { ++groupDepth_; }

void EditHistory::EndGroup() {
  if (groupDepth_ == 0) return;
  if (--groupDepth_ == 0) groupOpen_ = false;
}

void EditHistory::Clear() {
  undo_.clear();
  redo_.clear();
  groupOpen_ = false;
  // A fresh base differs from every earlier version, so no version from before the clear matches
  // the new text.
  base_ = ++serial_;
}

// Takes a step back (its edits in reverse order) and fills `reversed` with what undoes that.
EditHistory::Change EditHistory::Revert(RichTextModel& model, Step& step, Step& reversed) {
  Change change;
  bool first = true;
  // Edits run in reverse, so that each position is still valid for the text as its own edit left
  // it.
  for (auto e = step.edits.rbegin(); e != step.edits.rend(); ++e) {
    const TextRange range = model.Clip({e->at, e->at + e->inserted});
    Edit back{e->at, {}, 0};
    TextRange put;
    if (range.from == 0 && range.to == model.TextLength()) {
      // The whole text (a conversion undone or done again): the two texts change places.
      back.removed = model.ExchangeAll(std::move(e->removed));
      put = {0, model.TextLength()};
    } else {
      back.removed = model.FragmentIn(range);
      put = model.Replace(range, e->removed);
    }
    // This is the length of the text put back, which the opposite step removes again.
    back.inserted = put.to - e->at;
    if (first) {
      change = {e->at, put.to, put.to};
      first = false;
    } else {
      change.from = std::min(change.from, e->at);
      change.to = std::max(change.to, put.to);
    }
    change.caret = put.to;
    reversed.edits.push_back(std::move(back));
  }
  return change;
}

std::optional<EditHistory::Change> EditHistory::Undo(RichTextModel& model) {
  if (undo_.empty()) return std::nullopt;
  // Closing the open group makes an edit after the undo start its own step.
  groupOpen_ = false;
  Step step = std::move(undo_.back());
  undo_.pop_back();
  Step reversed;
  reversed.caretBefore = step.caretBefore;
  // Keeping the version means that a redo gives back the exact Version the text had before the
  // undo.
  reversed.version = step.version;
  Change change = Revert(model, step, reversed);
  // An undo leaves the caret where it stood before the step.
  change.caret = step.caretBefore;
  redo_.push_back(std::move(reversed));
  return change;
}

std::optional<EditHistory::Change> EditHistory::Redo(RichTextModel& model) {
  if (redo_.empty()) return std::nullopt;
  groupOpen_ = false;
  Step step = std::move(redo_.back());
  redo_.pop_back();
  Step again;
  again.caretBefore = step.caretBefore;
  again.version = step.version;
  // A redo leaves the caret behind the last text it puts back.
  const Change change = Revert(model, step, again);
  undo_.push_back(std::move(again));
  return change;
}

}  // namespace kirimo
