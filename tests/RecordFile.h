#pragma once
// Reading what the sample product's programs recorded (sample/record/Record.h): one line
// "<who>\t<what>" each, UTF-8, in the file named by SAMPLE_RECORD.
#include <windows.h>

#include <string>
#include <vector>

#include "TestSupport.h"

// Points SAMPLE_RECORD at a file of the test's own for the life of the object; the programs the
// test starts inherit it.
class RecordFile {
public:
    explicit RecordFile(const std::wstring& path) : path_(path), variable_(L"SAMPLE_RECORD", path) {}
    const std::wstring& Path() const { return path_; }

    std::vector<std::wstring> Lines() const {
        std::vector<std::wstring> lines;
        const std::wstring text = FromUtf8(ReadBytes(path_));
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find(L"\r\n", start);
            if (end == std::wstring::npos)
                end = text.size();
            lines.push_back(text.substr(start, end - start));
            start = end + 2;
        }
        return lines;
    }

    size_t Count(const std::wstring& line) const {
        size_t count = 0;
        for (const std::wstring& l : Lines())
            count += l == line;
        return count;
    }

    bool Has(const std::wstring& line) const {
        for (const std::wstring& l : Lines())
            if (l == line)
                return true;
        return false;
    }

    // For programs started without waiting: polls until the line is there, at most `ms`.
    bool WaitFor(const std::wstring& line, DWORD ms = 15000) const {
        const DWORD start = GetTickCount();
        while (!Has(line)) {
            if (GetTickCount() - start > ms)
                return false;
            Sleep(20);
        }
        return true;
    }

private:
    std::wstring path_;
    ScopedEnvironment variable_;
};

// Deletes a file that a program started by the test may still hold open (bounded wait).
inline bool DeleteWhenFree(const std::wstring& path, DWORD ms = 15000) {
    const DWORD start = GetTickCount();
    while (!DeleteFileW(path.c_str()) && GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
        if (GetTickCount() - start > ms)
            return false;
        Sleep(20);
    }
    return true;
}
