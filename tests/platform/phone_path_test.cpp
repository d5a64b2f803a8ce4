#include "platform/base/phone_path.h"
#include "tests/support/files.h"

#include <gtest/gtest.h>

namespace {

TEST(PhonePath, LiesBelowTheRootOnlyWhileOneIsSet)
{
    qputenv("UQX_ROOT", "/phones/città/");
    EXPECT_EQ(uqx::phonePath("/diska/"), "/phones/città/diska/");

    qunsetenv("UQX_ROOT");
    EXPECT_EQ(uqx::phonePath("/diska/"), "/diska/");
}

} // namespace
