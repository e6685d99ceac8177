#include "testing.h"

#include <gtest/gtest.h>

TEST(Keyrender, Placeholder) { SUCCEED(); }
