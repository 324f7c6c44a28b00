#pragma once
// Reading registry keys back in a chosen view, for the tests of the records.
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

struct RegValue {
    std::wstring name;
    DWORD type = 0;
    std::wstring text; // REG_SZ
    DWORD number = 0;  // REG_DWORD
    bool operator==(const RegValue&) const = default;
};

inline RegValue Text(const std::wstring& name, const std::wstring& text) {
    return {name, REG_SZ, text, 0};
}
inline RegValue Number(const std::wstring& name, DWORD number) {
    return {name, REG_DWORD, L"", number};
}

inline void PrintTo(const RegValue& v, std::ostream* os) {
    *os << ToUtf8(v.name) << " type " << v.type << " = ";
    if (v.type == REG_DWORD)
        *os << v.number;
    else
        *os << '"' << ToUtf8(v.text) << '"';
}

inline bool KeyExists(HKEY root, const std::wstring& path, REGSAM view = 0) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// Every value of the key, sorted by name (Wine enumerates them so, Windows in the order written); `subKeys`
// receives the number of sub-keys.
inline std::vector<RegValue> ReadValues(HKEY root, const std::wstring& path, REGSAM view = 0,
                                        DWORD* subKeys = nullptr) {
    std::vector<RegValue> values;
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS)
        return values;
    if (subKeys != nullptr)
        RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, subKeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr);
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        DWORD nameLength = 256;
        BYTE data[4096] = {};
        DWORD dataSize = sizeof(data) - sizeof(wchar_t);
        DWORD type = 0;
        if (RegEnumValueW(key, i, name, &nameLength, nullptr, &type, data, &dataSize) != ERROR_SUCCESS)
            break;
        RegValue value{std::wstring(name, nameLength), type, L"", 0};
        if (type == REG_DWORD)
            value.number = *reinterpret_cast<DWORD*>(data);
        else if (type == REG_SZ || type == REG_EXPAND_SZ)
            value.text = reinterpret_cast<wchar_t*>(data);
        values.push_back(value);
    }
    RegCloseKey(key);
    std::sort(values.begin(), values.end(),
              [](const RegValue& a, const RegValue& b) { return a.name < b.name; });
    return values;
}

inline std::vector<RegValue> SortedByName(std::vector<RegValue> values) {
    std::sort(values.begin(), values.end(),
              [](const RegValue& a, const RegValue& b) { return a.name < b.name; });
    return values;
}

inline const RegValue* FindValue(const std::vector<RegValue>& values, const std::wstring& name) {
    for (const RegValue& value : values)
        if (value.name == name)
            return &value;
    return nullptr;
}

inline void SetTextValue(HKEY root, const std::wstring& path, const std::wstring& name,
                         const std::wstring& text, REGSAM view = 0) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return;
    RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

// Deletes a key the test made, with its sub-keys, in the process's own (32-bit) view.
class ScopedKeyDelete {
public:
    ScopedKeyDelete(HKEY root, std::wstring path) : root_(root), path_(std::move(path)) { Delete(); }
    ScopedKeyDelete(const ScopedKeyDelete&) = delete;
    ScopedKeyDelete& operator=(const ScopedKeyDelete&) = delete;
    ~ScopedKeyDelete() { Delete(); }

private:
    void Delete() { RegDeleteTreeW(root_, path_.c_str()); }
    HKEY root_;
    std::wstring path_;
};
