#include <gtest/gtest.h>

#include <optional>

#include "TestSupport.h"
#include "app/RunStart.h"
#include "app/RunSwitches.h"
#include "base/WideString.h"

TEST(RunSwitches, ChannelComesFromTheWholeProgramPath) {
    const struct {
        const wchar_t* path;
        bool qq;
    } cases[] = {
        {L"C:\\Downloads\\setup_Q.exe", true},
        {L"D:\\my_qfiles\\setup.exe", true}, // the folder counts too
        {L"C:\\Downloads\\setup.exe", false},
        {L"C:\\Downloads\\setupq.exe", false},
    };
    for (const auto& c : cases) {
        RunSettings settings;
        ReadRunSwitches(settings, c.path, {});
        EXPECT_EQ(settings.QqChannel, c.qq) << ToUtf8(c.path);
    }
}

TEST(RunSwitches, SilentOnlyFromTheFirstArgument) {
    const struct {
        std::optional<std::wstring> first;
        bool silent;
    } cases[] = {
        {L"-VERYSILENT", true},  {L"/x-verysilent", true}, {L"-verysilentlater", true},
        {L"/verysilent", false}, {L"-silent", false},      {std::nullopt, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsSilentArgument(c.first), c.silent) << (c.first ? ToUtf8(*c.first) : "no argument");
}
