#include "engine/cs_failure.h"

namespace qrx {
namespace {

std::uint64_t faults_seen = 0;

}  // namespace

void record_status(cs_code code) {
  if (cs_status == cs_code::ok) cs_status = code;
}

void record_fault(cs_code code) {
  ++faults_seen;
  record_status(code);
}

std::uint64_t cs_fault_count() { return faults_seen; }

}  // namespace qrx
