#include <gtest/gtest.h>

#include "base/WideString.h"

TEST(Text, FormatOneReplacesOnlyTheFirstTextPlaceholder) {
    EXPECT_EQ(FormatOne(L"%s - Install program", L"Tonvia"), L"Tonvia - Install program");
    EXPECT_EQ(FormatOne(L"no placeholder", L"Tonvia"), L"no placeholder");
    EXPECT_EQ(FormatOne(L"%s and %s", L"A"), L"A and %s");
    EXPECT_EQ(FormatOne(L"%d%% of %s", L"A"), L"%d% of A");
    EXPECT_EQ(FormatOne(L"trailing %", L"A"), L"trailing %");
}
