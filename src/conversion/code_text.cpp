#include "conversion/code_text.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <vector>

#include "document/rich_text.h"
#include "text/text.h"

namespace kirimo {

BoundarySet::BoundarySet(std::u16string_view boundaryChars) : BoundarySet(boundaryChars, true) {}

BoundarySet::BoundarySet(std::u16string_view chars, bool withSpaces) : set_(std::make_shared<std::bitset<65536>>()) {
  if (withSpaces) {
    set_->set(u' ');
    set_->set(u'\u3000');
  }
  for (char16_t c : chars) set_->set(c);
}

namespace {

// `value` with leading zeros up to `width` digits, written by hand: every converted line of a
// list formats its code.
std::u16string Digits(std::int32_t value, int width) {
  if (value < 0) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%0*ld", width, static_cast<long>(value));
    return std::u16string(buffer, buffer + std::char_traits<char>::length(buffer));
  }
  char16_t buffer[16];
  char16_t* const end = buffer + std::size(buffer);
  char16_t* p = end;
  auto v = static_cast<std::uint32_t>(value);
  do {
    *--p = static_cast<char16_t>(u'0' + v % 10);
    v /= 10;
  } while (v != 0);
  const auto n = static_cast<int>(end - p);
  std::u16string digits;
  digits.reserve(static_cast<std::size_t>(std::max(width, n)) + 1);
  if (n < width) digits.assign(static_cast<std::size_t>(width - n), u'0');
  digits.append(p, end);
  return digits;
}

std::u16string Hyphenated(std::u16string digits) {
  digits.insert(3, 1, u'-');
  return digits;
}

}  // namespace

std::u16string Code7Plain(std::int32_t code7) { return Digits(code7, 7); }
std::u16string Code7Hyphenated(std::int32_t code7) { return Hyphenated(Code7Plain(code7)); }
std::u16string Code5Plain(std::int32_t code5) { return Digits(code5, 5); }
std::u16string Code5Hyphenated(std::int32_t code5) { return Hyphenated(Code5Plain(code5)); }
std::u16string Code3(std::int32_t code5) { return Digits(code5 / 100, 3); }

std::u16string FormatPostalCode(const AddressEntry& entry, const Settings& settings) {
  const bool hyphen = settings.hyphenAfterThird;
  if (settings.sevenDigitCode && !settings.fullWidthDigits && entry.code7 >= 0 && entry.code7 <= 9999999) {
    // The form nearly every run writes, put together in one string: the header, seven digits
    // (a hyphen after the third) and the footer.
    std::u16string code;
    code.reserve(settings.codeHeader.size() + 8 + settings.codeFooter.size());
    code += settings.codeHeader;
    char16_t digits[8];
    auto v = static_cast<std::uint32_t>(entry.code7);
    for (int k = 7; k-- > 0; v /= 10) digits[k < 3 ? k : k + (hyphen ? 1 : 0)] = static_cast<char16_t>(u'0' + v % 10);
    if (hyphen) digits[3] = u'-';
    code.append(digits, hyphen ? 8 : 7);
    code += settings.codeFooter;
    return code;
  }
  std::u16string code;
  if (settings.sevenDigitCode) {
    code = hyphen ? Code7Hyphenated(entry.code7) : Code7Plain(entry.code7);
  } else if (entry.code5 % 100 == 0) {
    // The spaces give a 3-digit code the width of the 5-digit form, so that columns line up.
    code = Code3(entry.code5) + (hyphen ? u"   " : u"  ");
  } else {
    code = hyphen ? Code5Hyphenated(entry.code5) : Code5Plain(entry.code5);
  }
  if (settings.fullWidthDigits) code = ToWide(code);
  return settings.codeHeader + code + settings.codeFooter;
}

namespace {

struct Match {
  std::size_t pos = 0;     // 0-based
  std::size_t length = 0;  // of the text to delete
};

// The digit a character stands for, narrow or wide; -1 for anything else.
int DigitValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'０' && c <= u'９') return c - u'０';
  return -1;
}

// Every form begins with the first three digits of the 7-digit, the 5-digit or the 3-digit
// code, narrow or wide: a line without three digits in a row that read as one of these (nearly
// every line of a list) holds no form, and the forms need not be made. One pass over the line.
bool MayHoldForm(std::u16string_view line, const AddressEntry& entry) {
  // Codes of their width have their first three digits where these divisions put them (the
  // 3-digit code is the 5-digit one's first three); any other value gets no shortcut.
  if (entry.code7 < 0 || entry.code7 > 9999999 || entry.code5 < 0 || entry.code5 > 99999) return true;
  const int wanted[3] = {entry.code7 / 10000, entry.code5 / 100, entry.code5 / 100};
  int run = 0, value = 0;
  for (const char16_t c : line) {
    const int d = DigitValue(c);
    if (d < 0) {
      run = 0;
      value = 0;
      continue;
    }
    value = (value * 10 + d) % 1000;
    if (++run >= 3 && (value == wanted[0] || value == wanted[1] || value == wanted[2])) return true;
  }
  return false;
}

// Steps 1-10: the first occurrence of each known form, kept only when it stands on a boundary
// or when a header marks it.
std::optional<Match> FindKnownForm(std::u16string_view line, const BoundarySet& boundaries,
                                   const AddressEntry& entry, const Settings& settings) {
  if (!MayHoldForm(line, entry)) return std::nullopt;
  std::vector<std::u16string> forms;
  forms.reserve(10);
  auto addWithWide = [&](std::u16string code) {
    forms.push_back(code);
    forms.push_back(ToWide(code));
  };
  addWithWide(Code7Hyphenated(entry.code7));
  addWithWide(Code7Plain(entry.code7));
  addWithWide(Code5Hyphenated(entry.code5));
  addWithWide(Code5Plain(entry.code5));
  if (entry.code5 % 100 == 0) addWithWide(Code3(entry.code5));

  for (const std::u16string& code : forms) {
    const std::u16string searched = settings.targetHeader + code + settings.targetFooter;
    const std::size_t at = line.find(searched);
    if (at == std::u16string_view::npos) continue;
    // Without a header, a code glued to the text before it is part of something else.
    if (settings.targetHeader.empty() && at > 0 && !boundaries.Contains(line[at - 1])) continue;
    return Match{at, searched.size()};
  }
  return std::nullopt;
}

bool IsThreeDigitNumber(std::u16string_view t) {
  return t.size() == 3 && std::all_of(t.begin(), t.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
}

// Step 11: whatever stands between the markers, when it has the shape of a code and the user
// says it is one.
std::optional<Match> AskAboutMarkedText(std::u16string_view line, const Settings& settings,
                                        const std::function<bool(TextRange)>& isPostalCode) {
  const std::u16string& header = settings.targetHeader;
  const std::u16string& footer = settings.targetFooter;
  const std::size_t p = line.find(header);
  if (p == std::u16string_view::npos) return std::nullopt;
  const std::size_t inner = p + header.size();
  const std::size_t q = line.find(footer, inner);
  if (q == std::u16string_view::npos) return std::nullopt;
  const std::u16string_view marked = line.substr(inner, q - inner);
  const std::u16string narrow = ToNarrow(marked);
  std::u16string shape = narrow;
  if (shape.size() >= 4 && shape[3] == u'-') shape.erase(3, 1);
  const bool looksLikeCode = shape.size() == 5 || shape.size() == 7 || IsThreeDigitNumber(shape);
  if (!looksLikeCode) return std::nullopt;
  // The deletion covers the text as it stands in the line: its narrow form can be longer
  // (a voiced katakana narrows to two characters) and would cut into the address.
  const std::size_t length = header.size() + marked.size() + footer.size();
  if (!isPostalCode({static_cast<std::int64_t>(p), static_cast<std::int64_t>(p + length)})) return std::nullopt;
  return Match{p, length};
}

}  // namespace

bool RemoveExistingCode(std::u16string_view line, const BoundarySet& boundaries, RichText& lineControl,
                        std::int64_t& insertPos, const AddressEntry& entry, const Settings& settings,
                        const std::function<bool(TextRange)>& isPostalCode) {
  std::optional<Match> match = FindKnownForm(line, boundaries, entry, settings);
  if (!match) match = AskAboutMarkedText(line, settings, isPostalCode);
  if (!match) return false;
  const auto start = static_cast<std::int64_t>(match->pos);
  const auto length = static_cast<std::int64_t>(match->length);
  lineControl.Replace({start, start + length}, std::u16string_view());
  if (start < insertPos) insertPos = std::max(insertPos - length, start);
  return true;
}

}  // namespace kirimo
