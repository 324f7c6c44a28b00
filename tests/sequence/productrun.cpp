// Stands in for the product's main executable: notes its command line in "ran.txt" beside
// itself, stays running while a file "hold" exists there (at most 30 s), and notes "done.txt"
// just before it ends.
#include <windows.h>

#include <string>

static void Note(const std::wstring& path, const std::wstring& text) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size() * sizeof(wchar_t)), &written, nullptr);
    CloseHandle(file);
}

int main() {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring folder = self;
    folder.resize(folder.rfind(L'\\') + 1);
    Note(folder + L"ran.txt", GetCommandLineW());
    for (int i = 0; i < 1500 && GetFileAttributesW((folder + L"hold").c_str()) != INVALID_FILE_ATTRIBUTES;
         ++i)
        Sleep(20);
    Note(folder + L"done.txt", L"done");
    return 0;
}
