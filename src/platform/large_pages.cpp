#include "platform/large_pages.h"

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

namespace varnel::platform {

AddressSpan wholeLargePages(quintptr begin, std::size_t bytes)
{
    const quintptr mask = quintptr(largePageBytes) - 1;
    if (bytes < largePageBytes || begin > ~quintptr(0) - bytes)
        return {};
    const quintptr first = (begin + mask) & ~mask;
    const quintptr last = (begin + bytes) & ~mask;
    if (first >= last)
        return {};
    return {first, last};
}

void adviseLargePages(const void *data, std::size_t bytes)
{
#ifdef Q_OS_LINUX
    const AddressSpan span = wholeLargePages(quintptr(data), bytes);
    if (span.begin == span.end)
        return;
    // Only a hint: a kernel without large pages, or with them turned off, refuses it, and the
    // buffer simply stays in small pages.
    (void)madvise(reinterpret_cast<void *>(span.begin), span.end - span.begin, MADV_HUGEPAGE);
#else
    Q_UNUSED(data);
    Q_UNUSED(bytes);
#endif
}

} // namespace varnel::platform
