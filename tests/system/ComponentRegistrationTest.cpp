#include <gtest/gtest.h>

#include <vector>

#include "RecordFile.h"
#include "TestSupport.h"
#include "system/ComponentRegistration.h"

namespace {

std::wstring Component(const std::wstring& name) {
    return BinaryPath(L"sample\\components\\" + name);
}

// An installation folder with a blank in its name, so unquoted parameters would break apart.
class ComponentRegistrationTest : public ::testing::Test {
protected:
    ComponentRegistrationTest() : record(temp / L"record.log") {
        CreateDirectoryW((temp / L"Product Folder").c_str(), nullptr);
        settings.InstallDir = TestInstallFolder(temp / L"Product Folder\\");
    }
    ~ComponentRegistrationTest() override {
        // Programs started by the test may still hold their files for a moment.
        for (const wchar_t* name : {L"Wavora.ocx", L"changeq.exe"})
            DeleteWhenFree(settings.InstallDir + name);
    }

    void Install(const std::wstring& builtFile, const std::wstring& name) {
        ASSERT_TRUE(CopyFileW(builtFile.c_str(), (settings.InstallDir + name).c_str(), FALSE)) << name;
    }
    void InstallAll() {
        for (const wchar_t* name :
             {L"Optaid.DLL", L"SONAID.DLL", L"Vidpeek.DLL", L"Wavora.ocx", L"changeq.exe"})
            Install(Component(name), name);
    }

    TempFolder temp;
    RecordFile record;
    RunSettings settings;
};

TEST_F(ComponentRegistrationTest, NothingIsLoadedOrStartedWithoutTheFiles) {
    const DWORD started = ProcessesStarted();
    RegisterProductComponents(settings, nullptr);
    EXPECT_EQ(ProcessesStarted(), started);
    EXPECT_TRUE(record.Lines().empty());
}

TEST_F(ComponentRegistrationTest, CallsTheLibrariesInOrderAndStartsBothPrograms) {
    InstallAll();
    const DWORD started = ProcessesStarted();
    RegisterProductComponents(settings, nullptr);
    // regsvr32 is waited for, and under WoW64 it starts the 32-bit one of its own.
    EXPECT_GE(ProcessesStarted() - started, 2u) << "the tool and regsvr32";
    // The libraries run to their end on the calling thread, so their lines come first.
    const std::vector<std::wstring> libraries = {
        L"Optaid.DLL\tOA_Install",           L"Optaid.DLL\tOA_IsInstalled",
        L"Optaid.DLL\tOA_DisableCDRom",      L"Optaid.DLL\tOA_EnableCDRom",
        L"SONAID.DLL\tAudio_InstallDecoder", L"Vidpeek.DLL\tDVDPlayer_InstallDecoder"};
    std::vector<std::wstring> lines = record.Lines();
    lines.resize(std::min(lines.size(), libraries.size()));
    EXPECT_EQ(lines, libraries);

    // The tool gets the folder in quotes without its final backslash; regsvr32 registers the
    // control by its quoted full path (Wine's regsvr32 calls DllRegisterServer).
    std::wstring folder = settings.InstallDir.Text();
    folder.pop_back();
    EXPECT_TRUE(record.WaitFor(L"changeq.exe\t\"" + folder + L"\""));
    EXPECT_TRUE(record.WaitFor(L"Wavora.ocx\tDllRegisterServer " + (settings.InstallDir + L"Wavora.ocx")));
}

struct IsInstalledCase {
    const char* name;
    const wchar_t* answer; // SAMPLE_OA_INSTALLED; null: the library lacks OA_IsInstalled
    std::vector<std::wstring> expected;
};

TEST_F(ComponentRegistrationTest, DriveCallsFollowTheAnswerOfOAIsInstalled) {
    const std::vector<IsInstalledCase> cases = {
        {"entry point missing", nullptr, {L"OA_Install"}},
        {"zero", L"0", {L"OA_Install", L"OA_IsInstalled"}},
        {"one", L"1", {L"OA_Install", L"OA_IsInstalled", L"OA_DisableCDRom", L"OA_EnableCDRom"}},
        {"other non-zero", L"-7", {L"OA_Install", L"OA_IsInstalled", L"OA_DisableCDRom", L"OA_EnableCDRom"}},
    };
    for (const IsInstalledCase& c : cases) {
        SCOPED_TRACE(c.name);
        DeleteFileW(record.Path().c_str());
        Install(c.answer ? Component(L"Optaid.DLL") : Component(L"without-isinstalled\\Optaid.DLL"),
                L"Optaid.DLL");
        ScopedEnvironment answer(L"SAMPLE_OA_INSTALLED", c.answer ? c.answer : L"1");
        RegisterProductComponents(settings, nullptr);
        std::vector<std::wstring> expected;
        for (const std::wstring& what : c.expected)
            expected.push_back(L"Optaid.DLL\t" + what);
        EXPECT_EQ(record.Lines(), expected);
    }
}

TEST_F(ComponentRegistrationTest, ALibraryThatDoesNotLoadKeepsTheLaterStepsRunning) {
    WriteBytes(settings.InstallDir + L"Optaid.DLL", "not a library");
    WriteBytes(settings.InstallDir + L"SONAID.DLL", "MZ but no more");
    Install(Component(L"Vidpeek.DLL"), L"Vidpeek.DLL");
    Install(Component(L"changeq.exe"), L"changeq.exe");
    RegisterProductComponents(settings, nullptr);
    EXPECT_EQ(record.Lines(), std::vector<std::wstring>{L"Vidpeek.DLL\tDVDPlayer_InstallDecoder"});
    std::wstring folder = settings.InstallDir.Text();
    folder.pop_back();
    EXPECT_TRUE(record.WaitFor(L"changeq.exe\t\"" + folder + L"\""));
}

TEST_F(ComponentRegistrationTest, DoesNotWaitForTheTool) {
    Install(Component(L"changeq.exe"), L"changeq.exe");
    const std::wstring eventName = L"system_components_hold_" + std::to_wstring(GetCurrentProcessId());
    UniqueHandle hold(CreateEventW(nullptr, TRUE, FALSE, eventName.c_str()));
    ASSERT_TRUE(hold);
    ScopedEnvironment holdVariable(L"SAMPLE_HOLD_EVENT", eventName);
    RegisterProductComponents(settings, nullptr);
    // The tool is still held when the call has returned.
    EXPECT_TRUE(record.Lines().empty());
    SetEvent(hold.get());
    std::wstring folder = settings.InstallDir.Text();
    folder.pop_back();
    EXPECT_TRUE(record.WaitFor(L"changeq.exe\t\"" + folder + L"\""));
}

TEST(ComponentParameters, TakeTheFormsTheToolsExpect) {
    EXPECT_EQ(Regsvr32Parameters(L"C:\\Apps\\Product\\Wavora.ocx"), L"/s \"C:\\Apps\\Product\\Wavora.ocx\"");
    EXPECT_EQ(ChangeqParameters(L"C:\\Apps\\Product\\"), L"\"C:\\Apps\\Product\"");
    wchar_t system[MAX_PATH] = {};
    GetSystemDirectoryW(system, MAX_PATH);
    EXPECT_EQ(ToLower(Regsvr32Path()), ToLower(std::wstring(system) + L"\\regsvr32.exe"));
    EXPECT_TRUE(FileExists(Regsvr32Path()));
}

} // namespace
