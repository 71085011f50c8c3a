#include "notch/ScreenNotch.h"

#include "app/Prefs.h"

namespace velmora {

ScreenNotch::ScreenNotch(std::unique_ptr<NotchModel> model, std::unique_ptr<NotchPanel> panel,
                         const ContentFactory& content, Prefs& prefs, MainQueue& queue, QObject* parent)
    : QObject(parent), m_model(std::move(model)), m_content(content(*m_model)), m_panel(std::move(panel)),
      m_prefs(prefs), m_queue(queue) {
    m_panel->window().setContent(m_content.get());
}

ScreenNotch::~ScreenNotch() {
    m_panel->window().setContent(nullptr);
}

void ScreenNotch::update(const Screen& screen) {
    m_screen = screen;
    const std::optional<QSizeF> size = notchSize(screen);
    m_model->setHasNotch(size.has_value());

    const QRectF& f = screen.frame;
    const double maxY = f.y() + f.height();
    QSizeF notch;
    if (size) {
        notch = *size;
    } else {
        // As high as the desktop's top panel, when it has one.
        const double menuBar = maxY - (screen.visibleFrame.y() + screen.visibleFrame.height());
        notch = QSizeF(fallbackWidth, menuBar > 0 ? menuBar : fallbackHeight);
    }
    m_model->setNotch(notch);

    m_panel->setFrame({f.center().x() - panelWidth / 2, maxY - panelHeight, panelWidth, panelHeight});
}

void ScreenNotch::cancelTasks() {
    m_openTask.cancel();
    m_closeTask.cancel();
}

} // namespace velmora
