#include "app/RunLog.h"

#include <windows.h>

#include <cstring>
#include <mutex>
#include <optional>

#include "base/Error.h"
#include "base/Unique.h"
#include "base/WideString.h"
#include "config/IniText.h"

namespace RunLog {
namespace {

std::mutex& Lock() {
    static std::mutex lock;
    return lock;
}

UniqueFile& File() {
    static UniqueFile file;
    return file;
}

// The language file's text and the section of the log's keys; guarded by Lock().
struct Language {
    std::wstring FileText;
    std::wstring Section;
};
Language& Words() {
    static Language words;
    return words;
}

bool WriteAll(HANDLE file, const std::string& bytes) {
    DWORD written = 0;
    return WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

// True when the open file starts with our signature.
bool StartsWithSignature(HANDLE file) {
    const size_t length = std::strlen(Signature);
    std::string head(length, '\0');
    DWORD read = 0;
    if (!ReadFile(file, head.data(), static_cast<DWORD>(length), &read, nullptr) || read != length)
        return false;
    return head == Signature;
}

std::wstring Refuse(std::wstring* reason, const std::wstring& text) {
    if (reason != nullptr)
        *reason = text;
    return {};
}

std::wstring TwoDigits(unsigned value) {
    return (value < 10 ? L"0" : L"") + std::to_wstring(value);
}

} // namespace

std::wstring OpenFile(const std::wstring& path, bool mustBeNew, std::wstring* reason) {
    // A new file first. CREATE_NEW fails for any entry at the path, a link (dangling or not)
    // included, so nothing is ever created or written through a planted link this way.
    UniqueFile file(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (file) {
        if (!WriteAll(file.get(), std::string(Signature) + "\r\n"))
            return Refuse(reason, L"Cannot write the log " + path + L": " + SystemErrorText(GetLastError()));
    } else {
        const DWORD error = GetLastError();
        if (mustBeNew || (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)) {
            Refuse(reason, L"Cannot create the log " + path + L": " + SystemErrorText(error));
            SetLastError(error); // the caller of a new name tells "exists" from other failures
            return {};
        }
        // An existing entry is appended to only when it is a plain file with one name that
        // already holds a log of ours. The entry is looked at before it is opened and the open
        // handle after; a link swapped in between can lead only to another of our logs, since
        // whatever the handle reaches must start with our first line.
        WIN32_FIND_DATAW entry{};
        {
            const UniqueFind find(FindFirstFileW(path.c_str(), &entry));
            if (!find)
                return Refuse(reason,
                              L"Cannot read the log " + path + L": " + SystemErrorText(GetLastError()));
        }
        if (entry.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))
            return Refuse(reason, L"The log " + path + L" is a link or a folder; no log is written");
        file.reset(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (!file)
            return Refuse(reason, L"Cannot open the log " + path + L": " + SystemErrorText(GetLastError()));
        BY_HANDLE_FILE_INFORMATION info{};
        if (!GetFileInformationByHandle(file.get(), &info))
            return Refuse(reason, L"Cannot read the log " + path + L": " + SystemErrorText(GetLastError()));
        if (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))
            return Refuse(reason, L"The log " + path + L" is a link or a folder; no log is written");
        if (info.nNumberOfLinks > 1)
            return Refuse(reason, L"The log " + path + L" has more than one name; no log is written");
        if (!StartsWithSignature(file.get()))
            return Refuse(reason, L"The file " + path +
                                      L" is not a setup log; it is left as it is and no log is written");
        SetFilePointer(file.get(), 0, nullptr, FILE_END);
    }
    std::lock_guard guard(Lock());
    File() = std::move(file);
    return path;
}

std::wstring Open(const std::wstring& path, std::wstring* reason) {
    if (!path.empty())
        return OpenFile(path, false, reason);
    wchar_t temp[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
    if (length == 0 || length > MAX_PATH)
        return Refuse(reason, L"No temporary folder for the log");
    SYSTEMTIME now{};
    GetLocalTime(&now);
    const std::wstring stem = std::wstring(temp) + L"Setup Log " + std::to_wstring(now.wYear) + L"-" +
                              TwoDigits(now.wMonth) + L"-" + TwoDigits(now.wDay) + L" #";
    // Numbered like the logs of other installers; a name that exists is never reused.
    for (int number = 1; number < 1000; ++number) {
        std::wstring text = std::to_wstring(number);
        text.insert(0, 3 - text.size(), L'0');
        const std::wstring opened = OpenFile(stem + text + L".txt", true, reason);
        if (!opened.empty())
            return opened;
        if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS)
            return {};
    }
    return Refuse(reason, L"No free name for a log in " + std::wstring(temp));
}

bool IsOpen() {
    std::lock_guard guard(Lock());
    return static_cast<bool>(File());
}

void Line(const std::wstring& text) {
    std::lock_guard guard(Lock());
    if (!File())
        return;
    SYSTEMTIME now{};
    GetLocalTime(&now);
    wchar_t stamp[32];
    wsprintfW(stamp, L"%04u-%02u-%02u %02u:%02u:%02u.%03u  ", now.wYear, now.wMonth, now.wDay, now.wHour,
              now.wMinute, now.wSecond, now.wMilliseconds);
    WriteAll(File().get(), ToUtf8(stamp + text) + "\r\n");
}

void UseLanguage(std::string_view fileBytes, const std::wstring& section) {
    Language words{DecodeIniBytes(fileBytes), section};
    std::lock_guard guard(Lock());
    Words() = std::move(words);
}

std::wstring Text(const LogKey& key) {
    std::lock_guard guard(Lock());
    const Language& words = Words();
    const std::optional<std::wstring> text = FindIniValue(words.FileText, words.Section, key.Key);
    return text && !text->empty() ? *text : std::wstring(key.BuiltIn);
}

void Say(const LogKey& key, std::initializer_list<std::wstring_view> parts) {
    if (IsOpen())
        Line(FormatInOrder(Text(key), parts));
}

std::wstring TextOf(const SetupError& error) {
    return error.MessageIn(&Text);
}

std::wstring TextOf(const Sentence& sentence) {
    return sentence.In(&Text);
}

void Close() {
    std::lock_guard guard(Lock());
    File().reset();
}

} // namespace RunLog
