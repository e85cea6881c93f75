/*
 * Compares two reading::Places through their public queries in a fixed order: the municipality
 * list, the longest name and town, which code units may begin a name, the names and the
 * municipalities each name points to, each municipality's towns, and the country's towns. Returns
 * a text describing the first mismatch, or an empty string when everything matches.
 */
#pragma once
// The reader's tables compared in full through what the reader asks of them: the same
// municipalities, names, towns and country's towns, in the same order.

#include <string>
#include <string_view>

#include "lookup/places.h"
#include "text/text.h"

namespace kirimo::test {

// The first difference between two sets of tables, "" when there is none.
inline std::string PlacesDifference(const reading::Places& a, const reading::Places& b) {
  auto text = [](std::u16string_view s) { return ToUtf8(s); };
  if (a.Areas().size() != b.Areas().size()) return "municipalities: " + std::to_string(a.Areas().size()) + " and " + std::to_string(b.Areas().size());
  for (std::size_t i = 0; i < a.Areas().size(); ++i) {
    const reading::Area x = a.Areas()[i], y = b.Areas()[i];
    // A municipality whose prefecture alone differs is reported with its two keys, which then read
    // the same.
    if (x.key != y.key || x.pref != y.pref) return "municipality " + std::to_string(i) + ": " + text(x.key) + " and " + text(y.key);
  }
  if (a.LongestName() != b.LongestName() || a.LongestTown() != b.LongestTown()) return "the longest name or town";
  // Every char16_t value from 0 to 65535 is tried, so a difference for any single code unit is
  // caught.
  for (std::size_t c = 0; c < 65536; ++c) {
    if (a.MayBeginName(static_cast<char16_t>(c)) != b.MayBeginName(static_cast<char16_t>(c)))
      return "the names' first characters: U+" + std::to_string(c);
  }
  const auto names = a.Names();
  if (names != b.Names()) return "the names";
  for (std::u16string_view name : names) {
    // Asking b for a's names is sound here, because the two name lists were found equal just
    // above.
    const auto x = a.Named(name), y = b.Named(name);
    if (x.size() != y.size()) return "the municipalities named " + text(name);
    for (std::size_t k = 0; k < x.size(); ++k) {
      if (x[k].area != y[k].area || x[k].omitted != y[k].omitted) return "the municipalities named " + text(name);
    }
  }
  // Counting areas by a alone is safe, because the municipality counts already matched in the
  // first check.
  for (std::uint32_t area = 0; area < a.Areas().size(); ++area) {
    const std::string where = "the towns of " + text(a.Areas()[area].key);
    if (a.LongestTownOf(area) != b.LongestTownOf(area)) return where + ": the longest";
    const reading::TownRun x = a.TownsOf(area), y = b.TownsOf(area);
    if (x.size() != y.size()) return where + ": " + std::to_string(x.size()) + " and " + std::to_string(y.size());
    for (std::size_t k = 0; k < x.size(); ++k) {
      const reading::Town s = x[k], t = y[k];
      if (s.folded != t.folded || s.raw != t.raw || s.shortened != t.shortened)
        return where + ": " + text(s.folded) + " (" + text(s.raw) + ") and " + text(t.folded) + " (" + text(t.raw) + ")";
    }
  }
  const reading::TownPlaces x = a.AllTowns(), y = b.AllTowns();
  if (x.size() != y.size()) return "the country's towns: " + std::to_string(x.size()) + " and " + std::to_string(y.size());
  for (std::size_t k = 0; k < x.size(); ++k) {
    const reading::TownPlace s = x[k], t = y[k];
    if (s.folded != t.folded || s.area != t.area || s.raw != t.raw)
      return "the country's town " + std::to_string(k) + ": " + text(s.folded) + " and " + text(t.folded);
  }
  return {};
}

}  // namespace kirimo::test
