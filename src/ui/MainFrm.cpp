#include "ui/MainFrm.h"

#include <algorithm>
#include <shellapi.h>
#include <shlobj.h>

#include "app/InstallFolder.h"
#include "app/LogTexts.h"
#include "app/RunGuards.h"
#include "app/RunLog.h"
#include "app/RunStart.h"
#include "app/RunSwitches.h"
#include "app/WorkDirectory.h"
#include "base/Error.h"
#include "base/FileSystem.h"
#include "base/Paths.h"
#include "base/Resources.h"
#include "base/Unique.h"
#include "base/WideString.h"
#include "config/LangTexts.h"
#include "config/SetupConfig.h"
#include "engine/InstallWorker.h"
#include "journal/InterruptedRuns.h"
#include "processes/ProcessLookup.h"
#include "skin/Artwork.h"
#include "skin/FittedLabels.h"
#include "skin/Skin.h"
#include "skin/WindowUtils.h"
#include "system/Shortcuts.h"
#include "ui/MessageFrm.h"

namespace {

using Skin::FontHeight;

// The folder dialog's callback: preselects the current folder when there is one.
int CALLBACK BrowseCallback(HWND dialog, UINT message, LPARAM, LPARAM data) {
    if (message == BFFM_INITIALIZED && data != 0) {
        HWND tree = nullptr;
        HWND nameSpace = FindWindowExW(dialog, nullptr, L"SHBrowseForFolder ShellNameSpace Control", nullptr);
        tree = FindWindowExW(nameSpace != nullptr ? nameSpace : dialog, nullptr, L"SysTreeView32", nullptr);
        if (tree != nullptr)
            PostMessageW(tree, WM_SETFOCUS, 0, 0);
        SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, data);
    }
    return 0;
}

} // namespace

TfrmMain::TfrmMain(TComponent* owner)
    : TForm(owner), steps_(state_), loggedSteps_(steps_), sequence_(state_, loggedSteps_, *this, outcome_) {
    Skin::SetUpMainWindow(*this);
    // Read before the controls are built: a silent run never shows them, so it decodes none
    // of their pictures and measures none of their texts.
    ReadRunSwitches(state_.Settings, Application.ExeName(), RunArguments());
    SetNeverShown(state_.Settings.Silent);
    BuildControls();
    ApplyScreenDpi();
}

TfrmMain::~TfrmMain() = default;

void TfrmMain::BuildControls() {
    auto image = [this](TControl* parent, int left, int top, int width, int height, const wchar_t* art) {
        TImage* picture = Skin::MakePicture(this, parent, left, top, width, height);
        if (art != nullptr && !state_.Settings.Silent)
            LoadArtwork(picture->Picture(), art);
        return picture;
    };
    auto buttonPictures = [this](TZvVclImageButton& b, const wchar_t* normal, const wchar_t* over,
                                 const wchar_t* down, const wchar_t* disabled = nullptr) {
        if (!state_.Settings.Silent)
            Skin::LoadButtonPictures(b, normal, over, down, disabled);
    };
    auto button = [this](TControl* parent, int left, int top, int width, int height) {
        return Skin::MakeButton(this, parent, left, top, width, height);
    };
    auto drag = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        imgBKMouseDown(s, b, sh, x, y);
    };

    imgBK = image(this, 0, 0, 618, 399, L"ART_BK");
    imgBK->OnMouseDown = drag;
    imgCloud = image(this, 79, 48, 460, 240, L"ART_CLOUD");
    imgCloud->OnMouseDown = drag;
    btnClose = button(this, 552, 1, 40, 34);
    buttonPictures(*btnClose, L"ART_CLOSE_NORMAL", L"ART_CLOSE_OVER", L"ART_CLOSE_DOWN");
    btnClose->OnClick = [this](TObject* s) { btnCloseClick(s); };
    Skin::SetUpKeyboard(*btnClose, Skin::ButtonKind::Close, 9);
    btnClose->SetCancel(true); // Esc: the close button, with its question during the copy
    btnClose->SetAccessibleName(Skin::CloseCommandName(Handle()));
    imgWelcome = image(this, 139, 116, 340, 90, nullptr);

    // Taller than the text's 24-pixel cell: a face linked in for Chinese may reach lower, and the
    // title bar (34 pixels) has room for its descenders.
    lblTitle = Skin::MakeFittedLabel(this, this, 209, 5, FittedLabels::SetupTitle, clWhite);

    pnWelcome = Skin::MakePage(this, this, 30, 48);
    pnWelcome->OnMouseDown = drag;
    btnCheck = button(pnWelcome, 1, 310, 28, 28);
    buttonPictures(*btnCheck, L"ART_CHECK_NORMAL", L"ART_CHECK_OVER", L"ART_CHECK_DOWN");
    btnCheck->OnClick = [this](TObject* s) { btnCheckClick(s); };
    btnUnCheck = button(pnWelcome, 1, 310, 28, 28);
    buttonPictures(*btnUnCheck, L"ART_UNCHECK_NORMAL", L"ART_UNCHECK_OVER", L"ART_UNCHECK_DOWN");
    btnUnCheck->SetVisible(false);
    btnUnCheck->OnClick = [this](TObject* s) { btnUnCheckClick(s); };
    // The two boxes take turns at one place: one tab stop, ticked or not.
    Skin::SetUpKeyboard(*btnCheck, Skin::ButtonKind::Box, 1);
    btnCheck->SetChecked(true);
    Skin::SetUpKeyboard(*btnUnCheck, Skin::ButtonKind::Box, 1);

    lblLicense = Skin::MakeLabel(this, pnWelcome, 33, 318, 132, 12);
    Skin::SetLabelFont(*lblLicense, Skin::SongTi, FontHeight(-12), Skin::Grey);
    lblLicense->SetAutoSize(true);
    lblLicense->SetCaption(LangBuiltIn::lblLicense);

    // The page's links: blue SongTi 12, no underline, the same blue under the pointer.
    auto link = [this](int left, int top, int tabOrder) {
        auto* label = new TZvVclUrllabel(this);
        label->SetParent(pnWelcome);
        label->SetBounds(left, top, 48, 12);
        label->SetTransparent(true);
        label->Font().SetName(Skin::SongTi);
        label->Font().SetHeight(-12);
        label->Font().SetStyle(0);
        label->SetFontHoverColor(Skin::Blue);
        label->SetFontLinkColor(Skin::Blue);
        label->SetTabOrder(tabOrder);
        label->SetFocusMarkColor(Skin::Blue);
        return label;
    };
    lblLicenseFile = link(171, 318, 2);
    lblLicenseFile->SetCaption(LangBuiltIn::lblLicenseFile);

    // The install and finish buttons share their pictures and their caption's look.
    auto bigButton = [&button, &buttonPictures](TControl* parent, int left, int top, const wchar_t* caption) {
        TZvVclImageButton* b = button(parent, left, top, 162, 79);
        buttonPictures(*b, L"ART_BTN_NORMAL", L"ART_BTN_OVER", L"ART_BTN_DOWN", L"ART_BTN_DISABLED");
        Skin::SetCentredCaption(*b, FontHeight(-22), -10);
        b->SetCaption(caption);
        Skin::SetUpKeyboard(*b, Skin::ButtonKind::Big, 3);
        b->SetDefault(true); // Enter: the page's main button
        return b;
    };
    btnInstall = bigButton(pnWelcome, 198, 221, LangBuiltIn::btnInstall);
    btnInstall->OnClick = [this](TObject* s) { btnInstallClick(s); };

    pnInstall = Skin::MakePage(this, this, 30, 40);
    const Skin::ProgressDisplay progress =
        Skin::MakeProgressDisplay(this, pnInstall, !state_.Settings.Silent);
    lblProgreasTip = progress.Tip;
    imgPBBK = progress.Bar;
    imgPBTop = progress.Filled;
    lblPercent = progress.Percent;
    lblTip = Skin::MakeLabel(this, pnInstall, 5, 266, 3, 13);
    lblTip->SetVisible(false);

    pnFinish = Skin::MakePage(this, this, 30, 40);
    imgInstallOK = image(pnFinish, 104, 76, 350, 90, nullptr);
    btnFinish = bigButton(pnFinish, 198, 264, LangBuiltIn::btnFinish);
    btnFinish->OnClick = [this](TObject* s) { btnFinishClick(s); };

    // Hidden unless FolderChoice is set: the shipped page stays as it is.
    lblInstallTo = Skin::MakeLabel(this, pnWelcome, 0, 287, 100, 12);
    Skin::SetLabelFont(*lblInstallTo, Skin::SongTi, FontHeight(-12), Skin::Grey);
    lblInstallTo->SetAutoSize(true);
    lblInstallTo->SetShowAccelChar(false); // a folder may hold "&"
    lblInstallTo->SetVisible(false);
    lblSelectFolder = link(0, 287, 4);
    lblSelectFolder->SetVisible(false);
    lblSelectFolder->OnClick = [this](TObject*) { BrowseAction(); };

    // The folder text lives in an edit on a page that is never shown.
    pnHidden = Skin::MakePage(this, this, 30, 40);
    pnHidden->SetVisible(false);
    edFolder = new TEdit(this);
    edFolder->SetParent(pnHidden);
    edFolder->SetBounds(0, 0, 403, 21);
    Skin::SetFont(edFolder->Font(), L"Tahoma", FontHeight(-15), Skin::Grey, 0);
}

void TfrmMain::FormCreate() {
    SetRoundRegion(Handle(), ClientWidth(), ClientHeight(), Scale(11));
    OpenLog();
    if (state_.Settings.Silent) {
        Application.SetShowMainForm(false);
        ShowWindow(Application.Handle(), SW_HIDE);
        // Nobody could answer a message box: errors end the run through its exit code.
        Application.OnException = [](const std::wstring&) {};
        FormShow();
    }
}

void TfrmMain::FormShow() {
    // Once per run: a later showing of the window finds the run prepared.
    if (state_.Stage != RunStage::Preparing)
        return;
    try {
        PrepareFirstShowing();
    } catch (const SetupError& error) {
        // The run ends here: no page changes, nothing is started.
        RunLog::Say(SetupLogBuiltIn::logPrepareFailed, {RunLog::TextOf(error)});
        outcome_.Record(ExitCode::SetupCouldNotStart);
        state_.Stage = RunStage::Ended;
        if (!state_.Settings.Silent)
            ShowError(CannotStartMessage());
        Close();
        return;
    }
    state_.Stage = RunStage::NotStarted;
    if (!RunMayStart())
        return;
    if (state_.Settings.Silent) {
        sequence_.RunInstallAction(state_.Settings.FolderText);
    } else if (RunningProductCheck()) {
        state_.Shared.Cancelled = true;
        PostMessageW(Handle(), StatusMessage, StatusFinished, 0);
    }
}

// The run may have ended before the work directory held the language file: then the program's
// own copy gives the text.
std::wstring TfrmMain::CannotStartMessage() const {
    if (FileExists(state_.Settings.LangPath))
        return LangMessage(state_.Settings.LangPath, L"strCannotStart", LangBuiltIn::strCannotStart);
    try {
        const ImageResource lang = FindImageResource(state_.Settings.LangResource.c_str(), L"FILE");
        return LangMessageInBytes(std::string(reinterpret_cast<const char*>(lang.Data), lang.Size),
                                  L"strCannotStart", LangBuiltIn::strCannotStart);
    } catch (const SetupError&) {
        return LangBuiltIn::strCannotStart;
    }
}

// Before anything changes: values that would make a path longer than the system accepts are
// refused, and only one setup of a product runs at a time. A refused run ends with its code.
bool TfrmMain::RunMayStart() {
    std::wstring appId, groupName, version, downgrade;
    {
        const SetupConfig& config = state_.Settings.Config;
        appId = config.AppID();
        groupName = config.DefaultGroupName();
        version = config.DisplayVersion();
        downgrade = config.Downgrade();
    }
    RunPathInputs paths;
    paths.AppID = appId;
    paths.DisplayName = displayName_;
    paths.DefaultGroupName = groupName;
    paths.InstallFolder = state_.Settings.FolderText;
    paths.DesktopFolder = ShellFolderPath(CSIDL_DESKTOPDIRECTORY).value_or(L"");
    paths.ProgramsFolder = ShellFolderPath(CSIDL_COMMON_PROGRAMS).value_or(L"");
    std::wstring refusal;
    ExitCode code = ExitCode::SetupCouldNotStart;
    if (const std::optional<std::wstring> key = OverLongConfigurationValue(paths)) {
        // The folder may come from the command line instead of the configuration.
        refusal = OverLongValueMessage(
            state_.Settings.LangPath,
            *key == L"DefaultDirName" && state_.Settings.Switches.InstallDir ? L"/DIR=" : *key);
    } else {
        installLock_ = TakeInstallLock(appId);
        if (installLock_) {
            // Holding the lock, a marked run of the product can only be one that ended abruptly.
            const RecoveryOutcome recovered = RecoverInterruptedRun(appId, {}, &RunLog::Text);
            if (recovered.Found) {
                const std::wstring message = InterruptedRunUndoneMessage(
                    recovered,
                    LangMessage(state_.Settings.LangPath, L"strRunUndone", LangBuiltIn::strRunUndone),
                    LangMessage(state_.Settings.LangPath, L"strRollbackKept", LangBuiltIn::strRollbackKept));
                RunLog::Say(LogBuiltIn::logRunUndone, {message, recovered.WorkDir});
                for (const Sentence& failure : recovered.Result.Failures)
                    RunLog::Say(LogBuiltIn::logNotUndone, {RunLog::TextOf(failure)});
                if (!state_.Settings.Silent)
                    MessageBoxW(Handle(), message.c_str(), Application.Title().c_str(),
                                MB_ICONINFORMATION | MB_OK);
                // The entry read at the first showing may have been the interrupted run's: the
                // downgrade check compares with the version that recovery left installed.
                installed_ = FindExistingInstallation(appId);
                if (installed_)
                    RunLog::Say(SetupLogBuiltIn::logAfterUndo, {installed_->DisplayVersion});
                else
                    RunLog::Say(SetupLogBuiltIn::logNothingAfterUndo);
            }
            for (const std::wstring& folder :
                 RemoveStaleWorkDirectories(MarkedWorkDirectories(), state_.Settings.WorkDir))
                RunLog::Say(LogBuiltIn::logStaleWorkRemoved, {folder});
        }
        if (!installLock_) {
            refusal = AnotherSetupRunningMessage(state_.Settings.LangPath, displayName_);
            code = ExitCode::AnotherSetupRunning;
        } else if (installed_ && DowngradeRefused(downgrade, version, installed_->DisplayVersion)) {
            refusal = DowngradeRefusedMessage(state_.Settings.LangPath, displayName_);
            code = ExitCode::DowngradeRefused;
        } else {
            return true;
        }
    }
    RunLog::Say(SetupLogBuiltIn::logRefused, {refusal});
    outcome_.Record(code);
    if (!state_.Settings.Silent)
        ShowError(refusal);
    Close();
    return false;
}

void TfrmMain::PrepareFirstShowing() {
    const PreparedRun run = PrepareRun(state_);
    if (!state_.Settings.Silent) {
        // With the double-size pictures the program may carry for screens of high DPI.
        const auto pagePicture = [](TImage& image, const std::wstring& path, const wchar_t* doubleSize) {
            TPicture picture;
            picture.LoadFromFile(path);
            LoadDoubleSizePicture(picture, doubleSize, L"FILE");
            image.Picture().Assign(picture);
        };
        pagePicture(*imgInstallOK, run.FinishPicturePath, L"IMGINSTALLOK_2X");
        pagePicture(*imgWelcome, run.WelcomePicturePath, L"IMGWELCOME_2X");
    }
    SetFolderText(run.FolderText);
    displayName_ = run.DisplayName;
    installed_ = run.Existing;

    ShowTexts(run.Texts);

    pnWelcome->SetBounds(Scale(30), Scale(40), pnWelcome->Width(), pnWelcome->Height());
    pnInstall->SetBounds(pnWelcome->Left(), pnWelcome->Top(), pnInstall->Width(), pnInstall->Height());
    imgPBTop->SetBounds(imgPBBK->Left(), imgPBBK->Top(), imgPBTop->Width(), imgPBTop->Height());
    ShowProgress(0);
    pnWelcome->BringToFront();
    // Hidden, not only covered: the keyboard and accessibility clients reach no control of a
    // page that is not shown.
    pnInstall->SetVisible(false);
    pnFinish->SetVisible(false);
    lblLicenseFile->SetURL(LicenseAgreementUrl());

    if (!state_.Settings.Silent && FolderChoiceWanted(state_.Settings.Config.FolderChoice())) {
        lblSelectFolder->SetCaption(
            LangText(state_.Settings.LangPath, L"btnSelectFolder", LangBuiltIn::btnSelectFolder));
        lblInstallTo->SetVisible(true);
        lblSelectFolder->SetVisible(true);
        ShowFolderChoice();
    }
}

void TfrmMain::SetFolderText(const std::wstring& text) {
    state_.Settings.FolderText = text;
    edFolder->SetText(text);
}

void TfrmMain::ShowFolderChoice() {
    if (!lblInstallTo->Visible())
        return;
    const std::wstring words =
        LangText(state_.Settings.LangPath, L"lblInstallTo", LangBuiltIn::lblInstallTo) + L" ";
    // A folder too long for the page's width is shortened in its middle;
    // accessibility clients get it whole.
    const int room = pnWelcome->Width() - 2 * Scale(5) - Scale(8) - lblSelectFolder->Width() -
                     MeasureLabelText(lblInstallTo->Font(), words, true).cx;
    lblInstallTo->SetCaption(words +
                             CompactPathToWidth(lblInstallTo->Font(), state_.Settings.FolderText, room));
    lblInstallTo->SetAccessibleName(words + state_.Settings.FolderText);
    // One line centred under the install button: the folder, then the link 8 pixels on.
    const int width = lblInstallTo->Width() + Scale(8) + lblSelectFolder->Width();
    const int left = std::max(Scale(5), (pnWelcome->Width() - width) / 2);
    lblInstallTo->SetLeft(left);
    lblSelectFolder->SetLeft(left + lblInstallTo->Width() + Scale(8));
}

void TfrmMain::ShowTexts(const WindowTexts& texts) {
    SetCaption(texts.Caption);
    lblProgreasTip->SetCaption(texts.ProgressTip);
    btnFinish->SetCaption(texts.FinishButton);
    btnInstall->SetCaption(texts.InstallButton);
    lblTitle->SetCaption(texts.Title);
    Application.SetTitle(Caption());
    if (texts.License && texts.LicenseLink) {
        lblLicense->SetCaption(*texts.License);
        lblLicenseFile->SetCaption(*texts.LicenseLink);
        licenseLinkPlaced_ = true;
        PlaceLicenseLink();
    }
    btnCheck->SetAccessibleName(lblLicense->AccessibleName());
    btnUnCheck->SetAccessibleName(lblLicense->AccessibleName());
    imgPBBK->SetAccessibleName(lblProgreasTip->AccessibleName());
}

void TfrmMain::PlaceLicenseLink() {
    lblLicenseFile->SetLeft(lblLicense->Left() + lblLicense->Width() + Scale(5));
}

void TfrmMain::AfterMonitorDpiChanged(int, int) {
    SetRoundRegion(Handle(), ClientWidth(), ClientHeight(), Scale(11));
    if (licenseLinkPlaced_)
        PlaceLicenseLink();
    ShowFolderChoice();
    ShowProgress(percentShown_);
}

void TfrmMain::FormClose(TCloseAction& action) {
    if (!sequence_.AllowClose())
        action = TCloseAction::caNone;
}

bool TfrmMain::FormCanResize(int&, int&) {
    return false;
}

bool TfrmMain::WindowMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    if (message == StatusMessage) {
        // The worker logs each file itself: by the time a report is handled it may be further on.
        if (wParam == StatusFinished)
            RunLog::Say(state_.Stage == RunStage::AwaitingProductRun ? SetupLogBuiltIn::logPostRunEnded
                                                                     : SetupLogBuiltIn::logWorkerEnded);
        sequence_.HandleStatusMessage(wParam, lParam);
        result = 0;
        return true;
    }
    if (message == UnpackProgressMessage) {
        sequence_.HandleUnpackProgress(wParam);
        result = 0;
        return true;
    }
    return false;
}

void TfrmMain::ShowProgress(int percent) {
    if (state_.Settings.Silent)
        return; // nobody sees the bar; a label measures its text at every change
    percentShown_ = percent;
    Skin::ShowProgress(*imgPBBK, *imgPBTop, *lblPercent, percent);
}

bool TfrmMain::RunningProductCheck() {
    if (state_.Settings.Names.MainExe.empty() || !IsProcessRunning(state_.Settings.Names.MainExe))
        return false;
    const std::wstring displayName = state_.Settings.Config.DisplayName();
    const std::wstring prompt = FormatOne(
        LangText(state_.Settings.LangPath, L"strTerminatExt", LangBuiltIn::strTerminatExt), displayName);
    return MessageBoxW(Handle(), prompt.c_str(), Application.Title().c_str(),
                       MB_OKCANCEL | MB_ICONQUESTION) == IDCANCEL;
}

void TfrmMain::BrowseAction() {
    const std::wstring current = state_.Settings.FolderText;
    const std::wstring title =
        LangText(state_.Settings.LangPath, L"btnSelectFolder", LangBuiltIn::btnSelectFolder);
    const bool preselect = DirectoryExists(current);

    // Asked again until the choice gives a folder the install action would take, or the user
    // cancels.
    for (;;) {
        wchar_t displayName[260] = {};
        BROWSEINFOW info{};
        info.hwndOwner = Handle();
        info.pszDisplayName = displayName;
        info.lpszTitle = title.c_str();
        // Without BIF_BROWSEFORCOMPUTER: it greys the OK button for everything but a computer,
        // so no folder could ever be chosen.
        info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
        info.lpfn = BrowseCallback;
        info.lParam = preselect ? reinterpret_cast<LPARAM>(current.c_str()) : 0;
        const UniqueCoTaskMemory<PIDLIST_ABSOLUTE> chosen(SHBrowseForFolderW(&info));
        if (!chosen)
            return;
        wchar_t path[261] = {};
        const bool havePath = SHGetPathFromIDListW(chosen.get(), path) != FALSE;
        if (!havePath || path[0] == L'\0')
            return;
        const std::wstring suffix = DefaultDirSuffix(state_.Settings.Config.DefaultDirName());
        const std::wstring candidate = WithTrailingBackslash(path) + suffix;
        const InstallFolderCheck check = CheckInstallFolder(candidate);
        if (check.Accepted()) {
            SetFolderText(candidate);
            ShowFolderChoice();
            return;
        }
        const std::wstring message =
            InstallFolderRefusalMessage(state_.Settings.LangPath, candidate, check.Refusal);
        MessageBoxW(Handle(), message.c_str(), Application.Title().c_str(), MB_ICONWARNING | MB_OK);
    }
}

void TfrmMain::ReportRefusedFolder(const std::wstring& message) {
    MessageBoxW(Handle(), message.c_str(), Application.Title().c_str(), MB_ICONWARNING | MB_OK);
    BrowseAction();
}

void TfrmMain::SetTipText(const std::wstring& text) {
    if (!state_.Settings.Silent)
        lblTip->SetCaption(text);
}

void TfrmMain::ShowProgressPage() {
    pnWelcome->SetVisible(false);
    imgWelcome->SetVisible(true);
    imgCloud->SetVisible(true);
    pnInstall->SetVisible(true);
    pnInstall->BringToFront();
}

void TfrmMain::ShowFinishPage() {
    pnInstall->SetVisible(false);
    imgWelcome->SetVisible(false);
    pnFinish->SetVisible(true);
    pnFinish->BringToFront();
}

void TfrmMain::ProcessMessages() {
    Application.ProcessMessages();
}
void TfrmMain::CloseWindow() {
    Close();
}
void TfrmMain::BringToForeground() {
    SetForegroundWindow(Handle());
}

void TfrmMain::ShowError(const std::wstring& message) {
    MessageBoxW(Handle(), message.c_str(), Application.Title().c_str(), MB_ICONERROR);
}

bool TfrmMain::ConfirmExit() {
    auto dialog = CreateOwnedForm<TfrmMessage>(this, *btnClose);
    dialog->ShowModal();
    return dialog->ExitConfirmed();
}

void TfrmMain::ReportNotEnoughSpace(const std::wstring& folderText) {
    const std::wstring text =
        FormatOne(LangText(state_.Settings.LangPath, L"strNotEnoughSpace", LangBuiltIn::strNotEnoughSpace),
                  folderText.substr(0, 2));
    MessageBoxW(Handle(), text.c_str(), Application.Title().c_str(), MB_ICONINFORMATION | MB_OK);
    BrowseAction();
}

void TfrmMain::btnCheckClick(TObject*) {
    btnCheck->SetVisible(false);
    btnUnCheck->SetVisible(true);
    btnInstall->SetEnabled(false);
    // The box that shows now, unchecked: a screen reader says the new state.
    NotifyAccessibleEvent(EVENT_OBJECT_STATECHANGE, btnUnCheck);
    Application.ProcessMessages();
}

void TfrmMain::btnUnCheckClick(TObject*) {
    btnCheck->SetVisible(true);
    btnUnCheck->SetVisible(false);
    btnInstall->SetEnabled(true);
    NotifyAccessibleEvent(EVENT_OBJECT_STATECHANGE, btnCheck);
    Application.ProcessMessages();
}

void TfrmMain::btnInstallClick(TObject*) {
    sequence_.RunInstallAction(state_.Settings.FolderText);
}

void TfrmMain::btnFinishClick(TObject*) {
    Close();
    StartProduct();
}

void TfrmMain::btnCloseClick(TObject*) {
    Close();
    if (state_.Installed())
        StartProduct();
}

void TfrmMain::OpenLog() {
    // The log, and the failures a box tells, speak the run's language from the first line,
    // before the work directory holds it.
    ChooseRunLanguage(state_.Settings);
    try {
        const ImageResource lang = FindImageResource(state_.Settings.LangResource.c_str(), L"FILE");
        RunLog::UseLanguage(std::string_view(reinterpret_cast<const char*>(lang.Data), lang.Size),
                            LangSection::Install);
    } catch (const SetupError&) {
        // Without its language the texts stay the built-in ones; the run ends at the resource.
    }
    const RunSwitches& switches = state_.Settings.Switches;
    if (!switches.Log)
        return;
    if (RunLog::Open(switches.LogPath).empty())
        return; // no safe place for it: the run goes on without a log
    RunLog::Say(SetupLogBuiltIn::logSetupProgram, {Application.ExeName()});
    RunLog::Say(SetupLogBuiltIn::logCommandLine, {GetCommandLineW()});
    const std::wstring dir =
        switches.InstallDir ? FormatOne(RunLog::Text(SetupLogBuiltIn::logDirSwitch), *switches.InstallDir)
                            : L"";
    RunLog::Line(
        RunLog::Text(state_.Settings.Silent ? SetupLogBuiltIn::logSilent : SetupLogBuiltIn::logInteractive) +
        dir);
}

void TfrmMain::StartProduct() {
    // Only a finished installation's own start program (StartProgram), by its full path in the
    // installation folder: never a program of that name found in the current folder.
    if (!state_.Installed() || state_.Settings.InstallDir.Text().size() < 3 ||
        state_.Settings.Names.StartProgram.empty())
        return;
    const std::wstring program = state_.Settings.InstallDir + state_.Settings.Names.StartProgram;
    if (!FileExists(program))
        return;
    ShellExecuteW(nullptr, L"open", program.c_str(), L"", nullptr, SW_SHOWNORMAL);
}

void TfrmMain::imgBKMouseDown(TObject*, TMouseButton, TShiftState, int, int) {
    DragWindow(Handle());
}
