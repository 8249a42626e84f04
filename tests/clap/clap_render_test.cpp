// vorna-render --clap: the same file through the CLAP module as through the VST 2 module.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#ifdef RENDER_TOOL
namespace vorna::test {
namespace {

std::vector<char> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(ClapRender, RendersTheSameFileAsThroughVst2) {
  const std::string base = "/tmp/vorna-clap-render-" + std::to_string(getpid());
  const std::string common = " --program 'Reed Keys' --set Level=0.6 --note 60 --length 0.4 --tail 0.2"
                             " --block-pattern 100,512,37 --format float ";
  const std::string quiet = " > /dev/null 2>&1";
  ASSERT_EQ(0, std::system((std::string(RENDER_TOOL) + " --clap" + common + base + "-clap.wav" + quiet).c_str()));
  ASSERT_EQ(0, std::system((std::string(RENDER_TOOL) + common + base + "-vst2.wav" + quiet).c_str()));
  const std::vector<char> clap = readFile(base + "-clap.wav"), vst2 = readFile(base + "-vst2.wav");
  EXPECT_GT(clap.size(), 44100u * 0.5 * 8);
  EXPECT_TRUE(clap == vst2) << "the CLAP render differs";
  std::remove((base + "-clap.wav").c_str());
  std::remove((base + "-vst2.wav").c_str());
  // Options the CLAP path does not take are refused up front.
  EXPECT_NE(0, std::system((std::string(RENDER_TOOL) + " --clap --fxb x.fxb --note 60 " + base + ".wav" + quiet).c_str()));
}

}  // namespace
}  // namespace vorna::test
#endif
