// The system steps of a run over the real registry, undone by the journal they record in.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "base/FileSystem.h"
#include "engine/SystemInstallSteps.h"

// The vendor's software counts started installations by UserSSI: a cancelled or failed run
// leaves it written (and its key), while ReportIUN, written at the very end, goes back.
TEST(InstallJournal, RollbackOfARunKeepsUserSSIAndUndoesReportIUN) {
    for (const bool existedBefore : {false, true}) {
        SCOPED_TRACE(existedBefore ? "vendor values there before" : "no vendor key before");
        TempFolder folder;
        SetupState state;
        state.Settings.WorkDir = folder / L"work\\";
        ForceDirectories(state.Settings.WorkDir); // a run's work directory is there from its start
        state.Settings.Version = L"7.0-journaltest" + std::to_wstring(GetCurrentProcessId());
        const std::wstring vendor = L"SoftWare\\Brightmoor\\" + state.Settings.Version;
        RegDeleteTreeW(HKEY_CURRENT_USER, vendor.c_str());
        const auto number = [&](const wchar_t* name) -> std::wstring {
            DWORD value = 0;
            DWORD size = sizeof(value);
            if (RegGetValueW(HKEY_CURRENT_USER, vendor.c_str(), name, RRF_RT_REG_DWORD, nullptr, &value,
                             &size) != ERROR_SUCCESS)
                return L"<missing>";
            return std::to_wstring(value);
        };
        if (existedBefore) {
            const DWORD five = 5, seven = 7;
            RegSetKeyValueW(HKEY_CURRENT_USER, vendor.c_str(), L"UserSSI", REG_DWORD, &five, sizeof(five));
            RegSetKeyValueW(HKEY_CURRENT_USER, vendor.c_str(), L"ReportIUN", REG_DWORD, &seven,
                            sizeof(seven));
        }
        {
            SystemInstallSteps steps(state);
            steps.BeginJournal(TestInstallFolder(folder / L"Product\\"));
            steps.WriteUserSSI();
            steps.WriteReportIUN();
            EXPECT_EQ(number(L"UserSSI"), L"0");
            EXPECT_EQ(number(L"ReportIUN"), L"0");
            EXPECT_TRUE(steps.RollBack().Complete);
        }
        EXPECT_EQ(number(L"UserSSI"), L"0") << "UserSSI stays written";
        EXPECT_EQ(number(L"ReportIUN"), existedBefore ? L"7" : L"<missing>");
        RegDeleteTreeW(HKEY_CURRENT_USER, vendor.c_str());
        RegDeleteKeyW(HKEY_CURRENT_USER, L"SoftWare\\Brightmoor"); // only when no other version is left
    }
}
