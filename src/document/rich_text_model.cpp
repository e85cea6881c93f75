#include "document/rich_text_model.h"

#include <algorithm>
#include <utility>

#include "app/large_pages.h"
#include "document/text_search.h"

namespace kirimo {

// A position on the LF of a CR LF pair falls back onto the CR, as in the window control,
// where a line break is a single place.
std::int64_t RichTextModel::Snap(std::int64_t pos) const {
  const auto size = static_cast<std::int64_t>(text_.size());
  pos = std::clamp<std::int64_t>(pos, 0, size);
  if (pos > 0 && pos < size && At(pos) == u'\n' && At(pos - 1) == u'\r')
    --pos;
  return pos;
}

TextRange RichTextModel::Clip(TextRange range) const {
  const std::int64_t from = Snap(range.from);
  // An end before the start is an empty range there.
  return {from, Snap(std::max(range.to, from))};
}

std::u16string RichTextModel::Text() const {
  std::u16string out;
  out.reserve(text_.size());
  // A large document's copy is written once, start to end.
  AdviseLargePagesFor(out);
  text_.AppendTo(0, text_.size(), out);
  return out;
}

void RichTextModel::SetText(std::u16string_view text) {
  // A file read from disk comes with CR LF already; it is copied once.
  std::u16string normalized;
  if (!HasOnlyCrLf(text)) {
    normalized = NormalizeLineEnds(text);
    text = normalized;
  }
  text_.Assign(text.data(), text.size());
  lines_.Build(text);
  colors_.Clear();  // all black, without a byte per character yet
  colored_ = false;
}

void RichTextModel::TakeText(std::u16string&& text, const std::vector<LineEndAt>& lineEnds) {
  if (!HasOnlyCrLf(text)) text = NormalizeLineEnds(text);
  lines_.Build(text, lineEnds);
  text_.Adopt(std::move(text));
  colors_.Clear();
  colored_ = false;
}

void RichTextModel::Colorize() {
  if (colored_) return;
  colors_.AssignFilled(text_.size(), 0);
  colored_ = true;
}

std::u16string RichTextModel::TextIn(TextRange range) const {
  range = Clip(range);
  std::u16string out;
  out.reserve(static_cast<std::size_t>(range.Length()));
  text_.AppendTo(static_cast<std::size_t>(range.from), static_cast<std::size_t>(range.Length()), out);
  return out;
}

TextRange RichTextModel::Put(TextRange range, std::u16string_view text, const std::vector<std::uint8_t>& colors,
                             const std::vector<LineEndAt>& lineEnds) {
  const auto at = static_cast<std::size_t>(range.from);
  const auto removed = static_cast<std::size_t>(range.Length());
  const bool anyColor = std::any_of(colors.begin(), colors.end(), [](std::uint8_t c) { return c != 0; });
  if (at == 0 && removed == text_.size()) {
    // The whole text (a conversion put back, an undo of one): built anew rather than moved
    // through the gap.
    text_.Assign(text.data(), text.size());
    lines_.Build(text, lineEnds);
    if (anyColor) {
      colors_.Assign(colors.data(), colors.size());
      colored_ = true;
    } else {
      colors_.Clear();
      colored_ = false;
    }
  } else {
    if (!colored_ && anyColor) Colorize();
    lines_.Replace(range.from, range.Length(), text, TextLength(), lineEnds);
    text_.Replace(at, removed, text.data(), text.size());
    if (colored_) {
      if (colors.empty()) {
        const std::vector<std::uint8_t> black(text.size(), 0);
        colors_.Replace(at, removed, black.data(), black.size());
      } else {
        colors_.Replace(at, removed, colors.data(), colors.size());
      }
    }
  }
  return {range.from, range.from + static_cast<std::int64_t>(text.size())};
}

void RichTextModel::Colour(TextRange range, Rgb colour) {
  range = Clip(range);
  if (!colored_ && (colour == kBlack || range.Empty())) return;
  Colorize();
  colors_.Fill(static_cast<std::size_t>(range.from), static_cast<std::size_t>(range.Length()), PaletteIndex(colour));
}

std::vector<LineEndAt> RichTextModel::LineEndsIn(TextRange range) const {
  range = Clip(range);
  return lines_.EndsIn(range.from, range.to, TextLength());
}

std::vector<LineEndAt> RichTextModel::LineEndsAt(std::int64_t pos, std::int64_t length) const {
  const std::int64_t size = TextLength();
  pos = std::clamp<std::int64_t>(pos, 0, size);
  length = std::clamp<std::int64_t>(length, 0, size - pos);
  return lines_.EndsIn(pos, pos + length, size);
}

std::vector<ColorRun> RichTextModel::RunsIn(TextRange range) const {
  std::vector<ColorRun> runs;
  if (!colored_) return runs;
  for (std::int64_t i = 0; i < range.Length(); ++i) {
    const std::int64_t at = range.from + i;
    const Rgb color = palette_[colors_[static_cast<std::size_t>(at)]];
    // A line break takes no colour of its own in the window control.
    if (color == kBlack || At(at) == u'\r' || At(at) == u'\n') continue;
    if (!runs.empty() && runs.back().color == color && runs.back().start + runs.back().length == i) {
      ++runs.back().length;
    } else {
      runs.push_back({i, 1, color});
    }
  }
  return runs;
}

RichFragment RichTextModel::FragmentIn(TextRange range) const {
  range = Clip(range);
  RichFragment fragment;
  fragment.text = TextIn(range);
  fragment.lineEnds = LineEndsIn(range);
  fragment.runs = RunsIn(range);
  return fragment;
}

std::vector<std::uint8_t> RichTextModel::ColorIndexes(std::u16string_view text, const std::vector<ColorRun>& runs) {
  std::vector<std::uint8_t> colors;
  const auto size = static_cast<std::int64_t>(text.size());
  for (const ColorRun& run : runs) {
    const std::int64_t a = std::clamp<std::int64_t>(run.start, 0, size);
    const std::int64_t b = std::clamp<std::int64_t>(run.start + run.length, a, size);
    if (a == b || run.color == kBlack) continue;
    if (colors.empty()) {
      colors.reserve(text.size());
      AdviseLargePagesFor(colors);
      colors.assign(text.size(), 0);
    }
    const std::uint8_t index = PaletteIndex(run.color);
    for (std::int64_t i = a; i < b; ++i) {
      const char16_t c = text[static_cast<std::size_t>(i)];
      colors[static_cast<std::size_t>(i)] = (c == u'\r' || c == u'\n') ? 0 : index;
    }
  }
  return colors;
}

TextRange RichTextModel::Replace(TextRange range, const RichFragment& fragment) {
  range = Clip(range);
  // Colours belong to the fragment's own characters; line ends are normalised alongside, and
  // a line break takes no colour of its own.
  const std::u16string_view in = fragment.text;
  const std::vector<std::uint8_t> source = ColorIndexes(in, fragment.runs);
  if (HasOnlyCrLf(in)) return Put(range, in, source, fragment.lineEnds);
  std::u16string text;
  std::vector<std::uint8_t> colors;
  // A mark stays with its break, which moves as lone breaks before it grow to two characters.
  std::vector<LineEndAt> lineEnds;
  auto mark = fragment.lineEnds.begin();
  text.reserve(in.size());
  if (!source.empty()) colors.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] == u'\r' || in[i] == u'\n') {
      while (mark != fragment.lineEnds.end() && mark->at < static_cast<std::int64_t>(i)) ++mark;
      if (mark != fragment.lineEnds.end() && mark->at == static_cast<std::int64_t>(i))
        lineEnds.push_back({static_cast<std::int64_t>(text.size()), mark->end});
      if (in[i] == u'\r' && i + 1 < in.size() && in[i + 1] == u'\n') ++i;
      text += u"\r\n";
      if (!source.empty()) colors.insert(colors.end(), 2, 0);
    } else {
      text += in[i];
      if (!source.empty()) colors.push_back(source[i]);
    }
  }
  return Put(range, text, colors, lineEnds);
}

TextRange RichTextModel::Replace(TextRange range, RichFragment&& fragment) {
  range = Clip(range);
  if (range.from != 0 || range.to != TextLength()) return Replace(range, std::as_const(fragment));
  ExchangeAll(std::move(fragment));
  return {0, TextLength()};
}

RichFragment RichTextModel::ExchangeAll(RichFragment&& fragment) {
  if (!HasOnlyCrLf(fragment.text)) {
    // Lone breaks become CR LF, their marks and colours moved with them: a new text is built
    // anyway.
    RichTextModel normalized;
    normalized.Replace({0, 0}, std::as_const(fragment));
    RichFragment built = normalized.TakeAll();
    fragment = std::move(built);
  }
  // Everything that may need memory first, while both texts are still whole.
  std::vector<std::uint8_t> colors = ColorIndexes(fragment.text, fragment.runs);
  LineIndex lines;
  lines.Build(fragment.text, fragment.lineEnds);
  const auto size = static_cast<std::int64_t>(text_.size());
  RichFragment old;
  old.lineEnds = lines_.EndsIn(0, size, size);
  old.runs = RunsIn({0, size});
  // Then only moves.
  old.text = text_.Release();
  text_.Adopt(std::move(fragment.text));
  lines_ = std::move(lines);
  colored_ = !colors.empty();
  if (colored_) {
    colors_.Adopt(std::move(colors));
  } else {
    colors_.Clear();
  }
  return old;
}

RichFragment RichTextModel::TakeAll() {
  const auto size = static_cast<std::int64_t>(text_.size());
  RichFragment out;
  out.lineEnds = lines_.EndsIn(0, size, size);
  out.runs = RunsIn({0, size});
  out.text = text_.Release();
  lines_ = LineIndex();
  colors_.Clear();
  colored_ = false;
  return out;
}

std::optional<TextRange> RichTextModel::Find(std::u16string_view what, std::int64_t start, std::int64_t end) {
  const std::u16string needle = NormalizeLineEnds(what);
  const auto size = static_cast<std::int64_t>(text_.size());
  start = std::clamp<std::int64_t>(start, 0, size);
  if (end < 0 || end > size) end = size;
  if (start > end) return std::nullopt;
  // The text from `start` on, in one piece: the gap moves there, which is where the caret of
  // a search walking down the document already stands.
  const std::u16string_view rest(text_.ContiguousFrom(static_cast<std::size_t>(start)),
                                 static_cast<std::size_t>(size - start));
  const std::int64_t hit = FindFolded(rest, FoldCase(needle), 0, end - start);
  if (hit < 0) return std::nullopt;
  return Clip({start + hit, start + hit + static_cast<std::int64_t>(needle.size())});
}

std::u16string RichTextModel::TextAt(std::int64_t pos, std::int64_t length) const {
  const std::int64_t size = TextLength();
  pos = std::clamp<std::int64_t>(pos, 0, size);
  length = std::clamp<std::int64_t>(length, 0, size - pos);
  std::u16string out;
  out.reserve(static_cast<std::size_t>(length));
  text_.AppendTo(static_cast<std::size_t>(pos), static_cast<std::size_t>(length), out);
  return out;
}

std::vector<Rgb> RichTextModel::ColorsAt(std::int64_t pos, std::int64_t length) const {
  const std::int64_t size = TextLength();
  pos = std::clamp<std::int64_t>(pos, 0, size);
  length = std::clamp<std::int64_t>(length, 0, size - pos);
  if (!colored_) return std::vector<Rgb>(static_cast<std::size_t>(length), kBlack);
  std::vector<std::uint8_t> indexes(static_cast<std::size_t>(length));
  colors_.CopyOut(static_cast<std::size_t>(pos), indexes.size(), indexes.data());
  std::vector<Rgb> out(indexes.size());
  for (std::size_t i = 0; i < indexes.size(); ++i) out[i] = palette_[indexes[i]];
  return out;
}

Rgb RichTextModel::ColorAt(std::int64_t pos) const {
  if (!colored_ || pos < 0 || pos >= static_cast<std::int64_t>(colors_.size())) return kBlack;
  return palette_[colors_[static_cast<std::size_t>(pos)]];
}

}  // namespace kirimo

namespace kirimo {

// The program colours with a handful of colours. Should text ever take more than 256, a new one
// is shown as the nearest colour already in use.
std::uint8_t RichTextModel::PaletteIndex(Rgb color) {
  for (std::size_t i = 0; i < palette_.size(); ++i)
    if (palette_[i] == color) return static_cast<std::uint8_t>(i);
  if (palette_.size() < 256) {
    palette_.push_back(color);
    return static_cast<std::uint8_t>(palette_.size() - 1);
  }
  auto distance = [](Rgb a, Rgb b) {
    int sum = 0;
    for (int shift : {0, 8, 16}) {
      const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
      sum += d * d;
    }
    return sum;
  };
  std::size_t best = 0;
  for (std::size_t i = 1; i < palette_.size(); ++i)
    if (distance(palette_[i], color) < distance(palette_[best], color)) best = i;
  return static_cast<std::uint8_t>(best);
}

}  // namespace kirimo
