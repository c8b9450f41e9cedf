// The retry notices of any error output, read whole and in random pieces: the statuses are the
// same however the output is cut, every text stays within its bounds, and a limit is found in
// both or in neither, the one read in pieces being the start of the one read whole.

#include "fuzz_support.h"
#include "runtime/builtin_providers.h"
#include "runtime/retry_notices.h"

namespace {

struct Read {
    QStringList statuses;
    QStringList limits;
};

Read readAll(const QStringList &pieces)
{
    varnel::RetryNotices notices(varnel::geminiProvider().limitPatterns);
    Read read;
    const auto take = [&](varnel::RetryNotices::Reading reading) {
        read.statuses << reading.statuses;
        if (reading.limit)
            read.limits << *reading.limit;
    };
    for (const QString &piece : pieces)
        take(notices.add(piece));
    take(notices.finish());
    return read;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes = fuzzing::bytesOf(data, size);
    const Read whole = readAll({fuzzing::decodedWhole(bytes)});
    const Read cut = readAll(fuzzing::decodedPieces(bytes));
    FUZZ_CHECK(whole.statuses == cut.statuses, QStringLiteral("the statuses depend on the cuts"));
    for (const QString &status : whole.statuses)
        FUZZ_CHECK(status.size() <= varnel::RetryNotices::longestStatus, status.left(80));
    FUZZ_CHECK(whole.limits.size() <= 1 && cut.limits.size() == whole.limits.size(),
        QStringLiteral("%1 limits whole, %2 in pieces").arg(whole.limits.size()).arg(cut.limits.size()));
    if (!whole.limits.isEmpty()) {
        FUZZ_CHECK(whole.limits[0].size() <= varnel::RetryNotices::longestNotice, whole.limits[0].left(80));
        FUZZ_CHECK(whole.limits[0].startsWith(cut.limits[0]), cut.limits[0].left(80));
    }
    return 0;
}
