#include "platform/error_report.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/debug_log.h"
#include "platform/platform_test_util.h"
#include "platform/read_whole_file.h"

namespace vorna {
namespace {

using testing::readFile;
using testing::ScopedEnv;
using testing::TempDir;
using testing::writeFile;

TEST(ErrorReportTest, EveryCodeHasItsMessage) {
  const char* const expected[] = {
      "An unknown error occurred",
      "Out of memory",
      "Bitmap could not be loaded",
      "Colors file could not be loaded",
      "Invalid patch/bank format",
      "This file was created with a more recent version of the program.\n"
      "Please go to https://www.kestrum.com/vorna to download an upgrade.",
      "Error writing file",
      "Error opening file",
      "Error reading file",
  };
  for (int code = 0; code < 9; ++code)
    EXPECT_STREQ(errorMessage(static_cast<ErrorCode>(code)), expected[code]);
  EXPECT_STREQ(errorMessage(static_cast<ErrorCode>(9)), expected[0]);
  EXPECT_STREQ(errorMessage(static_cast<ErrorCode>(-1)), expected[0]);
}

TEST(ErrorReportTest, ReportsCarryMessageDetailAndCaption) {
  ErrorCapture capture;
  reportError(ErrorCode::kOpenError, kErrorCaption, "/home/me/bass.fxb");
  reportError(ErrorCode::kOutOfMemory);
  reportError(ErrorCode::kInvalidFormat, kErrorCaption, "");
  reportError(ErrorCode::kReadError, "Other", std::string("/x"));
  reportErrorBox("cant alloc vsti", "error");

  auto reports = capture.reports();
  ASSERT_EQ(reports.size(), 5u);
  EXPECT_EQ(reports[0].text, "Error opening file\n/home/me/bass.fxb");
  EXPECT_EQ(reports[0].caption, "Vorna Error");
  EXPECT_EQ(reports[1].text, "Out of memory");
  EXPECT_EQ(reports[1].caption, "Vorna Error");
  EXPECT_EQ(reports[2].text, "Invalid patch/bank format");
  EXPECT_EQ(reports[3].text, "Error reading file\n/x");
  EXPECT_EQ(reports[3].caption, "Other");
  EXPECT_EQ(reports[4].text, "cant alloc vsti");
  EXPECT_EQ(reports[4].caption, "error");
}

TEST(ErrorReportTest, CapturesNestAndRestoreTheDefault) {
  {
    ErrorCapture outer;
    {
      ErrorCapture inner;
      reportError(ErrorCode::kWriteError);
      EXPECT_EQ(inner.count(), 1u);
    }
    reportError(ErrorCode::kWriteError);
    EXPECT_EQ(outer.count(), 1u);
  }
  // With no capture left, reports go to standard error again.
  ::testing::internal::CaptureStderr();
  reportError(ErrorCode::kOpenError, kErrorCaption, "/x.fxp");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Vorna Error: Error opening file\n/x.fxp\n");
}

TEST(DebugLogTest, GoesToTheLogFileOrStandardError) {
  TempDir dir;
  std::string log = dir / "vorna.log";
  std::string longText(2000, 'x');
  {
    ScopedEnv env("VORNA_LOG", log.c_str());
    debugLog("controls collision: %d\n", 12);
    debugLog("%s|\n", longText.c_str());
  }
  EXPECT_EQ(readFile(log), "controls collision: 12\n" + longText + "|\n");

  ScopedEnv env("VORNA_LOG", nullptr);
  ::testing::internal::CaptureStderr();
  debugLog("*** invalid tag: %d / %d\n", 900, 844);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "*** invalid tag: 900 / 844\n");
}

TEST(ReadWholeFileTest, ReadsEveryByte) {
  TempDir dir;
  std::string content(100000, '\0');
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 31 + 7);
  writeFile(dir / "bank.fxb", content);
  writeFile(dir / "empty.fxp", "");
  ErrorCapture capture;
  std::vector<uint8_t> bytes = readWholeFile(dir / "bank.fxb");
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), content);
  EXPECT_TRUE(readWholeFile(dir / "empty.fxp").empty());
  EXPECT_EQ(capture.count(), 0u);
}

TEST(ReadWholeFileTest, WriteProtectedFilesLoad) {
  TempDir dir;
  std::string path = dir / "factory.fxb";
  writeFile(path, "CcnK");
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  int result = testing::runUnprivileged([&path] {
    ErrorCapture capture;
    std::vector<uint8_t> bytes = readWholeFile(path);
    return std::string(bytes.begin(), bytes.end()) == "CcnK" && capture.count() == 0 ? 0 : 1;
  });
  EXPECT_EQ(result, 0);
}

TEST(ReadWholeFileTest, FilesThatCannotBeOpenedReportTheirPath) {
  TempDir dir;
  for (const std::string& path : {dir / "missing.fxb", dir.path()}) {
    SCOPED_TRACE(path);
    ErrorCapture capture;
    EXPECT_TRUE(readWholeFile(path).empty());
    auto reports = capture.reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].text, "Error opening file\n" + path);
    EXPECT_EQ(reports[0].caption, "Vorna Error");
  }
}

}  // namespace
}  // namespace vorna
