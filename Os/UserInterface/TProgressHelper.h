// TProgressHelper: one overall percentage from the progress of a piece of work cut into weighted phases.
#pragma once

// Phases are numbered from 1. A report for a phase below the last one reported is dropped,
// so that a late report of an earlier phase never moves the overall percentage back; the
// current phase itself may go down. The weights are rescaled to percentages on the first
// read after they change, and the rescaled values replace the stored ones.
class TProgressHelper {
 public:
  TProgressHelper() = default;
  ~TProgressHelper();
  TProgressHelper(const TProgressHelper&) = delete;
  TProgressHelper& operator=(const TProgressHelper&) = delete;

  // Equal (zero) weights and no fractions; the last phase reported stays as it was.
  void setPhaseCount(int count);
  void setTotalPercentageForPhase(int phase, float weight);
  // A fraction above 1 counts as 1; earlier phases count as complete.
  void setCurrentPercentageForPhase(int phase, float fraction);
  // 0 to 100; 0 until a first fraction is reported.
  float getCurrentGlobalPercentage();

 private:
  bool inRange(int phase) const { return m_phaseCount > 0 && phase >= 1 && phase <= m_phaseCount; }
  void normalize();

  int m_phaseCount = 0;
  float* m_weights = nullptr;
  float* m_fractions = nullptr;
  bool m_normalized = false;
  int m_lastPhase = 0;
};
