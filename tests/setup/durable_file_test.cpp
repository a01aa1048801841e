#include "setup/durable_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/core_rig.h"

namespace quartell::setup {
namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteText(const fs::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

bool Replace(const fs::path& chosen, const std::string& text) {
  TempFile f;
  if (!f.Create(chosen)) return false;
  const std::vector<uint8_t> bytes(text.begin(), text.end());
  return f.Commit(bytes);
}

mode_t ModeOf(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

// Only what the test made is in the folder: no temporary file was left behind.
std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(DurableFile, AReplacedFileKeepsItsPermissions) {
  test::TempDir dir;
  for (mode_t mode : {mode_t{0600}, mode_t{0640}, mode_t{0444}, mode_t{0755}}) {
    SCOPED_TRACE(mode);
    const fs::path file = dir.Path() / "clock.cfg";
    WriteText(file, "old");
    ASSERT_EQ(::chmod(file.c_str(), mode), 0);
    ASSERT_TRUE(Replace(file, "new"));
    EXPECT_EQ(ReadText(file), "new");
    EXPECT_EQ(ModeOf(file), mode);
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"clock.cfg"});
    fs::remove(file);
  }
}

TEST(DurableFile, ANewFileGetsWhatTheMaskLeaves) {
  test::TempDir dir;
  const mode_t old_mask = ::umask(027);
  const bool ok = Replace(dir.Path() / "new.alm", "x");
  ::umask(old_mask);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ModeOf(dir.Path() / "new.alm"), mode_t{0640});
}

// The name chosen is a link (relative or absolute, or a link to a link): the file it leads to
// gets the new contents and keeps its mode, and the link stays a link to it.
TEST(DurableFile, ALinkIsFollowedAndStaysALink) {
  test::TempDir dir;
  const fs::path store = dir.Path() / "store";
  fs::create_directories(store);
  const fs::path real = store / "real.cfg";
  struct Case {
    const char* name;
    fs::path link_target;  // what the chosen name points to
  };
  fs::create_symlink("store/real.cfg", dir.Path() / "middle.cfg");
  const Case cases[] = {
      {"relative.cfg", "store/real.cfg"},
      {"absolute.cfg", real},
      {"twice.cfg", "middle.cfg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteText(real, "old");
    ASSERT_EQ(::chmod(real.c_str(), 0600), 0);
    const fs::path chosen = dir.Path() / c.name;
    fs::create_symlink(c.link_target, chosen);
    ASSERT_TRUE(Replace(chosen, std::string("new ") + c.name));
    EXPECT_TRUE(fs::is_symlink(chosen));
    EXPECT_EQ(fs::read_symlink(chosen), c.link_target);
    EXPECT_EQ(ReadText(real), std::string("new ") + c.name);
    EXPECT_EQ(ModeOf(real), mode_t{0600});
    EXPECT_EQ(Names(store), std::vector<std::string>{"real.cfg"});
    fs::remove(chosen);
  }
  EXPECT_TRUE(fs::is_symlink(dir.Path() / "middle.cfg"));
}

TEST(DurableFile, ALinkToNothingYetCreatesTheFileItNames) {
  test::TempDir dir;
  const fs::path chosen = dir.Path() / "backup.cfg";
  fs::create_symlink("later.cfg", chosen);
  ASSERT_TRUE(Replace(chosen, "first"));
  EXPECT_TRUE(fs::is_symlink(chosen));
  EXPECT_EQ(ReadText(dir.Path() / "later.cfg"), "first");
}

TEST(DurableFile, ALoopOfLinksIsNotFollowedForEver) {
  test::TempDir dir;
  fs::create_symlink("b.cfg", dir.Path() / "a.cfg");
  fs::create_symlink("a.cfg", dir.Path() / "b.cfg");
  // Whatever becomes of the names, the call returns and leaves no temporary file behind.
  Replace(dir.Path() / "a.cfg", "x");
  for (const std::string& n : Names(dir.Path())) EXPECT_EQ(n.find(".part"), std::string::npos);
}

}  // namespace
}  // namespace quartell::setup
