/*
 * Answers a typed address with either the module name at it or, in manual mode, its split into a
 * 64 KB base and an offset, without asking for a name.
 */
#include "kinglet/symbols/find_module_model.h"

#include "kinglet/protocol/text.h"
#include "kinglet/symbols/address_text.h"
#include "utf8_text.h"

namespace kinglet::symbols {

namespace {

constexpr uint32_t kOffsetBits = 0xFFFF;

std::u16string Hex8(uint32_t value) {
    return protocol::Utf8ToUtf16(formatted("0x%08X", value));
}

} // namespace

AddressSplit SplitAt64K(uint32_t address) {
    // 0x00412345 gives base 0x00410000 and offset 0x2345.
    return {address & ~kOffsetBits, address & kOffsetBits};
}

bool FindModuleModel::Find(const DeviceModuleNameQuery& moduleNameAt) {
    const std::u16string typed = TrimBlanks(addressText);
    const TypedAddress address = ParseTypedAddress(typed, TypedAddressRule::Find);
    // Blank text or a bare "0x" changes no field and gives false.
    if (address.shape != TypedAddress::Shape::Number) {
        return false;
    }
    if (address.value == 0) {
        moduleName = kUnknownModule;
    } else if (manually) {
        const AddressSplit split = SplitAt64K(address.value);
        baseText = Hex8(split.base);
        offsetText = Hex8(split.offset);
    } else if (auto name = moduleNameAt(address.value)) {
        moduleName = *name;
        addressList.insert(addressList.begin(), typed);
    }
    return true;
}

} // namespace kinglet::symbols
