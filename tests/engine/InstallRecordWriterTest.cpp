// The setup's write of the install record: the merge with the record it wrote before, and the
// record derived from the run's journal.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "engine/InstallRecordWriter.h"
#include "record/InstallRecord.h"
#include "record/RecordTestSupport.h"

TEST(InstallRecordWriter, TheSetupMergesOnlyTheRecordItWroteAndReplacesAnyOther) {
    TempFolder dir;
    const InstallFolderPath folder = TestInstallFolder(dir.Path());
    const std::wstring file = dir / InstallRecordFileName;
    InstallRecord first;
    first.InstallDir = dir.Path();
    first.Add({RecordItemKind::File, L"OldOnly.dll", {}, {}});
    InstallRecord second;
    second.InstallDir = dir.Path();
    second.Add({RecordItemKind::File, L"Tonvia.exe", {}, {}});

    EXPECT_EQ(ReadInstallRecord(file).Status, RecordReadStatus::Missing);
    const std::wstring digest = WriteMergedInstallRecord(folder, first, {});
    EXPECT_EQ(ReadInstallRecord(file).Sha256, digest);
    WriteMergedInstallRecord(folder, second, digest);
    RecordRead read = ReadInstallRecord(file);
    ASSERT_EQ(read.Status, RecordReadStatus::Read);
    EXPECT_EQ(read.Record.Items.size(), 2u);
    EXPECT_EQ(Tree(dir.Path()).size(), 1u) << "nothing beside the record";

    WriteBytes(file, "Setup install record\t1\r\nInstallDir\t" + ToUtf8(dir.Path()) + "\r\nFile\tcut");
    EXPECT_EQ(ReadInstallRecord(file).Status, RecordReadStatus::Unreadable);
    EXPECT_NO_THROW(WriteMergedInstallRecord(folder, second, digest));
    read = ReadInstallRecord(file);
    ASSERT_EQ(read.Status, RecordReadStatus::Read);
    EXPECT_TRUE(SameItems(read.Record, second)) << "a new record, nothing of the unreadable one";

    // Neither a record that names another folder (copied from elsewhere) nor one that is not
    // the last the setup wrote (its digest differs, or none was kept) is merged.
    InstallRecord elsewhere = first;
    elsewhere.InstallDir = L"C:\\Elsewhere\\";
    const std::wstring copied = WriteInstallRecord(file, elsewhere);
    WriteMergedInstallRecord(folder, second, copied);
    EXPECT_TRUE(SameItems(ReadInstallRecord(file).Record, second));
    const std::wstring written = WriteInstallRecord(file, first);
    for (const std::wstring& trusted : {std::wstring(), std::wstring(64, L'0')}) {
        WriteInstallRecord(file, first);
        WriteMergedInstallRecord(folder, second, trusted);
        EXPECT_TRUE(SameItems(ReadInstallRecord(file).Record, second));
    }
    WriteInstallRecord(file, first);
    WriteMergedInstallRecord(folder, second, written);
    EXPECT_EQ(ReadInstallRecord(file).Record.Items.size(), 2u);
}

TEST(InstallRecordWriter, DerivedFromTheJournalOnlyWithWhatTheUninstallerMayRemove) {
    const std::wstring dir = L"C:\\P\\Vendor\\Product\\";
    const std::wstring programs = L"C:\\Start\\Programs\\";
    const std::wstring entry = L"SoftWare\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Product";
    auto file = [](const std::wstring& path) {
        return JournalEntry{JournalEntryKind::File, path, nullptr, {}, false, {}};
    };
    auto folder = [](const std::wstring& path) {
        return JournalEntry{JournalEntryKind::Folder, path, nullptr, {}, false, {}};
    };
    auto used = [](const std::wstring& path) {
        return JournalEntry{JournalEntryKind::Folder, path, nullptr, {}, true, {}};
    };
    JournalEntry placed = file(dir + L"Tonvia.exe");
    placed.Digest = FileDigest{11, std::wstring(64, L'a')};
    JournalEntry lasting{JournalEntryKind::RegistryValue,
                         L"SoftWare\\Brightmoor\\7.0",
                         HKEY_CURRENT_USER,
                         L"ReportIUN",
                         false,
                         {}};
    lasting.Lasting = true;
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
    const InstallRecord record = RecordFromJournal(TestInstallFolder(dir), entries, {programs});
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
    ASSERT_EQ(record.Items.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(record.Items[i].SameAs(expected[i])) << i << ": " << ToUtf8(record.Items[i].Path);
    EXPECT_EQ(record.DigestOf(L"Tonvia.exe").value_or(FileDigest{}).Size, 11u) << "what the run placed";
    EXPECT_FALSE(record.DigestOf(L"Docs\\readme.txt"));
}
