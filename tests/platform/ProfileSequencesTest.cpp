// One fixed seed of the random sequences of steps on a profile shared by two
// computers through one drive (fuzz/ProfileSequence.h): the password given
// last opens everywhere once the drive has been seen, and every copy on the
// drive reads with the drive's record. fuzz_profile_sequences runs any order.

#include "ProfileSequence.h"

#include "vlBackupControl.h"

#include <gtest/gtest.h>

namespace {

TEST(ProfileSequencesTest, PasswordGivenLastOpensEverywhereAndEveryCopyReads)
{
    constexpr std::uint64_t kSeed = 70;
    constexpr std::size_t kSteps = 40;
    const auto steps = vl::sequence::stepsOf(kSeed, kSteps);
    EXPECT_EQ(vl::sequence::run(steps.data(), steps.size(), VL_SECOND_ENGINE), std::string());
    vlBackupControl_Reset();
}

// The order a person's week brings: a password given with the drive away,
// then the drive back, a backup, and the drive alone on a new computer.
TEST(ProfileSequencesTest, PasswordGivenWithTheDriveAwayReachesIt)
{
    const std::vector<std::uint8_t> steps = {
        0, // a profile without a password
        4, // backup
        8 * 0 + 0, // start on computer 0 with the drive away
        3, // password changed
        8 * 2 + 0, // start on computer 0 with the drive
        4, // backup
    };
    EXPECT_EQ(vl::sequence::run(steps.data(), steps.size(), VL_SECOND_ENGINE), std::string());
    vlBackupControl_Reset();
}

} // namespace
