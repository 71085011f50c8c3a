#pragma once

#include <QWidget>

class QVBoxLayout;

namespace velmora {

class SettingLabel;

// One row of a section: its label on the left, its control on the right.
class SettingRow final : public QWidget {
    Q_OBJECT
public:
    SettingRow(SettingLabel* label, QWidget* control, QWidget* parent = nullptr);
};

// A section of the grouped form: an optional title, the rows in a rounded box with hairlines
// between them (hidden rows take no room and no line), and an optional footer below.
class FormSection final : public QWidget {
    Q_OBJECT
public:
    explicit FormSection(const QString& title = {}, QWidget* parent = nullptr);

    void addRow(QWidget* row);
    void setFooter(QWidget* footer);

private:
    QVBoxLayout* m_layout;
    QWidget* m_box;
    QVBoxLayout* m_rows;
};

} // namespace velmora
