// Velmora's own Wayland connection against a small compositor run by the test on a thread: outputs
// that come and go (and ones of no size), a protocol error and a compositor that goes away. The
// connection must follow the outputs and report each fault once, never hang.
#include "platform/linux/wayland/WaylandDisplay.h"
#include "platform/linux/wayland/WaylandLayerShell.h"
#include "platform/linux/wayland/WaylandScreens.h"

#include <QSignalSpy>
#include <QTest>

#include <wayland-server.h>

#include <sys/socket.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

using namespace velmora;

namespace {

// A compositor with outputs and a layer shell and nothing else, on its own thread. The test hands
// it jobs, which run on that thread between its dispatches.
class MiniCompositor {
public:
    // Owned through m_all. Its address is the global's user data, so it must stay put for as long
    // as a bind may still arrive.
    struct Output {
        QString name;
        QRect geometry; // position and mode, in pixels
        int scale = 1;
        wl_global* global = nullptr;
    };

    // The display, the layer shell and the client are made before the thread starts, so they need
    // no lock; afterwards only that thread touches them until the destructor has joined it. There
    // is no listening socket: a socketpair gives the server one end and the test the other.
    MiniCompositor() {
        m_display = wl_display_create();
        m_layerShell = wl_global_create(m_display, &zwlr_layer_shell_v1_interface, 1, this, bindLayerShell);
        int fds[2];
        socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds);
        m_client = wl_client_create(m_display, fds[0]);
        m_clientFd = fds[1];
        m_thread = std::thread([this] {
            wl_event_loop* loop = wl_display_get_event_loop(m_display);
            // post() does not wake the event loop, so the 20 ms timeout bounds how long a job or
            // the stop flag waits on an idle connection. Flushing before the dispatch sends out
            // what the jobs queued before the loop may sleep.
            while (!m_stop) {
                runJobs();
                wl_display_flush_clients(m_display);
                wl_event_loop_dispatch(loop, 20);
            }
        });
    }
    // The thread must be joined before the display is destroyed, as it may still be dispatching on
    // it. The outputs go last because the globals hold pointers to them. Jobs still queued at the
    // stop may be dropped.
    ~MiniCompositor() {
        m_stop = true;
        m_thread.join();
        wl_display_destroy(m_display);
        for (Output* o : m_all)
            delete o;
    }

    // The client's end, as WAYLAND_SOCKET hands it over.
    int clientFd() const { return m_clientFd; }

    // Returns before the output exists, so a test has to wait for its effect. The job copies the
    // name and the geometry, since the caller's references may be gone when it runs.
    void addOutput(const QString& name, const QRect& geometry, int scale) {
        post([=, this] {
            auto* o = new Output{name, geometry, scale, nullptr};
            o->global = wl_global_create(m_display, &wl_output_interface, 4, o, bindOutput);
            m_outputs.push_back(o);
            m_all.push_back(o);
        });
    }
    void removeOutput(const QString& name) {
        post([=, this] {
            // The erase invalidates the iterator, hence the return straight after it. An unknown
            // name changes nothing, and of two outputs with one name only the first goes.
            for (auto it = m_outputs.begin(); it != m_outputs.end(); ++it) {
                if ((*it)->name != name) continue;
                wl_global_destroy((*it)->global);
                m_outputs.erase(it); // kept in m_all: a bound resource may still point at it
                return;
            }
        });
    }
    // Sends nothing if the client has not bound the layer shell by the time the job runs.
    void rejectLayerShell() {
        post([this] {
            if (m_layerShellResource)
                wl_resource_post_error(m_layerShellResource, ZWLR_LAYER_SHELL_V1_ERROR_ROLE, "test error");
        });
    }
    // Destroying the client closes the server's end of the socket with no error event before it,
    // so the client just sees the connection end. The null makes a second call do nothing.
    void dropClient() {
        post([this] {
            if (m_client) wl_client_destroy(m_client);
            m_client = nullptr;
        });
    }

private:
    void post(std::function<void()> job) {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    // Takes the whole queue under the lock and runs it without, in posting order. A job may
    // therefore post another, which waits for the next pass.
    void runJobs() {
        std::vector<std::function<void()>> jobs;
        {
            std::lock_guard lock(m_mutex);
            jobs.swap(m_jobs);
        }
        for (auto& job : jobs)
            job();
    }

    static void bindOutput(wl_client* client, void* data, uint32_t version, uint32_t id) {
        const auto* o = static_cast<Output*>(data);
        wl_resource* r = wl_resource_create(client, &wl_output_interface, int(version), id);
        // Static because the resource keeps a pointer to this table after the bind returns. The
        // one entry answers the release request.
        static const struct wl_output_interface requests {
            [](wl_client*, wl_resource* resource) { wl_resource_destroy(resource); }
        };
        wl_resource_set_implementation(r, &requests, nullptr, nullptr);
        wl_output_send_geometry(r, o->geometry.x(), o->geometry.y(), 300, 200, 0, "test", "test", 0);
        // The mode is in pixels and not divided by the scale, which goes out separately; 60000 is
        // in mHz, so 60 Hz.
        wl_output_send_mode(r, WL_OUTPUT_MODE_CURRENT, o->geometry.width(), o->geometry.height(), 60000);
        wl_output_send_scale(r, o->scale);
        // The name event exists only from version 4 on, and a client may bind a lower version.
        if (version >= 4) wl_output_send_name(r, o->name.toUtf8().constData());
        // Closes the batch: the client applies the events above together when it sees this.
        wl_output_send_done(r);
    }
    static void bindLayerShell(wl_client* client, void* data, uint32_t version, uint32_t id) {
        auto* self = static_cast<MiniCompositor*>(data);
        self->m_layerShellResource =
            wl_resource_create(client, &zwlr_layer_shell_v1_interface, int(version), id);
        // No request handlers are set, which is enough for a client that only binds the object.
        wl_resource_set_implementation(self->m_layerShellResource, nullptr, nullptr, nullptr);
    }

    wl_display* m_display = nullptr;
    wl_client* m_client = nullptr;
    wl_global* m_layerShell = nullptr;
    // Null until the client binds; the target of the protocol error.
    wl_resource* m_layerShellResource = nullptr;
    int m_clientFd = -1;
    std::vector<Output*> m_outputs; // announced now
    // Every output ever added, removed ones too; the destructor deletes from here.
    std::vector<Output*> m_all;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::vector<std::function<void()>> m_jobs;
};

// libwayland takes WAYLAND_SOCKET as the number of an already open descriptor and prefers it to a
// named socket, so the test does not reach the desktop's own compositor. Returns null if the
// connection fails, which the callers check.
std::unique_ptr<WaylandDisplay> connectTo(const MiniCompositor& compositor) {
    qputenv("WAYLAND_SOCKET", QByteArray::number(compositor.clientFd()));
    QString error;
    auto display = WaylandDisplay::connectToCompositor(&error);
    if (display) display->start();
    return display;
}

QStringList names(const Screens& screens) {
    QStringList out;
    for (const Screen& s : screens.screens())
        out << s.name;
    return out;
}

} // namespace

class WaylandDisplayTest : public QObject {
    Q_OBJECT
private slots:
    void outputsFollowTheCompositor() {
        MiniCompositor compositor;
        compositor.addOutput("eDP-1", QRect(0, 0, 3024, 1964), 2);
        auto display = connectTo(compositor);
        QVERIFY(display);
        QVERIFY(display->layerShell());
        WaylandScreens screens(*display, nullptr);
        QCOMPARE(names(screens), QStringList{"eDP-1"});
        const Screen first = screens.screens().front();
        QVERIFY(first.builtIn);
        QCOMPARE(first.devicePixelRatio, 2.0);
        // 3024 / 2 = 1512 wide and 1964 / 2 = 982 high.
        QCOMPARE(first.frame, QRectF(0, 0, 1512, 982)); // the mode over the scale, in points

        // A second output, and one of no size that gets no screen (so no panel).
        compositor.addOutput("HDMI-A-1", QRect(1512, 0, 1920, 1080), 1);
        compositor.addOutput("DP-9", QRect(0, 0, 0, 0), 1);
        QTRY_COMPARE_WITH_TIMEOUT(names(screens), (QStringList{"eDP-1", "HDMI-A-1"}), 10000);
        // The display still lists the output of no size: three outputs, but two screens.
        QCOMPARE(display->outputs().size(), size_t(3));
        QCOMPARE(screens.mainScreen()->name, QStringLiteral("eDP-1")); // the compositor's first

        compositor.removeOutput("eDP-1");
        QTRY_COMPARE_WITH_TIMEOUT(names(screens), QStringList{"HDMI-A-1"}, 10000);
        QCOMPARE(screens.mainScreen()->name, QStringLiteral("HDMI-A-1"));
        // An output that goes away while the client uses it is no fault.
        QVERIFY(!display->hasFailed());
    }

    void faultsAreReportedOnce_data() {
        QTest::addColumn<bool>("protocolError");
        QTest::addColumn<QString>("says");
        QTest::newRow("protocol error") << true << "protocol error (zwlr_layer_shell_v1";
        QTest::newRow("compositor gone") << false << "connection to the Wayland compositor was lost";
    }

    void faultsAreReportedOnce() {
        QFETCH(bool, protocolError);
        QFETCH(QString, says);
        MiniCompositor compositor;
        compositor.addOutput("eDP-1", QRect(0, 0, 1920, 1080), 1);
        auto display = connectTo(compositor);
        QVERIFY(display);
        // The spy has to be in place before the fault is caused, or the signal could be missed.
        QSignalSpy failed(display.get(), &WaylandDisplay::failed);
        if (protocolError)
            compositor.rejectLayerShell();
        else
            compositor.dropClient();
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 10000);
        QVERIFY2(failed.front().front().toString().contains(says),
                 qPrintable(failed.front().front().toString()));
        QVERIFY(display->hasFailed());
        display->flush(); // a broken connection is left alone
        // The wait above ends at the first signal, so this gives a second report time to show up
        // before the count is checked again.
        QTest::qWait(200);
        QCOMPARE(failed.size(), 1);
    }
};

QTEST_GUILESS_MAIN(WaylandDisplayTest)
#include "WaylandDisplayTest.moc"
