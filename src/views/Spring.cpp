/*
 * Computes a damped spring's motion from closed formulas. setTarget() reads the current value and
 * velocity, then start() stores them relative to the new target and works out once when the motion
 * falls within tolerance. From then on value() and velocity() depend only on that stored start and
 * the time passed in: they follow the formula until m_settleAt, then give the exact target and
 * zero speed.
 */
#include "views/Spring.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace velmora {
namespace {

constexpr double twoPi = 2 * std::numbers::pi;
// Longer than any spring of ours can take: a guard against absurd parameters, not a timing.
constexpr double maxSettleSeconds = 60;

} // namespace

Spring::Spring(SpringParams params, double value, double tolerance)
    : m_params(params), m_tolerance(tolerance > 0 ? tolerance : 1e-3),
      m_target(std::isfinite(value) ? value : 0) {}

void Spring::jumpTo(double value) {
    if (!std::isfinite(value)) return;
    m_target = value;
    m_x0 = m_v0 = 0;
    // Minus infinity makes the spring settled at whatever time is asked, so no clock reading is
    // needed here.
    m_settleAt = -std::numeric_limits<double>::infinity();
}

void Spring::setTarget(double target, double now) {
    setTarget(target, now, m_params);
}

void Spring::setTarget(double target, double now, SpringParams params) {
    if (!std::isfinite(target) || !std::isfinite(now)) return;
    // Repeating a target leaves a running motion alone; new parameters restart it even when the
    // target is the same.
    if (target == m_target && params.response == m_params.response &&
        params.dampingFraction == m_params.dampingFraction)
        return;
    // Both must be read before m_params and m_target change, because they are computed from the
    // old ones.
    const double from = value(now);
    const double v = velocity(now);
    m_params = params;
    m_target = target;
    start(now, from - target, v);
}

void Spring::start(double now, double displacement, double velocity) {
    m_startTime = now;
    m_x0 = displacement;
    m_v0 = velocity;
    // A spring without stiffness or with a non-positive response cannot move: it jumps.
    if (!(m_params.response > 0) || !(m_params.dampingFraction >= 0) || !std::isfinite(m_params.response)) {
        jumpTo(m_target);
        return;
    }
    // The envelope decreases from its peak on; march from there to the first instant within tolerance.
    double t = 0;
    const double step = std::min(1.0 / 240, m_params.response / 16);
    double peak = 0;
    // Only critical damping can make the envelope rise first, and then for less than response/2π
    // seconds, so a scan of two periods covers the peak.
    for (double s = 0, best = -1; s < m_params.response * 2; s += step) {
        const double e = envelope(s);
        if (e > best) best = e, peak = s;
    }
    // With zero damping the envelope stays level, so the time limit ends the march and the value
    // then snaps to the target.
    for (t = peak; t < maxSettleSeconds && envelope(t) > m_tolerance; t += step) {
    }
    m_settleAt = now + t;
}

// Each branch picks its constants so that t = 0 gives back x0 and v0. For response 0.32 and
// fraction 0.82, w0 is about 19.6, the decay rate a about 16.1 and wd about 11.2 radians per
// second.
void Spring::evaluate(double t, double& x, double& v) const {
    const double w0 = twoPi / m_params.response;
    const double z = m_params.dampingFraction;
    const double x0 = m_x0, v0 = m_v0;
    if (z < 1) {
        const double a = z * w0;
        const double wd = w0 * std::sqrt(1 - z * z);
        const double b = (v0 + a * x0) / wd;
        const double e = std::exp(-a * t), c = std::cos(wd * t), s = std::sin(wd * t);
        x = e * (x0 * c + b * s);
        v = e * (v0 * c - (a * v0 + w0 * w0 * x0) / wd * s);
    } else if (z == 1) {
        const double k = v0 + w0 * x0;
        const double e = std::exp(-w0 * t);
        x = e * (x0 + k * t);
        v = e * (v0 - w0 * k * t);
    } else {
        const double root = w0 * std::sqrt(z * z - 1);
        const double r1 = -z * w0 + root, r2 = -z * w0 - root;
        const double c2 = (v0 - r1 * x0) / (r2 - r1), c1 = x0 - c2;
        const double e1 = std::exp(r1 * t), e2 = std::exp(r2 * t);
        x = c1 * e1 + c2 * e2;
        v = c1 * r1 * e1 + c2 * r2 * e2;
    }
}

// Follows evaluate() branch by branch, with oscillating or signed terms replaced by their largest
// size. A change to the constants in one must be made in the other, or the settle time no longer
// fits the motion.
double Spring::envelope(double t) const {
    const double w0 = twoPi / m_params.response;
    const double z = m_params.dampingFraction;
    const double x0 = m_x0, v0 = m_v0;
    double dx = 0, dv = 0;
    if (z < 1) {
        const double a = z * w0;
        const double wd = w0 * std::sqrt(1 - z * z);
        const double e = std::exp(-a * t);
        dx = e * std::hypot(x0, (v0 + a * x0) / wd);
        dv = e * std::hypot(v0, (a * v0 + w0 * w0 * x0) / wd);
    } else if (z == 1) {
        const double k = std::abs(v0 + w0 * x0);
        const double e = std::exp(-w0 * t);
        dx = e * (std::abs(x0) + k * t);
        dv = e * (std::abs(v0) + w0 * k * t);
    } else {
        const double root = w0 * std::sqrt(z * z - 1);
        const double r1 = -z * w0 + root, r2 = -z * w0 - root;
        const double c2 = (v0 - r1 * x0) / (r2 - r1), c1 = x0 - c2;
        const double e1 = std::exp(r1 * t), e2 = std::exp(r2 * t);
        dx = std::abs(c1) * e1 + std::abs(c2) * e2;
        dv = std::abs(c1 * r1) * e1 + std::abs(c2 * r2) * e2;
    }
    // Dividing by w0 brings speed into the value's units. Without the speed term a mass just
    // crossing the target would count as settled.
    return std::max(dx, dv / w0);
}

double Spring::value(double now) const {
    // This also keeps evaluate() from dividing by a zero response, since a spring that jumped is
    // already settled.
    if (isSettled(now)) return m_target;
    double x = 0, v = 0;
    evaluate(std::max(0.0, now - m_startTime), x, v);
    return m_target + x;
}

double Spring::velocity(double now) const {
    if (isSettled(now)) return 0;
    double x = 0, v = 0;
    evaluate(std::max(0.0, now - m_startTime), x, v);
    return v;
}

} // namespace velmora
