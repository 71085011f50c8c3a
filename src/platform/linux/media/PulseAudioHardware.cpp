/*
 * Mirrors the sound server's sinks into a local map over libpulse, answers volume and mute reads
 * from that map and sends writes without waiting. Control starts in the constructor, which
 * connects. Once the context is ready it subscribes to events, then asks for the sinks and the
 * server's default sink name, and each later event leads to a new request or a removal. The queue
 * of unacknowledged writes decides whether an answer may replace the local values. A lost
 * connection empties the mirror and schedules a retry, so callers see no devices until the next
 * connection fills it again.
 */
#include "platform/linux/media/PulseAudioHardware.h"

#include <pulse/context.h>
#include <pulse/glib-mainloop.h>
#include <pulse/introspect.h>
#include <pulse/subscribe.h>

#include <algorithm>
#include <cmath>

namespace velmora {
namespace {

constexpr double firstRetry = 1.0;
constexpr double longestRetry = 10.0;

// The shift by one frees 0 to mean "no device": sink 0 becomes id 1. PA_INVALID_INDEX is tested
// first because adding one to it would wrap around.
AudioHardware::DeviceId idOf(uint32_t index) {
    return index == PA_INVALID_INDEX ? 0 : index + 1;
}

// Giving up our reference does not cancel the request, whose callback still comes. libpulse
// returns null when a request could not be made, hence the check.
void unref(pa_operation* op) {
    if (op) pa_operation_unref(op);
}

} // namespace

PulseAudioHardware::PulseAudioHardware(MainQueue& queue, QObject* parent)
    : QObject(parent), m_queue(queue), m_loop(pa_glib_mainloop_new(nullptr)) {
    connectToServer();
}

PulseAudioHardware::~PulseAudioHardware() {
    // The retry job captures this object, so it is cancelled before anything is torn down.
    if (m_retry) m_retry->cancel();
    // The context runs on the loop's API and must be gone before the loop is freed.
    dropContext();
    pa_glib_mainloop_free(m_loop);
}

void PulseAudioHardware::connectToServer() {
    m_retry.reset();
    m_context = pa_context_new(pa_glib_mainloop_get_api(m_loop), "Velmora");
    if (!m_context) {
        connectionEnded();
        return;
    }
    pa_context_set_state_callback(m_context, &PulseAudioHardware::onState, this);
    // No autospawn: a desktop without a sound server keeps its keys, and we do not start one.
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) connectionEnded();
}

void PulseAudioHardware::dropContext() {
    // This part runs even without a context, so a repeated call is harmless. The acknowledgements
    // of queued writes will not arrive once the context is gone, and entries left behind would
    // block updates on the next connection.
    m_ready = false;
    m_writes.clear();
    if (!m_context) return;
    // Cleared first: disconnecting reports a last state change, and pending answers are dropped.
    pa_context_set_state_callback(m_context, nullptr, nullptr);
    pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
    pa_context_disconnect(m_context);
    pa_context_unref(m_context);
    m_context = nullptr;
}

void PulseAudioHardware::onState(pa_context* context, void* self) {
    auto* hardware = static_cast<PulseAudioHardware*>(self);
    switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
        hardware->contextReady();
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        hardware->connectionEnded();
        break;
    // The stages on the way to ready need no action.
    default:
        break;
    }
}

void PulseAudioHardware::connectionEnded() {
    dropContext();
    // With the sinks and the name gone, resolveDefault finds 0 and tells the default-device
    // listeners if there was a default before.
    m_sinks.clear();
    m_defaultName.clear();
    resolveDefault();
    if (m_retry) m_retry->cancel();
    // The current wait is used before it is doubled, so failures in a row wait 1, 2, 4, 8, then 10
    // s each time. contextReady sets it back to 1 s.
    const double delay = m_retryDelay;
    m_retryDelay = std::min(m_retryDelay * 2, longestRetry);
    m_retry = m_queue.after(delay, this, [this] {
        if (!m_context) connectToServer();
    });
}

void PulseAudioHardware::contextReady() {
    m_ready = true;
    m_retryDelay = firstRetry;
    // Subscribing before asking for the lists means that a change made while they are under way
    // still brings an event.
    pa_context_set_subscribe_callback(
        m_context,
        [](pa_context*, pa_subscription_event_type_t type, uint32_t index, void* self) {
            auto* hardware = static_cast<PulseAudioHardware*>(self);
            const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
            const auto kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
            if (facility == PA_SUBSCRIPTION_EVENT_SERVER) {
                hardware->requestServer();
            } else if (facility == PA_SUBSCRIPTION_EVENT_SINK) {
                if (kind == PA_SUBSCRIPTION_EVENT_REMOVE) {
                    // The sink leaves the map before the default is looked up again, so removing
                    // the default sink makes the default 0.
                    hardware->m_sinks.erase(index);
                    hardware->resolveDefault();
                } else {
                    // An event carries only the index, so new and changed sinks alike are asked
                    // for their details.
                    hardware->requestSink(index);
                }
            }
        },
        this);
    unref(pa_context_subscribe(
        m_context, pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SERVER), nullptr,
        nullptr));
    // Answers come in the order asked: the sinks are known before the default's name arrives.
    unref(pa_context_get_sink_info_list(
        m_context,
        [](pa_context*, const pa_sink_info* info, int eol, void* self) {
            if (eol == 0 && info) static_cast<PulseAudioHardware*>(self)->sinkInfo(*info);
        },
        this));
    requestServer();
}

void PulseAudioHardware::requestSink(uint32_t index) {
    if (!m_context) return;
    unref(pa_context_get_sink_info_by_index(
        m_context, index,
        [](pa_context*, const pa_sink_info* info, int eol, void* self) {
            // eol < 0: the sink went away meanwhile; its removal event follows.
            if (eol == 0 && info) static_cast<PulseAudioHardware*>(self)->sinkInfo(*info);
        },
        this));
}

void PulseAudioHardware::requestServer() {
    if (!m_context) return;
    unref(pa_context_get_server_info(
        m_context,
        [](pa_context*, const pa_server_info* info, void* self) {
            if (info) static_cast<PulseAudioHardware*>(self)->serverInfo(*info);
        },
        this));
}

void PulseAudioHardware::sinkInfo(const pa_sink_info& info) {
    // Checked before the map is touched, so an invalid volume neither creates an entry nor alters
    // one.
    if (!pa_cvolume_valid(&info.volume)) return;
    auto [it, added] = m_sinks.try_emplace(info.index);
    Sink& sink = it->second;
    // Compared with the last reported values, not with the local ones: a write has already changed
    // the local ones, and its confirmation would look like no change. A sink seen for the first
    // time does not count as changed.
    const bool changed = !added && (!pa_cvolume_equal(&sink.reportedVolume, &info.volume) ||
                                    sink.reportedMuted != bool(info.mute));
    sink.name = info.name ? info.name : "";
    sink.reportedVolume = info.volume;
    sink.reportedMuted = info.mute;
    // An answer that left the server before our last write to this sink would undo that write here.
    if (std::find(m_writes.begin(), m_writes.end(), info.index) == m_writes.end()) {
        sink.volume = info.volume;
        sink.muted = info.mute;
    }
    // The default's name may have arrived before the sink that bears it, in which case the default
    // was 0 until now.
    if (added) resolveDefault();
    if (changed) {
        const auto listeners = m_deviceListeners.find(idOf(info.index));
        if (listeners != m_deviceListeners.end()) notify(listeners->second);
    }
}

void PulseAudioHardware::serverInfo(const pa_server_info& info) {
    m_defaultName = info.default_sink_name ? info.default_sink_name : "";
    resolveDefault();
}

void PulseAudioHardware::resolveDefault() {
    DeviceId found = 0;
    for (const auto& [index, sink] : m_sinks)
        if (!m_defaultName.empty() && sink.name == m_defaultName) found = idOf(index);
    // Listeners hear only of a different id, so repeated server answers stay silent.
    if (found == m_default) return;
    m_default = found;
    notify(m_defaultListeners);
}

void PulseAudioHardware::notify(std::vector<Listener> listeners) {
    // A copy: a listener may add or remove listeners.
    for (const Listener& listener : listeners)
        (*listener)();
}

// The pointer leads into m_sinks and holds only until that sink is erased. Id 0 and unknown ids
// give null.
PulseAudioHardware::Sink* PulseAudioHardware::sink(DeviceId device) {
    if (device == 0) return nullptr;
    const auto it = m_sinks.find(device - 1);
    return it == m_sinks.end() ? nullptr : &it->second;
}

bool PulseAudioHardware::hasVolume(DeviceId device) {
    return sink(device) != nullptr;
}

bool PulseAudioHardware::isVolumeSettable(DeviceId device) {
    return m_ready && sink(device) != nullptr;
}

float PulseAudioHardware::volume(DeviceId device) {
    const Sink* s = sink(device);
    if (!s) return 0;
    // Over-amplified sinks (above the normal volume) show as full.
    const double level = double(pa_cvolume_max(&s->volume)) / double(PA_VOLUME_NORM);
    return float(std::clamp(level, 0.0, 1.0));
}

void PulseAudioHardware::setVolume(DeviceId device, float volume) {
    Sink* s = sink(device);
    if (!s || !m_ready) return;
    const double clamped = std::clamp(double(volume), 0.0, 1.0);
    // Scaling keeps the balance between the channels (and copes with all of them at zero).
    pa_cvolume target = s->volume;
    // Scaling sets the loudest channel to the target and the others in proportion: channels at
    // 65536 and 32768 with a volume of 0.5 become 32768 and 16384.
    pa_cvolume_scale(&target, pa_volume_t(std::lround(clamped * PA_VOLUME_NORM)));
    s->volume = target;
    // Queued for sinkInfo, which leaves the local values of this sink alone until writeDone has
    // removed the entry.
    m_writes.push_back(device - 1);
    unref(pa_context_set_sink_volume_by_index(
        m_context, device - 1, &target,
        [](pa_context*, int, void* self) { static_cast<PulseAudioHardware*>(self)->writeDone(); }, this));
}

bool PulseAudioHardware::hasMute(DeviceId device) {
    return sink(device) != nullptr;
}

bool PulseAudioHardware::isMuted(DeviceId device) {
    const Sink* s = sink(device);
    return s && s->muted;
}

void PulseAudioHardware::setMuted(DeviceId device, bool muted) {
    Sink* s = sink(device);
    if (!s || !m_ready) return;
    s->muted = muted;
    m_writes.push_back(device - 1);
    unref(pa_context_set_sink_mute_by_index(
        m_context, device - 1, muted,
        [](pa_context*, int, void* self) { static_cast<PulseAudioHardware*>(self)->writeDone(); }, this));
}

void PulseAudioHardware::writeDone() {
    // Acknowledgements come in sending order. Whether it worked or the sink had gone, the server's
    // own state is what counts from here on: ask for it.
    if (m_writes.empty()) return;
    const uint32_t index = m_writes.front();
    m_writes.pop_front();
    // Only the last outstanding write to a sink triggers a request. With 5, 5, 7 queued, the first
    // acknowledgement leaves another 5 and asks nothing; the second asks for sink 5.
    if (std::find(m_writes.begin(), m_writes.end(), index) == m_writes.end()) requestSink(index);
}

void PulseAudioHardware::addDefaultDeviceListener(const Listener& listener) {
    m_defaultListeners.push_back(listener);
}

void PulseAudioHardware::addDeviceListener(DeviceId device, const Listener& listener) {
    m_deviceListeners[device].push_back(listener);
}

void PulseAudioHardware::removeDeviceListener(DeviceId device, const Listener& listener) {
    const auto it = m_deviceListeners.find(device);
    if (it == m_deviceListeners.end()) return;
    // Removes every entry equal to the listener, so one added twice is gone after a single call.
    std::erase(it->second, listener);
    if (it->second.empty()) m_deviceListeners.erase(it);
}

} // namespace velmora
