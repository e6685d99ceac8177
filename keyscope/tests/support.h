// What keyscope's handler tests share: one open windowing layer for the whole
// test program, a scratch folder as working directory, and captured output.
#pragma once

#include "iupgtk_test.h"
#include "keyscope.h"
#include "testing.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <functional>
#include <string>

namespace support {

class LayerEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        static char name[] = "keyscope_tests";
        static char* args[] = {name, nullptr};
        int argc = 1;
        char** argv = args;
        ASSERT_NE(IupOpen(&argc, &argv), IUP_ERROR) << "no display: run under xvfb-run";
    }
    void TearDown() override
    {
        cdKillCanvas(cd);
        cd = nullptr;
        IupClose();
    }
};

inline const ::testing::Environment* const layer_environment =
    ::testing::AddGlobalTestEnvironment(new LayerEnvironment);

// Every test runs in a fresh folder of its own, so relative names land there.
class InScratch : public ::testing::Test {
protected:
    void SetUp() override
    {
        char here[PATH_MAX];
        ASSERT_NE(getcwd(here, sizeof here), nullptr);
        before_ = here;
        ASSERT_EQ(chdir(scratch.path().c_str()), 0);
    }
    void TearDown() override { ASSERT_EQ(chdir(before_.c_str()), 0); }

    ScratchDir scratch;

private:
    std::string before_;
};

// Everything `work` prints on standard output.
inline std::string output_of(const std::function<void()>& work)
{
    std::fflush(stdout);
    ::testing::internal::CaptureStdout();
    work();
    std::fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
}

// P as the record holds it, or "none" when it holds no value.
inline std::string keys_held()
{
    return db_keys_held() ? text_of(Spdb.mKeys) : "none";
}

// Presses "Open" and chooses `path` in its file dialog.
inline std::string open_database(const std::string& path)
{
    return output_of([&] {
        iupTestAnswerFileDlg(path.c_str());
        EXPECT_EQ(btnOpenCallback(nullptr), IUP_DEFAULT);
    });
}

}  // namespace support
