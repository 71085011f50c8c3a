#pragma once

#include <QStringList>
#include <QtGlobal>

namespace velmora::test {

// Collects the warnings logged on any thread while it lives, instead of printing them.
class WarningLog {
public:
    WarningLog() : m_previous(qInstallMessageHandler(&handle)) { s_current = this; }
    ~WarningLog() {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    WarningLog(const WarningLog&) = delete;
    WarningLog& operator=(const WarningLog&) = delete;

    // How many lines contain `part`.
    int count(const QString& part) const {
        int n = 0;
        for (const QString& line : lines)
            n += line.contains(part) ? 1 : 0;
        return n;
    }

    QStringList lines;

private:
    static void handle(QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type == QtWarningMsg && s_current) s_current->lines << message;
    }
    static inline WarningLog* s_current = nullptr;
    QtMessageHandler m_previous;
};

} // namespace velmora::test
