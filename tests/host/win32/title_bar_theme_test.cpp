// The title bar's theme from the registry: the value's number and type, or its absence.

#include "title_bar_theme.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

using varnel::host::TitleBarMode;
using namespace varnel::win32;

namespace {

// A private stand-in for the current user's key, removed afterwards.
class ScratchUserKey : public testing::Test
{
protected:
    void SetUp() override
    {
        // The process id keeps concurrent test runs from sharing a key. m_root then plays the part
        // of the current user's root for the code under test.
        m_path = L"Software\\VarnelTests\\theme-" + std::to_wstring(GetCurrentProcessId());
        ASSERT_EQ(RegCreateKeyExW(
                      HKEY_CURRENT_USER, m_path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &m_root, nullptr),
            ERROR_SUCCESS);
    }
    void TearDown() override
    {
        // The handle is closed before the whole tree is deleted.
        RegCloseKey(m_root);
        RegDeleteTreeW(HKEY_CURRENT_USER, m_path.c_str());
    }
    // Creates the personalize key under m_root, or opens it if it exists, and overwrites the one
    // value, so each case replaces the one before it.
    void setValue(DWORD type, const void *data, DWORD size)
    {
        HKEY personalize = nullptr;
        ASSERT_EQ(
            RegCreateKeyExW(m_root, kPersonalizeKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &personalize, nullptr),
            ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExW(personalize, kAppsUseLightThemeValue, 0, type, static_cast<const BYTE *>(data), size),
            ERROR_SUCCESS);
        RegCloseKey(personalize);
    }

    std::wstring m_path;
    HKEY m_root = nullptr;
};

TEST_F(ScratchUserKey, DarkOnlyForADwordZero)
{
    struct Case {
        const char *name;
        DWORD type;
        std::string data;
        TitleBarMode mode;
    };
    const Case cases[] = {
        {"dword 0", REG_DWORD, std::string("\0\0\0\0", 4), TitleBarMode::dark},
        {"dword 1", REG_DWORD, std::string("\1\0\0\0", 4), TitleBarMode::light},
        {"dword 7", REG_DWORD, std::string("\7\0\0\0", 4), TitleBarMode::light},
        {"text \"0\"", REG_SZ, std::string("0\0\0\0", 4), TitleBarMode::systemDefault},
        {"qword 0", REG_QWORD, std::string(8, '\0'), TitleBarMode::systemDefault},
        {"binary zeros", REG_BINARY, std::string(4, '\0'), TitleBarMode::systemDefault},
    };
    // A plain STATIC window gives applyTitleBarTheme a real frame to theme.
    const HWND window = CreateWindowExW(
        0, L"STATIC", L"", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        setValue(c.type, c.data.data(), static_cast<DWORD>(c.data.size()));
        // Only a REG_DWORD of 0 means dark, and any other DWORD means light. Every other type,
        // even one holding zero bytes, leaves the system default.
        EXPECT_EQ(applyTitleBarTheme(window, m_root), c.mode);
    }
    DestroyWindow(window);
}

TEST_F(ScratchUserKey, MissingValueOrKeyKeepsTheSystemDefault)
{
    // Nothing exists under m_root yet, so the read finds no key. After the key is made, it still
    // finds no value.
    EXPECT_EQ(readAppsUseLightTheme(m_root), std::nullopt);
    HKEY personalize = nullptr;
    ASSERT_EQ(RegCreateKeyExW(m_root, kPersonalizeKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &personalize, nullptr),
        ERROR_SUCCESS);
    RegCloseKey(personalize);
    EXPECT_EQ(readAppsUseLightTheme(m_root), std::nullopt);
    // A null window with no value still answers systemDefault.
    EXPECT_EQ(applyTitleBarTheme(nullptr, m_root), TitleBarMode::systemDefault);
}

} // namespace
