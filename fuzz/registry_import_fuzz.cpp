// The agent's registry import text: every line shape the desktop may send.
#include "registry_import_parser.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

// Checks what a sound parser guarantees: keys are closed only while open,
// and every value is set inside an open key.
class CheckingTarget final : public kinglet::agent::RegistryImportTarget {
public:
    // Refuses every other key, so that lines after a key that did not open
    // are exercised too.
    bool OpenOrCreateKey(uint32_t, std::u16string_view path) override {
        if (m_open)
            std::abort(); // the previous key was not closed
        m_open = path.size() % 2 == 0;
        return m_open;
    }
    void CloseKey() override { m_open = false; }
    void SetValue(std::u16string_view name, uint32_t, std::span<const uint8_t> data) override {
        if (!m_open)
            std::abort();
        // Touch every unit and byte so that a view past its buffer is seen.
        for (char16_t unit : name)
            m_sum += unit;
        for (uint8_t byte : data)
            m_sum += byte;
    }

private:
    bool m_open = false;
    volatile uint32_t m_sum = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CheckingTarget target;
    kinglet::agent::ImportRegistryText(std::string_view(reinterpret_cast<const char*>(data), size),
                                       target);
    return 0;
}
