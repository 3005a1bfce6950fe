// TProgressHelper: weighted phases, reports that go back, clamping and the rescaling of the weights.
#include <gtest/gtest.h>

#include "Os/UserInterface/TProgressHelper.h"

namespace {

// Phases are numbered from 1, and the count is set before the weights. Calling this again on a
// used helper starts a new count, as one test does.
TProgressHelper& twoPhases(TProgressHelper& helper, float first, float second) {
  helper.setPhaseCount(2);
  helper.setTotalPercentageForPhase(1, first);
  helper.setTotalPercentageForPhase(2, second);
  return helper;
}

TEST(ProgressHelper, LaterPhasesCountEarlierOnesComplete) {
  TProgressHelper helper;
  twoPhases(helper, 80, 20);
  helper.setCurrentPercentageForPhase(1, 0.5f);
  // Half of the first phase's 80 gives 40. Once phase 2 reports, phase 1 counts in full: 80 + 0.5
  // * 20 = 90.
  EXPECT_FLOAT_EQ(helper.getCurrentGlobalPercentage(), 40.0f);
  helper.setCurrentPercentageForPhase(2, 0.5f);
  EXPECT_FLOAT_EQ(helper.getCurrentGlobalPercentage(), 90.0f);
  helper.setCurrentPercentageForPhase(1, 0.0f);
  EXPECT_FLOAT_EQ(helper.getCurrentGlobalPercentage(), 90.0f) << "a report of an earlier phase is dropped";
  helper.setCurrentPercentageForPhase(2, 0.25f);
  EXPECT_FLOAT_EQ(helper.getCurrentGlobalPercentage(), 85.0f) << "the current phase may go down";
  helper.setCurrentPercentageForPhase(2, 1.5f);
  EXPECT_FLOAT_EQ(helper.getCurrentGlobalPercentage(), 100.0f) << "a fraction above 1 counts as 1";
  // Only phases 1 and 2 exist, so neither 3 nor 0 may change the result.
  helper.setCurrentPercentageForPhase(3, 1.0f);
  helper.setCurrentPercentageForPhase(0, 1.0f);
  EXPECT_FLOAT_EQ(helper.getCurrentGlobalPercentage(), 100.0f);
}

TEST(ProgressHelper, NothingBeforeAFirstReportAndTheLastPhaseSurvivesANewCount) {
  TProgressHelper helper;
  EXPECT_FLOAT_EQ(helper.getCurrentGlobalPercentage(), 0.0f);
  twoPhases(helper, 70, 30);
  EXPECT_FLOAT_EQ(helper.getCurrentGlobalPercentage(), 0.0f);
  helper.setCurrentPercentageForPhase(2, 0.5f);
  // The new count clears the percentages but not the memory of phase 2, so the following report of
  // phase 1 still counts as going back.
  twoPhases(helper, 70, 30);
  helper.setCurrentPercentageForPhase(1, 1.0f);
  EXPECT_FLOAT_EQ(helper.getCurrentGlobalPercentage(), 0.0f) << "phase 2 was the last reported before the new count";
}

TEST(ProgressHelper, ThreeThirdsCompleteToOneHundred) {
  TProgressHelper helper;
  helper.setPhaseCount(3);
  // Weights are relative: three equal ones become a third of 100 each, and their float sum may
  // miss 100 slightly.
  for (int phase = 1; phase <= 3; ++phase) helper.setTotalPercentageForPhase(phase, 1);
  helper.setCurrentPercentageForPhase(3, 1.0f);
  EXPECT_NEAR(helper.getCurrentGlobalPercentage(), 100.0f, 1e-4f);
}

TEST(ProgressHelper, AWeightChangedAfterAReadIsRescaledWithTheStoredPercentages) {
  TProgressHelper helper;
  twoPhases(helper, 1, 1);
  helper.setCurrentPercentageForPhase(1, 1.0f);
  // This read also rescales the weights 1 and 1 to 50 and 50 and stores them. Without it the later
  // 150 would stand beside 1, and the result would be below 1 percent.
  EXPECT_FLOAT_EQ(helper.getCurrentGlobalPercentage(), 50.0f);
  helper.setTotalPercentageForPhase(2, 150);  // beside the stored 50: 25 % and 75 %
  EXPECT_FLOAT_EQ(helper.getCurrentGlobalPercentage(), 25.0f);
}

}  // namespace
