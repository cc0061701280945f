// The fault type's key function lives here, so that its type information is
// defined once, in kinglet_device, and shared by every device program.
#include "ceapi/fault.h"

namespace ceapi {

AccessFault::~AccessFault() = default;

const char* AccessFault::what() const noexcept {
    switch (m_reason) {
    case FaultReason::Unmapped:
        return "device memory fault: page not committed";
    case FaultReason::KernelSpace:
        return "device memory fault: kernel address outside kernel mode";
    case FaultReason::SlotAccess:
        return "device memory fault: slot outside the access key";
    case FaultReason::Protection:
        return "device memory fault: page protection";
    }
    return "device memory fault";
}

} // namespace ceapi
