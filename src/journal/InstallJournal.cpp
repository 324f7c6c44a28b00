/*
 * Keeps a journal of the changes an installation makes to files, folders and the registry, so that
 * they can be undone. Methods called around each change add a Record to records_ and, for what
 * needs undoing, a line to a plan file; old files and folders go to a backup folder. RollBack
 * walks the records from last to first through Undo, then deletes the backups and the plan.
 * Discard accepts the installation and drops both. After a run that ended early, Recover rebuilds
 * the records from the plan file and runs the same RollBack. The public recording methods hold
 * lock_, and the private helpers they call rely on it being held.
 */
#include "journal/InstallJournal.h"

#include <algorithm>
#include <cstring>
#include <cwchar>

#include "base/Error.h"
#include "base/FailureTexts.h"
#include "base/FileReplacement.h"
#include "base/FileSystem.h"
#include "base/HeldFiles.h"
#include "base/Paths.h"
#include "base/Processes.h"
#include "base/Unique.h"
#include "base/WideString.h"

// A registry key's whole content in memory, nested as deep as the key itself. ReadKey fills it
// from the registry and SavedKeyAt from the plan file; WriteKey puts it back.
struct InstallJournal::SavedKey {
    struct Value {
        std::wstring Name;
        DWORD Type = REG_NONE;
        // The bytes exactly as the registry returned them, with no regard to the type, so a string
        // keeps its terminator or its lack of one.
        std::vector<BYTE> Data;
    };
    std::vector<Value> Values;
    std::vector<std::pair<std::wstring, SavedKey>> SubKeys;
};

namespace {

// How long a rollback waits for the registration tool to unregister a component.
constexpr DWORD kUnregisterWaitMs = 10000;

// Keys are noted without trailing backslashes, so that the same key has one spelling in the
// records and RecordMissingKeys does not meet an empty last level. "Software\App\" becomes
// "Software\App"; an empty key stays empty.
std::wstring KeyWithoutBackslashes(std::wstring key) {
    while (!key.empty() && key.back() == L'\\')
        key.pop_back();
    return key;
}

// The parent of a folder path without trailing backslash; empty at a drive root.
std::wstring ParentFolder(const std::wstring& folder) {
    const size_t slash = folder.find_last_of(L'\\');
    // A backslash before index 3 belongs to the drive root: "C:\Temp" has its last one at 2 and
    // gives an empty result, while "C:\A\B" has it at 4 and gives "C:\A". The empty result is what
    // ends the walk in MissingFolders.
    if (slash == std::wstring::npos || slash < 3)
        return {};
    return folder.substr(0, slash);
}

// Folders from `folder` upwards that do not exist yet, deepest first.
std::vector<std::wstring> MissingFolders(const std::wstring& folder) {
    std::vector<std::wstring> missing;
    // The walk stops at the first level that exists. With only "C:\A" present, "C:\A\B\C" gives
    // "C:\A\B\C" and then "C:\A\B", so callers that create or note folders go through the list
    // backwards to have parents first.
    for (std::wstring current = WithoutTrailingBackslash(folder);
         !current.empty() && GetFileAttributesW(current.c_str()) == INVALID_FILE_ATTRIBUTES;
         current = ParentFolder(current))
        missing.push_back(current);
    return missing;
}

// Files and folders both count, which lets one test serve for ".bak" files and ".tree" folders.
bool Exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Whether the file behind `file` (opened with DELETE) could be deleted at this moment: a file
// mapped as a program or library cannot. Asked by marking it for deletion and taking the mark
// back at once.
bool DeleteEvenReadOnly(const std::wstring& path) {
    // The attributes are reset first because DeleteFileW refuses a read-only file. A path at which
    // nothing is found afterwards counts as success too, so a file that was never written is no
    // failure for the caller.
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    return DeleteFileW(path.c_str()) || !Exists(path);
}

// A run that ended while it wrote `path` anew left the new file under its own name beside it.
void DeleteUnfinishedNewFiles(const std::wstring& path) {
    WIN32_FIND_DATAW found{};
    const UniqueFind find(FindFirstFileW(NewFilePatternFor(path).c_str(), &found));
    if (!find)
        return;
    const std::wstring folder = ExtractFilePath(path);
    do {
        // The pattern may also match a folder or a link; these are left alone, and only plain
        // files are deleted.
        if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0)
            DeleteEvenReadOnly(folder + found.cFileName);
    } while (FindNextFileW(find.get(), &found));
}

// True when both files hold the same bytes.
bool SameContent(const std::wstring& a, const std::wstring& b) {
    // Both files are opened with full sharing, so that a file which another process has open for
    // reading or writing can still be compared.
    const UniqueFile first(CreateFileW(a.c_str(), GENERIC_READ,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                       OPEN_EXISTING, 0, nullptr));
    const UniqueFile second(CreateFileW(b.c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                        OPEN_EXISTING, 0, nullptr));
    LARGE_INTEGER firstSize{}, secondSize{};
    // Files of different sizes are told apart here without reading them. A file that cannot be
    // opened counts as different, which makes Undo go on and restore it.
    if (!first || !second || !GetFileSizeEx(first.get(), &firstSize) ||
        !GetFileSizeEx(second.get(), &secondSize) || firstSize.QuadPart != secondSize.QuadPart)
        return false;
    std::vector<char> x(1 << 16), y(1 << 16);
    for (;;) {
        DWORD readX = 0, readY = 0;
        if (!ReadFile(first.get(), x.data(), static_cast<DWORD>(x.size()), &readX, nullptr) ||
            !ReadFile(second.get(), y.data(), static_cast<DWORD>(y.size()), &readY, nullptr) ||
            readX != readY)
            return false;
        // Both reads returned the same count, so zero means that both files ended together with no
        // difference found. Two empty files arrive here in the first round.
        if (readX == 0)
            return true;
        if (memcmp(x.data(), y.data(), readX) != 0)
            return false;
    }
}

// Copies every file and folder below `from` into `to` (created); links are not followed.
bool CopyTree(const std::wstring& from, const std::wstring& to) {
    const std::wstring source = WithTrailingBackslash(from);
    const std::wstring target = WithTrailingBackslash(to);
    if (!ForceDirectories(target))
        return false;
    WIN32_FIND_DATAW entry{};
    UniqueFind find(FindFirstFileW((source + L"*").c_str(), &entry));
    // A search that finds no entry at all is an empty source and so a complete copy; another error
    // means that the content could not be listed.
    if (!find)
        return GetLastError() == ERROR_FILE_NOT_FOUND;
    bool ok = true;
    do {
        const std::wstring name = entry.cFileName;
        if (name == L"." || name == L"..")
            continue;
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
            continue;
        // The copy stands before "&& ok" so that it is made even after an earlier failure. As much
        // as possible is copied, while one failure still makes the whole result false.
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            ok = CopyTree(source + name, target + name) && ok;
        else
            ok = CopyFileW((source + name).c_str(), (target + name).c_str(), FALSE) && ok;
    } while (FindNextFileW(find.get(), &entry));
    return ok;
}

// The root's name for failure messages. The plan file uses the short forms of RootText instead,
// which RootFromText can read back.
std::wstring RootName(HKEY root) {
    if (root == HKEY_LOCAL_MACHINE)
        return L"HKEY_LOCAL_MACHINE";
    if (root == HKEY_CURRENT_USER)
        return L"HKEY_CURRENT_USER";
    return L"HKEY";
}

bool KeyExists(HKEY root, const std::wstring& key) {
    UniqueRegKey handle;
    return RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, handle.put()) == ERROR_SUCCESS;
}

// Reads the values of the key and then, by calling itself, its subkeys. The first error ends it
// and leaves `saved` half filled, so a caller must use the content only after ERROR_SUCCESS, as
// BeforeRegistryKeyReplace does.
LONG ReadKey(HKEY key, InstallJournal::SavedKey& saved) {
    DWORD subKeys = 0, maxSubKey = 0, values = 0, maxValueName = 0, maxValueData = 0;
    LONG result = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subKeys, &maxSubKey, nullptr, &values,
                                   &maxValueName, &maxValueData, nullptr, nullptr);
    if (result != ERROR_SUCCESS)
        return result;
    for (DWORD i = 0; i < values; ++i) {
        // The longest name is reported without its terminator, which RegEnumValueW needs room for:
        // a longest name of 10 characters gives a buffer of 12. Name and data are cut to their
        // real lengths after the call.
        std::vector<wchar_t> name(maxValueName + 2);
        DWORD nameLength = static_cast<DWORD>(name.size());
        InstallJournal::SavedKey::Value value;
        value.Data.resize(maxValueData + 2);
        DWORD dataSize = static_cast<DWORD>(value.Data.size());
        result = RegEnumValueW(key, i, name.data(), &nameLength, nullptr, &value.Type, value.Data.data(),
                               &dataSize);
        if (result != ERROR_SUCCESS)
            return result;
        value.Name.assign(name.data(), nameLength);
        value.Data.resize(dataSize);
        saved.Values.push_back(std::move(value));
    }
    for (DWORD i = 0; i < subKeys; ++i) {
        std::vector<wchar_t> name(maxSubKey + 2);
        DWORD nameLength = static_cast<DWORD>(name.size());
        result = RegEnumKeyExW(key, i, name.data(), &nameLength, nullptr, nullptr, nullptr, nullptr);
        if (result != ERROR_SUCCESS)
            return result;
        const std::wstring subName(name.data(), nameLength);
        UniqueRegKey sub;
        result = RegOpenKeyExW(key, subName.c_str(), 0, KEY_READ, sub.put());
        if (result != ERROR_SUCCESS)
            return result;
        InstallJournal::SavedKey child;
        result = ReadKey(sub.get(), child);
        if (result != ERROR_SUCCESS)
            return result;
        saved.SubKeys.emplace_back(subName, std::move(child));
    }
    return ERROR_SUCCESS;
}

// Creates the key, with missing parents, and writes its values before its subkeys. It only adds
// and overwrites, so Undo deletes the present key first; otherwise values made by the run would
// remain among the old ones.
LONG WriteKey(HKEY parent, const std::wstring& name, const InstallJournal::SavedKey& saved) {
    UniqueRegKey key;
    LONG result = RegCreateKeyExW(parent, name.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                  nullptr, key.put(), nullptr);
    if (result != ERROR_SUCCESS)
        return result;
    for (const auto& value : saved.Values) {
        result = RegSetValueExW(key.get(), value.Name.c_str(), 0, value.Type, value.Data.data(),
                                static_cast<DWORD>(value.Data.size()));
        if (result != ERROR_SUCCESS)
            return result;
    }
    for (const auto& [subName, child] : saved.SubKeys) {
        result = WriteKey(key.get(), subName, child);
        if (result != ERROR_SUCCESS)
            return result;
    }
    return ERROR_SUCCESS;
}

// For deletions: a key or value that was not there to delete has reached the wanted state just as
// well as one deleted now.
bool IsGone(LONG result) {
    return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND;
}

std::wstring Reason(DWORD code) {
    return SystemErrorText(code);
}

// A new folder (never an existing name, a link included) that only the system and
// administrators can open: what it keeps may be the user's data.
bool CreatePrivateFolder(const std::wstring& folder) {
    // Building the descriptor may throw a SetupError. It is turned into false here, so that
    // KeepUndone can go on to its next candidate and a rollback is not broken off by an exception.
    try {
        const ProtectedDescriptor descriptor;
        return static_cast<bool>(CreateNewFolder(folder, descriptor.get()));
    } catch (const SetupError&) {
        return false;
    }
}

// The text starts with the UTF-8 byte order mark, by which editors recognise the encoding. A
// failure is not reported: the rollback's own result does not depend on this text.
void WriteUtf8File(const std::wstring& path, const std::wstring& text) {
    const std::string bytes = "\xEF\xBB\xBF" + ToUtf8(text);
    const UniqueFile file(
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    if (file)
        WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

// The plan file's fields: tab-separated, one entry a line; a field's tab, line break and
// backslash are escaped so that any path or value survives.
std::wstring Escaped(const std::wstring& text) {
    std::wstring out;
    out.reserve(text.size());
    for (const wchar_t c : text) {
        // The backslash has to be escaped along with the separators. Without that, the path
        // "C:\new" would be read back with a line break in place of "\n"; written as "C:\\new" it
        // survives.
        switch (c) {
        case L'\\':
            out += L"\\\\";
            break;
        case L'\t':
            out += L"\\t";
            break;
        case L'\n':
            out += L"\\n";
            break;
        case L'\r':
            out += L"\\r";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::wstring Unescaped(const std::wstring& text) {
    std::wstring out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // A backslash that ends the field has nothing to escape and is kept as it is.
        if (text[i] != L'\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const wchar_t next = text[++i];
        // Any other character after a backslash stands for itself, which is also how a doubled
        // backslash becomes a single one.
        out += next == L't' ? L'\t' : next == L'n' ? L'\n' : next == L'r' ? L'\r' : next;
    }
    return out;
}

// Splits at the real tabs first and unescapes each piece afterwards, so an escaped tab inside a
// value never splits it. Empty fields are kept, and even an empty line gives one field, so
// LoadPlan may read f[0] without a check.
std::vector<std::wstring> Fields(const std::wstring& line) {
    std::vector<std::wstring> fields;
    size_t start = 0;
    for (;;) {
        const size_t tab = line.find(L'\t', start);
        fields.push_back(
            Unescaped(line.substr(start, tab == std::wstring::npos ? std::wstring::npos : tab - start)));
        if (tab == std::wstring::npos)
            return fields;
        start = tab + 1;
    }
}

// Two lower-case digits for each byte, high half first: 0x3F becomes "3f". FromHex counts on the
// lower case.
std::wstring Hex(const std::vector<BYTE>& data) {
    static constexpr wchar_t digits[] = L"0123456789abcdef";
    std::wstring out;
    out.reserve(data.size() * 2);
    for (const BYTE b : data) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// Reads what Hex wrote: in "3f" the digits are 3 and 15, and 3 << 4 | 15 is 63. A single digit
// left at the end is ignored, and an empty field gives no bytes.
std::vector<BYTE> FromHex(const std::wstring& text) {
    std::vector<BYTE> data;
    const auto value = [](wchar_t c) { return c <= L'9' ? c - L'0' : c - L'a' + 10; };
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        data.push_back(static_cast<BYTE>(value(text[i]) << 4 | value(text[i + 1])));
    return data;
}

// Only two roots can be told apart in the plan: a root other than HKEY_LOCAL_MACHINE is written as
// "HKLM"'s counterpart "HKCU" and comes back as HKEY_CURRENT_USER.
std::wstring RootText(HKEY root) {
    return root == HKEY_LOCAL_MACHINE ? L"HKLM" : L"HKCU";
}

HKEY RootFromText(const std::wstring& text) {
    return text == L"HKLM" ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

// Builds one complete plan line. The line break at the end is what marks it as whole for LoadPlan,
// so every line of the plan has to be built here.
std::wstring Join(std::initializer_list<std::wstring> fields) {
    std::wstring line;
    for (const std::wstring& field : fields) {
        // The comparison of addresses puts a separator after the first field even when that field
        // is empty; testing only the line for emptiness would lose a column and shift those behind
        // it.
        if (!line.empty() || &field != fields.begin())
            line += L'\t';
        line += Escaped(field);
    }
    return line + L"\n";
}

void FormatSavedKey(const InstallJournal::SavedKey& key, const std::wstring& below, std::wstring& out);

// Runs the system's registration tool silently and hidden. Neither its result nor a missing tool
// is reported, and the wait has a limit, so a component that hangs while unregistering cannot hold
// up the rollback for good.
void Unregister(const std::wstring& component) {
    const std::wstring tool = SystemProgramPath(L"regsvr32.exe");
    if (tool.empty())
        return;
    const UniqueHandle process = StartHidden(tool, L"/s /u \"" + component + L"\"");
    if (process)
        WaitForSingleObject(process.get(), kUnregisterWaitMs);
}

} // namespace

namespace {

// Writes a "KS" line for the key itself and a "KV" line for each value, then does the same for the
// subkeys. `below` is the path under the saved key, empty for the key itself. The "KS" line is
// needed for a subkey without values, which would otherwise not come back.
void FormatSavedKey(const InstallJournal::SavedKey& key, const std::wstring& below, std::wstring& out) {
    out += Join({L"KS", below});
    for (const auto& value : key.Values)
        out += Join({L"KV", below, value.Name, std::to_wstring(value.Type), Hex(value.Data)});
    for (const auto& [name, child] : key.SubKeys)
        FormatSavedKey(child, below.empty() ? name : below + L"\\" + name, out);
}

// Follows `below` level by level and adds the levels that are not there yet; an empty path gives
// `top` itself. For "A\B" it finds or makes "A" in `top`, then "B" in "A". The pointer leads into
// the SubKeys vectors, so use it before another subkey is added.
InstallJournal::SavedKey* SavedKeyAt(InstallJournal::SavedKey& top, const std::wstring& below) {
    InstallJournal::SavedKey* key = &top;
    size_t start = 0;
    while (!below.empty() && start <= below.size()) {
        size_t slash = below.find(L'\\', start);
        if (slash == std::wstring::npos)
            slash = below.size();
        const std::wstring name = below.substr(start, slash - start);
        start = slash + 1;
        auto it = std::find_if(key->SubKeys.begin(), key->SubKeys.end(),
                               [&](const auto& sub) { return sub.first == name; });
        if (it == key->SubKeys.end()) {
            key->SubKeys.emplace_back(name, InstallJournal::SavedKey{});
            it = std::prev(key->SubKeys.end());
        }
        key = &it->second;
    }
    return key;
}

} // namespace

InstallJournal::InstallJournal(std::wstring backupFolder, std::wstring keepFolderBase, TextOfKey words)
    : backupFolder_(WithTrailingBackslash(backupFolder)), keepFolderBase_(std::move(keepFolderBase)),
      words_(words) {
    // Without a folder of its own for kept backups, the one that holds the backup folder is used.
    // At a drive root that is empty as well, and KeepUndone then passes over this candidate.
    if (keepFolderBase_.empty())
        keepFolderBase_ = ParentFolder(WithoutTrailingBackslash(backupFolder_));
    keepFolderBase_ = WithTrailingBackslash(keepFolderBase_);
}

InstallJournal::~InstallJournal() {
    // Left without Discard or RollBack (the run ended in between), the plan stays for Recover.
    if (plan_ != INVALID_HANDLE_VALUE)
        CloseHandle(plan_);
}

// Gives the plan's text for a record, the counterpart of LoadPlan: the letters and the order of
// the fields must agree in both. The result is empty where a rollback has nothing to do: a folder
// that was there before, a lasting value, a pin.
std::wstring InstallJournal::FormatRecord(const Record& record) {
    const JournalEntry& e = record.Entry;
    const std::wstring existed = e.ExistedBefore ? L"1" : L"0";
    switch (e.Kind) {
    case JournalEntryKind::Folder:
        return e.ExistedBefore ? std::wstring() : Join({L"D", e.Path});
    case JournalEntryKind::File:
        return Join({L"F", e.Path, existed, record.Backup});
    case JournalEntryKind::MovedAside:
        return Join({L"A", e.Path, e.Aside});
    case JournalEntryKind::FolderContent:
        return Join({L"T", e.Path, record.Backup});
    case JournalEntryKind::RegistryValue:
        if (e.Lasting)
            return {};
        return Join({L"V", RootText(e.Root), e.Path, e.ValueName, existed, std::to_wstring(record.ValueType),
                     Hex(record.ValueData)});
    case JournalEntryKind::RegistryKey: {
        // A key that was missing before takes this one line. One that existed is followed by its
        // content and a closing "KE", all in one text and so in one write.
        std::wstring text = Join({L"K", RootText(e.Root), e.Path, existed});
        if (e.ExistedBefore && record.Key) {
            FormatSavedKey(*record.Key, {}, text);
            text += Join({L"KE"}); // a saved key counts only when it was written whole
        }
        return text;
    }
    case JournalEntryKind::Component:
        return Join({L"C", e.Path});
    case JournalEntryKind::Pin:
        return {};
    }
    return {};
}

// Does nothing without an open plan, so the journal also works in memory alone. An empty line with
// `flush` set adds nothing but forces out the lines that were appended earlier without a flush.
void InstallJournal::AppendLine(const std::wstring& line, bool flush) {
    if (plan_ == INVALID_HANDLE_VALUE)
        return;
    const std::string bytes = ToUtf8(line);
    DWORD written = 0;
    // A line written in part counts as a failure like one not written. Throwing keeps the caller
    // from making a change that a later Recover could not learn of.
    if (!WriteFile(plan_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
        written != bytes.size())
        ThrowLastError(FailureBuiltIn::errWritePlan, {planPath_});
    if (flush && !FlushFileBuffers(plan_))
        ThrowLastError(FailureBuiltIn::errWritePlan, {planPath_});
}

void InstallJournal::Append(const Record& record, bool flush) {
    AppendLine(FormatRecord(record), flush);
}

// Starts the plan with the installation folder and whatever was recorded so far. Call BeginInstall
// first: the "I" line is written only here and takes installDir_ as it is at this moment.
void InstallJournal::WriteAheadTo(const std::wstring& planFile) {
    std::lock_guard guard(lock_);
    // CREATE_NEW fails when the file exists already, so the plan of an earlier run that still
    // waits for recovery is not overwritten. Others may read the plan while it is open but not
    // write or delete it.
    plan_ = CreateFileW(planFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (plan_ == INVALID_HANDLE_VALUE)
        ThrowLastError(FailureBuiltIn::errCreatePlan, {planFile});
    planPath_ = planFile;
    std::wstring text = Join({L"I", installDir_});
    for (const Record& record : records_)
        text += FormatRecord(record);
    AppendLine(text, true);
}

// Notes many files ahead with a single write and flush. Each gets a Planned record, which Undo and
// Entries pass over until SaveFile replaces it with a real one; SaveFile then needs no write to
// the plan if the file is still as noted here.
void InstallJournal::PlanFiles(const std::vector<std::wstring>& targets) {
    std::lock_guard guard(lock_);
    std::wstring text;
    std::set<std::wstring> missingFolders, presentFolders;
    for (const std::wstring& target : targets) {
        const std::wstring key = ToLower(target);
        if (fileIndex_.count(key) != 0)
            continue;
        const std::wstring folder = WithoutTrailingBackslash(ExtractFilePath(target));
        const std::wstring folderKey = ToLower(folder);
        // Each folder is examined once, however many targets lie in it; the two sets remember the
        // answer under the lower-case path.
        if (!missingFolders.count(folderKey) && !presentFolders.count(folderKey)) {
            const std::vector<std::wstring> missing = MissingFolders(folder);
            if (missing.empty())
                presentFolders.insert(folderKey);
            // Parents are noted before their subfolders, each folder once. With "C:\App" missing,
            // two targets in "C:\App\Data" give one line for "C:\App" and one for "C:\App\Data".
            // These lines go to the plan only; MakeFolders adds the records when it creates the
            // folders.
            for (auto it = missing.rbegin(); it != missing.rend(); ++it)
                if (missingFolders.insert(ToLower(*it)).second)
                    text += Join({L"D", *it});
        }
        Record record;
        record.Entry.Kind = JournalEntryKind::File;
        record.Entry.Path = target;
        record.Planned = true;
        // A file cannot be there when its folder is missing, so the disk is not asked.
        const DWORD attributes =
            missingFolders.count(folderKey) ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(target.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            continue; // SaveFile refuses it when it comes
        record.Entry.ExistedBefore = attributes != INVALID_FILE_ATTRIBUTES;
        // Only the name is reserved here; the backup itself is made by SaveFile. LoadPlan can
        // therefore tell by the missing backup that the file had not been touched.
        if (record.Entry.ExistedBefore)
            record.Backup = NextBackupPath(L".bak");
        text += FormatRecord(record);
        fileIndex_[key] = records_.size();
        records_.push_back(std::move(record));
    }
    AppendLine(text, true);
}

// The handle is closed before the deletion, since it was opened without sharing for deletion and
// DeleteFileW would fail while it is open. During a recovery there is no handle, but planPath_ is
// set, so the plan is deleted all the same.
void InstallJournal::ClosePlan() {
    if (plan_ != INVALID_HANDLE_VALUE)
        CloseHandle(plan_);
    plan_ = INVALID_HANDLE_VALUE;
    if (!planPath_.empty())
        DeleteFileW(planPath_.c_str());
    planPath_.clear();
}

// Turns the plan's lines back into records, in their order in the file. What the disk shows
// decides whether a change really came about: a note alone does not prove it, because it was
// written ahead of the change.
void InstallJournal::LoadPlan(const std::string& bytes) {
    std::map<std::wstring, size_t> files;
    size_t start = 0;
    Record* savingKey = nullptr; // the key whose saved content follows
    // A plan of an earlier version names the installation folder's missing parents apart.
    bool installDirMissing = false;
    std::vector<std::wstring> missingParents; // deepest first
    // Only text that ends in a line break is taken. A last line cut off by a crash is dropped, and
    // the change it announced had not begun, as the flush of that line comes first.
    for (size_t end; (end = bytes.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::vector<std::wstring> f = Fields(FromUtf8(bytes.substr(start, end - start)));
        const std::wstring& kind = f[0];
        // A field that the line does not have reads as empty, so a short line needs no handling of
        // its own.
        const auto field = [&](size_t i) { return i < f.size() ? f[i] : std::wstring(); };
        // The first line that is neither "KS" nor "KV" ends a saved key's content. If it is "KE",
        // the content is whole and the key may be undone; if it is another line, the key stays
        // Planned and that line is handled as usual below.
        if (savingKey != nullptr && kind != L"KS" && kind != L"KV") {
            if (kind == L"KE")
                savingKey->Planned = false;
            savingKey = nullptr;
            if (kind == L"KE")
                continue;
        }
        Record record;
        JournalEntry& e = record.Entry;
        e.Path = field(1);
        if (kind == L"I") {
            installDir_ = WithTrailingBackslash(field(1));
            installDirMissing = field(2) == L"0";
            continue;
        } else if (kind == L"P") {
            missingParents.push_back(field(1));
            continue;
        } else if (kind == L"D") {
            e.Kind = JournalEntryKind::Folder;
        } else if (kind == L"F") {
            e.Kind = JournalEntryKind::File;
            e.ExistedBefore = field(2) == L"1";
            record.Backup = field(3);
            // The very old file goes back when its backup was made; without one it was never
            // touched.
            record.BackupMoved = true;
            // A file that existed but has no backup under the noted name was not changed yet, and
            // Undo must leave it alone. For a file that did not exist before, Planned stays false:
            // whatever is there now came later and is deleted.
            record.Planned = e.ExistedBefore && !Exists(record.Backup);
            const std::wstring key = ToLower(e.Path);
            if (const auto it = files.find(key); it != files.end()) {
                records_[it->second] = std::move(record); // noted again: the later note holds
                continue;
            }
            files[key] = records_.size();
        } else if (kind == L"A") {
            e.Kind = JournalEntryKind::MovedAside;
            e.ExistedBefore = true;
            e.Aside = field(2);
        } else if (kind == L"T") {
            e.Kind = JournalEntryKind::FolderContent;
            e.ExistedBefore = true;
            record.Backup = field(2);
            record.Planned = !Exists(record.Backup); // put back already, its copy deleted
        } else if (kind == L"V") {
            e.Kind = JournalEntryKind::RegistryValue;
            e.Root = RootFromText(field(1));
            e.Path = field(2);
            e.ValueName = field(3);
            e.ExistedBefore = field(4) == L"1";
            record.ValueType = static_cast<DWORD>(wcstoul(field(5).c_str(), nullptr, 10));
            record.ValueData = FromHex(field(6));
        } else if (kind == L"K") {
            e.Kind = JournalEntryKind::RegistryKey;
            e.Root = RootFromText(field(1));
            e.Path = field(2);
            e.ExistedBefore = field(3) == L"1";
            if (e.ExistedBefore) {
                // The empty content is created at once, because the "KS" and "KV" lines that
                // follow are entered into it through SavedKeyAt.
                record.Key = std::make_shared<SavedKey>();
                record.Planned = true; // not to be undone unless its saved content is whole
            }
        } else if (kind == L"KS" || kind == L"KV") {
            if (savingKey == nullptr)
                continue;
            SavedKey* key = SavedKeyAt(*savingKey->Key, field(1));
            if (kind == L"KV")
                key->Values.push_back({field(2), static_cast<DWORD>(wcstoul(field(3).c_str(), nullptr, 10)),
                                       FromHex(field(4))});
            continue;
        } else if (kind == L"C") {
            e.Kind = JournalEntryKind::Component;
        } else {
            continue;
        }
        records_.push_back(std::move(record));
        // Taking the address of an element is possible here because records_ does not grow while
        // content lines are read: they end in "continue", and any other line clears savingKey
        // before a record is added.
        if (kind == L"K" && records_.back().Key)
            savingKey = &records_.back();
    }
    if (installDirMissing) {
        // Builds the folder records with the outermost first and puts them before all others, so
        // that they are undone last and from the inside out. For "C:\A\B\App\" with the parents
        // "C:\A\B" and "C:\A" noted, the order is "C:\A", "C:\A\B", "C:\A\B\App".
        std::vector<Record> made;
        missingParents.insert(missingParents.begin(), installDir_);
        for (auto it = missingParents.rbegin(); it != missingParents.rend(); ++it) {
            Record record;
            record.Entry.Kind = JournalEntryKind::Folder;
            record.Entry.Path = WithoutTrailingBackslash(*it);
            made.push_back(std::move(record));
        }
        records_.insert(records_.begin(), std::make_move_iterator(made.begin()),
                        std::make_move_iterator(made.end()));
    }
    // A folder whose old content is back already (its copy deleted) was made again by the run
    // after it had deleted the old one: it holds the old content now and stays.
    std::set<std::wstring> restoredTrees;
    for (const Record& record : records_)
        if (record.Entry.Kind == JournalEntryKind::FolderContent && record.Planned)
            restoredTrees.insert(ToLower(record.Entry.Path));
    for (Record& record : records_)
        if (record.Entry.Kind == JournalEntryKind::Folder && restoredTrees.count(ToLower(record.Entry.Path)))
            record.Planned = true;
}

// Undoes a run that ended without Discard or RollBack. `backupFolder` must be the one that run
// used, since the journal removes it at the end. A plan that cannot be read gives an empty result
// and stays on the disk.
RollbackResult InstallJournal::Recover(const std::wstring& planFile, const std::wstring& backupFolder,
                                       const std::wstring& keepFolderBase, TextOfKey words) {
    InstallJournal journal(backupFolder, keepFolderBase, words);
    // The handle lives only in the block below. It has to be closed before RollBack, whose
    // ClosePlan deletes the plan file.
    std::string bytes;
    {
        const UniqueFile file(CreateFileW(planFile.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                          OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        LARGE_INTEGER size{};
        // Plans above 256 MiB (268435456 bytes) are not read, which bounds the memory that the
        // next step takes.
        if (!file || !GetFileSizeEx(file.get(), &size) || size.QuadPart > (256 << 20))
            return {};
        bytes.resize(static_cast<size_t>(size.QuadPart));
        DWORD read = 0;
        if (!ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr))
            return {};
        bytes.resize(read);
    }
    journal.LoadPlan(bytes);
    // Set so that ClosePlan deletes this file once the rollback is through; otherwise the same
    // plan would be found and undone again.
    journal.planPath_ = planFile;
    // Makes Undo also look for the new files that the ended run had begun to write beside their
    // targets.
    journal.recovering_ = true;
    return journal.RollBack();
}

void InstallJournal::BeginInstall(const InstallFolderPath& installDir) {
    std::lock_guard guard(lock_);
    installDir_ = installDir.Text();
}

// Applies to folders created from now on, so it has to come before CreateInstallFolder. The
// descriptor is held as a member because MakeFolders passes a pointer into it to the system.
void InstallJournal::ProtectNewInstallFolders(const wchar_t* access) {
    std::lock_guard guard(lock_);
    newInstallFolderAccess_ = std::make_unique<ProtectedDescriptor>(access);
}

bool InstallJournal::CreateInstallFolder() {
    std::lock_guard guard(lock_);
    const bool made = MakeFolders(installDir_);
    // The error is kept across the flush, whose own calls may change it, and set again for the
    // caller, who reads it with GetLastError when the result is false.
    const DWORD error = GetLastError();
    AppendLine({}, true); // before anything goes into the folder
    SetLastError(error);
    return made;
}

bool InstallJournal::CreateFolders(const std::wstring& folder) {
    std::lock_guard guard(lock_);
    return MakeFolders(folder);
}

void InstallJournal::UsedFolder(const std::wstring& folder) {
    std::lock_guard guard(lock_);
    if (DirectoryExists(folder))
        NoteUsedFolder(folder);
}

// The installation folder itself or one above it.
bool InstallJournal::IsInstallFolder(const std::wstring& folder) const {
    // Both paths end in a backslash for the comparison. With "C:\P\App\" as installation folder,
    // "C:\P" gives true and "C:\P\App\Data" gives false.
    return !installDir_.empty() && IsAtOrBelow(installDir_, WithTrailingBackslash(folder));
}

void InstallJournal::NoteUsedFolder(const std::wstring& folder) {
    const std::wstring path = WithoutTrailingBackslash(folder);
    const std::wstring key = ToLower(path);
    // A folder that this run made is not noted as one found there, and a folder in use is noted
    // once, whatever the case of its letters. The record is for Entries: it is not written to the
    // plan, and Undo passes over it.
    if (madeFolders_.count(key) != 0 || !usedFolders_.insert(key).second)
        return;
    Record record;
    record.Entry.Kind = JournalEntryKind::Folder;
    record.Entry.Path = path;
    record.Entry.ExistedBefore = true;
    records_.push_back(std::move(record));
}

bool InstallJournal::MakeFolders(const std::wstring& folder) {
    std::vector<std::wstring> missing = MissingFolders(folder);
    DWORD error = ERROR_SUCCESS;
    // Creates from the outermost missing folder inwards and stops at the first failure. The
    // folders made up to then keep their records, so a rollback removes them too.
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        Record record;
        record.Entry.Kind = JournalEntryKind::Folder;
        record.Entry.Path = *it;
        // Not flushed: a folder that a crash leaves unnoted is empty, and a planned one is noted.
        Append(record, false);
        const bool protect = newInstallFolderAccess_ && IsInstallFolder(*it);
        SECURITY_ATTRIBUTES attributes{sizeof(attributes), protect ? newInstallFolderAccess_->get() : nullptr,
                                       FALSE};
        if (!CreateDirectoryW(it->c_str(), &attributes)) {
            error = GetLastError();
            break;
        }
        records_.push_back(std::move(record));
        madeFolders_.insert(ToLower(*it));
    }
    // What counts is whether the folder is there now, not the result of each step: if another
    // process created it in the meantime, that is a success despite the error.
    if (DirectoryExists(folder)) {
        if (missing.empty())
            NoteUsedFolder(folder);
        return true;
    }
    // With no failed creation there is no error code to pass on. This happens when a file stands
    // at the path: nothing is missing, yet it is no folder, and the caller gets
    // ERROR_PATH_NOT_FOUND.
    SetLastError(error == ERROR_SUCCESS ? ERROR_PATH_NOT_FOUND : error);
    return false;
}

// The counter goes up with each name, so names within one journal do not repeat, even if a
// reserved one is never used. A counter of 7 with ".bak" gives "00007.bak".
std::wstring InstallJournal::NextBackupPath(const wchar_t* suffix) {
    wchar_t name[32];
    swprintf(name, 32, L"%05u%ls", nextBackup_++, suffix);
    return backupFolder_ + name;
}

// For a file that is changed where it is: the old content is copied and the file itself stays in
// place.
void InstallJournal::BeforeChange(const std::wstring& path) {
    std::lock_guard guard(lock_);
    SaveFile(path, false);
}

// For a file that is to be written anew as a whole: the old one may be moved into the backup
// folder, so the path can be empty when this returns.
void InstallJournal::BeforeReplace(const std::wstring& path) {
    std::lock_guard guard(lock_);
    SaveFile(path, true);
}

// Notes the file and secures its old content before the first change. The order is the plan's line
// first, then the backup, then the record. If the backup fails it throws, and the caller must not
// touch the file; a planned record then stays Planned and a rollback leaves the file alone.
void InstallJournal::SaveFile(const std::wstring& path, bool mayMove) {
    const std::wstring key = ToLower(path);
    Record* planned = nullptr;
    if (const auto it = fileIndex_.find(key); it != fileIndex_.end()) {
        // Only the state before the first change matters. A second backup would save what this run
        // wrote and put that back in a rollback.
        if (!records_[it->second].Planned)
            return;
        planned = &records_[it->second];
    }
    Record record;
    record.Entry.Kind = JournalEntryKind::File;
    record.Entry.Path = path;
    // Nothing was in a folder this run made: no need to look.
    const DWORD attributes = madeFolders_.count(ToLower(ParentFolder(path))) != 0
                                 ? INVALID_FILE_ATTRIBUTES
                                 : GetFileAttributesW(path.c_str());
    record.Entry.ExistedBefore = attributes != INVALID_FILE_ATTRIBUTES;
    if (planned != nullptr && planned->Entry.ExistedBefore == record.Entry.ExistedBefore)
        record.Backup = planned->Backup; // the plan holds this note already
    else if (record.Entry.ExistedBefore)
        record.Backup = NextBackupPath(L".bak");
    // A planned note that still holds needs no second line. If the file appeared or vanished since
    // PlanFiles, a new line is written, and LoadPlan lets the later one replace the earlier.
    if (planned == nullptr || planned->Backup != record.Backup ||
        record.Backup.empty() != !record.Entry.ExistedBefore)
        Append(record, true); // noted before the file is touched
    if (record.Entry.ExistedBefore) {
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            throw SetupError(FailureBuiltIn::errFolderInTheWay, {path});
        if (!ForceDirectories(backupFolder_))
            ThrowLastError(FailureBuiltIn::errCreateBackupFolder, {backupFolder_});
        const std::wstring backup = record.Backup;
        if (mayMove) {
            // Opened without sharing: only a file nobody has open (no running program, no
            // loaded library, which keep the in-use path) moves, and through this one handle.
            // Wine opens a library another process has loaded without sharing all the same, but
            // not for writing; moved, that file could not be deleted with the backups. Asking
            // for write access tells it without marking the file for deletion, which a run that
            // ends before the mark is taken back would carry out on the only copy. A read-only
            // file cannot be opened for writing, so it is not asked (and moves as before).
            const bool readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
            const DWORD access = DELETE | FILE_READ_ATTRIBUTES | (readOnly ? 0 : FILE_WRITE_DATA);
            const UniqueFile old(CreateFileW(path.c_str(), access, 0, nullptr, OPEN_EXISTING,
                                             FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
            // When the file cannot be opened alone or the move fails, BackupMoved stays false and
            // the copy below takes over.
            record.BackupMoved = old && MoveOpenFile(old.get(), backup);
        }
        // Without a backup the old file could not come back: nothing is changed then. A copy
        // gets its name only once whole, so that a backup under its name is always complete.
        const std::wstring partial = backup + L".part";
        if (!record.BackupMoved &&
            (!CopyFileW(path.c_str(), partial.c_str(), FALSE) ||
             !MoveFileExW(partial.c_str(), backup.c_str(), MOVEFILE_REPLACE_EXISTING))) {
            // Read before the cleanup, whose own calls would replace the error that explains the
            // failure.
            const DWORD error = GetLastError();
            DeleteEvenReadOnly(partial);
            DeleteEvenReadOnly(backup);
            ThrowSystemError(error, FailureBuiltIn::errKeepBackup, {path});
        }
        // A copy takes over the read-only mark, which would get in the way of replacing or
        // deleting the backup later. A moved file keeps its attributes, because it is the original
        // itself and goes back with them.
        if (!record.BackupMoved)
            SetFileAttributesW(backup.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    // The planned record is replaced at its place, so the positions in fileIndex_ stay right and
    // the order of undoing does not change.
    if (planned != nullptr) {
        *planned = std::move(record);
        return;
    }
    fileIndex_[key] = records_.size();
    records_.push_back(std::move(record));
}

// To be called before the file is renamed, and after the File record of the same path if there is
// one. Undo then meets this record first and brings back the very file, and the File record finds
// nothing left to do.
void InstallJournal::MovedAside(const std::wstring& original, const std::wstring& aside) {
    std::lock_guard guard(lock_);
    Record record;
    record.Entry.Kind = JournalEntryKind::MovedAside;
    record.Entry.Path = original;
    record.Entry.ExistedBefore = true;
    record.Entry.Aside = aside;
    Append(record, true); // before the move: the undo of a move that never came finds no file
    records_.push_back(std::move(record));
}

void InstallJournal::BeforeFolderReplace(const std::wstring& folder) {
    std::lock_guard guard(lock_);
    if (!DirectoryExists(folder))
        return;
    if (!ForceDirectories(backupFolder_))
        ThrowLastError(FailureBuiltIn::errCreateBackupFolder, {backupFolder_});
    Record record;
    record.Entry.Kind = JournalEntryKind::FolderContent;
    record.Entry.Path = WithoutTrailingBackslash(folder);
    record.Entry.ExistedBefore = true;
    record.Backup = NextBackupPath(L".tree");
    // The folder is copied, not moved, so its files stay usable until the caller deletes it. A
    // copy with even one file missing is thrown away and ends in an exception.
    if (!CopyTree(record.Entry.Path, record.Backup)) {
        const DWORD error = GetLastError();
        DeleteTree(record.Backup);
        ThrowSystemError(error, FailureBuiltIn::errKeepFolderBackup, {record.Entry.Path});
    }
    Append(record, true); // once its copy is whole, before the folder is deleted
    records_.push_back(std::move(record));
}

// Notes each level of the key that does not exist yet, from the top down. If "Software" exists and
// "Software\V\App" is to be written, the records are "Software\V" and "Software\V\App". Undone
// backwards, the deeper key goes first, as RegDeleteKeyW deletes no key that has subkeys.
void InstallJournal::RecordMissingKeys(HKEY root, const std::wstring& key) {
    bool missing = false;
    for (size_t at = 0; at <= key.size();) {
        size_t slash = key.find(L'\\', at);
        if (slash == std::wstring::npos)
            slash = key.size();
        const std::wstring level = key.substr(0, slash);
        at = slash + 1;
        if (level.empty() || level.back() == L'\\')
            continue;
        // Below a missing level nothing can exist, so after the first one the registry is not
        // asked again.
        if (!missing && !KeyExists(root, level))
            missing = true;
        if (missing) {
            Record record;
            record.Entry.Kind = JournalEntryKind::RegistryKey;
            record.Entry.Root = root;
            record.Entry.Path = level;
            Append(record, false); // flushed with the note that follows
            records_.push_back(std::move(record));
        }
    }
}

void InstallJournal::BeforeRegistryValue(HKEY root, const std::wstring& key, const std::wstring& name) {
    std::lock_guard guard(lock_);
    const std::wstring path = KeyWithoutBackslashes(key);
    // The missing keys are noted before the value, so in a rollback the value goes first and then
    // the keys that are empty by then.
    RecordMissingKeys(root, path);
    Record record;
    record.Entry.Kind = JournalEntryKind::RegistryValue;
    record.Entry.Root = root;
    record.Entry.Path = path;
    record.Entry.ValueName = name;
    UniqueRegKey handle;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, handle.put()) == ERROR_SUCCESS) {
        DWORD size = 0;
        // The first call gives only the size and the second the data. A value found this way is
        // written back in a rollback; for one that was not there, ExistedBefore stays unset and
        // Undo deletes what the run wrote.
        if (RegQueryValueExW(handle.get(), name.c_str(), nullptr, &record.ValueType, nullptr, &size) ==
            ERROR_SUCCESS) {
            record.ValueData.resize(size);
            if (RegQueryValueExW(handle.get(), name.c_str(), nullptr, &record.ValueType,
                                 record.ValueData.data(), &size) == ERROR_SUCCESS) {
                record.ValueData.resize(size);
                record.Entry.ExistedBefore = true;
            }
        }
    }
    Append(record, true);
    records_.push_back(std::move(record));
}

void InstallJournal::BeforeRegistryKeyReplace(HKEY root, const std::wstring& key) {
    std::lock_guard guard(lock_);
    const std::wstring path = KeyWithoutBackslashes(key);
    UniqueRegKey handle;
    const LONG opened = RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, handle.put());
    // A missing key has no content to save. Its levels are noted as new, and the empty line
    // flushes them; if only the last level was missing, that is a single record.
    if (opened == ERROR_FILE_NOT_FOUND) {
        RecordMissingKeys(root, path);
        AppendLine({}, true);
        return;
    }
    auto saved = std::make_shared<SavedKey>();
    // A key that exists but cannot be read completely ends in an exception before anything is
    // noted, since its content could not be put back after a replacement.
    const LONG result = opened == ERROR_SUCCESS ? ReadKey(handle.get(), *saved) : opened;
    if (result != ERROR_SUCCESS)
        ThrowSystemError(static_cast<DWORD>(result), FailureBuiltIn::errKeepKeyCopy,
                         {RootName(root) + L"\\" + path});
    Record record;
    record.Entry.Kind = JournalEntryKind::RegistryKey;
    record.Entry.Root = root;
    record.Entry.Path = path;
    record.Entry.ExistedBefore = true;
    record.Key = std::move(saved);
    Append(record, true);
    records_.push_back(std::move(record));
}

void InstallJournal::Placed(const std::wstring& path, FileDigest digest) {
    std::lock_guard guard(lock_);
    // The digest goes into the record that BeforeChange or BeforeReplace made for the path;
    // without such a record it is dropped. It is not written to the plan, so a recovery does not
    // know it.
    if (const auto it = fileIndex_.find(ToLower(path)); it != fileIndex_.end())
        records_[it->second].Entry.Digest = std::move(digest);
}

// Only remembered for Entries: there is no line in the plan, and Undo has nothing to do for it.
void InstallJournal::Pinned(const std::wstring& path) {
    std::lock_guard guard(lock_);
    Record record;
    record.Entry.Kind = JournalEntryKind::Pin;
    record.Entry.Path = path;
    records_.push_back(std::move(record));
}

void InstallJournal::WroteLastingValue(HKEY root, const std::wstring& key, const std::wstring& name) {
    std::lock_guard guard(lock_);
    Record record;
    record.Entry.Kind = JournalEntryKind::RegistryValue;
    record.Entry.Root = root;
    record.Entry.Path = KeyWithoutBackslashes(key);
    record.Entry.ValueName = name;
    // The value is meant to outlast a rollback: FormatRecord writes no line for it and Undo passes
    // over it, but Entries lists it.
    record.Entry.Lasting = true;
    records_.push_back(std::move(record));
}

// Recorded after the component's file, so that in a rollback the component is unregistered while
// its file is still there; Undo skips the step when the file is gone.
void InstallJournal::RegisteredComponent(const std::wstring& path) {
    std::lock_guard guard(lock_);
    Record record;
    record.Entry.Kind = JournalEntryKind::Component;
    record.Entry.Path = path;
    Append(record, true);
    records_.push_back(std::move(record));
}

// Undoes one record and returns true if nothing remains to be done for it. On false, `failure`
// holds the sentence for the user. `restoredByMove` carries lower-case paths from MovedAside
// records to the File records met later, and `foldersLeft` collects the folders that RollBack
// tries again.
bool InstallJournal::Undo(Record& record, std::vector<std::wstring>& restoredByMove,
                          std::vector<const Record*>& foldersLeft, Sentence& failure) {
    const JournalEntry& entry = record.Entry;
    switch (entry.Kind) {
    case JournalEntryKind::Folder:
        if (record.Planned || entry.ExistedBefore)
            return true;
        // Everything in the installation folder, when this run made it, came from this run.
        if (SameFolder(entry.Path, installDir_))
            DeleteTree(entry.Path);
        // A folder that still holds something is looked at again after the installation
        // folder itself has been dealt with.
        if (!RemoveDirectoryW(entry.Path.c_str()) && DirectoryExists(entry.Path))
            foldersLeft.push_back(&record);
        return true;
    case JournalEntryKind::File: {
        // Comes before the test of Planned, since a run can end while the new file is being
        // written and before its record counts as touched.
        if (recovering_)
            DeleteUnfinishedNewFiles(entry.Path);
        if (record.Planned)
            return true; // never touched
        const std::wstring key = ToLower(entry.Path);
        if (std::find(restoredByMove.begin(), restoredByMove.end(), key) != restoredByMove.end())
            return true; // the very old file is back in place
        if (!entry.ExistedBefore) {
            if (DeleteEvenReadOnly(entry.Path))
                return true;
            const DWORD error = GetLastError();
            // A file still in use is marked for deletion at the next restart. It is reported as a
            // failure nevertheless, because it is there for now.
            MoveFileExW(entry.Path.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
            failure = {&SharedFailureBuiltIn::errNotDeleted, {entry.Path, Reason(error)}};
            return false;
        }
        // The old file itself goes back where it was, replacing what the run put there.
        if (record.BackupMoved) {
            // The file that the run put there may be read-only, and the move could not replace it
            // then. If the move fails all the same, the steps below try to restore by content.
            SetFileAttributesW(entry.Path.c_str(), FILE_ATTRIBUTE_NORMAL);
            ForceDirectories(ExtractFilePath(entry.Path));
            if (MoveFileExW(record.Backup.c_str(), entry.Path.c_str(), MOVEFILE_REPLACE_EXISTING))
                return true;
        }
        // A write that failed may have left the file as it was (a file that cannot be written).
        if (SameContent(record.Backup, entry.Path))
            return true;
        // Put back as a new file: whatever now stands at the path, a link included, is replaced.
        ForceDirectories(ExtractFilePath(entry.Path));
        const UniqueFile backup(CreateFileW(record.Backup.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                            OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        // On success the backup stays where it is and is deleted with the others at the end of
        // RollBack.
        const DWORD error = backup ? ReplaceWithCopyOf(backup.get(), entry.Path) : GetLastError();
        if (error == ERROR_SUCCESS)
            return true;
        failure = {&SharedFailureBuiltIn::errNotRestored, {entry.Path, Reason(error)}};
        return false;
    }
    case JournalEntryKind::MovedAside:
        // Moving back keeps the very file, even one the system still has loaded.
        SetFileAttributesW(entry.Path.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (MoveFileExW(entry.Aside.c_str(), entry.Path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
            restoredByMove.push_back(ToLower(entry.Path));
            return true;
        }
        // The File record of the original still holds its backup copy; the aside file goes
        // at the next restart as it was marked.
        return true;
    case JournalEntryKind::FolderContent:
        if (record.Planned)
            return true;
        // The folder is emptied first, so files that the run added do not mix with the old ones.
        // The backup is copied and not moved, so it is still whole if this fails halfway and
        // KeepUndone can keep it.
        DeleteTree(entry.Path);
        if (CopyTree(record.Backup, entry.Path))
            return true;
        failure = {&SharedFailureBuiltIn::errFolderNotRestored, {entry.Path, Reason(GetLastError())}};
        return false;
    case JournalEntryKind::RegistryValue: {
        if (entry.Lasting)
            return true;
        UniqueRegKey key;
        const LONG opened = RegOpenKeyExW(entry.Root, entry.Path.c_str(), 0, KEY_ALL_ACCESS, key.put());
        LONG result = opened;
        if (opened == ERROR_SUCCESS)
            result = entry.ExistedBefore ? RegSetValueExW(key.get(), entry.ValueName.c_str(), 0,
                                                          record.ValueType, record.ValueData.data(),
                                                          static_cast<DWORD>(record.ValueData.size()))
                                         : RegDeleteValueW(key.get(), entry.ValueName.c_str());
        // An old value must really have been written. For a new one it is enough that it is gone,
        // which includes the case that its key no longer exists.
        if (entry.ExistedBefore ? result == ERROR_SUCCESS : IsGone(result))
            return true;
        failure = {&SharedFailureBuiltIn::errValueNotRestored,
                   {RootName(entry.Root) + L"\\" + entry.Path + L"\\" + entry.ValueName,
                    Reason(static_cast<DWORD>(result))}};
        return false;
    }
    case JournalEntryKind::RegistryKey: {
        if (record.Planned)
            return true; // a saved key that was not written whole: the key was not touched
        LONG result = ERROR_SUCCESS;
        if (!entry.ExistedBefore) {
            // Deletes the key only if it has no subkeys. If something else has created one below
            // it in the meantime, the key stays and is reported.
            result = RegDeleteKeyW(entry.Root, entry.Path.c_str());
            if (IsGone(result))
                return true;
        } else {
            const LONG deleted = RegDeleteTreeW(entry.Root, entry.Path.c_str());
            // The saved content is written only after the present key is gone. If the deletion
            // fails, its error is reported and nothing is written over the rest.
            result = IsGone(deleted) ? WriteKey(entry.Root, entry.Path, *record.Key) : deleted;
            if (result == ERROR_SUCCESS)
                return true;
        }
        failure = {&SharedFailureBuiltIn::errKeyNotRestored,
                   {RootName(entry.Root) + L"\\" + entry.Path, Reason(static_cast<DWORD>(result))}};
        return false;
    }
    case JournalEntryKind::Component:
        if (FileExists(entry.Path))
            Unregister(entry.Path);
        return true;
    case JournalEntryKind::Pin:
        return true;
    }
    return true;
}

// Undoes everything and leaves the journal empty, whether or not all of it succeeded. Failures do
// not stop the walk; they are collected in the result.
RollbackResult InstallJournal::RollBack() {
    std::lock_guard guard(lock_);
    RollbackResult result;
    std::vector<std::wstring> restoredByMove;
    std::vector<const Record*> undone;
    std::vector<const Record*> foldersLeft;
    for (auto it = records_.rbegin(); it != records_.rend(); ++it) {
        Sentence failure;
        if (!Undo(*it, restoredByMove, foldersLeft, failure)) {
            // Failures and `undone` grow together, here and below, so the same index means the
            // same record in both. KeepUndone relies on that.
            result.Failures.push_back(failure);
            undone.push_back(&*it);
        }
    }
    for (const Record* record : foldersLeft) {
        // Planned files come before the folders made for them: emptied only now.
        if (!RemoveDirectoryW(record->Entry.Path.c_str()) && DirectoryExists(record->Entry.Path)) {
            result.Failures.push_back({&SharedFailureBuiltIn::errFolderNotEmpty, {record->Entry.Path}});
            undone.push_back(record);
        }
    }
    std::vector<std::wstring> stillHere;
    if (!result.Failures.empty()) {
        result.Complete = false;
        // Must run while records_ is unchanged, because `undone` points into it; Forget comes only
        // after the backups have been dealt with.
        KeepUndone(result, undone);
        // A backup that could not be moved to the kept folder is never deleted: it stays in the
        // backup folder, which is then the one reported.
        for (const Record* record : undone)
            if (!record->Backup.empty() && Exists(record->Backup))
                stillHere.push_back(ToLower(record->Backup));
        if (!stillHere.empty() && result.KeptFolder.empty())
            result.KeptFolder = backupFolder_;
    }
    // Backups that still exist for something not restored are spared, as they may be the only copy
    // of the old content.
    DeleteBackups(stillHere);
    Forget();
    ClosePlan(); // undone: nothing is left for a later recovery
    return result;
}

// Moves the backups of what could not be put back into a new private folder and writes there
// which original each one belongs to; the backups then outlive the work directory.
void InstallJournal::KeepUndone(RollbackResult& result, std::vector<const Record*>& undone) {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    wchar_t stamp[64];
    swprintf(stamp, 64, L"Rollback %04u-%02u-%02u %02u%02u%02u", now.wYear, now.wMonth, now.wDay, now.wHour,
             now.wMinute, now.wSecond);
    // The folder for all users first; where it cannot be made, the one that holds the work
    // directory, which outlives the work directory too.
    const std::wstring candidates[] = {
        keepFolderBase_,
        WithTrailingBackslash(ParentFolder(ParentFolder(WithoutTrailingBackslash(backupFolder_)))),
    };
    std::wstring folder;
    for (const std::wstring& base : candidates) {
        // An empty base, or one that is only a backslash, comes from a missing parent folder and
        // would lead to the root of the current drive.
        if (base.size() <= 1 || !ForceDirectories(base))
            continue;
        // The first try is the bare time stamp, then the stamp with " (1)" up to " (999)".
        // CreatePrivateFolder fails on a name that exists, so two rollbacks in the same second get
        // folders of their own.
        for (unsigned k = 0; k < 1000 && folder.empty(); ++k) {
            const std::wstring candidate =
                base + stamp + (k == 0 ? std::wstring() : L" (" + std::to_wstring(k) + L")");
            if (CreatePrivateFolder(candidate))
                folder = WithTrailingBackslash(candidate);
        }
        if (!folder.empty())
            break;
    }
    if (folder.empty())
        return; // the backups stay where they are (RollBack keeps them)
    result.KeptFolder = folder;
    const auto words = [this](const TextKey& key) { return Sentence{&key, {}}.In(words_); };
    std::wstring report = words(SharedFailureBuiltIn::errReportTitle) + L"\r\n";
    for (size_t i = 0; i < undone.size(); ++i) {
        const Record& record = *undone[i];
        report += result.Failures[i].In(words_) + L"\r\n";
        if (record.Backup.empty())
            continue;
        const std::wstring kept = folder + ExtractFileName(record.Backup);
        // A file can be moved to another drive, as the flag allows a copy, but a folder cannot;
        // its tree is copied instead. The source of that copy still exists, so RollBack spares it
        // as well.
        const bool moved =
            MoveFileExW(record.Backup.c_str(), kept.c_str(), MOVEFILE_COPY_ALLOWED) ||
            (record.Entry.Kind == JournalEntryKind::FolderContent && CopyTree(record.Backup, kept));
        report += L"\t" +
                  (moved ? Sentence{&SharedFailureBuiltIn::errReportKept, {kept}}.In(words_)
                         : words(SharedFailureBuiltIn::errReportNotKept)) +
                  L"\r\n";
    }
    WriteUtf8File(folder + L"rollback.txt", report);
}

// Accepts the installation: after this, neither RollBack nor Recover can undo it.
void InstallJournal::Discard() {
    std::lock_guard guard(lock_);
    ClosePlan(); // first: once the backups go, the plan must never be undone
    DeleteBackups({});
    Forget();
}

// Returns copies, so the list stays valid after the journal is cleared. Files that were planned
// but not yet saved by SaveFile are left out.
std::vector<JournalEntry> InstallJournal::Entries() const {
    std::lock_guard guard(lock_);
    std::vector<JournalEntry> entries;
    entries.reserve(records_.size());
    for (const Record& record : records_)
        if (!record.Planned)
            entries.push_back(record.Entry);
    return entries;
}

// Gives an empty text for a file without a record and for one that did not exist before. For a
// file that is only planned it is the reserved name, at which nothing stands yet.
std::wstring InstallJournal::BackupOf(const std::wstring& path) const {
    std::lock_guard guard(lock_);
    const auto it = fileIndex_.find(ToLower(path));
    return it == fileIndex_.end() ? std::wstring() : records_[it->second].Backup;
}

// `keep` holds lower-case paths, as RollBack builds them; other spellings would not match and the
// backup would be deleted.
void InstallJournal::DeleteBackups(const std::vector<std::wstring>& keep) {
    for (const Record& record : records_) {
        if (record.Backup.empty() || !Exists(record.Backup) ||
            std::find(keep.begin(), keep.end(), ToLower(record.Backup)) != keep.end())
            continue;
        if (record.Entry.Kind == JournalEntryKind::FolderContent)
            DeleteTree(record.Backup);
        else
            DeleteEvenReadOnly(record.Backup);
    }
    // Removes the backup folder only when it is empty, so a backup that was kept or could not be
    // deleted keeps its folder too.
    RemoveDirectoryW(WithoutTrailingBackslash(backupFolder_).c_str());
}

// All four are cleared together: fileIndex_ holds positions in records_, and a remembered folder
// would make a later SaveFile skip its look at the disk.
void InstallJournal::Forget() {
    records_.clear();
    fileIndex_.clear();
    madeFolders_.clear();
    usedFolders_.clear();
}
