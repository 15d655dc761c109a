#include <Foundation/Foundation.h>

#include <gtest/gtest.h>

TEST(Runtime, FindsPublishedClassesByName) {
    EXPECT_EQ(NSClassFromString("NSObject"), &NSObject::description);
    EXPECT_EQ(NSClassFromString("NoSuchClass"), nullptr);
}
