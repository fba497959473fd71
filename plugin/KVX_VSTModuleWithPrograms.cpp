/*
 * Keeps a VST 2 plug-in module's parameter values and programs and answers the host's parameter,
 * program and chunk opcodes on top of TVSTModuleWithMidi. A value lives in one of three places:
 * the flat FParameter array when there are no programs, the current program's storage when there
 * are programs, or nowhere here in chunk mode, where OnGetChunkParameter supplies values and the
 * change callbacks receive them. ApplyParameter is the single write path: the setters, program
 * switches and text parsing all end in it, and it runs the per-parameter and module change
 * callbacks. Host-facing values are normalized with Parameter2VSTParameter and
 * VSTParameter2Parameter. Chunks are saved and loaded either for the current program alone or for
 * the whole bank as a sequence of length-prefixed blocks.
 */
#include "plugin/KVX_VSTModuleWithPrograms.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/KVX_NumberFormat.h"

namespace kvx {

namespace {

// What a VST 2.4 host provides at least for a program name, terminator included.
constexpr size_t CProgramNameBuffer = 24;

// Writes the low byte first, so 259 becomes the bytes 3, 1, 0, 0; the bank chunk format depends on
// this order.
void AppendLittleEndian32(TMemoryStream& Stream, uint32_t Value) {
  const uint8_t Bytes[4] = {static_cast<uint8_t>(Value), static_cast<uint8_t>(Value >> 8),
                            static_cast<uint8_t>(Value >> 16), static_cast<uint8_t>(Value >> 24)};
  Stream.WriteBuffer(Bytes, 4);
}

// Inverse of AppendLittleEndian32; the caller must ensure four readable bytes at p.
uint32_t ReadLittleEndian32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Strips every byte up to 32 (space and control characters) from both ends; an all-blank string
// gives an empty result.
std::string Trimmed(const std::string& Text) {
  size_t Begin = 0;
  size_t End = Text.size();
  while (Begin < End && static_cast<unsigned char>(Text[Begin]) <= 32) ++Begin;
  while (End > Begin && static_cast<unsigned char>(Text[End - 1]) <= 32) --End;
  return Text.substr(Begin, End - Begin);
}

}  // namespace

TVSTModuleWithPrograms::TVSTModuleWithPrograms() = default;
TVSTModuleWithPrograms::~TVSTModuleWithPrograms() = default;

// ---- collections ---------------------------------------------------------------------------------

void TVSTModuleWithPrograms::ParameterCountChanged() {
  // The host record's parameter count follows the property list, whatever the storage mode.
  const int32_t Count = FParameterProperties.Count();
  RecordRef().numParams = Count;
  // In chunk mode no values are stored here, so there is nothing to resize.
  if (ProgramChunks()) return;
  try {
    if (FPrograms.Count() == 0) {
      FParameter.Resize(Count);
    } else {
      for (int32_t p = 0; p < FPrograms.Count(); ++p) FPrograms[p].SetParameterCount(Count);
    }
  } catch (...) {
    // A failed resize leaves the arrays as they were; reads outside them give 0.
  }
}

// Clamps the current program when programs are removed, e.g. current 5 with a new count of 3
// becomes 2, and a count of 0 gives -1.
void TVSTModuleWithPrograms::ProgramCountChanged() {
  const int32_t Count = FPrograms.Count();
  RecordRef().numPrograms = Count;
  // The store is direct rather than through SetCurrentProgram, so clamping fires no program-change
  // events and reapplies no parameters.
  if (CurrentProgram() >= Count) FCurProgram.store(Count - 1, std::memory_order_relaxed);
  if (CurrentProgram() < 0 && Count > 0) SetCurrentProgram(0);
}

// Returns null both when no program is selected (-1) and when the index has fallen outside the
// list.
TCustomVstProgram* TVSTModuleWithPrograms::CurrentProgramObject() const {
  const int32_t n = CurrentProgram();
  if (n < 0 || n >= FPrograms.Count()) return nullptr;
  return FPrograms.Items(n);
}

// ---- parameter access ----------------------------------------------------------------------------

float TVSTModuleWithPrograms::GetParameter(int32_t Index) const {
  // Chunk mode reads every value through the callback; with no callback assigned each parameter
  // reads as 0.
  if (ProgramChunks()) {
    return OnGetChunkParameter ? OnGetChunkParameter(const_cast<TVSTModuleWithPrograms*>(this), Index)
                               : 0.0f;
  }
  if (FPrograms.Count() < 1) return FParameter.Get(Index);
  const TCustomVstProgram* Program = CurrentProgramObject();
  return Program != nullptr ? Program->Parameter(Index) : 0.0f;
}

// The one write path for a value: it stores v, runs the property callback and then the module
// callback, and stores v again so the stored value is v as it stands after them. Throws on a bad
// index, unlike the public setters that call it.
void TVSTModuleWithPrograms::ApplyParameter(int32_t Index, float Value) {
  if (!ValidParameterIndex(Index))
    throw EArgumentError("Parameter index " + std::to_string(Index) + " out of range");
  TCustomVstParameterProperty& Property = FParameterProperties[Index];
  float v = Value;
  if (ProgramChunks()) {
    if (Property.OnParameterChange) Property.OnParameterChange(this, Index, v);
    if (OnParameterChange) OnParameterChange(this, Index, v);
  } else if (TCustomVstProgram* Program = FPrograms.Count() >= 1 ? CurrentProgramObject() : nullptr) {
    // Storing before the callbacks lets them read the new value through GetParameter, and
    // rereading gives them the value exactly as the program keeps it.
    Program->SetParameter(Index, v);
    v = Program->Parameter(Index);
    if (Property.OnParameterChange) Property.OnParameterChange(this, Index, v);
    if (OnParameterChange) OnParameterChange(this, Index, v);
    Program->SetParameter(Index, v);
  } else {
    FParameter.Set(Index, v);
    if (Property.OnParameterChange) Property.OnParameterChange(this, Index, v);
    if (OnParameterChange) OnParameterChange(this, Index, v);
    FParameter.Set(Index, v);
  }
  // Set in every mode so the editor refreshes after any change.
  SetEditorNeedUpdate(true);
}

// Value is a plain (unnormalized) parameter value; the host is told of the change in its
// normalized form, and only for automatable parameters.
void TVSTModuleWithPrograms::SetParameter(int32_t Index, float Value) {
  if (!ValidParameterIndex(Index)) return;
  ApplyParameter(Index, Value);
  const TCustomVstParameterProperty& Property = FParameterProperties[Index];
  if (Property.CanBeAutomated())
    CallAudioMaster(amAutomate, Index, 0, nullptr, Property.Parameter2VSTParameter(Value));
}

void TVSTModuleWithPrograms::BeginEdit(int32_t Index) {
  if (ValidParameterIndex(Index) && FParameterProperties[Index].CanBeAutomated())
    CallAudioMaster(amBeginEdit, Index);
}

void TVSTModuleWithPrograms::EndEdit(int32_t Index) {
  if (ValidParameterIndex(Index) && FParameterProperties[Index].CanBeAutomated())
    CallAudioMaster(amEndEdit, Index);
}

// Converts the stored plain value to the host's normalized range.
float TVSTModuleWithPrograms::GetVSTParameter(int32_t Index) const {
  if (!ValidParameterIndex(Index)) return 0.0f;
  return FParameterProperties[Index].Parameter2VSTParameter(GetParameter(Index));
}

// Takes a normalized value; NaN is ignored so it never reaches the converters or the store.
void TVSTModuleWithPrograms::SetVSTParameter(int32_t Index, float Value) {
  if (!ValidParameterIndex(Index) || std::isnan(Value)) return;
  TCustomVstParameterProperty& Property = FParameterProperties[Index];
  ApplyParameter(Index, Property.VSTParameter2Parameter(Value));
  if (Property.CanBeAutomated()) CallAudioMaster(amAutomate, Index, 0, nullptr, Value);
}

// Host-originated set: it applies the value but sends no amAutomate back, so the host is not told
// of a change it made itself. A bad index goes to OnParameterSizeFailed instead of throwing.
void TVSTModuleWithPrograms::HostCallSetParameter(int32_t Index, float Value) {
  if (!ValidParameterIndex(Index)) {
    if (OnParameterSizeFailed) OnParameterSizeFailed(this);
    return;
  }
  // A value that is not a number has no place in the range: the parameter keeps its value.
  if (std::isnan(Value)) return;
  ApplyParameter(Index, FParameterProperties[Index].VSTParameter2Parameter(Value));
}

float TVSTModuleWithPrograms::HostCallGetParameter(int32_t Index) {
  return GetVSTParameter(Index);
}

// Every name and label getter returns an empty string for an invalid index, so host opcodes can
// call them without checking first.
std::string TVSTModuleWithPrograms::GetParameterName(int32_t Index) const {
  if (!ValidParameterIndex(Index)) return std::string();
  return FParameterProperties[Index].DisplayName();
}

std::string TVSTModuleWithPrograms::GetParameterLabel(int32_t Index) const {
  if (!ValidParameterIndex(Index)) return std::string();
  const TCustomVstParameterProperty& Property = FParameterProperties[Index];
  // Units are the default label, and OnCustomParameterLabel may replace it in place.
  std::string Text = Property.Units();
  if (Property.OnCustomParameterLabel)
    Property.OnCustomParameterLabel(const_cast<TVSTModuleWithPrograms*>(this), Index, Text);
  return Text;
}

// Any non-finite value, invalid current program or exception yields the text "error", so the host
// always receives a string.
std::string TVSTModuleWithPrograms::GetParameterDisplay(int32_t Index) const {
  if (!ValidParameterIndex(Index)) return std::string();
  auto* Self = const_cast<TVSTModuleWithPrograms*>(this);
  try {
    std::string Text;
    if (ProgramChunks()) {
      const float Value = GetParameter(Index);
      if (!std::isfinite(Value)) return "error";
      // Chunk mode uses the shortest float text; program and flat storage round to 4 decimals
      // first.
      Text = FloatToStrShortest(Value, DecimalSeparator());
    } else {
      if (FPrograms.Count() >= 1 && !(CurrentProgram() >= 0 && CurrentProgram() < FPrograms.Count()))
        return "error";
      const float Value = GetParameter(Index);
      if (!std::isfinite(Value)) return "error";
      Text = FloatToStrGeneral(RoundToDecimals(Value, 4), 4, DecimalSeparator());
    }
    const TCustomVstParameterProperty& Property = FParameterProperties[Index];
    if (Property.OnCustomParameterDisplay) Property.OnCustomParameterDisplay(Self, Index, Text);
    return Text;
  } catch (...) {
    return "error";
  }
}

std::string TVSTModuleWithPrograms::GetParameterString(int32_t Index) const {
  // Display and label are joined with one space, e.g. "0.5" and "dB" give "0.5 dB"; with an empty
  // label the result ends in a space.
  return GetParameterDisplay(Index) + " " + GetParameterLabel(Index);
}

// Matches DisplayName exactly and takes the first match; an unknown name throws rather than
// returning a default.
float TVSTModuleWithPrograms::GetParameterByName(const std::string& Name) const {
  for (int32_t i = 0; i < FParameterProperties.Count(); ++i)
    if (FParameterProperties[i].DisplayName() == Name) return GetParameter(i);
  throw EArgumentError("Parameter \"" + Name + "\" not found");
}

void TVSTModuleWithPrograms::SetParameterByName(const std::string& Name, float Value) {
  for (int32_t i = 0; i < FParameterProperties.Count(); ++i)
    if (FParameterProperties[i].DisplayName() == Name) return SetParameter(i, Value);
  throw EArgumentError("Parameter \"" + Name + "\" not found");
}

// Parses host text into a plain value and applies it through SetParameter, so automatable
// parameters notify the host. Returns true when either a custom parser or the default one is
// enabled, whether or not the text parsed.
bool TVSTModuleWithPrograms::StringToParameter(int32_t Index, const std::string& Text) {
  if (Index < 0 || Index >= numParams() || !ValidParameterIndex(Index))
    throw EArgumentError("Parameter index " + std::to_string(Index) + " out of range");
  TCustomVstParameterProperty& Property = FParameterProperties[Index];
  const bool Result =
      static_cast<bool>(Property.OnStringToParameter) || Property.UseDefaultString2ParameterHandler();
  // Starting from the current value means text that does not parse leaves the parameter unchanged.
  float v = GetParameter(Index);
  if (Property.UseDefaultString2ParameterHandler()) {
    try {
      std::string s = Trimmed(Text);
      // The unit text is removed once so it cannot be taken as a suffix letter, e.g. "Hz" is
      // removed from "2.5 kHz".
      if (!Property.Units().empty()) {
        const size_t At = s.find(Property.Units());
        if (At != std::string::npos) s.erase(At, Property.Units().size());
      }
      // The number starts at the first sign, comma, dot or digit and runs over digits, dots,
      // commas and 'E'. For "2.5 k" it covers "2.5" and End stops at the space, index 3.
      const size_t Start = s.find_first_of("+,-.0123456789");
      if (Start != std::string::npos) {
        size_t End = Start + 1;
        while (End < s.size() && std::strchr(",.0123456789E", s[End]) != nullptr && s[End] != '\0')
          ++End;
        // Only counts the first occurrence of the letter, and only when it lies after the number;
        // a letter that appears earlier disables that multiplier.
        auto After = [&](char Letter) {
          const size_t At = s.find(Letter);
          return At != std::string::npos && At >= End;
        };
        double m = 1.0;
        // Letters are tried in this order and the first match wins; in "2.5 k" the 'k' is at index
        // 4, at or after End 3, so m is 1000 and with '.' as decimal separator v becomes 2500.
        if (After('k'))
          m = 1000.0;
        else if (After('K'))
          m = 1024.0;
        else if (After('G'))
          m = 1048576.0;
        else if (After('m'))
          m = 0.001;
        else if (After('\xB5'))
          m = 0.000001;
        else if (After('c'))
          m = 0.01;
        double Number = 0;
        if (TryStrToFloat(s.substr(Start, End - Start), DecimalSeparator(), Number))
          v = static_cast<float>(Number * m);
      }
    } catch (...) {
      // Any exception in parsing falls back to the value the parameter already had.
      v = GetParameter(Index);
    }
  }
  // A custom parser runs after the default one and sees its result in v, so it can keep or replace
  // it.
  if (Property.OnStringToParameter) Property.OnStringToParameter(this, Index, Text, v);
  SetParameter(Index, v);
  return Result;
}

// ---- programs ------------------------------------------------------------------------------------

void TVSTModuleWithPrograms::SetCurrentProgram(int32_t Value) {
  const int32_t Count = FPrograms.Count();
  // Out-of-range numbers and reselecting the current program are ignored, so no events fire for
  // them.
  if (Count <= 0 || Value < 0 || Value >= Count || Value == CurrentProgram()) return;
  const int32_t Previous = CurrentProgram();
  if (OnBeforeProgramChange) OnBeforeProgramChange(this);
  FCurProgram.store(Value, std::memory_order_relaxed);
  if (OnAfterProgramChange) OnAfterProgramChange(this);
  // Moving from no program (-1) to the first one fires the events but does not reapply parameters.
  if (Previous >= 0) CurrentProgramChanged();
}

// Reapplies every stored value of the newly selected program through ApplyParameter, so callbacks
// and any audio state follow the switch; an exception stops the loop silently.
void TVSTModuleWithPrograms::CurrentProgramChanged() {
  if (TCustomVstProgram* Program = CurrentProgramObject()) {
    try {
      for (int32_t i = 0; i < Program->ParameterCount(); ++i) ApplyParameter(i, Program->Parameter(i));
    } catch (...) {
    }
  }
  SetEditorNeedUpdate(true);
  CallAudioMaster(amUpdateDisplay);
}

std::string TVSTModuleWithPrograms::CurrentProgramName() const {
  const TCustomVstProgram* Program = CurrentProgramObject();
  return Program != nullptr ? Program->DisplayName() : std::string();
}

void TVSTModuleWithPrograms::SetCurrentProgramName(const std::string& Value) {
  if (TCustomVstProgram* Program = CurrentProgramObject()) {
    Program->SetDisplayName(Value);
    SetEditorNeedUpdate(true);
  }
  // The host is asked to refresh its display even when there is no current program to rename.
  CallAudioMaster(amUpdateDisplay);
}

// Writes raw values into the program without running any callbacks. Fewer values than parameters
// leave the rest untouched; more values throw. ProgramNumber is passed to FPrograms unchecked.
void TVSTModuleWithPrograms::SetProgramParameters(int32_t ProgramNumber,
                                                  const std::vector<float>& Values) {
  if (static_cast<int64_t>(Values.size()) > numParams())
    throw EArgumentError("More values than parameters");
  TCustomVstProgram& Program = FPrograms[ProgramNumber];
  for (size_t i = 0; i < Values.size(); ++i) Program.SetParameter(static_cast<int32_t>(i), Values[i]);
}

// Returns the first program whose DisplayName matches exactly; an unknown name throws.
TCustomVstProgram& TVSTModuleWithPrograms::GetVstProgramByName(const std::string& Name) const {
  for (int32_t i = 0; i < FPrograms.Count(); ++i)
    if (FPrograms[i].DisplayName() == Name) return FPrograms[i];
  throw EArgumentError("Program \"" + Name + "\" not found");
}

void TVSTModuleWithPrograms::SetVstProgramByName(const std::string& Name,
                                                 const TCustomVstProgram& Program) {
  GetVstProgramByName(Name).Assign(Program);
}

// ---- parameter opcodes ---------------------------------------------------------------------------

intptr_t TVSTModuleWithPrograms::HostCallGetParamName(int32_t Index, intptr_t, void* ptr, float) {
  if (ptr == nullptr) return 0;
  const std::string Text = GetParameterName(Index);
  // With TruncateStrings set, the text is cut to 8 bytes for hosts that only provide short
  // buffers.
  CopyTextToHost(ptr, TruncateStrings() ? CutBytes(Text, 8) : Text);
  return 0;
}

intptr_t TVSTModuleWithPrograms::HostCallGetParamLabel(int32_t Index, intptr_t, void* ptr, float) {
  if (ptr == nullptr) return 0;
  const std::string Text = GetParameterLabel(Index);
  CopyTextToHost(ptr, TruncateStrings() ? CutBytes(Text, 8) : Text);
  return 0;
}

intptr_t TVSTModuleWithPrograms::HostCallGetParamDisplay(int32_t Index, intptr_t, void* ptr, float) {
  if (ptr == nullptr) return 0;
  const std::string Text = GetParameterDisplay(Index);
  CopyTextToHost(ptr, TruncateStrings() ? CutBytes(Text, 8) : Text);
  return 0;
}

// A negative index is never automatable.
intptr_t TVSTModuleWithPrograms::HostCallCanBeAutomated(int32_t Index, intptr_t, void*, float) {
  if (Index < 0) return 0;
  if (Index >= FParameterProperties.Count()) return 1;
  return FParameterProperties[Index].CanBeAutomated() ? 1 : 0;
}

intptr_t TVSTModuleWithPrograms::HostCallString2Parameter(int32_t Index, intptr_t, void* ptr, float) {
  if (ptr == nullptr) return 0;
  // Returns 1 only when StringToParameter reports an enabled parser.
  return StringToParameter(Index, ReadHostText(ptr)) ? 1 : 0;
}

intptr_t TVSTModuleWithPrograms::HostCallGetParameterProperties(int32_t Index, intptr_t, void* ptr,
                                                                float) {
  // Returns 0 when the index is invalid or the property does not report these properties; a null
  // ptr then returns 1 as a bare query of support.
  if (!ValidParameterIndex(Index)) return 0;
  const TCustomVstParameterProperty& p = FParameterProperties[Index];
  if (!p.ReportVST2Properties()) return 0;
  if (ptr == nullptr) return 1;
  auto* Props = static_cast<TVstParameterProperties*>(ptr);
  // Each text field is zeroed before the copy so the bytes after the text are zero as well.
  std::memset(Props->label, 0, sizeof(Props->label));
  CopyTextToHost(Props->label, CutCharacters(p.DisplayName(), 64), sizeof(Props->label));
  std::memset(Props->shortLabel, 0, sizeof(Props->shortLabel));
  CopyTextToHost(Props->shortLabel, p.ShortLabel(), sizeof(Props->shortLabel));
  const TVstParameterPropertiesFlags f = p.Flags();
  Props->flags = f.Mask();
  std::memset(Props->future, 0, sizeof(Props->future));
  // When a flag is absent, fixed defaults are written to the matching fields so the host never
  // reads values left in its struct.
  if (f.Contains(ppfParameterUsesIntegerMinMax)) {
    Props->minInteger = p.MinInteger();
    Props->maxInteger = p.MaxInteger();
  } else {
    Props->minInteger = 0;
    Props->maxInteger = 0;
  }
  if (f.Contains(ppfParameterUsesIntStep)) {
    Props->stepInteger = p.StepInteger();
    Props->largeStepInteger = p.LargeStepInteger();
  } else {
    Props->stepInteger = 1;
    Props->largeStepInteger = 2;
  }
  // Float steps are converted to the normalized range only for a linear curve, where a plain step
  // maps to one fixed normalized step.
  if (f.Contains(ppfParameterUsesFloatStep) && p.Curve() == ctLinear) {
    Props->stepFloat = p.Parameter2VSTParameter(p.StepFloat());
    Props->smallStepFloat = p.Parameter2VSTParameter(p.SmallStepFloat());
    Props->largeStepFloat = p.Parameter2VSTParameter(p.LargeStepFloat());
  } else {
    Props->stepFloat = 0.01f;
    Props->smallStepFloat = 0.002f;
    Props->largeStepFloat = 0.05f;
  }
  Props->displayIndex = f.Contains(ppfParameterSupportsDisplayIndex) ? static_cast<int16_t>(Index) : 0;
  if (f.Contains(ppfParameterSupportsDisplayCategory)) {
    std::memset(Props->categoryLabel, 0, sizeof(Props->categoryLabel));
    CopyTextToHost(Props->categoryLabel, p.Category(), sizeof(Props->categoryLabel));
    // CategoryIndex is 1-based, e.g. category 2 reads FParameterCategories[1]; 0 or an index
    // beyond the list reports 0 parameters in the category.
    const int32_t Category = p.CategoryIndex();
    Props->category = static_cast<int16_t>(Category);
    Props->numParametersInCategory =
        Category >= 1 && Category <= FParameterCategories.Count()
            ? static_cast<int16_t>(FParameterCategories[Category - 1].ParametersInCategory())
            : 0;
  }
  return 1;
}

intptr_t TVSTModuleWithPrograms::HostCallVendorSpecific(int32_t Index, intptr_t Value, void* ptr,
                                                        float opt) {
  // The base handler runs first, and its result is returned for any request this extension does
  // not answer.
  const intptr_t Result = TVSTModuleWithMidi::HostCallVendorSpecific(Index, Value, ptr, opt);
  if (!CanDos().Contains(vcdCockosExtension) || ptr == nullptr) return Result;
  // For this extension Value carries the parameter index and must be valid for both the host count
  // and the property list.
  if (Value < 0 || Value >= numParams() || Value >= FParameterProperties.Count()) return Result;
  const auto Parameter = static_cast<int32_t>(Value);
  if (Index == CCockosParameterDisplay) {
    const TCustomVstParameterProperty& Property = FParameterProperties[Parameter];
    // opt carries the value to format, which need not be the stored one; unlike
    // GetParameterString, the label follows the text with no space between them.
    std::string Text = std::isfinite(opt)
                           ? FloatToStrGeneral(RoundToDecimals(opt, 5), 5, DecimalSeparator())
                           : std::string("error");
    if (Property.OnCustomParameterDisplay) Property.OnCustomParameterDisplay(this, Parameter, Text);
    std::string Label = Property.Units();
    if (Property.OnCustomParameterLabel) Property.OnCustomParameterLabel(this, Parameter, Label);
    CopyTextToHost(ptr, Text + Label);
    return CCockosVendorAnswer;
  }
  if (Index == CCockosParameterRange) {
    // Answers with the range 0 to 1: a 32-bit integer zero followed by the float one in the host's
    // buffer.
    const int32_t Zero = 0;
    const float One = 1.0f;
    std::memcpy(ptr, &Zero, 4);
    std::memcpy(static_cast<char*>(ptr) + 4, &One, 4);
    return CCockosVendorAnswer;
  }
  return Result;
}

intptr_t TVSTModuleWithPrograms::HostCallEditOpen(int32_t Index, intptr_t Value, void* ptr,
                                                  float opt) {
  // After the base opens the editor, every current value is passed through OnParameterChange so
  // the editor starts with them; the possibly changed value is then stored back.
  const intptr_t Result = TVSTModuleWithMidi::HostCallEditOpen(Index, Value, ptr, opt);
  if (EditorForm() != nullptr && !ProgramChunks() && OnParameterChange) {
    const int32_t Count = std::min(numParams(), FParameterProperties.Count());
    for (int32_t i = 0; i < Count; ++i) {
      float v = GetParameter(i);
      OnParameterChange(this, i, v);
      if (TCustomVstProgram* Program = CurrentProgramObject())
        Program->SetParameter(i, v);
      else
        FParameter.Set(i, v);
    }
  }
  return Result;
}

// ---- program opcodes -----------------------------------------------------------------------------

intptr_t TVSTModuleWithPrograms::HostCallSetProgram(int32_t, intptr_t Value, void*, float) {
  // Out-of-range program numbers are ignored; the opcode always returns 0.
  if (Value >= 0 && Value < FPrograms.Count()) SetCurrentProgram(static_cast<int32_t>(Value));
  return 0;
}

intptr_t TVSTModuleWithPrograms::HostCallGetProgram(int32_t, intptr_t, void*, float) {
  return CurrentProgram();
}

intptr_t TVSTModuleWithPrograms::HostCallSetProgramName(int32_t, intptr_t, void* ptr, float) {
  if (ptr == nullptr || FPrograms.Count() <= 0) return 0;
  if (TCustomVstProgram* Program = CurrentProgramObject())
    Program->SetDisplayName(ReadHostText(ptr, 256));
  return 0;
}

intptr_t TVSTModuleWithPrograms::CopyProgramName(int32_t Program, void* ptr) const {
  std::string Name;
  // An out-of-range program gives an empty name, which is still written so the host's buffer holds
  // a terminated string.
  if (Program >= 0 && Program < FPrograms.Count()) Name = FPrograms[Program].DisplayName();
  if (TruncateStrings()) Name = CutCharacters(Name, 24);
  // The host's buffer holds 24 bytes: at most 23 of text and the terminator.
  CopyTextToHost(ptr, Name, CProgramNameBuffer);
  return 1;
}

intptr_t TVSTModuleWithPrograms::HostCallGetProgramName(int32_t, intptr_t, void* ptr, float) {
  if (ptr == nullptr) return 0;
  // With no programs, -1 is passed so the host gets an empty name.
  CopyProgramName(FPrograms.Count() > 0 ? CurrentProgram() : -1, ptr);
  return 0;
}

intptr_t TVSTModuleWithPrograms::HostCallGetProgramNameIndexed(int32_t Index, intptr_t, void* ptr,
                                                               float) {
  // An out-of-range index writes nothing and returns 0; a valid one returns 1 from
  // CopyProgramName.
  if (ptr == nullptr || Index < 0 || Index >= FPrograms.Count()) return 0;
  return CopyProgramName(Index, ptr);
}

intptr_t TVSTModuleWithPrograms::HostCallBeginSetProgram(int32_t, intptr_t, void*, float) {
  // Returns 1 only when a handler ran, which tells the host the notification was handled.
  if (!OnBeginSetProgram) return 0;
  OnBeginSetProgram(this);
  return 1;
}

intptr_t TVSTModuleWithPrograms::HostCallEndSetProgram(int32_t, intptr_t, void*, float) {
  if (!OnEndSetProgram) return 0;
  OnEndSetProgram(this);
  return 1;
}

intptr_t TVSTModuleWithPrograms::LoadBeginning(bool Bank, void* ptr) {
  if (ptr == nullptr) return 0;
  const auto* Info = static_cast<const TVstPatchChunkInfo*>(ptr);
  // Compares the 4 stored bytes of the two unique IDs directly, so no byte order is assumed.
  const bool Equal = std::memcmp(&Info->PluginUniqueID, &Record().UniqueID, 4) == 0;
  const TPatchChunkInfoEvent& Event = Bank ? OnBeginLoadBank : OnBeginLoadProgram;
  // The load event fires even when the IDs differ; the return of 1 or -1 reports whether they
  // matched.
  if (Event) Event(this, Info);
  return Equal ? 1 : -1;
}

intptr_t TVSTModuleWithPrograms::HostCallBeginLoadBank(int32_t, intptr_t, void* ptr, float) {
  return LoadBeginning(true, ptr);
}

intptr_t TVSTModuleWithPrograms::HostCallBeginLoadProgram(int32_t, intptr_t, void* ptr, float) {
  return LoadBeginning(false, ptr);
}

// ---- chunks --------------------------------------------------------------------------------------

intptr_t TVSTModuleWithPrograms::HostCallGetChunk(int32_t Index, intptr_t, void* ptr, float) {
  if (FPrograms.Count() <= 0 || ptr == nullptr) return 0;
  // A nonzero Index asks for the current program only. Its OnStoreChunk runs after the rewind so
  // it can fill the chunk, and the host receives a pointer into that program's own stream.
  if (Index != 0) {
    TCustomVstProgram* Program = CurrentProgramObject();
    if (Program == nullptr || Program->Chunk() == nullptr) return 0;
    Program->Chunk()->SetPosition(0);
    if (Program->OnStoreChunk) Program->OnStoreChunk(Program, CurrentProgram(), true);
    *static_cast<void**>(ptr) = Program->Chunk()->Memory();
    return static_cast<intptr_t>(Program->Chunk()->Size());
  }
  // Every program must have a chunk stream; if any lacks one the bank save returns 0 before
  // changing FChunkData.
  for (int32_t p = 0; p < FPrograms.Count(); ++p)
    if (FPrograms[p].Chunk() == nullptr) return 0;
  // The bank chunk is rebuilt on each request as, per program, a 4-byte little-endian length and
  // then that many bytes; two programs of 3 and 0 bytes give 4+3+4+0 = 11 bytes.
  FChunkData.Clear();
  for (int32_t p = 0; p < FPrograms.Count(); ++p) {
    TCustomVstProgram& Program = FPrograms[p];
    Program.Chunk()->SetPosition(0);
    if (Program.OnStoreChunk) Program.OnStoreChunk(&Program, p, false);
    const int64_t Size = Program.Chunk()->Size();
    AppendLittleEndian32(FChunkData, static_cast<uint32_t>(Size));
    if (Size > 0) FChunkData.WriteBuffer(Program.Chunk()->Memory(), Size);
  }
  *static_cast<void**>(ptr) = FChunkData.Memory();
  return static_cast<intptr_t>(FChunkData.Size());
}

intptr_t TVSTModuleWithPrograms::HostCallSetChunk(int32_t Index, intptr_t Value, void* ptr, float) {
  if (FPrograms.Count() <= 0 || ptr == nullptr || Value < 0) return 0;
  const auto* Data = static_cast<const uint8_t*>(ptr);
  const auto Size = static_cast<uint64_t>(Value);
  // A nonzero Index replaces the current program's chunk with a copy of the host data and lets
  // OnLoadChunk read it.
  if (Index != 0) {
    TCustomVstProgram* Program = CurrentProgramObject();
    if (Program == nullptr || Program->Chunk() == nullptr) return 0;
    *Program->Chunk() = TMemoryStream(std::vector<uint8_t>(Data, Data + Size));
    if (Program->OnLoadChunk) Program->OnLoadChunk(Program, CurrentProgram(), true);
  } else {
    // The whole bank is checked first: data shorter than its counts changes nothing.
    uint64_t Position = 0;
    for (int32_t p = 0; p < FPrograms.Count(); ++p) {
      if (FPrograms[p].Chunk() == nullptr) return 0;
      // Subtraction keeps the check free of overflow, since Position never exceeds Size.
      if (Size - Position < 4) return 0;
      const uint64_t n = ReadLittleEndian32(Data + Position);
      Position += 4;
      if (n > Size - Position) return 0;
      Position += n;
    }
    // The second pass repeats the same walk; the first pass has already proved every length fits.
    Position = 0;
    for (int32_t p = 0; p < FPrograms.Count(); ++p) {
      TCustomVstProgram& Program = FPrograms[p];
      const uint64_t n = ReadLittleEndian32(Data + Position);
      Position += 4;
      *Program.Chunk() = TMemoryStream(std::vector<uint8_t>(Data + Position, Data + Position + n));
      if (Program.OnLoadChunk) Program.OnLoadChunk(&Program, p, false);
      Position += n;
    }
    // After the whole bank is in place, the current program's OnLoadChunk runs once more, this
    // time with every program already loaded.
    if (TCustomVstProgram* Current = CurrentProgramObject())
      if (Current->OnLoadChunk) Current->OnLoadChunk(Current, CurrentProgram(), false);
  }
  SetEditorNeedUpdate(true);
  // Returns the byte count the host passed, which signals success.
  return Value;
}

}  // namespace kvx
