#include "burn/scsi/mbASPI.h"

#include "burn/scsi/Mbspti.h"
#include "platform/aspi/OpticalDrives.h"
#include "platform/win32/FileSystem.h"

namespace mbASPI {

bool ASPIDLLLoaded = false;
HMODULE ASPIDLLHandle = nullptr;
std::string ASPILayerName;
bool TryInternalASPIFirst = false;
SendASPI32CommandFn SendASPI32Command = nullptr;
GetASPI32SupportInfoFn GetASPI32SupportInfo = nullptr;

namespace {

// At program end. The kernel's drives are reached first, so that they are
// still there when the drive table closes its handles.
struct UnitFinalization {
  UnitFinalization() { SystemOpticalDrives(); }
  ~UnitFinalization() { FinalizeTransport(); }
} unitFinalization;

void UseInternalLayer() {
  if (ASPIDLLHandle != nullptr) FreeLibrary(ASPIDLLHandle);
  ASPIDLLHandle = nullptr;
  SendASPI32Command = &Mbspti::SendASPI32Command;
  GetASPI32SupportInfo = &Mbspti::GetASPI32SupportInfo;
  ASPIDLLLoaded = true;
  ASPILayerName = kInternalLayerName;
}

// The library from the first candidate that loads. One that lacks an entry
// point is freed and not used; the built-in layer is tried after it. The
// current folder is never searched: a library planted there would run
// with the program's rights.
void LoadLibraryLayer(const std::string& libraryPath) {
  for (const std::string& candidate :
       {libraryPath, ProgramFolder() + kLibraryLayerName, std::string(kLibraryLayerName)}) {
    if (candidate.empty()) continue;
    HMODULE module = LoadLibrary(candidate);
    if (module == nullptr) continue;
    auto send = GetProc<SendASPI32CommandFn>(module, "SendASPI32Command");
    auto info = GetProc<GetASPI32SupportInfoFn>(module, "GetASPI32SupportInfo");
    if (send == nullptr || info == nullptr) {
      FreeLibrary(module);
      return;
    }
    ASPIDLLHandle = module;
    SendASPI32Command = send;
    GetASPI32SupportInfo = info;
    ASPIDLLLoaded = true;
    ASPILayerName = kLibraryLayerName;
    return;
  }
}

}  // namespace

bool _InitializeASPI(bool tryInternalFirst, const std::string& libraryPath) {
  if (tryInternalFirst && Mbspti::SPTIInit() != 0) UseInternalLayer();
  if (!ASPIDLLLoaded) LoadLibraryLayer(libraryPath);
  if (!ASPIDLLLoaded && Mbspti::SPTIInit() != 0) UseInternalLayer();
  if (ASPIDLLLoaded) GetASPI32SupportInfo();
  TryInternalASPIFirst = tryInternalFirst;
  return ASPIDLLLoaded;
}

bool _ReInitializeASPI() {
  if (ASPILayerName != kInternalLayerName) {
    _DeInitializeASPI();
  } else {
    ASPIDLLLoaded = false;
    Mbspti::SPTIDeInit();
  }
  _InitializeASPI(TryInternalASPIFirst, std::string());
  return true;
}

void FinalizeTransport() {
  _DeInitializeASPI();
  ASPILayerName.clear();
  if (Mbspti::SPTIAvailable) {
    ASPIDLLLoaded = false;
    Mbspti::SPTIDeInit();
  }
}

bool _DeInitializeASPI() {
  if (ASPIDLLHandle == nullptr) return true;
  ASPIDLLLoaded = false;
  SendASPI32Command = nullptr;
  GetASPI32SupportInfo = nullptr;
  HMODULE module = ASPIDLLHandle;
  ASPIDLLHandle = nullptr;
  return FreeLibrary(module);
}

}  // namespace mbASPI
