#pragma once

#include "notch/NotchModel.h"
#include "notch/NotchPanel.h"
#include "platform/MainQueue.h"
#include "platform/Screens.h"

#include <QObject>

#include <functional>
#include <memory>

namespace velmora {

class PanelContent;

// One chosen screen's notch: its model, its panel and what the panel shows. Lives while its
// screen stays chosen. Main thread only.
class ScreenNotch final : public QObject {
    Q_OBJECT
public:
    static constexpr double panelWidth = 680;
    static constexpr double panelHeight = 250;
    static constexpr double fallbackWidth = 200;
    static constexpr double fallbackHeight = 24;

    using ContentFactory = std::function<std::unique_ptr<PanelContent>(NotchModel&)>;

    ScreenNotch(std::unique_ptr<NotchModel> model, std::unique_ptr<NotchPanel> panel,
                const ContentFactory& content, Prefs& prefs, MainQueue& queue, QObject* parent = nullptr);
    ~ScreenNotch() override;

    NotchModel& model() const { return *m_model; }
    NotchPanel& panel() const { return *m_panel; }
    PanelContent& content() const { return *m_content; }
    const Screen& screen() const { return m_screen; }

    // Stores the screen, measures its notch and places the panel.
    void update(const Screen& screen);

    // Cancels the pending open and close jobs.
    void cancelTasks();

private:
    // Destroyed in reverse: the panel lets go of its content before the content and the model go.
    std::unique_ptr<NotchModel> m_model;
    std::unique_ptr<PanelContent> m_content;
    std::unique_ptr<NotchPanel> m_panel;
    Prefs& m_prefs;
    MainQueue& m_queue;
    Screen m_screen;

    KeptJob m_openTask;
    KeptJob m_closeTask;
};

} // namespace velmora
