// The main of every GoogleTest program the test suite registers. A run with
// a failure ends with status 1; a run in which nothing failed but a test was
// skipped ends with kSkippedStatus, which ctest reports as a skip (see
// tests/CMakeLists.txt), so that a skipped test is never counted as passed.
#include <gtest/gtest.h>

namespace {
constexpr int kSkippedStatus = 77;
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (RUN_ALL_TESTS() != 0) return 1;
    return ::testing::UnitTest::GetInstance()->skipped_test_count() > 0 ? kSkippedStatus : 0;
}
