#include "iupgtk.h"
#include "iupgtk_test.h"

#include <gtest/gtest.h>

TEST(Smoke, Opens)
{
    int argc = 0;
    char** argv = nullptr;
    ASSERT_EQ(IupOpen(&argc, &argv), IUP_NOERROR);
    IupClose();
}
