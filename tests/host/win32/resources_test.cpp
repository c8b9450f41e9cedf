// The icon, manifest and version block, read back from the built executable.

#include "resources/resource_ids.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

#pragma pack(push, 2)
// Packed to two bytes to match the icon group layout in the resource: a 6-byte header and 14-byte
// entries, where natural alignment would pad each entry to 16.
struct IconGroupHeader {
    WORD reserved;
    WORD type;
    WORD count;
};
// id names the RT_ICON resource that holds the image for that size, and a width or height of 0
// stands for 256.
struct IconGroupEntry {
    BYTE width;
    BYTE height;
    BYTE colourCount;
    BYTE reserved;
    WORD planes;
    WORD bitCount;
    DWORD bytes;
    WORD id;
};
#pragma pack(pop)

// A null module means this executable. A missing resource answers an empty string, which the size
// checks then catch; otherwise the bytes are copied out of the locked resource.
std::string resourceBytes(LPCWSTR name, LPCWSTR type)
{
    const HRSRC found = FindResourceW(nullptr, name, type);
    if (!found)
        return {};
    const HGLOBAL loaded = LoadResource(nullptr, found);
    return std::string(static_cast<const char *>(LockResource(loaded)), SizeofResource(nullptr, found));
}

TEST(Resources, IconGroupHoldsNineThirtyTwoBitSizes)
{
    const std::string group = resourceBytes(MAKEINTRESOURCEW(VARNEL_APP_ICON), RT_GROUP_ICON);
    ASSERT_GE(group.size(), sizeof(IconGroupHeader));
    const auto *header = reinterpret_cast<const IconGroupHeader *>(group.data());
    EXPECT_EQ(header->type, 1);
    ASSERT_EQ(header->count, 9);
    // Exactly 6 + 9 x 14 = 132 bytes, so no entries follow the nine.
    ASSERT_EQ(group.size(), sizeof(IconGroupHeader) + 9 * sizeof(IconGroupEntry));
    const auto *entries = reinterpret_cast<const IconGroupEntry *>(group.data() + sizeof(IconGroupHeader));

    std::vector<int> sizes;
    for (int i = 0; i < 9; ++i) {
        const IconGroupEntry &entry = entries[i];
        SCOPED_TRACE(i);
        const int size = entry.width == 0 ? 256 : entry.width;
        sizes.push_back(size);
        // Icons are square, so the height, read with the same 0-for-256 rule, must equal the
        // width.
        EXPECT_EQ(entry.height == 0 ? 256 : entry.height, size);
        EXPECT_EQ(entry.bitCount, 32);
        const std::string image = resourceBytes(MAKEINTRESOURCEW(entry.id), RT_ICON);
        EXPECT_EQ(image.size(), entry.bytes);
        // Each image is a real 32-bit bitmap of its size, and not blank: the mark is drawn on it.
        ASSERT_GE(image.size(), sizeof(BITMAPINFOHEADER));
        const auto *bitmap = reinterpret_cast<const BITMAPINFOHEADER *>(image.data());
        // Only the width is checked, because in an icon bitmap the header's height covers both the
        // image and its mask, twice the icon's height.
        EXPECT_EQ(bitmap->biWidth, size);
        EXPECT_EQ(bitmap->biBitCount, 32);
        // Searches past the 40-byte header for any nonzero byte.
        EXPECT_NE(image.find_first_not_of('\0', sizeof(BITMAPINFOHEADER)), std::string::npos);
    }
    EXPECT_EQ(sizes, (std::vector<int> {16, 20, 24, 32, 40, 48, 64, 128, 256}));
    // Loading the group at 16 x 16 shows the system can pick an image from it.
    EXPECT_NE(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(VARNEL_APP_ICON), IMAGE_ICON, 16, 16, 0), nullptr);
}

TEST(Resources, ManifestRunsAsInvokerPerMonitorAwareOnWindowsTen)
{
    const std::string manifest = resourceBytes(MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    ASSERT_FALSE(manifest.empty());
    for (const char *needle : {"level=\"asInvoker\"", "uiAccess=\"false\"", ">PerMonitorV2</dpiAwareness>",
             "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"}) {
        SCOPED_TRACE(needle);
        // Each needle only has to appear somewhere in the raw manifest text; its order and the
        // markup around it are not checked.
        EXPECT_NE(manifest.find(needle), std::string::npos);
    }
}

TEST(Resources, VersionBlockNamesVarnel)
{
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    const DWORD size = GetFileVersionInfoSizeW(self, nullptr);
    ASSERT_GT(size, 0u);
    std::vector<char> block(size);
    ASSERT_TRUE(GetFileVersionInfoW(self, 0, size, block.data()));

    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void **>(&fixed), &length));
    EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(0, 1));
    EXPECT_EQ(fixed->dwFileVersionLS, MAKELONG(1, 0));
    EXPECT_EQ(fixed->dwProductVersionMS, MAKELONG(0, 1));
    EXPECT_EQ(fixed->dwProductVersionLS, MAKELONG(1, 0));
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

    struct Entry {
        const wchar_t *name;
        const wchar_t *value;
    };
    const Entry entries[] = {
        {L"CompanyName", L"Varnel"},
        {L"ProductName", L"Varnel"},
        {L"FileDescription", L"Varnel"},
        {L"FileVersion", L"1.0.0+1"},
        {L"ProductVersion", L"1.0.0+1"},
        {L"InternalName", L"varnel"},
        {L"OriginalFilename", L"varnel.exe"},
    };
    for (const Entry &entry : entries) {
        // The names are ASCII, so narrowing each wchar_t to a char gives a readable trace.
        SCOPED_TRACE(std::string(entry.name, entry.name + wcslen(entry.name)));
        const std::wstring path = std::wstring(L"\\StringFileInfo\\040904e4\\") + entry.name;
        wchar_t *value = nullptr;
        // VerQueryValueW points value into block, so block must outlive the comparison.
        ASSERT_TRUE(VerQueryValueW(block.data(), path.c_str(), reinterpret_cast<void **>(&value), &length));
        EXPECT_EQ(std::wstring(value), entry.value);
    }
}

} // namespace
