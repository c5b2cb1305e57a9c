// Lets the embedded engine close cleanly once every test of this program has run.
#include <gtest/gtest.h>

#include "db/FbDatabase.h"

namespace {

class DbEnvironment : public ::testing::Environment {
public:
    void TearDown() override { orbelo::db::ShutdownClient(); }
};

::testing::Environment* const kDbEnvironment = ::testing::AddGlobalTestEnvironment(new DbEnvironment);

}  // namespace
