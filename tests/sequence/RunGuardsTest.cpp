// The checks made before anything changes: over-long configuration values and the product's
// installation lock.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "TestSupport.h"
#include "app/RunGuards.h"

namespace {

RunPathInputs Shipped() {
    RunPathInputs inputs;
    inputs.AppID = L"Sonexa Tonvia";
    inputs.DisplayName = L"Sonexa Tonvia 7.0";
    inputs.DefaultGroupName = L"Sonexa\\Tonvia";
    inputs.InstallFolder = L"C:\\Program Files (x86)\\Sonexa\\Tonvia";
    inputs.DesktopFolder = L"C:\\users\\root\\Desktop";
    inputs.ProgramsFolder = L"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs";
    return inputs;
}

} // namespace

TEST(RunGuards, OverLongValuesAreNamedBeforeAnythingChanges) {
    const std::wstring programs = Shipped().ProgramsFolder;
    // The longest display name whose uninstall link still fits in the group folder.
    const size_t roomForName = (MAX_PATH - 1) - (programs.size() + 1 + 13 + 1) - 14;
    struct Case {
        const char* name;
        void (*change)(RunPathInputs&, size_t);
        std::optional<std::wstring> refused;
    };
    const Case cases[] = {
        {"the shipped values", [](RunPathInputs&, size_t) {}, std::nullopt},
        {"a 2047-character DisplayName", [](RunPathInputs& i, size_t) { i.DisplayName.assign(2047, L'x'); },
         L"DisplayName"},
        {"the longest DisplayName that fits",
         [](RunPathInputs& i, size_t n) { i.DisplayName.assign(n, L'x'); }, std::nullopt},
        {"one character more", [](RunPathInputs& i, size_t n) { i.DisplayName.assign(n + 1, L'x'); },
         L"DisplayName"},
        {"a group folder past the folder limit",
         [](RunPathInputs& i, size_t) { i.DefaultGroupName = L"Sonexa\\" + std::wstring(200, L'g'); },
         L"DefaultGroupName"},
        {"an installation folder past the limit",
         [](RunPathInputs& i, size_t) { i.InstallFolder += L"\\" + std::wstring(230, L'd'); },
         L"DefaultDirName"},
        {"an AppID longer than a key name", [](RunPathInputs& i, size_t) { i.AppID.assign(256, L'a'); },
         L"AppID"},
        {"an AppID of levels that each fit",
         [](RunPathInputs& i, size_t) {
             i.AppID = std::wstring(100, L'a') + L"\\" + std::wstring(100, L'b');
         },
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunPathInputs inputs = Shipped();
        c.change(inputs, roomForName);
        EXPECT_EQ(OverLongConfigurationValue(inputs), c.refused);
    }
}

TEST(RunGuards, OneInstallationOfAProductAtATime) {
    const std::wstring product = L"RunGuardsTest " + std::to_wstring(GetCurrentProcessId());
    EXPECT_EQ(InstallLockName(L"Vendor\\Product"), L"Global\\ZvSetupInstall.Vendor_Product");
    {
        const UniqueHandle first = TakeInstallLock(product);
        ASSERT_TRUE(first);
        EXPECT_FALSE(TakeInstallLock(product)) << "held by the first";
        EXPECT_TRUE(TakeInstallLock(product + L" other")) << "another product is free";
    }
    EXPECT_TRUE(TakeInstallLock(product)) << "free again once the first has ended";
}

TEST(RunGuards, ADowngradeIsRefusedOnlyWhenTheConfigurationSaysSo) {
    EXPECT_TRUE(DowngradeRefused(L"0", L"1.2", L"1.3"));
    EXPECT_FALSE(DowngradeRefused(L"1", L"1.2", L"1.3")) << "allowed by default";
    EXPECT_FALSE(DowngradeRefused(L"0", L"1.3", L"1.3")) << "the same version again";
    EXPECT_FALSE(DowngradeRefused(L"0", L"1.4", L"1.3"));

    TempFolder folder;
    const std::wstring lang = folder / L"Lang.ini";
    WriteBytes(lang, "[Install]\r\nbtnInstall=Install\r\n");
    EXPECT_EQ(DowngradeRefusedMessage(lang, L"Pebble Clock"),
              L"已安装较新版本的 Pebble Clock，不能用较旧的版本覆盖。")
        << "a language file without the key keeps the built-in text";
    WriteBytes(lang, "[Install]\r\nstrDowngrade=A newer %s is installed.\r\n");
    EXPECT_EQ(DowngradeRefusedMessage(lang, L"Pebble Clock"), L"A newer Pebble Clock is installed.");
}
