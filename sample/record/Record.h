#pragma once
// How the sample product's programs and libraries tell tests what the installer did to them:
// each appends one UTF-8 line "<who>\t<what>\r\n" to a record file outside the installation
// folder. The file is %SAMPLE_RECORD% when that variable is set, else
// %ALLUSERSPROFILE%\SampleProductRecord.log. Appends are single writes, so lines of several
// processes do not mix.
#include <windows.h>

#include <string>

inline std::wstring SampleRecordPath() {
    wchar_t path[MAX_PATH] = {};
    if (GetEnvironmentVariableW(L"SAMPLE_RECORD", path, MAX_PATH) > 0)
        return path;
    GetEnvironmentVariableW(L"ALLUSERSPROFILE", path, MAX_PATH);
    return std::wstring(path) + L"\\SampleProductRecord.log";
}

inline void RecordEvent(const std::wstring& who, const std::wstring& what) {
    const std::wstring line = who + L"\t" + what + L"\r\n";
    const int size = WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string bytes(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), bytes.data(), size, nullptr,
                        nullptr);
    const std::wstring path = SampleRecordPath();
    for (int attempt = 0; attempt < 50; ++attempt) {
        HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            DWORD written = 0;
            WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
            CloseHandle(file);
            return;
        }
        Sleep(10);
    }
}

// The command line after the program's own name, exactly as it stands there.
inline std::wstring CommandLineArguments() {
    const wchar_t* line = GetCommandLineW();
    if (*line == L'"') {
        ++line;
        while (*line != L'\0' && *line != L'"')
            ++line;
        if (*line == L'"')
            ++line;
    } else {
        while (*line != L'\0' && *line != L' ' && *line != L'\t')
            ++line;
    }
    while (*line == L' ' || *line == L'\t')
        ++line;
    return line;
}
