// The install record: its text format read back, what is refused as unreadable, the merge of a
// later installation, and which paths are safe below its folder.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "record/InstallRecord.h"
#include "record/RecordTestSupport.h"

namespace {

InstallRecord Sample(const std::wstring& dir) {
    InstallRecord record;
    record.InstallDir = dir;
    record.Add({RecordItemKind::Parent, L"C:\\Program Files\\Sonexa\\", {}, {}});
    record.Add({RecordItemKind::Folder, L"Docs\\", {}, {}});
    record.Add({RecordItemKind::File, L"Docs\\说明.txt", {}, {}});
    record.Add({RecordItemKind::Component, L"Wavora.ocx", {}, {}});
    record.Add({RecordItemKind::Link, L"C:\\users\\u\\Desktop\\Sonexa Tonvia 7.0.lnk", {}, {}});
    record.Add({RecordItemKind::LinkFolder, L"C:\\ProgramData\\Programs\\Sonexa\\Tonvia", {}, {}});
    record.Add({RecordItemKind::Pin, L"C:\\ProgramData\\Programs\\Sonexa\\Tonvia\\a.lnk", {}, {}});
    record.Add({RecordItemKind::RegistryKey,
                L"SoftWare\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\X",
                L"HKLM",
                {}});
    record.Add({RecordItemKind::RegistryValue, L"Software\\Kelvane\\Tonvia", L"HKLM", L"Path"});
    return record;
}

} // namespace

TEST(InstallRecord, EveryKindReadsBackAsWritten) {
    const InstallRecord record = Sample(L"C:\\Program Files\\Sonexa\\Tonvia\\");
    const std::string bytes = FormatInstallRecord(record);
    EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
    const auto read = ParseInstallRecord(bytes);
    ASSERT_TRUE(read);
    EXPECT_TRUE(SameItems(*read, record));
}

TEST(InstallRecord, AnItemIsHeldOnceWithoutRegardToCase) {
    // A parsed record's items count as well as added ones: the uninstaller asks a read record.
    auto read = ParseInstallRecord(FormatInstallRecord(Sample(L"C:\\P\\T\\")));
    ASSERT_TRUE(read);
    struct Case {
        RecordItem Item;
        bool Held;
    };
    const Case cases[] = {
        {{RecordItemKind::File, L"DOCS\\说明.TXT", {}, {}}, true},
        {{RecordItemKind::RegistryValue, L"software\\kelvane\\tonvia", L"hklm", L"PATH"}, true},
        {{RecordItemKind::File, L"Wavora.ocx", {}, {}}, false}, // held as a component
        {{RecordItemKind::RegistryValue, L"Software\\Kelvane\\TonviaP", L"HKLM", L"ath"}, false},
        {{RecordItemKind::RegistryValue, L"Software\\Kelvane\\Tonvia", L"HKCU", L"Path"}, false},
    };
    const size_t size = read->Items.size();
    for (const Case& c : cases) {
        EXPECT_EQ(read->Contains(c.Item), c.Held) << ToUtf8(c.Item.Path);
        read->Add(c.Item);
    }
    EXPECT_EQ(read->Items.size(), size + 3);
}

TEST(InstallRecord, WhatIsNotAWholeRecordIsUnreadable) {
    const std::string good = FormatInstallRecord(Sample(L"C:\\P\\T\\"));
    const std::string body = good.substr(0, good.size() - 5); // without "End\r\n"
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"cut before its end line", body},
        {"cut inside a line", good.substr(0, good.size() / 2)},
        {"another version", "Setup install record\t2\r\nInstallDir\tC:\\P\\T\\\r\nEnd\r\n"},
        {"an unknown kind", body + "Registry\tC:\\x\r\nEnd\r\n"},
        {"a kind with a field too many", body + "File\ta\tb\r\nEnd\r\n"},
        {"a registry root of no use", body + "RegKey\tHKCR\tx\r\nEnd\r\n"},
        {"a folder without its backslash", "Setup install record\t1\r\nInstallDir\tC:\\P\\T\r\nEnd\r\n"},
        {"text that is not UTF-8", body + "File\t\xC0\xAF\r\nEnd\r\n"},
        {"an empty path", body + "File\t\r\nEnd\r\n"},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(ParseInstallRecord(c.bytes)) << c.name;
    EXPECT_TRUE(ParseInstallRecord(good.substr(3))) << "without the byte-order mark";
}

TEST(InstallRecord, MergeKeepsWhatTheOlderInstallationPlaced) {
    InstallRecord older;
    older.InstallDir = L"C:\\P\\T\\";
    older.Add({RecordItemKind::File, L"OldOnly.dll", {}, {}});
    older.Add({RecordItemKind::File, L"Tonvia.exe", {}, {}});
    InstallRecord newer;
    newer.InstallDir = L"C:\\P\\T\\";
    newer.Add({RecordItemKind::File, L"TONVIA.EXE", {}, {}});
    newer.Add({RecordItemKind::File, L"NewOnly.dll", {}, {}});
    newer.Add({RecordItemKind::Folder, L"Tonvia.exe", {}, {}}); // same path, another kind

    const InstallRecord merged = MergeRecords(older, newer);
    ASSERT_EQ(merged.Items.size(), 4u);
    EXPECT_EQ(merged.Items[0].Path, L"OldOnly.dll");
    EXPECT_EQ(merged.Items[1].Path, L"Tonvia.exe") << "the same file once, under its first name";
    EXPECT_EQ(merged.Items[2].Path, L"NewOnly.dll");
    EXPECT_EQ(merged.Items[3].Kind, RecordItemKind::Folder);
}

// A file's digest survives the round trip through the file and a merge takes the newer one;
// a digest that is not a size and 64 hexadecimal digits makes the record unreadable.
TEST(InstallRecord, FileDigestsAreKeptAndMerged) {
    InstallRecord older;
    older.InstallDir = L"C:\\P\\T\\";
    older.Add({RecordItemKind::File, L"ISTask.DLL", {}, {}, FileDigest{3, std::wstring(64, L'a')}});
    older.Add({RecordItemKind::File, L"Wavora.ocx", {}, {}, FileDigest{4, std::wstring(64, L'b')}});
    const std::optional<InstallRecord> parsed = ParseInstallRecord(FormatInstallRecord(older));
    ASSERT_TRUE(parsed);
    EXPECT_TRUE(parsed->DigestOf(L"istask.dll") == (FileDigest{3, std::wstring(64, L'a')}));
    InstallRecord newer;
    newer.InstallDir = older.InstallDir;
    newer.Add({RecordItemKind::File, L"ISTask.DLL", {}, {}, FileDigest{5, std::wstring(64, L'c')}});
    newer.Add({RecordItemKind::File, L"Wavora.ocx", {}, {}});
    const InstallRecord merged = MergeRecords(*parsed, newer);
    EXPECT_TRUE(merged.DigestOf(L"ISTask.DLL") == (FileDigest{5, std::wstring(64, L'c')}));
    EXPECT_FALSE(merged.DigestOf(L"Wavora.ocx")) << "the newer word on a file wins";

    const std::string header = "Setup install record\t1\r\nInstallDir\tC:\\P\\T\\\r\n";
    for (const char* line : {"File\ta\t3", "File\ta\tx\t" /* size */, "File\ta\t3\tabc", "Folder\tb\\\t3\t"})
        EXPECT_FALSE(ParseInstallRecord(header + line + std::string(64, 'a') + "\r\nEnd\r\n")) << line;
}

TEST(InstallRecord, OnlyPathsThatStayBelowTheFolderAreSafe) {
    for (const wchar_t* path : {L"a.txt", L"Docs\\readme.txt", L"Skin\\Default\\", L"说明\\文件.txt"})
        EXPECT_TRUE(IsSafeRelativePath(path)) << ToUtf8(path);
    for (const wchar_t* path :
         {L"", L"\\", L"..\\x", L"a\\..\\..\\x", L".\\x", L"C:\\x", L"\\x", L"a\\\\b", L"a:stream", L"a/b",
          L"...\\x", L".. \\x", L"a\\b.", L"\\\\server\\share\\x", L"\\\\?\\C:\\x", L"a\x01"})
        EXPECT_FALSE(IsSafeRelativePath(path)) << ToUtf8(path);
    EXPECT_EQ(RelativeBelow(L"C:\\P\\T\\", L"c:\\p\\t\\Docs\\a.txt").value_or(L"-"), L"Docs\\a.txt");
    EXPECT_FALSE(RelativeBelow(L"C:\\P\\T\\", L"C:\\P\\Tonvia\\a.txt"));
    EXPECT_FALSE(RelativeBelow(L"C:\\P\\T\\", L"C:\\P\\T\\"));
}
