// Resources embedded in a library file by the build, read through the Win32 resource
// functions and OS_ResourceManager. The test program carries its own list
// (TestResources/TestResources.rc).
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <sstream>

#include "vekcore/Config.h"
#include "vekui/HeadlessDriver.h"
#include "vekui/ResourceManager.h"

namespace dialogtest {
namespace {

// Reads the named file in binary from the test resource directory. If the file cannot be opened,
// the result is an empty string.
std::string ReadFile(const std::string& name) {
    std::ifstream file(std::string(MACKIE_TEST_RESOURCES_DIR) + "/" + name, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// FROM_ADDRESS treats the pointer as an address inside a module, not as a name. UNCHANGED_REFCOUNT
// means there is nothing to release afterwards. If the call fails, the result stays null.
HMODULE ModuleOf(const void* address) {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       static_cast<LPCWSTR>(address), &module);
    return module;
}

// ReadFile's address finds the module that holds this test code.
HMODULE ThisProgram() { return ModuleOf(reinterpret_cast<const void*>(&ReadFile)); }

class Resources : public ::testing::Test {
protected:
    void TearDown() override { vekui::headless::Reset(); }
    vekui::utility::OS_ResourceManager resources{ThisProgram()};
};

// The lookups use "binary" and "BLOB" in different cases, so type and name are matched regardless
// of case.
TEST_F(Resources, GiveEveryListedFileByteForByteWhateverTheCaseOfTheName) {
    ASSERT_NE(nullptr, resources.GetModule());
    std::string bytes;
    ASSERT_TRUE(resources.GetResource("XML", "TestLayout", bytes));
    EXPECT_EQ(ReadFile("TestLayout.xml"), bytes);
    // Data that itself looks like the section's structure, with zero and high bytes.
    ASSERT_TRUE(resources.GetResource("binary", "BLOB", bytes));
    EXPECT_EQ(ReadFile("Blob.bin"), bytes);
    EXPECT_EQ(18u, bytes.size());
}

// The replacement is set under a lowercase name and removed under an uppercase one, so it is keyed
// without regard to case. Once it is removed, the embedded XML is returned again.
TEST_F(Resources, ArchivesAreTheXmlResourceOfTheNameInCapitalsUnlessReplaced) {
    std::string text;
    ASSERT_TRUE(resources.GetArchive("TestLayout", text));
    EXPECT_EQ(ReadFile("TestLayout.xml"), text);
    vekui::headless::SetLayoutReplacement("testlayout", "replaced");
    ASSERT_TRUE(resources.GetArchive("TestLayout", text));
    EXPECT_EQ("replaced", text);
    vekui::headless::RemoveLayoutReplacement("TESTLAYOUT");
    ASSERT_TRUE(resources.GetArchive("TestLayout", text));
    EXPECT_EQ(ReadFile("TestLayout.xml"), text);
}

TEST_F(Resources, AbsentOnesAreReportedAsWindowsDoes) {
    const HMODULE module = ThisProgram();
    struct Lookup {
        const char16_t* name;
        const char16_t* type;
        DWORD error;
    };
    // An unknown name under a known type, or a known name under another type, gives
    // NAME_NOT_FOUND; an unknown type gives TYPE_NOT_FOUND. TESTLAYOUTX shows that a name must
    // match in full, not as a prefix.
    for (const Lookup& lookup : {Lookup{u"NOPE", u"XML", ERROR_RESOURCE_NAME_NOT_FOUND},
                                 Lookup{u"TESTLAYOUT", u"BINARY", ERROR_RESOURCE_NAME_NOT_FOUND},
                                 Lookup{u"TESTLAYOUT", u"HTML", ERROR_RESOURCE_TYPE_NOT_FOUND},
                                 Lookup{u"TESTLAYOUTX", u"XML", ERROR_RESOURCE_NAME_NOT_FOUND}}) {
        // The error is cleared before each lookup, so a stale error code cannot satisfy the
        // expectation.
        SetLastError(0);
        EXPECT_EQ(nullptr, FindResourceW(module, lookup.name, lookup.type));
        EXPECT_EQ(lookup.error, GetLastError());
    }
    SetLastError(0);
    EXPECT_EQ(nullptr, FindResourceW(module, MAKEINTRESOURCEW(1), u"XML"));
    EXPECT_EQ(ERROR_RESOURCE_NAME_NOT_FOUND, GetLastError());

    // A handle that is none of the module's resources.
    const HRSRC found = FindResourceW(module, u"TESTLAYOUT", u"XML");
    ASSERT_NE(nullptr, found);
    // A pointer one byte past a real handle must load nothing and report a size of 0.
    const HRSRC bogus = reinterpret_cast<HRSRC>(reinterpret_cast<char*>(found) + 1);
    EXPECT_EQ(nullptr, LoadResource(module, bogus));
    EXPECT_EQ(0u, SizeofResource(module, bogus));

    // A failed lookup leaves the output string as it was.
    std::string bytes = "untouched";
    EXPECT_FALSE(resources.GetResource("XML", "NOPE", bytes));
    EXPECT_EQ("untouched", bytes);
}

// A module with no resource list reports DATA_NOT_FOUND, unlike the name and type errors above.
// The check that it differs from ThisProgram makes sure the lookup really goes to a separate
// library.
TEST_F(Resources, ALibraryWithoutAResourceListHasNone) {
    const HMODULE vekcore = ModuleOf(reinterpret_cast<const void*>(&vekcore::config::ThrowError));
    ASSERT_NE(nullptr, vekcore);
    ASSERT_NE(ThisProgram(), vekcore);
    SetLastError(0);
    EXPECT_EQ(nullptr, FindResourceW(vekcore, u"TESTLAYOUT", u"XML"));
    EXPECT_EQ(ERROR_RESOURCE_DATA_NOT_FOUND, GetLastError());
}

} // namespace
} // namespace dialogtest
