#pragma once

#include "platform/AudioHardware.h"
#include "platform/MainQueue.h"

#include <QObject>

#include <pulse/volume.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

struct pa_context;
struct pa_glib_mainloop;
struct pa_server_info;
struct pa_sink_info;

namespace velmora {

// The sound server's sinks over libpulse (PipeWire answers through pipewire-pulse), on the GLib main
// loop, which is the Qt main thread's event dispatcher. A device id is a sink index + 1.
//
// libpulse is asynchronous, so reads come from a copy of the server's state that the subscription
// to sink and server events keeps current, and writes are sent without waiting. A write updates the
// copy at once: right after setVolume or setMuted, volume() and isMuted() return the value written,
// and a server answer that was already under way when the write left does not overwrite it. Device
// listeners hear of a volume or mute change once the server confirms it (also our own writes), not
// of the sink's other changes (running, suspended, latency).
//
// Until the first answer of the server, and while there is no server, there is no default device.
// When the connection ends (the server stopped or restarted) the default device becomes none and a
// new connection is tried after 1 s, then after waits doubling up to 10 s.
class PulseAudioHardware final : public QObject, public AudioHardware {
    Q_OBJECT
public:
    explicit PulseAudioHardware(MainQueue& queue, QObject* parent = nullptr);
    ~PulseAudioHardware() override;

    bool isConnected() const { return m_ready; }
    // Writes sent and not yet acknowledged by the server.
    bool isWriting() const { return !m_writes.empty(); }

    DeviceId defaultOutputDevice() override { return m_default; }
    bool hasVolume(DeviceId device) override;
    bool isVolumeSettable(DeviceId device) override;
    float volume(DeviceId device) override;
    void setVolume(DeviceId device, float volume) override;
    bool hasMute(DeviceId device) override;
    bool isMuted(DeviceId device) override;
    void setMuted(DeviceId device, bool muted) override;
    void addDefaultDeviceListener(const Listener& listener) override;
    void addDeviceListener(DeviceId device, const Listener& listener) override;
    void removeDeviceListener(DeviceId device, const Listener& listener) override;

private:
    struct Sink {
        std::string name;
        pa_cvolume volume{}; // what we believe now, our writes included
        bool muted = false;
        pa_cvolume reportedVolume{}; // what the server said last
        bool reportedMuted = false;
    };

    void connectToServer();
    void dropContext();
    void connectionEnded();
    void contextReady();
    void sinkInfo(const pa_sink_info& info);
    void serverInfo(const pa_server_info& info);
    void requestSink(uint32_t index);
    void requestServer();
    void writeDone();
    void resolveDefault();
    void notify(std::vector<Listener> listeners);
    Sink* sink(DeviceId device);

    static void onState(pa_context* context, void* self);

    MainQueue& m_queue;
    pa_glib_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    bool m_ready = false;
    JobHandle m_retry;
    double m_retryDelay = 1.0;

    std::map<uint32_t, Sink> m_sinks; // by sink index
    std::string m_defaultName;
    DeviceId m_default = 0;
    std::deque<uint32_t> m_writes; // sink index of each write still under way, in sending order

    std::vector<Listener> m_defaultListeners;
    std::map<DeviceId, std::vector<Listener>> m_deviceListeners;
};

} // namespace velmora
