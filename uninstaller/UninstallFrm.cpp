#include "UninstallFrm.h"

#include "base/WideString.h"
#include "skin/Artwork.h"
#include "skin/FittedLabels.h"
#include "skin/Skin.h"
#include "skin/WindowUtils.h"

using Skin::FontHeight;

TfrmUninstall::TfrmUninstall(TComponent* owner, UninstallSession* session)
    : TForm(owner), session_(*session) {
    Skin::SetUpMainWindow(*this);
    BuildControls();
    ApplyScreenDpi();
}

void TfrmUninstall::BuildControls() {
    auto image = [this](TControl* parent, int left, int top, int width, int height, const wchar_t* art) {
        TImage* picture = Skin::MakePicture(this, parent, left, top, width, height);
        LoadArtwork(picture->Picture(), art);
        return picture;
    };
    auto button = [this](TControl* parent, int left, int top, int width, int height) {
        return Skin::MakeButton(this, parent, left, top, width, height);
    };
    auto drag = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        imgBKMouseDown(s, b, sh, x, y);
    };
    // The confirm page's two answers share the exit dialog's pictures and caption look.
    auto answer = [&button](TControl* parent, int left, int top) {
        TZvVclImageButton* b = button(parent, left, top, 94, 34);
        Skin::LoadButtonPictures(*b, L"ART_OK_NORMAL", L"ART_OK_OVER", L"ART_OK_DOWN");
        Skin::SetCentredCaption(*b, FontHeight(-12), 0);
        return b;
    };

    imgBK = image(this, 0, 0, 618, 399, L"ART_BK");
    imgBK->OnMouseDown = drag;
    imgCloud = image(this, 79, 48, 460, 240, L"ART_CLOUD");
    imgCloud->OnMouseDown = drag;
    btnClose = button(this, 552, 1, 40, 34);
    Skin::LoadButtonPictures(*btnClose, L"ART_CLOSE_NORMAL", L"ART_CLOSE_OVER", L"ART_CLOSE_DOWN");
    btnClose->OnClick = [this](TObject* s) { btnCloseClick(s); };
    Skin::SetUpKeyboard(*btnClose, Skin::ButtonKind::Close, 9);
    btnClose->SetCancel(true); // Esc: the close button, refused while the removal runs
    btnClose->SetAccessibleName(Skin::CloseCommandName(Handle()));

    lblTitle = Skin::MakeFittedLabel(this, this, 209, 5, FittedLabels::UninstallTitle, clWhite);

    pnConfirm = Skin::MakePage(this, this, 30, 40);
    pnConfirm->OnMouseDown = drag;
    lblTip = Skin::MakeFittedLabel(this, pnConfirm, 0, 240, FittedLabels::UninstallTip, Skin::Grey);
    lblUndone = Skin::MakeLabel(this, pnConfirm, 20, 266, 520, 16);
    lblUndone->SetAutoSize(false);
    lblUndone->SetAlignment(TAlignment::taCenter);
    lblUndone->SetFitToBox(true);
    lblUndone->SetShowAccelChar(false);
    Skin::SetLabelFont(*lblUndone, L"Tahoma", FontHeight(-12), Skin::Grey);
    lblUndone->SetVisible(false);
    btnOK = answer(pnConfirm, 167, 290);
    btnOK->OnClick = [this](TObject* s) { btnOKClick(s); };
    btnCancel = answer(pnConfirm, 299, 290);
    btnCancel->OnClick = [this](TObject* s) { btnCancelClick(s); };
    Skin::SetUpKeyboard(*btnOK, Skin::ButtonKind::Answer, 1);
    btnOK->SetDefault(true);
    Skin::SetUpKeyboard(*btnCancel, Skin::ButtonKind::Answer, 2);

    pnProgress = Skin::MakePage(this, this, 30, 40);
    const Skin::ProgressDisplay progress = Skin::MakeProgressDisplay(this, pnProgress, true);
    lblProgreasTip = progress.Tip;
    imgPBBK = progress.Bar;
    imgPBTop = progress.Filled;
    lblPercent = progress.Percent;

    pnFinish = Skin::MakePage(this, this, 30, 40);
    lblStep3 = Skin::MakeFittedLabel(this, pnFinish, 0, 215, FittedLabels::UninstallFinished, Skin::Blue);
    lblNote = Skin::MakeLabel(this, pnFinish, 20, 244, 520, 16);
    lblNote->SetAutoSize(false);
    lblNote->SetAlignment(TAlignment::taCenter);
    lblNote->SetFitToBox(true);
    Skin::SetLabelFont(*lblNote, L"Tahoma", FontHeight(-12), Skin::Grey);
    btnFinish = button(pnFinish, 198, 264, 162, 79);
    Skin::LoadButtonPictures(*btnFinish, L"ART_BTN_NORMAL", L"ART_BTN_OVER", L"ART_BTN_DOWN");
    Skin::SetCentredCaption(*btnFinish, FontHeight(-22), -10);
    btnFinish->OnClick = [this](TObject* s) { btnFinishClick(s); };
    Skin::SetUpKeyboard(*btnFinish, Skin::ButtonKind::Big, 3);
    btnFinish->SetDefault(true);
}

void TfrmUninstall::FormCreate() {
    SetRoundRegion(Handle(), ClientWidth(), ClientHeight(), Scale(11));
}

void TfrmUninstall::AfterMonitorDpiChanged(int, int) {
    SetRoundRegion(Handle(), ClientWidth(), ClientHeight(), Scale(11));
}

void TfrmUninstall::FormShow() {
    if (shown_)
        return;
    shown_ = true;
    const std::optional<UninstallExit> refusal = session_.Prepare();
    const UninstallTexts& texts = session_.Texts();
    SetCaption(texts.Caption);
    Application.SetTitle(texts.Caption);
    lblTitle->SetCaption(texts.Title);
    lblTip->SetCaption(texts.ConfirmTip);
    btnOK->SetCaption(texts.OkButton);
    btnCancel->SetCaption(texts.CancelButton);
    lblProgreasTip->SetCaption(texts.ProgressTip);
    imgPBBK->SetAccessibleName(lblProgreasTip->AccessibleName());
    btnFinish->SetCaption(texts.FinishButton);
    lblStep3->SetCaption(texts.Finished);
    ShowProgress(0);
    ShowPage(pnConfirm);
    // An interrupted setup undone first: a line on the confirm page, and where backups had to be
    // kept, a message that names their folder (too long a path for the line).
    std::wstring undone;
    if (const std::optional<std::wstring>& kept = session_.UndoneRun()) {
        undone = texts.Undone;
        lblUndone->SetCaption(undone);
        lblUndone->SetVisible(true);
        if (!kept->empty()) {
            undone += L" " + FormatOne(texts.UndoneKept, *kept);
            if (!refusal)
                MessageBoxW(Handle(), undone.c_str(), texts.Caption.c_str(), MB_OK | MB_ICONWARNING);
        }
    }
    if (refusal) {
        exitCode_ = *refusal;
        std::wstring message = *refusal == UninstallExit::NothingToRemove ? texts.Nothing : texts.BadRecord;
        if (!undone.empty())
            message = undone + L"\n\n" + message;
        MessageBoxW(nullptr, message.c_str(), texts.Caption.c_str(), MB_OK | MB_ICONINFORMATION);
        // Posted: the window is being shown right now.
        PostMessageW(Handle(), WM_CLOSE, 0, 0);
    }
}

void TfrmUninstall::ShowPage(TImagePanel* page) {
    for (TImagePanel* p : {pnConfirm, pnProgress, pnFinish})
        p->SetVisible(p == page);
    page->BringToFront();
}

void TfrmUninstall::ShowProgress(int percent) {
    Skin::ShowProgress(*imgPBBK, *imgPBTop, *lblPercent, percent);
}

void TfrmUninstall::btnOKClick(TObject*) {
    if (removing_ || !pnConfirm->Visible())
        return;
    const UninstallTexts& texts = session_.Texts();
    if (session_.ProductRunning() &&
        MessageBoxW(Handle(), texts.RunningProduct.c_str(), texts.Caption.c_str(),
                    MB_OKCANCEL | MB_ICONQUESTION) == IDCANCEL) {
        exitCode_ = UninstallExit::Cancelled;
        Close();
        return;
    }
    removing_ = true;
    ShowPage(pnProgress);
    Repaint();
    Application.ProcessMessages();
    session_.StopProduct();
    exitCode_ = session_.Remove([this](size_t done, size_t total) {
        ShowProgress(total == 0 ? 100 : static_cast<int>(done * 100 / total));
        Application.ProcessMessages();
    });
    ShowProgress(100);
    removing_ = false;

    std::wstring note;
    if (exitCode_ == UninstallExit::RemovedAtRestart)
        note = texts.AtRestart;
    if (exitCode_ == UninstallExit::Failed) {
        note = texts.Left;
        for (const std::wstring& line : session_.Outcome().Left)
            note += L" " + line;
    }
    lblNote->SetCaption(note);
    lblNote->SetShowAccelChar(false);
    ShowPage(pnFinish);
}

void TfrmUninstall::btnCancelClick(TObject*) {
    exitCode_ = UninstallExit::Cancelled;
    Close();
}

void TfrmUninstall::btnFinishClick(TObject*) {
    Close();
}

void TfrmUninstall::btnCloseClick(TObject*) {
    Close();
}

void TfrmUninstall::FormClose(TCloseAction& action) {
    if (removing_)
        action = TCloseAction::caNone;
}

bool TfrmUninstall::FormCanResize(int&, int&) {
    return false;
}

void TfrmUninstall::imgBKMouseDown(TObject*, TMouseButton, TShiftState, int, int) {
    DragWindow(Handle());
}
