#include "notch/MenuBarSpace.h"

#include "notch/SerialQueue.h"
#include "platform/MainQueue.h"
#include "platform/StatusItemSource.h"
#include "platform/linux/x11/X11StatusItems.h"

#include <QLoggingCategory>

#include <algorithm>
#include <cmath>

namespace velmora {
namespace {
// Off unless QT_LOGGING_RULES enables "menubar.debug".
Q_LOGGING_CATEGORY(lcMenuBar, "menubar", QtWarningMsg)
} // namespace

MenuBarSpace::MenuBarSpace(MainQueue& main)
    : MenuBarSpace(main, std::make_unique<X11StatusItems>(),
                   std::make_unique<ThreadSerialQueue>(queueLabel)) {}

MenuBarSpace::MenuBarSpace(MainQueue& main, std::unique_ptr<StatusItemSource> source,
                           std::unique_ptr<SerialQueue> queue)
    : m_main(main), m_source(std::move(source)), m_queue(std::move(queue)) {}

MenuBarSpace::~MenuBarSpace() = default;

void MenuBarSpace::measure(std::vector<Probe> probes, std::vector<Band> bands, Completion completion) {
    m_queue->async([this, probes = std::move(probes), bands = std::move(bands),
                    completion = std::move(completion)]() mutable {
        Result result = measureNow(probes, bands);
        m_main.post([completion = std::move(completion), result = std::move(result)]() mutable {
            completion(std::move(result));
        });
    });
}

MenuBarSpace::Result MenuBarSpace::measureNow(const std::vector<Probe>& probes,
                                              const std::vector<Band>& bands) {
    Result result;
    if (!m_source->isTrusted()) {
        qCDebug(lcMenuBar, "no Accessibility permission: menu bar room unknown");
        for (const Probe& probe : probes)
            result[probe.displayID] = std::nullopt;
        return result;
    }

    const std::vector<QRectF> frames = statusItemFrames();

    // How far each item's left edge lies from the right edge of the screen whose menu bar holds it.
    double leftmost = 0;
    for (const QRectF& f : frames) {
        const auto band = std::find_if(bands.begin(), bands.end(), [&](const Band& b) {
            return std::abs(b.top - f.top()) < bandTolerance && f.left() >= b.left && b.right() > f.left();
        });
        if (band != bands.end()) leftmost = std::max(leftmost, band->right() - f.left());
    }
    qCDebug(lcMenuBar, "status items: %ld, leftmost %f pt from the right", long(frames.size()), leftmost);

    // The items are taken to span the same width at the right end of every screen's menu bar.
    for (const Probe& probe : probes) {
        const double room = probe.screenRight - leftmost - probe.notchRight;
        result[probe.displayID] = room >= 0 ? room : 0.0; // below 0, or not a number: 0
    }
    return result;
}

std::vector<QRectF> MenuBarSpace::statusItemFrames() {
    // Listing every candidate is the expensive part: done at most once per lifetime of the list.
    if (m_main.now() - m_ownersDate > ownersLifetime) {
        std::vector<qint32> owners;
        for (qint32 id : m_source->applications())
            if (m_source->hasStatusItems(id)) owners.push_back(id);
        m_owners = std::move(owners);
        m_ownersDate = m_main.now();
    }

    std::vector<QRectF> frames;
    for (qint32 id : m_owners) {
        const auto items = m_source->statusItems(id);
        if (!items) continue;
        for (const QRectF& item : *items)
            if (item.width() > 0) frames.push_back(item);
    }
    return frames;
}

} // namespace velmora
