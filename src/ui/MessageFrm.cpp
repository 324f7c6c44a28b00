#include "ui/MessageFrm.h"

#include "skin/Artwork.h"
#include "skin/Skin.h"
#include "skin/WindowUtils.h"

using Skin::FontHeight;

TfrmMessage::TfrmMessage(TComponent* owner, TZvVclImageButton& mainCloseButton)
    : TForm(owner), mainCloseButton_(mainCloseButton) {
    SetCaption(L"frmMessage");
    SetClientSize(415, 168);
    SetPosition(TPosition::poMainFormCenter);
    SetScaled(false);
    SetColor(clBtnFace);
    Font().SetName(L"Tahoma");
    Font().SetHeight(-11);

    Image1 = new TImage(this);
    Image1->SetParent(this);
    Image1->SetAutoSize(true);
    Image1->SetBounds(0, 0, 415, 168);
    LoadArtwork(Image1->Picture(), L"ART_DIALOG_BK");
    Image1->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        Image1MouseDown(s, b, sh, x, y);
    };

    lblDes = new TLabel(this);
    lblDes->SetParent(this);
    lblDes->SetBounds(155, 64, 242, 25);
    lblDes->SetTransparent(true);
    Skin::SetFont(lblDes->Font(), L"Tahoma", FontHeight(-21), Skin::Blue, fsBold);
    lblDes->SetCaption(L"确定要退出安装程序吗？");

    auto makeButton = [this](int left, int top, int width, int height) {
        return Skin::MakeButton(this, this, left, top, width, height);
    };

    btnClose = makeButton(363, 1, 40, 34);
    btnClose->SetAutoSize(true);
    btnClose->OnClick = [this](TObject* s) { btnCancelClick(s); };

    btnOK = makeButton(167, 118, 94, 34);
    Skin::LoadButtonPictures(*btnOK, L"ART_OK_NORMAL", L"ART_OK_OVER", L"ART_OK_DOWN");
    Skin::SetCentredCaption(*btnOK, FontHeight(-12), 0);
    btnOK->SetCaption(L"确定");
    btnOK->OnClick = [this](TObject* s) { btnOKClick(s); };

    btnCancel = makeButton(287, 118, 94, 34);
    btnCancel->SetAutoSize(true);
    Skin::SetCentredCaption(*btnCancel, FontHeight(-12), 0);
    btnCancel->SetCaption(L"取消");
    btnCancel->OnClick = [this](TObject* s) { btnCancelClick(s); };

    Skin::SetUpKeyboard(*btnOK, Skin::ButtonKind::Answer, 1);
    btnOK->SetDefault(true);
    Skin::SetUpKeyboard(*btnCancel, Skin::ButtonKind::Answer, 2);
    Skin::SetUpKeyboard(*btnClose, Skin::ButtonKind::Close, 3);
    btnClose->SetCancel(true);
    btnClose->SetAccessibleName(Skin::CloseCommandName(Handle()));
    ApplyScreenDpi();
}

void TfrmMessage::AfterMonitorDpiChanged(int, int) {
    SetRoundRegion(Handle(), ClientWidth(), ClientHeight(), Scale(9));
}

void TfrmMessage::FormCreate() {
    SetRoundRegion(Handle(), ClientWidth(), ClientHeight(), Scale(9));
    btnCancel->PicNormal().Assign(btnOK->PicNormal());
    btnCancel->PicMouseOn().Assign(btnOK->PicMouseOn());
    btnCancel->PicMouseDown().Assign(btnOK->PicMouseDown());
    btnClose->PicNormal().Assign(mainCloseButton_.PicNormal());
    btnClose->PicMouseOn().Assign(mainCloseButton_.PicMouseOn());
    btnClose->PicMouseDown().Assign(mainCloseButton_.PicMouseDown());
    exitConfirmed_ = false;
}

void TfrmMessage::btnOKClick(TObject*) {
    exitConfirmed_ = true;
    Close();
}

void TfrmMessage::btnCancelClick(TObject*) {
    Close();
}

void TfrmMessage::Image1MouseDown(TObject*, TMouseButton, TShiftState, int, int) {
    DragWindow(Handle());
}
