// The uninstall program placed in the installation folder. It travels inside the setup program
// as a resource; the uninstall entry and the uninstall shortcut start it.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    MessageBoxW(nullptr, L"The uninstaller of this product is not available yet.", L"Uninstall",
                MB_ICONINFORMATION);
    return 0;
}
