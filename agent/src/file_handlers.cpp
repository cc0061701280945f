// CMD_GET_FILE_INFO and CMD_FIND_FILES.
#include "ceapi/files.h"
#include "command_handlers.h"
#include "file_info.h"
#include "file_search_path.h"
#include "kinglet/protocol/memory_records.h"
#include "list_reply.h"
#include "payload.h"
#include "stream_io.h"

#include <cstring>

namespace kinglet::agent {
namespace {

// Runs one search request and streams its matches as fixed-size records through a single
// ListReply, shared by all levels of the recursion. Once a write fails, the loops stop but still
// close their search handles.
class FileSearch {
public:
    FileSearch(ceapi::TransportStream& stream, int mode, bool descend)
        : m_reply(stream, protocol::FindLayout::kSize), m_mode(mode), m_descend(descend) {}

    // Lists the matches of the pattern in the folder and, when descending, in
    // every folder below it.
    void Search(const std::u16string& folder, const std::u16string& pattern) {
        // A folder's own matches go out before those of the folders below it.
        ListMatches(folder, pattern);
        if (m_descend && !m_reply.failed()) {
            Descend(folder, pattern);
        }
    }

    // The all-zero end record.
    void Finish() { m_reply.Finish(); }

private:
    // A joined path that is too long, or a search that finds nothing, adds no records and is not
    // treated as an error, so the rest of the tree is still searched.
    void ListMatches(const std::u16string& folder, const std::u16string& pattern) {
        auto searchPath = JoinSearchPath(folder, pattern);
        if (!searchPath) {
            return;
        }
        ceapi::FindData found{};
        ceapi::Handle search = FindFirstFileExW(searchPath->c_str(), ceapi::kFindInfoStandard,
                                                &found, m_mode, nullptr, 0);
        if (search == ceapi::kInvalidHandle) {
            return;
        }
        // FindFirstFileExW has already filled in the first match, so it is written before
        // FindNextFileW is asked for another.
        do {
            WriteEntry(folder, found);
        } while (!m_reply.failed() && FindNextFileW(search, &found) != 0);
        FindClose(search);
    }

    void WriteEntry(const std::u16string& folder, ceapi::FindData& found) {
        // The search returns bare names, so files and folders get their folder put in front;
        // device names are sent as found.
        if (m_mode != ceapi::kFindDevices) {
            std::u16string_view name(found.fileName, BoundedName(found));
            auto entryPath = JoinSearchPath(folder, name);
            if (!entryPath) {
                return; // a full path that does not fit the record is left out
            }
            // Clearing the whole field first removes the old name and leaves a NUL after the new
            // path, which is at most 259 units long.
            std::memset(found.fileName, 0, sizeof found.fileName);
            std::memcpy(found.fileName, entryPath->data(), entryPath->size() * sizeof(char16_t));
        }
        // Device names skip the join above, so the last unit is forced to NUL here. Entries with
        // an empty name are left out.
        found.fileName[259] = u'\0';
        if (found.fileName[0] != u'\0') {
            m_reply.Add(&found);
        }
    }

    // Looks for subfolders with "*.*" rather than the caller's pattern, since a pattern such as
    // "*.txt" would miss folders whose contents match. Each level keeps a search handle open and a
    // FindData on the stack; the path limit in JoinSearchPath bounds the depth.
    void Descend(const std::u16string& folder, const std::u16string& pattern) {
        auto searchPath = JoinSearchPath(folder, u"*.*");
        if (!searchPath) {
            return;
        }
        ceapi::FindData found{};
        ceapi::Handle search = FindFirstFileExW(searchPath->c_str(), ceapi::kFindInfoStandard,
                                                &found, ceapi::kFindDirectoriesOnly, nullptr, 0);
        if (search == ceapi::kInvalidHandle) {
            return;
        }
        do {
            // The folders-only mode is just a hint in the Win32 API, so the attribute decides.
            if (found.attributes & protocol::kFileAttributeDirectory) {
                auto child = JoinSearchPath(folder, {found.fileName, BoundedName(found)});
                if (child) {
                    Search(*child, pattern);
                }
            }
        } while (!m_reply.failed() && FindNextFileW(search, &found) != 0);
        FindClose(search);
    }

    // Stops at 260 units, so a name without a NUL is not read past its field.
    static std::size_t BoundedName(const ceapi::FindData& found) {
        std::size_t length = 0;
        while (length < 260 && found.fileName[length] != u'\0') {
            ++length;
        }
        return length;
    }

    ListReply m_reply;
    int m_mode;
    bool m_descend;
};

} // namespace

// One record is sent in every case; without a payload or a match it goes out unfilled, so the
// desktop still has its fixed-size reply to read.
int HandleGetFileInfo(AgentSession& session, uint32_t, const uint8_t* payload) {
    protocol::FileInfoRecord record;
    if (payload != nullptr) {
        std::u16string path = PayloadString(payload);
        FillFileInfo(path.c_str(), record.bytes().data());
    }
    WriteBytes(*session.stream, record.bytes().data(), protocol::FileInfoLayout::kSize);
    return 1;
}

int HandleFindFiles(AgentSession& session, uint32_t param, const uint8_t* payload) {
    if (payload == nullptr) {
        return 1;
    }
    // The payload holds two strings, the pattern and then the folder; next receives the start of
    // the second.
    const uint8_t* next = nullptr;
    std::u16string pattern = PayloadString(payload, &next);
    if (pattern.empty()) {
        return 1;
    }
    std::u16string folder = PayloadString(next);
    FileSearch search(*session.stream, FindSearchMode(param),
                      (param & protocol::kFindRecursive) != 0);
    // A start folder beyond the path buffer is refused: only the end record.
    if (folder.size() < kSearchPathUnits) {
        search.Search(folder, pattern);
    }
    search.Finish();
    return 1;
}

} // namespace kinglet::agent
