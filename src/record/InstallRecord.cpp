/*
 * Turns the list of what an installation placed into tab-separated UTF-8 text and back, merges two
 * such lists, and checks relative paths. Writing goes from FormatInstallRecord to ReplaceFileBytes
 * and reading from the file to ParseInstallRecord; both ends hash the raw bytes, so the two
 * digests can be compared. Both directions take the layout of a line from kKinds, so a new kind
 * needs a row there. Lookups use a key index that is filled lazily, because Items is public and
 * the parser appends to it directly.
 */
#include "record/InstallRecord.h"

#include <windows.h>

#include "base/Error.h"
#include "base/FailureTexts.h"
#include "base/FileReplacement.h"
#include "base/Paths.h"
#include "base/Unique.h"
#include "base/WideString.h"

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr const wchar_t* kHeader = L"Setup install record";

struct KindName {
    RecordItemKind Kind;
    const wchar_t* Name;
    // 1 is the path alone, 2 is root and path, 3 is root, path and value name. The two digest
    // fields of a File line are not counted; writer and parser handle them apart.
    int Fields; // after the kind
};
constexpr KindName kKinds[] = {
    {RecordItemKind::Parent, L"Parent", 1},
    {RecordItemKind::Folder, L"Folder", 1},
    {RecordItemKind::File, L"File", 1},
    {RecordItemKind::Component, L"Component", 1},
    {RecordItemKind::Link, L"Link", 1},
    {RecordItemKind::LinkFolder, L"LinkFolder", 1},
    {RecordItemKind::Pin, L"Pin", 1},
    {RecordItemKind::RegistryKey, L"RegKey", 2},
    {RecordItemKind::RegistryValue, L"RegValue", 3},
};

const KindName* FindKind(RecordItemKind kind) {
    for (const KindName& entry : kKinds)
        if (entry.Kind == kind)
            return &entry;
    return nullptr;
}

// The name must match in case too; null makes the parser refuse the whole record.
const KindName* FindKind(std::wstring_view name) {
    for (const KindName& entry : kKinds)
        if (name == entry.Name)
            return &entry;
    return nullptr;
}

bool Writable(std::wstring_view field) {
    for (wchar_t c : field)
        if (c == L'\t' || c == L'\r' || c == L'\n' || c == L'\0')
            return false;
    return true;
}

// Empty fields are kept: "A", tab, tab, "B" gives three. An empty line still gives one empty
// field, so a caller may read fields[0] without a check.
std::vector<std::wstring> SplitTabs(std::wstring_view line) {
    std::vector<std::wstring> fields;
    size_t start = 0;
    for (;;) {
        const size_t tab = line.find(L'\t', start);
        fields.emplace_back(
            line.substr(start, tab == std::wstring_view::npos ? std::wstring_view::npos : tab - start));
        if (tab == std::wstring_view::npos)
            return fields;
        start = tab + 1;
    }
}

// A size in decimal digits and a SHA-256 in 64 lower-case hexadecimal digits.
std::optional<FileDigest> ParseDigest(const std::wstring& size, const std::wstring& sha256) {
    // 19 digits reach at most 9999999999999999999, below the 64-bit limit of 18446744073709551615,
    // so std::stoull cannot overflow. The digit test also bars signs and blanks, which stoull
    // would accept.
    if (size.empty() || size.size() > 19 || size.find_first_not_of(L"0123456789") != std::wstring::npos ||
        sha256.size() != 64 || sha256.find_first_not_of(L"0123456789abcdef") != std::wstring::npos)
        return std::nullopt;
    return FileDigest{std::stoull(size), sha256};
}

bool IsRegistryRoot(const std::wstring& root) {
    return root == L"HKLM" || root == L"HKCU";
}

// Equal for two items exactly when SameAs holds: each field case-folded and led by its length,
// so no split of the same characters between fields gives the same key.
std::wstring KeyOf(const RecordItem& item) {
    // A File with the path Docs\A.txt gives 2|0:|10:docs\a.txt|0: where 2 is the kind's place in
    // the enumeration and the empty root and value name still take a slot.
    std::wstring key = std::to_wstring(static_cast<int>(item.Kind));
    for (const std::wstring* field : {&item.Root, &item.Path, &item.ValueName})
        key += L'|' + std::to_wstring(field->size()) + L':' + ToLower(*field);
    return key;
}

} // namespace

// KeyOf has to agree with this comparison: a field added to one must be added to the other.
bool RecordItem::SameAs(const RecordItem& other) const {
    return Kind == other.Kind && SameText(Path, other.Path) && SameText(Root, other.Root) &&
           SameText(ValueName, other.ValueName);
}

void InstallRecord::IndexNewItems() const {
    // A list shorter than the index means that items were removed, so the stored positions no
    // longer hold. Only the length is compared, so indexed items must keep their place and their
    // key fields.
    if (indexed_ > Items.size()) {
        keys_.clear();
        indexed_ = 0;
    }
    // emplace leaves an existing key alone, so among duplicates in Items the first is the one
    // found.
    for (; indexed_ < Items.size(); ++indexed_)
        keys_.emplace(KeyOf(Items[indexed_]), indexed_);
}

void InstallRecord::Add(RecordItem item) {
    IndexNewItems();
    // Items.size() is the position the item gets from push_back below. If the key exists, nothing
    // is inserted and found leads to the earlier item.
    const auto [found, added] = keys_.emplace(KeyOf(item), Items.size());
    if (!added) {
        // An item without a digest replaces too, and so clears the digest recorded before.
        Items[found->second].Digest = std::move(item.Digest);
        return;
    }
    Items.push_back(std::move(item));
    // The key is already in the map; counting it here keeps the next call from indexing the item
    // again.
    ++indexed_;
}

bool InstallRecord::Contains(const RecordItem& item) const {
    IndexNewItems();
    return keys_.count(KeyOf(item)) != 0;
}

std::optional<FileDigest> InstallRecord::DigestOf(const std::wstring& relative) const {
    IndexNewItems();
    const auto found = keys_.find(KeyOf({RecordItemKind::File, relative, {}, {}}));
    return found == keys_.end() ? std::nullopt : Items[found->second].Digest;
}

std::string FormatInstallRecord(const InstallRecord& record) {
    std::wstring text = std::wstring(kHeader) + L"\t" + std::to_wstring(InstallRecordVersion) + L"\r\n";
    text += L"InstallDir\t" + record.InstallDir + L"\r\n";
    for (const RecordItem& item : record.Items) {
        const KindName* kind = FindKind(item.Kind);
        if (kind == nullptr || !Writable(item.Path) || !Writable(item.Root) || !Writable(item.ValueName))
            continue;
        std::wstring line = kind->Name;
        // The root goes before the path, and the parser reads both back by position.
        if (kind->Fields >= 2)
            line += L"\t" + item.Root;
        line += L"\t" + item.Path;
        if (kind->Fields >= 3)
            line += L"\t" + item.ValueName;
        // A File line thus has two fields or four; a digest on another kind is not written.
        if (item.Kind == RecordItemKind::File && item.Digest)
            line += L"\t" + std::to_wstring(item.Digest->Size) + L"\t" + item.Digest->Sha256;
        text += line + L"\r\n";
    }
    text += L"End\r\n";
    return std::string(kBom) + ToUtf8(text);
}

std::optional<InstallRecord> ParseInstallRecord(std::string_view bytes) {
    if (bytes.substr(0, kBom.size()) == kBom)
        bytes.remove_prefix(kBom.size());
    // Text that is not valid UTF-8 is not a record of ours.
    if (!bytes.empty() && MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(),
                                              static_cast<int>(bytes.size()), nullptr, 0) == 0)
        return std::nullopt;
    const std::wstring text = FromUtf8(bytes);

    std::vector<std::wstring> lines;
    size_t start = 0;
    // The line end after "End" adds no empty line, because start then equals the text's size. A
    // further blank line would become the last one and fail the check for "End".
    while (start < text.size()) {
        size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos)
            end = text.size();
        std::wstring line = text.substr(start, end - start);
        if (!line.empty() && line.back() == L'\r')
            line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    // Three lines are the least: header, InstallDir and End, which make a record without items.
    if (lines.size() < 3 ||
        lines.front() != std::wstring(kHeader) + L"\t" + std::to_wstring(InstallRecordVersion) ||
        lines.back() != L"End")
        return std::nullopt;

    InstallRecord record;
    const std::vector<std::wstring> dir = SplitTabs(lines[1]);
    if (dir.size() != 2 || dir[0] != L"InstallDir" || dir[1].empty() || dir[1].back() != L'\\')
        return std::nullopt;
    record.InstallDir = dir[1];
    for (size_t i = 2; i + 1 < lines.size(); ++i) {
        const std::vector<std::wstring> fields = SplitTabs(lines[i]);
        const KindName* kind = FindKind(fields[0]);
        if (kind == nullptr)
            return std::nullopt;
        std::optional<FileDigest> digest;
        // The four fields are kind, path, size and SHA-256. A File line with three fails the count
        // in the else branch, so half a digest is refused.
        if (kind->Kind == RecordItemKind::File && fields.size() == 4) {
            digest = ParseDigest(fields[2], fields[3]);
            if (!digest)
                return std::nullopt;
        } else if (fields.size() != static_cast<size_t>(kind->Fields) + 1) {
            return std::nullopt;
        }
        RecordItem item;
        item.Kind = kind->Kind;
        if (kind->Fields >= 2) {
            item.Root = fields[1];
            item.Path = fields[2];
            if (!IsRegistryRoot(item.Root))
                return std::nullopt;
        } else {
            item.Path = fields[1];
        }
        if (kind->Fields >= 3)
            item.ValueName = fields[3];
        if (item.Path.empty())
            return std::nullopt;
        item.Digest = std::move(digest);
        // Appended without Add, so duplicate lines stay as they are and the index is built at the
        // first lookup.
        record.Items.push_back(std::move(item));
    }
    return record;
}

RecordRead ReadInstallRecord(const std::wstring& path) {
    RecordRead result;
    const UniqueFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        const DWORD error = GetLastError();
        // Only these two errors mean that there is no record. A file that exists but cannot be
        // opened, such as one locked by another program, is Unreadable.
        result.Status = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                            ? RecordReadStatus::Missing
                            : RecordReadStatus::Unreadable;
        return result;
    }
    LARGE_INTEGER size{};
    // A record of the setup's making is small; anything huge is not one.
    if (!GetFileSizeEx(file.get(), &size) || size.QuadPart > 64 * 1024 * 1024) {
        result.Status = RecordReadStatus::Unreadable;
        return result;
    }
    // The limit of 67108864 bytes keeps the size within the DWORD that ReadFile takes and the int
    // that the parser passes to MultiByteToWideChar.
    std::string bytes(static_cast<size_t>(size.QuadPart), '\0');
    DWORD read = 0;
    // An empty file skips the read and is refused by the parser; a read that comes up short counts
    // as failed.
    if (!bytes.empty() &&
        (!ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) ||
         read != bytes.size())) {
        result.Status = RecordReadStatus::Unreadable;
        return result;
    }
    std::optional<InstallRecord> record = ParseInstallRecord(bytes);
    if (!record) {
        result.Status = RecordReadStatus::Unreadable;
        return result;
    }
    result.Status = RecordReadStatus::Read;
    result.Record = std::move(*record);
    // Hashes the very bytes that were parsed, byte-order mark included, so it equals what
    // WriteInstallRecord returned for an unchanged file.
    result.Sha256 = Sha256Of(bytes.data(), bytes.size());
    return result;
}

std::wstring WriteInstallRecord(const std::wstring& path, const InstallRecord& record) {
    const std::string bytes = FormatInstallRecord(record);
    // Not flushed to the disk: none of the files it lists are, and on a Linux file system under
    // Wine the flush of this one file also writes out everything the run wrote before it.
    ReplaceFileBytes(path, bytes.data(), bytes.size(), FailureBuiltIn::errWriteRecord);
    return Sha256Of(bytes.data(), bytes.size());
}

InstallRecord MergeRecords(const InstallRecord& older, const InstallRecord& newer) {
    InstallRecord merged;
    merged.InstallDir = newer.InstallDir;
    // The older items go first to keep their places: a, b merged with b, c gives a, b, c, with the
    // digest of b taken from the newer record.
    for (const RecordItem& item : older.Items)
        merged.Add(item);
    for (const RecordItem& item : newer.Items)
        merged.Add(item);
    return merged;
}

bool IsSafeRelativePath(std::wstring_view path) {
    if (path.empty() || path.front() == L'\\')
        return false;
    // Only one backslash is taken off: "Docs\" passes as "Docs", while "Docs\\" leaves an empty
    // last segment and is refused.
    if (path.back() == L'\\')
        path.remove_suffix(1);
    size_t start = 0;
    for (;;) {
        const size_t slash = path.find(L'\\', start);
        const std::wstring_view segment =
            path.substr(start, slash == std::wstring_view::npos ? std::wstring_view::npos : slash - start);
        if (segment.empty() || segment == L"." || segment == L"..")
            return false;
        // Windows drops trailing dots and blanks, so "..." or ".. " would climb as well.
        if (segment.back() == L'.' || segment.back() == L' ')
            return false;
        for (wchar_t c : segment)
            if (c < 0x20 || c == L':' || c == L'/' || c == L'*' || c == L'?' || c == L'"' || c == L'<' ||
                c == L'>' || c == L'|')
                return false;
        if (slash == std::wstring_view::npos)
            return true;
        start = slash + 1;
    }
}

std::optional<std::wstring> RelativeBelow(const std::wstring& folder, const std::wstring& path) {
    if (folder.empty() || folder.back() != L'\\' || path.size() <= folder.size())
        return std::nullopt;
    if (!IsAtOrBelow(path, folder))
        return std::nullopt;
    std::wstring relative = path.substr(folder.size());
    if (!IsSafeRelativePath(relative))
        return std::nullopt;
    return relative;
}
