// The decoded address order kept with the indexes: the same records as the table gives, and
// never used once the file has been written by anyone else or the copy is damaged.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "app/constants.h"
#include "dictionary/dictionary.h"
#include "dictionary/ken_all.h"
#include "dictionary_fixture.h"
#include "fake_ports.h"
#include "lookup/lookup.h"

namespace kirimo {
namespace {

using test::Entry;

// Seven records: a plain area, two that carry a remark, and the address 府中市 under two prefectures
// and two codes. Both copies must therefore keep equal keys apart and in the same order.
std::vector<AddressEntry> SampleEntries() {
  return {Entry(1000000, 13, u"千代田区"),
          Entry(1000005, 13, u"千代田区丸の内", u"次のビルを除く"),
          Entry(481511, 1, u"虻田郡ニセコ町ニセコ"),
          Entry(481512, 1, u"虻田郡ニセコ町ルベシベ", u"山の中"),
          Entry(7300000, 34, u"府中市"),
          Entry(1830000, 13, u"府中市"),
          Entry(9071800, 47, u"八重山郡竹富町")};
}

// The size is checked with ASSERT so the loop never indexes past either side. Each accessor of the
// order (Key, MatchKey, Code7 and the whole record through operator[]) is then compared with the
// table record at the same position, so position as well as content must agree.
void ExpectSameRecords(const AddressOrder& order, const std::vector<IndexedEntry>& table) {
  ASSERT_EQ(order.size(), table.size());
  for (std::size_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(order.Key(i), table[i].key);
    EXPECT_EQ(order.MatchKey(i), table[i].entry.matchKey);
    EXPECT_EQ(order.Code7(i), table[i].entry.code7);
    EXPECT_EQ(order[i].key, table[i].key);
    EXPECT_EQ(order[i].entry, table[i].entry);
  }
}

// Every test starts from a writable database built from the encoded sample. EnsureIndexes has
// already run on it, and that run is what leaves the copy in the file.
class AddressOrderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::MakeDatabase(File(), test::Encode(SampleEntries()), {});
    ASSERT_EQ(dict.OpenDictionary(scratch.dir(), false), u"");
    ASSERT_TRUE(EnsureIndexes(dict, port, port));
  }
  std::filesystem::path File() const { return scratch / u"YUBINDIC.MDB"; }
  // Closing and opening again makes the next reads come from what the index build wrote to the
  // file.
  void Reopen() {
    dict.CloseDictionary();
    ASSERT_EQ(dict.OpenDictionary(scratch.dir(), false), u"");
  }

  test::ScratchDir scratch;
  Dictionary dict;
  testing::FakeUserPort port;
};

TEST_F(AddressOrderTest, TheIndexBuildKeepsACopyThatMatchesTheTable) {
  Reopen();
  // The copy must exist once the indexes have been built and the file reopened.
  std::optional<AddressOrder> copy = dict.ReadAddressOrderCopy();
  ASSERT_TRUE(copy.has_value());
  ExpectSameRecords(*copy, dict.ReadAddressOrderFromTable());

  // The lookup over the copy answers as over the decoded table.
  const AddressIndex fromCopy = LoadAddressIndex(dict);
  const AddressIndex fromTable(dict.ReadAddressOrderFromTable());
  for (std::u16string_view text : {u"千代田区丸の内１丁目", u"東京都府中市", u"府中市", u"虻田郡ニセコ町ルベシベ"}) {
    SCOPED_TRACE(ToUtf8(text));
    LookupStats statsA, statsB;
    const LookupAnswer a = LookupAddress(fromCopy, text, &statsA);
    const LookupAnswer b = LookupAddress(fromTable, text, &statsB);
    EXPECT_TRUE(a.Found());
    EXPECT_EQ(a.entries, b.entries);
    EXPECT_EQ(a.preselected, b.preselected);
    EXPECT_EQ(statsA.visited, statsB.visited);
    EXPECT_EQ(statsA.candidates, statsB.candidates);
  }
}

TEST_F(AddressOrderTest, AWriteByAnotherProgramRetiresTheCopy) {
  // The dictionary is closed so the raw SQLite connection below is the only writer, changing a
  // remark without going through Dictionary.
  dict.CloseDictionary();
  {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(File().c_str(), &raw), SQLITE_OK);
    const std::string sql = "UPDATE \"郵便番号辞書\" SET \"備考\" = '別のビル' WHERE \"住所\" = '千代田区丸の内'";
    EXPECT_EQ(sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(raw);
  }
  ASSERT_EQ(dict.OpenDictionary(scratch.dir(), false), u"");
  // The foreign write leaves no usable copy, so LoadAddressIndex must fall back to the table and
  // show the new remark.
  EXPECT_FALSE(dict.ReadAddressOrderCopy().has_value());
  const AddressIndex index = LoadAddressIndex(dict);
  bool seen = false;
  for (std::size_t i = 0; i < index.size(); ++i) {
    if (index[i].entry.code7 != 1000005) continue;
    // seen keeps the test from passing if no record with this code is found at all.
    seen = true;
    EXPECT_EQ(index[i].entry.note, u"別のビル");
  }
  EXPECT_TRUE(seen);
}

TEST_F(AddressOrderTest, ADamagedCopyIsNotUsed) {
  dict.CloseDictionary();
  // One byte of the copy changed on disk, as a bad sector would, without SQLite knowing.
  std::string bytes = test::ReadBytes(File());
  // The compact form begins at this marker inside the database file, so offsets into it are
  // counted from here.
  const std::size_t at = bytes.find("KIRIMOAO");
  ASSERT_NE(at, std::string::npos);
  const std::size_t victim = at + 24 + 3;  // inside the first record's Code7
  // XOR with 0x01 changes one bit and leaves the file length and the marker as they were, so only
  // a check of the content can reject it.
  bytes[victim] = static_cast<char>(bytes[victim] ^ 0x01);
  test::WriteBytes(File(), bytes);

  ASSERT_EQ(dict.OpenDictionary(scratch.dir(), false), u"");
  EXPECT_FALSE(dict.ReadAddressOrderCopy().has_value());
  // With the copy refused, ReadAddressOrder must still give exactly the table's records.
  ExpectSameRecords(dict.ReadAddressOrder(), dict.ReadAddressOrderFromTable());
}

TEST(AddressOrderForm, CompactFormRoundTripsAndRefusesWhatIsNotWhole) {
  std::vector<IndexedEntry> records;
  // Each key gets a leading space, so Key and MatchKey differ and a mix-up between them fails
  // ExpectSameRecords.
  for (const AddressEntry& e : SampleEntries()) records.push_back({u" " + e.matchKey, e});
  records[1].entry.address = u"丸の内（次のビルを除く）";
  const std::string form = EncodeAddressOrder(records);

  std::optional<AddressOrder> order = AddressOrder::FromCompact(form);
  ASSERT_TRUE(order.has_value());
  ExpectSameRecords(*order, records);
  // Copies share the records decoded so far.
  const AddressOrder copy = *order;
  // Element 2 has the same address in both, so copying an AddressOrder shares its decoded records
  // rather than decoding them again.
  EXPECT_EQ(&copy[2], &(*order)[2]);

  struct Case {
    const char* what;
    std::string bytes;
  };
  std::string flipped = form;
  // Flipping bit 0x40 of the last byte changes the text of the last record and leaves the length
  // as it was.
  flipped[form.size() - 1] = static_cast<char>(flipped[form.size() - 1] ^ 0x40);
  std::string badMagic = form;
  badMagic[0] = 'X';
  // Each form must be refused as a whole: empty, two bytes short, two zero bytes too long, a
  // changed text, or a changed first byte of the marker.
  for (const Case& c : {Case{"empty", ""}, Case{"cut short", form.substr(0, form.size() - 2)},
                        Case{"longer", form + std::string(2, '\0')}, Case{"a changed text", flipped},
                        Case{"another format", badMagic}}) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(AddressOrder::FromCompact(c.bytes).has_value());
  }
}

TEST(AddressOrderStored, TheStoredDictionaryOfTheBuilderCarriesItsCopy) {
  test::ScratchDir out;
  testing::FakeUserPort port;
  ASSERT_EQ(WriteStoredDictionary(SampleEntries(), out.dir(), true, port), u"");
  Dictionary dict;
  // Read in place from the scrambled file, as kirimo-cli reads it.
  ASSERT_EQ(dict.OpenDictionaryReadOnly(out.dir()), u"");
  std::optional<AddressOrder> copy = dict.ReadAddressOrderCopy();
  ASSERT_TRUE(copy.has_value());
  ExpectSameRecords(*copy, dict.ReadAddressOrderFromTable());
}

TEST(AddressOrderStored, AReaderOfTheStoredFileIsNotDisturbedByTheHeadChangingOnDisk) {
  test::ScratchDir out;
  testing::FakeUserPort port;
  ASSERT_EQ(WriteStoredDictionary(SampleEntries(), out.dir(), true, port), u"");
  const std::filesystem::path stored = out / u"YUBINDIC.DAT";
  // The first round opens the head as the builder wrote it. Before the second round one
  // ScrambleHeader call turns it plain, because each call switches the head between its two forms.
  for (bool scrambled : {true, false}) {
    SCOPED_TRACE(scrambled ? "scrambled head" : "plain head");
    if (!scrambled) {
      ASSERT_TRUE(ScrambleHeader(stored));  // now plain
    }
    Dictionary dict;
    ASSERT_EQ(dict.OpenDictionaryReadOnly(out.dir()), u"");
    // A window program starting or shutting down on the same file rewrites its head in place.
    ASSERT_TRUE(ScrambleHeader(stored));
    const AddressIndex index = LoadAddressIndex(dict);
    EXPECT_EQ(index.size(), SampleEntries().size());
    EXPECT_EQ(dict.ReadAddressOrderFromTable().size(), SampleEntries().size());
    ASSERT_TRUE(ScrambleHeader(stored));  // back as it was for the next round
  }
}

}  // namespace
}  // namespace kirimo
