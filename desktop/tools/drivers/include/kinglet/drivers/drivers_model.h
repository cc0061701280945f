// The Drivers Information dialog without its window: the loaded and offered
// drivers from one export of HKEY_LOCAL_MACHINE\Drivers, the values of the
// selected ones, and loading and unloading a driver after the user agreed.
#pragma once

#include "kinglet/drivers/driver_registry.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kinglet::drivers {

// What the dialog sends to the device.
class IDriverRequests {
public:
    virtual ~IDriverRequests() = default;
    // The export text of HKEY_LOCAL_MACHINE\Drivers; none when not connected.
    virtual std::optional<std::string> ExportDrivers() = 0;
    virtual bool ActivateDriver(const std::string& registryKey) = 0;
    virtual bool DeactivateDriver(uint32_t deviceHandle) = 0;
};

// A Yes/No question with the question icon, captioned with the program's name.
class IQuestionPort {
public:
    virtual ~IQuestionPort() = default;
    virtual bool AskYesNo(const std::string& question) = 0;
};

// An entry of one of the two lists: its text and the values it stands for.
struct DriverEntry {
    std::string text;
    const DriverValues* values;
};

using ValueRows = std::vector<std::pair<std::string, std::string>>; // name, value

// "Are you sure you want to activate Drivers\BuiltIn\GPS?"
std::string ActivateQuestion(const std::string& registryKey);
// "Are you sure you want to deactive a3c0b0?"
std::string DeactivateQuestion(uint32_t deviceHandle);

class DriversModel {
public:
    DriversModel(IDriverRequests& requests, IQuestionPort& questions)
        : m_requests(requests), m_questions(questions) {}

    // Exports and parses again; both lists are rebuilt from scratch.
    void Refresh();

    // Loaded drivers by their "Key" value, offered drivers by key path, both
    // in alphabetical order without regard to case.
    const std::vector<DriverEntry>& Loaded() const { return m_loaded; }
    const std::vector<DriverEntry>& Available() const { return m_available; }

    // The rows of an entry's value list, in name order.
    static ValueRows ValueRowsOf(const DriverEntry& entry);
    // The offered driver whose key path a loaded driver's "Key" names.
    std::optional<std::size_t> AvailableOfLoaded(std::size_t loaded) const;

    // "Activate" for the offered driver at `available`: asks, then loads it.
    // Nothing happens when it is already loaded. True when the request went out
    // (the device does not answer it).
    bool Activate(std::size_t available);
    // "Deactive" for the loaded driver at `loaded`: asks, then unloads it by
    // its device handle. Nothing happens without a nonzero "Hnd".
    bool Deactivate(std::size_t loaded);

    // Whether the two buttons would act for these entries.
    bool CanActivate(std::size_t available) const;
    bool CanDeactivate(std::size_t loaded) const;

private:
    IDriverRequests& m_requests;
    IQuestionPort& m_questions;
    DriversRegistry m_registry;
    std::vector<DriverEntry> m_loaded;
    std::vector<DriverEntry> m_available;
};

} // namespace kinglet::drivers
