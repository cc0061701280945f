// The Target menu's commands of the document: each sends its request through
// the link's request operations and shows only the messages the command names.
#include "kinglet/document/kinglet_doc.h"
#include "kinglet/link/requests.h"

#include <fstream>
#include <iterator>

namespace kinglet::shell {
namespace {

// Serves both directions: OnReadImage uses it whole, OnUpgradeImage takes its filter and extension
// under a title of its own.
const FileDialogSpec kImageToSave{"Type a file name to save the image",
                                  "nb0 Files (*.nb0)|*.nb0|All Files (*.*)|*.*||", "nb0"};

// Writes the bytes to a new file; a file that cannot be created is skipped.
bool WriteWholeFile(const std::filesystem::path& path, const std::vector<std::byte>& bytes) {
    // Binary mode keeps line-end bytes from being translated, which would corrupt an image; trunc
    // replaces an existing file.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out) {
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        // Closed before the state is tested, because buffered bytes may only reach the disk here
        // and a failure then still shows in the result.
        out.close();
    }
    return static_cast<bool>(out);
}

} // namespace

void CKingletDoc::OnRunProgram() {
    if (!m_link->IsConnected()) {
        return;
    }
    const auto request = m_dialogs.RunProgram();
    if (!request) {
        return;
    }
    // An empty command line is passed as no arguments at all. Otherwise the view points into the
    // request, which lives until the function returns.
    std::optional<std::u16string_view> arguments;
    if (!request->commandLine.empty()) {
        arguments = request->commandLine;
    }
    if (link::DevCreateProcess(request->program, arguments, 0)) {
        m_views.UpdateAllViews(UpdateSender::Document, kHintBothPanes);
    }
}

void CKingletDoc::OnCaptureScreen() {
    if (!m_link->IsConnected()) {
        return;
    }
    // The screen is read before the dialog opens, so a failed or empty capture asks for no file
    // name.
    const auto bitmap = link::DevCaptureScreen();
    if (!bitmap || bitmap->empty()) {
        return;
    }
    const FileDialogSpec spec{"Type a file name to save the image",
                              "Bitmap Files (*.bmp)|*.bmp|All Files (*.*)|*.*||", "bmp"};
    if (const auto path = m_dialogs.ChooseFileToSave(spec)) {
        WriteWholeFile(*path, *bitmap);
    }
}

void CKingletDoc::OnImportRegistry() {
    if (!m_link->IsConnected()) {
        return;
    }
    const FileDialogSpec spec{"Import Registry",
                              "Registry Files (*.reg)|*.reg|All Files (*.*)|*.*||", "reg"};
    if (const auto path = m_dialogs.ChooseFileToOpen(spec)) {
        link::DevImportRegistryFile(*path);
    }
}

void CKingletDoc::OnFlushRegistry() {
    if (m_link->IsConnected()) {
        link::DevFlushRegistry();
    }
}

void CKingletDoc::OnCompactAllHeaps() {
    if (m_link->IsConnected()) {
        link::DevCompactHeaps(0);
    }
}

void CKingletDoc::OnBoardSwitch(uint8_t group, uint8_t on) {
    if (m_link->IsConnected()) {
        link::DevDeviceControl(group, on);
    }
}

void CKingletDoc::OnReadImage(uint32_t start, uint32_t length) {
    if (!m_link->IsConnected()) {
        return;
    }
    const auto image = link::DevReadPhysical(start, length);
    // A short answer counts as a failure, so a partial image never reaches a file.
    if (!image || image->size() != length) {
        m_dialogs.ShowMessage(kImageReadFailedText);
        return;
    }
    if (const auto path = m_dialogs.ChooseFileToSave(kImageToSave)) {
        if (!WriteWholeFile(*path, *image)) {
            m_dialogs.ShowMessage("Unable to write " + path->string());
        }
    }
}

// Opens, measures and reads the file completely before sending anything, so the device is never
// handed part of an image. With an expected size of 0x40000 (262144 bytes), a file of 262145 bytes
// is refused.
void CKingletDoc::OnUpgradeImage(uint32_t kind, uint32_t expectedSize, const std::string& title) {
    if (!m_link->IsConnected()) {
        return;
    }
    const FileDialogSpec spec{title, kImageToSave.filter, kImageToSave.defaultExtension};
    const auto path = m_dialogs.ChooseFileToOpen(spec);
    if (!path) {
        return;
    }
    std::ifstream in(*path, std::ios::binary);
    if (!in) {
        m_dialogs.ShowMessage("Open flash image file failed");
        return;
    }
    // With an error code, file_size reports a failure here instead of throwing.
    std::error_code error;
    const auto size = std::filesystem::file_size(*path, error);
    if (error || size != expectedSize) {
        m_dialogs.ShowMessage("The file size is not matched as expected!");
        return;
    }
    std::vector<char> image(expectedSize);
    // A read that ends early fails the stream, which covers a file that shrank after its size was
    // taken.
    if (!in.read(image.data(), static_cast<std::streamsize>(image.size()))) {
        m_dialogs.ShowMessage("Open flash image file failed");
        return;
    }
    link::DevUpgradeImage(kind, image.data(), expectedSize);
}

void CKingletDoc::OnPower(uint32_t state) {
    if (!m_link->IsConnected()) {
        return;
    }
    // Set before the request, and left set until OnConnect succeeds, so neither ticks nor
    // OnRefreshNow query a device that is going down.
    m_bSuspendRefresh = true;
    link::DevSetPowerState(state, 0x1000);
    // No end of session is sent. The title and the frame still show the connection until the next
    // OnRefreshTick finds the link closed.
    m_link->Disconnect(false);
}

void CKingletDoc::OnResetSymbols() {
    m_symbols.reset();
}

} // namespace kinglet::shell
