/*
 * Keeps one line of converted text in one of two forms: while it holds no line break, a plain
 * string with an optional colour per character; once a break comes in, the RichTextModel itself.
 * Each reading or editing method branches on plain_. Every plain edit clears modelCurrent_, so
 * Model() rebuilds model_ from text_ and the colour runs on the next read. Colours stay empty
 * while all is black (coloured_ false) and grow to one entry per character on the first non-black
 * colour. Only SetText with break-free text brings a modelled line back to plain form.
 */
#include "conversion/converted_line.h"

#include <algorithm>

namespace kirimo {

namespace {

// CR or LF alone counts, so a lone CR also sends the line to the model.
bool HasBreak(std::u16string_view text) {
  return std::any_of(text.begin(), text.end(), [](char16_t c) { return c == u'\r' || c == u'\n'; });
}

}  // namespace

std::u16string ConvertedLine::Text() const { return plain_ ? text_ : model_.Text(); }

void ConvertedLine::SetText(std::u16string_view text) {
  // Whatever form the line had, the model is marked out of date. A text with a break goes straight
  // into the model, and the plain string and colours are emptied.
  modelCurrent_ = false;
  if (HasBreak(text)) {
    plain_ = false;
    text_.clear();
    colours_.clear();
    model_.SetText(text);
    return;
  }
  plain_ = true;
  text_.assign(text);
  colours_.clear();
  coloured_ = false;
}

std::int64_t ConvertedLine::TextLength() const {
  return plain_ ? static_cast<std::int64_t>(text_.size()) : model_.TextLength();
}

TextRange ConvertedLine::Clip(TextRange range) const {
  if (!plain_) return model_.Clip(range);
  const auto size = static_cast<std::int64_t>(text_.size());
  // from is clamped into [0, size], and to is first raised to from, so a reversed range comes out
  // empty: with size 4, {6, 2} gives {4, 4}.
  const std::int64_t from = std::clamp<std::int64_t>(range.from, 0, size);
  return {from, std::clamp<std::int64_t>(std::max(range.to, from), 0, size)};
}

std::u16string ConvertedLine::TextIn(TextRange range) const {
  if (!plain_) return model_.TextIn(range);
  range = Clip(range);
  return text_.substr(static_cast<std::size_t>(range.from), static_cast<std::size_t>(range.Length()));
}

std::vector<LineEndAt> ConvertedLine::LineEndsIn(TextRange range) const {
  // A plain line holds no break, so it has no line ends to report.
  if (!plain_) return model_.LineEndsIn(range);
  return {};
}

RichFragment ConvertedLine::FragmentIn(TextRange range) const {
  if (!plain_) return model_.FragmentIn(range);
  range = Clip(range);
  RichFragment fragment;
  fragment.text = TextIn(range);
  // Runs count from the fragment's start and cover only non-black characters, with equal
  // neighbours merged: colours B,R,R,B,R over [0, 5) give runs {1, 2, R} and {4, 1, R}.
  if (colours_.empty()) return fragment;
  for (std::int64_t i = 0; i < range.Length(); ++i) {
    const Rgb colour = colours_[static_cast<std::size_t>(range.from + i)];
    if (colour == kBlack) continue;
    if (!fragment.runs.empty() && fragment.runs.back().color == colour &&
        fragment.runs.back().start + fragment.runs.back().length == i) {
      ++fragment.runs.back().length;
    } else {
      fragment.runs.push_back({i, 1, colour});
    }
  }
  return fragment;
}

void ConvertedLine::AppendTo(RichFragment& out) const {
  const auto offset = static_cast<std::int64_t>(out.text.size());
  if (!plain_) {
    // Runs are shifted by offset, the length that out held before, so they index into out.text.
    const RichFragment fragment = model_.FragmentIn({0, model_.TextLength()});
    out.text += fragment.text;
    for (ColorRun run : fragment.runs) {
      run.start += offset;
      out.runs.push_back(run);
    }
    return;
  }
  out.text += text_;
  if (colours_.empty()) return;
  const auto size = static_cast<std::int64_t>(text_.size());
  // Equal neighbouring colours are gathered into one run and black runs are left out, as in
  // FragmentIn.
  for (std::int64_t i = 0; i < size;) {
    const Rgb colour = colours_[static_cast<std::size_t>(i)];
    std::int64_t end = i + 1;
    while (end < size && colours_[static_cast<std::size_t>(end)] == colour) ++end;
    if (colour != kBlack) out.runs.push_back({offset + i, end - i, colour});
    i = end;
  }
}

TextRange ConvertedLine::Replace(TextRange range, const RichFragment& fragment) {
  modelCurrent_ = false;
  // A fragment bringing a line break moves the line into the model first, so the model handles
  // breaks from then on.
  if (plain_ && (HasBreak(fragment.text) || !fragment.lineEnds.empty())) ToModel();
  if (!plain_) return model_.Replace(range, fragment);
  range = Clip(range);
  const std::u16string_view in = fragment.text;
  // The new text's colours, as the model takes them from the fragment's runs.
  std::vector<Rgb> colours;
  // Runs are clamped into the new text. If every character ends up black the vector is dropped, so
  // a black-only edit does not start per-character colours.
  if (!fragment.runs.empty()) {
    colours.assign(in.size(), kBlack);
    const auto size = static_cast<std::int64_t>(in.size());
    for (const ColorRun& run : fragment.runs) {
      const std::int64_t a = std::clamp<std::int64_t>(run.start, 0, size);
      const std::int64_t b = std::clamp<std::int64_t>(run.start + run.length, a, size);
      std::fill(colours.begin() + a, colours.begin() + b, run.color);
    }
    if (std::all_of(colours.begin(), colours.end(), [](Rgb c) { return c == kBlack; })) colours.clear();
  }
  const auto at = static_cast<std::size_t>(range.from);
  const auto removed = static_cast<std::size_t>(range.Length());
  // The first coloured edit expands colours_ to one black entry per existing character. Once
  // coloured_ is set, colours_ keeps the length of text_ by losing the removed span's entries and
  // gaining the new ones, black when none were given.
  if (!coloured_ && !colours.empty()) {
    colours_.assign(text_.size(), kBlack);
    coloured_ = true;
  }
  if (coloured_) {
    if (colours.empty()) colours.assign(in.size(), kBlack);
    colours_.erase(colours_.begin() + static_cast<std::ptrdiff_t>(at),
                   colours_.begin() + static_cast<std::ptrdiff_t>(at + removed));
    colours_.insert(colours_.begin() + static_cast<std::ptrdiff_t>(at), colours.begin(), colours.end());
  }
  text_.replace(at, removed, in);
  // The result covers the new text: replacing [2, 5) with 4 characters gives [2, 6).
  return {range.from, range.from + static_cast<std::int64_t>(in.size())};
}

TextRange ConvertedLine::Insert(std::int64_t at, std::u16string_view text, Rgb colour) {
  // A modelled line, or text with a break, goes through Replace and Colour. Otherwise the text
  // goes in directly, taking its colour only when the line is already coloured or the colour is
  // not black.
  if (!plain_ || HasBreak(text)) {
    const TextRange put = Replace(TextRange{at, at}, text);
    Colour(put, colour);
    return put;
  }
  modelCurrent_ = false;
  // The position is clipped like a range start, so an at past the end appends.
  const std::int64_t from = Clip({at, at}).from;
  const auto count = static_cast<std::int64_t>(text.size());
  if (!coloured_ && colour != kBlack && count > 0) {
    colours_.assign(text_.size(), kBlack);
    coloured_ = true;
  }
  text_.insert(static_cast<std::size_t>(from), text);
  if (coloured_) colours_.insert(colours_.begin() + from, text.size(), colour);
  return {from, from + count};
}

void ConvertedLine::Colour(TextRange range, Rgb colour) {
  if (!plain_) {
    modelCurrent_ = false;
    model_.Colour(range, colour);
    return;
  }
  range = Clip(range);
  // Black on an uncoloured line, or an empty range, changes nothing and leaves the model current.
  if (!coloured_ && (colour == kBlack || range.Empty())) return;
  modelCurrent_ = false;
  if (!coloured_) colours_.assign(text_.size(), kBlack);
  coloured_ = true;
  std::fill(colours_.begin() + range.from, colours_.begin() + range.to, colour);
}

std::optional<TextRange> ConvertedLine::Find(std::u16string_view what, std::int64_t from, std::int64_t to) {
  // Find always runs on the model, which is rebuilt here first if the plain line changed.
  Model();
  return model_.Find(what, from, to);
}

const RichTextModel& ConvertedLine::Model() const {
  // The model is rebuilt only in plain form and only after an edit cleared modelCurrent_; each
  // non-black run of colours_ becomes one Colour call.
  if (plain_ && !modelCurrent_) {
    model_.SetText(text_);
    const auto size = static_cast<std::int64_t>(text_.size());
    for (std::int64_t i = 0; i < size && !colours_.empty();) {
      const Rgb colour = colours_[static_cast<std::size_t>(i)];
      std::int64_t end = i + 1;
      while (end < size && colours_[static_cast<std::size_t>(end)] == colour) ++end;
      if (colour != kBlack) model_.Colour({i, end}, colour);
      i = end;
    }
  }
  modelCurrent_ = true;
  return model_;
}

void ConvertedLine::ToModel() {
  // The model is brought up to date before the plain fields are cleared, since it is built from
  // them.
  Model();
  plain_ = false;
  text_.clear();
  colours_.clear();
  coloured_ = false;
}

}  // namespace kirimo
