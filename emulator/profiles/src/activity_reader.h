#pragma once
// Reading the "activity" member of device.json; refuses a declaration that
// does not fit the profile (an unknown process, a thread it does not have).

#include "kinglet/emulator/profiles/activity_decl.h"
#include "kinglet/emulator/profiles/profile.h"
#include "profile_field.h"

namespace kinglet::emulator {

// The activity of `profile`, whose processes are already read; throws ProfileError.
ActivityDecl ParseActivity(const profile_json::Field& field, const Profile& profile);

} // namespace kinglet::emulator
