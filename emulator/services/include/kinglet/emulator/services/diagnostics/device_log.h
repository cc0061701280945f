#pragma once
// The emulator's log of what the device experienced: one line per event, in
// the form "<service>: <what happened>", for a user reading the emulator's
// output and for tests that check an event reached the device.

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace kinglet::emulator {

class DeviceLog {
public:
    using Sink = std::function<void(const std::string& line)>;

    // Lines kept in memory for lines() and contains(); older ones are dropped.
    explicit DeviceLog(size_t keptLines = 20000) : m_keptLines(keptLines) {}

    // Every recorded line also goes to the sink (the emulator's standard error
    // or its log file); without one the lines are only kept. A new sink first
    // gets the lines kept so far.
    void setSink(Sink sink);

    void record(std::string_view service, std::string_view event);

    std::vector<std::string> lines() const;
    // Whether any kept line contains the text.
    bool contains(std::string_view text) const;
    void clear();

private:
    mutable std::mutex m_mutex;
    size_t m_keptLines;
    std::vector<std::string> m_lines;
    Sink m_sink;
};

// "0x%08X", as log lines show handles and addresses.
std::string hexWord(uint32_t value);

} // namespace kinglet::emulator
