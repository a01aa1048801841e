// The help pages in the source tree: every help context number a window sets opens a page of
// its own in both languages, and each page can be reached from the language's contents.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// The contexts the program's windows set when they are activated: the main window, the
// connection settings window by mode (serial, network, module address), the enforced
// connection, every parameter and information window, the comparison with a file and the events.
constexpr int kContexts[] = {3,  4,  8,  9,  10, 12, 13, 14, 24, 25,
                             26, 27, 29, 30, 31, 34, 41, 42, 43, 60};

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class HelpPages : public ::testing::TestWithParam<const char*> {};

TEST_P(HelpPages, EveryContextHasAPageLinkedFromTheContents) {
  const fs::path dir = fs::path(QUARTELL_SOURCE_DIR) / "help" / GetParam();
  const std::string index = ReadFile(dir / "index.html");
  ASSERT_FALSE(index.empty()) << dir;
  for (int context : kContexts) {
    const std::string name = std::to_string(context) + ".html";
    const std::string page = ReadFile(dir / name);
    EXPECT_NE(page.find("<h1>"), std::string::npos) << dir / name << " is missing or has no title";
    EXPECT_NE(page.find("href=\"index.html\""), std::string::npos)
        << dir / name << " does not lead back to the contents";
    EXPECT_NE(index.find("href=\"" + name + "\""), std::string::npos)
        << "the contents of " << dir << " do not link " << name;
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, HelpPages, ::testing::Values("en", "de"));

}  // namespace
