// Japan Post's address file, or anything offered in its place: parsing never crashes, and an
// accepted file gives entries that the dictionary can store and read back unchanged.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "dictionary/dictionary.h"
#include "dictionary/ken_all.h"
#include "text/text.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kirimo;
  const KenAllResult result = ParseKenAll(std::string_view(reinterpret_cast<const char*>(data), size));
  if (result.error) {
    Check(result.error->line >= 0 && !result.error->message.empty());
    return 0;
  }
  Check(!result.entries.empty());
  Check(result.stats.entriesWritten == static_cast<long>(result.entries.size()));
  Random random;
  for (const AddressEntry& e : result.entries) {
    Check(e.code7 >= 0 && e.code7 <= 9999999);
    Check(e.code5 >= 0 && e.code5 <= 99999);
    Check(e.prefCode >= 1 && e.prefCode <= 47);
    Check(e.address == Trim(e.address) && e.note == Trim(e.note));
    // The codec is exact for what the builder writes: entries without "@".
    if (e.address.find(u'@') != std::u16string::npos || e.note.find(u'@') != std::u16string::npos) continue;
    const StoredRecord stored = EncodeEntry(e, random);
    Check(DecodeRecord(stored, random) == e);
  }
  return 0;
}
