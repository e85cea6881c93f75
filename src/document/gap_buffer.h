#pragma once
// A sequence with a movable gap: edits made one after another near the same place (a batch
// replacement walking down the document, a conversion writing line after line) cost as much
// as the distance between them rather than the length of the whole text.

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace kirimo {

// Storage is std::vector<T>, or std::u16string for text, which can then be taken over from a
// decoded file without a copy.
template <typename T, typename Storage = std::vector<T>>
class GapBuffer {
 public:
  std::size_t size() const { return data_.size() - (gapEnd_ - gapStart_); }
  T operator[](std::size_t i) const { return i < gapStart_ ? data_[i] : data_[i + (gapEnd_ - gapStart_)]; }

  void Assign(const T* values, std::size_t count) {
    data_.assign(values, values + count);
    gapStart_ = gapEnd_ = count;
  }

  // Takes the elements over; the gap goes to the end.
  void Adopt(Storage&& values) {
    data_ = std::move(values);
    gapStart_ = gapEnd_ = data_.size();
  }

  // The elements in one piece, taken out without a copy; the buffer is left empty.
  Storage Release() {
    MoveGap(size());
    data_.resize(gapStart_);
    Storage out = std::move(data_);
    Clear();
    return out;
  }

  void Clear() {
    Storage().swap(data_);
    gapStart_ = gapEnd_ = 0;
  }

  // `count` copies of one value.
  void AssignFilled(std::size_t count, T value) {
    data_.assign(count, value);
    gapStart_ = gapEnd_ = count;
  }

  // Replaces `removed` elements at `at` with `count` new ones.
  void Replace(std::size_t at, std::size_t removed, const T* values, std::size_t count) {
    MoveGap(at);
    gapEnd_ += removed;
    if (gapEnd_ - gapStart_ < count) Grow(count);
    std::copy(values, values + count, data_.begin() + static_cast<std::ptrdiff_t>(gapStart_));
    gapStart_ += count;
  }

  void Fill(std::size_t at, std::size_t count, T value) {
    for (std::size_t i = at; i < at + count; ++i) Ref(i) = value;
  }

  // The elements from `at` to the end as one contiguous range (the gap moves to `at`).
  const T* ContiguousFrom(std::size_t at) {
    MoveGap(at);
    return data_.data() + gapEnd_;
  }

  // `count` elements from `at` appended to `out`, which is not filled first.
  template <typename Out>
  void AppendTo(std::size_t at, std::size_t count, Out& out) const {
    const std::size_t front = at < gapStart_ ? std::min(count, gapStart_ - at) : 0;
    out.append(data_.data() + at, front);
    out.append(data_.data() + at + front + (gapEnd_ - gapStart_), count - front);
  }

  void CopyOut(std::size_t at, std::size_t count, T* out) const {
    // The part in front of the gap, then the part behind it.
    const std::size_t front = at < gapStart_ ? std::min(count, gapStart_ - at) : 0;
    std::copy(data_.begin() + static_cast<std::ptrdiff_t>(at),
              data_.begin() + static_cast<std::ptrdiff_t>(at + front), out);
    const std::size_t from = at + front + (gapEnd_ - gapStart_);
    std::copy(data_.begin() + static_cast<std::ptrdiff_t>(from),
              data_.begin() + static_cast<std::ptrdiff_t>(from + count - front), out + front);
  }

 private:
  T& Ref(std::size_t i) { return i < gapStart_ ? data_[i] : data_[i + (gapEnd_ - gapStart_)]; }

  void MoveGap(std::size_t at) {
    if (at < gapStart_) {
      const std::size_t n = gapStart_ - at;
      std::move_backward(data_.begin() + static_cast<std::ptrdiff_t>(at),
                         data_.begin() + static_cast<std::ptrdiff_t>(gapStart_),
                         data_.begin() + static_cast<std::ptrdiff_t>(gapEnd_));
      gapStart_ -= n;
      gapEnd_ -= n;
    } else if (at > gapStart_) {
      const std::size_t n = at - gapStart_;
      std::move(data_.begin() + static_cast<std::ptrdiff_t>(gapEnd_),
                data_.begin() + static_cast<std::ptrdiff_t>(gapEnd_ + n),
                data_.begin() + static_cast<std::ptrdiff_t>(gapStart_));
      gapStart_ += n;
      gapEnd_ += n;
    }
  }

  void Grow(std::size_t needed) {
    const std::size_t newGap = std::max(needed, data_.size() / 8 + 64);
    // Built piece by piece into reserved memory: only the new gap is filled, not the whole.
    Storage bigger;
    bigger.reserve(data_.size() - (gapEnd_ - gapStart_) + newGap);
    bigger.insert(bigger.end(), data_.begin(), data_.begin() + static_cast<std::ptrdiff_t>(gapStart_));
    bigger.resize(gapStart_ + newGap);
    bigger.insert(bigger.end(), data_.begin() + static_cast<std::ptrdiff_t>(gapEnd_), data_.end());
    data_.swap(bigger);
    gapEnd_ = gapStart_ + newGap;
  }

  Storage data_;
  std::size_t gapStart_ = 0;
  std::size_t gapEnd_ = 0;
};

}  // namespace kirimo
