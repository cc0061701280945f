#include "kinglet/emulator/kernel/kernel_heap.h"

#include <stdexcept>
#include <vector>

namespace kinglet::emulator {

namespace {
constexpr uint32_t kGrowStep = 0x10000;
}

KernelHeap::KernelHeap(AddressSpace& memory, uint32_t base, uint32_t end)
    : memory_(memory), base_(base), end_(end), top_(base), committedEnd_(base) {
  if (memory_.reserve(base, end - base, kMemPrivate, kPageReadWrite).error != kErrorSuccess)
    throw std::runtime_error("kernel heap range is not free");
}

bool KernelHeap::growTo(uint32_t end) {
  if (end <= committedEnd_) return true;
  const uint32_t newEnd = std::min<uint64_t>(end_, (uint64_t{end} + kGrowStep - 1) & ~uint64_t{kGrowStep - 1});
  if (newEnd < end) return false;
  if (memory_.commit(committedEnd_, newEnd - committedEnd_, kPageReadWrite) != kErrorSuccess)
    return false;
  committedEnd_ = newEnd;
  return true;
}

uint32_t KernelHeap::allocate(uint32_t size) {
  const uint32_t rounded = (std::max<uint32_t>(size, 1) + 15) & ~15u;
  uint32_t address = 0;
  if (auto it = freed_.find(rounded); it != freed_.end() && !it->second.empty()) {
    address = it->second.back();
    it->second.pop_back();
    const std::vector<uint8_t> zeros(rounded, 0);
    memory_.writeRaw(address, zeros.data(), rounded);
  } else {
    if (uint64_t{top_} + rounded > end_ || !growTo(top_ + rounded)) return 0;
    address = top_;
    top_ += rounded;
  }
  sizes_[address] = rounded;
  inUse_ += rounded;
  return address;
}

void KernelHeap::free(uint32_t address) {
  auto it = sizes_.find(address);
  if (it == sizes_.end()) return;
  inUse_ -= it->second;
  freed_[it->second].push_back(address);
  sizes_.erase(it);
}

}  // namespace kinglet::emulator
