#include "dictionary/address_search.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dictionary/db_engine.h"
#include "dictionary/dictionary.h"
#include "text/file_output.h"
#include "text/text.h"

namespace kirimo {

namespace {

// The prepared index file, in the machine's byte order (it is refused where that is not
// little-endian): a head, the arrays as AddressSearch keeps them, the later layer's tables
// (8-aligned), then the compact form of the address order they were made from (8-aligned).
//   0 magic, 8 format, 12 flags (1: keys trimmed), 16 longest key, 24 record count,
//   32 where the compact form begins, 40 its length, 48 checksum of the head's first 48 bytes
//   and of everything from 64 up to the compact form, 56 the tables' length (bound by where
//   the compact form begins; the tables' reader checks it against their own counts).
constexpr char kMagic[8] = {'K', 'I', 'R', 'I', 'M', 'O', 'I', 'X'};
// Changes whenever the layout or the meaning of an array changes.
constexpr std::uint32_t kFormat = 2;
constexpr std::size_t kFileHeadBytes = 64;
constexpr std::uint32_t kTrimmedFlag = 1;

constexpr std::size_t kCharBytes = 65536 / 8;

// Where each array lies in the block that holds them all, for `n` records.
struct Layout {
  std::size_t heads, chars, firstStarts, prefixSteps, areaStarts, total;
  std::size_t firstStartCount;
};
Layout LayoutFor(std::size_t n) {
  Layout l{};
  l.firstStartCount = n > 0 ? 65537 : 0;
  l.heads = 0;
  l.chars = l.heads + n * sizeof(SearchHead);
  l.firstStarts = l.chars + kCharBytes;
  l.prefixSteps = l.firstStarts + l.firstStartCount * 4;
  l.areaStarts = l.prefixSteps + n * 4;
  l.total = l.areaStarts + n * 4;
  return l;
}

std::size_t RoundUp8(std::size_t n) { return (n + 7) / 8 * 8; }

bool BeginsWith(std::u16string_view text, std::u16string_view prefix) {
  return prefix.size() <= text.size() && text.compare(0, prefix.size(), prefix) == 0;
}

void PutU32(unsigned char* p, std::uint32_t v) { std::memcpy(p, &v, 4); }
void PutU64(unsigned char* p, std::uint64_t v) { std::memcpy(p, &v, 8); }
std::uint32_t GetU32(const unsigned char* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
std::uint64_t GetU64(const unsigned char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

std::uint64_t CombinedChecksum(std::uint64_t head, std::uint64_t arrays) { return head ^ std::rotl(arrays, 17); }

std::uint64_t FileChecksum(const unsigned char* file, std::size_t arraysEnd) {
  return CombinedChecksum(ContentChecksum(file, 48), ContentChecksum(file + kFileHeadBytes, arraysEnd - kFileHeadBytes));
}

std::atomic<PreparedTablesMaker> tablesMaker{nullptr};

// A read-only mapping, unmapped when the last user lets go.
struct Mapping {
  void* at = MAP_FAILED;
  std::size_t size = 0;
  ~Mapping() {
    if (at != MAP_FAILED) ::munmap(at, size);
  }
};

}  // namespace

const std::uint64_t AddressSearch::kNoChars[kCharWords] = {};

void SetPreparedTablesMaker(PreparedTablesMaker maker) { tablesMaker.store(maker); }

SearchHead HeadOfKey(std::u16string_view key) {
  auto pack = [&](std::size_t from) {
    std::uint64_t h = 0;
    for (std::size_t j = from; j < from + 4; ++j) h = (h << 16) | (j < key.size() ? KeyRank(key[j]) : 0u);
    return h;
  };
  return {pack(0), pack(4)};
}

void AddressSearch::Point(const unsigned char* at, std::size_t n, bool trimmed) {
  const Layout l = LayoutFor(n);
  heads_ = {reinterpret_cast<const SearchHead*>(at + l.heads), n};
  firstChars_ = {reinterpret_cast<const std::uint64_t*>(at + l.chars), kCharWords};
  firstStarts_ = {reinterpret_cast<const std::uint32_t*>(at + l.firstStarts), l.firstStartCount};
  prefixSteps_ = {reinterpret_cast<const std::int32_t*>(at + l.prefixSteps), trimmed ? n : 0};
  areaStarts_ = {reinterpret_cast<const std::int32_t*>(at + l.areaStarts), n};
  keysTrimmed_ = trimmed;
}

AddressSearch::AddressSearch(const AddressOrder& order) {
  // From the keys and codes alone, in one pass: nothing is decoded here.
  const std::size_t n = order.size();
  const Layout l = LayoutFor(n);
  auto block = std::shared_ptr<std::uint64_t[]>(new std::uint64_t[RoundUp8(l.total) / 8]());
  auto* at = reinterpret_cast<unsigned char*>(block.get());
  auto* heads = reinterpret_cast<SearchHead*>(at + l.heads);
  auto* chars = reinterpret_cast<std::uint64_t*>(at + l.chars);
  auto* firstStarts = reinterpret_cast<std::uint32_t*>(at + l.firstStarts);
  auto* prefixSteps = reinterpret_cast<std::int32_t*>(at + l.prefixSteps);
  auto* areaStarts = reinterpret_cast<std::int32_t*>(at + l.areaStarts);
  bool trimmed = true;
  bool emptyMatchKey = false;
  // firstStarts[r]: the first record whose key is not empty and begins with a unit of rank r
  // or above (empty keys sort first); filled up to the rank of the key last seen.
  std::uint32_t nextRank = 0;
  // The prefix steps: over the keys in order, the chain of keys each beginning the next that
  // ends at the current one (a key that does not begin this one begins none after it either).
  std::vector<std::int32_t> chain;  // the last record of each key in the chain
  std::u16string_view previous;
  std::int32_t area = -1;
  for (std::size_t i = 0; i < n; ++i) {
    if (order.Code7(i) % 100 == 0) area = static_cast<std::int32_t>(i);
    areaStarts[i] = area;
    const std::u16string_view key = order.Key(i);
    const std::u16string_view matchKey = order.MatchKey(i);
    if (key != matchKey) trimmed = false;
    if (matchKey.empty()) {
      emptyMatchKey = true;
    } else {
      chars[matchKey.front() >> 6] |= std::uint64_t{1} << (matchKey.front() & 63);
    }
    longestKey_ = std::max(longestKey_, key.size());
    heads[i] = HeadOfKey(key);
    if (!key.empty()) {
      for (const std::uint32_t rank = KeyRank(key.front()); nextRank <= rank; ++nextRank)
        firstStarts[nextRank] = static_cast<std::uint32_t>(i);
    }
    if (i > 0 && previous == key) {
      prefixSteps[i] = static_cast<std::int32_t>(i - 1);
      chain.back() = static_cast<std::int32_t>(i);
    } else {
      while (!chain.empty() && !BeginsWith(key, order.Key(static_cast<std::size_t>(chain.back())))) chain.pop_back();
      prefixSteps[i] = chain.empty() ? -1 : chain.back();
      chain.push_back(static_cast<std::int32_t>(i));
    }
    previous = key;
  }
  if (n > 0) {
    for (; nextRank <= 65536; ++nextRank) firstStarts[nextRank] = static_cast<std::uint32_t>(n);
  }
  // An empty key begins every text: the fast paths would have to treat it specially. The
  // prefix steps serve only the fast walk, over trimmed keys.
  Point(at, n, trimmed && !emptyMatchKey);
  keep_ = std::move(block);
}

std::optional<AddressSearch::Prepared> AddressSearch::ReadPrepared(Dictionary& dictionary) {
  if constexpr (std::endian::native != std::endian::little) return std::nullopt;
  std::size_t copySize = 0;
  const std::optional<std::string> copyHead = dictionary.ReadAddressOrderCopyHead(copySize);
  if (!copyHead) return std::nullopt;

  const std::string path = ToUtf8(dictionary.Dir() + std::u16string(kPreparedIndexFileName));
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  auto mapping = std::make_shared<Mapping>();
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::size_t>(st.st_size) >= kFileHeadBytes) {
    mapping->size = static_cast<std::size_t>(st.st_size);
    mapping->at = ::mmap(nullptr, mapping->size, PROT_READ, MAP_PRIVATE, fd, 0);
  }
  // Open until the arrays' checksum has been read through it.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } const closer{fd};
  if (mapping->at == MAP_FAILED) return std::nullopt;
  const auto* file = static_cast<const unsigned char*>(mapping->at);
  const std::size_t size = mapping->size;

  if (std::memcmp(file, kMagic, sizeof kMagic) != 0 || GetU32(file + 8) != kFormat) return std::nullopt;
  const std::uint32_t flags = GetU32(file + 12);
  const std::uint64_t longestKey = GetU64(file + 16);
  const std::uint64_t n = GetU64(file + 24);
  const std::uint64_t compactAt = GetU64(file + 32);
  const std::uint64_t compactBytes = GetU64(file + 40);
  const std::uint64_t tablesBytes = GetU64(file + 56);
  if ((flags & ~kTrimmedFlag) != 0 || n > 0x7FFFFFFF || compactBytes != copySize || compactBytes < kCompactHeadBytes || tablesBytes > size)
    return std::nullopt;
  const Layout l = LayoutFor(static_cast<std::size_t>(n));
  const std::size_t tablesAt = RoundUp8(kFileHeadBytes + l.total);
  if (compactAt != RoundUp8(tablesAt + tablesBytes) || compactAt > size || size - compactAt != compactBytes)
    return std::nullopt;
  // Made from the copy the dictionary holds now: the copy's head carries its checksum.
  if (std::memcmp(file + compactAt, copyHead->data(), kCompactHeadBytes) != 0) return std::nullopt;
  // The arrays and tables are read for their checksum, and checked, rather than through the
  // mapping: a lookup then holds in memory only the pages it reads. Every step and start must lie
  // within its range, so that no walk can leave the records. The arrays of 32-bit numbers start
  // at multiples of 4 and the stretches at multiples of 32: no number is cut in two.
  const bool trimmed = (flags & kTrimmedFlag) != 0;
  std::uint32_t lastStart = 0;
  auto arraysSound = [&](std::size_t at, std::span<const unsigned char> bytes) {
    const std::size_t end = at + bytes.size();
    auto each = [&](std::size_t from, std::size_t items, auto&& sound) {
      const std::size_t first = std::max(at, from);
      const std::size_t last = std::min(end, from + items * 4);
      for (std::size_t b = first; b < last; b += 4) {
        std::int32_t v;
        std::memcpy(&v, bytes.data() + (b - at), 4);
        if (!sound(static_cast<std::int64_t>((b - from) / 4), v)) return false;
      }
      return true;
    };
    return each(l.firstStarts, l.firstStartCount,
                [&](std::int64_t r, std::int32_t v) {
                  const auto start = static_cast<std::uint32_t>(v);
                  if (start > n || (r > 0 && start < lastStart)) return false;
                  lastStart = start;
                  return r + 1 < static_cast<std::int64_t>(l.firstStartCount) || start == n;
                }) &&
           (!trimmed || each(l.prefixSteps, static_cast<std::size_t>(n),
                             [](std::int64_t i, std::int32_t step) { return step >= -1 && step < i; })) &&
           each(l.areaStarts, static_cast<std::size_t>(n),
                [](std::int64_t i, std::int32_t area) { return area >= -1 && area <= i; });
  };
  const std::optional<std::uint64_t> arrays =
      ContentChecksumOfFile(fd, kFileHeadBytes, static_cast<std::size_t>(compactAt) - kFileHeadBytes, arraysSound);
  if (!arrays || CombinedChecksum(ContentChecksum(file, 48), *arrays) != GetU64(file + 48)) return std::nullopt;

  const std::optional<std::uint64_t> compactChecksum =
      CompactChecksumOfFile(fd, compactAt, static_cast<std::size_t>(compactBytes));
  if (!compactChecksum) return std::nullopt;
  std::optional<AddressOrder> order = AddressOrder::FromCompactInPlace(
      {file + compactAt, static_cast<std::size_t>(compactBytes)}, mapping, compactChecksum);
  if (!order || order->size() != n) return std::nullopt;

  Prepared prepared{std::move(*order), AddressSearch()};
  AddressSearch& search = prepared.search;
  search.Point(file + kFileHeadBytes, static_cast<std::size_t>(n), trimmed);
  search.longestKey_ = static_cast<std::size_t>(longestKey);
  search.tables_ = {file + tablesAt, static_cast<std::size_t>(tablesBytes)};
  search.keep_ = std::move(mapping);
  return prepared;
}

bool AddressSearch::WritePrepared(Dictionary& dictionary) {
  if constexpr (std::endian::native != std::endian::little) return false;
  std::optional<AddressOrder> order;
  try {
    order = dictionary.ReadAddressOrderCopy();
  } catch (const DbError&) {
    return false;
  }
  if (!order) return false;
  const std::span<const unsigned char> compact = order->CompactBytes();
  const AddressSearch search(*order);
  const std::size_t n = order->size();
  const Layout l = LayoutFor(n);
  const std::size_t tablesAt = RoundUp8(kFileHeadBytes + l.total);
  std::vector<unsigned char> tables;
  if (const PreparedTablesMaker maker = tablesMaker.load()) {
    // The tables only spare their reader the making: without them the file still serves.
    try {
      tables = maker(*order, search);
    } catch (const std::exception&) {
      tables.clear();
    }
  }
  const std::size_t compactAt = RoundUp8(tablesAt + tables.size());

  std::vector<unsigned char> head(compactAt, 0);
  std::memcpy(head.data(), kMagic, sizeof kMagic);
  PutU32(head.data() + 8, kFormat);
  PutU32(head.data() + 12, search.keysTrimmed_ ? kTrimmedFlag : 0);
  PutU64(head.data() + 16, search.longestKey_);
  PutU64(head.data() + 24, n);
  PutU64(head.data() + 32, compactAt);
  PutU64(head.data() + 40, compact.size());
  PutU64(head.data() + 56, tables.size());
  std::memcpy(head.data() + kFileHeadBytes, search.heads_.data(), l.total);
  if (!tables.empty()) std::memcpy(head.data() + tablesAt, tables.data(), tables.size());
  PutU64(head.data() + 48, FileChecksum(head.data(), compactAt));

  // Complete beside the old one before it takes its place: a reader maps either the old file
  // or the new one, whole.
  FileOutput output;
  output.RequireRegularFile();
  std::string reason;
  const std::filesystem::path target = ToPath(dictionary.Dir() + std::u16string(kPreparedIndexFileName));
  const bool ok = output.Open(target, reason) &&
                  output.Write({reinterpret_cast<const char*>(head.data()), head.size()}) &&
                  output.Write({reinterpret_cast<const char*>(compact.data()), compact.size()}) &&
                  output.Commit(reason);
  return ok;
}

}  // namespace kirimo
