// The running test's name as one folder name (parameterised tests carry a '/').
#pragma once

#include <algorithm>
#include <gtest/gtest.h>
#include <string>

namespace kinglet::platman::testing {

inline std::string TestFolderName() {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '-');
    return name;
}

} // namespace kinglet::platman::testing
