// Lists with columns: cells, the code column, the check of written codes, offices' own codes.

#include <gtest/gtest.h>

#include <memory>

#include "conversion/code_check.h"
#include "conversion/code_column.h"
#include "conversion/list_cells.h"
#include "conversion/written_code.h"
#include "lookup/lookup.h"
#include "lookup/office_match.h"
#include "conversion_fixture.h"
#include "text/text.h"

namespace kirimo {
namespace {

using testing::DefaultSettings;
using testing::RecordingQuestions;
using testing::SmallIndex;

// Runs source as plain text with a token that is never cancelled and keeps only the converted
// text; the caller's questions record what was asked.
std::u16string Converted(const Settings& settings, const AddressIndex& index, const std::u16string& source,
                         RecordingQuestions& questions) {
  CancellationToken cancel;
  return ConvertText(source, settings, index, questions, cancel).text.text;
}

TEST(ListCells, QuotedCellsKeepTheirSeparatorsQuotesAndLineBreaks) {
  const std::u16string record = u"a,\"b,c\",\"d\"\"e\",\"x\ny\",";
  // Cells are spans of the record that keep their quotes. CellValue strips the quotes and turns a
  // doubled quote into one, and the trailing comma makes a fifth, empty cell.
  const std::vector<ListCell> cells = SplitRecord(record, u',');
  ASSERT_EQ(cells.size(), 5u);
  const std::u16string values[] = {u"a", u"b,c", u"d\"e", u"x\ny", u""};
  for (std::size_t i = 0; i < cells.size(); ++i) EXPECT_EQ(CellValue(record, cells[i]), values[i]) << i;
  EXPECT_EQ(record.substr(cells[1].begin, cells[1].end - cells[1].begin), u"\"b,c\"");
  // Open means a quoted cell has not closed by the end, so the record goes on into the next line.
  EXPECT_TRUE(QuoteOpenAtEnd(u"a,\"b\nc", u','));
  EXPECT_FALSE(QuoteOpenAtEnd(u"a,\"b\nc\",d", u','));
  EXPECT_FALSE(QuoteOpenAtEnd(u"a,b\"c", u','));  // a quote inside a cell opens nothing
  // A value holding the separator or a quote is quoted, with each inner quote doubled; a plain
  // code stays as written.
  EXPECT_EQ(AsCell(u"1,2", u','), u"\"1,2\"");
  EXPECT_EQ(AsCell(u"say \"x\"", u'\t'), u"\"say \"\"x\"\"\"");
  EXPECT_EQ(AsCell(u"100-0005", u','), u"100-0005");
  // Tab is chosen where both lines hold a tab and only the first holds a comma; lines with neither
  // separator give 0.
  EXPECT_EQ(GuessSeparator({u"a\tb,c", u"d\te"}), u'\t');
  EXPECT_EQ(GuessSeparator({u"a,b", u"c,d"}), u',');
  EXPECT_EQ(GuessSeparator({u"ab", u"cd"}), 0);
}

TEST(WrittenCodes, FoundInTextAndReadFromCells) {
  const BoundarySet boundaries(u"\"'(,)");
  const struct {
    std::u16string line;
    std::u16string digits;  // empty: none found
  } cases[] = {
      {u"〒123-4567 東京都", u"1234567"},  {u"〒 １２３－４５６７ 東京都", u"1234567"},
      {u"〒12345 川口市", u"12345"},       {u"東京都 〒123", u"123"},
      {u"山田,123-4567,東京都", u"1234567"}, {u"山田,1234567,東京都", u"1234567"},
      {u"電話,03-1234-5678", u""},          {u"電話,048-123-4567", u""},
      {u"番号,12345678", u""},              {u"〒12A45 川口市", u""},
  };
  // A code after the mark is found in either width, as 3, 5 or 7 digits, and in a cell as 3-4 or 7
  // digits. Phone numbers, eight digits and a letter among the digits give none.
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(c.line));
    const std::optional<WrittenCode> w = FindWrittenCode(c.line, boundaries, u"〒", u" ");
    EXPECT_EQ(w ? w->digits : u"", c.digits);
  }
  // A whole cell is read: spaces and the mark around the code are allowed, but a cell with more
  // text, or a phone number, gives nothing.
  EXPECT_EQ(ReadCodeCell(u" 〒100-0005 ")->digits, u"1000005");
  EXPECT_FALSE(ReadCodeCell(u"100-0005 東京都"));
  EXPECT_FALSE(ReadCodeCell(u"03-1234-5678"));
}

// A list run through the code column's conversion, line by line as the batch front end feeds it.
std::u16string ConvertList(const std::u16string& text, const Settings& settings, const AddressIndex& index,
                           ListLayout* layoutOut = nullptr, std::vector<LogRecord>* log = nullptr,
                           const ColumnName& address = {}) {
  // The layout comes from FirstRecords(text, 200) and must be found without an issue; a given
  // address column name is passed along to decide it. That layout then drives ConvertColumns with
  // default questions and a token that is never cancelled.
  const LayoutFinding found = FindListLayout(FirstRecords(text, 200), index, settings, {}, address);
  EXPECT_EQ(found.issue, LayoutIssue::None) << ToUtf8(found.message);
  if (layoutOut) *layoutOut = found.layout;
  RecordingQuestions questions;
  CancellationToken never;
  ConversionResult result = ConvertColumns(text, settings, index, found.layout, questions, never);
  if (log) *log = result.log;
  return result.text.text;
}

TEST(CodeColumn, EmptyCellsFilledRightOnesKeptDifferingOnesAsTheSettingSays) {
  const AddressIndex index = SmallIndex();
  Settings settings = DefaultSettings();
  // Row by row, the list holds an empty code cell and a right code with its mark. Then comes a
  // wrong code before a quoted address holding a comma, and a quoted name over a line break with
  // an empty quoted code cell. A blank line and an address the index does not know end it.
  const std::u16string list =
      u"氏名,郵便番号,住所,電話\r\n"
      u"山田,,川口市芝中田２,048-1\r\n"
      u"佐藤,〒333-0866,川口市芝中田２,048-2\r\n"
      u"鈴木,123-4567,\"千代田区丸の内１,丸の内ビル\",03-1\r\n"
      u"\"田中\n（旧姓 山本）\",\"\",札幌市中央区北一条西５,011\r\n"
      u"\r\n"
      u"伊藤,,住所不明,";
  for (const bool replace : {false, true}) {
    SCOPED_TRACE(replace ? "replace" : "keep");
    settings.replaceExisting = replace;
    ListLayout layout;
    std::vector<LogRecord> log;
    const std::u16string out = ConvertList(list, settings, index, &layout, &log);
    EXPECT_TRUE(layout.header);
    EXPECT_EQ(layout.codeColumn, 1);
    EXPECT_EQ(layout.addressFirst, 2);
    // Only 鈴木's code depends on the setting. 田中's empty quoted cell comes back as a bare code, and
    // 伊藤's cell stays empty.
    EXPECT_EQ(out, u"氏名,郵便番号,住所,電話\r\n"
                   u"山田,333-0866,川口市芝中田２,048-1\r\n"
                   u"佐藤,〒333-0866,川口市芝中田２,048-2\r\n" +
                       std::u16string(replace ? u"鈴木,100-0005," : u"鈴木,123-4567,") +
                       u"\"千代田区丸の内１,丸の内ビル\",03-1\r\n"
                       u"\"田中\n（旧姓 山本）\",060-0001,札幌市中央区北一条西５,011\r\n"
                       u"\r\n"
                       u"伊藤,,住所不明,");
    // The log names the column and gives both codes of the one that differs.
    ASSERT_FALSE(log.empty());
    // Columns are counted from 1 in the log, while the layout counts from 0, so codeColumn 1 is
    // the second column.
    EXPECT_EQ(log.front().matched, u"郵便番号の列：2列目「郵便番号」　住所の列：3列目");
    const auto differing = std::find_if(log.begin(), log.end(), [](const LogRecord& r) { return r.lineNumber == 4; });
    ASSERT_NE(differing, log.end());
    EXPECT_EQ(differing->written, u"1234567");
    EXPECT_EQ(differing->code, u"100-0005");
    EXPECT_EQ(differing->kind, replace ? LogRecord::Kind::Converted : LogRecord::Kind::Kept);
  }
}

TEST(CodeColumn, ANewColumnGoesBeforeTheAddressWithOrWithoutAHeader) {
  const AddressIndex index = SmallIndex();
  Settings settings = DefaultSettings();
  settings.sevenDigitCode = true;
  settings.hyphenAfterThird = false;
  settings.fullWidthDigits = true;
  // The new cell gets seven full-width digits without a hyphen. It is quoted where its address
  // cell is quoted, as in 佐藤's line.
  EXPECT_EQ(ConvertList(u"山田\t川口市芝中田２\t048\r\n佐藤\t\"札幌市中央区北一条西５\"\t011\r\n", settings, index),
            u"山田\t３３３０８６６\t川口市芝中田２\t048\r\n佐藤\t\"０６００００１\"\t\"札幌市中央区北一条西５\"\t011\r\n");
  settings.fullWidthDigits = false;
  EXPECT_EQ(ConvertList(u"名前,住所\r\n山田,川口市芝中田２", settings, index), u"名前,郵便番号,住所\r\n山田,3330866,川口市芝中田２");
}

TEST(CodeColumn, AnAddressSplitOverNeighbouringColumnsIsReadAsOne) {
  const AddressIndex index = SmallIndex();
  const Settings settings = DefaultSettings();
  ListLayout layout;
  // An address split over four named columns is read as one, and the code column goes in front of
  // the first of them.
  EXPECT_EQ(ConvertList(u"都道府県,市区町村,町域・番地,建物\r\n埼玉県,川口市,芝中田２,ハイツ１\r\n北海道,札幌市中央区,北一条西５,",
                        settings, index, &layout),
            u"郵便番号,都道府県,市区町村,町域・番地,建物\r\n333-0866,埼玉県,川口市,芝中田２,ハイツ１\r\n"
            u"060-0001,北海道,札幌市中央区,北一条西５,");
  EXPECT_EQ(layout.addressFirst, 0);
  // Only a lower bound is set: the parts reach at least 町域・番地, and whether 建物 joins them is left
  // open.
  EXPECT_GE(layout.addressLast, 2);
  // Without a header the parts are found by what they make together.
  EXPECT_EQ(ConvertList(u"山田,埼玉県,川口市,芝中田２\r\n佐藤,北海道,札幌市中央区,北一条西５", settings, index, &layout),
            u"山田,333-0866,埼玉県,川口市,芝中田２\r\n佐藤,060-0001,北海道,札幌市中央区,北一条西５");
  EXPECT_EQ(layout.addressFirst, 1);
  EXPECT_EQ(layout.addressLast, 3);
}

TEST(CodeColumn, TwoAddressColumnsAreLeftToTheUser) {
  const AddressIndex index = SmallIndex();
  const Settings settings = DefaultSettings();
  const std::u16string list = u"川口市芝中田２,x,札幌市中央区北一条西５\r\n川口市芝中田２,y,千代田区丸の内１";
  // The first and third columns both read as addresses, so the layout is Unclear and lists both,
  // counted from 0. Naming column 3, counted from 1, picks the third column and puts its codes
  // before it.
  const LayoutFinding unclear = FindListLayout(FirstRecords(list, 200), index, settings, {}, {});
  EXPECT_EQ(unclear.issue, LayoutIssue::Unclear);
  EXPECT_EQ(unclear.contenders, (std::vector<int>{0, 2}));
  ColumnName third;
  third.number = 3;
  EXPECT_EQ(ConvertList(list, settings, index, nullptr, nullptr, third),
            u"川口市芝中田２,x,060-0001,札幌市中央区北一条西５\r\n川口市芝中田２,y,100-0005,千代田区丸の内１");
  EXPECT_EQ(FindListLayout(FirstRecords(u"ただの文章です", 200), index, settings, {}, {}).issue, LayoutIssue::NotAList);
}

TEST(CodeCheck, WrittenCodesAgainstTheirAddresses) {
  const AddressIndex index = SmallIndex();
  const Settings settings = DefaultSettings();
  CheckCounts counts;
  const std::vector<CheckRow> rows = CheckText(
      u"〒333-0866 川口市芝中田２\r\n山田\r\n〒100-0001 千代田区丸の内１\r\n〒999-9999 どこか\r\n札幌市中央区北一条西５ 〒060-0001 ",
      settings, index, std::nullopt, &counts);
  // The line 山田 holds no code and gives no row, so five lines give four rows, numbered from 1.
  // 〒100-0001 differs from the 100-0005 found, and its code spans 1 to 9, right after the mark at
  // 0. An unknown address is Unsettled, and a code written after its address is still checked.
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].line, 1);
  EXPECT_EQ(rows[0].verdict, Verdict::Ok);
  EXPECT_EQ(rows[1].line, 3);
  EXPECT_EQ(rows[1].verdict, Verdict::Differs);
  EXPECT_EQ(rows[1].found.front().code7, 1000005);
  EXPECT_EQ(rows[1].written.codeBegin, 1u);
  EXPECT_EQ(rows[1].written.codeEnd, 9u);
  EXPECT_EQ(rows[2].verdict, Verdict::Unsettled);
  EXPECT_TRUE(rows[2].found.empty());
  EXPECT_EQ(rows[3].verdict, Verdict::Ok);
  EXPECT_EQ(counts.ok, 2);
  EXPECT_EQ(counts.differs, 1);
  EXPECT_EQ(counts.unsettled, 1);
  // In a list, the code column's cell; its place is given in its own line of the record.
  const std::u16string list = u"氏名,〒,住所\r\n\"山田\n太郎\",100-0004,千代田区丸の内１\r\n佐藤,,川口市芝中田２";
  const LayoutFinding found = FindListLayout(FirstRecords(list, 200), index, settings, {}, {});
  ASSERT_EQ(found.issue, LayoutIssue::None);
  const std::vector<CheckRow> cells = CheckText(list, settings, index, found.layout);
  ASSERT_EQ(cells.size(), 1u);
  EXPECT_EQ(cells[0].line, 2);
  EXPECT_EQ(cells[0].codeLine, 3);
  EXPECT_EQ(cells[0].written.codeBegin, 4u);
  EXPECT_EQ(cells[0].verdict, Verdict::Differs);
}

// An index with one office at 千代田区丸の内１－２－３.
AddressIndex IndexWithOffice() {
  AddressIndex index = SmallIndex();
  // Two offices at one address with different codes, and one name is contained in the other.
  index.SetOffices(std::make_shared<const OfficeDirectory>(std::vector<Office>{
      {1008111, 10081, 13, u"株式会社　丸の内商事", u"千代田区丸の内１丁目２－３"},
      {1008222, 10082, 13, u"丸の内商事物流　（株）", u"千代田区丸の内１丁目２－３"},
  }));
  return index;
}

TEST(Offices, TheOfficeNamedAtItsAddressGetsItsOwnCode) {
  const AddressIndex index = IndexWithOffice();
  Settings settings = DefaultSettings();
  settings.confirmEach = false;
  settings.useOfficeCodes = true;
  const struct {
    std::u16string line;
    std::u16string expected;
  } cases[] = {
      {u"（株）丸の内商事,千代田区丸の内１－２－３", u"（株）丸の内商事,〒100-8111 千代田区丸の内１－２－３"},
      {u"㈱ 丸の内商事 本店,東京都千代田区丸の内1丁目2番3号", u"㈱ 丸の内商事 本店,〒100-8111 東京都千代田区丸の内1丁目2番3号"},
      {u"ﾏﾙﾉｳﾁ,千代田区丸の内１－２－３ 丸の内商事株式会社", u"ﾏﾙﾉｳﾁ,〒100-8111 千代田区丸の内１－２－３ 丸の内商事株式会社"},
      // The longer name that fits wins.
      {u"丸の内商事物流株式会社,千代田区丸の内１－２－３", u"丸の内商事物流株式会社,〒100-8222 千代田区丸の内１－２－３"},
      // No name, another address, another name: the area's code.
      {u"山田,千代田区丸の内１－２－３", u"山田,〒100-0005 千代田区丸の内１－２－３"},
      {u"丸の内商事,千代田区丸の内１－９－９", u"丸の内商事,〒100-0005 千代田区丸の内１－９－９"},
      {u"丸の内商会,千代田区丸の内１－２－３", u"丸の内商会,〒100-0005 千代田区丸の内１－２－３"},
      {u"丸の内商事,川口市芝中田２", u"丸の内商事,〒333-0866 川口市芝中田２"},
  };
  // Names match through company forms such as （株）, ㈱ or a trailing 株式会社, through spaces and
  // half-width letters, and whether they sit in another cell or after the address. Addresses match
  // through 丁目, 番, 号 and either digit width.
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(c.line));
    RecordingQuestions questions;
    EXPECT_EQ(Converted(settings, index, c.line, questions), c.expected);
  }
  // Off, the office's line gets the area's code as before.
  settings.useOfficeCodes = false;
  RecordingQuestions questions;
  EXPECT_EQ(Converted(settings, index, u"丸の内商事,千代田区丸の内１－２－３", questions),
            u"丸の内商事,〒100-0005 千代田区丸の内１－２－３");
}

// Japan Post lists some offices twice, with two codes, at one name and address: whichever of
// the two a line already holds is right, and neither the check nor a conversion changes it.
TEST(Offices, ATwinOfficeCodeAlreadyWrittenStays) {
  AddressIndex index = SmallIndex();
  // The two offices share every field but the code.
  index.SetOffices(std::make_shared<const OfficeDirectory>(std::vector<Office>{
      {1008111, 10081, 13, u"株式会社　丸の内商事", u"千代田区丸の内１丁目２－３"},
      {1008112, 10081, 13, u"株式会社　丸の内商事", u"千代田区丸の内１丁目２－３"},
  }));
  Settings settings = DefaultSettings();
  settings.confirmEach = false;
  settings.useOfficeCodes = true;
  settings.replaceExisting = true;
  for (const std::u16string_view code : {u"100-8111", u"100-8112"}) {
    const std::u16string line = u"丸の内商事,〒" + std::u16string(code) + u" 千代田区丸の内１－２－３";
    SCOPED_TRACE(ToUtf8(line));
    CheckCounts counts;
    const std::vector<CheckRow> rows = CheckText(line, settings, index, std::nullopt, &counts);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].verdict, Verdict::Ok);
    RecordingQuestions questions;
    EXPECT_EQ(Converted(settings, index, line, questions), line);
  }
  // With no code written, the first of the two is given, as before.
  RecordingQuestions questions;
  EXPECT_EQ(Converted(settings, index, u"丸の内商事,千代田区丸の内１－２－３", questions),
            u"丸の内商事,〒100-8111 千代田区丸の内１－２－３");
}

TEST(Offices, NamesFoldThroughWidthsSpacesAndCompanyForms) {
  // Width, letter case, spaces and where and how the company form is written all fold to one key.
  const std::u16string key = OfficeNameKey(u"株式会社　ＡＢＣ商事");
  for (const std::u16string_view variant : {u"（株）ABC商事", u"(株)ａｂｃ 商事", u"㈱ＡＢＣ商事", u"ＡＢＣ商事株式会社"})
    EXPECT_EQ(OfficeNameKey(variant), key) << ToUtf8(variant);
  EXPECT_EQ(OfficeNameKey(u"有限会社 山田屋"), OfficeNameKey(u"（有）山田屋"));
  // Only the numbers of the address itself come out: the ５ of ５Ｆ after ビル does not.
  EXPECT_EQ(AddressNumbers(u"千代田区丸の内１丁目２－３ビル５Ｆ", true), (std::vector<int>{1, 2, 3}));
}

}  // namespace
}  // namespace kirimo
