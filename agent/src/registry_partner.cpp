// CMD_FLUSH_REGISTRY and CMD_SET_PARTNER (the desktop partnership that the
// device's connection services read).
#include "ceapi/registry.h"
#include "ceapi/time.h"
#include "command_handlers.h"
#include "payload.h"

#include <string>

namespace kinglet::agent {
namespace {

constexpr char16_t kPartnersKey[] = u"Software\\Microsoft\\Windows CE Services\\Partners";
constexpr char16_t kPartnerKey[] = u"Software\\Microsoft\\Windows CE Services\\Partners\\P1";

// Returns the registry call's status, which the callers below ignore, so a failed write does not
// stop the remaining ones.
int32_t SetString(ceapi::Key key, const char16_t* name, const std::u16string& text) {
    return RegSetValueExW(key, name, 0, ceapi::kRegString, text.c_str(),
                          static_cast<uint32_t>(text.size() * sizeof(char16_t)));
}

int32_t SetDword(ceapi::Key key, const char16_t* name, uint32_t value) {
    return RegSetValueExW(key, name, 0, ceapi::kRegDword, &value, sizeof value);
}

// Opens the key when it exists and creates it otherwise. The result is 0 on failure; any other key
// belongs to the caller, who must close it. disposition may be null when the caller need not know
// whether the key is new.
ceapi::Key CreateKey(const char16_t* path, uint32_t* disposition) {
    ceapi::Key key = 0;
    if (RegCreateKeyExW(ceapi::kLocalMachine, path, 0, nullptr, 0, 0, nullptr, &key, disposition) !=
        0) {
        return 0;
    }
    return key;
}

} // namespace

int HandleFlushRegistry(AgentSession&, uint32_t, const uint8_t*) {
    // A failed flush gives 0, which as a handler result also ends the session.
    return RegFlushKey(ceapi::kLocalMachine) == 0 ? 1 : 0;
}

int HandleSetPartner(AgentSession&, uint32_t, const uint8_t* payload) {
    // A missing payload ends the session, while a key that cannot be created below returns 1 and
    // lets it go on.
    if (payload == nullptr) {
        return 0;
    }
    uint32_t disposition = 0;
    ceapi::Key partners = CreateKey(kPartnersKey, &disposition);
    if (partners == 0) {
        return 1;
    }
    // The defaults are written only into a key created just now, so an existing PCur or Connectoid
    // is kept.
    if (disposition == ceapi::kRegCreatedNewKey) {
        SetDword(partners, u"PCur", 1);
        SetString(partners, u"Connectoid", u"Network Connection");
    }
    RegCloseKey(partners);

    ceapi::Key partner = CreateKey(kPartnerKey, nullptr);
    if (partner == 0) {
        return 1;
    }
    SetString(partner, u"PName", PayloadString(payload));
    uint32_t id = 0;
    uint32_t size = sizeof id;
    // A stored nonzero id is kept, so repeating the request changes only PName. Otherwise the two
    // time halves are mixed: 0x01C80000 and 0x00001234 give 0x01C81234.
    if (RegQueryValueExW(partner, u"PId", nullptr, nullptr, &id, &size) != 0 || id == 0) {
        ceapi::FileTime now{};
        GetSystemTimeAsFileTime(&now);
        SetDword(partner, u"PId", now.high ^ now.low);
    }
    RegCloseKey(partner);
    return 1;
}

} // namespace kinglet::agent
