/*
 * Starts a private X server and session bus and gathers in m_env what a program needs to reach
 * them. The constructor stops at the first server that stays silent and leaves m_error set, with
 * m_env only partly filled, so error() is to be checked before run() hands that environment to a
 * helper.
 */
#include "PrivateDesktop.h"

#include <QDir>
#include <QFile>

BenchChild::~BenchChild() {
    p.closeWriteChannel();
    p.terminate();
    if (!p.waitForFinished(3000)) p.kill();
    p.waitForFinished(3000);
}

PrivateDesktop::PrivateDesktop() : m_env(QProcessEnvironment::systemEnvironment()) {
    // With -displayfd 1 Xvfb picks a free display itself and prints its number once ready, so one
    // line gives both the signal and the name: "99" becomes ":99".
    m_xvfb.p.start("Xvfb",
                   {"-displayfd", "1", "-screen", "0", "1920x1080x24", "-nolisten", "tcp", "-noreset"});
    if (!m_xvfb.p.waitForReadyRead(10000)) {
        m_error = QStringLiteral("Xvfb did not start");
        return;
    }
    m_display = ":" + QString::fromLatin1(m_xvfb.p.readLine().trimmed());
    m_env.insert("DISPLAY", m_display);
    const QString bus = "unix:path=" + m_dir.path() + "/bus";
    // The printed address serves only as the sign that the bus is up; its text is already known.
    m_bus.p.start("dbus-daemon",
                  {"--session", "--address=" + bus, "--nofork", "--nopidfile", "--print-address=1"});
    if (!m_bus.p.waitForReadyRead(10000)) {
        m_error = QStringLiteral("dbus-daemon did not start");
        return;
    }
    m_env.insert("DBUS_SESSION_BUS_ADDRESS", bus);
    m_env.insert("XDG_CONFIG_HOME", m_dir.path());
    m_env.insert("XDG_RUNTIME_DIR", m_dir.path());
}

void PrivateDesktop::writeSettings(const QByteArray& general) const {
    QDir().mkpath(m_dir.path() + "/velmora");
    QFile conf(m_dir.path() + "/velmora/velmora.conf");
    if (conf.open(QIODevice::WriteOnly)) conf.write("[General]\n" + general);
}

void PrivateDesktop::run(const QString& program, const QStringList& args) const {
    QProcess helper;
    helper.setProcessEnvironment(m_env);
    helper.start(program, args);
    helper.waitForFinished();
}

qint64 residentKiB(qint64 pid) {
    QFile status(QString("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    // "VmRSS:    5120 kB" loses its first 6 characters and the padding, and the first word left
    // gives 5120.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

double envSeconds(const char* variable, double fallback) {
    bool ok = false;
    const double v = qEnvironmentVariable(variable).toDouble(&ok);
    // Unset, unreadable, zero and negative values all end in the fallback.
    return ok && v > 0 ? v : fallback;
}
