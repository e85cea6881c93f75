#include "lookup/office_match.h"

#include <algorithm>
#include <array>

#include "lookup/lookup.h"
#include "lookup/normalize.h"
#include "lookup/refine.h"
#include "text/text.h"

namespace kirimo {

namespace {

// In their wide form, as OfficeNameKey sees them before they go.
constexpr std::array<std::u16string_view, 22> kCompanyForms = {
    u"株式会社", u"有限会社", u"合同会社", u"合資会社", u"合名会社", u"（株）", u"（有）", u"（同）",
    u"（資）",   u"（名）",   u"㈱",       u"㈲",       u"㈾",       u"㈴",     u"（株",   u"株）",
    u"（有",     u"有）",     u"カブシキガイシャ", u"かぶしきがいしゃ", u"ユウゲンガイシャ", u"ゆうけんかいしや"};

bool IsSpaceLike(char16_t c) { return c == u' ' || c == u'　' || c == u'\t'; }

std::uint32_t StartOf(std::u16string_view key) {
  return (static_cast<std::uint32_t>(key[0]) << 16) | key[1];
}

bool IsHouseChar(char16_t c) {
  static constexpr std::u16string_view kJoins = u"－ー‐―の番地号丁目　 ";
  return (c >= u'０' && c <= u'９') || kJoins.find(c) != std::u16string_view::npos ||
         std::u16string_view(u"〇一二三四五六七八九十").find(c) != std::u16string_view::npos;
}

}  // namespace

std::u16string OfficeNameKey(std::u16string_view name) {
  std::u16string wide = ToWide(name);
  // The circled forms and the bracketed ones first, while the brackets are still there.
  for (const std::u16string_view form : kCompanyForms) {
    for (std::size_t at = wide.find(form); at != std::u16string::npos; at = wide.find(form, at))
      wide.erase(at, form.size());
  }
  std::u16string key;
  key.reserve(wide.size());
  for (char16_t c : FoldKana(wide)) {
    if (IsSpaceLike(c) || c == u'・' || c == u'･') continue;
    if (c >= u'Ａ' && c <= u'Ｚ') c = static_cast<char16_t>(c - u'Ａ' + u'ａ');
    key += c;
  }
  return key;
}

std::vector<int> AddressNumbers(std::u16string_view address, bool houseOnly) {
  const std::u16string wide = ToWide(address);
  std::vector<int> numbers;
  bool inHouse = false;
  for (std::size_t i = 0; i < wide.size();) {
    const char16_t c = wide[i];
    if (c >= u'０' && c <= u'９') {
      long value = 0;
      while (i < wide.size() && wide[i] >= u'０' && wide[i] <= u'９') {
        value = std::min<long>(value * 10 + (wide[i] - u'０'), 1000000000L);
        ++i;
      }
      numbers.push_back(static_cast<int>(value));
      inHouse = true;
      continue;
    }
    std::size_t used = 0;
    const int n = refine::ReadNumeral(wide.substr(i), used);
    if (n >= 0 && used > 0) {
      numbers.push_back(n);
      i += used;
      continue;
    }
    // Past the house number (its digits and what joins them), the rest is a building.
    if (houseOnly && inHouse && !IsHouseChar(c)) break;
    if (c == u'（' || c == u'，' || c == u'、') {
      if (houseOnly) break;
    }
    ++i;
  }
  return numbers;
}

OfficeDirectory::OfficeDirectory(std::vector<Office> offices) : offices_(std::move(offices)) {}

const OfficeDirectory::Prepared& OfficeDirectory::Prepare(const AddressIndex& index) const {
  std::call_once(once_, [&] {
    auto p = std::make_unique<Prepared>();
    p->keys.reserve(offices_.size());
    p->areas.resize(offices_.size());
    p->numbers.resize(offices_.size());
    p->allNumbers.resize(offices_.size());
    for (std::uint32_t i = 0; i < offices_.size(); ++i) {
      const Office& o = offices_[i];
      p->keys.push_back(OfficeNameKey(o.name));
      const std::u16string& key = p->keys.back();
      if (key.size() >= 2) p->byStart[StartOf(key)].push_back(i);
      std::u16string text(PrefectureName(o.prefCode));
      text += o.address;
      for (const AddressEntry& e : LookupAddressRefined(index, text).entries) p->areas[i].push_back(e.code7);
      p->numbers[i] = AddressNumbers(o.address, true);
      p->allNumbers[i] = AddressNumbers(o.address, false);
    }
    prepared_ = std::move(p);
  });
  return *prepared_;
}

namespace {

// Whether `digits` (as a line writes them, narrow) are the office's own seven-digit code.
bool IsWritten(const Office& office, std::u16string_view digits) {
  if (digits.size() != 7) return false;
  std::int32_t value = 0;
  for (const char16_t c : digits) {
    if (c < u'0' || c > u'9') return false;
    value = value * 10 + (c - u'0');
  }
  return value == office.code7;
}

}  // namespace

const Office* OfficeDirectory::Find(const AddressIndex& index, std::u16string_view line, std::size_t addressAt,
                                    const AddressEntry& area, std::u16string_view writtenDigits) const {
  if (offices_.empty() || addressAt > line.size()) return nullptr;
  const Prepared& p = Prepare(index);
  // The address: from where it begins to the end of its field; the name is looked for in the
  // rest of the line, so that a municipality's name in the address is never taken for it.
  const std::u16string_view tail = line.substr(addressAt);
  std::u16string_view field = refine::WithinField(tail);
  // In a field that goes on after the address (a name behind a space), the address ends at the
  // first space after its house number has begun.
  bool digits = false;
  for (std::size_t k = 0; k < field.size(); ++k) {
    const char16_t c = field[k];
    if ((c >= u'0' && c <= u'9') || (c >= u'０' && c <= u'９')) digits = true;
    if (digits && IsTrimSpace(c)) {
      field = field.substr(0, k);
      break;
    }
  }
  std::u16string address;
  StripPrefecture(field, address);
  const std::vector<int> written = AddressNumbers(address, false);
  std::u16string others(line.substr(0, addressAt));
  others += u'\n';
  others += line.substr(addressAt + field.size());
  const std::u16string key = OfficeNameKey(others);
  const Office* best = nullptr;
  std::size_t bestLength = 0;
  std::size_t bestAgree = 0;
  // How far the office's whole address agrees with the line's, number by number.
  auto agreement = [&](const std::vector<int>& all) {
    std::size_t n = 0;
    while (n < all.size() && n < written.size() && all[n] == written[n]) ++n;
    return n == all.size() ? n + 1 : n;  // all of them: better than any part
  };
  for (std::size_t at = 0; at + 2 <= key.size(); ++at) {
    const auto found = p.byStart.find(StartOf(std::u16string_view(key).substr(at)));
    if (found == p.byStart.end()) continue;
    for (const std::uint32_t i : found->second) {
      const std::u16string& name = p.keys[i];
      if (name.size() < bestLength || std::u16string_view(key).substr(at, name.size()) != name) continue;
      const std::vector<std::int32_t>& areas = p.areas[i];
      if (std::find(areas.begin(), areas.end(), area.code7) == areas.end()) continue;
      const std::vector<int>& numbers = p.numbers[i];
      if (written.size() < numbers.size() || !std::equal(numbers.begin(), numbers.end(), written.begin())) continue;
      const std::size_t agree = agreement(p.allNumbers[i]);
      if (name.size() == bestLength && agree < bestAgree) continue;
      if (name.size() == bestLength && agree == bestAgree &&
          (IsWritten(*best, writtenDigits) || !IsWritten(offices_[i], writtenDigits)))
        continue;
      best = &offices_[i];
      bestLength = name.size();
      bestAgree = agree;
    }
  }
  return best;
}

const Office* OfficeDirectory::FindAmong(const AddressIndex& index, std::u16string_view line, std::size_t addressAt,
                                         const std::vector<AddressEntry>& candidates, std::size_t& which) const {
  const Office* found = nullptr;
  for (std::size_t c = 0; c < candidates.size(); ++c) {
    const Office* o = Find(index, line, addressAt, candidates[c]);
    if (!o) continue;
    // Two entries that lead to two different offices: no answer.
    if (found && found != o) return nullptr;
    if (!found) which = c;
    found = o;
  }
  return found;
}

}  // namespace kirimo
