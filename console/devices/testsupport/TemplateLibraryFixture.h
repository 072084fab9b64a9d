#pragma once
// A test fixture over an empty template library of this program's version: the library's block
// mapped once for the test program, a scratch folder of the test's own (the library file's folder)
// and the library's boxes kept as TestTemplateBoxes lines. Test-only.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

#include "console/devices/testsupport/TestTemplates.h"
#include "console/records/ShowObject.h"

// The test name of a table row from its "what" text: letters and digits, each run of others one "_".
struct NameFromWhat {
    template <class Info> std::string operator()(const Info& info) const
    {
        std::string name;
        for (const char* p = info.param.what; *p; ++p) {
            const unsigned char c = static_cast<unsigned char>(*p);
            if (std::isalnum(c))
                name += static_cast<char>(c);
            else if (!name.empty() && name.back() != '_')
                name += '_';
        }
        return name;
    }
};

class TemplateLibraryFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static ShowTableAreas areas{};
        if (!areas.deviceTemplates) {
            ASSERT_TRUE(AllocateShowTableAreas(areas));
        }
        block = areas.deviceTemplates;
    }

    void SetUp() override
    {
        std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(test.begin(), test.end(), '/', '_');
        folder = ::testing::TempDir() + "/templates-" + std::to_string(getpid()) + "-" + test;
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        InitDeviceTemplateLibrary(library, block, folder.c_str(), TEST_TEMPLATE_VERSION);
        library.boxes = TestTemplateBoxes::Boxes();
        TestTemplateBoxes::Lines().clear();
    }

    void TearDown() override { std::filesystem::remove_all(folder); }

    static inline DeviceTemplateRecord* block = nullptr;
    std::string folder;
    DeviceTemplateLibrary library;
};
