// The test log styles. The binary runs in a private /tmp (tools/isolate), so it owns /tmp/tclog.
#include <veyra/tclog.h>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <source_location>
#include <string>

namespace {

namespace tclog = veyra::tclog;

// A log that cannot be opened gives an empty string, just as an empty file does, so a test that
// must tell the two apart also asks log_exists.
std::string log_text() {
  std::ifstream in(tclog::path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_log(const std::string& text) { std::ofstream(tclog::path, std::ios::binary) << text; }

// True for a directory of that name as well, and a symbolic link is followed to its target.
bool log_exists() {
  struct stat st {};
  return ::stat(tclog::path, &st) == 0;
}

// A module's own logging function: the line recorded is its caller's.
template <typename... Args>
void module_log(tclog::Located message, Args... args) {
  // Hands on the Located object, not its bare text, so the line captured at module_log's caller
  // survives this extra call.
  tclog::sensor(message, args...);
}

class TestLog : public ::testing::Test {
 protected:
  // Removes whatever an earlier test left: unlink takes a file or a link, rmdir an empty
  // directory, and the call that does not fit simply fails.
  void SetUp() override {
    ::unlink(tclog::path);
    ::rmdir(tclog::path);
  }
  // The held log is closed even when a test stopped early at an ASSERT, so no open stream leaks
  // into the next test.
  void TearDown() override {
    tclog::close_held();
    ::rmdir(tclog::path);
  }
  // Makes /tmp/tclog impossible to open as a file.
  static void block_log() { ASSERT_EQ(::mkdir(tclog::path, 0700), 0); }
};

TEST_F(TestLog, PerMessageWritesCarryTheirOwnLineAndTag) {
  write_log("kept ");
  // The line number is read on the same source line as the logging call; put on two lines,
  // expected and recorded numbers would differ by one.
  const unsigned first = std::source_location::current().line(); tclog::sensor("value %d\\n", 5);
  const unsigned second = std::source_location::current().line(); module_log("%s failed\\n", "call");
  // The surviving "kept " proves appending. In these literals "\\n" is a backslash and an n, which
  // the log must hold as two characters.
  EXPECT_EQ(log_text(), "kept [Line : " + std::to_string(first) + "][Context_Manager_ITC] value 5\\n" +
                            "[Line : " + std::to_string(second) + "][Context_Manager_ITC] call failed\\n");
  EXPECT_EQ(g_fpLog, nullptr);
}

TEST_F(TestLog, PerMessagePrefixesOfTheOtherModules) {
  const unsigned widget = std::source_location::current().line(); tclog::widget_viewer("ready\\n");
  tclog::widget_viewer.plain("Starting test : %s\\n", "ITc_widget");
  // This style puts its own separator before the prefix and no space after the tag; the space
  // before "done" comes from the message.
  const unsigned service = std::source_location::current().line(); tclog::service_app(" done %d", 1);
  EXPECT_EQ(log_text(), "[Line : " + std::to_string(widget) + "][WIDGET_SERVICE_ITC] ready\\n" +
                            "Starting test : ITc_widget\\n" + "\\n[Line : " + std::to_string(service) +
                            "][AppcoreAgent_ITc] done 1");
}

TEST_F(TestLog, UnopenableLogSkipsTheMessageWithOneLineEach) {
  block_log();
  ::testing::internal::CaptureStderr();
  tclog::sensor("lost %d\\n", 1);
  tclog::widget_viewer.plain("lost\\n");
  EXPECT_EQ(g_fpLog, nullptr);
  tclog::open_held();
  EXPECT_EQ(fpLog, nullptr);
  tclog::gles("\\n[%s] lost %d", 2);
  tclog::close_held();
  const std::string line = "/tmp/tclog not written: it is a directory; the path still holds what was there before\n";
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), line + line + line);
}

TEST_F(TestLog, StaleLogRemovalTakesAFileOrAnEmptyDirectory) {
  write_log("previous run");
  tclog::remove_stale_log();
  EXPECT_FALSE(log_exists());
  tclog::remove_stale_log();
  EXPECT_FALSE(log_exists());
  tclog::sensor("fresh");
  EXPECT_EQ(log_text().find("previous"), std::string::npos);

  // The "fresh" message created a file, which must go before mkdir can use the name.
  ASSERT_EQ(::unlink(tclog::path), 0);
  block_log();
  tclog::remove_stale_log();
  EXPECT_FALSE(log_exists()) << "an empty directory of the log's name is removed too";
}

TEST_F(TestLog, HeldLogTruncatesAndTakesTheTagFirst) {
  write_log("previous run");
  tclog::open_held();
  ASSERT_NE(fpLog, nullptr);
  // The tag is passed ahead of the caller's arguments, so it fills %s and 501 fills %d.
  tclog::gles("\n[%s] frames %d", 501);
  tclog::storage("created %s", "file");
  tclog::close_held();
  EXPECT_EQ(fpLog, nullptr);
  // A second close and a message after it must do nothing; the expected text therefore ends at
  // "created file".
  tclog::close_held();
  tclog::gles("after close");
  EXPECT_EQ(log_text(), "\n[OPENGL2_CTC] frames 501\\n[CTS_FILESYSTEMPERMISSION_CTC]created file");
}

TEST_F(TestLog, HeldLogOpenedAndClosedIsEmpty) {
  write_log("previous run");
  tclog::open_held();
  tclog::close_held();
  EXPECT_TRUE(log_exists());
  EXPECT_EQ(log_text(), "");
}

TEST_F(TestLog, ASymbolicLinkAtAFixedPathIsReplacedNotFollowed) {
  for (const char* mode : {"a", "w"}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(::symlink("/tmp/elsewhere", tclog::path), 0);
    FILE* const stream = tclog::open_fixed(tclog::path, mode);
    ASSERT_NE(stream, nullptr);
    std::fputs("fresh", stream);
    tclog::close_fixed(stream, tclog::path);
    struct stat st {};
    ASSERT_EQ(::lstat(tclog::path, &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(log_text(), "fresh");
    EXPECT_NE(::stat("/tmp/elsewhere", &st), 0) << "the link's target is not made";
    ::unlink(tclog::path);
  }
}

}  // namespace
