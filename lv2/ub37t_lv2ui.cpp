// The UI binary's entry: the one symbol it exports.
#include "lv2/KVX_Lv2Ui.h"

extern "C" __attribute__((visibility("default"))) const LV2UI_Descriptor* lv2ui_descriptor(uint32_t Index) {
  return Index == 0 ? kvx::Lv2UiDescriptor() : nullptr;
}
