#include "platform/large_pages.h"

#include "platform/page_release.h"

#include <QThreadPool>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#include <unistd.h>
// Older C libraries do not name it yet; a kernel before 5.14 refuses it (EINVAL).
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif
#endif

namespace varnel::platform {

AddressSpan wholeLargePages(quintptr begin, std::size_t bytes)
{
    const PageSpan span = wholePages(begin, bytes, largePageBytes);
    return {span.begin, span.end};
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

void prepareMemorySoon(const void *data, std::size_t bytes)
{
#ifdef Q_OS_LINUX
    if (bytes == 0)
        return;
    const quintptr page = quintptr(sysconf(_SC_PAGESIZE));
    const quintptr begin = quintptr(data) & ~(page - 1);
    const std::size_t length = std::size_t(quintptr(data) + bytes - begin);
    QThreadPool::globalInstance()->start([begin, length] {
        // Faults the pages in as a write would, without writing: what is there stays. A range that
        // was unmapped meanwhile fails with ENOMEM, which is fine.
        (void)madvise(reinterpret_cast<void *>(begin), length, MADV_POPULATE_WRITE);
    });
#else
    Q_UNUSED(data);
    Q_UNUSED(bytes);
#endif
}

} // namespace varnel::platform
