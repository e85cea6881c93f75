#pragma once
// The looked-up texts of a realistic address list (name, reading, address with or without
// prefecture, phone, date, amount): every field with the rest of its line, as the conversion
// looks up from every position after a boundary character. Shared by the lookup benchmarks.

#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "lookup/lookup.h"
#include "lookup/normalize.h"
#include "text/text.h"

namespace kirimo {

inline std::u16string Digits(std::mt19937& rng, int n) {
  std::u16string s;
  for (int i = 0; i < n; ++i) s += static_cast<char16_t>(u'0' + rng() % 10);
  return s;
}

// The looked-up texts of a list of `lines` lines.
inline std::vector<std::u16string> ListFields(const AddressIndex& index, std::size_t lines) {
  std::mt19937 rng(4242);
  const std::u16string family[] = {u"山田", u"佐藤", u"鈴木", u"高橋", u"田中", u"伊藤", u"渡辺", u"中村",
                                   u"小林", u"加藤", u"吉田", u"山本", u"松本", u"井上", u"木村", u"林"};
  const std::u16string given[] = {u"太郎", u"花子", u"一郎", u"美咲", u"健", u"陽子", u"翔", u"さくら"};
  const std::u16string reading[] = {u"ﾔﾏﾀﾞ ﾀﾛｳ", u"ｻﾄｳ ﾊﾅｺ", u"スズキ イチロウ", u"たなか けん"};
  const std::u16string buildings[] = {u"", u"", u" ハイツ青葉201", u" コーポ中村3F", u"号"};

  std::vector<std::u16string> fields;
  for (std::size_t n = 0; n < lines; ++n) {
    const AddressEntry& e = index[rng() % index.size()].entry;
    std::u16string address = (rng() % 2) ? std::u16string(PrefectureName(e.prefCode)) + e.address : e.address;
    address += Digits(rng, 1) + u"-" + Digits(rng, 1 + rng() % 2) + u"-" + Digits(rng, 1 + rng() % 2);
    address += buildings[rng() % std::size(buildings)];

    const std::u16string line = family[rng() % std::size(family)] + u" " + given[rng() % std::size(given)] +
                                u"," + reading[rng() % std::size(reading)] + u"," + address + u"," + u"0" +
                                Digits(rng, 2) + u"-" + Digits(rng, 4) + u"-" + Digits(rng, 4) + u"," +
                                u"20" + Digits(rng, 2) + u"/" + Digits(rng, 2) + u"/" + Digits(rng, 2) +
                                u"," + Digits(rng, 1 + rng() % 5);
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (i == 0 || line[i - 1] == u',' || line[i - 1] == u' ') fields.push_back(line.substr(i));
    }
  }
  return fields;
}

// The lines of a UTF-8 file, without their breaks (LF or CR LF).
inline std::vector<std::u16string> FileLines(const char* path) {
  std::ifstream in(path, std::ios::binary);
  const std::u16string text = FromUtf8(std::string(std::istreambuf_iterator<char>(in), {}));
  std::vector<std::u16string> lines;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find(u'\n', start);
    if (end == std::u16string::npos) end = text.size();
    std::u16string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == u'\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

}  // namespace kirimo
