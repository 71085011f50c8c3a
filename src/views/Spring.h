#pragma once

#include <limits>

namespace velmora {

// A spring of unit mass given the way designers tune it: `response` is the period of the undamped
// oscillation in seconds (stiffness (2π/response)²) and `dampingFraction` the share of critical
// damping (damping 4π·fraction/response); 1 is critically damped, less overshoots.
struct SpringParams {
    double response = 0.32;
    double dampingFraction = 0.82;
};

// A value that follows its target like a mass on a spring, in closed form: the value at any
// instant is computed, never stepped, so it is the same however often it is read. Retargeting
// mid-flight starts from the current value and keeps the current velocity.
class Spring {
public:
    // `tolerance` is how close to the target (in the value's units, and in those units per
    // 1/ω₀ seconds for the velocity) counts as settled; at and after that instant the value is the
    // target exactly.
    explicit Spring(SpringParams params = {}, double value = 0, double tolerance = 1e-3);

    // Puts the spring at `value`, at rest.
    void jumpTo(double value);
    // From `now` on, moves toward `target`; the same target again changes nothing.
    void setTarget(double target, double now);
    // The same with other spring parameters (a move that opens springs differently from one that closes).
    void setTarget(double target, double now, SpringParams params);

    double value(double now) const;
    double velocity(double now) const;
    double target() const { return m_target; }
    SpringParams params() const { return m_params; }
    bool isSettled(double now) const { return now >= m_settleAt; }
    // The instant from which the spring rests at its target.
    double settleTime() const { return m_settleAt; }

private:
    void start(double now, double displacement, double velocity);
    // Displacement from the target and velocity, t seconds after the start.
    void evaluate(double t, double& x, double& v) const;
    // A bound on |displacement| and on |velocity| / ω₀ that only decreases from some instant on.
    double envelope(double t) const;

    SpringParams m_params;
    double m_tolerance;
    double m_target = 0;
    double m_startTime = 0;
    double m_x0 = 0; // displacement from the target at the start
    double m_v0 = 0;
    double m_settleAt = -std::numeric_limits<double>::infinity();
};

} // namespace velmora
