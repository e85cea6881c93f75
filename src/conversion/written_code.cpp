#include "conversion/written_code.h"

#include "text/text.h"

namespace kirimo {

namespace {

// The digit a character stands for, narrow or wide; -1 for anything else.
int DigitOf(char16_t c, bool& wide) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'０' && c <= u'９') {
    wide = true;
    return c - u'０';
  }
  return -1;
}

bool IsHyphen(char16_t c) {
  return c == u'-' || c == u'－' || c == u'ー' || c == u'‐' || c == u'−' || c == u'―' || c == u'‑';
}

bool IsDigitAt(std::u16string_view text, std::size_t i) {
  bool wide = false;
  return i < text.size() && DigitOf(text[i], wide) >= 0;
}

// Digits from `at`: how many, appended to `digits`.
std::size_t ReadDigits(std::u16string_view text, std::size_t at, std::u16string& digits, bool& wide) {
  std::size_t n = 0;
  while (at + n < text.size()) {
    const int d = DigitOf(text[at + n], wide);
    if (d < 0) break;
    digits += static_cast<char16_t>(u'0' + d);
    ++n;
  }
  return n;
}

// A code at `at`: ABC-DEFG, ABCDEFG, ABC-DE, ABCDE or (only when `old` allows) ABC, with no
// digit right after it. Fills digits, hyphen, wide and codeEnd.
bool ReadCodeAt(std::u16string_view text, std::size_t at, bool sevenOnly, WrittenCode& code) {
  std::u16string digits;
  bool wide = false;
  const std::size_t first = ReadDigits(text, at, digits, wide);
  std::size_t end = at + first;
  bool hyphen = false;
  if (first == 3 && end < text.size() && IsHyphen(text[end])) {
    std::u16string rest;
    const std::size_t second = ReadDigits(text, end + 1, rest, wide);
    if (second == 4 || (second == 2 && !sevenOnly)) {
      digits += rest;
      end += 1 + second;
      hyphen = true;
    }
  }
  const std::size_t n = digits.size();
  const bool shape = sevenOnly ? n == 7 : (n == 7 || n == 5 || n == 3);
  if (!shape || IsDigitAt(text, end)) return false;
  // ABC followed by a hyphen and anything but the rest of a code is not a code.
  if (n == 3 && end < text.size() && IsHyphen(text[end])) return false;
  code.digits = std::move(digits);
  code.hyphen = hyphen;
  code.wide = wide;
  code.codeBegin = at;
  code.codeEnd = end;
  return true;
}

}  // namespace

std::optional<WrittenCode> FindWrittenCode(std::u16string_view line, const BoundarySet& boundaries,
                                           std::u16string_view header, std::u16string_view footer,
                                           std::size_t from) {
  WrittenCode code;
  const char16_t headerFirst = header.empty() ? char16_t{0} : header.front();
  for (std::size_t p = from; p < line.size(); ++p) {
    const char16_t c = line[p];
    // Most characters of a line are neither a digit nor the header's first: passed at once (kana
    // and kanji lie between the narrow digits and the wide ones).
    if (c > u'9' && c < u'０' && c != headerFirst) continue;
    const bool digit = (c >= u'0' && c <= u'9') || (c >= u'０' && c <= u'９');
    const bool headerHere = !header.empty() && c == header.front() && line.substr(p).starts_with(header);
    if (!digit && !headerHere) continue;
    if (headerHere) {
      std::size_t q = p + header.size();
      while (q < line.size() && IsTrimSpace(line[q])) ++q;
      if (ReadCodeAt(line, q, false, code)) {
        code.begin = p;
        code.end = code.codeEnd;
        if (!footer.empty() && line.substr(code.end).starts_with(footer)) code.end += footer.size();
        code.marked = true;
        return code;
      }
      continue;
    }
    const bool fieldStart = p == 0 || boundaries.Contains(line[p - 1]);
    if (!fieldStart || !IsDigitAt(line, p)) continue;
    if (ReadCodeAt(line, p, true, code)) {
      const std::size_t e = code.codeEnd;
      if (e == line.size() || boundaries.Contains(line[e]) || IsTrimSpace(line[e])) {
        code.begin = p;
        code.end = e;
        return code;
      }
    }
  }
  return std::nullopt;
}

std::optional<WrittenCode> ReadCodeCell(std::u16string_view cell) {
  std::size_t at = 0;
  while (at < cell.size() && IsTrimSpace(cell[at])) ++at;
  if (at < cell.size() && cell[at] == u'〒') {
    ++at;
    while (at < cell.size() && IsTrimSpace(cell[at])) ++at;
  }
  WrittenCode code;
  if (!ReadCodeAt(cell, at, false, code)) return std::nullopt;
  std::size_t end = code.codeEnd;
  while (end < cell.size() && IsTrimSpace(cell[end])) ++end;
  if (end != cell.size()) return std::nullopt;
  code.begin = 0;
  code.end = cell.size();
  return code;
}

bool CodeAgrees(std::u16string_view digits, const AddressEntry& entry) {
  if (digits.size() == 7) return digits == Code7Plain(entry.code7);
  if (digits.size() == 5) return digits == Code5Plain(entry.code5);
  if (digits.size() == 3) return entry.code5 % 100 == 0 && digits == Code3(entry.code5);
  return false;
}

std::u16string ShowCode(std::u16string_view digits) {
  if (digits.size() <= 3) return std::u16string(digits);
  std::u16string shown(digits.substr(0, 3));
  shown += u'-';
  shown += digits.substr(3);
  return shown;
}

std::u16string CellCode(const AddressEntry& entry, const Settings& settings) {
  Settings bare = settings;
  bare.codeHeader.clear();
  bare.codeFooter.clear();
  std::u16string text = FormatPostalCode(entry, bare);
  // The 3-digit old code's padding lines it up in running text; a cell has no use for it.
  while (!text.empty() && IsTrimSpace(text.back())) text.pop_back();
  return text;
}

std::u16string CodeLike(const AddressEntry& entry, const WrittenCode& like) {
  std::u16string text;
  if (like.digits.size() == 7) {
    text = like.hyphen ? Code7Hyphenated(entry.code7) : Code7Plain(entry.code7);
  } else if (like.digits.size() == 5 || entry.code5 % 100 != 0) {
    text = like.hyphen || like.digits.size() == 3 ? Code5Hyphenated(entry.code5) : Code5Plain(entry.code5);
  } else {
    text = Code3(entry.code5);
  }
  return like.wide ? ToWide(text) : text;
}

}  // namespace kirimo
