// Every answer of the plain and the refined lookup over lists made from Japan Post's files,
// printed in full (entries in order, the entry selected first, the characters taken, the rule,
// the normalised text, the records visited), one line each: a change to the lookup that must
// keep its answers is run before and after and the two outputs compared with diff.
// Run: build-<dir>/bench/lookup/answers_dump [LINES] > answers.txt
// (LINES of jigyosyo.zip, 2,000 by default, each in several spellings, then the realistic list)

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "dictionary/ken_all.h"
#include "full_dictionary.h"
#include "list_fields.h"
#include "lookup/refine.h"
#include "text/text.h"

namespace kirimo {
namespace {

void Print(const char* way, const LookupAnswer& a) {
  std::string out = way;
  out += " n=" + std::to_string(a.entries.size()) + " pre=" + std::to_string(a.preselected) +
         " cut=" + std::to_string(a.cut) + " took=" + std::to_string(a.matchedChars) +
         " visited=" + std::to_string(a.visited) + " rule=" + ToUtf8(a.rule) + " norm=" + ToUtf8(a.normalized);
  for (const AddressEntry& e : a.entries) {
    out += " | " + std::to_string(e.code7) + " " + std::to_string(e.prefCode) + " " + ToUtf8(e.address);
    if (!e.note.empty()) out += " (" + ToUtf8(e.note) + ")";
  }
  std::cout << out << "\n";
}

void Dump(const AddressIndex& index, const std::u16string& text) {
  std::cout << "> " << ToUtf8(text) << "\n";
  Print("  plain  ", LookupAddress(index, text));
  Print("  refined", LookupAddressRefined(index, text));
}

std::u16string Hyphenated(std::u16string s) {
  for (char16_t& c : s) {
    if (c == u'番' || c == u'－' || c == u'ー') c = u'-';
    if (c >= u'０' && c <= u'９') c = static_cast<char16_t>(c - u'０' + u'0');
  }
  return s;
}

}  // namespace
}  // namespace kirimo

int main(int argc, char** argv) {
  using namespace kirimo;
  const std::size_t lines = argc > 1 ? static_cast<std::size_t>(std::stoul(argv[1])) : 2000;
  test::FullDictionary& d = test::FullDictionary::Get();
  if (!d.error.empty()) {
    std::cerr << "no dictionary: " << d.error << "\n";
    return 1;
  }
  const SourceBytes jig = ReadSourceFile((std::filesystem::path(KIRIMO_SHARED_DATA) / "jigyosyo.zip").string());
  if (!jig.error.empty()) {
    std::cerr << jig.error << "\n";
    return 1;
  }
  const std::u16string text = FromCp932(jig.bytes);
  std::size_t start = 0, done = 0;
  while (start < text.size() && done < lines) {
    std::size_t end = text.find(u'\n', start);
    if (end == std::u16string::npos) end = text.size();
    std::u16string_view line = std::u16string_view(text).substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == u'\r') line.remove_suffix(1);
    std::vector<std::u16string> f;
    if (!SplitCsv(line, f) || f.size() < 8) continue;
    ++done;
    const std::u16string &name = f[2], &pref = f[3], &city = f[4], &town = f[5], &rest = f[6];
    Dump(d.index, pref + city + town + rest);
    Dump(d.index, city + town + rest);
    Dump(d.index, pref + u"　" + city + u" " + town + rest);
    Dump(d.index, Hyphenated(city + town + rest) + u",090-1234-5678," + name);
    Dump(d.index, town + rest);
    if (const std::size_t shi = city.find(u'市'); shi != std::u16string::npos && shi + 1 < city.size()) {
      Dump(d.index, city.substr(shi + 1) + town + rest);
      Dump(d.index, pref + city.substr(0, shi + 1) + town + rest);
    }
    Dump(d.index, name + u"," + pref + city + town + rest);
  }
  for (const std::u16string& f : ListFields(d.index, 20000)) Dump(d.index, f);
  return 0;
}
