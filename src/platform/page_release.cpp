#include "platform/page_release.h"

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace varnel::platform {

PageSpan wholePages(quintptr begin, std::size_t bytes, std::size_t pageBytes)
{
    const quintptr mask = quintptr(pageBytes) - 1;
    if (bytes < pageBytes || begin > ~quintptr(0) - bytes)
        return {};
    const quintptr first = (begin + mask) & ~mask;
    const quintptr last = (begin + bytes) & ~mask;
    if (first >= last)
        return {};
    return {first, last};
}

void releasePages(const void *data, std::size_t bytes)
{
#ifdef Q_OS_LINUX
    static const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
    const PageSpan span = wholePages(quintptr(data), bytes, page);
    if (span.begin == span.end)
        return;
    // Private anonymous memory (the heap, or a large block the C library mapped for itself): the
    // pages go at once and come back as zeros should the owner write there again. Only pages
    // wholly inside the bytes are touched, so whatever the allocator keeps beside them is left as
    // it is.
    (void)madvise(reinterpret_cast<void *>(span.begin), span.end - span.begin, MADV_DONTNEED);
#else
    Q_UNUSED(data);
    Q_UNUSED(bytes);
#endif
}

} // namespace varnel::platform
