#pragma once
// UTF-16 texts and the UTF-8 the host must hand on for each; an empty expectation means the
// text is refused as a whole.

#include <string>
#include <vector>

namespace host_tests {

struct Utf8Case {
    const char *name;
    std::u16string text;
    std::string utf8;
};

inline std::vector<Utf8Case> utf8Cases()
{
    return {
        {"empty", u"", ""},
        {"ascii", u"--open C:\\work", "--open C:\\work"},
        {"two-byte", u"Gr\u00fc\u00dfe",
            "Gr\xc3\xbc\xc3\x9f"
            "e"},
        {"three-byte", u"\u65e5\u672c\u20ac", "\xe6\x97\xa5\xe6\x9c\xac\xe2\x82\xac"},
        {"edge of the basic plane", u"\uffff\u0800\u07ff\u0080\u007f", "\xef\xbf\xbf\xe0\xa0\x80\xdf\xbf\xc2\x80\x7f"},
        {"surrogate pair", u"a\U0001F600b",
            "a\xf0\x9f\x98\x80"
            "b"},
        {"highest code point", u"\U0010FFFF", "\xf4\x8f\xbf\xbf"},
        {"lone high surrogate at the end", std::u16string(u"ab") + char16_t(0xD83D), ""},
        {"lone high surrogate before text", std::u16string(1, char16_t(0xD83D)) + u"x", ""},
        {"lone low surrogate", std::u16string(u"x") + char16_t(0xDE00) + u"y", ""},
        {"pair in the wrong order", std::u16string {char16_t(0xDE00), char16_t(0xD83D)}, ""},
        {"two high surrogates", std::u16string {char16_t(0xD83D), char16_t(0xD83D), char16_t(0xDE00)}, ""},
    };
}

} // namespace host_tests
