/*
 * Holds the parsed registry and two lists of entries that point into it. Refresh fills all three;
 * the other methods take positions in these lists, which hold only until the next Refresh.
 * Activate and Deactivate check that the action applies, ask the user, and only then send the
 * request. Neither changes the lists, so a new state shows after another Refresh.
 */
#include "kinglet/drivers/drivers_model.h"

#include <algorithm>
#include <cstdio>

namespace kinglet::drivers {

std::string ActivateQuestion(const std::string& registryKey) {
    return "Are you sure you want to activate " + registryKey + "?";
}

std::string DeactivateQuestion(uint32_t deviceHandle) {
    char text[64];
    std::snprintf(text, sizeof text, "Are you sure you want to deactive %x?", deviceHandle);
    return text;
}

void DriversModel::Refresh() {
    // The entries point into the registry, so they go before it is replaced. When the export
    // fails, both lists stay empty.
    m_loaded.clear();
    m_available.clear();
    m_registry = {};
    const auto text = m_requests.ExportDrivers();
    if (!text) {
        return;
    }
    m_registry = ParseDriversExport(*text);
    for (const auto& [section, values] : m_registry.active) {
        // The parser has dropped loaded drivers without "Key", so the lookup finds one.
        m_loaded.push_back({values.at("Key"), &values});
    }
    // The loaded list is sorted by its text, the "Key" value, as a sorted list box is.
    std::stable_sort(m_loaded.begin(), m_loaded.end(),
                     [](const auto& a, const auto& b) { return NoCaseLess()(a.text, b.text); });
    // No sort is needed: the map already orders its key paths without regard to case.
    for (const auto& [section, values] : m_registry.available) {
        m_available.push_back({section, &values});
    }
}

ValueRows DriversModel::ValueRowsOf(const DriverEntry& entry) {
    return ValueRows(entry.values->begin(), entry.values->end());
}

std::optional<std::size_t> DriversModel::AvailableOfLoaded(std::size_t loaded) const {
    if (loaded >= m_loaded.size()) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < m_available.size(); ++i) {
        if (EqualsNoCase(m_available[i].text, m_loaded[loaded].text)) {
            return i;
        }
    }
    return std::nullopt;
}

bool DriversModel::CanActivate(std::size_t available) const {
    if (available >= m_available.size() || m_available[available].text.empty()) {
        return false;
    }
    const std::string& key = m_available[available].text;
    return std::none_of(m_loaded.begin(), m_loaded.end(),
                        [&](const DriverEntry& entry) { return entry.text == key; });
}

bool DriversModel::CanDeactivate(std::size_t loaded) const {
    // The position is checked first, so an outdated one gives false.
    return loaded < m_loaded.size() && DeviceHandleOf(*m_loaded[loaded].values) != 0;
}

bool DriversModel::Activate(std::size_t available) {
    if (!CanActivate(available)) {
        return false;
    }
    // A copy, so the key asked about is the key sent even if the lists are rebuilt while the
    // question is open.
    const std::string key = m_available[available].text;
    if (!m_questions.AskYesNo(ActivateQuestion(key))) {
        return false;
    }
    return m_requests.ActivateDriver(key);
}

bool DriversModel::Deactivate(std::size_t loaded) {
    if (!CanDeactivate(loaded)) {
        return false;
    }
    // Read once, so the question and the request use the same handle.
    const uint32_t handle = DeviceHandleOf(*m_loaded[loaded].values);
    if (!m_questions.AskYesNo(DeactivateQuestion(handle))) {
        return false;
    }
    return m_requests.DeactivateDriver(handle);
}

} // namespace kinglet::drivers
