#pragma once

#include <QAbstractButton>
#include <QUrl>

namespace velmora {

// A small rounded push button ("Retry", "Quit Velmora").
class PillButton final : public QAbstractButton {
    Q_OBJECT
public:
    explicit PillButton(const QString& text, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool m_hovered = false;
};

// Caption text that opens a web page in the browser.
class LinkButton final : public QAbstractButton {
    Q_OBJECT
public:
    LinkButton(const QString& text, QUrl url, QWidget* parent = nullptr);

    QUrl url() const { return m_url; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QUrl m_url;
    bool m_hovered = false;
};

} // namespace velmora
