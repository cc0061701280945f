#include <kinglet/lists/module_kind.h>

#include <kinglet/lists/column_catalogues.h>
#include <kinglet/lists/list_requests.h>
#include <kinglet/lists/record_bytes.h>

namespace kinglet::lists {

CModuleKind::CModuleKind(IKindEnvironment& environment)
    : CDeviceListKind(u"Dll", 3, kModuleRecordSize, environment) {}

CDeviceListKind::ListRequest CModuleKind::Request() const {
    return {kListModules, Environment().SelectedProcessId()};
}

bool CModuleKind::Highlights(const uint8_t* record) const {
    return RecordU32(record, 1092) != RecordU32(record, 20);
}

const CColumnSet* CModuleKind::ColumnSetFor(uint16_t) const { return &ModuleColumnSet(); }

} // namespace kinglet::lists
