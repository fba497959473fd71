/*
 * Adapts the effect record to LV2's entry points. Instantiate builds a TLv2Effect, which reads the
 * host's block size, allocates its two scratch buffers, and creates and configures the effect
 * through its dispatcher. Activate and Deactivate switch processing on and off, and a reactivation
 * replaces the effect. Run pushes control changes through the record's parameter entry, then feeds
 * the audio in pieces no longer than the block size. Each descriptor entry wraps its call in a
 * catch-all, so an exception never leaves the plug-in.
 */
#include "lv2/KVX_Lv2Effect.h"

#include <algorithm>
#include <cstring>

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include "effect/Process.h"
#include "plugin/KVX_VSTModule.h"

namespace kvx {

namespace {

// The effect without an editor: the LV2 plug-in has no window.
std::unique_ptr<TBasicVSTModule> EffectOnlyModuleClass() { return std::make_unique<TProcessModule>(); }

// The host's largest block, when it tells it through the options feature.
uint32_t OfferedBlockSize(const LV2_Feature* const* Features) {
  const LV2_URID_Map* map = nullptr;
  const LV2_Options_Option* options = nullptr;
  // Features is a null-terminated array, and a null array counts as empty. An answer needs both
  // the URID map and the options list.
  for (const LV2_Feature* const* f = Features; f && *f; ++f) {
    if (!(*f)->URI) continue;
    if (std::strcmp((*f)->URI, LV2_URID__map) == 0) map = static_cast<const LV2_URID_Map*>((*f)->data);
    if (std::strcmp((*f)->URI, LV2_OPTIONS__options) == 0)
      options = static_cast<const LV2_Options_Option*>((*f)->data);
  }
  if (!map || !map->map || !options) return 0;
  const LV2_URID maxBlock = map->map(map->handle, LV2_BUF_SIZE__maxBlockLength);
  const LV2_URID atomInt = map->map(map->handle, LV2_ATOM__Int);
  // The options list ends at an entry whose key is 0 and whose value is null. Only an
  // instance-context maxBlockLength stored as a 32-bit atom:Int counts. A zero or negative value
  // is passed over, and a later entry may still match.
  for (const LV2_Options_Option* o = options; o->key != 0 || o->value != nullptr; ++o) {
    if (o->context == LV2_OPTIONS_INSTANCE && o->key == maxBlock && o->type == atomInt &&
        o->size == sizeof(int32_t) && o->value) {
      const int32_t v = *static_cast<const int32_t*>(o->value);
      if (v > 0) return static_cast<uint32_t>(v);
    }
  }
  return 0;
}

// Whether two buffers of Count samples share memory.
bool Overlap(const float* A, const float* B, uint32_t Count) {
  // The byte ranges are half-open. For example, A at 1000 and B at 1008 with Count 4 give 16 bytes
  // each: 1000 < 1024 and 1008 < 1016, so they overlap.
  const auto a = reinterpret_cast<uintptr_t>(A), b = reinterpret_cast<uintptr_t>(B);
  const uintptr_t bytes = uintptr_t{Count} * sizeof(float);
  return a < b + bytes && b < a + bytes;
}

// Port values compare by their bits: a NaN the host leaves in place is not a change every run.
bool SameValue(float A, float B) { return std::memcmp(&A, &B, sizeof(float)) == 0; }

}  // namespace

TLv2Effect::TLv2Effect(double SampleRate, const LV2_Feature* const* Features) : FSampleRate(SampleRate) {
  FPorts = &Lv2ControlPorts();
  // An answer of 0 keeps CDefaultBlockSize, and a larger offer is capped, so 100000 becomes 65536.
  // The scratch buffers are sized after this, so a piece of FBlockSize samples in Run always fits
  // them.
  if (const uint32_t offered = OfferedBlockSize(Features)) FBlockSize = std::min(offered, CMaxBlockSize);
  for (auto& s : FScratch) s = std::make_unique<float[]>(FBlockSize);
  CreateEffect();
}

TLv2Effect::~TLv2Effect() { CloseEffect(); }

void TLv2Effect::CreateEffect() {
  // Until ReservedForHost is set, HostCallback has no instance to ask. While the module is being
  // built, it answers 0 to the rate and block-size questions.
  FEffect = InstantiateModule(&HostCallback, &EffectOnlyModuleClass);
  if (!FEffect) return;
  FEffect->ReservedForHost = this;
  Dispatch(effOpen);
  // The rate, block size and precision reach the effect before any activation. Resetting FFirstRun
  // makes the next Run send all ten controls to this new effect.
  Dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(FSampleRate));
  Dispatch(effSetBlockSize, 0, static_cast<intptr_t>(FBlockSize));
  Dispatch(effSetProcessPrecision, 0, pp32);
  FFirstRun = true;
}

void TLv2Effect::CloseEffect() {
  if (!FEffect) return;
  // A running effect is stopped and switched off before effClose. Clearing FEffect afterwards
  // makes Valid, Activate and Run see that no effect remains.
  Deactivate();
  // effClose frees the module.
  Dispatch(effClose);
  FEffect = nullptr;
}

intptr_t TLv2Effect::Dispatch(int32_t Opcode, int32_t Index, intptr_t Value, void* Ptr, float Opt) {
  // Dispatch assumes an effect exists; every caller checks FEffect or reaches it only after a
  // successful create.
  return FEffect->Dispatcher(FEffect, Opcode, Index, Value, Ptr, Opt);
}

// What the effect may ask of its host: the version, the rate and the block size; nothing else is
// answered.
intptr_t TLv2Effect::HostCallback(PVSTEffect Effect, int32_t Opcode, int32_t, intptr_t, void*, float) {
  // self is null when Effect is null or the record is not yet tagged. The rate and block size then
  // read as 0.
  const auto* self = Effect ? static_cast<const TLv2Effect*>(Effect->ReservedForHost) : nullptr;
  switch (Opcode) {
    case amVersion: return CVstVersion;
    case amGetSampleRate: return self ? static_cast<intptr_t>(self->FSampleRate) : 0;
    case amGetBlockSize: return self ? static_cast<intptr_t>(self->FBlockSize) : 0;
    default: return 0;
  }
}

void TLv2Effect::ConnectPort(uint32_t Port, void* Data) {
  // Indices 0..9 are controls and 10..13 the audio ports; any other index is ignored. Only the
  // pointers are stored here, and Run reads through them.
  if (Port < CLv2ControlPortCount) FControls[Port] = static_cast<const float*>(Data);
  else if (Port == CLv2AudioInLeft) FInputs[0] = static_cast<const float*>(Data);
  else if (Port == CLv2AudioInRight) FInputs[1] = static_cast<const float*>(Data);
  else if (Port == CLv2AudioOutLeft) FOutputs[0] = static_cast<float*>(Data);
  else if (Port == CLv2AudioOutRight) FOutputs[1] = static_cast<float*>(Data);
}

// An activation after a deactivation starts a new effect: the instance forgets its whole history
// (switching the effect off and on clears its chains, not its filters and resamplers). This
// runs on the host's instantiation thread, where allocating is allowed.
void TLv2Effect::Activate() {
  if (FActive) return;
  // FWasActive marks an effect that has already been switched on once. If the re-creation fails,
  // FEffect stays null, the instance stays inactive and Run does nothing.
  if (FWasActive) {
    CloseEffect();
    CreateEffect();
  }
  if (!FEffect) return;
  FWasActive = true;
  Dispatch(effMainsChanged, 0, 1);
  Dispatch(effStartProcess);
  FActive = true;
}

void TLv2Effect::Deactivate() {
  if (!FActive || !FEffect) return;
  Dispatch(effStopProcess);
  Dispatch(effMainsChanged, 0, 0);
  FActive = false;
}

void TLv2Effect::ApplyControls() {
  for (uint32_t i = 0; i < CLv2ControlPortCount; ++i) {
    const TLv2ControlPort& port = (*FPorts)[i];
    // A control port left unconnected contributes its default, in port units.
    const float v = FControls[i] ? *FControls[i] : port.Default;
    // FApplied holds the port value last sent. After the first run, a port whose bits are
    // unchanged is skipped, so +0 and -0 still count as different.
    if (!FFirstRun && SameValue(v, FApplied[i])) continue;
    FApplied[i] = v;
    // The port value goes through Lv2HostValue, so the record receives 0..1. A NaN passes through
    // unchanged.
    FEffect->SetParameter(FEffect, port.Parameter, Lv2HostValue(port, v));
  }
  FFirstRun = false;
}

void TLv2Effect::Run(uint32_t SampleCount) {
  if (!FEffect) return;
  ApplyControls();
  // Controls are applied even for an empty run, so a host that only changes parameters still
  // reaches the effect.
  if (SampleCount == 0) return;
  const float* in[2] = {FInputs[0], FInputs[1]};
  float* out[2] = {FOutputs[0], FOutputs[1]};
  // If any of the four audio ports is unconnected, no audio is processed; the controls were still
  // applied.
  if (!in[0] || !in[1] || !out[0] || !out[1]) return;
  bool shared = false;
  // One overlapping input/output pair anywhere in the run sends every piece through the copy path.
  for (const float* i : in)
    for (const float* o : out) shared = shared || Overlap(i, o, SampleCount);
  for (uint32_t done = 0; done < SampleCount;) {
    // With a block size of 4096, a run of 10000 samples is processed as 4096, 4096 and 1808.
    const uint32_t n = std::min(FBlockSize, SampleCount - done);
    float* pieceIn[2] = {const_cast<float*>(in[0] + done), const_cast<float*>(in[1] + done)};
    if (shared) {
      for (int c = 0; c < 2; ++c) {
        std::memcpy(FScratch[c].get(), in[c] + done, n * sizeof(float));
        pieceIn[c] = FScratch[c].get();
      }
    }
    float* pieceOut[2] = {out[0] + done, out[1] + done};
    // n is at most CMaxBlockSize, so the int32 cast cannot overflow.
    FEffect->Process32Replacing(FEffect, pieceIn, pieceOut, static_cast<int32_t>(n));
    done += n;
  }
}

// ---- the descriptor's entries: nothing thrown crosses them ----------------------------------

namespace {

LV2_Handle Instantiate(const LV2_Descriptor*, double SampleRate, const char*,
                       const LV2_Feature* const* Features) {
  try {
    // The negated comparison also rejects a NaN rate.
    if (!(SampleRate > 0)) return nullptr;
    auto effect = std::make_unique<TLv2Effect>(SampleRate, Features);
    // When the module could not be created, the unique_ptr deletes the adapter and the host gets
    // null.
    if (!effect->Valid()) return nullptr;
    return effect.release();
  } catch (...) {
    return nullptr;
  }
}

void ConnectPort(LV2_Handle Instance, uint32_t Port, void* Data) {
  static_cast<TLv2Effect*>(Instance)->ConnectPort(Port, Data);
}

void Activate(LV2_Handle Instance) {
  try {
    static_cast<TLv2Effect*>(Instance)->Activate();
  } catch (...) {
  }
}

void Run(LV2_Handle Instance, uint32_t SampleCount) {
  try {
    static_cast<TLv2Effect*>(Instance)->Run(SampleCount);
  } catch (...) {
  }
}

void Deactivate(LV2_Handle Instance) {
  try {
    static_cast<TLv2Effect*>(Instance)->Deactivate();
  } catch (...) {
  }
}

void Cleanup(LV2_Handle Instance) {
  try {
    // The destructor closes the effect, deactivating it first if needed.
    delete static_cast<TLv2Effect*>(Instance);
  } catch (...) {
  }
}

// No LV2 extension is offered: every URI is answered with null.
const void* ExtensionData(const char*) { return nullptr; }

const LV2_Descriptor CDescriptor = {CLv2PluginUri, Instantiate, ConnectPort, Activate, Run,
                                    Deactivate,    Cleanup,     ExtensionData};

}  // namespace

const LV2_Descriptor* Lv2Descriptor() { return &CDescriptor; }

}  // namespace kvx
