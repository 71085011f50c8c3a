// Springs against an independent integration of their equation of motion, eased curves, colour
// fades and the frame clock on virtual time.
#include "views/Easing.h"
#include "views/FrameClock.h"
#include "views/Spring.h"

#include "ManualMainQueue.h"

#include <QTest>

#include <cmath>
#include <numbers>

using namespace velmora;
using namespace velmora::test;

namespace {

// x'' = -k (x - target) - c x' for unit mass, integrated with small Runge-Kutta steps.
struct Reference {
    // The state x and v changes with each advance(), while k, c and target stay fixed, so one
    // Reference covers a single stretch towards one target.
    double k, c, target, x, v;
    // Stiffness is (2π / response)² and damping 4π · fraction / response. A response of 0.42 with
    // a fraction of 0.74 gives k ≈ 223.8 and c ≈ 22.1. At a fraction of 1, c equals 2√k, which is
    // critical damping.
    Reference(SpringParams p, double target, double x, double v)
        : k(std::pow(2 * std::numbers::pi / p.response, 2)),
          c(4 * std::numbers::pi * p.dampingFraction / p.response), target(target), x(x), v(v) {}
    // Takes position and velocity as arguments, because the integration evaluates it at trial
    // points between the steps and not only at the current state.
    double accel(double xx, double vv) const { return -k * (xx - target) - c * vv; }
    // Moves on from the current state by a span, not to an absolute time. The step count is
    // rounded up, so a step is at most 0.1 ms and the steps add up to the span. A span of 0 runs
    // no step.
    void advance(double seconds) {
        const int steps = int(std::ceil(seconds / 1e-4));
        const double h = seconds / steps;
        for (int i = 0; i < steps; ++i) {
            // Four slopes are taken: at the start, twice at the middle and at the end of the step,
            // weighted 1:2:2:1. All are computed before x and v change, because each one needs the
            // state from the start of the step.
            const double k1x = v, k1v = accel(x, v);
            const double k2x = v + h / 2 * k1v, k2v = accel(x + h / 2 * k1x, v + h / 2 * k1v);
            const double k3x = v + h / 2 * k2v, k3v = accel(x + h / 2 * k2x, v + h / 2 * k2v);
            const double k4x = v + h * k3v, k4v = accel(x + h * k3x, v + h * k3v);
            x += h / 6 * (k1x + 2 * k2x + 2 * k3x + k4x);
            v += h / 6 * (k1v + 2 * k2v + 2 * k3v + k4v);
        }
    }
};

} // namespace

class AnimationTest : public QObject {
    Q_OBJECT
private slots:
    void springFollowsItsEquation_data() {
        QTest::addColumn<double>("response");
        QTest::addColumn<double>("damping");
        // The motion takes a different form below, at and above a damping of 1, so the rows cover
        // all three.
        QTest::newRow("under-damped (open)") << 0.42 << 0.74;
        QTest::newRow("under-damped, bouncy (press)") << 0.22 << 0.6;
        QTest::newRow("critically damped") << 0.3 << 1.0;
        QTest::newRow("over-damped") << 0.3 << 1.6;
    }
    void springFollowsItsEquation() {
        QFETCH(double, response);
        QFETCH(double, damping);
        const SpringParams params{response, damping};
        Spring spring(params, 10, 1e-4);
        // A start other than zero catches a spring that uses the absolute time instead of the time
        // since its target was set.
        const double start = 5.0;
        spring.setTarget(110, start);
        Reference ref(params, 110, 10, 0);
        double t = 0;
        for (double next : {0.02, 0.05, 0.1, 0.17, 0.25, 0.4, 0.6}) {
            // The reference accumulates, so it gets only the difference to the last sample, while
            // the spring is asked for an absolute time.
            ref.advance(next - t);
            t = next;
            QVERIFY2(std::abs(spring.value(start + t) - ref.x) < 1e-3,
                     qPrintable(QString("t=%1: %2 vs %3").arg(t).arg(spring.value(start + t)).arg(ref.x)));
            QVERIFY(std::abs(spring.velocity(start + t) - ref.v) < 1e-2);
        }
        // An under-damped spring overshoots its target; a damped one never does.
        double peak = 10;
        for (double s = 0; s < 2; s += 0.005)
            peak = std::max(peak, spring.value(start + s));
        // The margin of 0.01 keeps rounding from counting as overshoot. A damping of 0.74
        // overshoots the 100 units of travel by about 3, so the peak is near 113. A damping of
        // exactly 1 must stay below the limit.
        QCOMPARE(peak > 110.01, damping < 1);
    }

    void retargetingKeepsPositionAndVelocity() {
        Spring spring({0.42, 0.74}, 0, 1e-4);
        spring.setTarget(100, 0);
        const double at = 0.08; // well under way, moving fast
        const double x = spring.value(at), v = spring.velocity(at);
        // Makes sure that the spring is really moving; otherwise one that restarts from rest would
        // pass the velocity check too.
        QVERIFY(v > 100);
        // The new target lies behind the direction of motion and comes with new parameters, so
        // both the position and the velocity have to be carried over into a different equation.
        spring.setTarget(-50, at, {0.34, 0.92});
        QCOMPARE(spring.value(at), x);
        QVERIFY(std::abs(spring.velocity(at) - v) < 1e-9);
        // From there it follows the new spring's equation with that velocity.
        Reference ref({0.34, 0.92}, -50, x, v);
        ref.advance(0.15);
        QVERIFY(std::abs(spring.value(at + 0.15) - ref.x) < 1e-3);
        QCOMPARE(spring.target(), -50.0);
    }

    void settlesAtTargetAndNotBefore() {
        for (const SpringParams params :
             {SpringParams{0.34, 0.92}, SpringParams{0.22, 0.6}, SpringParams{0.3, 1.0}}) {
            Spring spring(params, 0, 1e-3);
            QVERIFY(spring.isSettled(0));
            spring.setTarget(1, 0);
            QVERIFY(!spring.isSettled(0));
            const double settle = spring.settleTime();
            // The bound grows with the response: for 0.34 it is 3 · 0.34 + 0.5 = 1.52 s.
            QVERIFY(settle > 0 && settle < 3 * params.response + 0.5);
            // Still visibly moving a little before it, within tolerance from it on, exactly there after.
            double lastOutside = 0;
            // Scans in 1 ms steps for the last moment farther from the target than a quarter of
            // the 1e-3 passed to the spring. That moment must lie within 0.25 s of the settle
            // time, so a spring that reports settling much too late fails.
            for (double t = 0; t < settle; t += 0.001)
                if (std::abs(spring.value(t) - 1) > 1e-3 / 4) lastOutside = t;
            QVERIFY2(settle - lastOutside < 0.25, qPrintable(QString::number(settle - lastOutside)));
            QVERIFY(spring.isSettled(settle));
            QCOMPARE(spring.value(settle), 1.0);
            QCOMPARE(spring.velocity(settle + 1), 0.0);
        }
    }

    void badInputHasDefinedOutcome() {
        Spring spring({0.3, 0.8}, 2);
        // A target that is not a number is ignored, so the spring keeps its old value.
        spring.setTarget(std::nan(""), 0);
        QCOMPARE(spring.value(1), 2.0);
        Spring stiff({0, 0.8}, 2); // no response: jumps
        stiff.setTarget(5, 0);
        QCOMPARE(stiff.value(0), 5.0);
        QVERIFY(stiff.isSettled(0));
        // A target equal to the current value starts no motion, so the spring counts as settled at
        // once.
        Spring same({0.3, 0.8}, 2);
        same.setTarget(2, 0);
        QVERIFY(same.isSettled(0));
    }

    void curvesPassThroughTheirControlPolygon() {
        // Sample the curve by its parameter and check that at(x(t)) gives y(t).
        struct Case {
            CubicBezier curve;
            double x1, y1, x2, y2;
        };
        for (const Case& c : {Case{easing::easeInOut, 0.42, 0, 0.58, 1}, Case{easing::easeOut, 0, 0, 0.58, 1},
                              Case{easing::easeIn, 0.42, 0, 1, 1},
                              Case{CubicBezier(0.25, 0.1, 0.25, 1), 0.25, 0.1, 0.25, 1}}) {
            // Twenty additions of 0.05 can end slightly above 1, so the limit leaves room for the
            // last point to be tested.
            for (double t = 0; t <= 1.0001; t += 0.05) {
                const double u = 1 - t;
                // The end points are fixed at (0, 0) and (1, 1), so the first term vanishes and
                // the last is t³. For easeInOut at t = 0.5, x = 0.375 · 0.42 + 0.375 · 0.58 +
                // 0.125 = 0.5, and y = 0.375 + 0.125 = 0.5.
                const double x = 3 * u * u * t * c.x1 + 3 * u * t * t * c.x2 + t * t * t;
                const double y = 3 * u * u * t * c.y1 + 3 * u * t * t * c.y2 + t * t * t;
                QVERIFY2(std::abs(c.curve.at(x) - y) < 1e-5, qPrintable(QString("t=%1").arg(t)));
            }
        }
        // Input outside 0 to 1 is held at the nearer end.
        QCOMPARE(easing::easeInOut.at(-1), 0.0);
        QCOMPARE(easing::easeInOut.at(2), 1.0);
        QVERIFY(std::abs(easing::easeInOut.at(0.5) - 0.5) < 1e-6);
        QVERIFY(easing::easeInOut.at(0.1) < 0.1); // slow start
    }

    void tweenAndColourFade() {
        Tween tween(0);
        // Runs from 1.0 to 1.3 s, so 1.15 s is the midpoint, where the value is half of 10.
        tween.animateTo(10, 1.0, 0.3);
        QCOMPARE(tween.value(1.0), 0.0);
        QVERIFY(std::abs(tween.value(1.15) - 5) < 1e-6);
        QVERIFY(!tween.isSettled(1.29));
        QCOMPARE(tween.value(1.3), 10.0);
        // Retargeted mid-way, it leaves from where it was.
        tween.animateTo(10, 1.1, 0.3); // same target: nothing
        // Had the call with the same target restarted the motion at 1.1 s, the value at 1.15 s
        // would no longer be 5.
        tween.animateTo(0, 1.15, 0.3);
        QVERIFY(std::abs(tween.value(1.15) - 5) < 1e-6);

        ColorFade fade(QColor(0, 0, 0), 0.4);
        fade.setColor(QColor(200, 100, 50), 2.0);
        // Halfway through the 0.4 s fade from black, each channel has half of its target value:
        // 100, 50 and 25.
        const QColor half = fade.color(2.2);
        QCOMPARE(half.red(), 100);
        QCOMPARE(half.green(), 50);
        QCOMPARE(half.blue(), 25);
        QCOMPARE(fade.color(2.4), QColor(200, 100, 50));
        QVERIFY(fade.isSettled(2.4));
    }

    void frameClockRunsOnlyWhileNeeded() {
        ManualMainQueue queue;
        FrameClock clock(queue);
        QCOMPARE(queue.pendingTimers(), 0);
        int frames = 0;
        double movingUntil = 0;
        // The listener's return value tells the clock whether it needs another frame; once it
        // returns false, the clock may stop.
        const int id = clock.addListener([&](double now) {
            ++frames;
            return now < movingUntil;
        });
        queue.advance(1);
        QCOMPARE(frames, 0); // nobody woke it
        movingUntil = queue.now() + 0.5;
        clock.wake();
        clock.wake(); // a second wake while running adds no timer
        QCOMPARE(queue.pendingTimers(), 1);
        queue.advance(1);
        QVERIFY(!clock.isRunning());
        QCOMPARE(queue.pendingTimers(), 0);
        // Half a second of motion at 60 frames a second gives 30 frames, with one either way for
        // the frame on the boundary.
        QVERIFY2(std::abs(frames - 30) <= 1, qPrintable(QString::number(frames)));

        // At rest nothing ticks; a removed listener is not called again.
        const int before = frames;
        queue.advance(5);
        QCOMPARE(frames, before);
        // Far enough ahead that the listener keeps asking for frames, so only its removal can stop
        // the clock.
        movingUntil = 1e9;
        clock.wake();
        queue.advance(0.1);
        clock.removeListener(id);
        const int after = frames;
        queue.advance(0.1);
        QCOMPARE(frames, after);
        QVERIFY(!clock.isRunning());
    }

    void frameClockRelaxesWhileOnlyLiveContentNeedsFrames() {
        ManualMainQueue queue;
        FrameClock clock(queue);
        int frames = 0;
        bool moving = false;
        // The return type is spelled out because the two returns differ in type: `true` converts
        // to a need for full frames, the other asks for the relaxed rate.
        clock.addListener([&](double) -> FrameClock::Need {
            ++frames;
            if (moving) return true;
            return FrameClock::Need::relaxed();
        });
        clock.wake();
        queue.advance(1);
        // The first frame runs at the full rate, then the clock halves it.
        QCOMPARE(clock.runningInterval(), 2 * FrameClock::defaultInterval);
        // One frame at full rate and then about 30 at half rate make 31 in the first second.
        QVERIFY2(std::abs(frames - 31) <= 1, qPrintable(QString::number(frames)));
        QCOMPARE(queue.pendingTimers(), 1);

        // Something starts to move: full frames at once, and relaxed ones again after it settles.
        moving = true;
        // The clock is already running at the relaxed rate, so this wake has to change the
        // interval at once and not wait for the next frame.
        clock.wake();
        QCOMPARE(clock.runningInterval(), FrameClock::defaultInterval);
        frames = 0;
        queue.advance(1);
        QVERIFY2(std::abs(frames - 60) <= 1, qPrintable(QString::number(frames)));
        moving = false;
        // Nobody tells the clock that the motion ended. It learns this from the listener's answer
        // at the next frame and slows down by itself.
        queue.advance(1);
        QCOMPARE(clock.runningInterval(), 2 * FrameClock::defaultInterval);
    }
};

// QColor is a plain value type and the clock runs on the manual queue, so no GUI application is
// needed.
QTEST_GUILESS_MAIN(AnimationTest)
#include "AnimationTest.moc"
