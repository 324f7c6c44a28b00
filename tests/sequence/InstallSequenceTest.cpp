// The install sequence driven by a real hidden window with a message loop: the worker and the
// system steps are recording fakes of our own modules (their scripts post what the real worker
// posts), while the product's post-install run is a real process awaited by the real waiter.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "TestSupport.h"
#include "base/Error.h"
#include "base/FailureTexts.h"
#include "base/WideString.h"
#include "config/LangTexts.h"
#include "engine/InstallSequence.h"

namespace {

using Calls = std::vector<std::wstring>;

struct Log {
    Calls entries;
    void Add(std::wstring entry) { entries.push_back(std::move(entry)); }
    size_t Count(const std::wstring& entry) const {
        return std::count(entries.begin(), entries.end(), entry);
    }
    bool Has(const std::wstring& entry) const { return Count(entry) > 0; }
    // The entries that are one of `names`, in their order.
    Calls Only(const Calls& names) const {
        Calls result;
        for (const auto& e : entries)
            if (std::find(names.begin(), names.end(), e) != names.end())
                result.push_back(e);
        return result;
    }
};

// A manual-reset event the test opens for a worker script waiting on it.
struct Gate {
    UniqueHandle Event{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    void Open() const { SetEvent(Event.get()); }
    bool Wait() const { return WaitForSingleObject(Event.get(), 10000) == WAIT_OBJECT_0; }
};

// What the worker's script does on its own thread, with the state and the window it reports to.
using WorkerScript = std::function<void(SetupState&, HWND)>;

void PostItem(SetupState& state, HWND window, int index) {
    state.Shared.CurrentFile.Set(L"C:\\Target\\file" + std::to_wstring(index) + L".dat");
    PostMessageW(window, StatusMessage, StatusProgress, index);
}
void PostFinished(HWND window) {
    PostMessageW(window, StatusMessage, StatusFinished, 0);
}

// Places `items` files, looking at Cancelled before each one as the worker does.
WorkerScript PlaceAll(int items) {
    return [items](SetupState& state, HWND window) {
        state.Shared.PlacementDivisor = items;
        for (int i = 0; i < items; ++i) {
            if (state.Shared.Cancelled) {
                state.Shared.WorkerStoppedEarly = true;
                break;
            }
            PostItem(state, window, i);
        }
        PostFinished(window);
    };
}

class RecordingSteps : public InstallSteps {
public:
    RecordingSteps(Log& log, SetupState& state) : log_(log), state_(state) {}
    ~RecordingSteps() override {
        for (const auto& thread : threads_)
            WaitForSingleObject(thread.get(), 10000);
    }

    WorkerScript Worker = PlaceAll(3);
    std::wstring FailAt;                             // the step that raises SetupError
    std::function<void(const std::wstring&)> OnCall; // runs as each step is called
    std::wstring JournalDir;

    void BeginJournal(const InstallFolderPath& installDir) override {
        JournalDir = installDir.Text();
        Call(L"BeginJournal");
    }
    bool CreateInstallFolder() override { return ForceDirectories(JournalDir); }
    RollbackResult RollBackResult; // what the next rollback reports
    RollbackResult RollBack() override {
        Call(L"RollBack");
        return RollBackResult;
    }
    void DiscardBackups() override { Call(L"DiscardBackups"); }
    void ClearRunMark() override { Call(L"ClearRunMark"); }
    void RemoveLegacyInstallation() override { Call(L"RemoveLegacyInstallation"); }
    void WriteUserSSI() override { Call(L"WriteUserSSI"); }
    UniqueHandle StartWorker(HWND window) override {
        Call(L"StartWorker");
        auto context = std::make_unique<WorkerContext>(WorkerContext{Worker, &state_, window});
        UniqueHandle thread(CreateThread(nullptr, 0, RunWorker, context.get(), 0, nullptr));
        if (thread) {
            context.release();
            HANDLE copy = nullptr;
            DuplicateHandle(GetCurrentProcess(), thread.get(), GetCurrentProcess(), &copy, SYNCHRONIZE, FALSE,
                            0);
            threads_.emplace_back(copy);
        }
        return thread;
    }
    void WriteChannelSettings() override { Call(L"WriteChannelSettings"); }
    void CreateShortcuts() override { Call(L"CreateShortcuts"); }
    void PlaceInstalledCopies() override { Call(L"PlaceInstalledCopies"); }
    void WriteAppPathKey() override { Call(L"WriteAppPathKey"); }
    void RegisterProductComponents() override { Call(L"RegisterProductComponents"); }
    void WriteUninstallEntry() override { Call(L"WriteUninstallEntry"); }
    void WriteReportIUN() override { Call(L"WriteReportIUN"); }
    void WriteInstallRecord() override { Call(L"WriteInstallRecord"); }

private:
    struct WorkerContext {
        WorkerScript Script;
        SetupState* State;
        HWND Window;
    };
    static DWORD WINAPI RunWorker(void* parameter) {
        const std::unique_ptr<WorkerContext> context(static_cast<WorkerContext*>(parameter));
        context->Script(*context->State, context->Window);
        return 0;
    }

    void Call(const std::wstring& name) {
        log_.Add(name);
        if (OnCall)
            OnCall(name);
        if (name == FailAt)
            throw TestFailure(L"failed: " + name);
    }

    Log& log_;
    SetupState& state_;
    std::vector<UniqueHandle> threads_;
};

// A real, never shown top-level window that routes StatusMessage to the sequence and, like the
// form library, catches a SetupError at the boundary of the handler.
class WindowView : public InstallView {
public:
    explicit WindowView(Log& log) : log_(log) {
        static const ATOM windowClass = [] {
            WNDCLASSW wc{};
            wc.lpfnWndProc = Procedure;
            wc.hInstance = GetModuleHandleW(nullptr);
            wc.lpszClassName = L"SequenceTestWindow";
            return RegisterClassW(&wc);
        }();
        window_ = CreateWindowExW(0, MAKEINTATOM(windowClass), L"Setup", WS_POPUP, 0, 0, 100, 100, nullptr,
                                  nullptr, GetModuleHandleW(nullptr), nullptr);
        SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    ~WindowView() override { DestroyWindow(window_); }

    InstallSequence* Sequence = nullptr;
    bool ConfirmAnswer = false;
    bool Closed = false;
    std::vector<int> Percents;
    std::vector<std::wstring> Tips;

    HWND WindowHandle() const override { return window_; }
    void ShowProgress(int percent) override { Percents.push_back(percent); }
    void SetTipText(const std::wstring& text) override { Tips.push_back(text); }
    void ShowProgressPage() override { log_.Add(L"ShowProgressPage"); }
    void ShowFinishPage() override { log_.Add(L"ShowFinishPage"); }
    std::function<void()> OnProcessMessages; // runs as input is let through
    void ProcessMessages() override {
        if (OnProcessMessages)
            std::exchange(OnProcessMessages, nullptr)();
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
    }
    void CloseWindow() override {
        log_.Add(L"CloseWindow");
        if (Sequence->AllowClose()) {
            Closed = true;
            log_.Add(L"Closed");
        }
    }
    void BringToForeground() override { log_.Add(L"BringToForeground"); }
    void ShowError(const std::wstring& message) override { log_.Add(L"ShowError " + message); }
    bool ConfirmExit() override {
        log_.Add(L"ConfirmExit");
        return ConfirmAnswer;
    }
    void ReportNotEnoughSpace(const std::wstring& folderText) override {
        log_.Add(L"ReportNotEnoughSpace " + folderText);
    }
    void ReportRefusedFolder(const std::wstring& message) override {
        log_.Add(L"ReportRefusedFolder " + message);
    }

    // Runs the message loop until `done` holds or the time is up.
    bool PumpUntil(const std::function<bool()>& done, DWORD milliseconds = 15000) {
        const DWORD start = GetTickCount();
        while (!done() && GetTickCount() - start < milliseconds) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
            ProcessMessages();
        }
        return done();
    }

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* self = reinterpret_cast<WindowView*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (self && message == StatusMessage) {
            try {
                self->Sequence->HandleStatusMessage(wParam, lParam);
            } catch (const SetupError& error) {
                self->log_.Add(L"FormError " + error.Message());
            }
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }

    Log& log_;
    HWND window_ = nullptr;
};

// The calls whose order the tests look at.
const Calls kTracked = {L"BeginJournal",
                        L"RemoveLegacyInstallation",
                        L"WriteUserSSI",
                        L"StartWorker",
                        L"WriteChannelSettings",
                        L"CreateShortcuts",
                        L"ShowFinishPage",
                        L"DiscardBackups",
                        L"ClearRunMark",
                        L"PlaceInstalledCopies",
                        L"WriteAppPathKey",
                        L"RegisterProductComponents",
                        L"BringToForeground",
                        L"WriteUninstallEntry",
                        L"WriteReportIUN",
                        L"WriteInstallRecord",
                        L"RollBack",
                        L"CloseWindow",
                        L"Closed",
                        L"ShowProgressPage"};

// One run: the sequence with its fakes, a real window and a folder of its own.
struct Harness {
    TempFolder temp;
    SetupState state;
    Log log;
    RecordingSteps steps{log, state};
    WindowView view{log};
    RunOutcome outcome;
    InstallSequence sequence{state, steps, view, outcome};

    Harness() {
        view.Sequence = &sequence;
        state.Settings.WorkDir = temp / L"work\\";
        ForceDirectories(state.Settings.WorkDir);
        state.Settings.ConfigPath = state.Settings.WorkDir + L"Config.ini";
        state.Settings.Size = L"1";
        state.Stage = RunStage::NotStarted; // as the window's first showing leaves it
    }

    std::wstring FolderText() const { return temp / L"Velmora\\Tonvia"; }
    std::wstring InstallDir() const { return FolderText() + L"\\"; }

    // Puts the stand-in product executable where the worker places the product's files.
    void PlaceProduct() const {
        ForceDirectories(InstallDir());
        CopyFileW(BinaryPath(L"tests\\sequence\\productrun.exe").c_str(),
                  (InstallDir() + ProductNameDefault::MainExe).c_str(), FALSE);
    }

    bool Start(bool silent) {
        state.Settings.Silent = silent;
        return sequence.RunInstallAction(FolderText());
    }
    bool PumpUntilStage(RunStage stage) {
        return view.PumpUntil([&] { return state.Stage == stage; });
    }
    bool PumpUntilClosed() {
        return view.PumpUntil([&] { return view.Closed; });
    }
    // A close request answered with `answer`, as the exit confirmation would.
    void RequestClose(bool answer) {
        view.ConfirmAnswer = answer;
        view.CloseWindow();
    }
};

class SequenceTest : public ::testing::Test, protected Harness {};

struct OrderCase {
    const char* name;
    bool silent;
    bool product;
    Calls expected;
    bool noSwitch = false; // the configuration names no post-install switch
};

TEST_F(SequenceTest, CompletionRunsItsStepsInOrder) {
    const Calls head = {L"BeginJournal", L"ShowProgressPage", L"RemoveLegacyInstallation",
                        L"WriteUserSSI", L"StartWorker",      L"WriteChannelSettings"};
    const Calls tail = {L"CreateShortcuts",      L"ShowFinishPage",      L"PlaceInstalledCopies",
                        L"WriteChannelSettings", L"WriteAppPathKey",     L"RegisterProductComponents",
                        L"BringToForeground",    L"WriteUninstallEntry", L"WriteReportIUN",
                        L"WriteInstallRecord",   L"DiscardBackups"};
    auto join = [](std::initializer_list<Calls> parts) {
        Calls all;
        for (const auto& p : parts)
            all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    const Calls secondReport = {L"WriteChannelSettings"};
    const Calls close = {L"CloseWindow", L"ClearRunMark", L"Closed"};
    const OrderCase cases[] = {
        {"no product executable, interactive", false, false, join({head, tail})},
        {"no product executable, silent", true, false, join({head, tail, close})},
        {"product run awaited, interactive", false, true, join({head, secondReport, tail})},
        {"product run awaited, silent", true, true, join({head, secondReport, tail, close})},
        {"product present, no post-install switch: nothing run", false, true, join({head, tail}), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.state.Settings.Silent = c.silent;
        if (c.noSwitch)
            h.state.Settings.Names.PostInstallSwitch.clear();
        const bool runs = c.product && !c.noSwitch;
        const std::wstring installDir = h.temp / L"Velmora\\Tonvia\\";
        bool folderExistedAtJournal = true;
        bool productEndedBeforeShortcuts = false;
        h.steps.OnCall = [&](const std::wstring& name) {
            if (name == L"BeginJournal")
                folderExistedAtJournal = DirectoryExists(installDir);
            if (name == L"CreateShortcuts")
                productEndedBeforeShortcuts = FileExists(installDir + L"done.txt");
        };
        if (c.product) {
            // The worker "places" the product's executable, as the real one would.
            h.steps.Worker = [installDir, all = PlaceAll(3)](SetupState& s, HWND w) {
                CopyFileW(BinaryPath(L"tests\\sequence\\productrun.exe").c_str(),
                          (installDir + ProductNameDefault::MainExe).c_str(), FALSE);
                all(s, w);
            };
        }

        ASSERT_TRUE(h.sequence.RunInstallAction(h.temp / L"Velmora\\Tonvia"));
        EXPECT_EQ(h.state.Settings.InstallDir.Text(), installDir);
        EXPECT_EQ(h.steps.JournalDir, installDir);
        EXPECT_FALSE(folderExistedAtJournal) << "the journal must see the folder before the run creates it";
        EXPECT_TRUE(DirectoryExists(installDir));
        ASSERT_TRUE(h.view.PumpUntil(
            [&] { return c.silent ? h.view.Closed : h.state.Stage == RunStage::Completed; }));

        EXPECT_EQ(h.log.Only(kTracked), c.expected);
        EXPECT_EQ(h.log.Count(L"WriteChannelSettings"), runs ? 3u : 2u);
        EXPECT_TRUE(h.state.Installed());
        EXPECT_FALSE(h.state.WorkerHandle);
        EXPECT_FALSE(h.state.ProductProcess);
        EXPECT_EQ(h.outcome.Code(), ExitCode::Success);
        EXPECT_EQ(h.view.Percents.front(), 0);
        EXPECT_EQ(h.view.Percents.back(), 100);
        EXPECT_EQ(h.view.Tips.back(), L"");
        EXPECT_EQ(DirectoryExists(h.state.Settings.WorkDir), !c.silent)
            << "a silent run ends with the work directory deleted";
        EXPECT_EQ(FileExists(installDir + L"ran.txt"), runs);
        if (runs) {
            EXPECT_TRUE(productEndedBeforeShortcuts) << "the completion must wait for the post-install run";
            const std::string ran = ReadBytes(installDir + L"ran.txt");
            const std::wstring commandLine(reinterpret_cast<const wchar_t*>(ran.data()),
                                           ran.size() / sizeof(wchar_t));
            EXPECT_NE(commandLine.find(L"-serinstall-schinstall"), std::wstring::npos) << ToUtf8(commandLine);
        }
    }
}

TEST_F(SequenceTest, PlacementProgressRunsFromTwentyToHundred) {
    steps.Worker = PlaceAll(832);
    ASSERT_TRUE(Start(false));
    ASSERT_TRUE(PumpUntilStage(RunStage::Completed));
    // 0 at the progress page, 832 placement reports, 100 at completion.
    ASSERT_EQ(view.Percents.size(), 834u);
    EXPECT_EQ(view.Percents[0], 0);
    EXPECT_EQ(view.Percents[1], 20);
    EXPECT_EQ(view.Percents[832], 99);
    EXPECT_EQ(view.Percents[833], 100);
    EXPECT_TRUE(std::is_sorted(view.Percents.begin(), view.Percents.end()));
    ASSERT_EQ(view.Tips.size(), 833u);
    EXPECT_EQ(view.Tips[831], L"C:\\Target\\file831.dat");
    EXPECT_EQ(view.Tips[832], L"");
}

TEST_F(SequenceTest, DecliningToStopTheRunningProductClosesWithNothingUndone) {
    state.Shared.Cancelled = true;
    PostMessageW(view.WindowHandle(), StatusMessage, StatusFinished, 0);
    ASSERT_TRUE(PumpUntilClosed());
    EXPECT_FALSE(log.Has(L"RollBack"));
    EXPECT_FALSE(log.Has(L"ConfirmExit"));
    EXPECT_EQ(outcome.Code(), ExitCode::CancelledBeforeInstall);
    EXPECT_FALSE(DirectoryExists(state.Settings.WorkDir));
}

TEST_F(SequenceTest, TheRunsMarkIsClearedOnlyOnceItsWorkDirectoryIsGone) {
    // The mark makes the next start delete what is left of the work directory: a run that ends
    // between the deletion and the clearing leaves nothing behind, and a directory that could
    // not be deleted keeps its mark.
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "a file of the work directory held open" : "nothing held");
        Harness h;
        bool workDirGoneAtClear = false;
        h.steps.OnCall = [&](const std::wstring& name) {
            if (name == L"ClearRunMark")
                workDirGoneAtClear = !DirectoryExists(h.state.Settings.WorkDir);
        };
        const std::wstring heldPath = h.state.Settings.WorkDir + L"held.bin";
        const UniqueFile file(held ? CreateFileW(heldPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                                 FILE_ATTRIBUTE_NORMAL, nullptr)
                                   : INVALID_HANDLE_VALUE);
        ASSERT_EQ(static_cast<bool>(file), held);
        h.steps.Worker = PlaceAll(1);
        ASSERT_TRUE(h.Start(true));
        ASSERT_TRUE(h.PumpUntilClosed());
        EXPECT_EQ(h.outcome.Code(), ExitCode::Success);
        EXPECT_EQ(h.log.Has(L"ClearRunMark"), !held);
        if (!held) {
            EXPECT_TRUE(workDirGoneAtClear);
        }
    }
}

TEST_F(SequenceTest, CancelDuringCopyingRollsBackAndCloses) {
    Gate gate;
    steps.Worker = [&gate](SetupState& s, HWND w) {
        s.Shared.PlacementDivisor = 3;
        PostItem(s, w, 0);
        gate.Wait();
        if (s.Shared.Cancelled)
            s.Shared.WorkerStoppedEarly = true;
        else
            PostItem(s, w, 1), PostItem(s, w, 2);
        PostFinished(w);
    };
    ASSERT_TRUE(Start(false));
    ASSERT_TRUE(view.PumpUntil([&] { return view.Percents.size() == 2; }));
    RequestClose(true);
    EXPECT_TRUE(state.Shared.Cancelled);
    EXPECT_FALSE(view.Closed) << "the close is refused while the worker runs";
    gate.Open();
    ASSERT_TRUE(PumpUntilClosed());

    EXPECT_EQ(log.Only(kTracked), (Calls{L"BeginJournal", L"ShowProgressPage", L"RemoveLegacyInstallation",
                                         L"WriteUserSSI", L"StartWorker", L"CloseWindow", L"RollBack",
                                         L"CloseWindow", L"ClearRunMark", L"Closed"}));
    EXPECT_FALSE(state.WorkerHandle);
    EXPECT_FALSE(state.Installed());
    EXPECT_EQ(outcome.Code(), ExitCode::CancelledDuringInstall);
    EXPECT_FALSE(DirectoryExists(state.Settings.WorkDir));
}

TEST_F(SequenceTest, CancelWhileThePostInstallRunIsAwaitedRollsBack) {
    PlaceProduct();
    WriteBytes(InstallDir() + L"hold", "");
    ASSERT_TRUE(Start(false));
    ASSERT_TRUE(PumpUntilStage(RunStage::AwaitingProductRun));
    ASSERT_TRUE(view.PumpUntil([&] { return FileExists(InstallDir() + L"ran.txt"); }));
    RequestClose(true);
    EXPECT_FALSE(view.Closed) << "the close is refused while the product run is awaited";
    DeleteFileW((InstallDir() + L"hold").c_str());
    ASSERT_TRUE(PumpUntilClosed());

    EXPECT_TRUE(FileExists(InstallDir() + L"done.txt")) << "the rollback waits for the run to end";
    EXPECT_EQ(log.Count(L"RollBack"), 1u);
    EXPECT_EQ(log.Count(L"WriteChannelSettings"), 1u);
    for (const wchar_t* step :
         {L"CreateShortcuts", L"ShowFinishPage", L"PlaceInstalledCopies", L"WriteUninstallEntry",
          L"WriteReportIUN", L"WriteInstallRecord", L"DiscardBackups"})
        EXPECT_FALSE(log.Has(step)) << ToUtf8(step);
    EXPECT_FALSE(state.ProductProcess);
    EXPECT_FALSE(state.Installed());
    EXPECT_EQ(outcome.Code(), ExitCode::CancelledDuringInstall);
}

// A cancel answered with OK and then cleared by a second answer: what counts is whether the
// worker had already stopped on it.
TEST_F(SequenceTest, CancelThenClearedRollsBackOnlyWhenTheWorkerStoppedEarly) {
    for (const bool workerLooksInBetween : {true, false}) {
        SCOPED_TRACE(workerLooksInBetween ? "the worker stopped on the first answer"
                                          : "cleared before the worker looked");
        Harness h;

        Gate look, looked, finish;
        h.steps.Worker = [&](SetupState& s, HWND w) {
            s.Shared.PlacementDivisor = 3;
            PostItem(s, w, 0);
            look.Wait();
            const bool stop = s.Shared.Cancelled;
            if (stop)
                s.Shared.WorkerStoppedEarly = true;
            looked.Open();
            finish.Wait();
            if (!stop)
                PostItem(s, w, 1), PostItem(s, w, 2);
            PostFinished(w);
        };
        ASSERT_TRUE(h.sequence.RunInstallAction(h.temp / L"Product"));
        ASSERT_TRUE(h.view.PumpUntil([&] { return h.view.Percents.size() == 2; }));
        h.view.ConfirmAnswer = true;
        h.view.CloseWindow();
        if (workerLooksInBetween) {
            look.Open();
            ASSERT_TRUE(looked.Wait());
        }
        h.view.ConfirmAnswer = false;
        h.view.CloseWindow();
        EXPECT_FALSE(h.state.Shared.Cancelled) << "the second answer assigns the flag";
        look.Open();
        ASSERT_TRUE(looked.Wait());
        finish.Open();
        ASSERT_TRUE(h.view.PumpUntil([&] { return h.view.Closed || h.state.Stage == RunStage::Completed; }));

        if (workerLooksInBetween) {
            EXPECT_TRUE(h.log.Has(L"RollBack"));
            EXPECT_FALSE(h.log.Has(L"WriteChannelSettings")) << "a partial copy must not be completed";
            EXPECT_TRUE(h.view.Closed);
            EXPECT_EQ(h.outcome.Code(), ExitCode::CancelledDuringInstall);
        } else {
            EXPECT_FALSE(h.log.Has(L"RollBack"));
            EXPECT_TRUE(h.log.Has(L"WriteReportIUN"));
            EXPECT_TRUE(h.state.Installed());
            EXPECT_EQ(h.outcome.Code(), ExitCode::Success);
        }
    }
}

struct FailureCase {
    const char* name;
    bool silent;
    std::wstring workerError; // the worker's recorded error, or
    std::wstring failAt;      // the step that raises
    Calls expectedTail;       // the calls after StartWorker
    bool installed;
    bool closed;
};

// The box of a failure keeps to the language file's texts; what failed is in the log.
static const std::wstring kShownFailure = std::wstring(L"ShowError ") + LangBuiltIn::strInstallFailed;

TEST_F(SequenceTest, FailuresAreNeverReportedAsSuccess) {
    const FailureCase cases[] = {
        {"worker error, interactive: shown, rolled back, closed",
         false,
         L"Data error in Tonvia.exe",
         L"",
         {L"RollBack", kShownFailure, L"CloseWindow", L"ClearRunMark", L"Closed"},
         false,
         true},
        {"worker error, silent: rolled back, closed, no message",
         true,
         L"Data error in Tonvia.exe",
         L"",
         {L"RollBack", L"CloseWindow", L"ClearRunMark", L"Closed"},
         false,
         true},
        {"worker cannot start",
         false,
         L"",
         L"StartWorker",
         {L"RollBack", kShownFailure, L"CloseWindow", L"ClearRunMark", L"Closed"},
         false,
         true},
        {"first channel settings fail, interactive: rolled back, shown, closed",
         false,
         L"",
         L"WriteChannelSettings",
         {L"WriteChannelSettings", L"RollBack", kShownFailure, L"CloseWindow", L"ClearRunMark", L"Closed"},
         false,
         true},
        {"shortcuts fail, silent: rolled back and closed without a message",
         true,
         L"",
         L"CreateShortcuts",
         {L"WriteChannelSettings", L"CreateShortcuts", L"RollBack", L"CloseWindow", L"ClearRunMark",
          L"Closed"},
         false,
         true},
        {"installed copies fail after the finish page, interactive: rolled back, shown, closed",
         false,
         L"",
         L"PlaceInstalledCopies",
         {L"WriteChannelSettings", L"CreateShortcuts", L"ShowFinishPage", L"PlaceInstalledCopies",
          L"RollBack", kShownFailure, L"CloseWindow", L"ClearRunMark", L"Closed"},
         false,
         true},
        {"the last step fails, silent: rolled back, closed",
         true,
         L"",
         L"WriteReportIUN",
         {L"WriteChannelSettings", L"CreateShortcuts", L"ShowFinishPage", L"PlaceInstalledCopies",
          L"WriteChannelSettings", L"WriteAppPathKey", L"RegisterProductComponents", L"BringToForeground",
          L"WriteUninstallEntry", L"WriteReportIUN", L"RollBack", L"CloseWindow", L"ClearRunMark", L"Closed"},
         false,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.state.Settings.Silent = c.silent;
        h.steps.FailAt = c.failAt;
        if (!c.workerError.empty())
            h.steps.Worker = [error = c.workerError](SetupState& s, HWND w) {
                s.Shared.WorkerError.Set(TestSentence(error));
                PostFinished(w);
            };

        h.sequence.RunInstallAction(h.temp / L"Product");
        h.view.PumpUntil([&] {
            return h.view.Closed || h.state.Stage == RunStage::Ended || h.state.Stage == RunStage::Completed;
        });
        h.view.ProcessMessages();

        Calls calls = h.log.entries;
        const auto start = std::find(calls.begin(), calls.end(), L"StartWorker");
        ASSERT_NE(start, calls.end());
        EXPECT_EQ(Calls(start + 1, calls.end()), c.expectedTail);
        EXPECT_EQ(h.outcome.Code(), ExitCode::InstallFailed);
        EXPECT_EQ(h.state.Installed(), c.installed);
        EXPECT_EQ(h.view.Closed, c.closed);
        EXPECT_FALSE(h.state.WorkerHandle) << "the window must be able to close";
        if (!c.closed) {
            // The user closes the window: no confirmation any more, and the failure stays the outcome.
            h.view.CloseWindow();
            EXPECT_TRUE(h.view.Closed);
            EXPECT_FALSE(h.log.Has(L"ConfirmExit"));
            EXPECT_EQ(h.outcome.Code(), ExitCode::InstallFailed);
        }
    }
}

// The two places where the sequence lets input through: a close that arrives there is held.
TEST_F(SequenceTest, ACloseWhileInputIsLetThroughIsHeld) {
    for (const bool atCompletion : {false, true}) {
        SCOPED_TRACE(atCompletion ? "at the finish page" : "in the install action");
        Harness h;
        h.view.ConfirmAnswer = true;
        std::function<void()> closeOnce = [&] {
            h.log.Add(L"close request");
            h.view.CloseWindow();
        };
        if (!atCompletion)
            h.view.OnProcessMessages = closeOnce;
        else
            h.steps.OnCall = [&](const std::wstring& name) {
                if (name == L"CreateShortcuts")
                    h.view.OnProcessMessages = closeOnce;
            };
        h.sequence.RunInstallAction(h.FolderText());
        h.view.PumpUntil([&] { return h.view.Closed || h.state.Stage == RunStage::Completed; });

        EXPECT_TRUE(h.log.Has(L"close request"));
        EXPECT_FALSE(h.log.Has(L"ConfirmExit"));
        if (!atCompletion) {
            // Honoured before anything changes: the folder the action made goes again.
            EXPECT_EQ(h.log.Only(kTracked), (Calls{L"BeginJournal", L"ShowProgressPage", L"CloseWindow",
                                                   L"RollBack", L"CloseWindow", L"ClearRunMark", L"Closed"}));
            EXPECT_EQ(h.outcome.Code(), ExitCode::CancelledBeforeInstall);
            EXPECT_FALSE(h.state.Installed());
        } else {
            // Refused until the installation counts as finished.
            EXPECT_FALSE(h.view.Closed);
            EXPECT_FALSE(h.log.Has(L"RollBack"));
            EXPECT_TRUE(h.log.Has(L"WriteReportIUN"));
            EXPECT_TRUE(h.state.Installed());
            EXPECT_EQ(h.outcome.Code(), ExitCode::Success);
        }
    }
}

TEST_F(SequenceTest, ARollbackThatCannotUndoEverythingHasItsOwnOutcome) {
    for (const bool silent : {false, true}) {
        SCOPED_TRACE(silent ? "silent" : "interactive");
        Harness h;
        h.state.Settings.Silent = silent;
        h.steps.RollBackResult.Complete = false;
        h.steps.RollBackResult.KeptFolder = L"C:\\ProgramData\\Setup Rollback\\Rollback 1\\";
        h.steps.RollBackResult.Failures = {
            {&SharedFailureBuiltIn::errNotRestored, {L"C:\\Product\\mine.dat", L"Access denied"}}};
        h.steps.FailAt = L"WriteAppPathKey";
        h.sequence.RunInstallAction(h.FolderText());
        ASSERT_TRUE(h.PumpUntilClosed());
        EXPECT_EQ(h.outcome.Code(), ExitCode::RollbackIncomplete);
        EXPECT_EQ(h.sequence.KeptFolder(), h.steps.RollBackResult.KeptFolder);
        const std::wstring shown =
            RollbackIncompleteMessage(h.state.Settings.LangPath, h.steps.RollBackResult);
        EXPECT_EQ(shown, std::wstring(LangBuiltIn::strRollbackIncomplete) + L"\n" +
                             FormatOne(LangBuiltIn::strRollbackKept, h.steps.RollBackResult.KeptFolder));
        EXPECT_EQ(h.log.Has(L"ShowError " + shown), !silent);
        EXPECT_FALSE(h.log.Has(L"ShowError failed: WriteAppPathKey")) << "the kept backups are what matters";
    }
}

TEST_F(SequenceTest, SilentRunShortOfSpaceEndsWithoutTouchingAnything) {
    state.Settings.Size = L"2147483647";
    EXPECT_FALSE(Start(true));
    EXPECT_EQ(log.entries, (Calls{L"CloseWindow", L"Closed"}));
    EXPECT_TRUE(view.Percents.empty());
    EXPECT_TRUE(state.Settings.InstallDir.Empty());
    EXPECT_FALSE(DirectoryExists(temp / L"Velmora"));
    EXPECT_EQ(outcome.Code(), ExitCode::NotEnoughSpace);
    EXPECT_FALSE(DirectoryExists(state.Settings.WorkDir));
}

TEST_F(SequenceTest, InteractiveRunShortOfSpaceStaysOnTheWelcomePage) {
    state.Settings.Size = L"2147483647";
    EXPECT_FALSE(Start(false));
    EXPECT_EQ(log.entries, (Calls{L"ReportNotEnoughSpace " + FolderText()}));
    EXPECT_FALSE(DirectoryExists(temp / L"Velmora"));
    EXPECT_EQ(state.Stage, RunStage::NotStarted);
    EXPECT_FALSE(outcome.Recorded());
    // The next click, with a size that fits, installs.
    state.Settings.Size = L"1";
    EXPECT_TRUE(Start(false));
    EXPECT_TRUE(PumpUntilStage(RunStage::Completed));
}

// An empty DefaultDirName or ".." after the Program Files folder: refused before anything changes.
TEST_F(SequenceTest, RefusedInstallationFolderChangesNothing) {
    for (const std::wstring& folder :
         {ProgramFilesFolder(), ProgramFilesFolder() + L"..", std::wstring(L"Tonvia")}) {
        for (bool silent : {true, false}) {
            Harness h;
            h.state.Settings.Silent = silent;
            EXPECT_FALSE(h.sequence.RunInstallAction(folder));
            ASSERT_EQ(h.log.entries.size(), silent ? 2u : 1u) << ToUtf8(folder);
            if (silent) {
                EXPECT_EQ(h.log.entries, (Calls{L"CloseWindow", L"Closed"}));
                EXPECT_EQ(h.outcome.Code(), ExitCode::SetupCouldNotStart);
            } else {
                EXPECT_EQ(h.log.entries[0].rfind(L"ReportRefusedFolder ", 0), 0u);
                EXPECT_NE(h.log.entries[0].find(folder), std::wstring::npos);
                EXPECT_EQ(h.state.Stage, RunStage::NotStarted);
                EXPECT_FALSE(h.outcome.Recorded());
            }
            EXPECT_TRUE(h.state.Settings.InstallDir.Empty());
        }
    }
}

// What a request to close does in each stage: ask (and assign the answer), hold the close, or
// close, deleting the work directory.
TEST(ClosingRule, FollowsTheStage) {
    enum class Close { Asks, Held, Proceeds };
    const struct {
        RunStage stage;
        Close expected;
    } cases[] = {
        {RunStage::Preparing, Close::Proceeds},      // the first showing has not prepared the run
        {RunStage::NotStarted, Close::Proceeds},     // the welcome page
        {RunStage::Starting, Close::Held},           // honoured once the progress page shows
        {RunStage::Copying, Close::Asks},            // the worker runs
        {RunStage::AwaitingProductRun, Close::Asks}, // the post-install run is awaited
        {RunStage::Completing, Close::Held},         // the completion's last steps
        {RunStage::Completed, Close::Proceeds},      // installed
        {RunStage::Ended, Close::Proceeds},          // rolled back, failed or refused
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.stage));
        Harness h;
        h.state.Stage = c.stage;
        if (c.expected == Close::Asks) {
            h.view.ConfirmAnswer = true;
            EXPECT_FALSE(h.sequence.AllowClose());
            EXPECT_TRUE(h.state.Shared.Cancelled);
            h.view.ConfirmAnswer = false;
            EXPECT_FALSE(h.sequence.AllowClose());
            EXPECT_FALSE(h.state.Shared.Cancelled) << "assigned, not accumulated";
            EXPECT_EQ(h.log.Count(L"ConfirmExit"), 2u);
        } else {
            EXPECT_EQ(h.sequence.AllowClose(), c.expected == Close::Proceeds);
            EXPECT_EQ(h.log.Count(L"ConfirmExit"), 0u);
            EXPECT_FALSE(h.state.Shared.Cancelled);
        }
        EXPECT_EQ(DirectoryExists(h.state.Settings.WorkDir), c.expected != Close::Proceeds);
        if (c.expected == Close::Proceeds) {
            const bool installed = c.stage == RunStage::Completed;
            EXPECT_EQ(h.outcome.Code(), installed ? ExitCode::Success : ExitCode::CancelledBeforeInstall);
            // A completed installation stays installed while the window closes: the close
            // button starts the product after it.
            EXPECT_EQ(h.state.Installed(), installed);
        } else {
            EXPECT_FALSE(h.outcome.Recorded());
            EXPECT_EQ(h.state.Stage, c.stage);
        }
    }
}

TEST_F(SequenceTest, ReportsAfterTheEndChangeNothing) {
    ASSERT_TRUE(Start(false));
    ASSERT_TRUE(PumpUntilStage(RunStage::Completed));
    const size_t calls = log.entries.size();
    state.Shared.Cancelled = true; // an OK answered after the installation had finished
    PostMessageW(view.WindowHandle(), StatusMessage, StatusFinished, 0);
    view.PumpUntil([] { return false; }, 300);
    EXPECT_EQ(log.entries.size(), calls);
    EXPECT_EQ(outcome.Code(), ExitCode::Success);
}

} // namespace

// A program of the product that could not be closed (a product without a process plug-in): the
// run is rolled back like any failure, with a code of its own and its own message.
TEST(InstallSequence, AProgramThatCouldNotBeClosedEndsWithItsOwnCode) {
    for (const bool silent : {true, false}) {
        SCOPED_TRACE(silent ? "silent" : "window");
        Harness h;
        h.state.Settings.Silent = silent;
        h.steps.Worker = [](SetupState& s, HWND w) {
            s.Shared.ProgramsNotClosed = true;
            s.Shared.WorkerError.Set(Sentence{&FailureBuiltIn::errProgramsNotClosed, {L"Pebble.exe (42)"}});
            PostFinished(w);
        };
        h.sequence.RunInstallAction(h.temp / L"Product");
        h.view.PumpUntil([&] { return h.view.Closed || h.state.Stage == RunStage::Ended; });
        h.view.ProcessMessages();
        EXPECT_EQ(h.outcome.Code(), ExitCode::ProgramNotClosed);
        EXPECT_TRUE(h.log.Has(L"RollBack"));
        EXPECT_FALSE(h.state.Installed());
        EXPECT_EQ(h.log.Has(L"ShowError " + std::wstring(LangBuiltIn::strProgramRunning)), !silent);
    }
}
