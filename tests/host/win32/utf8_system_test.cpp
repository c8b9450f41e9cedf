// The host's own UTF-16 to UTF-8 agrees with the system's strict converter on every case.

#include "utf8_cases.h"
#include "utf8_text.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace {

// The system's answer under the same rules: strict conversion, and nothing for a refused text.
std::string systemUtf8(const std::wstring &text)
{
    if (text.empty())
        return {};
    const int size = WideCharToMultiByte(
        CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return {};
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(
        CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

TEST(Utf8System, AgreesWithTheStrictSystemConversion)
{
    for (const host_tests::Utf8Case &c : host_tests::utf8Cases()) {
        SCOPED_TRACE(c.name);
        const std::wstring text(c.text.begin(), c.text.end());
        EXPECT_EQ(varnel::host::toUtf8(text.c_str()), systemUtf8(text));
    }
}

} // namespace
