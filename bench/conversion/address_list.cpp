/*
 * Builds a reproducible CSV address list from the index, using an Lcg seeded by the caller for
 * every random pick. MakeAddressList draws an entry, sometimes prefixes its prefecture, and
 * appends a full-width block number and maybe a building. It then adds a name, phone and date
 * around it. Each candidate line is looked up at every field or word start, and a line on which a
 * lookup asks for a choice is dropped.
 */
#include "address_list.h"

#include <iterator>
#include <optional>
#include <vector>

#include "app/user_port.h"
#include "lookup/lookup.h"
#include "lookup/normalize.h"

namespace kirimo {

namespace {

// A small linear congruential generator: the same numbers on every platform and library.
class Lcg {
 public:
  explicit Lcg(std::uint32_t seed) : state_(seed) {}
  std::uint32_t Next() {
    // Unsigned arithmetic wraps modulo 2^32, so the sequence depends only on the seed.
    state_ = state_ * 1664525u + 1013904223u;
    // The low bits of this generator cycle with short periods, so only the upper 24 bits are
    // returned.
    return state_ >> 8;
  }
  std::uint32_t Below(std::uint32_t n) { return Next() % n; }

 private:
  std::uint32_t state_;
};

std::u16string Digits(Lcg& rng, int n) {
  std::u16string s;
  for (int i = 0; i < n; ++i) s += static_cast<char16_t>(u'0' + rng.Below(10));
  return s;
}

std::u16string WideDigits(Lcg& rng, int n) {
  std::u16string s;
  // The full-width digits are contiguous from u'０', so adding 0..9 gives ０..９.
  for (int i = 0; i < n; ++i) s += static_cast<char16_t>(u'０' + rng.Below(10));
  return s;
}

std::u16string TwoDigits(std::uint32_t n) {
  // n must be 0..99: 7 gives "07", 12 gives "12".
  return {static_cast<char16_t>(u'0' + n / 10), static_cast<char16_t>(u'0' + n % 10)};
}

}  // namespace

std::u16string MakeAddressList(const AddressIndex& index, std::size_t lines, std::uint32_t seed) {
  static const std::u16string family[] = {u"山田", u"佐藤", u"鈴木", u"高橋", u"田中", u"伊藤", u"渡辺",
                                          u"中村", u"小林", u"加藤", u"吉田", u"山本", u"松本", u"井上"};
  static const std::u16string given[] = {u"太郎", u"花子", u"一郎", u"美咲", u"健", u"陽子", u"翔", u"さくら"};
  static const std::u16string building[] = {u"", u"", u"", u" 青葉ハイツ２０１", u" コーポ中村３Ｆ"};
  Lcg rng(seed);
  std::u16string list;
  std::size_t made = 0;
  while (made < lines && !index.empty()) {
    const AddressEntry& e = index[rng.Below(static_cast<std::uint32_t>(index.size()))].entry;
    // Skipped draws add no line but still consume random numbers, so the list remains a function
    // of index and seed.
    if (e.IsAreaLevel() || e.address.empty()) continue;
    std::u16string address = rng.Below(3) ? std::u16string(PrefectureName(e.prefCode)) + e.address : e.address;
    address += WideDigits(rng, 1) + u"－" + WideDigits(rng, 1 + rng.Below(2)) + u"－" + WideDigits(rng, 1);
    address += building[rng.Below(std::size(building))];
    const std::u16string line = family[rng.Below(std::size(family))] + u" " + given[rng.Below(std::size(given))] +
                                u"," + address + u",0" + Digits(rng, 2) + u"-" + Digits(rng, 4) + u"-" +
                                Digits(rng, 4) + u",20" + Digits(rng, 2) + u"/" + TwoDigits(1 + rng.Below(12)) + u"/" +
                                TwoDigits(1 + rng.Below(28));
    // Every position the run would try, as it tries them.
    bool asked = false;
    for (std::size_t i = 0; i < line.size() && !asked; ++i) {
      // Starts are tried at position 0 and right after a comma or space, so at each field and at
      // the given name.
      if (i != 0 && line[i - 1] != u',' && line[i - 1] != u' ') continue;
      const LookupAnswer answer = LookupAddress(index, std::u16string_view(line).substr(i));
      // The scan stops at a start whose answer asks, or at the first that finds an entry.
      asked = answer.Choice();
      if (answer.Found()) break;
    }
    if (asked) continue;
    // CR LF only between lines, so the list has no trailing line end.
    if (made > 0) list += u"\r\n";
    list += line;
    ++made;
  }
  return list;
}

}  // namespace kirimo
