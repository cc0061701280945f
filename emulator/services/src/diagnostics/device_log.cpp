#include "kinglet/emulator/services/diagnostics/device_log.h"

#include <cstdio>

namespace kinglet::emulator {

void DeviceLog::setSink(Sink sink) {
    std::lock_guard lock(m_mutex);
    m_sink = std::move(sink);
    // What happened before the sink came (the boot) reaches it too.
    if (m_sink) {
        for (const auto& line : m_lines)
            m_sink(line);
    }
}

void DeviceLog::record(std::string_view service, std::string_view event) {
    std::string line;
    line.reserve(service.size() + event.size() + 2);
    line.append(service).append(": ");
    // One event is one line: embedded line ends (debug output carries them) are
    // dropped so the log stays line-oriented.
    for (char c : event) {
        if (c != '\r' && c != '\n')
            line.push_back(c);
    }
    std::lock_guard lock(m_mutex);
    if (m_sink)
        m_sink(line);
    m_lines.push_back(std::move(line));
    if (m_lines.size() > m_keptLines)
        m_lines.erase(m_lines.begin(), m_lines.begin() + m_keptLines / 2);
}

std::vector<std::string> DeviceLog::lines() const {
    std::lock_guard lock(m_mutex);
    return m_lines;
}

bool DeviceLog::contains(std::string_view text) const {
    std::lock_guard lock(m_mutex);
    for (const auto& line : m_lines) {
        if (line.find(text) != std::string::npos)
            return true;
    }
    return false;
}

void DeviceLog::clear() {
    std::lock_guard lock(m_mutex);
    m_lines.clear();
}

std::string hexWord(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

} // namespace kinglet::emulator
