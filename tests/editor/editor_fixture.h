// Instances with an editor on a skin folder of the test's own (a copy of the
// bundle's), and helpers to damage that skin.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "editor/skin.h"
#include "editor/synth_editor.h"
#include "platform/error_report.h"

namespace vorna::test {

class EditorTest : public ::testing::Test {
 protected:
  static vst::VstIntPtr hostCallback(vst::AEffect*, vst::VstInt32 opcode, vst::VstInt32, vst::VstIntPtr,
                                     void*, float) {
    return opcode == vst::audioMasterVersion ? 2400 : 0;
  }

  void SetUp() override {
    namespace fs = std::filesystem;
    folder_ = fs::temp_directory_path() / ("vorna-editor-test-" + std::to_string(getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    fs::copy(fs::path(VORNA_BUNDLE_DIR) / "skin", skinFolder(), fs::copy_options::recursive);
    settings_ = (folder_ / "settings.conf").string();
    std::ofstream(settings_) << "path=" << folder_.string() << "/\n";
    setenv("VORNA_SETTINGS", settings_.c_str(), 1);
    registerSynthEditor();
  }
  void TearDown() override {
    plugins_.clear();
    std::filesystem::remove_all(folder_);
  }

  std::filesystem::path skinFolder() const { return folder_ / "skin"; }
  std::string skinFile(const char* name) const { return (skinFolder() / name).string(); }
  void writeSkinFile(const char* name, const std::string& content) {
    std::ofstream(skinFile(name), std::ios::binary) << content;
  }

  // A new instance; the reports of its start (no start-up bank here) are dropped.
  SynthPlugin& makePlugin() {
    plugins_.push_back(std::make_unique<SynthPlugin>(&hostCallback));
    return *plugins_.back();
  }
  static SynthEditor* editorOf(SynthPlugin& plugin) {
    return dynamic_cast<SynthEditor*>(plugin.editorLink());
  }
  void dropPlugin(SynthPlugin& plugin) {
    for (auto it = plugins_.begin(); it != plugins_.end(); ++it)
      if (it->get() == &plugin) {
        plugins_.erase(it);
        return;
      }
  }
  // Reports carrying text (the start-up bank's are not the tests' business).
  int reportsWith(const std::string& text) const {
    int n = 0;
    for (const auto& r : errors.reports())
      if (r.text == text && r.caption == "Vorna Error") ++n;
    return n;
  }

  ErrorCapture errors;

 private:
  std::filesystem::path folder_;
  std::string settings_;
  std::vector<std::unique_ptr<SynthPlugin>> plugins_;
};

}  // namespace vorna::test
