// A Windows program that the fault suite uses to stand in the setup's way.
//   fault_helper.exe hold FILE MARKER   opens FILE without sharing, creates MARKER, and keeps the
//                                       file open until MARKER is deleted (at most 3 minutes).
//   fault_helper.exe [anything else]    a slow legacy uninstaller: creates "<itself>.started"
//                                       and waits until "<itself>.release" exists (at most 3
//                                       minutes); started by the setup with "/VERYSILENT".
#include <windows.h>

#include <shellapi.h>

#include <string>

namespace {

constexpr int kPolls = 3 * 60 * 50; // 20 ms each

bool Exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void Touch(const std::wstring& path) {
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
}

} // namespace

int main() {
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (arguments != nullptr && count == 4 && std::wstring(arguments[1]) == L"hold") {
        const HANDLE file = CreateFileW(arguments[2], GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return 2;
        const std::wstring marker = arguments[3];
        Touch(marker);
        for (int i = 0; i < kPolls && Exists(marker); ++i)
            Sleep(20);
        CloseHandle(file);
        return 0;
    }
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    const std::wstring base = self;
    Touch(base + L".started");
    for (int i = 0; i < kPolls && !Exists(base + L".release"); ++i)
        Sleep(20);
    return 0;
}
