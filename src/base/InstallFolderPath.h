#pragma once
// The installation folder as a value: a normalized full path that ends with its backslash,
// compared without regard to case. The setup runs elevated and its uninstaller deletes below
// this folder, so only the folder check (app/InstallFolder) makes one from text; everything
// that holds one may take it as checked.
#include <string>
#include <string_view>

class InstallFolderPath {
public:
    // No folder: the run has not checked one yet.
    InstallFolderPath() = default;

    bool Empty() const { return text_.empty(); }
    // The folder's text, with its trailing backslash; what is written out and logged.
    const std::wstring& Text() const { return text_; }

    friend bool operator==(const InstallFolderPath& a, const InstallFolderPath& b);
    // A path in the folder: its text followed by `relative` ("C:\P\" + "a.txt" is "C:\P\a.txt").
    friend std::wstring operator+(const InstallFolderPath& folder, std::wstring_view relative) {
        return folder.text_ + std::wstring(relative);
    }

private:
    explicit InstallFolderPath(std::wstring text) : text_(std::move(text)) {}

    // The folder check, the one maker from text (app/InstallFolder.cpp).
    friend class InstallFolderMaker;
    // The tests' own maker (tests/TestSupport.h), for folders of a test's choosing.
    friend struct TestInstallFolderMaker;

    std::wstring text_;
};
