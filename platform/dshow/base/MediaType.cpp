/*
 * Manages what an AM_MEDIA_TYPE owns: a task-allocated format block and a counted pUnk. The free
 * functions copy and release the plain structure, and CMediaType calls them from its constructors,
 * assignments and destructor so that each object has its own block. CMediaType reports no copy
 * failure to its caller; it becomes an empty type, for which IsValid is false.
 */
#include "platform/dshow/base/MediaType.h"

#include <cstring>

void FreeMediaType(AM_MEDIA_TYPE& type) {
  if (type.cbFormat != 0 || type.pbFormat != nullptr) {
    CoTaskMemFree(type.pbFormat);
    // Clearing the fields makes a second call on the same structure harmless.
    type.cbFormat = 0;
    type.pbFormat = nullptr;
  }
  if (type.pUnk != nullptr) {
    type.pUnk->Release();
    type.pUnk = nullptr;
  }
}

void DeleteMediaType(AM_MEDIA_TYPE* type) {
  if (type == nullptr) return;
  FreeMediaType(*type);
  CoTaskMemFree(type);
}

HRESULT CopyMediaType(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE* source) {
  if (target == nullptr || source == nullptr) return E_POINTER;
  *target = *source;
  // The structure copy above still shares the source's block, so it is replaced here. A length
  // without a pointer, or a pointer without a length, becomes no block at all.
  if (source->cbFormat != 0 && source->pbFormat != nullptr) {
    target->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(source->cbFormat));
    if (target->pbFormat == nullptr) {
      target->cbFormat = 0;
      // pUnk is already copied but has no reference yet, so after a failure the target must be
      // discarded or overwritten, not passed to FreeMediaType.
      return E_OUTOFMEMORY;
    }
    std::memcpy(target->pbFormat, source->pbFormat, source->cbFormat);
  } else {
    target->cbFormat = 0;
    target->pbFormat = nullptr;
  }
  if (target->pUnk != nullptr) target->pUnk->AddRef();
  return S_OK;
}

AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* source) {
  auto* type = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
  if (type == nullptr) return nullptr;
  if (FAILED(CopyMediaType(type, source))) {
    // Frees the structure alone, because a failed copy leaves nothing in it that is owned.
    CoTaskMemFree(type);
    return nullptr;
  }
  return type;
}

CMediaType::CMediaType() : AM_MEDIA_TYPE{} {
  bFixedSizeSamples = TRUE;
  lSampleSize = 1;
}

CMediaType::CMediaType(const GUID& major) : CMediaType() { majortype = major; }

CMediaType::CMediaType(const AM_MEDIA_TYPE& type) : AM_MEDIA_TYPE{} {
  // Overwrites instead of freeing, since a failed copy holds a pUnk that was never counted.
  if (FAILED(CopyMediaType(this, &type))) *static_cast<AM_MEDIA_TYPE*>(this) = AM_MEDIA_TYPE{};
}

CMediaType::CMediaType(const CMediaType& type)
    : CMediaType(static_cast<const AM_MEDIA_TYPE&>(type)) {}

CMediaType& CMediaType::operator=(const AM_MEDIA_TYPE& type) {
  // Without this check, self-assignment would free the block before copying it.
  if (&type == this) return *this;
  FreeMediaType(*this);
  if (FAILED(CopyMediaType(this, &type))) *static_cast<AM_MEDIA_TYPE*>(this) = AM_MEDIA_TYPE{};
  return *this;
}

CMediaType& CMediaType::operator=(const CMediaType& type) {
  // The cast selects the other overload; without it this operator would call itself.
  return *this = static_cast<const AM_MEDIA_TYPE&>(type);
}

CMediaType::~CMediaType() { FreeMediaType(*this); }

// Sample size, the fixed-size and compression flags and pUnk are not compared, so types that
// differ only there are equal.
bool CMediaType::operator==(const CMediaType& other) const {
  return majortype == other.majortype && subtype == other.subtype &&
         formattype == other.formattype && cbFormat == other.cbFormat &&
         (cbFormat == 0 || std::memcmp(pbFormat, other.pbFormat, cbFormat) == 0);
}

bool CMediaType::SetFormat(const BYTE* format, ULONG length) {
  // The old block is freed first, so format must not point into it. Length 0 just removes the
  // block.
  BYTE* buffer = AllocFormatBuffer(length);
  if (buffer == nullptr && length != 0) return false;
  if (length != 0) std::memcpy(buffer, format, length);
  return true;
}

BYTE* CMediaType::AllocFormatBuffer(ULONG length) {
  ResetFormatBuffer();
  if (length == 0) return nullptr;
  pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(length));
  if (pbFormat == nullptr) return nullptr;
  std::memset(pbFormat, 0, length);
  // Set only once the block exists, so a failed allocation leaves pointer and length both empty.
  cbFormat = length;
  return pbFormat;
}

void CMediaType::ResetFormatBuffer() {
  CoTaskMemFree(pbFormat);
  pbFormat = nullptr;
  cbFormat = 0;
}

bool CMediaType::MatchesPartial(const AM_MEDIA_TYPE& other) const {
  if (!(majortype == GUID_NULL) && !(majortype == other.majortype)) return false;
  if (!(subtype == GUID_NULL) && !(subtype == other.subtype)) return false;
  if (!(formattype == GUID_NULL)) {
    if (!(formattype == other.formattype)) return false;
    // A format type without bytes admits any block of that type. Bytes under a GUID_NULL format
    // type are ignored.
    if (cbFormat != 0 &&
        (cbFormat != other.cbFormat || std::memcmp(pbFormat, other.pbFormat, cbFormat) != 0)) {
      return false;
    }
  }
  return true;
}
