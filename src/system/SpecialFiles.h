#pragma once
// Files at the archive's root that the running system may hold open: the product's four
// shell-extension libraries and its service executable. They are cleared out of the way
// before the copy; the shell extensions are never copied (the product registers its own).
#include <optional>
#include <string>
#include <string_view>

class InstallJournal;

struct SpecialFileRule {
    std::wstring_view ItemName;         // the whole item path, lower case
    bool ShellExtension;                // unregistered first; never copied
    std::optional<bool> On64BitWindows; // the row applies only on this kind of Windows; none: any
    std::wstring_view AsidePattern; // name in the installation folder when moved aside; "%d" is the number
};

// The first row of the table whose condition holds for this item, or null. `itemName` is the
// item's whole path lower-cased, so only root items can match.
const SpecialFileRule* ChooseSpecialFileRule(std::wstring_view itemName, bool targetExists,
                                             bool is64BitWindows);
// One of the four shell-extension names, which are never copied whether a row applied or not.
bool IsShellExtensionName(std::wstring_view itemName);
// The pattern with its "%d" replaced by `number`.
std::wstring AsideName(std::wstring_view pattern, unsigned number);

// Runs the handling of a row for `target` in the installation folder `targetRoot`:
// unregister (shell extensions), delete, else move aside to the first free name and mark that
// file for deletion at restart. Failures are not reported. `journal` may be null.
void HandleSpecialFile(const SpecialFileRule& rule, const std::wstring& target,
                       const std::wstring& targetRoot, InstallJournal* journal);

// The parameters for unregistering a library silently: "/s /u", a blank, the quoted path.
std::wstring UnregisterParameters(const std::wstring& path);
