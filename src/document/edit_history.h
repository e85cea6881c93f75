#pragma once
// Undo and redo for a RichTextModel. Every change of the text goes through Replace; edits made
// between BeginGroup and EndGroup (a conversion, a batch replacement) undo as one step.

#include <cstdint>
#include <optional>
#include <vector>

#include "document/rich_text.h"
#include "document/rich_text_model.h"

namespace kirimo {

class EditHistory {
 public:
  // Where an edit, an undo or a redo left the text: [from, to) holds the new text, and the
  // caret belongs at `caret`.
  struct Change {
    std::int64_t from = 0;
    std::int64_t to = 0;
    std::int64_t caret = 0;
  };

  // Replaces [from, to) of `model` with `fragment` and records it. `caretBefore` is where the
  // caret stood, for the undo. Typed characters that follow one another join one step.
  Change Replace(RichTextModel& model, std::int64_t from, std::int64_t to, const RichFragment& fragment,
                 std::int64_t caretBefore, bool typing = false);
  // The same with a fragment the caller has no more use for. Where it replaces the whole text
  // (a conversion put in), neither the new text nor the old one kept for the undo is copied.
  Change Replace(RichTextModel& model, std::int64_t from, std::int64_t to, RichFragment&& fragment,
                 std::int64_t caretBefore, bool typing = false);

  std::optional<Change> Undo(RichTextModel& model);
  std::optional<Change> Redo(RichTextModel& model);
  bool CanUndo() const { return !undo_.empty(); }
  bool CanRedo() const { return !redo_.empty(); }

  // Groups nest; the outermost EndGroup closes the step.
  void BeginGroup();
  void EndGroup();

  // Forgets everything (a new text).
  void Clear();

  // Names the text as it stands: two equal versions are the same text. Every edit gives a new
  // version; an undo gives back the one before the step.
  std::uint64_t Version() const { return undo_.empty() ? base_ : undo_.back().version; }
  // Whether the text as it stands goes through `version`: that step is done and not undone
  // (or it is the version with nothing to undo). A step undone, or dropped by a new edit after
  // its undo, is no longer held.
  bool Holds(std::uint64_t version) const;

 private:
  struct Edit {
    std::int64_t at = 0;
    RichFragment removed;       // what stood at `at` before
    std::int64_t inserted = 0;  // length of what replaced it
  };
  struct Step {
    std::vector<Edit> edits;  // in the order they were made
    std::int64_t caretBefore = 0;
    bool typing = false;
    std::uint64_t version = 0;
  };

  static Change Revert(RichTextModel& model, Step& step, Step& reversed);
  // Keeps a change made to the text for undo (joined to the open group, or to the typing
  // before it) and says where it left the text.
  Change Record(Edit edit, std::int64_t caretBefore, bool typing);
  void Push(Step step);

  std::vector<Step> undo_;
  std::vector<Step> redo_;
  int groupDepth_ = 0;
  bool groupOpen_ = false;   // the top of undo_ is the open group's step
  std::uint64_t serial_ = 0;
  std::uint64_t base_ = 0;   // the version with nothing to undo
};

}  // namespace kirimo
