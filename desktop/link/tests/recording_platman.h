// Pass-through wrappers around real Platform Manager objects that record what
// the link asks of them: file copies, launches and the bytes it sends.
#pragma once

#include "kinglet/link/platform_manager_factory.h"
#include "kinglet/platman/interfaces.h"

#include <memory>
#include <string>
#include <vector>

namespace kinglet::link::testing {

// Collects what the wrappers below see, in call order. One instance is passed by reference from
// RecordingFactory to the UI, from there to the connection and on to the stream, so it must
// outlive each of them, and a test reads it directly after driving the link. Nothing here locks,
// so reads and recorded calls must not overlap on different threads.
struct Recording {
    struct Copy {
        std::string pcPath;
        std::u16string devicePath;
    };
    std::vector<Copy> copies;
    std::vector<std::u16string> launches;
    // Holds one stream's bytes at a time, because RecordingConnection::CreateStream empties it.
    // Copies and launches keep growing instead.
    std::vector<std::byte> sent; // everything written to the last stream
};

class RecordingStream final : public platman::RefCounted<platman::IStream> {
public:
    RecordingStream(platman::IStream* inner, Recording& recording)
        : m_inner(platman::Ref<platman::IStream>::Adopt(inner)), m_recording(recording) {}
    platman::Status Send(uint32_t count, const void* buffer, uint32_t* sent) override {
        // The real send has to run first, because only afterwards does *sent tell how much went
        // out.
        const platman::Status status = m_inner->Send(count, buffer, sent);
        if (platman::Succeeded(status)) {
            const auto* bytes = static_cast<const std::byte*>(buffer);
            // Records *sent bytes and not count: if 12 bytes are offered and 5 accepted, 5 are
            // appended. The pointer is dereferenced here, so callers must pass a valid sent.
            m_recording.sent.insert(m_recording.sent.end(), bytes, bytes + *sent);
        }
        return status;
    }
    platman::Status PrepareReceive(uint32_t* count) override {
        return m_inner->PrepareReceive(count);
    }
    platman::Status Receive(uint32_t count, void* buffer, uint32_t* received) override {
        return m_inner->Receive(count, buffer, received);
    }
    platman::Status Close() override { return m_inner->Close(); }
    platman::Status SetReceiveTimeout(uint32_t milliseconds) override {
        return m_inner->SetReceiveTimeout(milliseconds);
    }

private:
    platman::Ref<platman::IStream> m_inner;
    Recording& m_recording;
};

class RecordingConnection final : public platman::RefCounted<platman::IConnection> {
public:
    RecordingConnection(platman::IConnection* inner, Recording& recording)
        : m_inner(platman::Ref<platman::IConnection>::Adopt(inner)), m_recording(recording) {}
    platman::Status GetDeviceInformation(platman::DeviceInformation* information) override {
        return m_inner->GetDeviceInformation(information);
    }
    platman::Status GetFileInformation(const std::u16string& path,
                                       platman::DeviceFileInformation* information) override {
        return m_inner->GetFileInformation(path, information);
    }
    platman::Status CopyFile(const std::string& pcPath, const std::u16string& devicePath,
                             uint32_t flags, uint32_t reserved) override {
        // Noted before the call is forwarded, so a copy that the device refuses is in the list
        // too. An entry proves the request, not its success.
        m_recording.copies.push_back({pcPath, devicePath});
        return m_inner->CopyFile(pcPath, devicePath, flags, reserved);
    }
    platman::Status Launch(const std::u16string& devicePath) override {
        // As with copies, the launch is listed whatever status comes back.
        m_recording.launches.push_back(devicePath);
        return m_inner->Launch(devicePath);
    }
    platman::Status CreateStream(const platman::Guid& id, uint32_t a, uint32_t b,
                                 platman::IStream** stream) override {
        // The real stream lands in a local first, so that the caller receives the wrapper and its
        // sends pass through the recorder. When no stream comes back, the caller gets null
        // together with the unchanged status.
        platman::IStream* inner = nullptr;
        const platman::Status status = m_inner->CreateStream(id, a, b, &inner);
        *stream = inner ? new RecordingStream(inner, m_recording) : nullptr;
        // Runs even if the creation failed, so after a failed attempt the bytes of the previous
        // stream are gone as well.
        m_recording.sent.clear();
        return status;
    }

private:
    platman::Ref<platman::IConnection> m_inner;
    Recording& m_recording;
};

class RecordingUI final : public platman::RefCounted<platman::IPlatformManagerUI> {
public:
    RecordingUI(platman::IPlatformManagerUI* inner, Recording& recording)
        : m_inner(platman::Ref<platman::IPlatformManagerUI>::Adopt(inner)), m_recording(recording) {
    }
    platman::Status Configure(platman::OwnerWindow owner) override {
        return m_inner->Configure(owner);
    }
    platman::Status ChooseDevice(platman::OwnerWindow owner, platman::IPlatformManager* manager,
                                 platman::IPlatform** platform,
                                 platman::IDevice** device) override {
        // The device comes back unwrapped, which lets Connect below hand it straight to the real
        // UI.
        return m_inner->ChooseDevice(owner, manager, platform, device);
    }
    platman::Status Connect(platman::OwnerWindow owner, platman::IDevice* device,
                            platman::IConnection** connection) override {
        // The same exchange of pointers as in CreateStream: the wrapped connection is what makes
        // later copies, launches and streams visible to the recording.
        platman::IConnection* inner = nullptr;
        const platman::Status status = m_inner->Connect(owner, device, &inner);
        *connection = inner ? new RecordingConnection(inner, m_recording) : nullptr;
        return status;
    }

private:
    platman::Ref<platman::IPlatformManagerUI> m_inner;
    Recording& m_recording;
};

class RecordingFactory final : public PlatformManagerFactory {
public:
    // Both arguments are kept as references and not owned, so they must live as long as the
    // factory.
    RecordingFactory(PlatformManagerFactory& inner, Recording& recording)
        : m_inner(inner), m_recording(recording) {}
    platman::Status CreatePlatformManager(platman::IPlatformManager** manager) override {
        // The manager is passed on unwrapped. Only connections made through the UI's Connect are
        // recorded.
        return m_inner.CreatePlatformManager(manager);
    }
    platman::Status CreatePlatformManagerUI(platman::IPlatformManagerUI** ui) override {
        platman::IPlatformManagerUI* inner = nullptr;
        const platman::Status status = m_inner.CreatePlatformManagerUI(&inner);
        *ui = inner ? new RecordingUI(inner, m_recording) : nullptr;
        return status;
    }

private:
    PlatformManagerFactory& m_inner;
    Recording& m_recording;
};

} // namespace kinglet::link::testing
