// The File menu's snapshot commands: a snapshot file taken from the connected
// device, and one shown in the lists in the device's place.
#include "kinglet/document/kinglet_doc.h"
#include "kinglet/snapshots/device_snapshot_taking.h"
#include "kinglet/snapshots/snapshot_diff.h"
#include "kinglet/snapshots/snapshot_file.h"

namespace kinglet::shell {
namespace {

const FileDialogSpec kSnapshotFile{
    "Snapshot", "Kinglet Snapshots (*.json)|*.json|All Files (*.*)|*.*||", "json"};

FileDialogSpec Titled(const char* title) {
    FileDialogSpec spec = kSnapshotFile;
    spec.title = title;
    return spec;
}

} // namespace

lists::IListLink* CKingletDoc::ListLink() {
    if (m_snapshotLink) {
        return m_snapshotLink.get();
    }
    return &m_listLink;
}

void CKingletDoc::OnSaveSnapshot() {
    if (!m_link->IsConnected()) {
        return;
    }
    const auto file = m_dialogs.ChooseFileToSave(Titled("Save Snapshot"));
    if (!file) {
        return;
    }
    std::string error;
    if (!snapshots::SaveDeviceSnapshot(*m_link, *file, error)) {
        m_dialogs.ShowMessage("The snapshot was not saved: " + error);
    }
}

void CKingletDoc::OnOpenSnapshot() {
    if (const auto file = m_dialogs.ChooseFileToOpen(Titled("Open Snapshot"))) {
        OpenSnapshot(*file);
    }
}

bool CKingletDoc::OpenSnapshot(const std::filesystem::path& file) {
    std::string error;
    auto snapshot = snapshots::LoadSnapshot(file, error);
    if (!snapshot) {
        m_dialogs.ShowMessage("The snapshot cannot be opened: " + error);
        return false;
    }
    if (m_link->IsConnected()) {
        ConnectionLost();
    }
    const std::string title = std::string(link::kApplicationName) + " - Snapshot of " +
                              snapshot->deviceName + " at " + snapshot->takenAtUtc + " (read-only)";
    m_snapshotLink = std::make_unique<snapshots::CSnapshotLink>(
        std::make_shared<const snapshots::DeviceSnapshot>(std::move(*snapshot)));
    SetComparison(nullptr);
    // The snapshot's processor picks the columns, as a connection's does.
    m_processKind.Attach(nullptr);
    m_pDetailKind->Attach(nullptr);
    m_views.SetTitle(title);
    m_views.UpdateAllViews(UpdateSender::Document, kHintLinkClosed);
    return true;
}

void CKingletDoc::OnCloseSnapshot() {
    if (!m_snapshotLink) {
        return;
    }
    SetComparison(nullptr);
    m_snapshotLink.reset();
    m_views.SetTitle(link::kApplicationName);
    m_views.UpdateAllViews(UpdateSender::Document, kHintLinkClosed);
}

void CKingletDoc::OnCompareSnapshot() {
    if (!m_link->IsConnected() && !SnapshotOpen()) {
        return;
    }
    if (const auto file = m_dialogs.ChooseFileToOpen(Titled("Compare with Snapshot"))) {
        CompareWithSnapshot(*file);
    }
}

bool CKingletDoc::CompareWithSnapshot(const std::filesystem::path& file) {
    std::string error;
    const auto earlier = snapshots::LoadSnapshot(file, error);
    std::optional<snapshots::DeviceSnapshot> taken;
    if (earlier && !SnapshotOpen()) {
        taken = snapshots::TakeDeviceSnapshot(*m_link, error);
    }
    if (!earlier || (!SnapshotOpen() && !taken)) {
        m_dialogs.ShowMessage("The lists cannot be compared with the snapshot: " + error);
        return false;
    }
    const snapshots::DeviceSnapshot& now = taken ? *taken : m_snapshotLink->Snapshot();
    SetComparison(std::make_unique<snapshots::CSnapshotComparison>(
        *earlier, snapshots::DiffSnapshots(*earlier, now)));
    m_views.UpdateAllViews(UpdateSender::Document, kHintBothPanes);
    return true;
}

void CKingletDoc::SetComparison(std::unique_ptr<snapshots::CSnapshotComparison> comparison) {
    if (!comparison && !m_comparison) {
        return;
    }
    m_comparison = std::move(comparison);
    for (const auto& [key, kind] : m_kinds) {
        static_cast<lists::CDeviceListKind*>(kind)->SetComparison(m_comparison.get());
    }
}

} // namespace kinglet::shell
