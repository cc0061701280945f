// Timed refreshes held back while a modal tool is open.
#pragma once

#include "kinglet/document/kinglet_doc.h"

namespace kinglet::shell {

// Holds back timed refreshes for its lifetime.
class SuspendedRefresh {
public:
    explicit SuspendedRefresh(CKingletDoc& document) : m_document(document) {
        m_document.SetSuspendRefresh(true);
    }
    ~SuspendedRefresh() { m_document.SetSuspendRefresh(false); }
    SuspendedRefresh(const SuspendedRefresh&) = delete;
    SuspendedRefresh& operator=(const SuspendedRefresh&) = delete;

private:
    CKingletDoc& m_document;
};

} // namespace kinglet::shell
