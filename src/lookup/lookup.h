#pragma once
// Finding the dictionary entry for the address at the start of a text.
//
// The dictionary never changes once its indexes are built, so the lookup works on an in-memory
// copy of the address order taken when the dictionary is opened (each record decoded the first
// time the lookup reaches it). The result of every lookup
// (candidates, their order, the number of records visited) is exactly that of walking the
// address index record by record backwards from the seek position; the copy only lets the walk
// step over runs of keys that cannot begin the text.

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dictionary/address_entry.h"
#include "dictionary/address_order.h"
#include "dictionary/address_search.h"
#include "dictionary/db_engine.h"  // CompareKeys: the order of the address index

namespace kirimo {

class Dictionary;
class OfficeDirectory;
namespace reading {
class Places;
}
namespace refine {
struct NoteShapes;
}

inline constexpr int kMaxCandidates = 200;

class AddressIndex {
 public:
  AddressIndex() = default;
  // `records` must be in address-index order: by key (CompareKeys), then by row id.
  explicit AddressIndex(std::vector<IndexedEntry> records);
  // The same over records that are decoded as the lookup first reaches them.
  explicit AddressIndex(AddressOrder order);
  // The same with the seek's and the walk's arrays made already (read from a prepared index).
  AddressIndex(AddressOrder order, AddressSearch search);

  std::size_t size() const { return records_.size(); }
  bool empty() const { return records_.size() == 0; }
  const IndexedEntry& operator[](std::size_t i) const { return records_[i]; }

  // Index of the last record whose key is not greater than `key` within [0, end), or -1.
  std::ptrdiff_t SeekLastNotGreater(std::u16string_view key, std::ptrdiff_t begin,
                                    std::ptrdiff_t end) const;
  // Index of the nearest area-level record at or before i, or -1 when there is none.
  std::ptrdiff_t AreaStart(std::ptrdiff_t i) const { return search_.AreaStarts()[static_cast<std::size_t>(i)]; }
  // True when no stored key carries spaces at its ends, so that the match key is the sort key.
  bool KeysAreTrimmed() const { return search_.KeysAreTrimmed(); }
  bool MayBeginKey(char16_t c) const { return search_.MayBeginKey(c); }
  // False when no key begins with the units a and b, and none is a alone: then no key begins a
  // text that does (only where KeysAreTrimmed()). May be true where none does.
  bool MayBeginKeyWith(char16_t a, char16_t b) const;
  std::size_t LongestKey() const { return search_.LongestKey(); }
  // See AddressSearch::PrefixSteps (only where KeysAreTrimmed()).
  std::ptrdiff_t PrefixStep(std::size_t i) const { return search_.PrefixSteps()[i]; }
  // Parts of a record without decoding it.
  std::u16string_view KeyAt(std::size_t i) const { return records_.Key(i); }
  // The records themselves: a copy shares them, and keeps them as long as it lives.
  const AddressOrder& Records() const { return records_; }
  // The seek's and the walk's arrays, with the prepared index's tables when read from one.
  const AddressSearch& Search() const { return search_; }
  std::u16string_view MatchKeyAt(std::size_t i) const { return records_.MatchKey(i); }
  std::int32_t Code7At(std::size_t i) const { return records_.Code7(i); }
  int PrefCodeAt(std::size_t i) const { return records_.PrefCode(i); }
  // The reader's view of the places in this index: read in place from the prepared index, or made,
  // the first time it is asked for.
  const reading::Places& Places() const;
  // The shapes of the remarks the refined lookup has met in this index, parsed once each.
  refine::NoteShapes* NoteShapeCache() const { return notes_.get(); }

  // Japan Post's offices with codes of their own, when the dictionary holds them (else null).
  const OfficeDirectory* Offices() const { return offices_.get(); }
  void SetOffices(std::shared_ptr<const OfficeDirectory> offices) { offices_ = std::move(offices); }

 private:
  struct PlacesCache;
  static std::shared_ptr<PlacesCache> NewPlacesCache();
  // The keys' first two units, as bits, and every 16th key's packed head (a seek halves among
  // these, which stay in the processor's cache, before it reads the heads between two of them):
  // each made the first time it is asked for.
  struct Shortcuts;
  static std::shared_ptr<Shortcuts> NewShortcuts();
  std::shared_ptr<Shortcuts> shortcuts_ = NewShortcuts();

  // The seek's and the walk's arrays: each key's first units packed (a seek compares a few
  // numbers in one dense array before it reads any key), where the keys of each first unit
  // start, the prefix steps and the area starts.
  AddressSearch search_;
  AddressOrder records_;
  std::shared_ptr<PlacesCache> places_ = NewPlacesCache();
  static std::shared_ptr<refine::NoteShapes> NewNoteShapes();
  std::shared_ptr<refine::NoteShapes> notes_ = NewNoteShapes();
  std::shared_ptr<const OfficeDirectory> offices_;
};

// Reads the open dictionary's address index: the prepared index beside it (YUBINDIC.IDX), used
// in place, when it fits the dictionary as it is now; else from the copy kept with the indexes
// when it can be trusted, otherwise record by record. The one way every front end obtains it.
// Throws DictionaryError when a record is damaged or the index does not give the key order.
// Japan Post's offices, when the dictionary holds them, come with it only `withOffices`: reading
// them costs more than a one-address lookup itself.
AddressIndex LoadAddressIndex(Dictionary& dictionary, bool withOffices = true);

// The same, for the window program: where the prepared index beside the dictionary cannot serve
// in full (missing, damaged, or made by another version of the program, as after an upgrade)
// and the dictionary's folder may be written, it is written again first, once, and then read:
// later starts read it in place. A folder that may not be written keeps what it has.
AddressIndex LoadAddressIndexRefreshing(Dictionary& dictionary, bool withOffices = true);

// Opening a dictionary only to look addresses up in it, leaving every file as it is (so that
// it also works while the window program has the same dictionary open).
enum class LookupReady {
  Ready,         // `index` holds the address index
  NoDictionary,  // neither YUBINDIC.DAT nor YUBINDIC.MDB in the directory
  NoIndexes,     // the dictionary was never prepared: its keys are not folded yet
  Failed,        // `error` says why (the file named)
};
struct LookupOpening {
  LookupReady status = LookupReady::Failed;
  std::u16string error;
};
LookupOpening OpenForLookup(std::u16string_view dir, Dictionary& dictionary, AddressIndex& index,
                            bool withOffices = true);

// What one lookup did, for the caller's statistics and for the candidate list's selection.
struct LookupStats {
  int visited = 0;      // records examined by the backward walk
  int candidates = 0;   // candidates collected (0 to 200)
};

// Strips a leading prefecture name (then trims); returns the prefecture code, 0 when none.
// `rest` receives the text to normalise (untrimmed when no prefecture name was found).
int StripPrefecture(std::u16string_view text, std::u16string& rest);

// The normalised form of a looked-up text: FoldKana(NormalizeGa(text)). `maxChars` > 0 lets the
// caller ask for only as much of it as can matter (at least `maxChars` characters, exact).
std::u16string NormalizeForLookup(std::u16string_view text, std::size_t maxChars = 0);

// What a lookup read at the start of a text, before anyone was asked. The lookup never asks:
// the caller decides what to do with several entries (the conversion offers them, a batch
// run answers by its rule, a probe only looks).
struct LookupAnswer {
  // No entry: no address begins the text. One: the address. Several: the entries that fit,
  // in the order they are offered.
  std::vector<AddressEntry> entries;
  // The entry the candidate list selects first: the best-fitting one where the lookup can tell,
  // otherwise the item at the walk's visited count (the last when that is beyond the list).
  // -1 when there is no choice.
  int preselected = -1;
  // More entries fitted than a list holds (kMaxCandidates): the first ones are kept.
  bool cut = false;
  // Characters of the looked-up text that the address took, counted from its start; 0 when
  // the address is written as the dictionary spells it (the caller finds it in the text).
  std::size_t matchedChars = 0;
  // The rule that settled or rewrote the lookup ("" for the dictionary lookup alone): a short
  // English name, shown by kirimo-cli lookup --verbose.
  std::u16string rule;
  // The normalised text that was looked up (the candidate list finds the address in the line
  // with its first characters).
  std::u16string normalized;
  // Records the backward walk examined.
  int visited = 0;

  bool Found() const { return !entries.empty(); }
  bool Single() const { return entries.size() == 1; }
  bool Choice() const { return entries.size() > 1; }
};

// The lookup: the entries whose key is the longest key that begins the text (after a leading
// prefecture name), a municipality's area when only its own entry fits. No entries when none
// fits or when the text is a prefecture name alone.
LookupAnswer LookupAddress(const AddressIndex& index, std::u16string_view text, LookupStats* stats = nullptr);

// The same lookup without its normalised text (`normalized` left empty) and with its entries
// given as the index's own (in `entries`, the answer's left empty): what the refinement reads of
// each text it tries.
LookupAnswer LookupAddressEntries(const AddressIndex& index, std::u16string_view text,
                                  std::vector<const AddressEntry*>& entries);

// LookupAddressEntries of the text that the name of prefecture `pref` followed by `text` makes,
// without making it.
LookupAnswer LookupAddressEntriesIn(const AddressIndex& index, int pref, std::u16string_view text,
                                    std::vector<const AddressEntry*>& entries);

// StripPrefecture without copying: `rest` is a view into `text`.
int StripPrefectureView(std::u16string_view text, std::u16string_view& rest);

// NormalizeForLookup into a buffer the caller keeps.
void NormalizeForLookupTo(std::u16string_view text, std::size_t maxChars, std::u16string& out);

// The same lookup done the plain way, record by record over the copy: the reference the fast
// walk is tested against.
LookupAnswer LookupAddressByWalk(const AddressIndex& index, std::u16string_view text,
                                 LookupStats* stats = nullptr);

}  // namespace kirimo
