/*
 * Gives each test a working file library on top of two host folders, a data folder and an overlay.
 * Setup order matters: the environment variable is set before the folders are reset and the
 * overlay path is asked for, and the link table is filled before the modules are started through
 * it. The static helpers reach the disk through the standard library, so results are checked
 * independently of the code under test.
 */
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/core_data.h"
#include "engine/core/error.h"
#include "engine/core/module_link_table.h"
#include "engine/file/file.h"
#include "engine/memblock/memblock.h"
#include "platform/fs.h"
#include "tests/support/test_helpers.h"

// Runs the file library (with the memory blocks it writes) over a data folder
// and an overlay of the test's own.
class FileLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    data_ = testsupport::TempFolder() + "/gamedata";
    std::filesystem::create_directories(data_);
    setenv("VALTORIA_DATA", data_.c_str(), 1);
    platform::fs::ResetFolders();
    overlay_ = platform::fs::OverlayFolder();
    std::filesystem::create_directories(overlay_);

    engine::core::SetCoreErrorHandler(engine::core::ErrorState());
    engine::core::CoreData* core = engine::core::GetCoreData();
    core->Links = engine::core::GetModuleLinkTable();
    engine::memblock::FillEntries(*core->Links);
    engine::file::FillEntries(*core->Links);
    // Both modules get the error handler and the core data before their constructors run, memory
    // blocks first.
    for (auto* entries : {static_cast<engine::core::ModuleEntries*>(&core->Links->memblock),
                          static_cast<engine::core::ModuleEntries*>(&core->Links->file)}) {
      entries->SetErrorHandler(engine::core::ErrorState());
      entries->PassCoreData(core);
      entries->Constructor();
    }
    ClearError();
  }
  // The modules are shut down in the reverse of the order they were started.
  void TearDown() override {
    engine::file::Destructor();
    engine::memblock::Destructor();
  }

  static void ClearError() { engine::core::ErrorState()->code = 0; }
  static int32_t Error() { return engine::core::ErrorState()->code; }

  static void WriteHost(const std::string& path, const std::vector<uint8_t>& bytes) {
    // Missing parent folders are created, so tests can name deep paths directly.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  static void WriteHost(const std::string& path, const std::string& text) {
    WriteHost(path, std::vector<uint8_t>(text.begin(), text.end()));
  }
  // A file that cannot be opened reads as empty; use HostExists where absence matters.
  static std::vector<uint8_t> ReadHost(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  static std::string ReadHostText(const std::string& path) {
    std::vector<uint8_t> bytes = ReadHost(path);
    return std::string(bytes.begin(), bytes.end());
  }
  static bool HostExists(const std::string& path) { return std::filesystem::exists(path); }

  std::string data_, overlay_;
};
