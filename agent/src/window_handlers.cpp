// Group 6: the window list (depth first: a top-level window, its children each
// followed by their own, then the next top-level window) and window actions.
#include "ceapi/windows.h"
#include "command_handlers.h"
#include "kinglet/protocol/device_constants.h"
#include "kinglet/protocol/window_record.h"
#include "list_reply.h"
#include "payload.h"

namespace kinglet::agent {
namespace {

// One unit more than the longest text, for the closing NUL.
constexpr uint32_t kTextUnits = protocol::kMaxWindowTextLength + 1;

// Carries the state of one window listing through EnumWindows: the reply being written and the
// process filter. EnumWindows calls OnTopLevel for each top-level window, which hands matching
// ones to WriteTree; that writes the window through WriteWindow and then recurses into its
// children. Once a write fails, the reply's failed state stops the recursion and the enumeration.
// The caller must call Finish after the enumeration.
class WindowListWriter {
public:
    WindowListWriter(ceapi::TransportStream& stream, uint32_t processId)
        : m_reply(stream, protocol::WindowLayout::kSize), m_processId(processId) {}

    // EnumWindows' callback: one top-level window and its tree.
    static int OnTopLevel(ceapi::Window window, intptr_t parameter) {
        // The callback is static, so the writer travels as the enumeration's parameter and is
        // recovered here.
        auto* self = reinterpret_cast<WindowListWriter*>(parameter);
        uint32_t owner = 0;
        GetWindowThreadProcessId(window, &owner);
        // The filter looks at the top-level window only; its descendants are listed with it,
        // whichever process owns them.
        if (self->m_processId == protocol::kAllProcessesWindows || owner == self->m_processId) {
            self->WriteTree(window, 0, 0);
        }
        // Returning 0 makes EnumWindows stop, so nothing more is gathered after a failed write.
        return self->m_reply.failed() ? 0 : 1;
    }

    void Finish() { m_reply.Finish(); }

private:
    void WriteTree(ceapi::Window window, ceapi::Window parent, int32_t level) {
        // A write that fails, at any depth, stops the whole enumeration.
        if (!WriteWindow(window, parent, level)) {
            return;
        }
        // A window without children ends the recursion here.
        ceapi::Window child = GetWindow(window, ceapi::kGwChild);
        if (child == 0) {
            return;
        }
        // Starts from the first sibling and follows the z-order. The failed() test is needed
        // because WriteTree returns nothing: a failure deeper down shows only in the reply.
        for (ceapi::Window sibling = GetWindow(child, ceapi::kGwHwndFirst);
             sibling != 0 && !m_reply.failed(); sibling = GetWindow(sibling, ceapi::kGwHwndNext)) {
            // The current window is passed as the parent, one level deeper: a top-level window has
            // level 0, its children 1 and their children 2.
            WriteTree(sibling, window, level + 1);
        }
    }

    bool WriteWindow(ceapi::Window window, ceapi::Window parent, int32_t level) {
        protocol::WindowRecord record;
        auto ref = record.ref();
        ref.SetWindowHandle(window);
        // The call's return value is the thread id; the process id is not needed here, hence the
        // null.
        ref.SetOwnerThreadId(GetWindowThreadProcessId(window, nullptr));

        // Zeroed first, so a window that does not answer the message gives an empty text. The
        // length passed includes the closing NUL.
        char16_t text[kTextUnits] = {};
        SendMessageW(window, ceapi::kWmGetText, kTextUnits, reinterpret_cast<intptr_t>(text));
        // Ends the text inside the buffer whatever the window's procedure wrote, since
        // SetWindowText gets no length.
        text[kTextUnits - 1] = u'\0';
        ref.SetWindowText(text);

        ref.SetWindowProc(static_cast<uint32_t>(GetWindowLongW(window, ceapi::kGwlWndProc)));
        ref.SetStyle(static_cast<uint32_t>(GetWindowLongW(window, ceapi::kGwlStyle)));
        ref.SetExStyle(static_cast<uint32_t>(GetWindowLongW(window, ceapi::kGwlExStyle)));
        ref.SetWindowId(static_cast<uint32_t>(GetWindowLongW(window, ceapi::kGwlId)));
        ref.SetUserData(static_cast<uint32_t>(GetWindowLongW(window, ceapi::kGwlUserData)));

        ceapi::Rect rect{};
        GetWindowRect(window, &rect);
        ref.SetWindowLeft(rect.left);
        ref.SetWindowTop(rect.top);
        ref.SetWindowRight(rect.right);
        ref.SetWindowBottom(rect.bottom);
        // Cleared so that a failing GetClientRect reports zeros and not the window rectangle read
        // just before.
        rect = {};
        GetClientRect(window, &rect);
        ref.SetClientLeft(rect.left);
        ref.SetClientTop(rect.top);
        ref.SetClientRight(rect.right);
        ref.SetClientBottom(rect.bottom);

        // The Unicode flag is set for every window; visibility and enabled state are added to it.
        uint32_t status = protocol::kWindowUnicode;
        if (IsWindowVisible(window))
            status |= protocol::kWindowVisible;
        if (IsWindowEnabled(window))
            status |= protocol::kWindowEnabled;
        ref.SetStatus(status);

        char16_t className[kTextUnits] = {};
        GetClassNameW(window, className, static_cast<int>(kTextUnits));
        className[kTextUnits - 1] = u'\0';
        ref.SetClassName(className);
        ref.SetClassStyle(GetClassLongW(window, ceapi::kGclStyle));
        ref.SetClassIcon(GetClassLongW(window, ceapi::kGclIcon));
        ref.SetClassCursor(GetClassLongW(window, ceapi::kGclCursor));

        ref.SetRecordSize(protocol::WindowLayout::kSize);
        // Top-level is judged by the parent passed down the walk, which OnTopLevel sets to 0, and
        // not by asking the window.
        ref.SetIsTopLevel(parent == 0 ? 1 : 0);
        ref.SetParentWindow(parent);
        ref.SetTreeLevel(level);
        return m_reply.Add(record.bytes().data());
    }

    ListReply m_reply;
    uint32_t m_processId;
};

// Messages whose arguments the platform takes as addresses of the sender's own
// buffers: a desktop cannot name such a buffer, so they are not passed on.
bool CarriesBufferAddress(uint32_t message) {
    return message == ceapi::kWmGetText || message == ceapi::kWmSetText;
}

// Shared by the send and post handlers. The payload holds three 32-bit values: the message at
// offset 0 and its two arguments at 4 and 8. A missing payload, a handle that is no window or a
// message that carries a buffer address is dropped without a reply.
void MessageWindow(ceapi::Window window, const uint8_t* payload, bool post) {
    if (payload == nullptr || !IsWindow(window)) {
        return;
    }
    const uint32_t message = PayloadU32(payload, 0);
    if (CarriesBufferAddress(message)) {
        return;
    }
    const uintptr_t first = PayloadU32(payload, 4);
    // The second argument is signed, so it goes through int32_t: 0xFFFFFFFF arrives as -1 even
    // where intptr_t is wider. The first one is extended with zeros.
    const intptr_t second = static_cast<int32_t>(PayloadU32(payload, 8));
    // Posting queues the message and returns at once, while sending waits until the window has
    // processed it, which holds up the session's next request.
    if (post) {
        PostMessageW(window, message, first, second);
    } else {
        SendMessageW(window, message, first, second);
    }
}

} // namespace

int HandleListWindows(AgentSession& session, uint32_t param, const uint8_t*) {
    WindowListWriter writer(*session.stream, param);
    // A param of 0 enumerates nothing, yet Finish below still completes the reply as an empty
    // list. Passing the address of the local writer works because EnumWindows makes all its
    // callbacks before it returns.
    if (param != 0) {
        EnumWindows(WindowListWriter::OnTopLevel, reinterpret_cast<intptr_t>(&writer));
    }
    writer.Finish();
    return 1;
}

int HandleBringWindowToTop(AgentSession&, uint32_t param, const uint8_t*) {
    // The call's result is ignored and nothing is sent back, so the desktop does not learn whether
    // the window existed.
    BringWindowToTop(param);
    return 1;
}

int HandleSendMessage(AgentSession&, uint32_t param, const uint8_t* payload) {
    MessageWindow(param, payload, /*post=*/false);
    return 1;
}

int HandlePostMessage(AgentSession&, uint32_t param, const uint8_t* payload) {
    MessageWindow(param, payload, /*post=*/true);
    return 1;
}

} // namespace kinglet::agent
