#pragma once

#include "platform/PanelWindow.h"

#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QRasterWindow>

#include <cstdint>
#include <memory>

struct xcb_connection_t;

namespace velmora {

class X11Compositor;
class X11Stacking;

// The notch panel on X11: a frameless, override-redirect raster window with an alpha channel, so
// no window manager decorates, tiles, moves, focuses or lists it and it shows on every workspace;
// X11Stacking keeps it above the managed windows. Its input shape is the
// input region (empty: clicks pass through). With a compositing manager the transparent pixels
// show the desktop; without one the bounding shape is cut to what the content covers, so no
// black box hides the desktop. The compositor may come and go while the panel lives.
class X11PanelWindow final : public QRasterWindow, public PanelWindow {
    Q_OBJECT
public:
    X11PanelWindow(X11Compositor& compositor, X11Stacking& stacking);
    ~X11PanelWindow() override;

    // PanelSurface
    QSize size() const override { return QRasterWindow::size(); }
    double devicePixelRatio() const override { return QRasterWindow::devicePixelRatio(); }
    void update(const QRect& rect) override;
    void updateNow(const QRect& rect) override;

    // PanelWindow
    void setGeometry(const QRect& rect) override;
    QRect geometry() const override { return QRasterWindow::geometry(); }
    void orderFront() override;
    void orderOut() override;
    bool isShown() const override { return isVisible(); }
    void setInputRegion(const QRegion& region) override;
    void setContent(PanelContent* content) override;
    void setPointerHandler(PointerHandler handler) override { m_handler = std::move(handler); }
    qint64 windowNumber() const override { return qint64(winId()); }
    QWindow* window() override { return this; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void exposeEvent(QExposeEvent* event) override;
    bool event(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setWindowManagerHints();
    void renewNativeWindow();
    void applyInputShape();
    void applyBoundingShape();
    bool dispatch(const PanelPointerEvent& event);
    void updateAll() { update(QRect(QPoint(0, 0), QRasterWindow::size())); }
    void paintDirty();
    bool present(const QRect& rect, bool tick);
    bool canPresent();
    void releaseGC();

    xcb_connection_t* m_conn = nullptr; // Qt's own; it lives as long as the application
    QPointer<X11Compositor> m_compositor;
    QPointer<X11Stacking> m_stacking;
    PanelContent* m_content = nullptr;
    PointerHandler m_handler;
    QRegion m_inputRegion;
    QRegion m_boundingRegion; // last applied without a compositor
    bool m_bounded = false;   // a bounding shape is set
    bool m_shownAnew = true;  // mapped since the last paint: the first expose paints everything at once
    // Where the native window's pixels are laid out as a QImage's (checked once per native
    // window), the panel paints into images of just the area that changed and puts them into the
    // window; Qt's backing store, a copy of the whole panel kept for the program's life, is used
    // only where that cannot be done.
    enum class Direct { unknown, possible, impossible };
    QRegion m_dirty; // to paint with the next update request, on the direct path
    Direct m_direct = Direct::unknown;
    uint32_t m_gc = 0;
    qsizetype m_maxRequestBytes = 0;
    QImage m_frame; // the tick's frames: one small area, reused from frame to frame
    std::unique_ptr<QPainter> m_framePainter;
};

// Makes X11 panels that share one compositor watch and one stacking watch.
class X11PanelFactory final : public PanelFactory {
public:
    X11PanelFactory();
    ~X11PanelFactory() override;
    std::unique_ptr<PanelWindow> createPanel() override;
    X11Stacking& stacking() const { return *m_stacking; }

private:
    std::unique_ptr<X11Compositor> m_compositor;
    std::unique_ptr<X11Stacking> m_stacking;
};

} // namespace velmora
