// CMD_IMPORT_REGISTRY: param bytes of 8-bit registry text follow the header.
#include "ceapi/registry.h"
#include "command_handlers.h"
#include "registry_import_parser.h"
#include "stream_io.h"

#include <memory>
#include <new>
#include <string>

namespace kinglet::agent {
namespace {

class DeviceRegistryTarget final : public RegistryImportTarget {
public:
    ~DeviceRegistryTarget() override { CloseKey(); }

    bool OpenOrCreateKey(uint32_t root, std::u16string_view path) override {
        CloseKey();
        std::u16string subKey(path);
        if (RegOpenKeyExW(root, subKey.c_str(), 0, 0, &m_key) == 0) {
            return true;
        }
        m_key = 0;
        if (RegCreateKeyExW(root, subKey.c_str(), 0, nullptr, 0, 0, nullptr, &m_key, nullptr) ==
            0) {
            return true;
        }
        m_key = 0;
        return false;
    }

    void CloseKey() override {
        if (m_key != 0) {
            RegCloseKey(m_key);
            m_key = 0;
        }
    }

    void SetValue(std::u16string_view name, uint32_t type, std::span<const uint8_t> data) override {
        if (m_key != 0) {
            std::u16string valueName(name);
            RegSetValueExW(m_key, valueName.c_str(), 0, type, data.data(),
                           static_cast<uint32_t>(data.size()));
        }
    }

private:
    ceapi::Key m_key = 0;
};

} // namespace

int HandleImportRegistry(AgentSession& session, uint32_t param, const uint8_t*) {
    // The text is bounded like any payload; a larger count cannot be kept in
    // step with and ends the session.
    if (param > kMaxImportText) {
        return 0;
    }
    std::unique_ptr<char[]> text(new (std::nothrow) char[param + 1]());
    if (!text) {
        return 0;
    }
    // The text is parsed as far as it arrived.
    uint32_t got = 0;
    ReadBytes(*session.stream, text.get(), param, &got);
    DeviceRegistryTarget target;
    ImportRegistryText({text.get(), got}, target);
    return 1;
}

} // namespace kinglet::agent
