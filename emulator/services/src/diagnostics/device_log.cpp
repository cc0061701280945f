#include "kinglet/emulator/services/diagnostics/device_log.h"

#include <cstdio>

namespace kinglet::emulator {

void DeviceLog::setSink(Sink sink) {
    std::lock_guard lock(mutex_);
    sink_ = std::move(sink);
    // What happened before the sink came (the boot) reaches it too.
    if (sink_) {
        for (const auto& line : lines_)
            sink_(line);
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
    std::lock_guard lock(mutex_);
    if (sink_)
        sink_(line);
    lines_.push_back(std::move(line));
    if (lines_.size() > keptLines_)
        lines_.erase(lines_.begin(), lines_.begin() + keptLines_ / 2);
}

std::vector<std::string> DeviceLog::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

bool DeviceLog::contains(std::string_view text) const {
    std::lock_guard lock(mutex_);
    for (const auto& line : lines_) {
        if (line.find(text) != std::string::npos)
            return true;
    }
    return false;
}

void DeviceLog::clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
}

std::string hexWord(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

} // namespace kinglet::emulator
