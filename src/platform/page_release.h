#pragma once
// Giving the memory of bytes that will not be read again back to the system before the buffer that
// holds them is freed or written anew: a large text that is being turned into another form lets go
// of the part already turned, so the two forms are never held whole side by side.

#include <QtGlobal>

#include <cstddef>

namespace varnel::platform {

// The part of the bytes from begin on that is made of whole pages: [begin, end) of it, empty
// (begin == end) when there is none.
struct PageSpan {
    quintptr begin = 0;
    quintptr end = 0;
    bool operator==(const PageSpan &) const = default;
};
[[nodiscard]] PageSpan wholePages(quintptr begin, std::size_t bytes, std::size_t pageBytes);

// The whole pages inside the bytes may be taken back by the system at once; what they held is
// gone, and reading them gives zeros or what was there. Only for bytes their owner will not read
// again before it writes them or frees them. Where the system offers no such thing, nothing happens.
void releasePages(const void *data, std::size_t bytes);

} // namespace varnel::platform
