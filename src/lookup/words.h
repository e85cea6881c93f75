#pragma once
// The words the reader knows, in one place: they are data, read by the rules.

#include <array>
#include <string_view>

namespace kirimo::words {

// Units after which a number is part of a place's name or its chome (七条, 西５線, 一番町,
// 十二丁目, 第二地割): such a numeral folds into digits, however it is written.
inline constexpr std::array<std::u16string_view, 8> kNumberUnits = {u"条", u"線", u"丁", u"番町", u"番丁",
                                                                     u"町目", u"地割", u"号線"};

// Written before a town's name and not part of it.
inline constexpr std::array<std::u16string_view, 2> kOazaWords = {u"大字", u"字"};

// The words that end a Kyoto street description ("烏丸通塩小路下る", "堀川通七条上ル",
// "四条通烏丸東入"), as folding leaves them: the town follows them.
inline constexpr std::array<std::u16string_view, 12> kKyotoDirections = {
    u"東入る", u"西入る", u"南入る", u"北入る", u"東入", u"西入", u"南入", u"北入",
    u"上かる", u"下かる", u"上る", u"下る"};

// Units after which a town name carries a numeral that people write either way (新琴似七条,
// 神居４条, 西５線, 一番町, 第二地割): the plain lookup's spelling rule tries the other form.
inline constexpr std::array<std::u16string_view, 7> kNumberedUnits = {u"条", u"線", u"番町", u"地割", u"区",
                                                                      u"号", u"丁"};

// The sides of a street or a chome that Japan Post lists apart (本通（北）, 南郷通（南）).
inline constexpr std::u16string_view kSides = u"北南東西";

// The endings of a municipality's name, and of the parts it is made of.
inline constexpr std::u16string_view kMunicipalityEndings = u"市区町村郡";

// The words of a note that say more than which places an entry covers.
inline constexpr std::array<std::u16string_view, 8> kNoteQualifiers = {u"除く", u"含む", u"その他", u"全域",
                                                                       u"一円", u"以外", u"以上", u"地割"};

// A building's floors.
inline constexpr std::u16string_view kFloorUnknown = u"地階・階層不明";

// Japan Post's remark on a municipality's own entry.
inline constexpr std::u16string_view kNotListed = u"以下に掲載がない場合";

}  // namespace kirimo::words
