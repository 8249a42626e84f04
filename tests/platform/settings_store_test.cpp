#include "platform/settings_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <clocale>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform_test_util.h"

namespace vorna {
namespace {

using testing::listFolder;
using testing::readFile;
using testing::ScopedEnv;
using testing::TempDir;
using testing::writeFile;

class SettingsStoreTest : public ::testing::Test {
 protected:
  TempDir dir_;
  // The folder does not exist yet: the first write makes it.
  std::string file_ = dir_ / "Kestrum/Vorna.conf";
};

TEST_F(SettingsStoreTest, MissingFileGivesDefaultsAndIsNotCreatedByReads) {
  SettingsStore store(file_);
  EXPECT_FALSE(store.getString("MidiOut"));
  EXPECT_EQ(store.getInt("MidiOut", 0), 0);
  EXPECT_EQ(store.getInt("MidiOut", 7), 7);
  EXPECT_FLOAT_EQ(store.getFloat("DefaultGain", 1.0f), 1.0f);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "Kestrum"));
}

TEST_F(SettingsStoreTest, NumbersAreReadFromTheLeadingText) {
  struct Case {
    const char* text;
    int asInt;
    float asFloat;
  };
  const Case cases[] = {
      {"0.5", 0, 0.5f},
      {"abc", 0, 0.0f},
      {"2", 2, 2.0f},
      {"1", 1, 1.0f},
      {" 12abc", 12, 12.0f},
      {"-3", -3, -3.0f},
      {"+4", 4, 4.0f},
      {"1e3", 1, 1000.0f},
      {"", 0, 0.0f},
      {".25", 0, 0.25f},
      {"+-1", 0, 0.0f},
      {"nan", 0, 0.0f},
      {"1e999", 1, 0.0f},
      {"99999999999", INT_MAX, 1e11f},
      {"-99999999999", INT_MIN, -1e11f},
  };
  SettingsStore store(file_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_TRUE(store.setString("Value", c.text));
    EXPECT_EQ(store.getInt("Value", 123), c.asInt);
    EXPECT_FLOAT_EQ(store.getFloat("Value", 123.0f), c.asFloat);
  }
}

// Hosts may run with a locale whose decimal separator is a comma.
TEST_F(SettingsStoreTest, FloatsIgnoreTheHostLocale) {
  // Build a German locale into the scratch folder (localedef ships with libc).
  std::string command = "localedef -i de_DE -f UTF-8 " + (dir_ / "de_DE.UTF-8") + " >/dev/null 2>&1";
  ScopedEnv locales("LOCPATH", dir_.path().c_str());
  std::string saved = std::setlocale(LC_NUMERIC, nullptr);
  if (std::system(command.c_str()) != 0 || !std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
    GTEST_SKIP() << "no locale with a decimal comma available";
  }
  SettingsStore store(file_);
  bool written = store.setString("DefaultGain", "0.5");
  float gain = store.getFloat("DefaultGain", 1.0f);
  std::setlocale(LC_NUMERIC, saved.c_str());
  ASSERT_TRUE(written);
  EXPECT_FLOAT_EQ(gain, 0.5f);
}

TEST_F(SettingsStoreTest, ValuesRoundTripWhateverTheyHold) {
  const std::string values[] = {
      "",
      "C:\\presets\\",
      "two\nlines\r\nand a return",
      "literal \\n stays literal",
      "a=b=c",
      "  leading and trailing blanks  ",
      "# not a comment",
      "Grüße \xff\x01",
      "trailing backslash\\",
  };
  SettingsStore store(file_);
  for (size_t i = 0; i < std::size(values); ++i) {
    ASSERT_TRUE(store.setString("v" + std::to_string(i), values[i]));
  }
  SettingsStore other(file_);
  for (size_t i = 0; i < std::size(values); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(other.getString("v" + std::to_string(i)), values[i]);
  }
  // One line per value: line breaks inside values never split an entry.
  std::string content = readFile(file_);
  size_t entries = 0;
  for (size_t at = 0; (at = content.find("\nv", at)) != std::string::npos; ++at) ++entries;
  EXPECT_EQ(entries, std::size(values));
}

TEST_F(SettingsStoreTest, SetIntOverwritesAndNullTextDeletes) {
  SettingsStore store(file_);
  ASSERT_TRUE(store.setInt("MidiOut", 1));
  ASSERT_TRUE(store.setInt("MidiOut", -42));
  EXPECT_EQ(store.getString("MidiOut"), "-42");
  ASSERT_TRUE(store.setString("MidiOut", nullptr));
  EXPECT_FALSE(store.getString("MidiOut"));
  EXPECT_EQ(store.getInt("MidiOut", 5), 5);
  EXPECT_EQ(readFile(file_).find("MidiOut"), std::string::npos);
}

TEST_F(SettingsStoreTest, InvalidNamesAreRefusedWithoutWriting) {
  SettingsStore store(file_);
  for (const char* name : {"", "a=b", "a\nb", "a\rb", " a", "a ", "#a"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(store.setString(name, "x"));
  }
  EXPECT_FALSE(std::filesystem::exists(file_));
}

TEST_F(SettingsStoreTest, WriteChangesOnlyItsOwnEntryAndKeepsEverythingElse) {
  const std::string before =
      "# written by hand\n"
      "\n"
      "garbage without equals\n"
      "=no name\n"
      "\x01\x02\xfe binary\n"
      "  MIDIOUT = 1\r\n"
      "Unknown=kept\n"
      "midiout=7\n"
      "BankPath=/home/me/banks";  // no final line break
  writeFile(file_, before);
  SettingsStore store(file_);
  // Names match without regard to case, the first entry counts, blanks around names go.
  EXPECT_EQ(store.getInt("MidiOut", 0), 1);
  EXPECT_EQ(store.getString("unknown"), "kept");

  ASSERT_TRUE(store.setInt("MidiOut", 0));
  EXPECT_EQ(readFile(file_),
            "# written by hand\n"
            "\n"
            "garbage without equals\n"
            "=no name\n"
            "\x01\x02\xfe binary\n"
            "MidiOut=0\n"
            "Unknown=kept\n"
            "BankPath=/home/me/banks\n");

  ASSERT_TRUE(store.setString("PatchPath", "/p"));
  ASSERT_TRUE(store.removeValue("Unknown"));
  EXPECT_EQ(readFile(file_),
            "# written by hand\n"
            "\n"
            "garbage without equals\n"
            "=no name\n"
            "\x01\x02\xfe binary\n"
            "MidiOut=0\n"
            "BankPath=/home/me/banks\n"
            "PatchPath=/p\n");
}

TEST_F(SettingsStoreTest, BinaryGarbageGivesDefaultsAndSurvivesAWrite) {
  std::string garbage(4096, '\0');
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>((i * 7919) % 251 + 1);
  garbage[100] = '\n';
  writeFile(file_, garbage);
  SettingsStore store(file_);
  EXPECT_EQ(store.getInt("MidiOut", 9), 9);
  ASSERT_TRUE(store.setInt("MidiOut", 1));
  std::string after = readFile(file_);
  EXPECT_EQ(after.substr(0, garbage.size()), garbage);
  EXPECT_EQ(store.getInt("MidiOut", 9), 1);
}

// A file that exists but cannot be read gives defaults, and a write must not
// replace it (it would lose what the file holds). Run as an unprivileged user
// in a child, so the permission holds even when the tests run as root.
TEST_F(SettingsStoreTest, UnreadableFileGivesDefaultsAndIsNeverReplaced) {
  const std::string content = "MidiOut=1\nprecious=yes\n";
  writeFile(file_, content);
  ASSERT_EQ(chmod(file_.c_str(), 0), 0);
  ASSERT_EQ(chmod((dir_ / "Kestrum").c_str(), 0777), 0);
  ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);

  int failures = testing::runUnprivileged([this] {
    SettingsStore store(file_);
    int failed = 0;
    if (store.getInt("MidiOut", 5) != 5) failed |= 1;
    if (store.setInt("MidiOut", 0)) failed |= 2;
    if (store.setString("other", "x")) failed |= 4;
    return failed;
  });
  EXPECT_EQ(failures, 0) << "1: read not default, 2/4: write reported success";
  ASSERT_EQ(chmod(file_.c_str(), 0600), 0);
  EXPECT_EQ(readFile(file_), content);
  EXPECT_EQ(listFolder(dir_ / "Kestrum"), std::set<std::string>{"Vorna.conf"});
}

TEST_F(SettingsStoreTest, WritesReplaceTheFileAtomicallyKeepingModeAndLinks) {
  SettingsStore store(file_);
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(store.setInt("n" + std::to_string(i % 3), i));
  EXPECT_EQ(listFolder(dir_ / "Kestrum"), std::set<std::string>{"Vorna.conf"});

  ASSERT_EQ(chmod(file_.c_str(), 0640), 0);
  ASSERT_TRUE(store.setInt("n0", 1));
  struct stat st {};
  ASSERT_EQ(stat(file_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  // A settings file kept elsewhere behind a link stays linked.
  std::string real = dir_ / "dotfiles/Vorna.conf";
  writeFile(real, "kept=1\n");
  std::string link = dir_ / "linked.conf";
  std::filesystem::create_symlink(real, link);
  SettingsStore linked(link);
  ASSERT_TRUE(linked.setInt("MidiOut", 1));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(readFile(real), "kept=1\nMidiOut=1\n");
  EXPECT_EQ(listFolder(dir_ / "dotfiles"), std::set<std::string>{"Vorna.conf"});
}

TEST_F(SettingsStoreTest, ConcurrentWritersInOneProcessLoseNothing) {
  constexpr int kThreads = 6, kWrites = 25;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([this, t] {
      SettingsStore store(file_);  // one store per instance, as the plug-in has
      for (int i = 0; i < kWrites; ++i) {
        store.setInt("thread" + std::to_string(t), i);
        store.getInt("thread0", 0);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  SettingsStore store(file_);
  for (int t = 0; t < kThreads; ++t)
    EXPECT_EQ(store.getInt("thread" + std::to_string(t), -1), kWrites - 1) << t;
}

TEST_F(SettingsStoreTest, ConcurrentWritersInSeveralProcessesLoseNothing) {
  constexpr int kProcesses = 3, kKeys = 15;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      SettingsStore store(file_);
      bool ok = true;
      for (int k = 0; k < kKeys; ++k)
        ok &= store.setInt("p" + std::to_string(p) + "k" + std::to_string(k), k);
      _exit(ok ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  SettingsStore store(file_);
  for (int p = 0; p < kProcesses; ++p) {
    for (int k = 0; k < kKeys; ++k) {
      EXPECT_EQ(store.getInt("p" + std::to_string(p) + "k" + std::to_string(k), -1), k) << p << " " << k;
    }
  }
}

TEST(SettingsLocationTest, EnvironmentChoosesTheFile) {
  struct Case {
    const char* settings;
    const char* xdg;
    const char* home;
    std::string expected;
  };
  const Case cases[] = {
      {"/tmp/own.conf", "/xdg", "/home/me", "/tmp/own.conf"},
      {nullptr, "/xdg", "/home/me", "/xdg/Kestrum/Vorna.conf"},
      {"", "/xdg", "/home/me", "/xdg/Kestrum/Vorna.conf"},
      {nullptr, nullptr, "/home/me", "/home/me/.config/Kestrum/Vorna.conf"},
      {nullptr, "", "/home/me", "/home/me/.config/Kestrum/Vorna.conf"},
      {nullptr, "relative/xdg", "/home/me", "/home/me/.config/Kestrum/Vorna.conf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    ScopedEnv settings("VORNA_SETTINGS", c.settings);
    ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
    ScopedEnv home("HOME", c.home);
    EXPECT_EQ(SettingsStore::defaultFilePath(), c.expected);
    EXPECT_EQ(SettingsStore().filePath(), c.expected);
  }
}

TEST(SettingsLocationTest, MissingPathFallsBackToTheModuleFolder) {
  // The test program is the module here.
  std::string exe = std::filesystem::canonical("/proc/self/exe").string();
  std::string folder = exe.substr(0, exe.rfind('/') + 1);
  ASSERT_EQ(SettingsStore::moduleFolder(), folder);

  TempDir dir;
  SettingsStore store(dir / "Vorna.conf");
  EXPECT_EQ(store.getString("path"), folder);
  EXPECT_EQ(pluginPath(store, "tmp.sav"), folder + "tmp.sav");
  // A store with no file at all still finds the plug-in directory, and never writes.
  SettingsStore none{std::string()};
  EXPECT_FALSE(none.isOpen());
  EXPECT_EQ(none.getString("path"), folder);
  EXPECT_FALSE(none.setInt("MidiOut", 1));
}

TEST(SettingsLocationTest, PluginPathConcatenates) {
  struct Case {
    const char* path;
    const char* subPath;
    const char* name;
    const char* expected;
  };
  const Case cases[] = {
      {"/opt/vorna/", nullptr, "tmp.sav", "/opt/vorna/tmp.sav"},
      {"/opt/vorna/", "skin/", "bg.bmp", "/opt/vorna/skin/bg.bmp"},
      {"/opt/vorna", nullptr, "tmp.sav", "/opt/vornatmp.sav"},  // no separator: glued on
  };
  TempDir dir;
  SettingsStore store(dir / "Vorna.conf");
  for (const Case& c : cases) {
    ASSERT_TRUE(store.setString("path", c.path));
    EXPECT_EQ(pluginPath(store, c.name, c.subPath), c.expected);
  }
}

}  // namespace
}  // namespace vorna
