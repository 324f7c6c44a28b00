#pragma once
// One removal, as both the silent run and the window drive it: what is read before anything is
// touched (the folder check, the names and texts, the install record), the running product,
// and the removal itself.
#include <optional>
#include <string>
#include <vector>

#include "Removal.h"
#include "UninstallExitCodes.h"
#include "UninstallTexts.h"
#include "config/ProductNames.h"
#include "processes/ProgramCloser.h"

class UninstallSession {
public:
    // `installDir`: the folder to remove; `privateDir`: this run's private folder, where the
    // product's process library is copied to be loaded; `keptFile`: the first process's image,
    // which the self-removal takes care of.
    UninstallSession(std::wstring installDir, std::wstring privateDir, std::wstring keptFile);

    // Reads everything the removal needs. Nothing when it can go ahead; otherwise the code to
    // end with (no record: NothingToRemove; an unreadable record, another folder or a refused
    // one: RecordRefused), with nothing touched.
    std::optional<UninstallExit> Prepare();

    const std::wstring& InstallDir() const { return installDir_; }
    const std::wstring& DisplayName() const { return displayName_; }
    const UninstallTexts& Texts() const { return texts_; }
    // Why Prepare refused, for the note of a silent run or a message.
    const std::wstring& RefusalNote() const { return refusalNote_; }

    // True when the product's main program runs.
    bool ProductRunning() const;
    // Stops the product's processes through its process library, loaded from a private copy.
    void StopProduct();

    // Removes what the record lists, then the folders; reports (done, total) as it goes.
    UninstallExit Remove(const std::function<void(size_t done, size_t total)>& progress = {});
    const RemovalOutcome& Outcome() const { return outcome_; }
    // True when the record lists the kept file, so that it is the self-removal's to delete.
    bool RecordListsKeptFile() const { return recordListsKeptFile_; }
    // The folders again, once the kept file is gone.
    void RemoveInstallFoldersAgain();

    // An interrupted setup of the product was undone before this removal; what it could not
    // put back lies in `keptFolder` (empty: everything was put back). The window says so.
    void NoteUndoneRun(std::wstring keptFolder) { undoneRun_ = std::move(keptFolder); }
    const std::optional<std::wstring>& UndoneRun() const { return undoneRun_; }

private:
    std::optional<UninstallExit> ReadRecord();
    bool HasProcessPlugin() const;
    std::vector<ProgramProcess> RunningProgramsOfTheProduct() const;

    std::wstring installDir_;
    std::wstring privateDir_;
    std::wstring keptFile_;
    std::wstring displayName_;
    ProductNames names_;
    UninstallTexts texts_;
    std::wstring refusalNote_;
    InstallRecord record_;
    RemovalOutcome outcome_;
    std::optional<RecordRemoval> removal_;
    bool recordListsKeptFile_ = false;
    std::vector<std::wstring> notClosed_; // the product's programs that could not be ended
    std::optional<std::wstring> undoneRun_;
};
