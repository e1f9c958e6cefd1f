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

// Orders a person's week brings, each found wanting once; each a test of its
// own, so that a slow machine runs them side by side.
// One byte a step: the step is byte % 16, its choice byte / 16 (for a
// start: 1 the second computer, 2 with the drive). A backup takes the letter
// as the step before changed it (a new second).
constexpr std::uint8_t kWithoutPassword = 0, kChange = 3;
constexpr std::uint8_t kFirstAway = 16 * 0, kFirstWithDrive = 16 * 2, kSecondWithDrive = 16 * 3;
constexpr std::uint8_t kLetterChanged = 8 + 16 * 8, kBackup = 4, kLive = 14;
constexpr std::uint8_t kLetterGrowsWhileCopied = 8 + 16 * 4, kNoteGrowsWhileCopied = 8 + 16 * 5;
constexpr std::uint8_t kPhotoWrittenWithoutPause = 8 + 16 * 6, kLetterChangedLater = 8 + 16 * 12;

struct Week {
    const char* name;
    std::vector<std::uint8_t> steps;
};

const Week kWeeks[] = {
    { "PasswordGivenWithTheDriveAwayThenTheDriveBackAndABackup",
        { kWithoutPassword, kLetterChanged, kBackup, kFirstAway, kChange, kFirstWithDrive, kLetterChanged,
            kBackup } },
    { "PasswordGivenWithTheDriveAwayThenTheOtherComputerBacksUpFirst",
        { kWithoutPassword, kLetterChanged, kBackup, kFirstAway, kChange, kFirstWithDrive, kSecondWithDrive,
            kLetterChanged, kBackup } },
    { "LettersWrittenAgainWhileLiveBackupCopiesThem",
        { kWithoutPassword, kLive, kLetterGrowsWhileCopied, kNoteGrowsWhileCopied, kLive, kBackup } },
    { "PhotoWrittenToWithoutPauseWhileLiveBackupRunsThenABackup",
        { kWithoutPassword, kLive, kPhotoWrittenWithoutPause, kLetterChangedLater, kPhotoWrittenWithoutPause,
            kLive, kBackup } },
};

void PrintTo(const Week& week, std::ostream* out) { *out << week.name; }

class OrdersOfAPersonsWeek : public testing::TestWithParam<Week>
{
};

TEST_P(OrdersOfAPersonsWeek, PasswordGivenLastOpensEverywhereAndEveryCopyReads)
{
    const Week& week = GetParam();
    EXPECT_EQ(vl::sequence::run(week.steps.data(), week.steps.size(), VL_SECOND_ENGINE), std::string());
    vlBackupControl_Reset();
}

INSTANTIATE_TEST_SUITE_P(ProfileSequencesTest, OrdersOfAPersonsWeek, testing::ValuesIn(kWeeks),
    [](const testing::TestParamInfo<Week>& info) { return std::string(info.param.name); });

} // namespace
