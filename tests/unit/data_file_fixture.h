#pragma once
// A host on the fake back end and one of its data files, given by the module's path helper.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "app/file_io.h"
#include "host_fixture.h"

namespace qovi::testing {

template <auto PathOf>
class DataFileTest : public ::testing::Test {
 protected:
  void SetUp() override { file = *PathOf(host.app); }
  void store(const std::string& text) { ASSERT_TRUE(write_file_atomic(file, text).ok()); }
  std::string stored() { return read_text_file(file).value_or("<none>"); }

  HostFixture host;
  std::filesystem::path file;
};

}  // namespace qovi::testing
