#pragma once

// Memory of a program together with its browser: the program itself and every helper
// process of the browser below it (renderer, GPU, utility processes, and the zygotes they come
// from). Other children, such as a local server that a benchmark started, are not the program's
// and are left out.
//
// Read from /proc with plain system calls: the sampler runs beside a user-interface thread that a
// large send keeps busy for a while, and reads often, so each read has to be cheap.

#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

namespace ProcessTreeMemory {

// The name of the browser's processes (/proc/<pid>/comm keeps only 15 characters of it).
inline constexpr char kBrowserHelper[] = "chromium";

// The contents of a small /proc file, or an empty string.
inline std::string readSmallFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0)
            break;
        text.append(buffer, size_t(got));
    }
    ::close(fd);
    return text;
}

struct ProcessEntry {
    pid_t pid = 0;
    pid_t parent = 0;
    std::string name;
};

// Every process of the system with its parent and name.
inline std::vector<ProcessEntry> processTable() {
    std::vector<ProcessEntry> table;
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return table;
    while (const dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0')
            continue;
        // "pid (name) state ppid ...": the name may hold spaces and parentheses, so the fields
        // after it are found from the last ')'.
        const std::string stat = readSmallFile("/proc/" + std::string(entry->d_name) + "/stat");
        const size_t open = stat.find('(');
        const size_t close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close + 4 >= stat.size())
            continue;
        ProcessEntry process;
        process.pid = pid_t(pid);
        process.name = stat.substr(open + 1, close - open - 1);
        process.parent = pid_t(std::strtol(stat.c_str() + close + 4, nullptr, 10));
        table.push_back(std::move(process));
    }
    ::closedir(proc);
    return table;
}

// The browser processes below `root`: descendants whose name is the helper program's. A helper's
// own children are helpers too; anything else below `root` is not followed.
inline std::vector<pid_t> browserProcesses(pid_t root) {
    const std::vector<ProcessEntry> table = processTable();
    std::multimap<pid_t, const ProcessEntry*> children;
    for (const ProcessEntry& process : table)
        children.emplace(process.parent, &process);
    std::vector<pid_t> found;
    std::vector<pid_t> pending{root};
    while (!pending.empty()) {
        const pid_t parent = pending.back();
        pending.pop_back();
        const auto [first, last] = children.equal_range(parent);
        for (auto it = first; it != last; ++it) {
            if (it->second->name != kBrowserHelper)
                continue;
            found.push_back(it->second->pid);
            pending.push_back(it->second->pid);
        }
    }
    return found;
}

// Resident memory of one process in KiB (the VmRSS figure, from statm), or -1 once it is gone.
inline qint64 residentKiB(pid_t pid) {
    const std::string statm = readSmallFile("/proc/" + std::to_string(pid) + "/statm");
    long long size = 0;
    long long resident = 0;
    if (std::sscanf(statm.c_str(), "%lld %lld", &size, &resident) != 2)
        return -1;
    static const long pageKiB = ::sysconf(_SC_PAGESIZE) / 1024;
    return resident * pageKiB;
}

// Proportional memory of one process in KiB: shared pages divided among their sharers, so that
// summing over processes counts the libraries that the browser processes share only once. Slower
// to read than residentKiB(): the kernel walks the whole address space. -1 when unreadable.
inline qint64 proportionalKiB(pid_t pid) {
    const std::string rollup = readSmallFile("/proc/" + std::to_string(pid) + "/smaps_rollup");
    const size_t at = rollup.find("\nPss:");
    if (at == std::string::npos)
        return -1;
    return std::strtoll(rollup.c_str() + at + 5, nullptr, 10);
}

// The memory of the program and its browser at one moment.
struct Reading {
    qint64 totalKiB = 0;   // program plus browser processes
    qint64 programKiB = 0; // the program alone
    int browserProcesses = 0;
};

// `measure` (residentKiB or proportionalKiB) over `root` and the given browser processes; processes
// that ended in between count nothing.
template <typename Measure> Reading read(pid_t root, const std::vector<pid_t>& browser, Measure measure) {
    Reading reading;
    reading.programKiB = std::max<qint64>(0, measure(root));
    reading.totalKiB = reading.programKiB;
    for (const pid_t pid : browser) {
        const qint64 kib = measure(pid);
        if (kib < 0)
            continue;
        reading.totalKiB += kib;
        ++reading.browserProcesses;
    }
    return reading;
}

inline Reading residentNow(pid_t root) {
    return read(root, browserProcesses(root), residentKiB);
}
inline Reading proportionalNow(pid_t root) {
    return read(root, browserProcesses(root), proportionalKiB);
}

// What a sampler reads of each process.
enum class Measure {
    Resident,     // cheap; shared libraries count once per process
    Proportional, // slower; shared pages divided among their sharers
};

// Samples the memory of `root` with its browser on a thread of its own, every `interval`, from
// construction to stop() (or destruction), and keeps the highest total with its parts.
class PeakSampler {
public:
    PeakSampler(pid_t root, std::chrono::milliseconds interval, Measure measure = Measure::Resident)
        : m_root(root)
        , m_interval(interval)
        , m_measure(measure == Measure::Resident ? residentKiB : proportionalKiB)
        , m_thread([this](std::stop_token stop) { run(stop); }) {}
    ~PeakSampler() { stop(); }
    PeakSampler(const PeakSampler&) = delete;
    PeakSampler& operator=(const PeakSampler&) = delete;

    // Ends the sampling; the figures below are final afterwards.
    void stop() {
        m_thread.request_stop();
        if (m_thread.joinable())
            m_thread.join();
    }

    Reading peak() const { return m_peak; }
    Reading first() const { return m_first; }
    int samples() const { return m_samples; }
    // The longest time between two samples: the real resolution of the peak.
    double longestGapMs() const { return m_longestGapMs; }

private:
    void run(const std::stop_token& stop) {
        using Clock = std::chrono::steady_clock;
        // The browser's processes stay the same while a page works, so the costly walk over every
        // process of the system is not repeated at each sample.
        constexpr int kSamplesPerWalk = 10;
        std::vector<pid_t> browser;
        auto last = Clock::now();
        for (int n = 0; !stop.stop_requested(); ++n) {
            if (n % kSamplesPerWalk == 0)
                browser = browserProcesses(m_root);
            const Reading now = read(m_root, browser, m_measure);
            const auto at = Clock::now();
            if (n > 0)
                m_longestGapMs =
                    std::max(m_longestGapMs, std::chrono::duration<double, std::milli>(at - last).count());
            last = at;
            if (n == 0)
                m_first = now;
            if (now.totalKiB > m_peak.totalKiB)
                m_peak = now;
            ++m_samples;
            std::this_thread::sleep_for(m_interval);
        }
    }

    pid_t m_root;
    std::chrono::milliseconds m_interval;
    qint64 (*m_measure)(pid_t);
    Reading m_peak;
    Reading m_first;
    std::atomic<int> m_samples = 0; // read while sampling
    double m_longestGapMs = 0;
    std::jthread m_thread; // last: it reads the members above as soon as it starts
};

} // namespace ProcessTreeMemory
