/*
 * Checks that SetProgramFolder stores the folder with its trailing slashes dropped (a lone "/" is
 * kept), and that InProgramFolder joins a name to it with exactly one slash, or gives the bare
 * name when the folder is empty.
 */
#include <gtest/gtest.h>

#include "core/ProgramFolder.h"

namespace orbelo {
namespace {

class ProgramFolderTest : public testing::Test {
protected:
    void TearDown() override { SetProgramFolder(saved_); }
    // Read when the fixture is built, before any test changes the folder, so TearDown can put it
    // back for later tests.
    std::string saved_ = ProgramFolder();
};

TEST_F(ProgramFolderTest, FolderAndNames) {
    struct Case {
        const char* folder;
        const char* stored;
        const char* log;
    };
    const Case cases[] = {
        {"/opt/IntegracaoOrbelo", "/opt/IntegracaoOrbelo", "/opt/IntegracaoOrbelo/log.txt"},
        {"/opt/IntegracaoOrbelo/", "/opt/IntegracaoOrbelo", "/opt/IntegracaoOrbelo/log.txt"},
        {"/opt/IntegracaoOrbelo//", "/opt/IntegracaoOrbelo", "/opt/IntegracaoOrbelo/log.txt"},
        {"/", "/", "/log.txt"},
        {"", "", "log.txt"},
        {"rel/dir", "rel/dir", "rel/dir/log.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        SetProgramFolder(c.folder);
        EXPECT_EQ(ProgramFolder(), c.stored);
        EXPECT_EQ(InProgramFolder("log.txt"), c.log);
    }
}

}  // namespace
}  // namespace orbelo
