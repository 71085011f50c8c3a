// Frame timing of the notch opening into the player and closing again, in the whole program on a
// private X server: when each frame is painted (the program's own "frames" log) and when the X
// server takes it (Damage events on the panel; with a compositing manager also on the root, where
// the composited screen changes). Per direction it prints the median and worst of: the open or close
// job itself, the first changed frame after the job, the longest interval between changed frames
// while the spring moves, and the frames repeated meanwhile (60 a second).
//   bench_morph_frames [--compositor] [--cycles N] [--load N] [--trace]
//     --trace    every paint and every frame of every morph
//     --load N   N busy processes beside it, niced like a parallel build, for the figures under load
// The machine's load average is printed with the figures.
#include "PrivateDesktop.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QThread>

#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr double frameMs = 1000.0 / 60;

double nowMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void sleepMs(double ms) {
    std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(ms));
}

// Damage events as they arrive, stamped on the same monotonic clock as the program's log.
class DamageWatch {
public:
    bool start(const QString& display, bool root) {
        m_conn = xcb_connect(display.toLatin1().constData(), nullptr);
        if (xcb_connection_has_error(m_conn)) return false;
        const xcb_query_extension_reply_t* ext = xcb_get_extension_data(m_conn, &xcb_damage_id);
        if (!ext || !ext->present) return false;
        m_firstEvent = ext->first_event;
        free(xcb_damage_query_version_reply(m_conn, xcb_damage_query_version(m_conn, 1, 1), nullptr));
        const xcb_window_t rootWindow = xcb_setup_roots_iterator(xcb_get_setup(m_conn)).data->root;
        const xcb_window_t panel = findPanel(rootWindow);
        if (!panel) return false;
        m_panel = panel;
        m_rootWindow = rootWindow;
        xcb_damage_create(m_conn, xcb_generate_id(m_conn), panel, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
        if (root)
            xcb_damage_create(m_conn, xcb_generate_id(m_conn), rootWindow,
                              XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
        xcb_flush(m_conn);
        m_thread = std::thread([this] { run(); });
        return true;
    }
    ~DamageWatch() {
        if (m_thread.joinable()) {
            m_stop = true;
            // Wake the reader with an event of our own.
            xcb_client_message_event_t ev{};
            ev.response_type = XCB_CLIENT_MESSAGE;
            ev.window = m_rootWindow;
            ev.format = 32;
            xcb_send_event(m_conn, 0, m_rootWindow, XCB_EVENT_MASK_NO_EVENT,
                           reinterpret_cast<const char*>(&ev));
            xcb_flush(m_conn);
            m_thread.join();
        }
        if (m_conn) xcb_disconnect(m_conn);
    }
    // Arrival times of the damage on the panel (or on the root) after `from`.
    std::vector<double> since(double from, bool root) {
        std::lock_guard lock(m_mutex);
        std::vector<double> out;
        for (const auto& [t, isRoot] : m_events)
            if (t >= from && isRoot == root) out.push_back(t);
        return out;
    }

private:
    xcb_window_t findPanel(xcb_window_t root) {
        for (int attempt = 0; attempt < 100; ++attempt) {
            auto* tree = xcb_query_tree_reply(m_conn, xcb_query_tree(m_conn, root), nullptr);
            if (!tree) return 0;
            const xcb_window_t* children = xcb_query_tree_children(tree);
            xcb_window_t found = 0;
            for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i) {
                auto* name = xcb_get_property_reply(
                    m_conn, xcb_get_property(m_conn, 0, children[i], XCB_ATOM_WM_NAME, XCB_ATOM_ANY, 0, 64),
                    nullptr);
                auto* attrs = xcb_get_window_attributes_reply(
                    m_conn, xcb_get_window_attributes(m_conn, children[i]), nullptr);
                if (name && attrs && attrs->map_state == XCB_MAP_STATE_VIEWABLE &&
                    QByteArray(static_cast<const char*>(xcb_get_property_value(name)),
                               xcb_get_property_value_length(name)) == "Velmora")
                    found = children[i];
                free(name);
                free(attrs);
            }
            free(tree);
            if (found) return found;
            sleepMs(100);
        }
        return 0;
    }
    void run() {
        while (!m_stop) {
            xcb_generic_event_t* ev = xcb_wait_for_event(m_conn);
            if (!ev) return;
            const double t = nowMs();
            if ((ev->response_type & 0x7f) == m_firstEvent + XCB_DAMAGE_NOTIFY) {
                const auto* d = reinterpret_cast<xcb_damage_notify_event_t*>(ev);
                std::lock_guard lock(m_mutex);
                m_events.emplace_back(t, d->drawable != m_panel);
            }
            free(ev);
        }
    }

    xcb_connection_t* m_conn = nullptr;
    uint8_t m_firstEvent = 0;
    xcb_window_t m_panel = 0, m_rootWindow = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::vector<std::pair<double, bool>> m_events;
};

// Events closer than 3 ms belong to one frame (one flush puts several rectangles).
std::vector<double> framesOf(const std::vector<double>& events) {
    std::vector<double> frames;
    double last = -1e9;
    for (double t : events) {
        if (t - last > 3) frames.push_back(t); // a frame is stamped with its first event
        last = t;
    }
    return frames;
}

struct LogLine {
    QByteArray kind;
    std::vector<double> values;
};

std::vector<LogLine> readLog(const QString& path, qint64& offset) {
    QFile f(path);
    std::vector<LogLine> out;
    if (!f.open(QIODevice::ReadOnly)) return out;
    f.seek(offset);
    const QByteArray all = f.readAll();
    const int end = all.lastIndexOf('\n') + 1;
    offset += end;
    for (const QByteArray& line : all.left(end).split('\n')) {
        // "frames paint START PAINT SHAPE RECT…", "frames change START DURATION PRESENTATION", "frames still
        // T"
        const QList<QByteArray> w = line.simplified().split(' ');
        if (w.size() < 3 || w[0] != "frames") continue;
        LogLine l{w[1], {}};
        for (int i = 2; i < w.size(); ++i) {
            bool ok = false;
            const double v = w[i].toDouble(&ok);
            if (ok) l.values.push_back(v);
        }
        out.push_back(l);
    }
    return out;
}

struct Morph {
    double job = 0;          // the change itself, in the program
    double firstFrame = 0;   // job start → first changed frame at the X server
    double longestGap = 0;   // between changed frames while the spring moves
    int repeated = 0;        // frames at 60 a second that showed nothing new meanwhile
    double longestPaint = 0; // the program's paint of one frame
    double longestShape = 0; // shaping the panel after a paint
};

bool tracing = false;

Morph measure(double start, double still, const std::vector<double>& frames,
              const std::vector<LogLine>& log) {
    Morph m;
    if (tracing) {
        // The morph as it went: the program's paints (start, painting, shaping) and the frames the
        // X server took, in milliseconds from the job's start.
        std::printf("job at 0, still at %.1f\n", still - start);
        for (const LogLine& l : log)
            if (l.kind == "paint" && l.values.size() >= 3 && l.values[0] >= start &&
                l.values[0] <= still + frameMs)
                std::printf("  paint %7.1f  %5.2f + %5.2f ms\n", l.values[0] - start, l.values[1],
                            l.values[2]);
        for (double t : frames)
            if (t >= start && t <= still + frameMs) std::printf("  frame %7.1f\n", t - start);
    }
    std::vector<double> inside;
    for (double t : frames)
        if (t >= start && t <= still + frameMs) inside.push_back(t);
    if (inside.empty()) return m;
    m.firstFrame = inside.front() - start;
    for (std::size_t i = 1; i < inside.size(); ++i) {
        const double gap = inside[i] - inside[i - 1];
        m.longestGap = std::max(m.longestGap, gap);
        m.repeated += std::max(0, int(std::lround(gap / frameMs)) - 1);
    }
    for (const LogLine& l : log)
        if (l.kind == "paint" && l.values.size() >= 3 && l.values[0] >= start && l.values[0] <= still) {
            m.longestPaint = std::max(m.longestPaint, l.values[1]);
            m.longestShape = std::max(m.longestShape, l.values[2]);
        }
    return m;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void report(const char* what, const std::vector<Morph>& runs) {
    const auto column = [&](auto field) {
        std::vector<double> v;
        for (const Morph& m : runs)
            v.push_back(double(m.*field));
        return std::pair{median(v), v.empty() ? 0.0 : *std::max_element(v.begin(), v.end())};
    };
    const auto [jobMed, jobMax] = column(&Morph::job);
    const auto [firstMed, firstMax] = column(&Morph::firstFrame);
    const auto [gapMed, gapMax] = column(&Morph::longestGap);
    const auto [repMed, repMax] = column(&Morph::repeated);
    const auto [paintMed, paintMax] = column(&Morph::longestPaint);
    const auto [shapeMed, shapeMax] = column(&Morph::longestShape);
    std::printf("%-6s job %5.1f/%5.1f ms  first frame %5.1f/%5.1f ms  longest interval %5.1f/%5.1f ms  "
                "repeated %3.0f/%3.0f  paint %4.1f/%4.1f ms  shape %4.1f/%4.1f ms  (median/worst of %zu)\n",
                what, jobMed, jobMax, firstMed, firstMax, gapMed, gapMax, repMed, repMax, paintMed, paintMax,
                shapeMed, shapeMax, runs.size());
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    bool compositor = false;
    int cycles = 5, load = 0;
    for (int i = 1; i < argc; ++i) {
        const QByteArray a = argv[i];
        if (a == "--compositor")
            compositor = true;
        else if (a == "--cycles" && i + 1 < argc)
            cycles = std::max(1, atoi(argv[++i]));
        else if (a == "--load" && i + 1 < argc)
            load = std::max(0, atoi(argv[++i]));
        else if (a == "--trace")
            tracing = true;
        else {
            std::fprintf(stderr, "usage: %s [--compositor] [--cycles N] [--load N] [--trace]\n", argv[0]);
            return 2;
        }
    }

    PrivateDesktop desktop;
    if (!desktop.error().isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(desktop.error()));
        return 1;
    }
    desktop.writeSettings("hasLaunchedBefore=true\n");
    const auto& env = desktop.env();
    BenchChild xcompmgr, player, velmora;
    std::vector<std::unique_ptr<BenchChild>> busy;
    if (compositor) {
        xcompmgr.p.setProcessEnvironment(env);
        xcompmgr.p.start("xcompmgr", {});
    }
    QImage art(300, 300, QImage::Format_RGB32);
    art.fill(QColor(224, 70, 46));
    art.save(desktop.dir() + "/art.png");
    player.p.setProcessEnvironment(env);
    player.p.start(QStringLiteral(MPRIS_TEST_PLAYER), {"benchplayer"});
    if (!player.p.waitForReadyRead(10000)) {
        std::fprintf(stderr, "the test player did not start\n");
        return 1;
    }
    player.p.write(
        "track {\"title\":\"Sine 440\",\"artist\":[\"Test Band\"],\"length\":600000000,\"artUrl\":\"file://" +
        desktop.dir().toUtf8() + "/art.png\",\"trackid\":\"/t/1\"}\nstatus Playing\n");
    player.p.waitForBytesWritten(3000);

    QProcessEnvironment venv = env;
    venv.insert("QT_LOGGING_RULES", "frames.debug=true");
    venv.insert("QT_MESSAGE_PATTERN", "%{category} %{message}");
    const QString logPath = desktop.dir() + "/frames.log";
    velmora.p.setProcessEnvironment(venv);
    velmora.p.setStandardErrorFile(logPath);
    velmora.p.start(QStringLiteral(VELMORA_STAGE_DIR "/bin/velmora"), {});
    if (!velmora.p.waitForStarted(10000)) {
        std::fprintf(stderr, "Velmora did not start\n");
        return 1;
    }
    DamageWatch damage;
    if (!damage.start(desktop.display(), compositor)) {
        std::fprintf(stderr, "no panel window or no Damage extension\n");
        return 1;
    }
    sleepMs(3000); // the track, its artwork and the wings' entrance
    for (int i = 0; i < load; ++i) {
        busy.push_back(std::make_unique<BenchChild>());
        busy.back()->p.start("nice", {"-n", "5", "sh", "-c", "while :; do :; done"});
    }
    if (load) sleepMs(500);

    qint64 offset = 0;
    readLog(logPath, offset);
    std::vector<Morph> opens, closes, openRoot, closeRoot;
    for (int c = 0; c < cycles; ++c) {
        desktop.run("xdotool", {"mousemove", "960", "8"});
        sleepMs(1500);
        desktop.run("xdotool", {"mousemove", "960", "700"});
        sleepMs(1500);
        const std::vector<LogLine> log = readLog(logPath, offset);
        for (std::size_t i = 0; i < log.size(); ++i) {
            if (log[i].kind != "change" || log[i].values.size() < 3) continue;
            const double start = log[i].values[0];
            double still = start + 1000;
            for (std::size_t j = i + 1; j < log.size(); ++j)
                if (log[j].kind == "still" && !log[j].values.empty()) {
                    still = log[j].values[0];
                    break;
                }
            const bool open = int(log[i].values[2]) == 4; // into the player
            Morph m = measure(start, still, framesOf(damage.since(start - 1, false)), log);
            m.job = log[i].values[1];
            (open ? opens : closes).push_back(m);
            if (compositor) {
                Morph r = measure(start, still, framesOf(damage.since(start - 1, true)), log);
                r.job = m.job;
                (open ? openRoot : closeRoot).push_back(r);
            }
        }
    }
    busy.clear();

    double loadavg[3] = {0, 0, 0};
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf %lf %lf", &loadavg[0], &loadavg[1], &loadavg[2]) != 3) loadavg[0] = -1;
        std::fclose(f);
    }
    std::printf("%s, %d busy processes, load average %.2f %.2f %.2f; panel damage:\n",
                compositor ? "xcompmgr" : "no compositor", load, loadavg[0], loadavg[1], loadavg[2]);
    report("open", opens);
    report("close", closes);
    if (compositor) {
        std::printf("screen (root) damage, as the compositing manager shows it:\n");
        report("open", openRoot);
        report("close", closeRoot);
    }
    return opens.empty() || closes.empty() ? 1 : 0;
}
