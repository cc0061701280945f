#include "kinglet/emulator/core/kernel_snapshot.h"

#include <cstring>

#include "ceapi/snapshot.h"
#include "ceapi/toolhelp.h"
#include "kinglet/emulator/core/device_text.h"
#include "kinglet/emulator/core/heap_blocks.h"
#include "kinglet/emulator/memory/slots.h"

namespace kinglet::device {

namespace kl = emulator::kernel_layout;

namespace {

class SnapshotWriter {
 public:
  explicit SnapshotWriter(emulator::Kernel& kernel) : kernel_(kernel) {}

  void processes(bool withHeaps);
  void threads();
  void modules(uint32_t process);
  void heaps(uint32_t process);

  std::vector<uint8_t> finish(uint32_t flags, uint32_t processId);

 private:
  template <class Entry>
  void add(std::vector<Entry>& list, const Entry& entry) {
    list.push_back(entry);
  }
  void text(char16_t (&field)[260], uint32_t address) {
    copyText(kernel_.readText(address, 259), field, 260);
  }

  emulator::Kernel& kernel_;
  std::vector<ceapi::ProcessEntry> processes_;
  std::vector<ceapi::ThreadEntry> threads_;
  std::vector<ceapi::ModuleEntry> modules_;
  std::vector<ceapi::HeapList> heapLists_;
  std::vector<ceapi::HeapEntry> heapEntries_;
};

void SnapshotWriter::processes(bool withHeaps) {
  for (uint32_t p : kernel_.processes()) {
    ceapi::ProcessEntry entry{};
    entry.size = sizeof entry;
    entry.processId = kernel_.processId(p);
    if (withHeaps) {
      const auto heapList = kernel_.heapsOf(p);
      entry.defaultHeapId = heapList.empty() ? 0 : heapList.front();
    }
    entry.threadCount = kernel_.read32(p + kl::process::kThreadCount);
    entry.basePriority = 3;
    text(entry.exeFile, kernel_.read32(p + kl::process::kName));
    entry.memoryBase = kernel_.slotBase(p);
    entry.accessKey = kernel_.read32(p + kl::process::kAccessKey);
    add(processes_, entry);
  }
}

void SnapshotWriter::threads() {
  for (uint32_t p : kernel_.processes()) {
    const uint32_t owner = kernel_.processId(p);
    for (uint32_t t : kernel_.threadsOf(p)) {
      ceapi::ThreadEntry entry{};
      entry.size = sizeof entry;
      entry.threadId = kernel_.threadId(t);
      entry.ownerProcessId = owner;
      entry.basePriority = kernel_.read8(t + kl::thread::kBasePriority);
      entry.deltaPriority = kernel_.read8(t + kl::thread::kPriority) - entry.basePriority;
      entry.accessKey = kernel_.read32(t + kl::thread::kAccessKey);
      entry.currentProcessId = owner;
      add(threads_, entry);
    }
  }
}

void SnapshotWriter::modules(uint32_t process) {
  const auto& layout = kernel_.moduleLayout();
  const uint32_t index = kernel_.tableIndex(process);
  const uint32_t slot = kernel_.slotBase(process);
  for (uint32_t m : kernel_.modules()) {
    const uint16_t uses = kernel_.read16(m + layout.referenceCounts + index * 2);
    if (uses == 0) continue;
    uint32_t global = 0;
    for (uint32_t i = 0; i < kl::kProcessTableEntries; ++i)
      global += kernel_.read16(m + layout.referenceCounts + i * 2);
    ceapi::ModuleEntry entry{};
    entry.size = sizeof entry;
    entry.moduleId = m;
    entry.processId = kernel_.processId(process);
    entry.globalUsage = global;
    entry.processUsage = uses;
    entry.baseAddress = emulator::resolveSlotAlias(kernel_.read32(m + layout.base), slot);
    entry.baseSize = kernel_.read32(m + layout.virtualSize);
    entry.module = m;
    text(entry.moduleName, kernel_.read32(m + layout.name));
    text(entry.exePath, kernel_.read32(m + layout.path));
    add(modules_, entry);
  }
}

void SnapshotWriter::heaps(uint32_t process) {
  const uint32_t owner = kernel_.processId(process);
  for (uint32_t heap : kernel_.heapsOf(process)) {
    ceapi::HeapList list{};
    list.size = sizeof list;
    list.processId = owner;
    list.heapId = heap;
    list.flags = (kernel_.read32(heap + kl::heap::kFlags) & kl::heap::kDefaultHeap)
                     ? ceapi::kHeapListDefault
                     : 0;
    add(heapLists_, list);
    forEachHeapBlock(kernel_, heap, [&](const HeapBlockView& block) {
      ceapi::HeapEntry entry{};
      entry.size = sizeof entry;
      entry.handle = block.handle;
      entry.address = block.header + kl::heap_block::kHeaderSize;
      entry.blockSize = block.size;
      entry.flags = block.flags;
      entry.lockCount = block.lockCount;
      entry.processId = owner;
      entry.heapId = heap;
      add(heapEntries_, entry);
      return true;
    });
  }
}

template <class Entry>
void place(std::vector<uint8_t>& block, ceapi::SnapshotList& list, const std::vector<Entry>& entries) {
  list.count = static_cast<uint32_t>(entries.size());
  list.offset = static_cast<uint32_t>(block.size());
  list.cursor = 0;
  const size_t bytes = entries.size() * sizeof(Entry);
  block.resize(block.size() + bytes);
  if (bytes) std::memcpy(block.data() + list.offset, entries.data(), bytes);
}

std::vector<uint8_t> SnapshotWriter::finish(uint32_t flags, uint32_t processId) {
  ceapi::SnapshotHeader header{};
  header.signature = ceapi::kSnapshotSignature;
  header.flags = flags;
  header.processId = processId;
  std::vector<uint8_t> block(sizeof header);
  place(block, header.processes, processes_);
  place(block, header.threads, threads_);
  place(block, header.modules, modules_);
  place(block, header.heapLists, heapLists_);
  place(block, header.heapEntries, heapEntries_);
  header.totalSize = static_cast<uint32_t>(block.size());
  std::memcpy(block.data(), &header, sizeof header);
  return block;
}

}  // namespace

std::vector<uint8_t> buildKernelSnapshot(emulator::Kernel& kernel, uint32_t flags,
                                         uint32_t processId) {
  const uint32_t process = kernel.processById(processId);
  const bool allModules = flags & ceapi::kSnapAllModules;
  const bool needsProcess = (flags & (ceapi::kSnapHeapList)) ||
                            ((flags & ceapi::kSnapModule) && !allModules);
  if (needsProcess && !process) return {};
  SnapshotWriter writer(kernel);
  if (flags & ceapi::kSnapProcess) writer.processes(!(flags & ceapi::kSnapNoHeaps));
  if (flags & ceapi::kSnapThread) writer.threads();
  if (flags & ceapi::kSnapModule) {
    if (allModules)
      for (uint32_t p : kernel.processes()) writer.modules(p);
    else
      writer.modules(process);
  }
  if (flags & ceapi::kSnapHeapList) writer.heaps(process);
  return writer.finish(flags, processId);
}

}  // namespace kinglet::device
