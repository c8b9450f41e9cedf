#pragma once
// The check every output parser target makes: the same output gives the same events however it is
// cut into pieces.

#include "fuzz_support.h"
#include "runtime/output_parser.h"
#include "runtime/parser_fixture_helpers.h"

#include <functional>
#include <memory>

namespace fuzzing {

using ParserFactory = std::function<std::unique_ptr<varnel::OutputParser>()>;

// Feeds the bytes whole and in random pieces to two fresh parsers; both must give the same events.
inline void checkParserIgnoresCuts(QByteArrayView bytes, const ParserFactory &make)
{
    auto whole = make();
    auto cut = make();
    const auto once = parser_testing::feed(*whole, {decodedWhole(bytes)});
    const auto pieces = parser_testing::feed(*cut, decodedPieces(bytes));
    FUZZ_CHECK(once == pieces, QStringLiteral("%1 events whole, %2 in pieces").arg(once.size()).arg(pieces.size()));
}

} // namespace fuzzing
