#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

// A child process that ends with its owner: asked to terminate, then killed.
struct BenchChild {
    QProcess p;
    ~BenchChild();
};

// A private X server and session bus for measuring the whole program, and the environment that
// reaches them (settings and runtime files in a temporary folder).
class PrivateDesktop {
public:
    // Starts Xvfb (1920 × 1080, kept across its clients leaving) and dbus-daemon. An empty error()
    // means both run.
    PrivateDesktop();

    const QString& error() const { return m_error; }
    const QString& display() const { return m_display; }
    QString dir() const { return m_dir.path(); }
    QProcessEnvironment& env() { return m_env; }

    // Writes Velmora's settings file with these lines under [General].
    void writeSettings(const QByteArray& general) const;
    // Runs a helper program on this desktop and waits for it.
    void run(const QString& program, const QStringList& args) const;

private:
    QTemporaryDir m_dir;
    BenchChild m_xvfb, m_bus;
    QProcessEnvironment m_env;
    QString m_display, m_error;
};

// Resident memory of a process in KiB, from /proc (0 when it is gone).
qint64 residentKiB(qint64 pid);
// A positive number of seconds from an environment variable, or the fallback.
double envSeconds(const char* variable, double fallback);
