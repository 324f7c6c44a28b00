// The packager's use of the installer's own installation-folder check: one argument, a default
// folder text as the installer would form it; prints "ok <folder>" or "refused <message>" in
// UTF-8 and ends with 0 or 1. The check runs on fixed facts of a Windows in which only the drive
// root and the Program Files folders exist, so its answer is the same on every machine.
//
// With "--fit FILE", the windows' own fitting of a text into a label's box: FILE holds UTF-8
// lines "LABEL<tab>TEXT" (LABEL as FittedLabels names it); for each it prints "fits LABEL",
// "smaller LABEL HEIGHT" or "shortened LABEL HEIGHT TEXT" (the text as it shows).
#include <windows.h>

#include <cstdlib>
#include <string>

#include "app/InstallFolder.h"
#include "base/Paths.h"
#include "base/Unique.h"
#include "base/WideString.h"
#include "forms/Graphics.h"
#include "forms/TextFit.h"
#include "skin/FittedLabels.h"

namespace {

void Print(const std::wstring& text) {
    const std::string bytes = ToUtf8(text) + "\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
              nullptr);
}

// The packager speaks English; the installer's own message is in its language.
const wchar_t* RefusalText(InstallFolderRefusal refusal) {
    switch (refusal) {
    case InstallFolderRefusal::NotAbsolute:
        return L"is not a full path below the Program Files folder";
    case InstallFolderRefusal::InvalidName:
        return L"holds a name Windows does not allow (< > : \" | ? *, or a name ending in a dot or blank)";
    case InstallFolderRefusal::AboveDriveRoot:
        return L"climbs above the drive root with \"..\"";
    case InstallFolderRefusal::DriveRoot:
        return L"is a drive root";
    case InstallFolderRefusal::ProtectedFolder:
        return L"is the Program Files folder itself or lies in the Windows folder";
    case InstallFolderRefusal::NoExistingFolder:
        return L"lies on no existing drive";
    case InstallFolderRefusal::FileInTheWay:
        return L"has a file in the way";
    default:
        return L"is refused by the installation-folder check";
    }
}

int FitTexts(const std::wstring& path) {
    UniqueFile file(
        CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    LARGE_INTEGER size{};
    if (!file || !GetFileSizeEx(file.get(), &size) || size.QuadPart > (1 << 20))
        return 2;
    std::string bytes(static_cast<size_t>(size.QuadPart), '\0');
    DWORD read = 0;
    if (!bytes.empty() &&
        !ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr))
        return 2;
    bytes.resize(read);
    const std::wstring text = FromUtf8(bytes);
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos)
            end = text.size();
        const std::wstring line = text.substr(start, end - start);
        start = end + 1;
        const size_t tab = line.find(L'\t');
        if (tab == std::wstring::npos)
            continue;
        const std::wstring name = line.substr(0, tab);
        for (const FittedLabelLook& look : FittedLabels::All) {
            if (name != look.Name)
                continue;
            TFont font;
            font.SetName(look.Face);
            font.SetHeight(look.FontHeight);
            const LabelFit fit =
                FitLabelText(font, line.substr(tab + 1), {look.Width, look.Height}, DT_CENTER, false);
            if (fit.Shortened)
                Print(L"shortened " + name + L" " + std::to_wstring(std::abs(fit.FontHeight)) + L" " +
                      fit.Text);
            else if (fit.FontHeight != look.FontHeight)
                Print(L"smaller " + name + L" " + std::to_wstring(std::abs(fit.FontHeight)));
            else
                Print(L"fits " + name);
        }
    }
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc == 3 && std::wstring(argv[1]) == L"--fit")
        return FitTexts(argv[2]);
    if (argc != 2) {
        Print(L"usage: setup_inputcheck FOLDER");
        return 2;
    }
    ProtectedFolders folders;
    folders.ProgramFiles = {L"C:\\Program Files\\", L"C:\\Program Files (x86)\\"};
    folders.Windows = {L"C:\\Windows\\"};
    const auto lookup = [](const std::wstring& path) -> std::optional<ExistingPath> {
        const std::wstring upper = ToLowerAscii(WithTrailingBackslash(path));
        for (const wchar_t* folder :
             {L"c:\\", L"c:\\program files\\", L"c:\\program files (x86)\\", L"c:\\windows\\"})
            if (upper == folder)
                return ExistingPath{true, WithTrailingBackslash(path)};
        return std::nullopt;
    };
    const InstallFolderCheck check = CheckInstallFolder(argv[1], folders, lookup);
    if (check.Accepted()) {
        Print(L"ok " + check.Folder.Text());
        return 0;
    }
    Print(std::wstring(L"refused ") + RefusalText(check.Refusal));
    return 1;
}
