/*
 * Checks how shared libraries are loaded, searched and closed, and how an address is traced back
 * to the file that holds it. A DynamicLibrary is a movable handle that tests false when empty, and
 * a failed load gives such a handle plus an error string. The tests lean on glibc's libm.so.6 and
 * on /proc, so they need a Linux system.
 */
#include "kvx/platform/dynamic_library.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kvx::platform {
namespace {

TEST(DynamicLibrary, LoadsALibraryAndFindsItsFunctions) {
  std::string error;
  DynamicLibrary library = DynamicLibrary::load("libm.so.6", &error);
  ASSERT_TRUE(library) << error;
  auto* cosine = library.function<double(double)>("cos");
  ASSERT_NE(cosine, nullptr);
  EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
  EXPECT_EQ(library.symbol("no_such_symbol_here"), nullptr);

  DynamicLibrary moved = std::move(library);
  EXPECT_FALSE(library);
  EXPECT_NE(moved.symbol("cos"), nullptr);
  moved.close();
  EXPECT_FALSE(moved);
  // A closed handle has to answer null by itself: in glibc a null handle given to dlsym means a
  // search of the whole process, where cos could well be found.
  EXPECT_EQ(moved.symbol("cos"), nullptr);
  moved.close();
}

TEST(DynamicLibrary, AMissingLibraryIsAnEmptyHandleWithTheReason) {
  std::string error;
  DynamicLibrary library = DynamicLibrary::load("/nonexistent/libnothing.so", &error);
  EXPECT_FALSE(library);
  EXPECT_NE(error.find("libnothing.so"), std::string::npos) << error;
}

TEST(DynamicLibrary, TheRuntimeLibrariesLiveBesideThePlatformLibrary) {
  const std::filesystem::path directory = runtimeLibraryDirectory();
  EXPECT_TRUE(directory.is_absolute()) << directory;
  EXPECT_TRUE(std::filesystem::exists(directory / "libkvxplatform.so")) << directory;
}

// Exists for its address, which lies in the test program's own module.
int localFunction() { return 1; }

TEST(DynamicLibrary, NamesTheModuleHoldingAnAddress) {
  std::string error;
  DynamicLibrary library = DynamicLibrary::load("libm.so.6", &error);
  ASSERT_TRUE(library) << error;
  const std::filesystem::path math = modulePathContaining(library.symbol("cos"));
  EXPECT_TRUE(math.is_absolute()) << math;
  EXPECT_NE(math.filename().string().find("libm"), std::string::npos) << math;
  // The test program itself, and a library of the runtime.
  EXPECT_EQ(modulePathContaining(reinterpret_cast<const void*>(&localFunction)),
            std::filesystem::canonical("/proc/self/exe"));
  EXPECT_EQ(modulePathContaining(reinterpret_cast<const void*>(&runtimeLibraryDirectory)),
            runtimeLibraryDirectory() / "libkvxplatform.so");
  EXPECT_TRUE(modulePathContaining(nullptr).empty());
}

}  // namespace
}  // namespace kvx::platform
