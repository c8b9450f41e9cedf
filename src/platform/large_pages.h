#pragma once
// Large buffers that are filled soon after they are made and then held a while (the text of a
// streaming reply). Where the system can back memory with large pages, it is asked to for such a
// buffer, so filling it takes a page fault per 2 MB instead of one per 4 KB. Only a hint: where
// the system has no such pages, nothing changes.

#include <QtGlobal>

#include <cstddef>

namespace varnel::platform {

// The size of one large page.
inline constexpr std::size_t largePageBytes = std::size_t(2) << 20;

// The part of the bytes from begin on that is made of whole large pages: [begin, end) of it,
// empty (begin == end) when there is none.
struct AddressSpan {
    quintptr begin = 0;
    quintptr end = 0;
};
[[nodiscard]] AddressSpan wholeLargePages(quintptr begin, std::size_t bytes);

// Asks for large pages for the part of the buffer they can cover; the buffer's contents stay as
// they are.
void adviseLargePages(const void *data, std::size_t bytes);

// Has another thread ask the system to back the bytes with memory now, so the thread that then
// writes them finds them ready instead of waiting while each page is made and cleared. Leaves
// what the bytes hold as it is, so the writer may already be writing into them meanwhile; a range
// freed before its turn comes is only skipped. Only where the system can do so (Linux 5.14 on);
// elsewhere nothing happens and the writer makes the pages itself.
void prepareMemorySoon(const void *data, std::size_t bytes);

} // namespace varnel::platform
