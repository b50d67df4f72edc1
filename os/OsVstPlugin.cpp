#include "os/OsVstPlugin.h"

#include <cstring>

namespace {
intptr_t Dispatch(OsVstEffect* e, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
  OsVstPlugin* p = OsVstPlugin::From(e);
  if (!p) return 0;
  try {
    intptr_t result = p->dispatcher(opcode, index, value, ptr, opt);
    if (opcode == kOsVstClose) delete p;  // the host lets go of the record with this call
    return result;
  } catch (...) {
    return 0;
  }
}

void ProcessReplacing(OsVstEffect* e, float** inputs, float** outputs, int32_t frames) {
  if (OsVstPlugin* p = OsVstPlugin::From(e)) try {
      p->processReplacing(inputs, outputs, frames);
    } catch (...) {
    }
}

// The accumulating form is no longer in use; hosts that still call it get the
// replacing one.
void Process(OsVstEffect* e, float** inputs, float** outputs, int32_t frames) {
  ProcessReplacing(e, inputs, outputs, frames);
}

void SetParameter(OsVstEffect* e, int32_t index, float value) {
  if (OsVstPlugin* p = OsVstPlugin::From(e)) try {
      p->setParameter(index, value);
    } catch (...) {
    }
}

float GetParameter(OsVstEffect* e, int32_t index) {
  if (OsVstPlugin* p = OsVstPlugin::From(e)) try {
      return p->getParameter(index);
    } catch (...) {
    }
  return 0;
}
}  // namespace

void OsVstCopyText(char* to, const char* text, int size) {
  if (!to || size <= 0) return;
  if (!text) text = "";
  std::strncpy(to, text, static_cast<size_t>(size - 1));
  to[size - 1] = 0;
}

OsVstPlugin::OsVstPlugin(OsVstHostCallback host, int32_t programs, int32_t parameters) : host_(host) {
  effect_.magic = kOsVstMagic;
  effect_.dispatcher = &Dispatch;
  effect_.process = &Process;
  effect_.setParameter = &SetParameter;
  effect_.getParameter = &GetParameter;
  effect_.numPrograms = programs;
  effect_.numParams = parameters;
  effect_.numInputs = 1;
  effect_.numOutputs = 2;
  effect_.ioRatio = 1;
  effect_.object = this;
  effect_.uniqueID = OsVstFourCC('N', 'o', 'E', 'f');
  effect_.version = 1;
  effect_.processReplacing = &ProcessReplacing;
}

OsVstPlugin::~OsVstPlugin() { effect_.object = nullptr; }

intptr_t OsVstPlugin::HostCall(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
  return host_ ? host_(&effect_, opcode, index, value, ptr, opt) : 0;
}

const OsVstTimeInfo* OsVstPlugin::getTimeInfo(int32_t mask) {
  return reinterpret_cast<const OsVstTimeInfo*>(HostCall(kOsVstHostGetTime, 0, mask));
}

bool OsVstPlugin::getHostProductString(char* text) {
  std::memset(text, 0, 256);
  const bool named = HostCall(kOsVstHostGetProductString, 0, 0, text) != 0;
  text[255] = 0;
  return named;
}

void OsVstPlugin::setParameterAutomated(int32_t index, float value) {
  setParameter(index, value);
  HostCall(kOsVstHostAutomate, index, 0, nullptr, value);
}

intptr_t OsVstPlugin::dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
  char* text = static_cast<char*>(ptr);
  switch (opcode) {
    case kOsVstOpen: open(); return 0;
    case kOsVstClose: close(); return 0;
    case kOsVstEditGetRect: {
      if (!ptr) return 0;
      auto** rect = static_cast<OsVstRect**>(ptr);
      *rect = nullptr;
      return editor_ && editor_->getRect(rect) ? 1 : 0;
    }
    case kOsVstEditOpen: return editor_ && editor_->open(ptr) ? 1 : 0;
    case kOsVstEditClose:
      if (editor_) editor_->close();
      return 0;
    case kOsVstEditIdle:
      if (editor_) editor_->idle();
      return 0;
    case kOsVstSetProgram:
      if (value >= 0 && value < effect_.numPrograms) setProgram(static_cast<int32_t>(value));
      return 0;
    case kOsVstGetProgram: return getProgram();
    case kOsVstGetProgramName:
      if (text) getProgramName(text);
      return 0;
    case kOsVstGetParamLabel:
      if (text) getParameterLabel(index, text);
      return 0;
    case kOsVstGetParamDisplay:
      if (text) getParameterDisplay(index, text);
      return 0;
    case kOsVstGetParamName:
      if (text) getParameterName(index, text);
      return 0;
    case kOsVstSetSampleRate: setSampleRate(opt); return 0;
    case kOsVstSetBlockSize: setBlockSize(static_cast<int32_t>(value)); return 0;
    case kOsVstMainsChanged:
      if (value) resume(); else suspend();
      return 0;
    case kOsVstGetChunk: return ptr ? getChunk(static_cast<void**>(ptr), index != 0) : 0;
    case kOsVstSetChunk: return setChunk(ptr, static_cast<int32_t>(value), index != 0);
    case kOsVstProcessEvents: return processEvents(static_cast<OsVstEvents*>(ptr));
    case kOsVstCanBeAutomated: return canParameterBeAutomated(index) ? 1 : 0;
    case kOsVstGetProgramNameIndexed: return text && getProgramNameIndexed(static_cast<int32_t>(value), index, text);
    case kOsVstGetOutputProperties: return getOutputProperties(index, static_cast<OsVstPinProperties*>(ptr)) ? 1 : 0;
    case kOsVstGetPlugCategory: return getPlugCategory();
    case kOsVstGetEffectName: return text && getEffectName(text) ? 1 : 0;
    case kOsVstGetVendorString: return text && getVendorString(text) ? 1 : 0;
    case kOsVstGetProductString: return text && getProductString(text) ? 1 : 0;
    case kOsVstGetVendorVersion: return getVendorVersion();
    case kOsVstCanDo: return text ? canDo(text) : 0;
    case kOsVstGetVstVersion: return kOsVstVersion;
    case kOsVstGetMidiProgramName: return getMidiProgramName(index, static_cast<OsVstMidiProgramName*>(ptr));
    case kOsVstGetCurrentMidiProgram: return getCurrentMidiProgram(index, static_cast<OsVstMidiProgramName*>(ptr));
    case kOsVstHasMidiProgramsChanged: return hasMidiProgramsChanged(index) ? 1 : 0;
    default: return 0;
  }
}
