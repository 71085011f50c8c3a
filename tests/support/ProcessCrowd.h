#pragma once

#include <QDir>
#include <QFile>
#include <QString>

#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace velmora {

inline int processCount() {
    return int(QDir("/proc").entryList({"[0-9]*"}, QDir::Dirs).size());
}

// Sleeping child processes that fill /proc up to `total` processes, each holding about `fds`
// descriptors (to files in `dir` with paths of a realistic length). They end with the crowd.
class ProcessCrowd {
public:
    ProcessCrowd(int total, int fds, const QString& dir) {
        std::vector<int> extra;
        for (int i = 3; i < fds; ++i)
            extra.push_back(::open(QFile::encodeName(dir + QString("/cache-%1.db").arg(i % 7)).constData(),
                                   O_RDWR | O_CREAT | O_CLOEXEC, 0600));
        int pipeFds[2];
        if (::pipe2(pipeFds, O_CLOEXEC) != 0) return;
        for (int missing = total - processCount(); missing > 0; --missing) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                // Only async-signal-safe calls in the child of a threaded process.
                ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                ::close(pipeFds[1]);
                char c;
                while (::read(pipeFds[0], &c, 1) < 0) {
                }
                ::_exit(0);
            }
            if (pid < 0) break;
            m_children.push_back(pid);
        }
        ::close(pipeFds[0]);
        m_release = pipeFds[1];
        for (int fd : extra)
            ::close(fd);
    }
    ~ProcessCrowd() {
        if (m_release >= 0) ::close(m_release); // end of file: every child exits
        for (pid_t pid : m_children)
            ::waitpid(pid, nullptr, 0);
    }
    ProcessCrowd(const ProcessCrowd&) = delete;
    ProcessCrowd& operator=(const ProcessCrowd&) = delete;

    int size() const { return int(m_children.size()); }

private:
    std::vector<pid_t> m_children;
    int m_release = -1;
};

} // namespace velmora
