// The LV2 plug-in: a thin adapter that drives the overdrive effect as a VST 2.4 host drives it.
//
// The effect is created through the module entry (InstantiateModule) without an editor, and
// everything afterwards goes through its effect record: the dispatcher for the sample rate, the
// block size, the 32-bit precision and switching on and off; the record's parameter entry for
// the controls (host values 0..1, placed as a VST 2.4 host places a displayed number); the
// 32-bit replacing process entry for the audio. So the LV2 plug-in runs exactly the code that
// the VST 2.4 plug-in runs, with no second copy of the parameter table or the DSP.
//
// The run cycle. The sample rate is the one given at instantiation. Activating switches the
// effect on, deactivating switches it off; an activation after a deactivation starts from a new
// effect, so that the instance forgets its history as LV2 hosts expect. Controls are read at the
// start of each run: at the first run all ten, in index order (the effect's response depends on
// the order in which changes arrive), afterwards only those whose value changed, in index
// order. A control port that is not connected counts as its default. Audio is processed in
// pieces of at most the block size the effect was told: the host's bufsz:maxBlockLength when it
// offers one, otherwise CDefaultBlockSize. When an output is the memory of an input (in place,
// or crossed: output left on input right), the piece's input is first copied into buffers of
// the adapter's own, allocated at instantiation.
#pragma once

#include <cstdint>
#include <memory>

#include <lv2/core/lv2.h>

#include "lv2/KVX_Lv2Ports.h"
#include "plugin/KVX_VSTEffect.h"

namespace kvx {

class TLv2Effect {
 public:
  // The block size the effect is told when the host does not say how long its blocks get.
  static constexpr uint32_t CDefaultBlockSize = 4096;
  // The largest block size the effect is told, whatever the host announces.
  static constexpr uint32_t CMaxBlockSize = 65536;

  TLv2Effect(double SampleRate, const LV2_Feature* const* Features);
  ~TLv2Effect();
  TLv2Effect(const TLv2Effect&) = delete;
  TLv2Effect& operator=(const TLv2Effect&) = delete;

  // False when the effect could not be created (or, at a reactivation, re-created).
  bool Valid() const { return FEffect != nullptr; }
  uint32_t BlockSize() const { return FBlockSize; }

  void ConnectPort(uint32_t Port, void* Data);
  void Activate();
  void Deactivate();
  void Run(uint32_t SampleCount);

 private:
  void CreateEffect();
  void CloseEffect();
  void ApplyControls();
  intptr_t Dispatch(int32_t Opcode, int32_t Index = 0, intptr_t Value = 0, void* Ptr = nullptr,
                    float Opt = 0.0f);
  static intptr_t HostCallback(PVSTEffect Effect, int32_t Opcode, int32_t Index, intptr_t Value,
                               void* Ptr, float Opt);

  PVSTEffect FEffect = nullptr;
  const std::vector<TLv2ControlPort>* FPorts = nullptr;
  double FSampleRate = 44100;
  uint32_t FBlockSize = CDefaultBlockSize;
  bool FActive = false;
  bool FWasActive = false;
  bool FFirstRun = true;
  const float* FControls[CLv2ControlPortCount] = {};
  float FApplied[CLv2ControlPortCount] = {};
  const float* FInputs[2] = {};
  float* FOutputs[2] = {};
  std::unique_ptr<float[]> FScratch[2];
};

// The plug-in's descriptor (the one that lv2_descriptor hands out at index 0).
const LV2_Descriptor* Lv2Descriptor();

}  // namespace kvx
