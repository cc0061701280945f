// CETLSTUB.DLL, the device's transport library: "CreateStream" opens a device
// program's end of a stream, paired by identifier with the desktop's end. The
// stream object forwards to the connection service that the device hosts.
#include "ceapi/process.h"
#include "ceapi/transport.h"
#include "kinglet/platman/device_transport.h"

namespace {

class DeviceStream final : public ceapi::TransportStream {
public:
    explicit DeviceStream(KingletDeviceStream* stream) : m_stream(stream) {}

    void destroy(uint32_t flag) override {
        KingletTransportClose(m_stream);
        if (flag & 1) {
            KingletTransportFree(m_stream);
            delete this;
        }
    }
    int32_t close() override { return KingletTransportClose(m_stream); }
    int32_t write(const void* buffer, uint32_t count) override {
        return KingletTransportWrite(m_stream, buffer, count);
    }
    int32_t read(void* buffer, uint32_t count, uint32_t* bytesRead) override {
        return KingletTransportRead(m_stream, buffer, count, bytesRead);
    }

private:
    ~DeviceStream() = default;
    KingletDeviceStream* m_stream;
};

} // namespace

extern "C" __attribute__((visibility("default"))) ceapi::TransportStream*
CreateStream(ceapi::Guid identifier, uint32_t /*reserved*/) {
    static_assert(sizeof identifier == 16);
    KingletDeviceStream* stream =
        KingletTransportOpen(reinterpret_cast<const uint8_t*>(&identifier));
    if (!stream)
        return nullptr;
    KingletTransportSetOwner(stream, GetCurrentProcessId());
    return new DeviceStream(stream);
}
