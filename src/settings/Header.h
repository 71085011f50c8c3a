#pragma once

#include <QWidget>

namespace velmora {

// The top of the form: our icon at 52 points, "Velmora" and the version of this build.
class Header final : public QWidget {
    Q_OBJECT
public:
    explicit Header(QWidget* parent = nullptr);

    // "v" and the version, or "v–" when the build names none.
    static QString versionText(const QString& version);
    static QString versionText();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_version;
};

} // namespace velmora
