#pragma once
// Large buffers backed by the system's 2 MB pages where it offers them on request (Linux's
// transparent huge pages in "madvise" mode). Memory is handed to a process a page at a time on
// first touch, and on a virtual machine each of those steps costs about as much as copying the
// page several times over: a 10 MB buffer filled once takes some 2,500 of them in 4 KB pages
// and five in 2 MB ones. Only the whole 2 MB pages inside the buffer are asked for, so that
// nothing around it changes, and only a buffer not yet touched gains from it.

#include <cstddef>

namespace kirimo {

// Asks for 2 MB pages for the whole ones inside [data, data + bytes); nothing where the system
// has none or the stretch holds no whole one.
// Only the addresses are looked at, never the memory (which is mostly not written yet).
#if defined(__GNUC__) && !defined(__clang__)
__attribute__((access(none, 1)))
#endif
void AdviseLargePages(const void* data, std::size_t bytes);

// The same for the room a container has reserved (its capacity, not only its size).
template <typename Container>
void AdviseLargePagesFor(const Container& container) {
  AdviseLargePages(container.data(), container.capacity() * sizeof(*container.data()));
}

}  // namespace kirimo
