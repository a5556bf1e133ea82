// Media types: the standard release and copy of AM_MEDIA_TYPE, and
// CMediaType, which owns a deep copy of its format block.
#pragma once

#include "platform/dshow/DShow.h"

// Frees the format block (task allocator) and releases pUnk; the structure
// itself stays.
void FreeMediaType(AM_MEDIA_TYPE& type);
// Frees a type made by CreateMediaType or handed out by an enumerator.
void DeleteMediaType(AM_MEDIA_TYPE* type);
// Deep copy into target (whose old contents are not freed).
HRESULT CopyMediaType(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE* source);
// A task-allocated deep copy; null when out of memory.
AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* source);

class CMediaType : public AM_MEDIA_TYPE {
 public:
  CMediaType();
  explicit CMediaType(const GUID& major);
  CMediaType(const AM_MEDIA_TYPE& type);  // NOLINT: deep copy, like the SDK's
  CMediaType(const CMediaType& type);
  CMediaType& operator=(const AM_MEDIA_TYPE& type);
  CMediaType& operator=(const CMediaType& type);
  ~CMediaType();

  // Same major type, subtype, format type and format bytes.
  bool operator==(const CMediaType& other) const;
  bool operator!=(const CMediaType& other) const { return !(*this == other); }

  bool IsValid() const { return !(majortype == GUID_NULL); }
  void SetType(const GUID& type) { majortype = type; }
  void SetSubtype(const GUID& type) { subtype = type; }
  void SetFormatType(const GUID& type) { formattype = type; }
  // Replaces the format block with a copy of the bytes; false when out of memory.
  bool SetFormat(const BYTE* format, ULONG length);
  // A zeroed format block of the length; null when out of memory.
  BYTE* AllocFormatBuffer(ULONG length);
  void ResetFormatBuffer();
  // True when this type, whose GUID_NULL fields mean "any", admits other.
  bool MatchesPartial(const AM_MEDIA_TYPE& other) const;
  // The format block as a structure when it is at least that long.
  template <typename T>
  const T* FormatAs() const {
    return cbFormat >= sizeof(T) && pbFormat != nullptr ? reinterpret_cast<const T*>(pbFormat)
                                                        : nullptr;
  }
};
