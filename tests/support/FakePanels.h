#pragma once

#include "platform/PanelWindow.h"

#include <QWindow>

#include <memory>
#include <vector>

namespace velmora::test {

// A panel that records what it was told; the test plays pointer events into it.
class FakePanelWindow final : public PanelWindow {
public:
    struct State {
        bool alive = true;
        bool shown = false;
        int fronts = 0;
        QRect geometry;
        QRegion inputRegion;
        std::vector<QRect> updates;
        PanelContent* content = nullptr;
        PointerHandler handler;
        // A panel that draws its own menus (Wayland) keeps the one it was asked to show.
        bool drawsMenus = false;
        QString menuTitle;
        std::function<void()> menuAction;
    };

    explicit FakePanelWindow(std::shared_ptr<State> state) : m_state(std::move(state)) {}
    ~FakePanelWindow() override {
        if (m_state->content) m_state->content->setSurface(nullptr);
        m_state->alive = false;
        m_state->content = nullptr;
        m_state->handler = nullptr;
    }

    QSize size() const override { return m_state->geometry.size(); }
    double devicePixelRatio() const override { return 1.0; }
    void update(const QRect& rect) override { m_state->updates.push_back(rect); }
    void setGeometry(const QRect& rect) override { m_state->geometry = rect; }
    QRect geometry() const override { return m_state->geometry; }
    void orderFront() override {
        m_state->shown = true;
        ++m_state->fronts;
    }
    void orderOut() override { m_state->shown = false; }
    bool isShown() const override { return m_state->shown; }
    void setInputRegion(const QRegion& region) override { m_state->inputRegion = region; }
    void setContent(PanelContent* content) override {
        if (m_state->content) m_state->content->setSurface(nullptr);
        m_state->content = content;
        if (content) content->setSurface(this);
    }
    void setPointerHandler(PointerHandler handler) override { m_state->handler = std::move(handler); }
    bool showMenu(const QString& title, QPointF, std::function<void()> action) override {
        if (!m_state->drawsMenus) return false;
        m_state->menuTitle = title;
        m_state->menuAction = std::move(action);
        return true;
    }
    qint64 windowNumber() const override {
        return qint64(reinterpret_cast<quintptr>(m_state.get()) & 0xffffff);
    }
    QWindow* window() override { return &m_window; }

    // Plays a pointer event as the platform would: the handler first, then the content.
    static bool send(State& state, const PanelPointerEvent& event) {
        if (state.handler && state.handler(event)) return true;
        if (state.content) state.content->pointerEvent(event);
        return false;
    }

private:
    QWindow m_window; // never shown; menus anchor to it
    std::shared_ptr<State> m_state;
};

// Keeps the state of every panel it made, also after the panel is gone.
class FakePanelFactory final : public PanelFactory {
public:
    std::unique_ptr<PanelWindow> createPanel() override {
        panels.push_back(std::make_shared<FakePanelWindow::State>());
        return std::make_unique<FakePanelWindow>(panels.back());
    }
    int alive() const {
        int n = 0;
        for (const auto& p : panels)
            n += p->alive;
        return n;
    }
    std::vector<std::shared_ptr<FakePanelWindow::State>> panels;
};

} // namespace velmora::test
