// A real silent setup attacked while it runs by an unelevated process (tests/e2e/Attacker.cpp):
// whatever it swaps, what the setup loads, installs and runs is its own payload. Checked by the
// sample product's record (a stand-in records when it is loaded or run) and by the bytes of the
// installed files.
#include <gtest/gtest.h>

#include "E2eRuns.h"
#include "RecordFile.h"
#include "TestSupport.h"
#include "base/Unique.h"
#include "base/WideString.h"

namespace {

std::wstring InstallDir() {
    return ProgramFilesFolder() + L"Sonexa\\Tonvia\\";
}
std::wstring Payload(const std::wstring& name) {
    return BinaryPath(L"sample\\payload\\" + name);
}
std::wstring E2e(const std::wstring& name) {
    return BinaryPath(L"tests\\e2e\\" + name);
}

std::wstring RecordPath() {
    wchar_t path[MAX_PATH] = {};
    GetEnvironmentVariableW(L"ALLUSERSPROFILE", path, MAX_PATH);
    return std::wstring(path) + L"\\SampleProductRecord.log";
}
std::wstring Record() {
    return FromUtf8(ReadBytes(RecordPath()));
}

int RunSetup(const std::wstring& exe) {
    return RunAndWait(L"\"" + exe + L"\" -verysilent");
}

// The attacker swapping `names` below the work directory while a silent setup runs.
int RunSetupUnderAttack(std::initializer_list<const wchar_t*> names) {
    std::wstring arguments = L"swap \"" + E2e(L"standin.dll") + L"\" \"" + E2e(L"standin.exe") + L"\"";
    for (const wchar_t* name : names)
        arguments += L" \"" + std::wstring(name) + L"\"";
    // Its look at the temporary folder comes before the setup's work directory.
    const std::wstring readyName = L"AttackerReady." + std::to_wstring(GetCurrentProcessId());
    const UniqueHandle ready{CreateEventW(nullptr, TRUE, FALSE, readyName.c_str())};
    ScopedEnvironment readyVariable(L"ATTACK_READY", readyName);
    const UniqueHandle attacker = StartProcess(L"\"" + E2e(L"attacker.exe") + L"\" " + arguments);
    EXPECT_TRUE(attacker);
    const HANDLE readyOrEnded[] = {ready.get(), attacker.get()};
    EXPECT_EQ(WaitForMultipleObjects(2, readyOrEnded, FALSE, 30000), WAIT_OBJECT_0)
        << "the attacker is not ready";
    const int code = RunSetup(BinaryPath(L"resources\\setup.exe"));
    TerminateProcess(attacker.get(), 0);
    WaitForSingleObject(attacker.get(), 5000);
    return code;
}

void ExpectInstalledFromThePayload() {
    for (const wchar_t* name : {L"Tonvia.exe", L"ISTask.DLL", L"Startup.exe"})
        EXPECT_TRUE(ReadBytes(InstallDir() + name) == ReadBytes(Payload(name))) << ToUtf8(name);
}

class Attack : public ::testing::Test {
protected:
    void SetUp() override { DeleteFileW(RecordPath().c_str()); }
};

} // namespace

// Whatever the attacker did: no stand-in was loaded or run. A write in place in the instant
// between a file's writer and its hold, or a swap or write of a file beyond the holds' limit
// before its use, is seen and stops the run (rolled back); otherwise the payload is installed
// and its program run.
void ExpectTheAttackFailed(int code, const std::wstring& record) {
    EXPECT_FALSE(Contains(record, L"stand-in")) << ToUtf8(record);
    if (code == 4) {
        EXPECT_TRUE(Contains(record, L"attacker\toverwrote") || Contains(record, L"attacker\tswapped"))
            << ToUtf8(record);
        return;
    }
    EXPECT_EQ(code, 0) << ToUtf8(record);
    EXPECT_TRUE(Contains(record, L"Tonvia.exe\tpost-install -serinstall-schinstall")) << ToUtf8(record);
    ExpectInstalledFromThePayload();
}

// The decoder in the work directory between its write and its load.
TEST_F(Attack, ASwappedDecoderIsNeverLoaded) {
    const int code = RunSetupUnderAttack({L"7z.dll"});
    const std::wstring record = Record();
    // Refused while the setup uses it; once unloaded, a swap no longer matters.
    EXPECT_TRUE(Contains(record, L"attacker\tseen 7z.dll")) << ToUtf8(record);
    ExpectTheAttackFailed(code, record);
}

// The process plug-in and the main program in the staging folder, before they are loaded,
// placed and run with "-serinstall-schinstall".
TEST_F(Attack, SwappedStagedFilesAreNeverLoadedInstalledOrRun) {
    const int code = RunSetupUnderAttack({L"ExtractFile\\ISTask.DLL", L"ExtractFile\\Tonvia.exe"});
    const std::wstring record = Record();
    EXPECT_TRUE(Contains(record, L"attacker\tseen ExtractFile\\ISTask.DLL")) << ToUtf8(record);
    if (code == 0) {
        EXPECT_TRUE(Contains(record, L"attacker\tseen ExtractFile\\Tonvia.exe")) << ToUtf8(record);
    }
    ExpectTheAttackFailed(code, record);
}

// A running program can be renamed and another put at its path; here while the setup waits for
// the legacy uninstaller (the attacker), before the worker reads the payload. The replacement
// carries a damaged payload: read from the file at the path, the unpacking fails.
TEST_F(Attack, ARenamedAndReplacedSetupStillInstallsItsOwnPayload) {
    TempFolder folder;
    const std::wstring setup = folder / L"setup.exe";
    ASSERT_TRUE(CopyFileW(BinaryPath(L"resources\\setup.exe").c_str(), setup.c_str(), FALSE));
    ScopedEnvironment setupVariable(L"ATTACK_SETUP", setup);
    ScopedEnvironment replacement(L"ATTACK_REPLACEMENT", E2e(L"setup_damaged.exe"));
    const wchar_t* const legacyKey = L"SoftWare\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{5E1C7A20-"
                                     L"94B3-4F6D-8A2E-C03D71B96F48}_is1";
    {
        UniqueRegKey key;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, legacyKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  key.put(), nullptr),
                  ERROR_SUCCESS);
        const std::wstring command = L"\"" + E2e(L"attacker.exe") + L"\"";
        RegSetValueExW(key.get(), L"UninstallString", 0, REG_SZ,
                       reinterpret_cast<const BYTE*>(command.c_str()),
                       static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
    }
    const int code = RunSetup(setup);
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, legacyKey);
    const std::wstring record = Record();
    ASSERT_TRUE(Contains(record, L"attacker\treplaced the setup program")) << ToUtf8(record);
    EXPECT_TRUE(ReadBytes(setup) == ReadBytes(E2e(L"setup_damaged.exe")))
        << "the path holds the other program";
    EXPECT_EQ(code, 0);
    ExpectInstalledFromThePayload();
    DeleteFileW((setup + L".old").c_str());
}
