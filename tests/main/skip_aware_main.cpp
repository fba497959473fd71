// The main of every test suite: GoogleTest's, except that a suite whose tests all skipped
// themselves (and none failed) exits with CSkippedExitCode, so that ctest reports it as skipped
// rather than passed. Every suite sees the same fonts (a suite that set its own configuration
// before main keeps it).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#ifdef _WIN32
#include "platform/KVX_Font.h"
#endif

namespace {
constexpr int CSkippedExitCode = 77;
}

int main(int argc, char** argv) {
#ifndef _WIN32
  setenv("FONTCONFIG_FILE", KVX_TEST_FONTS_CONF, 0);
#else
  // The same DejaVu files as on Linux, for this process only, so that text pixels do not depend
  // on the faces the machine (or Wine's prefix) has.
  const std::string Files = KVX_TEST_FONT_FILES;
  for (size_t Start = 0; Start < Files.size();) {
    const size_t End = std::min(Files.find('|', Start), Files.size());
    kvx::AddFontFile(Files.substr(Start, End - Start));
    Start = End + 1;
  }
#endif
  testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
  if (result == 0 && unit.test_to_run_count() > 0 && unit.skipped_test_count() == unit.test_to_run_count())
    return CSkippedExitCode;
  return result;
}
