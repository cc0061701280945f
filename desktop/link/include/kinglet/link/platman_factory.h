// The program's PlatformManagerFactory: the Platform Manager stand-in, with
// its catalogue beside the program and its device store in the user's
// configuration folder (or wherever the setup says).
#pragma once

#include "kinglet/link/platform_manager_factory.h"
#include "kinglet/platman/platform_manager.h"

namespace kinglet::link {

class PlatmanFactory final : public PlatformManagerFactory {
public:
    explicit PlatmanFactory(platman::PlatformManagerSetup setup = platman::DefaultSetup())
        : m_setup(std::move(setup)) {}

    platman::Status CreatePlatformManager(platman::IPlatformManager** manager) override {
        return platman::CreatePlatformManager(m_setup, manager);
    }
    platman::Status CreatePlatformManagerUI(platman::IPlatformManagerUI** ui) override {
        return platman::CreatePlatformManagerUI(m_setup, ui);
    }

    platman::PlatformManagerSetup& Setup() { return m_setup; }

private:
    platman::PlatformManagerSetup m_setup;
};

} // namespace kinglet::link
