// TProgressHelper: weighted phases turned into one overall percentage.
#include "Os/UserInterface/TProgressHelper.h"

namespace {

// Combines the progress of weighted phases into one figure by summing weight times fraction. The
// setters fill two arrays indexed by phase minus one, and a read first rescales the weights if one
// has changed. setPhaseCount must come first, because until then no phase is in range and the
// setters do nothing.
float* zeros(int count) {
  float* values = new float[count];
  for (int i = 0; i < count; ++i) values[i] = 0.0f;
  return values;
}

}  // namespace

TProgressHelper::~TProgressHelper() {
  delete[] m_weights;
  delete[] m_fractions;
}

void TProgressHelper::setPhaseCount(int count) {
  delete[] m_weights;
  delete[] m_fractions;
  m_weights = m_fractions = nullptr;
  m_normalized = false;
  m_phaseCount = count > 0 ? count : 0;
  if (m_phaseCount == 0) return;
  m_weights = zeros(m_phaseCount);
  m_fractions = zeros(m_phaseCount);
}

void TProgressHelper::setTotalPercentageForPhase(int phase, float weight) {
  if (!inRange(phase)) return;
  if (!m_weights) m_weights = zeros(m_phaseCount);
  // After a read the stored weights are percentages, so a new weight is measured against those: 1
  // and 3 have become 25 and 75.
  m_normalized = false;
  m_weights[phase - 1] = weight;
}

void TProgressHelper::setCurrentPercentageForPhase(int phase, float fraction) {
  if (!inRange(phase) || phase < m_lastPhase) return;
  m_lastPhase = phase;
  if (!m_fractions) {
    m_fractions = zeros(m_phaseCount);
  } else {
    for (int i = 0; i < phase - 1; ++i) m_fractions[i] = 1.0f;
  }
  m_fractions[phase - 1] = fraction > 1.0f ? 1.0f : fraction;
}

void TProgressHelper::normalize() {
  if (!m_weights) m_weights = zeros(m_phaseCount);
  float sum = 0.0f;
  for (int i = 0; i < m_phaseCount; ++i) sum += m_weights[i];
  // Without any weight there is nothing to share out; every phase then counts for nothing.
  if (sum != 0.0f)
    for (int i = 0; i < m_phaseCount; ++i) m_weights[i] = m_weights[i] / sum * 100.0f;
  float rescaled = 0.0f;
  for (int i = 0; i < m_phaseCount; ++i) rescaled += m_weights[i];
  // Rounding can leave the sum slightly off 100, so the last phase takes the remainder.
  if (sum != 0.0f && rescaled != 100.0f) {
    float others = 0.0f;
    for (int i = 0; i < m_phaseCount - 1; ++i) others += m_weights[i];
    m_weights[m_phaseCount - 1] = 100.0f - others;
  }
  m_normalized = true;
}

float TProgressHelper::getCurrentGlobalPercentage() {
  if (!m_fractions) return 0.0f;
  if (!m_normalized) normalize();
  bool started = false;
  // Walking backwards finds the latest phase with progress and completes all before it. Weights
  // 20, 30, 50 with fractions 0, 0.5, 0 become 1, 0.5, 0 and give 35.
  for (int i = m_phaseCount - 1; i >= 0; --i) {
    if (started) m_fractions[i] = 1.0f;
    else if (m_fractions[i] != 0.0f) started = true;
  }
  float total = 0.0f;
  for (int i = 0; i < m_phaseCount; ++i) total += m_weights[i] * m_fractions[i];
  return total;
}
