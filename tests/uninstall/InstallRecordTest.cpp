// The install record: its text format read back, what is refused as unreadable, the merge of a
// later installation, and the setup's write of the merged record.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "engine/InstallRecordWriter.h"
#include "record/InstallRecord.h"

namespace {

// Gives the tests one item of each of nine kinds, so that a format or comparison that drops a
// field shows up. Files, folders and components have paths below the installation folder, the
// others carry a full path or a registry key. The root and the value name are filled only for
// registry items. The Chinese file name makes the text format carry characters outside ASCII.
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

// Compares two records in order, so the same items in another order count as different. SameAs
// judges the kind, root and value name. The path is compared a second time, exactly, because a
// change of its letter case must not pass as reading back what was written. Digests are not
// compared here; DigestOf is asked for those where they matter.
bool SameItems(const InstallRecord& a, const InstallRecord& b) {
    if (a.InstallDir != b.InstallDir || a.Items.size() != b.Items.size())
        return false;
    for (size_t i = 0; i < a.Items.size(); ++i)
        if (!a.Items[i].SameAs(b.Items[i]) || a.Items[i].Path != b.Items[i].Path)
            return false;
    return true;
}

} // namespace

TEST(InstallRecord, EveryKindReadsBackAsWritten) {
    const InstallRecord record = Sample(L"C:\\Program Files\\Sonexa\\Tonvia\\");
    const std::string bytes = FormatInstallRecord(record);
    // The text opens with the three bytes of the UTF-8 byte-order mark. They stay in the bytes
    // handed to the parser below, which has to step over them.
    EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
    const auto read = ParseInstallRecord(bytes);
    ASSERT_TRUE(read);
    EXPECT_TRUE(SameItems(*read, record));
}

TEST(InstallRecord, AnItemIsHeldOnceWithoutRegardToCase) {
    // A parsed record's items count as well as added ones: the uninstaller asks a read record.
    auto read = ParseInstallRecord(FormatInstallRecord(Sample(L"C:\\P\\T\\")));
    // Stops the test here if nothing was read, since the lines below use the record through the
    // optional.
    ASSERT_TRUE(read);
    struct Case {
        RecordItem Item;
        bool Held;
    };
    // The first two differ from held items in letter case only, in the path, the root and the
    // value name. The fourth moves a letter from the value name to the key: "TonviaP" with "ath"
    // joins to the same text as "Tonvia" with "Path", so a comparison of joined fields would
    // wrongly find it. The last differs in its root alone.
    const Case cases[] = {
        {{RecordItemKind::File, L"DOCS\\说明.TXT", {}, {}}, true},
        {{RecordItemKind::RegistryValue, L"software\\kelvane\\tonvia", L"hklm", L"PATH"}, true},
        {{RecordItemKind::File, L"Wavora.ocx", {}, {}}, false}, // held as a component
        {{RecordItemKind::RegistryValue, L"Software\\Kelvane\\TonviaP", L"HKLM", L"ath"}, false},
        {{RecordItemKind::RegistryValue, L"Software\\Kelvane\\Tonvia", L"HKCU", L"Path"}, false},
    };
    const size_t size = read->Items.size();
    // Each item is asked for before it is added, because afterwards it would be held in either
    // case.
    for (const Case& c : cases) {
        EXPECT_EQ(read->Contains(c.Item), c.Held) << ToUtf8(c.Item.Path);
        read->Add(c.Item);
    }
    // Two of the five were held already and add nothing, so the nine items of the sample become
    // twelve.
    EXPECT_EQ(read->Items.size(), size + 3);
}

TEST(InstallRecord, WhatIsNotAWholeRecordIsUnreadable) {
    const std::string good = FormatInstallRecord(Sample(L"C:\\P\\T\\"));
    // "End" and its line break are five bytes. What remains ends with a whole line, so a case can
    // append one bad line and a proper end, and only that line can be the reason for the refusal.
    const std::string body = good.substr(0, good.size() - 5); // without "End\r\n"
    // The bytes C0 AF are an overlong form of "/", which UTF-8 forbids. The cases that write out
    // their own header have no byte-order mark; the last check of this test shows that this alone
    // does not make a record unreadable.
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
    // Dropping the first three bytes removes just the mark, and the rest must still be a whole
    // record.
    EXPECT_TRUE(ParseInstallRecord(good.substr(3))) << "without the byte-order mark";
}

// The two lists share one file, written in different letter case, and the newer one also has a
// folder of that same path. Kind and path together make an item, so the file is merged and the
// folder is kept beside it.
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
    // Two older and three newer items, less the one in both, give four. The older ones come first
    // in their own order, then the new ones in theirs. The indexes below depend on this count,
    // hence the assertion.
    ASSERT_EQ(merged.Items.size(), 4u);
    EXPECT_EQ(merged.Items[0].Path, L"OldOnly.dll");
    EXPECT_EQ(merged.Items[1].Path, L"Tonvia.exe") << "the same file once, under its first name";
    EXPECT_EQ(merged.Items[2].Path, L"NewOnly.dll");
    EXPECT_EQ(merged.Items[3].Kind, RecordItemKind::Folder);
}

TEST(InstallRecord, TheSetupMergesOnlyTheRecordItWroteAndReplacesAnyOther) {
    TempFolder dir;
    const std::wstring file = dir / InstallRecordFileName;
    InstallRecord first;
    first.InstallDir = dir.Path();
    first.Add({RecordItemKind::File, L"OldOnly.dll", {}, {}});
    InstallRecord second;
    second.InstallDir = dir.Path();
    second.Add({RecordItemKind::File, L"Tonvia.exe", {}, {}});

    EXPECT_EQ(ReadInstallRecord(file).Status, RecordReadStatus::Missing);
    // There is no file yet and so no digest to give. The returned digest is that of the file as
    // written, which the caller keeps and hands in at the next write to have this record merged.
    const std::wstring digest = WriteMergedInstallRecord(dir.Path(), first, {});
    EXPECT_EQ(ReadInstallRecord(file).Sha256, digest);
    WriteMergedInstallRecord(dir.Path(), second, digest);
    RecordRead read = ReadInstallRecord(file);
    ASSERT_EQ(read.Status, RecordReadStatus::Read);
    // The digest matches the file, so the one older item and the one newer item are both listed.
    EXPECT_EQ(read.Record.Items.size(), 2u);
    EXPECT_EQ(Tree(dir.Path()).size(), 1u) << "nothing beside the record";

    // The last line has neither a line break nor an end line after it, as if the writing had been
    // cut short.
    WriteBytes(file, "Setup install record\t1\r\nInstallDir\t" + ToUtf8(dir.Path()) + "\r\nFile\tcut");
    EXPECT_EQ(ReadInstallRecord(file).Status, RecordReadStatus::Unreadable);
    EXPECT_NO_THROW(WriteMergedInstallRecord(dir.Path(), second, digest));
    read = ReadInstallRecord(file);
    ASSERT_EQ(read.Status, RecordReadStatus::Read);
    EXPECT_TRUE(SameItems(read.Record, second)) << "a new record, nothing of the unreadable one";

    // Neither a record that names another folder (copied from elsewhere) nor one that is not
    // the last the setup wrote (its digest differs, or none was kept) is merged.
    InstallRecord elsewhere = first;
    elsewhere.InstallDir = L"C:\\Elsewhere\\";
    // The digest given below is the right one for this file, so the folder it names is the only
    // thing that can keep it from being merged.
    const std::wstring copied = WriteInstallRecord(file, elsewhere);
    WriteMergedInstallRecord(dir.Path(), second, copied);
    EXPECT_TRUE(SameItems(ReadInstallRecord(file).Record, second));
    const std::wstring written = WriteInstallRecord(file, first);
    // The older record is written again in each pass, because the pass before has replaced it with
    // the second one. The first digest stands for none kept, the other has the right length but
    // does not match the file.
    for (const std::wstring& trusted : {std::wstring(), std::wstring(64, L'0')}) {
        WriteInstallRecord(file, first);
        WriteMergedInstallRecord(dir.Path(), second, trusted);
        EXPECT_TRUE(SameItems(ReadInstallRecord(file).Record, second));
    }
    // The counterpart to the loop: the same file with its right digest is merged. The digest comes
    // from an earlier write of the same record, so this also relies on equal records giving equal
    // bytes.
    WriteInstallRecord(file, first);
    WriteMergedInstallRecord(dir.Path(), second, written);
    EXPECT_EQ(ReadInstallRecord(file).Record.Items.size(), 2u);
}

// A file's digest survives the round trip through the file and a merge takes the newer one;
// a digest that is not a size and 64 hexadecimal digits makes the record unreadable.
TEST(InstallRecord, FileDigestsAreKeptAndMerged) {
    InstallRecord older;
    older.InstallDir = L"C:\\P\\T\\";
    older.Add({RecordItemKind::File, L"ISTask.DLL", {}, {}, FileDigest{3, std::wstring(64, L'a')}});
    older.Add({RecordItemKind::File, L"Wavora.ocx", {}, {}, FileDigest{4, std::wstring(64, L'b')}});
    // The merge below starts from the parsed record, not the built one, so it works with digests
    // that went through the text.
    const std::optional<InstallRecord> parsed = ParseInstallRecord(FormatInstallRecord(older));
    ASSERT_TRUE(parsed);
    // The name is asked for in another letter case than the one recorded.
    EXPECT_TRUE(parsed->DigestOf(L"istask.dll") == (FileDigest{3, std::wstring(64, L'a')}));
    InstallRecord newer;
    newer.InstallDir = older.InstallDir;
    newer.Add({RecordItemKind::File, L"ISTask.DLL", {}, {}, FileDigest{5, std::wstring(64, L'c')}});
    newer.Add({RecordItemKind::File, L"Wavora.ocx", {}, {}});
    const InstallRecord merged = MergeRecords(*parsed, newer);
    EXPECT_TRUE(merged.DigestOf(L"ISTask.DLL") == (FileDigest{5, std::wstring(64, L'c')}));
    // The newer item has no digest, and the older one must not be carried over to it: it would
    // describe content that the later installation may have replaced.
    EXPECT_FALSE(merged.DigestOf(L"Wavora.ocx")) << "the newer word on a file wins";

    const std::string header = "Setup install record\t1\r\nInstallDir\tC:\\P\\T\\\r\n";
    // Each line gets 64 letters "a" and an end line. The first then has them stuck to its size
    // with no digest field, the second has a size that is no number, the third has 67 hexadecimal
    // digits, and the last is a well-formed digest on a folder, which may not have one.
    for (const char* line : {"File\ta\t3", "File\ta\tx\t" /* size */, "File\ta\t3\tabc", "Folder\tb\\\t3\t"})
        EXPECT_FALSE(ParseInstallRecord(header + line + std::string(64, 'a') + "\r\nEnd\r\n")) << line;
}

TEST(InstallRecord, OnlyPathsThatStayBelowTheFolderAreSafe) {
    for (const wchar_t* path : {L"a.txt", L"Docs\\readme.txt", L"Skin\\Default\\", L"说明\\文件.txt"})
        EXPECT_TRUE(IsSafeRelativePath(path)) << ToUtf8(path);
    // Climbing is judged along the whole path: "a\..\..\x" enters one folder and leaves two. A
    // colon would name a drive or a stream of a file, and Windows drops dots and blanks at the end
    // of a name, so "a\b." could reach another file than the one written.
    for (const wchar_t* path :
         {L"", L"\\", L"..\\x", L"a\\..\\..\\x", L".\\x", L"C:\\x", L"\\x", L"a\\\\b", L"a:stream", L"a/b",
          L"...\\x", L".. \\x", L"a\\b.", L"\\\\server\\share\\x", L"\\\\?\\C:\\x", L"a\x01"})
        EXPECT_FALSE(IsSafeRelativePath(path)) << ToUtf8(path);
    // The folder is matched without regard to case, while the remainder keeps the letters of the
    // path given. The "-" turns a missing result into a failed comparison.
    EXPECT_EQ(RelativeBelow(L"C:\\P\\T\\", L"c:\\p\\t\\Docs\\a.txt").value_or(L"-"), L"Docs\\a.txt");
    // Both begin with "C:\P\T", but only a match up to the folder's backslash counts. The folder
    // is not below itself either, as the next check shows.
    EXPECT_FALSE(RelativeBelow(L"C:\\P\\T\\", L"C:\\P\\Tonvia\\a.txt"));
    EXPECT_FALSE(RelativeBelow(L"C:\\P\\T\\", L"C:\\P\\T\\"));
}

TEST(InstallRecord, DerivedFromTheJournalOnlyWithWhatTheUninstallerMayRemove) {
    const std::wstring dir = L"C:\\P\\Vendor\\Product\\";
    const std::wstring programs = L"C:\\Start\\Programs\\";
    const std::wstring entry = L"SoftWare\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Product";
    auto file = [](const std::wstring& path) {
        return JournalEntry{JournalEntryKind::File, path, nullptr, {}, false, {}};
    };
    auto folder = [](const std::wstring& path) {
        return JournalEntry{JournalEntryKind::Folder, path, nullptr, {}, false, {}};
    };
    // Differs from the folder helper in the one flag that says the folder was there before the
    // run.
    auto used = [](const std::wstring& path) {
        return JournalEntry{JournalEntryKind::Folder, path, nullptr, {}, true, {}};
    };
    // The one journal entry here with a digest; the checks at the end look for it in the record
    // and for none on another file.
    JournalEntry placed = file(dir + L"Tonvia.exe");
    placed.Digest = FileDigest{11, std::wstring(64, L'a')};
    JournalEntry lasting{JournalEntryKind::RegistryValue,
                         L"SoftWare\\Brightmoor\\7.0",
                         HKEY_CURRENT_USER,
                         L"ReportIUN",
                         false,
                         {}};
    // Marks the value as lasting. It is still expected in the record, as its last item.
    lasting.Lasting = true;
    // Of these 23 entries 15 become items. The installation folder itself gets none, nor do the
    // places outside, the text file among the links, the plain registry key, or the value inside
    // the uninstall entry, which goes with its key.
    const std::vector<JournalEntry> entries = {
        folder(L"C:\\P\\Vendor"), // made above the installation folder
        folder(dir),              // the folder itself: always removed when empty
        used(dir),
        used(L"C:\\P"), // there before, above the folder: not the installation's
        folder(dir + L"Docs"),
        used(dir + L"Old"), // a folder of the payload that was there already
        file(dir + L"Docs\\readme.txt"),
        placed,
        {JournalEntryKind::MovedAside, dir + L"service.exe", nullptr, {}, true, dir + L"service_0.exe"},
        file(L"C:\\Elsewhere\\x.dll"), // not below any recorded place
        folder(programs + L"Vendor"),
        {JournalEntryKind::FolderContent, programs + L"Vendor\\Product", nullptr, {}, true, {}},
        file(programs + L"Vendor\\Product\\Product.lnk"),
        file(programs + L"Vendor\\Product\\notes.txt"), // not a link file
        {JournalEntryKind::Component, dir + L"Wavora.ocx", nullptr, {}, false, {}},
        {JournalEntryKind::Pin, programs + L"Vendor\\Product\\Product.lnk", nullptr, {}, false, {}},
        {JournalEntryKind::Pin, L"C:\\Elsewhere\\x.lnk", nullptr, {}, false, {}},
        {JournalEntryKind::RegistryKey, entry, HKEY_LOCAL_MACHINE, {}, true, {}},
        {JournalEntryKind::RegistryValue, entry, HKEY_LOCAL_MACHINE, L"DisplayName", false, {}},
        {JournalEntryKind::RegistryKey, L"Software\\Kelvane", HKEY_LOCAL_MACHINE, {}, false, {}},
        {JournalEntryKind::RegistryValue,
         L"Software\\Kelvane\\Tonvia",
         HKEY_LOCAL_MACHINE,
         L"Path",
         false,
         {}},
        {JournalEntryKind::RegistryValue,
         L"SoftWare\\Brightmoor\\7.0\\",
         HKEY_CURRENT_USER,
         L"UserSSI",
         false,
         {}},
        lasting,
    };
    // The items follow the order of the journal. Paths below the installation folder become
    // relative, folders there get a closing backslash, and the root handles become their short
    // names. The file moved aside is listed under its new name, service_0.exe.
    const InstallRecord record = RecordFromJournal(dir, entries, {programs});
    const std::vector<RecordItem> expected = {
        {RecordItemKind::Parent, L"C:\\P\\Vendor\\", {}, {}},
        {RecordItemKind::Folder, L"Docs\\", {}, {}},
        {RecordItemKind::Folder, L"Old\\", {}, {}},
        {RecordItemKind::File, L"Docs\\readme.txt", {}, {}},
        {RecordItemKind::File, L"Tonvia.exe", {}, {}},
        {RecordItemKind::File, L"service_0.exe", {}, {}},
        {RecordItemKind::LinkFolder, programs + L"Vendor", {}, {}},
        {RecordItemKind::LinkFolder, programs + L"Vendor\\Product", {}, {}},
        {RecordItemKind::Link, programs + L"Vendor\\Product\\Product.lnk", {}, {}},
        {RecordItemKind::Component, L"Wavora.ocx", {}, {}},
        {RecordItemKind::Pin, programs + L"Vendor\\Product\\Product.lnk", {}, {}},
        {RecordItemKind::RegistryKey, entry, L"HKLM", {}},
        {RecordItemKind::RegistryValue, L"Software\\Kelvane\\Tonvia", L"HKLM", L"Path"},
        {RecordItemKind::RegistryValue, L"SoftWare\\Brightmoor\\7.0", L"HKCU", L"UserSSI"},
        {RecordItemKind::RegistryValue, L"SoftWare\\Brightmoor\\7.0", L"HKCU", L"ReportIUN"},
    };
    // Must hold before the loop, which reads the record at every index of the expected list.
    ASSERT_EQ(record.Items.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(record.Items[i].SameAs(expected[i])) << i << ": " << ToUtf8(record.Items[i].Path);
    EXPECT_EQ(record.DigestOf(L"Tonvia.exe").value_or(FileDigest{}).Size, 11u) << "what the run placed";
    EXPECT_FALSE(record.DigestOf(L"Docs\\readme.txt"));
}
