// An installation in a folder that every user can write ("C:\Users\Public\..."), attacked
// between two runs by this test program, an ordinary Windows program in the same prefix as the
// setup and the uninstaller, which both run elevated. Whatever it plants there gives it
// nothing: no file elsewhere is written through a link, and the uninstaller removes only what
// the installation placed.
#include <gtest/gtest.h>

#include <shlobj.h>

#include "E2eRuns.h"
#include "RecordFile.h"
#include "TestSupport.h"
#include "base/ComPtr.h"
#include "base/WideString.h"

namespace {

const std::wstring kFolder = L"C:\\Users\\Public\\Tools\\App\\";
const std::wstring kEntry = L"SoftWare\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Sonexa Tonvia";

int Install() {
    EXPECT_TRUE(WaitForUninstallerToEnd());
    return RunAndWait(L"\"" + BinaryPath(L"resources\\setup.exe") + L"\" /VERYSILENT /DIR=\"" + kFolder +
                      L"\"");
}

int Uninstall() {
    const std::wstring command = MachineString(kEntry, L"UninstallString");
    if (command.empty())
        return -3;
    const int code = RunAndWait(command + L" /VERYSILENT");
    EXPECT_TRUE(WaitForUninstallerToEnd());
    return code;
}

// Files elsewhere that a link in the installation folder names; each keeps its own bytes.
class Victims {
public:
    // Puts a hard link to a new victim in the place of `name` in the installation folder.
    void LinkAt(const std::wstring& name) {
        const std::wstring victim = folder_ / (L"victim" + std::to_wstring(names_.size()) + L".txt");
        ASSERT_TRUE(WriteBytes(victim, Content(name)));
        const std::wstring link = kFolder + name;
        DeleteFileW(link.c_str());
        ASSERT_TRUE(CreateHardLinkW(link.c_str(), victim.c_str(), nullptr))
            << ToUtf8(name) << ": " << GetLastError();
        names_.push_back(name);
    }
    // Each victim as it was, and each link replaced (or gone).
    void ExpectUnchanged() const {
        for (size_t i = 0; i < names_.size(); ++i) {
            const std::wstring victim = folder_ / (L"victim" + std::to_wstring(i) + L".txt");
            EXPECT_TRUE(ReadBytes(victim) == Content(names_[i])) << "written through " << ToUtf8(names_[i]);
        }
    }

private:
    static std::string Content(const std::wstring& name) { return "the victim of " + ToUtf8(name) + "\r\n"; }
    TempFolder folder_;
    std::vector<std::wstring> names_;
};

// Adds `line` to the installation folder's record, before its last line.
void AddRecordLine(const std::string& line) {
    const std::wstring path = kFolder + L"Uninstall.dat";
    std::string record = ReadBytes(path);
    const size_t end = record.rfind("End\r\n");
    ASSERT_NE(end, std::string::npos);
    record.insert(end, line + "\r\n");
    ASSERT_TRUE(WriteBytes(path, record));
}

std::wstring E2e(const std::wstring& name) {
    return BinaryPath(L"tests\\e2e\\" + name);
}

// A shell link at `path` that starts `target`, as another program's installation makes one.
void MakeLink(const std::wstring& path, const std::wstring& target) {
    const ScopedComInit com;
    ComPtr<IShellLinkW> link;
    ComPtr<IPersistFile> file;
    ASSERT_TRUE(SUCCEEDED(
        CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.put_void())));
    link->SetPath(target.c_str());
    ASSERT_TRUE(SUCCEEDED(link->QueryInterface(IID_IPersistFile, file.put_void())));
    ASSERT_TRUE(SUCCEEDED(file->Save(path.c_str(), TRUE)));
}

std::wstring PublicDesktop() {
    wchar_t path[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, CSIDL_COMMON_DESKTOPDIRECTORY, nullptr, SHGFP_TYPE_CURRENT, path);
    return path;
}

class WritableFolderAttack : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(Install(), 0); }
    void TearDown() override {
        Uninstall();
        DeleteTree(L"C:\\Users\\Public\\Tools\\");
    }
};

} // namespace

// A re-install writes each of these names (or renames a file over it); a hard link planted
// there must be replaced, never written through.
TEST_F(WritableFolderAttack, AReinstallNeverWritesThroughAHardLink) {
    Victims victims;
    for (const wchar_t* name : {L"Uninstall.dat.new", L"Setup.dat", L"Lang\\install.ini", L"Uninstaller.exe",
                                L"setting.ini", L"downsource.ini", L"ISTask.DLL", L"Tonvia.exe"})
        victims.LinkAt(name);
    EXPECT_EQ(Install(), 0);
    victims.ExpectUnchanged();
    EXPECT_EQ(ReadBytes(kFolder + L"Uninstaller.exe").substr(0, 2), "MZ");
}

// The uninstaller rewrites the record with what it had to leave (here a registry line it
// refuses); a link at the record's names must not take that write elsewhere.
TEST_F(WritableFolderAttack, TheUninstallersRewriteNeverWritesThroughAHardLink) {
    AddRecordLine("RegValue\tHKLM\tSystem\\CurrentControlSet\tPath");
    Victims victims;
    victims.LinkAt(L"Uninstall.dat.new");
    const int code = Uninstall();
    EXPECT_TRUE(code == 3 || code == 5) << code;
    victims.ExpectUnchanged();
}

// Lines added to the record by someone who can write the folder: the record is no longer the
// one the setup wrote, so the uninstaller refuses it (5) and touches nothing.
TEST_F(WritableFolderAttack, AnEditedRecordIsRefusedAndNothingIsTouched) {
    TempFolder other;
    const std::wstring otherProgram = other / L"Other.exe";
    ASSERT_TRUE(WriteBytes(otherProgram, "another program"));
    const std::wstring otherLink = PublicDesktop() + L"\\Another Program.lnk";
    MakeLink(otherLink, otherProgram);
    WriteBytes(kFolder + L"evil.ocx", "planted");
    const struct {
        const char* name;
        std::string line;
    } edits[] = {
        {"another program's link", "Link\t" + ToUtf8(otherLink)},
        {"a planted component", "Component\tevil.ocx"},
        {"a file of another program", "File\tevil.ocx"},
        {"a registry value", "RegValue\tHKLM\tSoftware\\Another\tPath"},
    };
    const std::string genuine = ReadBytes(kFolder + L"Uninstall.dat");
    for (const auto& edit : edits) {
        SCOPED_TRACE(edit.name);
        ASSERT_TRUE(WriteBytes(kFolder + L"Uninstall.dat", genuine));
        AddRecordLine(edit.line);
        EXPECT_EQ(Uninstall(), 5);
        EXPECT_TRUE(FileExists(otherLink));
        EXPECT_TRUE(FileExists(kFolder + L"evil.ocx"));
        EXPECT_TRUE(FileExists(kFolder + L"Tonvia.exe")) << "nothing of the installation is removed";
        EXPECT_FALSE(MachineString(kEntry, L"UninstallString").empty());
    }
    DeleteFileW(otherLink.c_str());
    // The genuine record again: removed as the setup wrote it.
    ASSERT_TRUE(WriteBytes(kFolder + L"Uninstall.dat", genuine));
    DeleteFileW((kFolder + L"evil.ocx").c_str());
    EXPECT_EQ(Uninstall(), 0);
}

// The process plug-in and the control replaced in the folder before the removal: neither
// stand-in is loaded (the plug-in's copy and the control are checked against the record); the
// control that did not match stays registered.
TEST_F(WritableFolderAttack, ReplacedLibrariesAreNeverLoadedByTheUninstaller) {
    TempFolder folder;
    const RecordFile record(folder / L"record.log");
    for (const wchar_t* name : {L"ISTask.DLL", L"Wavora.ocx"})
        ASSERT_TRUE(CopyFileW(E2e(L"standin.dll").c_str(), (kFolder + name).c_str(), FALSE)) << ToUtf8(name);
    EXPECT_EQ(Uninstall(), 3) << "the control stays registered";
    for (const std::wstring& line : record.Lines())
        EXPECT_FALSE(Contains(line, L"stand-in")) << ToUtf8(line);
    EXPECT_FALSE(FileExists(kFolder + L"ISTask.DLL")) << "a listed file is removed all the same";
    EXPECT_FALSE(FileExists(kFolder + L"Tonvia.exe")) << "the files as placed are removed";
}

// The programs and libraries that the setup starts or loads from the folder after placing them,
// swapped by another program the moment each appears: no stand-in ever runs or is loaded. A
// swap that wins the instant before the hold is seen and rolls the run back (4).
TEST_F(WritableFolderAttack, FilesSwappedAfterTheirPlacementAreNeverRunOrLoaded) {
    ASSERT_EQ(Uninstall(), 0); // a new installation, watched from its start
    TempFolder folder;
    const RecordFile record(folder / L"record.log");
    const std::wstring readyName = L"AttackerReady." + std::to_wstring(GetCurrentProcessId());
    const UniqueHandle ready{CreateEventW(nullptr, TRUE, FALSE, readyName.c_str())};
    ScopedEnvironment readyVariable(L"ATTACK_READY", readyName);
    std::wstring command = L"\"" + E2e(L"attacker.exe") + L"\" swapin \"" +
                           WithoutTrailingBackslash(kFolder) + L"\" \"" + E2e(L"standin.dll") + L"\" \"" +
                           E2e(L"standin.exe") + L"\"";
    for (const wchar_t* name : {L"Tonvia.exe", L"Startup.exe", L"changeq.exe", L"Wavora.ocx", L"Optaid.DLL",
                                L"SONAID.DLL", L"Vidpeek.DLL"})
        command += L" \"" + std::wstring(name) + L"\"";
    const UniqueHandle attacker = StartProcess(command);
    ASSERT_TRUE(attacker);
    const HANDLE readyOrEnded[] = {ready.get(), attacker.get()};
    ASSERT_EQ(WaitForMultipleObjects(2, readyOrEnded, FALSE, 30000), WAIT_OBJECT_0)
        << "the attacker is not ready";
    const int code = Install();
    TerminateProcess(attacker.get(), 0);
    WaitForSingleObject(attacker.get(), 5000);

    std::wstring lines;
    for (const std::wstring& line : record.Lines())
        lines += line + L"\n";
    EXPECT_FALSE(Contains(lines, L"stand-in")) << ToUtf8(lines);
    EXPECT_TRUE(Contains(lines, L"attacker\tseen Tonvia.exe")) << ToUtf8(lines);
    if (code == 4)
        EXPECT_TRUE(Contains(lines, L"attacker\tswapped") || Contains(lines, L"attacker\toverwrote"))
            << ToUtf8(lines);
    else
        EXPECT_EQ(code, 0) << ToUtf8(lines);
    if (code == 0) {
        EXPECT_TRUE(Contains(lines, L"Tonvia.exe\tpost-install -serinstall-schinstall")) << ToUtf8(lines);
        EXPECT_TRUE(Contains(lines, L"Wavora.ocx\tDllRegisterServer")) << ToUtf8(lines);
    }
}

// Beyond the hold bound a staged file is not held between its write and its placement. Another
// program writes one in place then, keeping its size and its write time, with four bytes chosen
// so that its CRC-32 still matches: the run stops (4, rolled back) and the installation is as it
// was. The test program holds one staged file only, so the sample payload reaches beyond it.
TEST_F(WritableFolderAttack, AStagedFileWrittenInPlaceBeyondTheHoldBoundStopsTheRun) {
    const std::wstring name = L"Lang\\english.ini";
    const auto before = Tree(kFolder);
    TempFolder folder;
    const RecordFile record(folder / L"record.log");
    const std::wstring readyName = L"AttackerReady." + std::to_wstring(GetCurrentProcessId());
    const UniqueHandle ready{CreateEventW(nullptr, TRUE, FALSE, readyName.c_str())};
    ScopedEnvironment readyVariable(L"ATTACK_READY", readyName);
    const UniqueHandle attacker =
        StartProcess(L"\"" + E2e(L"attacker.exe") + L"\" inplace \"" + name + L"\"");
    ASSERT_TRUE(attacker);
    const HANDLE readyOrEnded[] = {ready.get(), attacker.get()};
    ASSERT_EQ(WaitForMultipleObjects(2, readyOrEnded, FALSE, 30000), WAIT_OBJECT_0)
        << "the attacker is not ready";
    const std::wstring log = folder / L"setup.log";
    const int code = RunAndWait(L"\"" + E2e(L"setup_small_hold.exe") + L"\" /VERYSILENT /DIR=\"" + kFolder +
                                L"\" /LOG=\"" + log + L"\"");
    if (WaitForSingleObject(attacker.get(), 5000) != WAIT_OBJECT_0)
        TerminateProcess(attacker.get(), 0);

    ASSERT_TRUE(record.Has(L"attacker\twrote in place " + name)) << "the attack did not happen";
    EXPECT_EQ(code, 4);
    const std::wstring text = FromUtf8(ReadBytes(log));
    EXPECT_TRUE(Contains(text, L"english.ini\" was changed after it was written")) << ToUtf8(text);
    EXPECT_TRUE(Tree(kFolder) == before) << "the installation is not as it was";
}
