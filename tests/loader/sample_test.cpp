/*
 * Runs the qrxsample program as a separate process on a fresh repository and reads the outcome
 * back through the repository functions. The first run must store the sample and leave a loader
 * registered for the four file types checked. Two further runs must then fail and leave the
 * database listing as it was.
 */
#include <gmock/gmock.h>

#include "engine/cs_records.h"
#include "engine/cs_writers.h"
#include "repository/component_model.h"
#include "repository/session.h"
#include "repository/source_files.h"
#include "testing/programs.h"
#include "testing/scratch_directory.h"
#include "testing/structure_check.h"

namespace qrx {
namespace {

using ::testing::HasSubstr;

TEST(Sample, RegistersItsFileTypesAndGoesOnlyIntoARepositoryWithoutThem) {
  const testing::scratch_directory directory;
  ASSERT_TRUE(
      close_repository(create_repository("TDX", "REPOS", 5000, {.password = "SECRET"}).release()));

  const testing::run_result first = testing::run_program({"qrxsample"});
  EXPECT_EQ(first.status, 0) << first.output;
  EXPECT_EQ(first.output, "Stored the sample payroll portfolio.\n");
  {
    const owned_session session = open_repository("TDX");
    ASSERT_TRUE(session);
    for (const auto& [type, loader] : {std::pair{"COBOL", "QRXCOB"}, std::pair{"COPY", "QRXCOB"},
                                       std::pair{"JCL", "QRXJCL"}, std::pair{"BMS", "QRXBMS"}}) {
      EXPECT_EQ(get_file_type_loader(session.get(), type), loader) << type;
    }
    cs_handle* db = session->components.get();
    EXPECT_NE(cs_find(db, component_schema.SourceFile, "PAYINQ.CBL"), 0U);
    // A mark still set here would make a later load refuse the repository, so the program must
    // have cleared it before it ended.
    EXPECT_FALSE(cs_isinuse(db));
  }
  // Taken once the session above has closed, this is the listing that the two failing runs must
  // leave unchanged.
  const std::vector<std::string> stored = testing::list_database("REPOS");

  const testing::run_result second = testing::run_program({"qrxsample", "-R", "TDX"});
  EXPECT_EQ(second.status, 1);
  EXPECT_THAT(second.output, HasSubstr("make a new one"));
  EXPECT_EQ(testing::run_program({"qrxsample", "-x"}).status, 1);
  EXPECT_EQ(testing::list_database("REPOS"), stored);
  EXPECT_TRUE(testing::is_sound_database("TDX"));
  EXPECT_TRUE(testing::is_sound_database("REPOS"));
}

}  // namespace
}  // namespace qrx
