// The progress wait: the main thread spins on the three done values in turn
// and moves the progress bar every so many passes. It pumps no messages while
// it waits; only repaints reach the screen.
#include "benchmark.h"

#include "gadgets.h"
#include "system_driver.h"

// Carried over from one wait to the next, so steps are spaced evenly over the
// whole measurement.
int32_t SpinCounter = 0;
float ProgressTotal = 0.0f;

namespace {

constexpr int32_t kSpinThreshold = 200009;  // a step on the pass that brings the counter to 200,010
constexpr float kProgressIncrement = 0.014f;
constexpr float kProgressDivisor = 300.0f;
constexpr int kSettlePauseMs = 64;

// Single precision throughout: the total is stored as a float after every
// step and the fraction is formed from that stored total.
void ProgressStep()
{
    ProgressTotal = ProgressTotal + kProgressIncrement;
    const float fraction = ProgressTotal / kProgressDivisor;
    (void)ProgressBar->SetValue(fraction);
    Repaint();
    SpinCounter = 0;
}

} // namespace

// At least one pass even when the batch has already finished. Any non-zero
// done value ends the wait.
void SpinWait(const std::atomic<PrimeCount>& done)
{
    do {
        if (++SpinCounter > kSpinThreshold)
            ProgressStep();
    } while (done.load(std::memory_order_acquire) == 0);
}

void WaitForBatches()
{
    Repaint();
    SystemDriver.Poll();
    Repaint();

    SpinWait(DoneValue1);
    Pause(kSettlePauseMs);
    Repaint();

    SpinWait(DoneValue2);
    Pause(kSettlePauseMs);
    Repaint();

    SpinWait(DoneValue3);
    Repaint();
    Pause(kSettlePauseMs);
    Repaint();
}
