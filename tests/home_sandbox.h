#pragma once
// A home folder of its own for a test of what is found there: the current
// folder inside it, no overrides of the game or the mod.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/text_path.h"
#include "tests/env_guard.h"
#include "tests/temp_dir.h"

struct HomeSandbox : testing::Test {
  TempDir home;
  EnvGuard env;
  std::filesystem::path oldCwd;
  void SetUp() override {
    env.set("USERPROFILE", home.str()).unset("TKR_SETUP_GOG_PATH").unset("TKR_SETUP_MOD_PATH");
    oldCwd = std::filesystem::current_path();
    std::filesystem::current_path(home.mkdir("cwd"));
  }
  void TearDown() override { std::filesystem::current_path(oldCwd); }
  // The path of name in folder (relative to the home folder).
  std::string in(const std::string& folder, const std::string& name) {
    return joinPath(joinPath(home.str(), folder), name);
  }
};
