#include "lv2/KVX_Lv2Ui.h"

#include <cmath>
#include <cstring>

#include <lv2/atom/atom.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include "ub37t/KVX_Ub37t.h"

namespace kvx {

namespace {

const void* FeatureData(const LV2_Feature* const* Features, const char* Uri) {
  for (const LV2_Feature* const* f = Features; f && *f; ++f)
    if ((*f)->URI && std::strcmp((*f)->URI, Uri) == 0) return (*f)->data;
  return nullptr;
}

// The ui:scaleFactor among Options (a list ended by a zero key and value), 0 when absent or not
// a positive number.
float ScaleOption(const TLv2UiUrids& Urids, const LV2_Options_Option* Options) {
  if (Urids.ScaleFactor == 0) return 0;
  for (const LV2_Options_Option* o = Options; o && (o->key != 0 || o->value != nullptr); ++o) {
    if (o->key != Urids.ScaleFactor || !o->value) continue;
    double v = 0;
    if (o->type == Urids.Float && o->size == sizeof(float)) v = *static_cast<const float*>(o->value);
    else if (o->type == Urids.Double && o->size == sizeof(double)) v = *static_cast<const double*>(o->value);
    if (std::isfinite(v) && v > 0) return static_cast<float>(v);
  }
  return 0;
}

}  // namespace

TLv2Ui::TLv2Ui(LV2UI_Write_Function WriteFunction, LV2UI_Controller Controller, const LV2_Feature* const* Features)
    : FWrite(WriteFunction), FController(Controller) {
  const void* parent = FeatureData(Features, LV2_UI__parent);
  FResize = static_cast<const LV2UI_Resize*>(FeatureData(Features, LV2_UI__resize));
  FTouch = static_cast<const LV2UI_Touch*>(FeatureData(Features, LV2_UI__touch));
  if (const auto* map = static_cast<const LV2_URID_Map*>(FeatureData(Features, LV2_URID__map)); map && map->map) {
    FUrids.ScaleFactor = map->map(map->handle, LV2_UI__scaleFactor);
    FUrids.Float = map->map(map->handle, LV2_ATOM__Float);
    FUrids.Double = map->map(map->handle, LV2_ATOM__Double);
  }
  const float scale =
      ScaleOption(FUrids, static_cast<const LV2_Options_Option*>(FeatureData(Features, LV2_OPTIONS__options)));
  if (parent == nullptr) return;

  // Forms open on the X11 backend, as in the VST 2.4 plug-in's entry.
  UseNativeWindowBackend();
  FEffect = InstantiateModule(&HostCallback, &Ub37tModuleClass);
  if (FEffect == nullptr) return;
  Dispatch(effOpen);
  // The window is built at the host's factor from the start.
  if (scale > 0) SetHostScale(scale);
  // Only now does the module's host exist: nothing the module said while it was built reaches
  // the host's ports (it only set its defaults).
  FEffect->ReservedForHost = this;
  if (Dispatch(effEditOpen, 0, 0, const_cast<void*>(parent)) != 1) return;
  const auto* module = static_cast<TCustomVSTModule*>(FEffect->User);
  const TTopLevelWindow* form = module->EditorForm();
  if (form == nullptr || form->Backend() == nullptr) return;
  FWidget = static_cast<uintptr_t>(form->Backend()->Handle());
  if (FWidget == 0) return;
  ReportSize();
}

TLv2Ui::~TLv2Ui() {
  if (FEffect == nullptr) return;
  // The window's open gestures end while the host can still hear them.
  Dispatch(effEditClose);
  FEffect->ReservedForHost = nullptr;
  Dispatch(effClose);
  FEffect = nullptr;
}

intptr_t TLv2Ui::Dispatch(int32_t Opcode, int32_t Index, intptr_t Value, void* Ptr, float Opt) {
  return FEffect->Dispatcher(FEffect, Opcode, Index, Value, Ptr, Opt);
}

// What the module asks of its host: the version, changes and gestures; it processes nothing, so
// the rate and block size stay unanswered.
intptr_t TLv2Ui::HostCallback(PVSTEffect Effect, int32_t Opcode, int32_t Index, intptr_t, void*, float) {
  auto* self = Effect ? static_cast<TLv2Ui*>(Effect->ReservedForHost) : nullptr;
  switch (Opcode) {
    case amVersion: return CVstVersion;
    case amAutomate:
      if (self) self->Automate(Index);
      return 0;
    case amBeginEdit:
      if (self) self->Touch(Index, true);
      return 1;
    case amEndEdit:
      if (self) self->Touch(Index, false);
      return 1;
    default: return 0;
  }
}

// The module's value, not the record's host value: the port's units follow from the effect's own.
void TLv2Ui::Automate(int32_t Index) {
  if (FMirroring || !FWrite || Index < 0 || static_cast<uint32_t>(Index) >= CLv2ControlPortCount) return;
  const auto* module = static_cast<const TProcessModule*>(FEffect->User);
  const TLv2ControlPort& port = Lv2ControlPorts()[static_cast<size_t>(Index)];
  const float value = Lv2PortValue(port, module->GetParameter(port.Parameter));
  FWrite(FController, static_cast<uint32_t>(Index), sizeof(float), 0, &value);
}

void TLv2Ui::Touch(int32_t Index, bool Grabbed) {
  if (FMirroring || !FTouch || !FTouch->touch || Index < 0 || static_cast<uint32_t>(Index) >= CLv2ControlPortCount)
    return;
  FTouch->touch(FTouch->handle, static_cast<uint32_t>(Index), Grabbed);
}

void TLv2Ui::PortEvent(uint32_t Port, uint32_t BufferSize, uint32_t Format, const void* Buffer) {
  if (FEffect == nullptr || Port >= CLv2ControlPortCount || Format != 0 || BufferSize != sizeof(float) ||
      Buffer == nullptr)
    return;
  float v;
  std::memcpy(&v, Buffer, sizeof v);
  if (std::isnan(v)) return;
  const TLv2ControlPort& port = Lv2ControlPorts()[Port];
  FMirroring = true;
  FEffect->SetParameter(FEffect, port.Parameter, Lv2HostValue(port, v));
  FMirroring = false;
}

void TLv2Ui::SetHostScale(float Factor) {
  if (FEffect == nullptr || !(Factor > 0)) return;
  // The module takes the factor as from a VST 2.4 host: the nearest of the editor's scales, and
  // an open window lays itself out again at it.
  Dispatch(effVendorSpecific, CHostScaleIndex, CHostScaleValue, nullptr, Factor);
  if (FWidget != 0) ReportSize();
}

uint32_t TLv2Ui::SetOptions(const LV2_Options_Option* Options) {
  if (const float s = ScaleOption(FUrids, Options); s > 0) SetHostScale(s);
  return LV2_OPTIONS_SUCCESS;
}

int TLv2Ui::Idle() {
  if (FEffect == nullptr) return 1;
  Dispatch(effEditIdle);
  ReportSize();
  return 0;
}

void TLv2Ui::ReportSize() {
  ERect* rect = nullptr;
  if (Dispatch(effEditGetRect, 0, 0, &rect) == 0 || rect == nullptr) return;
  const int32_t w = rect->right - rect->left, h = rect->bottom - rect->top;
  if (w == FWidth && h == FHeight) return;
  FWidth = w;
  FHeight = h;
  if (FResize && FResize->ui_resize) FResize->ui_resize(FResize->handle, w, h);
}

// ---- the descriptor's entries: nothing thrown crosses them ----------------------------------

namespace {

LV2UI_Handle Instantiate(const LV2UI_Descriptor*, const char* PluginUri, const char*,
                         LV2UI_Write_Function WriteFunction, LV2UI_Controller Controller, LV2UI_Widget* Widget,
                         const LV2_Feature* const* Features) {
  try {
    if (PluginUri == nullptr || std::strcmp(PluginUri, CLv2PluginUri) != 0) return nullptr;
    auto ui = std::make_unique<TLv2Ui>(WriteFunction, Controller, Features);
    if (!ui->Valid()) return nullptr;
    if (Widget) *Widget = reinterpret_cast<LV2UI_Widget>(ui->Widget());
    return ui.release();
  } catch (...) {
    return nullptr;
  }
}

void Cleanup(LV2UI_Handle Ui) {
  try {
    delete static_cast<TLv2Ui*>(Ui);
  } catch (...) {
  }
}

void PortEvent(LV2UI_Handle Ui, uint32_t Port, uint32_t BufferSize, uint32_t Format, const void* Buffer) {
  try {
    static_cast<TLv2Ui*>(Ui)->PortEvent(Port, BufferSize, Format, Buffer);
  } catch (...) {
  }
}

int Idle(LV2UI_Handle Ui) {
  try {
    return static_cast<TLv2Ui*>(Ui)->Idle();
  } catch (...) {
    return 1;
  }
}

const LV2UI_Idle_Interface CIdleInterface = {Idle};

// A host may change its scale while the window is open; the window follows. Nothing is read
// back: the host knows what it set.
uint32_t GetOptions(LV2_Handle, LV2_Options_Option*) { return LV2_OPTIONS_ERR_UNKNOWN; }
uint32_t SetOptions(LV2_Handle Ui, const LV2_Options_Option* Options) {
  try {
    return static_cast<TLv2Ui*>(Ui)->SetOptions(Options);
  } catch (...) {
    return LV2_OPTIONS_ERR_UNKNOWN;
  }
}

const LV2_Options_Interface COptionsInterface = {GetOptions, SetOptions};

const void* ExtensionData(const char* Uri) {
  if (Uri == nullptr) return nullptr;
  if (std::strcmp(Uri, LV2_UI__idleInterface) == 0) return &CIdleInterface;
  if (std::strcmp(Uri, LV2_OPTIONS__interface) == 0) return &COptionsInterface;
  return nullptr;
}

const LV2UI_Descriptor CDescriptor = {CLv2UiUri, Instantiate, Cleanup, PortEvent, ExtensionData};

}  // namespace

const LV2UI_Descriptor* Lv2UiDescriptor() { return &CDescriptor; }

}  // namespace kvx
