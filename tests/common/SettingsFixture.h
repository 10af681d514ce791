// A fixture that points the settings folder and the current directory at a scratch folder.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#include "ComUnits/uINIConfig.h"
#include "TempFolder.h"

namespace hub::test {

class TSettingsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        savedCwd_ = std::filesystem::current_path();
        std::filesystem::create_directory(dir / "cwd");
        std::filesystem::current_path(dir / "cwd");
        SetSettingsFolder(dir.Path());
    }
    void TearDown() override {
        SetSettingsFolder("");
        std::filesystem::current_path(savedCwd_);
    }
    void WriteSettings(const std::string& text) { dir.WriteFile("Settings.ini", text); }

    TTempFolder dir;

private:
    std::filesystem::path savedCwd_;
};

} // namespace hub::test
