// The LV2 bundle's entry: the one symbol the binary exports.
#include "lv2/KVX_Lv2Effect.h"

extern "C" __attribute__((visibility("default"))) const LV2_Descriptor* lv2_descriptor(uint32_t Index) {
  return Index == 0 ? kvx::Lv2Descriptor() : nullptr;
}
